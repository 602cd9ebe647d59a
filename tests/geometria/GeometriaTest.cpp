// The real program on an office's screen: a real X server (Xvfb, 1280x720) with a
// window manager, started by tools/xvfb-esegui; the shipped data on a fresh database. The
// main window fits the screen on every ribbon tab, the ribbon keeps one height, and
// every section's mask opens at least as large as its first page (or the screen).

#include "frame/AvvioTest.h"

#include "database/engine/LibDBKey.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibRibbon.h"
#include "mainwindow/LibMainForm.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibMaskForm.h"
#include "product770/Prg770.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

using namespace avvio;

namespace {

const QString CODICE = QStringLiteral("RSSMRA80A01H501U");

// What one mask showed.
struct Maschera {
    QString titolo;
    QRect cornice;        // the window with the manager's frame
    QSize vista;          // the room its pages have
    QSize primaPagina;    // the first page's size
    int larghezzaPagine = 0;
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
};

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
            // every group can be brought into view
            TRibbonTab* tab = ribbon->tabs()[i];
            auto* scorrimento = qobject_cast<QScrollArea*>(tab->parentWidget()->parentWidget());
            ASSERT_NE(scorrimento, nullptr) << nome;
            for (TRibbonGroup* g : tab->groups()) {
                if (!g->isVisibleTo(tab))
                    continue;
                const int destra = g->mapTo(tab, QPoint(g->width(), 0)).x();
                EXPECT_LE(destra, scorrimento->viewport()->width() + scorrimento->horizontalScrollBar()->maximum())
                    << nome << " / " << g->caption().toStdString();
            }
        }
        EXPECT_GE(visitate, 3);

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
        ASSERT_TRUE(SetValoreCampo(au, {QStringLiteral("key1")}, {CODICE},
                                   {QStringLiteral("cogn_rag_s"), QStringLiteral("nome")},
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
    }
}

} // namespace
