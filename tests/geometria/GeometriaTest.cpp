// The real program on an office's screen: a real X server (Xvfb, 1280x720) with a
// window manager, started by tools/xvfb-esegui; the shipped data on a fresh database. The
// main window fits the screen on every ribbon tab, the ribbon keeps one height and shows
// its main commands without scrolling, every section's mask opens at least as large as
// its first page (or the screen), and every window a command opens fits the screen.

#include "Attesa.h"
#include "frame/AvvioTest.h"
#include "frame/LibMessaggi.h"

#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDBKey.h"
#include "frame/LibRibbon.h"
#include "mainwindow/LibBatchForm.h"
#include "mainwindow/LibElementiForm.h"
#include "mainwindow/LibEsportaDichForm.h"
#include "mainwindow/LibListEditDBGridForm.h"
#include "mainwindow/LibMainForm.h"
#include "mainwindow/LibMenuComune.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibMaskForm.h"
#include "masks/LibMaskObjs.h"
#include "platform/ShellOpen.h"
#include "platform/UiHeadless.h"
#include "product770/Prg770.h"
#include "product770/print/Stampa770.h"
#include "support/FotoFinestra.h"
#include "telematic/LibFileTelematicoForm.h"
#include "telematic/LibPrnPdf.h"
#include "transfer/LibTrasferimento.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>

#include <iostream>
#include <map>
#include <set>

using namespace avvio;
using attesa::Atteso;
using attesa::InCornice;
using attesa::Incorniciata;
using attesa::Smaltisci;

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
                    // as the operator finds it: framed by the window manager, taking the keys
                    const ::testing::AssertionResult pronta = InCornice(*MainForm);
                    if (pronta && Atteso([] { return MainForm->isActiveWindow(); }, "the main window active"))
                        corpo();
                    else
                        ADD_FAILURE() << pronta.message();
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
        ApriDichiarante();
    }

    // The code typed in the selection panel's box and confirmed with Return.
    static void ApriDichiarante()
    {
        ASSERT_TRUE(Atteso([] { return MainForm->PanelSQVisibile() && MainForm->EditDichiarante->isVisible(); },
                           "the selection panel of \"Compilazione\" shown"));
        MainForm->EditDichiarante->setFocus();
        MainForm->EditDichiarante->setText(CODICE);
        QTest::keyClick(MainForm->EditDichiarante, Qt::Key_Return);
        ASSERT_TRUE(Atteso([] { return PrgConf.CurrDich.CodFiscReale == CODICE; },
                           "the declarant " + CODICE.toStdString() + " open"))
            << "current: " << PrgConf.CurrDich.CodFiscReale.toStdString();
    }
};

// What one window showed, and which command opened it.
struct Aperta {
    int comando = 0;
    QString voce;
    QString titolo;
    QString titoloSulloSchermo;
    QRect cornice;
    QStringList tagliate;
};

const QString PROGRAMMA = QStringLiteral("Dazaderuvuved 770 - 2025");

// The title the window manager draws for a window: the name it made visible
// (_NET_WM_VISIBLE_NAME) or else the one the program set (_NET_WM_NAME); empty until
// the program has set it.
QString TitoloSulloSchermo(const QWidget& w)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w.winId()),
                                      QStringLiteral("_NET_WM_VISIBLE_NAME"), QStringLiteral("_NET_WM_NAME")});
    if (!p.waitForFinished(10000))
        return QString();
    for (const QString& riga : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const int inizio = int(riga.indexOf(QStringLiteral(" = \"")));
        if (inizio < 0 || !riga.endsWith(QLatin1Char('"')))
            continue;
        return riga.mid(inizio + 4).chopped(1).replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(
            QStringLiteral("\\\\"), QStringLiteral("\\"));
    }
    return QString();
}

// Where an item view draws the check box of a cell, as its delegate lays the cell out.
class PiantaCella : public QStyledItemDelegate {
public:
    QRect Casella(QAbstractItemView& v, const QModelIndex& i) const
    {
        QStyleOptionViewItem o;
        o.initFrom(v.viewport());
        o.rect = v.visualRect(i);
        o.widget = &v;
        o.decorationSize = v.iconSize().isValid() ? v.iconSize() : QSize(16, 16);
        initStyleOption(&o, i);
        return v.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o, &v);
    }
};

// The scripted service, but every message shows for real on the screen as the operator
// meets it (with the focus it takes away): suBox looks at it, then it is closed with the
// Return key.
class UiConMessaggiVeri : public ScriptedUiService {
public:
    std::function<void(QMessageBox&)> suBox;
    UiMessageResult message(const UiMessage& m) override
    {
        ScriptedUiService::message(m);
        QTimer::singleShot(0, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << "the message did not show";
                return;
            }
            if (Incorniciata(*box).isEmpty())
                ADD_FAILURE() << "the message was never framed: " << box->text().toStdString();
            else if (suBox)
                suBox(*box);
            if (box->isVisible())
                QTest::keyClick(box, Qt::Key_Return);
        });
        return m_qt->message(m);
    }

private:
    std::unique_ptr<UiService> m_qt = CreateQtUiService();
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
            TRibbonTab* tab = ribbon->tabs()[i];
            const bool primaScheda = altezza < 0;
            // the tab laid out in the ribbon, the window as the window manager keeps it
            EXPECT_TRUE(Atteso(
                [&] {
                    return tab->isVisible() && tab->width() > 0 && (primaScheda || ribbon->height() == altezza)
                           && schermo.contains(MainForm->frameGeometry());
                },
                nome + ": the tab shown, the ribbon as high as on the first tab and the window inside the screen"));
            EXPECT_LE(MainForm->minimumSizeHint().width(), schermo.width()) << nome;
            EXPECT_LE(MainForm->minimumWidth(), schermo.width()) << nome;
            EXPECT_TRUE(schermo.contains(MainForm->frameGeometry()))
                << nome << ": " << MainForm->frameGeometry().width() << "x" << MainForm->frameGeometry().height();
            if (altezza < 0)
                altezza = ribbon->height();
            EXPECT_EQ(ribbon->height(), altezza) << nome;
            EXPECT_LT(ribbon->height(), schermo.height() / 3) << nome;
            // every group is in view without scrolling, every command shows its icon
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
        auto* scorrimento = qobject_cast<QScrollArea*>(telematico->parentWidget()->parentWidget());
        QScrollBar* barra = scorrimento->horizontalScrollBar();
        ASSERT_TRUE(Atteso([&] { return telematico->isVisible() && barra->maximum() > 0; },
                           "the tab \"Telematico\" scrolling in the window made 700 pixels wide"))
            << "window " << MainForm->width() << " wide, scroll bar up to " << barra->maximum();
        QList<int> inizi;
        for (TRibbonGroup* g : telematico->groups())
            if (g->isVisibleTo(telematico))
                inizi << g->x();
        ASSERT_GE(inizi.size(), 3);
        barra->setValue(0);
        const auto clic = [&](int x, int atteso, const std::string& cosa) {
            QTest::mouseClick(barra, Qt::LeftButton, {}, QPoint(x, barra->height() / 2));
            EXPECT_TRUE(Atteso([&] { return barra->value() == atteso; }, cosa))
                << "at " << barra->value() << ", not " << atteso;
        };
        clic(barra->width() - 5, qMin(inizi[1], barra->maximum()), "one click, one group: the second group at the left edge");
        clic(barra->width() - 5, qMin(inizi[2], barra->maximum()), "the third group at the left edge");
        clic(5, inizi[1], "and back to the second group");
        MainForm->setGeometry(prima);
        ASSERT_TRUE(Atteso([&] { return MainForm->geometry() == prima; }, "the window back to its size"));

        // a window saved wider than the screen and off it comes back inside
        MainForm->setGeometry(-300, 40, 1676, 700);
        MainForm->SalvaGeometria();
        MainForm->ImpostaGeometria();
        EXPECT_TRUE(Atteso([&] { return schermo.contains(MainForm->geometry()); },
                           "the window saved off the screen back inside it"))
            << MainForm->geometry().x() << " " << MainForm->width();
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
        ApriDichiarante();
        if (HasFatalFailure())
            return;

        // every mask the operator opens is looked at as the window manager shows it
        ui->dialogScripts.clear();
        const auto guarda = [&viste](QDialog& d) {
            auto* m = dynamic_cast<TMaskForm*>(&d);
            if (!m)
                return int(QDialog::Rejected);
            m->show();
            const ::testing::AssertionResult incorniciata = InCornice(*m);
            if (incorniciata) {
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
                ADD_FAILURE() << incorniciata.message();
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
            EXPECT_TRUE(Atteso([&] { return !(f.titoloSulloSchermo = TitoloSulloSchermo(w)).isEmpty(); },
                               voce.toStdString() + ": the title on the window manager's frame"));
            f.cornice = w.frameGeometry();
            f.tagliate = TestiTagliati(w);
            viste.push_back(f);
            // with DZ_FOTO_CARTELLA set every window is saved, to be looked at
            testsupport::SalvaFotoFinestra(w, QStringLiteral("geometria-%1-%2.png").arg(comando).arg(viste.size()));
        };
        // every modal window: shown as the window manager shows it, then closed
        const std::function<int(QDialog&)> modale = [&](QDialog& d) {
            d.show();
            if (const ::testing::AssertionResult r = InCornice(d); !r) {
                ADD_FAILURE() << voce.toStdString() << ": " << r.message();
            } else {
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
                    EXPECT_TRUE(Atteso([tab] { return tab->isVisible(); }, voce.toStdString() + ": its tab shown"));
                }
                ui->dialogScripts.clear();
                for (int i = 0; i < 6; ++i)
                    ui->dialogScripts.push_back(modale);
                MainForm->EseguiComando(comando);
                // what the command left queued opens its windows too
                Smaltisci();
                // the windows that stay open after it
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w != MainForm && w->isVisible() && w->isWindow() && !w->inherits("QMenu") &&
                        !w->inherits("QTipLabel") && w->windowType() != Qt::Popup) {
                        if (const ::testing::AssertionResult r = InCornice(*w))
                            guarda(*w);
                        else
                            ADD_FAILURE() << voce.toStdString() << ": " << r.message();
                        w->close();
                    }
                ui->dialogScripts.clear();
                ui->questionAnswers.clear();
                ui->inputAnswers.clear();
            }
        }
        // the selection panel's own buttons open windows too
        ribbon->setActiveTab(MainForm->RibbonTabStatoQuadri);
        ASSERT_TRUE(Atteso([] { return MainForm->PanelSQVisibile() && MainForm->ButtonSelezionaDichiarante->isVisible(); },
                           "the selection panel of \"Compilazione\" shown"));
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
            // the button's windows open on the loop's next turn as well
            Smaltisci();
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
        // the title names the window, once, as the program wrote it
        EXPECT_EQ(f.titoloSulloSchermo, f.titolo) << nome;
        EXPECT_NE(f.titolo.trimmed(), PROGRAMMA) << nome << ": only the program's name";
        EXPECT_FALSE(f.titolo.trimmed().isEmpty()) << nome;
        EXPECT_LE(f.titoloSulloSchermo.count(PROGRAMMA), 1) << nome;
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
        // looks for the message's box from inside its own loop, until it is there
        const auto chiudiQuandoAppare = [&misure] {
            auto* sonda = new QTimer;
            sonda->setInterval(20);
            const QDeadlineTimer scadenza(attesa::kScadenzaMs);
            QObject::connect(sonda, &QTimer::timeout, [sonda, scadenza, &misure] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box && !scadenza.hasExpired())
                    return;
                sonda->stop();
                sonda->deleteLater();
                if (!box) {
                    ADD_FAILURE() << "awaited for " << attesa::kScadenzaMs / 1000 << " s, never came: the message box";
                    return;
                }
                const QRect cornice = Incorniciata(*box);
                EXPECT_FALSE(cornice.isEmpty()) << "the message was framed";
                // the title as the window manager shows it
                QString titolo;
                EXPECT_TRUE(Atteso([&] { return !(titolo = TitoloSulloSchermo(*box)).isEmpty(); },
                                   "the message's title on the window manager's frame"));
                EXPECT_EQ(titolo, box->windowTitle()) << "nothing appended";
                QFont grassetto = box->font();
                grassetto.setBold(true);
                // openbox draws titles a size larger than the program's bold font, between
                // the window's icon and its three buttons
                misure.push_back({titolo, cornice.width(),
                                  QFontMetrics(grassetto).horizontalAdvance(titolo) * 115 / 100 + 110});
                box->done(0);
            });
            sonda->start();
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
        // a message without a title of its own is the program's; one with its own names
        // its window's work alone
        const QStringList attesi{PROGRAMMA, QStringLiteral("Attenzione"), PROGRAMMA,
                                 QStringLiteral("Importazione da file telematico")};
        for (size_t i = 0; i < misure.size(); ++i) {
            const Misura& m = misure[i];
            EXPECT_EQ(m.titolo, attesi[int(i)]);
            EXPECT_GE(m.cornice, m.serve) << m.titolo.toStdString();
        }
        // the main window names the program once
        const QString principale = TitoloSulloSchermo(*MainForm);
        EXPECT_EQ(principale.count(PROGRAMMA), 1) << principale.toStdString();
    });
}

// The declarant box's completion list on the office's screen: the matching rows whole
// under the list's header and within its columns, for one match, a few and more than its
// limit of 20 (the list then scrolls); the list on the screen, under the box.
TEST_F(GeometriaTest, TheDeclarantCompletionListShowsItsMatchingRowsWhole)
{
    ConLaFinestra([&] {
        const QString fronte = GetNomeTabella(PrgConf.SelDich.IdRes, meNessuno);
        const QString au = GetNomeTabella(ID_RES_ANAGRAFICA_UNICA, meNessuno);
        for (int i = 1; i <= 25; ++i) {
            const QString codice = QStringLiteral("%1").arg(i, 11, 10, QLatin1Char('0'));
            ASSERT_TRUE(SetValoreCampo(au, {QStringLiteral("key1")}, {codice}, {QStringLiteral("cogn_rag_s")},
                                       {QStringLiteral("PRATICA %1").arg(i, 2, 10, QLatin1Char('0'))},
                                       MODO_AGGIORNA_O_INSERISCI, true));
            ASSERT_TRUE(SetValoreCampo(fronte, {QStringLiteral("key1")}, {codice}, {QStringLiteral("key1")}, {codice},
                                       MODO_AGGIORNA_O_INSERISCI, true));
        }
        DichiaranteCorrente();
        if (HasFatalFailure())
            return;
        MainForm->AggiornaLookupAnagraficaDichiarante();
        QLineEdit* box = MainForm->EditDichiarante;
        auto* elenco = qobject_cast<QTreeView*>(MainForm->CompleterDichiarante->popup());
        ASSERT_NE(elenco, nullptr);
        const struct {
            const char* testo;
            int righe;
            const char* foto;
        } casi[] = {{"ROSSI", 1, "geometria-completamento-1.png"},
                    {"PRATICA 0", 9, "geometria-completamento-9.png"},
                    {"PRATICA", 25, "geometria-completamento-25.png"}};
        for (const auto& c : casi) {
            SCOPED_TRACE(c.testo);
            // the list opens for the box that has the focus: after the last list closed,
            // the main window gets the activation back when the window manager says so
            MainForm->activateWindow();
            box->setFocus();
            ASSERT_TRUE(Atteso([&] { return box->hasFocus(); }, "the focus back in the box"));
            box->clear();
            QTest::keyClicks(box, QString::fromLatin1(c.testo));
            // a list the typing opened is closed again by a change of the active window
            // that the window manager reports late (the last list's closing, on a busy
            // machine): what is looked at here is the list open, so it is opened again
            ASSERT_TRUE(Atteso(
                [&] {
                    if (!elenco->isVisible() && box->hasFocus() && box->text() == QLatin1String(c.testo))
                        MainForm->CompleterDichiarante->complete();
                    return elenco->isVisible() && elenco->model()->rowCount() == c.righe;
                },
                "the list open with its matches"))
                << elenco->model()->rowCount();
            Smaltisci();
            const QAbstractItemModel* m = elenco->model();
            const auto riga = [&](int r) {
                QRect rettangolo;
                for (int col = 0; col < m->columnCount(); ++col)
                    rettangolo |= elenco->visualRect(m->index(r, col));
                return rettangolo;
            };
            const int visibili = std::min(c.righe, 20);
            // the list takes its size from the window manager, later on a busy machine
            (void)Atteso(
                [&] {
                    for (int r = 0; r < visibili; ++r)
                        if (!elenco->viewport()->rect().contains(riga(r)))
                            return false;
                    return true;
                },
                "the list at its size");
            const QString cartella = qEnvironmentVariable("DZ_FOTO_CARTELLA");
            if (!cartella.isEmpty())
                box->screen()->grabWindow(0).save(cartella + QLatin1Char('/') + QLatin1String(c.foto), "PNG");
            const QRect vista = elenco->viewport()->rect();
            for (int r = 0; r < visibili; ++r) {
                EXPECT_TRUE(vista.contains(riga(r)))
                    << "row " << r << " at " << riga(r).y() << "+" << riga(r).height() << " x " << riga(r).width()
                    << ", list " << vista.width() << "x" << vista.height();
            }
            if (c.righe > visibili) {
                EXPECT_FALSE(vista.intersects(riga(visibili)));
            }
            EXPECT_TRUE(elenco->header()->isVisible());
            EXPECT_TRUE(Schermo().contains(elenco->frameGeometry()));
            EXPECT_EQ(elenco->geometry().top(), box->mapToGlobal(QPoint(0, box->height())).y()) << "under the box";
            QTest::keyClick(elenco, Qt::Key_Escape);
            EXPECT_TRUE(Atteso([&] { return !elenco->isVisible(); }, "the list closed"));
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
            EXPECT_TRUE(InCornice(*g));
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
            EXPECT_TRUE(InCornice(*m));
            for (TMaskObj* o : m->MaskObjList)
                if (o->ResInfoData().IdMask == 114 && !o->EditButtons.isEmpty()) {
                    ui->dialogScripts.push_back(elenco);
                    o->InputControl()->setFocus();
                    QTest::mouseClick(o->EditButtons.first(), Qt::LeftButton);
                    EXPECT_TRUE(Atteso([&] { return lista.aperta; }, "the list of the tax codes open"));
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
        EXPECT_TRUE(Atteso([&] { return lista.aperta; }, "the ST mask open, and from it the list of the tax codes"));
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

namespace {

// One click ticks or unticks the selection once, on the drawn box as in the rest of
// the cell. Answers what each click left, "" when all went as expected.
std::string ClicSullaSpunta(QAbstractItemView& v, const QModelIndex& cella)
{
    std::string esito;
    const PiantaCella pianta;
    const QRect casella = pianta.Casella(v, cella);
    const QRect rettangolo = v.visualRect(cella);
    if (!rettangolo.contains(casella.center()) || casella.contains(rettangolo.center()))
        return "the box is not apart from the cell's centre";
    const auto spuntata = [&] { return cella.data(Qt::CheckStateRole).toInt() == Qt::Checked; };
    for (const QPoint& punto : {casella.center(), rettangolo.center(), casella.center(), rettangolo.center()}) {
        const bool prima = spuntata();
        QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, punto);
        if (spuntata() == prima)
            esito += (punto == casella.center() ? "box" : "cell") + std::string(" click left it as it was; ");
    }
    return esito;
}

// A dialog script's window of kind T, shown on the screen; nullptr when the dialog is another.
template <class T>
T* Mostrata(QDialog& d)
{
    auto* f = dynamic_cast<T*>(&d);
    if (f) {
        f->show();
        EXPECT_TRUE(InCornice(*f));
    }
    return f;
}

// "Stampa modelli": the first model ticked and printed.
int PrimoModello(QDialog& d)
{
    auto* s = Mostrata<TFormSelezioneModelli>(d);
    if (!s)
        return int(QDialog::Rejected);
    s->Caselle[0]->setChecked(true);
    s->BtnStampa->click();
    s->hide();
    return int(QDialog::Rejected);
}

} // namespace

// The selection grids tick alike: the print batch "Selezione" of "Modelli Rivoroz" and the import of
// declarants, a click on the box and a click in the rest of the cell each tick once.
TEST_F(GeometriaTest, SelectionGridsTickOnTheBoxAndOnTheCell)
{
    const ShellOpener opener = SetShellOpener([](const QUrl&) { return true; });
    std::map<std::string, std::string> esiti;
    ConLaFinestra([&] {
        DichiaranteCorrente();
        if (HasFatalFailure())
            return;
        // the print batch of "Stampa modelli"
        ui->dialogScripts.push_back(PrimoModello);
        ui->dialogScripts.push_back([&esiti](QDialog& d) {
            auto* b = Mostrata<TBatchForm>(d);
            if (!b)
                return int(QDialog::Rejected);
            QAbstractItemModel* m = b->Grid->model();
            EXPECT_GT(m->rowCount(), 0);
            if (m->rowCount() > 0) {
                int colonna = -1;
                for (int c = 0; c < m->columnCount() && colonna < 0; ++c)
                    if (m->flags(m->index(0, c)) & Qt::ItemIsUserCheckable)
                        colonna = c;
                esiti["Selezione"] = colonna < 0 ? "no column to tick" : ClicSullaSpunta(*b->Grid, m->index(0, colonna));
            }
            b->hide();
            return int(QDialog::Rejected);
        });
        MainForm->EseguiComando(MENU_PRG_MODELLI);
        ui->dialogScripts.clear();

        // the declarant exported, then the import lists it
        PrgConf.Dirs.ImpExpDich = app + QStringLiteral("Esportazioni/");
        ASSERT_TRUE(QDir().mkpath(PrgConf.Dirs.ImpExpDich));
        const auto caricata = [](TDichiarantiXMLForm& f) {
            f.show();
            return InCornice(f) && Atteso([&f] { return f.cxTreeList1->topLevelItemCount() > 0; },
                                          "the declarants listed in \"" + f.windowTitle().toStdString() + "\"");
        };
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* e = dynamic_cast<TEsportaDichForm*>(&d);
            if (e && caricata(*e) && e->Spunta(CODICE))
                e->ButtonAzione->click();
            d.hide();
            return int(QDialog::Rejected);
        });
        MainForm->EseguiComando(MENU_ESPORTA_DICHIARANTI);
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* i = dynamic_cast<TImportDichForm*>(&d);
            if (i && caricata(*i)) {
                QTreeWidget* t = i->cxTreeList1;
                esiti["Importazione"] = ClicSullaSpunta(*t, t->model()->index(0, 0));
            }
            d.hide();
            return int(QDialog::Rejected);
        });
        MainForm->EseguiComando(MENU_IMPORTA_DICHIARANTI);
        ui->dialogScripts.clear();
    });
    SetShellOpener(opener);
    ASSERT_EQ(esiti.size(), 2u) << "both grids opened";
    for (const auto& [griglia, esito] : esiti)
        EXPECT_EQ(esito, "") << griglia;
}

// Sending or printing the produced forms on an office computer without a mail program
// or a printer: a short message in Italian that fits the screen, saying what did not
// happen and where the file is; the tools' own output stays out of it.
TEST_F(GeometriaTest, MailAndPrintWithoutTheirProgramsSaySoPlainly)
{
    // stand-ins that fail as the desktop's tools do, with their long reports
    QTemporaryDir strumenti;
    ASSERT_TRUE(strumenti.isValid());
    const auto finto = [&](const QString& nome, const QString& corpo) {
        QFile f(strumenti.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\n" + corpo + "\n").toUtf8());
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    QString rumore;
    for (int i = 0; i < 40; ++i)
        rumore += QStringLiteral("echo \"/usr/bin/xdg-email: 786: browser%1: not found\" >&2\n").arg(i);
    finto(QStringLiteral("xdg-email"), rumore + QStringLiteral("echo \"xdg-email: no method available for opening "
                                                               "'mailto:?subject=Invio&body=%1'\" >&2\nexit 3")
                                                    .arg(QString(600, QLatin1Char('x'))));
    finto(QStringLiteral("lp"), QStringLiteral("echo 'lp: Error - No default destination.' >&2\nexit 1"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(strumenti.path()) + ":" + path);
    const ShellOpener opener = SetShellOpener([](const QUrl&) { return true; });

    struct Visto {
        QString testo;
        QRect cornice;
    };
    std::vector<Visto> visti;
    ConLaFinestra([&] {
        DichiaranteCorrente();
        if (HasFatalFailure())
            return;
        auto* veri = new UiConMessaggiVeri;
        std::unique_ptr<UiService> scriptato = SetUiService(std::unique_ptr<UiService>(veri));
        veri->suBox = [&visti](QMessageBox& box) {
            visti.push_back({box.text() + QLatin1Char('\n') + box.informativeText(), Incorniciata(box)});
            testsupport::SalvaFotoFinestra(box, QStringLiteral("geometria-messaggio-%1.png").arg(visti.size()));
        };
        veri->dialogScripts.push_back(PrimoModello);
        veri->dialogScripts.push_back([](QDialog& d) {
            auto* b = Mostrata<TBatchForm>(d);
            if (!b)
                return int(QDialog::Rejected);
            b->ButtonSelTutti->click();
            b->ButtonElabora->click();
            b->hide();
            return b->result();
        });
        bool lista = false;
        veri->dialogScripts.push_back([&](QDialog& d) {
            auto* f = dynamic_cast<TPrnPDFForm*>(&d);
            if (!f)
                return int(QDialog::Rejected);
            lista = true;
            f->show();
            EXPECT_FALSE(Incorniciata(*f).isEmpty());
            EXPECT_TRUE(Atteso([f] { return f->ButtonCreaEMail->isEnabled(); }, "\"Crea E-Mail\" enabled"));
            f->ButtonCreaEMail->click();
            f->CheckBoxMerge->setChecked(false);
            f->ButtonStampa->click();
            f->hide();
            return int(QDialog::Rejected);
        });
        MainForm->EseguiComando(MENU_PRG_MODELLI);
        EXPECT_TRUE(lista) << "the list of the printed forms opened";
        SetUiService(std::move(scriptato));
    });
    SetShellOpener(opener);
    qputenv("PATH", path);

    ASSERT_EQ(visti.size(), 2u) << "one message for the e-mail, one for the print";
    const QRect schermo = QGuiApplication::primaryScreen()->availableGeometry();
    const QStringList attesi{QStringLiteral("Impossibile creare email"), QStringLiteral("Stampa non eseguita.")};
    for (size_t i = 0; i < visti.size(); ++i) {
        const Visto& v = visti[i];
        const std::string t = v.testo.toStdString();
        EXPECT_TRUE(v.testo.contains(attesi[int(i)])) << t;
        EXPECT_TRUE(v.testo.contains(QStringLiteral(".pdf"), Qt::CaseInsensitive)) << "names the file: " << t;
        for (const char* tecnico : {"xdg-email", "lp:", "Funzione:", "RunShellExecute", "mailto:", "not found"})
            EXPECT_FALSE(v.testo.contains(QString::fromLatin1(tecnico))) << tecnico << " in " << t;
        EXPECT_TRUE(schermo.contains(v.cornice)) << t << ": " << v.cornice.width() << "x" << v.cornice.height();
    }
}

// A failing check of the registry card says its fault once, and the operator's next
// keys land in the field clicked, not back in the one left.
TEST_F(GeometriaTest, ARegistryCheckSaysItOnceAndLeavesTheFocusWhereClicked)
{
    QStringList messaggi;
    QString scritto, nome;
    bool focusRimasto = false;
    ConLaFinestra([&] {
        DichiaranteCorrente();
        if (HasFatalFailure())
            return;
        auto* veri = new UiConMessaggiVeri;
        std::unique_ptr<UiService> scriptato = SetUiService(std::unique_ptr<UiService>(veri));
        veri->dialogScripts.push_back([&](QDialog& d) {
            auto* m = dynamic_cast<TMaskForm*>(&d);
            if (!m)
                return int(QDialog::Rejected);
            m->show();
            EXPECT_FALSE(Incorniciata(*m).isEmpty());
            const auto controllo = [m](int idMask) -> QWidget* {
                for (TMaskObj* o : m->MaskObjList)
                    if (o->ResInfoData().IdMask == idMask && o->InputControl())
                        return o->InputControl();
                ADD_FAILURE() << "field " << idMask;
                return nullptr;
            };
            m->EditSelezione->setFocus();
            QTest::keyClicks(m->EditSelezione, CODICE);
            QTest::keyClick(m->EditSelezione, Qt::Key_Tab);
            QWidget* campoNome = controllo(103);
            QWidget* comune = controllo(105);
            QWidget* provincia = controllo(106);
            if (!campoNome || !comune || !provincia)
                return int(QDialog::Rejected);
            // a name that does not match the code, then a click on another field
            campoNome->setFocus();
            EXPECT_TRUE(Atteso([campoNome] { return campoNome->hasFocus(); }, "the focus in the name field"));
            if (auto* e = qobject_cast<QLineEdit*>(campoNome))
                e->selectAll();
            QTest::keyClicks(campoNome, QStringLiteral("LUIGI"));
            QTest::mouseClick(comune, Qt::LeftButton, {}, QPoint(5, comune->height() / 2));
            // the message came and went: the focus is where the operator clicked
            focusRimasto = Atteso([comune] { return QApplication::focusWidget() == comune; },
                                  "the focus in the field clicked, the message closed");
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ROMA"));
            if (auto* e = qobject_cast<QLineEdit*>(comune))
                scritto = e->text();
            if (auto* e = qobject_cast<QLineEdit*>(campoNome))
                nome = e->text();
            // other fields left: the same fault is not said again
            QTest::mouseClick(provincia, Qt::LeftButton, {}, QPoint(5, provincia->height() / 2));
            EXPECT_TRUE(Atteso([provincia] { return QApplication::focusWidget() == provincia; },
                               "the focus in the province field clicked"));
            QTest::mouseClick(comune, Qt::LeftButton, {}, QPoint(5, comune->height() / 2));
            EXPECT_TRUE(Atteso([comune] { return QApplication::focusWidget() == comune; },
                               "the focus back in the town field clicked"));
            m->hide();
            return int(QDialog::Rejected);
        });
        MainForm->EseguiComando(MENU_ANAGRAFICA_UNICA);
        for (const auto& s : veri->shown)
            if (s.what == QLatin1String("message"))
                messaggi << s.text;
        SetUiService(std::move(scriptato));
    });
    EXPECT_EQ(messaggi.count(QStringLiteral("Controllo codice fiscale: nome errato")), 1) << messaggi.join('|').toStdString();
    EXPECT_TRUE(focusRimasto) << "the focus went back elsewhere";
    EXPECT_EQ(scritto, QStringLiteral("ROMA")) << "typed where clicked";
    EXPECT_EQ(nome, QStringLiteral("LUIGI"));
}

// The windows' words on the office's screen: column captions from the tables'
// definitions, the viewer's headings, paths and section names whole, the subject's name
// beside its caption.
TEST_F(GeometriaTest, WindowsShowTheirWordsWhole)
{
    std::map<std::string, QStringList> difetti;
    std::set<std::string> viste;
    ConLaFinestra([&] {
        DichiaranteCorrente();
        if (HasFatalFailure())
            return;
        const auto intestazioni = [](QTableView* t) {
            QStringList r;
            for (int c = 0; c < t->model()->columnCount(); ++c)
                if (!t->isColumnHidden(c))
                    r << t->model()->headerData(c, Qt::Horizontal).toString();
            return r;
        };
        const auto mostra = [](QWidget& w) {
            w.show();
            return bool(InCornice(w));
        };

        // "Controllo elementi": every section's title whole in its column
        ui->questionAnswers.push_back(MR_OK);
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* f = dynamic_cast<TCtrlElemForm*>(&d);
            if (f && mostra(*f) && Atteso([f] { return f->TreeListElem->topLevelItemCount() > 2; }, "the sections listed in \"Controllo elementi\"")) {
                viste.insert("Controllo elementi");
                QTreeWidget* t = f->TreeListElem;
                for (int i = 0; i < t->topLevelItemCount(); ++i)
                    if (t->sizeHintForIndex(t->model()->index(i, 1)).width() > t->header()->sectionSize(1))
                        difetti["Controllo elementi"] << t->topLevelItem(i)->text(1);
            }
            d.hide();
            return int(QDialog::Rejected);
        });
        MainForm->EseguiComando(MENU_CONTROLLO_ELEMENTI);

        // "Manutenzione tabelle" > "Visualizza" of the frontispiece: its definition's captions
        const QString fronte = GetNomeTabella(PrgConf.SelDich.IdRes, meNessuno);
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* f = dynamic_cast<TListEditDBGridForm*>(&d);
            if (f && mostra(*f) && Atteso([&] { return f->SelezionaTabella(fronte); }, "the frontispiece's table selected in \"Manutenzione tabelle\"")) {
                ui->dialogScripts.push_back([&](QDialog& g) {
                    if (auto* v = dynamic_cast<TDBGridForm*>(&g)) {
                        viste.insert("Visualizza");
                        const QStringList t = intestazioni(v->TableView);
                        for (const char* grezzo : {"Key3", "Integrativ", "Protseparata", "Casipart"})
                            if (t.contains(QString::fromLatin1(grezzo)))
                                difetti["Visualizza"] << QString::fromLatin1(grezzo);
                        for (const char* parole : {"Dichiarazione integrativa", "Casi particolari"})
                            if (!t.contains(QString::fromLatin1(parole)))
                                difetti["Visualizza"] << QStringLiteral("missing ") + QString::fromLatin1(parole);
                    }
                    return int(QDialog::Rejected);
                });
                f->ButtonVisualizzaTabella->click();
            }
            d.hide();
            return int(QDialog::Rejected);
        });
        MainForm->EseguiComando(MENU_MANUTENZIONE_TABELLE);

        // "Dichiaranti recenti": the last access said in words
        MainForm->RibbonMainForm->setActiveTab(MainForm->RibbonTabStatoQuadri);
        ui->dialogScripts.push_back([&](QDialog& d) {
            if (auto* v = dynamic_cast<TDBGridForm*>(&d)) {
                viste.insert("Dichiaranti recenti");
                const QStringList t = intestazioni(v->TableView);
                if (!t.contains(QStringLiteral("Ultimo accesso")) || t.contains(QStringLiteral("Lastaccess")))
                    difetti["Dichiaranti recenti"] << t;
            }
            return int(QDialog::Rejected);
        });
        MainForm->ButtonDichiarantiRecenti->click();

        // the telematic file viewer: every column titled, and said what it holds
        ui->dialogScripts.push_back([&](QDialog& d) {
            if (auto* v = dynamic_cast<TDisplayTelematicoForm*>(&d)) {
                viste.insert("Visualizzatore");
                for (QTableWidget* g : {v->RecordTipoB, v->Record_C, v->Record_z})
                    for (int c = 0; c < 12; ++c) {
                        const QTableWidgetItem* h = g->horizontalHeaderItem(c);
                        if (!h || h->text().trimmed().isEmpty() || h->toolTip().isEmpty())
                            difetti["Visualizzatore"] << (h ? QStringLiteral("[") + h->text() + QLatin1Char(']') : QString());
                    }
            }
            return int(QDialog::Rejected);
        });
        MainForm->EseguiComando(MENU_VISUALIZZATORE_TELEMATICO);

        // "Unione files telematici": the paths read whole from their start
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* u = dynamic_cast<TaduniscifilesForm*>(&d);
            if (u && mostra(*u)) {
                viste.insert("Unione files telematici");
                u->LMDFileOpenEdit3->setText(PrgConf.Dirs.Telematici + QStringLiteral("0102_0003_770.tel"));
                EXPECT_TRUE(Atteso([u] { return u->width() >= u->sizeHint().width(); },
                                   "the window as wide as the path typed asks"));
                for (QLineEdit* e : {u->LMDFileOpenEdit1, u->LMDFileOpenEdit2, u->LMDFileOpenEdit3})
                    if (e->fontMetrics().horizontalAdvance(e->text()) + 10 > e->width())
                        difetti["Unione files telematici"] << e->text();
            }
            d.hide();
            return int(QDialog::Rejected);
        });
        MainForm->EseguiComando(MENU_UNIONE_TELEMATICI);

        // "Altri dati": the subject's name on the row of "Soggetto", after it
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* m = dynamic_cast<TMaskForm*>(&d);
            if (!m || !mostra(*m))
                return int(QDialog::Rejected);
            // the window manager hands the activation over later on a busy machine, and
            // the focus leaves the box (which reads the code) only in the active window
            m->activateWindow();
            EXPECT_TRUE(Atteso([m] { return m->isActiveWindow(); }, "\"Altri dati\" active"));
            m->EditSelezione->setFocus();
            QTest::keyClicks(m->EditSelezione, CODICE);
            QTest::keyClick(m->EditSelezione, Qt::Key_Tab);
            QLabel* soggetto = nullptr;
            QLabel* nome = nullptr;
            EXPECT_TRUE(Atteso(
                [&] {
                    for (QLabel* l : m->findChildren<QLabel*>()) {
                        if (l->text().trimmed() == QLatin1String("Soggetto"))
                            soggetto = l;
                        else if (l->text().startsWith(QStringLiteral("ROSSI")))
                            nome = l;
                    }
                    return soggetto && nome;
                },
                "the subject's name shown in \"Altri dati\""));
            // the page laid out again for the name just written
            Smaltisci();
            viste.insert("Altri dati");
            testsupport::SalvaFotoFinestra(*m, QStringLiteral("geometria-altri-dati.png"));
            if (!soggetto || !nome) {
                difetti["Altri dati"] << QStringLiteral("no subject's name");
            } else {
                const QRect s(soggetto->mapTo(m, QPoint(0, 0)), soggetto->size());
                const QRect n(nome->mapTo(m, QPoint(0, 0)), nome->size());
                if (qAbs(n.center().y() - s.center().y()) > s.height() / 2 || n.left() <= s.right())
                    difetti["Altri dati"] << QStringLiteral("name at %1,%2, \"Soggetto\" at %3,%4")
                                                 .arg(n.x()).arg(n.y()).arg(s.x()).arg(s.y());
                // nothing drawn over it: no field nor button of the page
                for (QWidget* w : nome->parentWidget()->findChildren<QWidget*>())
                    if (w != nome && w->isVisible() && !qobject_cast<QLabel*>(w)
                        && QRect(w->mapTo(m, QPoint(0, 0)), w->size()).intersects(n))
                        difetti["Altri dati"] << QStringLiteral("covered by ") + QString::fromLatin1(w->metaObject()->className());
            }
            m->hide();
            return int(QDialog::Rejected);
        });
        MainForm->EseguiComando(MENU_ANAGRAFICA_ALTRI_DATI);
        ui->dialogScripts.clear();
        ui->questionAnswers.clear();
    });
    EXPECT_EQ(viste.size(), 6u);
    for (const auto& [finestra, d] : difetti)
        ADD_FAILURE() << finestra << ": " << d.join(QStringLiteral(" | ")).toStdString();
}
