// The real program on an office's screen: a real X server (Xvfb, 1280x720) with a
// window manager, started by tools/xvfb-esegui; the shipped data on a fresh database. The
// main window fits the screen on every ribbon tab, the ribbon keeps one height and shows
// its main commands without scrolling, every section's mask opens at least as large as
// its first page (or the screen), and every window a command opens fits the screen.

#include "frame/AvvioTest.h"
#include "frame/LibMessaggi.h"

#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDBKey.h"
#include "frame/LibRibbon.h"
#include "mainwindow/LibBatchForm.h"
#include "mainwindow/LibMainForm.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "platform/ShellOpen.h"
#include "product770/Prg770.h"
#include "product770/print/Stampa770.h"
#include "support/FotoFinestra.h"
#include "transfer/LibTrasferimento.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <iostream>
#include <map>

using namespace avvio;

namespace {

const QString CODICE = QStringLiteral("RSSMRA80A01H501U");

// What one mask showed.
struct Maschera {
    QString titolo;
    QRect cornice;     // the window with the manager's frame
    QSize vista;       // the room its pages have
    QSize primaPagina; // the first page's size
    int larghezzaPagine = 0;
    QStringList codiciStretti; // code boxes narrower than a codice fiscale
};

class GeometriaTest : public AvvioTest {
protected:
    void SetUp() override
    {
        AvvioTest::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "this test runs on a real X server: start it through tools/xvfb-esegui";
        const QString importa = app + QStringLiteral("ImportaDati/");
        ASSERT_TRUE(QDir().mkpath(importa));
        const QDir dati(QStringLiteral(DZ_DATA_DIR));
        for (const QString& n : dati.entryList(QDir::Files)) {
            if (!n.startsWith(QLatin1String("README"))) {
                ASSERT_TRUE(QFile::copy(dati.filePath(n), importa + n)) << n.toStdString();
            }
        }
    }

    // The program runs; inside its message loop, once the main window is up, the body.
    void ConLaFinestra(const std::function<void()>& corpo)
    {
        bool eseguito = false;
        const THandleEventCallBack prodotto = [&](unsigned msg, int w, int l, THandleEventParams& p) {
            const int r = PrgHandleEvent(msg, w, l, p);
            if (msg == MSG_RUN_PRG && MainForm)
                QTimer::singleShot(0, MainForm, [&] {
                    eseguito = true;
                    if (QTest::qWaitForWindowExposed(MainForm, 20000)) {
                        QTest::qWait(300);
                        corpo();
                    } else {
                        ADD_FAILURE() << "the main window never showed";
                    }
                    MainForm->close();
                });
            return r;
        };
        std::vector<char*> argv{const_cast<char*>("dazaderuvuved770"), const_cast<char*>("/NOSPLASH"), nullptr};
        ASSERT_EQ(RunFramework(prodotto, 2, argv.data()), 0) << Messaggi().join(QStringLiteral("\n")).toStdString();
        EXPECT_TRUE(eseguito);
    }

    static QRect Schermo() { return MainForm->screen()->availableGeometry(); }

    // A declarant with its registry row and frontispiece, made current by typing its code.
    static void DichiaranteCorrente()
    {
        const QString fronte = GetNomeTabella(PrgConf.SelDich.IdRes, meNessuno);
        const QString au = GetNomeTabella(ID_RES_ANAGRAFICA_UNICA, meNessuno);
        ASSERT_TRUE(SetValoreCampo(
            au, {QStringLiteral("key1")}, {CODICE}, {QStringLiteral("cogn_rag_s"), QStringLiteral("nome")},
            {QStringLiteral("ROSSI"), QStringLiteral("MARIO")}, MODO_AGGIORNA_O_INSERISCI, true));
        ASSERT_TRUE(SetValoreCampo(fronte, {QStringLiteral("key1")}, {CODICE}, {QStringLiteral("key1")}, {CODICE},
                                   MODO_AGGIORNA_O_INSERISCI, true));
        MainForm->RibbonMainForm->setActiveTab(MainForm->RibbonTabStatoQuadri);
        QTest::qWait(200);
        MainForm->EditDichiarante->setFocus();
        MainForm->EditDichiarante->setText(CODICE);
        QTest::keyClick(MainForm->EditDichiarante, Qt::Key_Return);
        QTest::qWait(200);
        ASSERT_EQ(PrgConf.CurrDich.CodFiscReale, CODICE);
    }
};

// What one window showed, and which command opened it.
struct Aperta {
    int comando = 0;
    QString voce;
    QString titolo;
    QRect cornice;
    QStringList tagliate;
};

// The captions, titles and grid headers of a window that have less room than their text:
// what the operator would read cut.
QStringList TestiTagliati(QWidget& finestra)
{
    QStringList tagliati;
    const auto larghezza = [](const QWidget* w, const QString& testo) {
        int massimo = 0;
        for (const QString& riga : testo.split(QLatin1Char('\n')))
            massimo = qMax(massimo, w->fontMetrics().horizontalAdvance(riga.trimmed()));
        return massimo;
    };
    for (QWidget* w : finestra.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&finestra) || w->width() <= 0)
            continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            const QString t = l->text();
            if (t.trimmed().isEmpty() || l->wordWrap() || Qt::mightBeRichText(t) || !l->pixmap().isNull())
                continue;
            if (l->contentsRect().width() + 1 < larghezza(l, t))
                tagliati << t.trimmed();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            const QString t = QString(b->text()).remove(QLatin1Char('&'));
            if (t.trimmed().isEmpty())
                continue;
            auto* tb = qobject_cast<QToolButton*>(w);
            if (tb && tb->toolButtonStyle() == Qt::ToolButtonIconOnly)
                continue;
            int serve = larghezza(b, t) + 4;
            if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
                serve += 16;
            else if (!b->icon().isNull() && !(tb && tb->toolButtonStyle() == Qt::ToolButtonTextUnderIcon))
                serve += b->iconSize().width() + 2;
            if (b->width() < serve)
                tagliati << t.trimmed();
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (!g->title().isEmpty() && g->width() < larghezza(g, g->title()) + 8)
                tagliati << g->title();
        } else if (auto* h = qobject_cast<QHeaderView*>(w); h && h->orientation() == Qt::Horizontal && h->model()) {
            for (int c = 0; c < h->count(); ++c) {
                if (h->isSectionHidden(c))
                    continue;
                const QString t = h->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                if (!t.trimmed().isEmpty() && h->sectionSize(c) < larghezza(h, t) + 6)
                    tagliati << QStringLiteral("[") + t.trimmed() + QStringLiteral("]");
            }
        }
    }
    return tagliati;
}

// The commands of a tab as its groups show them: the buttons, and the entries of its
// drop-downs.
QList<TBarItem*> ComandiDellaScheda(TRibbonTab* tab)
{
    QList<TBarItem*> r;
    const std::function<void(const TBarLinkList&)> raccogli = [&](const TBarLinkList& lista) {
        for (TBarItemLink* l : lista.links()) {
            TBarItem* item = l->item();
            if (!item || !item->isVisible())
                continue;
            if (auto* sub = qobject_cast<TBarSubItem*>(item))
                raccogli(*sub);
            else if (item->tag() != 0)
                r << item;
        }
    };
    for (TRibbonGroup* g : tab->groups())
        if (g->isVisibleTo(tab) && g->toolBar())
            raccogli(*g->toolBar());
    return r;
}

TEST_F(GeometriaTest, MainWindowFitsTheScreenOnEveryTabAndTheRibbonKeepsItsHeight)
{
    ConLaFinestra([] {
        TRibbon* ribbon = MainForm->RibbonMainForm;
        QTabBar* schede = ribbon->tabBar();
        ASSERT_GE(schede->count(), 3);
        const QRect schermo = Schermo();
        EXPECT_EQ(schermo.size(), QSize(1280, 720));
        int altezza = -1;
        int visitate = 0;
        for (int i = 0; i < schede->count(); ++i) {
            if (!schede->isTabVisible(i))
                continue;
            ++visitate;
            const std::string nome = ribbon->tabs()[i]->caption().toStdString();
            schede->setCurrentIndex(i);
            QTest::qWait(250);
            EXPECT_LE(MainForm->minimumSizeHint().width(), schermo.width()) << nome;
            EXPECT_LE(MainForm->minimumWidth(), schermo.width()) << nome;
            EXPECT_TRUE(schermo.contains(MainForm->frameGeometry()))
                << nome << ": " << MainForm->frameGeometry().width() << "x" << MainForm->frameGeometry().height();
            if (altezza < 0)
                altezza = ribbon->height();
            EXPECT_EQ(ribbon->height(), altezza) << nome;
            EXPECT_LT(ribbon->height(), schermo.height() / 3) << nome;
            // every group is in view without scrolling, every command shows its icon
            TRibbonTab* tab = ribbon->tabs()[i];
            auto* scorrimento = qobject_cast<QScrollArea*>(tab->parentWidget()->parentWidget());
            ASSERT_NE(scorrimento, nullptr) << nome;
            EXPECT_EQ(scorrimento->horizontalScrollBar()->value(), 0) << nome;
            for (TRibbonGroup* g : tab->groups()) {
                if (!g->isVisibleTo(tab))
                    continue;
                const int destra = g->mapTo(tab, QPoint(g->width(), 0)).x();
                EXPECT_LE(destra, scorrimento->viewport()->width()) << nome << " / " << g->caption().toStdString();
                for (QToolButton* b : g->findChildren<QToolButton*>()) {
                    if (!b->isVisibleTo(g) || !b->defaultAction())
                        continue;
                    const std::string voce = nome + " / " + b->defaultAction()->text().toStdString();
                    EXPECT_FALSE(b->icon().isNull()) << voce << ": no icon";
                    EXPECT_NE(b->toolButtonStyle(), Qt::ToolButtonTextOnly) << voce;
                }
            }
        }
        EXPECT_GE(visitate, 3);

        // on a narrower window a click of the arrow brings the next group to the left edge
        const QRect prima = MainForm->geometry();
        MainForm->resize(700, prima.height());
        TRibbonTab* telematico = nullptr;
        for (TRibbonTab* t : ribbon->tabs())
            if (t->caption() == QLatin1String("Telematico"))
                telematico = t;
        ASSERT_NE(telematico, nullptr);
        ribbon->setActiveTab(telematico);
        QTest::qWait(300);
        auto* scorrimento = qobject_cast<QScrollArea*>(telematico->parentWidget()->parentWidget());
        QScrollBar* barra = scorrimento->horizontalScrollBar();
        ASSERT_GT(barra->maximum(), 0) << "the tab does not fit 700 pixels";
        QList<int> inizi;
        for (TRibbonGroup* g : telematico->groups())
            if (g->isVisibleTo(telematico))
                inizi << g->x();
        ASSERT_GE(inizi.size(), 3);
        barra->setValue(0);
        QTest::mouseClick(barra, Qt::LeftButton, {}, QPoint(barra->width() - 5, barra->height() / 2));
        QTest::qWait(100);
        EXPECT_EQ(barra->value(), qMin(inizi[1], barra->maximum())) << "one click, one group";
        QTest::mouseClick(barra, Qt::LeftButton, {}, QPoint(barra->width() - 5, barra->height() / 2));
        QTest::qWait(100);
        EXPECT_EQ(barra->value(), qMin(inizi[2], barra->maximum()));
        QTest::mouseClick(barra, Qt::LeftButton, {}, QPoint(5, barra->height() / 2));
        QTest::qWait(100);
        EXPECT_EQ(barra->value(), inizi[1]) << "and back";
        MainForm->setGeometry(prima);
        QTest::qWait(200);

        // a window saved wider than the screen and off it comes back inside
        MainForm->setGeometry(-300, 40, 1676, 700);
        MainForm->SalvaGeometria();
        MainForm->ImpostaGeometria();
        QTest::qWait(250);
        EXPECT_TRUE(schermo.contains(MainForm->geometry())) << MainForm->geometry().x() << " " << MainForm->width();
    });
}

TEST_F(GeometriaTest, EverySectionMaskShowsItsFirstPage)
{
    std::vector<Maschera> viste;
    ConLaFinestra([&] {
        // a declarant to open the sections of
        const QString fronte = GetNomeTabella(PrgConf.SelDich.IdRes, meNessuno);
        const QString au = GetNomeTabella(ID_RES_ANAGRAFICA_UNICA, meNessuno);
        ASSERT_TRUE(SetValoreCampo(
            au, {QStringLiteral("key1")}, {CODICE}, {QStringLiteral("cogn_rag_s"), QStringLiteral("nome")},
            {QStringLiteral("ROSSI"), QStringLiteral("MARIO")}, MODO_AGGIORNA_O_INSERISCI, true));
        ASSERT_TRUE(SetValoreCampo(fronte, {QStringLiteral("key1")}, {CODICE}, {QStringLiteral("key1")}, {CODICE},
                                   MODO_AGGIORNA_O_INSERISCI, true));
        MainForm->RibbonMainForm->tabBar()->setCurrentIndex(
            MainForm->RibbonMainForm->tabs().indexOf(MainForm->RibbonTabStatoQuadri));
        QTest::qWait(200);
        MainForm->EditDichiarante->setFocus();
        MainForm->EditDichiarante->setText(CODICE);
        QTest::keyClick(MainForm->EditDichiarante, Qt::Key_Return);
        QTest::qWait(200);
        ASSERT_EQ(PrgConf.CurrDich.CodFiscReale, CODICE);

        // every mask the operator opens is looked at as the window manager shows it
        ui->dialogScripts.clear();
        const auto guarda = [&viste](QDialog& d) {
            auto* m = dynamic_cast<TMaskForm*>(&d);
            if (!m)
                return int(QDialog::Rejected);
            m->show();
            if (QTest::qWaitForWindowExposed(m, 10000)) {
                QTest::qWait(300);
                Maschera v;
                v.titolo = m->windowTitle();
                v.cornice = m->frameGeometry();
                v.vista = m->ScrollBoxSezioni->viewport()->size();
                for (TGroupSezione* s : m->Sezioni)
                    if (!s->isHidden()) {
                        v.primaPagina = s->size();
                        break;
                    }
                v.larghezzaPagine = m->LayoutSezioni->width();
                // a codice fiscale typed in a code box shows whole
                for (TMaskObj* o : m->MaskObjList) {
                    auto* e = qobject_cast<QLineEdit*>(o->InputControl());
                    if (e && e->maxLength() == 16 && e->isVisibleTo(m) &&
                        e->width() < e->fontMetrics().horizontalAdvance(CODICE) + 8)
                        v.codiciStretti << o->NomeCampo();
                }
                viste.push_back(v);
            } else {
                ADD_FAILURE() << "mask never showed: " << m->windowTitle().toStdString();
            }
            m->hide();
            return int(QDialog::Rejected);
        };
        QTreeWidget* albero = MainForm->TreeListQuadri;
        QList<QTreeWidgetItem*> nodi;
        for (int i = 0; i < albero->topLevelItemCount(); ++i) {
            QTreeWidgetItem* n = albero->topLevelItem(i);
            if (n->childCount() == 0)
                nodi << n;
            for (int k = 0; k < n->childCount(); ++k)
                nodi << n->child(k);
        }
        ASSERT_GE(nodi.size(), 3);
        for (QTreeWidgetItem* n : nodi) {
            ui->dialogScripts.push_back(guarda);
            albero->setFocus();
            albero->setCurrentItem(n);
            QTest::keyClick(albero, Qt::Key_Return);
            ui->dialogScripts.clear();
        }
    });
    ASSERT_GE(viste.size(), 3u);
    for (const Maschera& v : viste) {
        const QRect schermo = QGuiApplication::primaryScreen()->availableGeometry();
        const std::string nome = v.titolo.toStdString();
        EXPECT_TRUE(schermo.contains(v.cornice)) << nome;
        const bool tuttoLoSchermo = v.cornice.height() >= schermo.height() - 2;
        EXPECT_TRUE(v.vista.height() >= v.primaPagina.height() || tuttoLoSchermo)
            << nome << ": " << v.vista.height() << " < " << v.primaPagina.height();
        EXPECT_GE(v.vista.width() + 2, v.larghezzaPagine) << nome;
        EXPECT_GE(v.vista.height(), 300) << nome << ": squashed";
        EXPECT_TRUE(v.codiciStretti.isEmpty()) << nome << ": " << v.codiciStretti.join(QLatin1Char(' ')).toStdString();
    }
}

} // namespace

TEST_F(GeometriaTest, EveryWindowACommandOpensFitsTheScreen)
{
    std::vector<Aperta> viste;
    QStringList comandi;
    // nothing is launched on the machine: what a command opens with the desktop is noted
    const ShellOpener opener = SetShellOpener([](const QUrl&) { return true; });
    // the whole program, as it starts: the transfer tools too
    InstallaServiziTrasferimento();
    ConLaFinestra([&] {
        DichiaranteCorrente();
        if (HasFatalFailure())
            return;
        int comando = 0;
        QString voce;
        const auto guarda = [&](QWidget& w) {
            Aperta f;
            f.comando = comando;
            f.voce = voce;
            f.titolo = w.windowTitle();
            f.cornice = w.frameGeometry();
            f.tagliate = TestiTagliati(w);
            viste.push_back(f);
            // with DZ_FOTO_CARTELLA set every window is saved, to be looked at
            testsupport::SalvaFotoFinestra(w, QStringLiteral("geometria-%1-%2.png").arg(comando).arg(viste.size()));
        };
        // every modal window: shown as the window manager shows it, then closed
        const std::function<int(QDialog&)> modale = [&](QDialog& d) {
            d.show();
            if (!QTest::qWaitForWindowExposed(&d, 10000)) {
                ADD_FAILURE() << voce.toStdString() << ": " << d.windowTitle().toStdString() << " never showed";
            } else {
                QTest::qWait(300);
                guarda(d);
                // the forms are printed, so that the list of the printed files shows too
                if (auto* s = dynamic_cast<TFormSelezioneModelli*>(&d)) {
                    s->Caselle[0]->setChecked(true);
                    s->BtnStampa->click();
                } else if (auto* b = dynamic_cast<TBatchForm*>(&d)) {
                    b->ButtonSelTutti->click();
                    b->ButtonElabora->click();
                }
            }
            if (d.isVisible())
                d.reject();
            d.hide();
            return d.result();
        };
        TRibbon* ribbon = MainForm->RibbonMainForm;
        for (TRibbonTab* tab : ribbon->tabs()) {
            if (!tab->isTabVisible())
                continue;
            QList<TBarItem*> elenco = ComandiDellaScheda(tab);
            if (tab == MainForm->RibbonTabStatoQuadri)
                for (TBarItemLink* l : MainForm->BarAvanzate->links())
                    if (l->item() && l->item()->isVisible() && l->item()->tag() != 0)
                        elenco << l->item();
            for (TBarItem* item : elenco) {
                comando = item->tag();
                voce = tab->caption() + QStringLiteral(" / ") + item->text().trimmed();
                comandi << voce;
                // the panel's commands act on the current declarant
                if (tab == MainForm->RibbonTabStatoQuadri) {
                    if (PrgConf.CurrDich.CodFiscReale.isEmpty())
                        DichiaranteCorrente();
                } else {
                    ribbon->setActiveTab(tab);
                }
                QTest::qWait(50);
                ui->dialogScripts.clear();
                for (int i = 0; i < 6; ++i)
                    ui->dialogScripts.push_back(modale);
                MainForm->EseguiComando(comando);
                QTest::qWait(300);
                // the windows that stay open after it
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w != MainForm && w->isVisible() && w->isWindow() && !w->inherits("QMenu") &&
                        !w->inherits("QTipLabel") && w->windowType() != Qt::Popup) {
                        if (QTest::qWaitForWindowExposed(w, 5000)) {
                            QTest::qWait(300);
                            guarda(*w);
                        }
                        w->close();
                    }
                ui->dialogScripts.clear();
                ui->questionAnswers.clear();
                ui->inputAnswers.clear();
            }
        }
        // the selection panel's own buttons open windows too
        ribbon->setActiveTab(MainForm->RibbonTabStatoQuadri);
        QTest::qWait(200);
        for (QPushButton* b : {MainForm->ButtonSelezionaDichiarante, MainForm->ButtonNuovoDichiarante,
                               MainForm->ButtonCreaCodiceFiscale, MainForm->ButtonDichiarantiRecenti}) {
            comando = 0;
            voce = QStringLiteral("Compilazione / ") + b->text();
            comandi << voce;
            ui->dialogScripts.clear();
            for (int i = 0; i < 3; ++i)
                ui->dialogScripts.push_back(modale);
            ui->questionAnswers.push_back(MR_NO);
            b->click();
            QTest::qWait(300);
            ui->dialogScripts.clear();
            ui->questionAnswers.clear();
        }
    });
    SetShellOpener(opener);
    EXPECT_GE(comandi.size(), 30) << comandi.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(viste.size(), 15u);
    const QRect schermo = QGuiApplication::primaryScreen()->availableGeometry();
    for (const Aperta& f : viste) {
        const std::string nome = f.voce.toStdString() + " -> \"" + f.titolo.toStdString() + "\"";
        EXPECT_TRUE(schermo.contains(f.cornice)) << nome << ": " << f.cornice.width() << "x" << f.cornice.height()
                                                 << " at " << f.cornice.x() << "," << f.cornice.y();
        EXPECT_TRUE(f.tagliate.isEmpty()) << nome << " cuts: " << f.tagliate.join(QStringLiteral(" | ")).toStdString();
        std::cout << "finestra: " << nome << " " << f.cornice.width() << "x" << f.cornice.height() << std::endl;
    }
}

// A short message keeps its whole title on the window manager's frame: never "A... 25".
TEST_F(GeometriaTest, MessagesKeepTheirTitleWhole)
{
    ConLaFinestra([&] {
        std::unique_ptr<UiService> scriptato = SetUiService(CreateQtUiService());
        struct Misura {
            QString titolo;
            int cornice = 0;
            int serve = 0;
        };
        std::vector<Misura> misure;
        const auto chiudiQuandoAppare = [&misure] {
            QTimer::singleShot(200, [&misure] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) {
                    ADD_FAILURE() << "no message box";
                    return;
                }
                EXPECT_TRUE(QTest::qWaitForWindowExposed(box, 5000));
                QTest::qWait(300);
                // the title as the window manager shows it: the program's name follows
                QString titolo = box->windowTitle();
                if (!titolo.endsWith(QGuiApplication::applicationDisplayName()))
                    titolo += QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
                QFont grassetto = box->font();
                grassetto.setBold(true);
                // openbox draws titles a size larger than the program's bold font, between
                // the window's icon and its three buttons
                misure.push_back({titolo, box->frameGeometry().width(),
                                  QFontMetrics(grassetto).horizontalAdvance(titolo) * 115 / 100 + 110});
                box->done(0);
            });
        };
        chiudiQuandoAppare();
        ViewMessaggioTesto(QStringLiteral("Tabella vuota"), QString(), MSG_KIND_INFORMAZIONE);
        chiudiQuandoAppare();
        ViewMessaggioTesto(QStringLiteral("Fatto."), QStringLiteral("Attenzione"), MSG_KIND_ATTENZIONE);
        chiudiQuandoAppare();
        ViewQueryMessaggio(QStringLiteral("Continuare?"), QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI);
        // a window's own caption before the program's name
        chiudiQuandoAppare();
        ViewMessaggioTesto(QStringLiteral("Operazione terminata"), QStringLiteral("Importazione da file telematico"),
                           MSG_KIND_INFORMAZIONE);
        SetUiService(std::move(scriptato));
        ASSERT_EQ(misure.size(), 4u);
        for (const Misura& m : misure) {
            EXPECT_TRUE(m.titolo.contains(QStringLiteral("Dazaderuvuved 770 - 2025"))) << m.titolo.toStdString();
            EXPECT_GE(m.cornice, m.serve) << m.titolo.toStdString();
        }
    });
}

// The tax-code list the ST row's "Codice tributo" offers: one line a row, a long
// description cut with "..." and read whole in its tooltip, captions in words.
TEST_F(GeometriaTest, TheTaxCodeListShowsOneLineARow)
{
    struct Lista {
        bool aperta = false;
        int righe = 0;
        int altezzaMassima = 0;
        int altezzaRiga = 0;
        QStringList intestazioni;
        QString suggerimento;
        QString descrizioneLunga;
        QRect cornice;
    } lista;
    ConLaFinestra([&] {
        DichiaranteCorrente();
        if (HasFatalFailure())
            return;
        const auto elenco = [&lista](QDialog& d) {
            auto* g = dynamic_cast<TDBGridForm*>(&d);
            if (!g)
                return int(QDialog::Rejected);
            g->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(g, 10000));
            QTest::qWait(300);
            lista.aperta = true;
            lista.cornice = g->frameGeometry();
            testsupport::SalvaFotoFinestra(*g, QStringLiteral("geometria-tributi.png"));
            QTableView* t = g->TableView;
            lista.righe = t->model()->rowCount();
            lista.altezzaRiga = t->fontMetrics().height();
            for (int r = 0; r < lista.righe; ++r)
                lista.altezzaMassima = qMax(lista.altezzaMassima, t->rowHeight(r));
            for (int c = 0; c < t->model()->columnCount(); ++c)
                if (!t->isColumnHidden(c))
                    lista.intestazioni << t->model()->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < lista.righe; ++r) {
                const QString d1 = t->model()->index(r, 1).data().toString();
                if (d1.size() > lista.descrizioneLunga.size()) {
                    lista.descrizioneLunga = d1;
                    lista.suggerimento = t->model()->index(r, 1).data(Qt::ToolTipRole).toString();
                }
            }
            g->reject();
            return int(QDialog::Rejected);
        };
        const auto st = [&](QDialog& d) {
            auto* m = dynamic_cast<TMaskForm*>(&d);
            if (!m)
                return int(QDialog::Rejected);
            m->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m, 10000));
            QTest::qWait(300);
            for (TMaskObj* o : m->MaskObjList)
                if (o->ResInfoData().IdMask == 114 && !o->EditButtons.isEmpty()) {
                    ui->dialogScripts.push_back(elenco);
                    o->InputControl()->setFocus();
                    QTest::mouseClick(o->EditButtons.first(), Qt::LeftButton);
                    QTest::qWait(200);
                }
            m->hide();
            return int(QDialog::Rejected);
        };
        QTreeWidgetItem* nodo = nullptr;
        QTreeWidget* albero = MainForm->TreeListQuadri;
        for (int g = 0; g < albero->topLevelItemCount() && !nodo; ++g)
            for (int c = 0; c < albero->topLevelItem(g)->childCount() && !nodo; ++c)
                if (int(albero->topLevelItem(g)->child(c)->data(0, Qt::UserRole).toUInt() & 0xFFFFu) == 611)
                    nodo = albero->topLevelItem(g)->child(c);
        ASSERT_NE(nodo, nullptr);
        ui->dialogScripts.push_back(st);
        emit albero->itemDoubleClicked(nodo, 0);
        QTest::qWait(200);
        ui->dialogScripts.clear();
    });
    ASSERT_TRUE(lista.aperta) << "the list of the tax codes opened";
    EXPECT_GT(lista.righe, 10);
    EXPECT_LE(lista.altezzaMassima, 2 * lista.altezzaRiga) << "rows of one line";
    EXPECT_EQ(lista.intestazioni, (QStringList{QStringLiteral("Codice"), QStringLiteral("Descrizione")}));
    EXPECT_GT(lista.descrizioneLunga.size(), 60);
    EXPECT_EQ(lista.suggerimento, lista.descrizioneLunga) << "the whole description in the tooltip";
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(lista.cornice));
}
