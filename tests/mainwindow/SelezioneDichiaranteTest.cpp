// The main window's selection panel on both engines, over the test definitions
// (table 3 the declarants, table 0 the registry, 12 a section of numbered elements):
// choosing a declarant by code or name, its lock, the section tree and its states.

#include "database/DefinizioniSupport.h"
#include "database/StampaQString.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/UniConnection.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibBackupDB.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"
#include "frame/LibMessaggi.h"
#include "frame/LibFormati.h"
#include "mainwindow/LibDeleteDichForm.h"
#include "mainwindow/LibListEditDBGridForm.h"
#include "mainwindow/LibMainForm.h"
#include "mainwindow/LibMenuComune.h"
#include "platform/IniFile.h"
#include "masks/LibCodiceFiscale.h"
#include "masks/LibCreaCodFisc.h"
#include "masks/LibServiziMaschere.h"
#include "masks/TabComuni.h"
#include "frame/LibHooks.h"
#include "frame/LibRibbon.h"
#include "support/ElencoEliminazione.h"
#include "support/FrecciaGriglia.h"
#include "support/TestSupport.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibMaskForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QCompleter>
#include <QPushButton>
#include <QFile>
#include <QMap>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QScreen>
#include <iostream>

namespace {

const TIdentitaLock kAnna{"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"};
const TIdentitaLock kBruno{"bruno", "PC2", "QRT", "Dazaderuvuved 770 - 2025", "2025"};
const QString kInfo = QStringLiteral("Identificativo già in uso dallo stato quadri");

// A tree file: one entry left empty, one past the fiftieth, one that opens nothing.
const QByteArray kAlbero = "[Dichiarazione]\r\n"
                           "Name1=FR\r\nDescr1=Frontespizio\r\nValue1=100\r\nIdRes1=3\r\n"
                           "Name2=\r\nDescr2=Vuota\r\nValue2=1\r\nIdRes2=1\r\n"
                           "Name3=EL\r\nDescr3=Quadro a elementi\r\nValue3=612\r\nIdRes3=12\r\n"
                           "Name51=XX\r\nDescr51=Oltre\r\nValue51=1\r\nIdRes51=1\r\n"
                           "[Altro]\r\n"
                           "Name1=NO\r\nDescr1=Nessuna maschera\r\nValue1=0\r\nIdRes1=1\r\n";

QString cf(const char* cognome, const char* nome)
{
    return CreaCodiceFiscale(QString::fromLatin1(cognome), QString::fromLatin1(nome), QStringLiteral("M"),
                             QStringLiteral("01/01/1980"), QStringLiteral("H501"), false);
}

QTreeWidgetItem* nodo(QTreeWidget* t, const QString& prefisso)
{
    for (int g = 0; g < t->topLevelItemCount(); ++g)
        for (int c = 0; c < t->topLevelItem(g)->childCount(); ++c)
            if (t->topLevelItem(g)->child(c)->text(0).startsWith(prefisso))
                return t->topLevelItem(g)->child(c);
    return nullptr;
}

class SelezioneDichiaranteTest : public DefinizioniTest {
protected:
    const QString rossi = cf("ROSSI", "MARIO");
    const QString verdi = cf("VERDI", "LUCA");
    const QString ditta = QStringLiteral("00743110157");

    void SetUp() override
    {
        DefinizioniTest::SetUp();
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        // room for extended codes in the declarants' key
        QFile fronte(importa + QStringLiteral("prova-fronte.res"));
        ASSERT_TRUE(fronte.open(QIODevice::ReadOnly));
        QByteArray res = fronte.readAll();
        fronte.close();
        res.replace("LenCampo=16", "LenCampo=20");
        // the verified mark, its date and user, as in the program's declarants table
        res.append("[key20]\r\nPosizione=9\r\nTipoCampo=A\r\nLenCampo=1\r\n"
                   "[key21]\r\nPosizione=10\r\nTipoCampo=A\r\nLenCampo=20\r\n"
                   "[key22]\r\nPosizione=11\r\nTipoCampo=A\r\nLenCampo=30\r\n");
        consegnaFile(QStringLiteral("prova-fronte.res"), res, QDateTime::currentDateTime().addSecs(-60));
        // the rows' flags are text, as in the program's own definitions
        QFile quadro(importa + QStringLiteral("prova-quadro-el.res"));
        ASSERT_TRUE(quadro.open(QIODevice::ReadOnly));
        QByteArray el = quadro.readAll();
        quadro.close();
        el.replace("[newstatus]\r\nPosizione=7\r\nTipoCampo=S", "[newstatus]\r\nPosizione=7\r\nTipoCampo=A\r\nLenCampo=5");
        consegnaFile(QStringLiteral("prova-quadro-el.res"), el, QDateTime::currentDateTime().addSecs(-60));
        // the notes table and the registry card as the program delivers them
        for (const char* nome : {"appunti.res", "au-2025.res", "au-2025.msk"}) {
            QFile f(testsupport::FixturesDir() + QStringLiteral("/../../data/") + QLatin1String(nome));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << nome;
            consegnaFile(QLatin1String(nome), f.readAll(), QDateTime::currentDateTime().addSecs(-60));
        }
        consegnaFile(QStringLiteral("PROVA-SQ.MSK"), kAlbero, QDateTime::currentDateTime().addSecs(-60));
        ASSERT_TRUE(avvio()) << messaggi().join('\n').toStdString();
        PrgConf.AppInfo.Titolo = QStringLiteral("Dazaderuvuved 770 - 2025");
        PrgConf.NomeFileSQ = QStringLiteral("prova-sq.msk");
        PrgConf.SelDich.IdRes = 3;
        PrgConf.SelDich.LabelCaption = QStringLiteral("Dichiarante");
        PrgConf.SelDich.FiltroCF = tlAll;
        PrgConf.SelDich.View.ListaNomeCampi = QStringLiteral("denominaz,key1");
        PrgConf.CurrDich = TPrgConfCurrDich();
        PrgConf.CurrDich.NomeCampoCognome = QStringLiteral("denominaz");
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb), kAnna));
        bruno = std::make_unique<TLocks>(CreaLockBackend(db->ParametriServer(), nomeDb), kBruno);
        ASSERT_TRUE(bruno->ApriTabellaLocks());
        // a person, a company without a first name, and an extended code of the person
        dichiarante(rossi, "ROSSI MARIO", "ROSSI", "MARIO");
        dichiarante(ditta, "ACME SRL", "ACME SRL", QVariant());
        dichiarante(rossi + "_01", "ROSSI MARIO BIS", nullptr, QVariant());
        dichiarante(rossi + "X01", "ALTRO", nullptr, QVariant());
        esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)", {verdi, "VERDI", "LUCA"}));
    }
    void TearDown() override
    {
        if (HasFailure())
            for (const auto& m : ui->shown)
                std::cerr << m.what.toStdString() << ": " << m.text.toStdString() << "\n";
        finestra.reset();
        bruno.reset();
        ResetLocks();
        PrgConf.SelDich = TPrgConfSelDich();
        PrgConf.CurrDich = TPrgConfCurrDich();
        PrgConf.CurrGruppo = TPrgConfCurrGruppo();
        PrgConf.NomeFileSQ.clear();
        PrgConf.CommandLine.ApriQuadro = 0;
        PrgConf.GestioneVerificata = false;
        PrgConf.AppInfo.UserName.clear();
        PrgConf.Impostazioni.ApplicazioneUtente = TPrgConfImpostazioniApplicazioneUtente();
        DefinizioniTest::TearDown();
    }

    void dichiarante(const QString& codice, const char* denominaz, const char* cognome, const QVariant& nome)
    {
        esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {codice, denominaz}));
        if (cognome)
            esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)",
                                  {GetCodFiscReale(codice), cognome, nome}));
    }

    // The window as the frame leaves it on screen, the product's events recorded.
    TMainForm& apri()
    {
        finestra = std::make_unique<TMainForm>();
        finestra->HandleEvent = [this](unsigned m, int w, int l, THandleEventParams&) {
            eventiFinestra.emplace_back(m, w, l);
            return risposta ? risposta(m, w, l) : 0;
        };
        finestra->show();
        finestra->activateWindow();
        QApplication::processEvents();
        finestra->ApriStatoQuadri();
        QApplication::processEvents();
        return *finestra;
    }

    // The window of a program started with "/CF=<code>": the box filled before it shows,
    // then the declarant selected.
    void avviataConIlCodice(const QString& codice)
    {
        finestra = std::make_unique<TMainForm>();
        finestra->HandleEvent = [this](unsigned m, int w, int l, THandleEventParams&) {
            eventiFinestra.emplace_back(m, w, l);
            return 0;
        };
        finestra->SetEditDichiarante(codice);
        finestra->show();
        finestra->SelezionaDichiarante();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    // The window closed and started again on the same database: the frame puts the last
    // declarant into the box, which is not opened until the operator acts.
    TMainForm& riavvia()
    {
        finestra->close();
        QApplication::processEvents();
        finestra.reset();
        PrgConf.SelDich.EditTextValue = PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF;
        TMainForm& f = apri();
        PrgConf.SelDich.EditTextValue.clear();
        return f;
    }

    // A ribbon tab clicked, as the operator does.
    void scheda(const QString& caption)
    {
        QTabBar* t = finestra->RibbonMainForm->tabBar();
        const QList<TRibbonTab*>& schede = finestra->RibbonMainForm->tabs();
        int i = 0;
        while (i < int(schede.size()) && schede[i]->caption() != caption)
            ++i;
        ASSERT_LT(i, int(schede.size())) << "no tab " << caption.toStdString();
        QTest::mouseClick(t, Qt::LeftButton, {}, t->tabRect(i).center());
        QApplication::processEvents();
        ASSERT_EQ(t->currentIndex(), i) << "tab " << caption.toStdString() << " chosen";
    }

    // Leaves "Compilazione" for "Home" and comes back.
    void altraSchedaERitorno()
    {
        if (finestra->RibbonMainForm->tabs().size() < 2)
            AddRibbonTab(QStringLiteral("Home"), true, finestra->BarManagerMainForm);
        scheda(QStringLiteral("Home"));
        EXPECT_FALSE(finestra->PanelSQVisibile());
        EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty()) << "leaving the panel ends the declarant";
        scheda(QStringLiteral("Compilazione"));
        EXPECT_TRUE(finestra->PanelSQVisibile());
    }

    // The "Appunti" caption clicked; the notes window shows its text and confirms Nuovo.
    // What the window showed, or "(chiusa)" when it did not open.
    QString appunti(const QString& nuovo)
    {
        QString mostrato = QStringLiteral("(chiusa)");
        ui->dialogScripts.push_back([&mostrato, nuovo](QDialog& d) {
            auto* memo = d.findChild<QPlainTextEdit*>(QStringLiteral("MemoDich"));
            if (!memo)
                return int(QDialog::Rejected);
            mostrato = memo->toPlainText();
            memo->setPlainText(nuovo);
            return int(QDialog::Accepted);
        });
        QLabel* l = finestra->LabelAppunti;
        QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(8, l->height() / 2));
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        ui->dialogScripts.clear();
        return mostrato;
    }

    QString nota(const QString& codice)
    {
        return valore(TIstruzioneSQL("select descriz from tbl_appunti where key1 = ?", {codice})).toString();
    }

    // key20, key21 and key22 of the declarant's row, joined by "|".
    QString verifica(const QString& codice)
    {
        const auto colonna = [&](const char* c) {
            return valore(TIstruzioneSQL(QStringLiteral("select coalesce(%1, '') from prova_fronte where key1 = ?")
                                             .arg(QLatin1String(c)),
                                         {codice}))
                .toString()
                .trimmed();
        };
        return colonna("key20") + QLatin1Char('|') + colonna("key21") + QLatin1Char('|') + colonna("key22");
    }

    // Types into the declarant box and presses Enter.
    void digita(const QString& testo)
    {
        finestra->EditDichiarante->setFocus();
        finestra->EditDichiarante->clear();
        QTest::keyClicks(finestra->EditDichiarante, testo);
        QTest::keyClick(finestra->EditDichiarante, Qt::Key_Return);
        QApplication::processEvents();
    }

    std::vector<unsigned> codiciEventi(std::initializer_list<unsigned> fra) const
    {
        std::vector<unsigned> r;
        for (const auto& [m, w, l] : eventiFinestra)
            if (std::find(fra.begin(), fra.end(), m) != fra.end())
                r.push_back(m);
        return r;
    }

    // True when the other workstation may take the declarant's lock (and gives it back).
    bool liberoPerBruno(const QString& codice)
    {
        ui->retryGiveUpAfter = 1;
        ui->questionAnswers.push_back(MR_YES); // "Interrompere l'operazione?"
        const bool preso = StartLock(bruno.get(), codice, ltShareKey, kInfo, true);
        if (preso)
            EndLock(bruno.get(), codice, ltShareKey);
        ui->questionAnswers.clear();
        return preso;
    }

    std::unique_ptr<TLocks> bruno;
    std::unique_ptr<TMainForm> finestra;
    std::vector<std::tuple<unsigned, int, int>> eventiFinestra;
    std::function<int(unsigned, int, int)> risposta;
};
DZ_DB_TEST_SUITE(SelezioneDichiaranteTest);

} // namespace

TEST_P(SelezioneDichiaranteTest, PartOfANameOrACodeSelectsTheDeclarantUnderItsLock)
{
    TMainForm& f = apri();
    EXPECT_TRUE(f.PanelSQVisibile());
    EXPECT_EQ(f.LabelCaptionDichiarante->text(), QStringLiteral("Dichiarante"));
    EXPECT_EQ(f.EditDichiarante->toolTip(), QStringLiteral("Inserire il: Dichiarante"));
    EXPECT_FALSE(f.EditGruppo->isVisibleTo(&f)) << "no groups in this product";

    // the start of a code matching several declarants chooses none
    digita(rossi.left(6));
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text, QStringLiteral("Dichiarante non selezionato"));
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());

    // lower case turns upper; a part of the name finds the one person
    digita(QStringLiteral("rossi m"));
    EXPECT_EQ(f.EditDichiarante->text(), rossi);
    EXPECT_EQ(codiciEventi({MSG_BEFORE_CONVALIDA_DICHIARANTE, MSG_AFTER_CONVALIDA_DICHIARANTE, MSG_REFRESH_SQ}),
              (std::vector<unsigned>{MSG_BEFORE_CONVALIDA_DICHIARANTE, MSG_AFTER_CONVALIDA_DICHIARANTE,
                                     MSG_REFRESH_SQ}));
    EXPECT_EQ(PrgConf.CurrDich.CodFiscReale, rossi);
    EXPECT_EQ(PrgConf.CurrDich.Cognome, QStringLiteral("ROSSI MARIO"));
    EXPECT_EQ(f.LabelHeader->text(), "[" + rossi + "] ROSSI MARIO");
    EXPECT_EQ(f.LabelDichiarante->text(), QStringLiteral("ROSSI MARIO"));
    ASSERT_FALSE(liberoPerBruno(rossi)) << "the lock is held by this workstation";
    EXPECT_TRUE(ui->last(QStringLiteral("retry"))->text.contains(QStringLiteral("Nome utente: anna")));

    // the same code again: nothing happens
    eventiFinestra.clear();
    digita(rossi.toLower());
    EXPECT_TRUE(eventiFinestra.empty());

    // a company without a first name, by part of its name: the person's lock goes
    digita(QStringLiteral("ACME"));
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, ditta);
    EXPECT_EQ(f.LabelHeader->text(), "[" + ditta + "] ACME SRL");
    EXPECT_TRUE(liberoPerBruno(rossi));
    EXPECT_FALSE(liberoPerBruno(ditta));
}

TEST_P(SelezioneDichiaranteTest, AnExtendedCodeIsMatchedLiterallyAndLockedByItsRealPart)
{
    TMainForm& f = apri();
    // "_" is no wildcard: the last letter of the code, "_" and "0" are in one key
    // only, although that letter, any character and "0" are in another
    f.FiltraLookupDichiarante(QStringLiteral("%"));
    EXPECT_EQ(f.CompleterDichiarante->model()->rowCount(), 0);
    const QString parte = rossi.right(1) + QStringLiteral("_0");
    f.FiltraLookupDichiarante(parte);
    ASSERT_EQ(f.CompleterDichiarante->model()->rowCount(), 1);

    digita(parte);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi + "_01");
    EXPECT_EQ(PrgConf.CurrDich.CodFiscReale, rossi);
    EXPECT_EQ(f.LabelHeader->text(), "[" + rossi + "_01] ROSSI MARIO") << "the registry row of the real code";
    EXPECT_FALSE(liberoPerBruno(rossi));

    // leaving the panel ends the declarant and remembers the box
    f.NascondiPanelSQ();
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    EXPECT_EQ(PrgConf.Impostazioni.ApplicazioneUtente.UltimoCF, rossi + "_01");
    EXPECT_TRUE(liberoPerBruno(rossi));
}

TEST_P(SelezioneDichiaranteTest, AnotherWorkstationHoldingTheDeclarantRefusesIt)
{
    apri();
    ASSERT_TRUE(StartLock(bruno.get(), rossi, ltShareKey, kInfo, false));
    ui->retryGiveUpAfter = 1;
    ui->questionAnswers.push_back(MR_YES); // give up waiting
    digita(rossi);
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    const auto* attesa = ui->last(QStringLiteral("retry"));
    ASSERT_NE(attesa, nullptr);
    EXPECT_TRUE(attesa->text.contains("Dettaglio: " + kInfo)) << attesa->text.toStdString();
    EXPECT_TRUE(attesa->text.contains(QStringLiteral("Nome utente: bruno")));
    EXPECT_TRUE(codiciEventi({MSG_AFTER_CONVALIDA_DICHIARANTE}).empty());
}

// The program's lock session ends while the declarant is open on the panel, and the other
// workstation takes it meanwhile: at the program's next use of the lock list the operator is
// told which declarant it no longer holds, and the panel lets it go as after a refused lock
// (its code stays in the box), without touching the other's entry.
TEST_P(SelezioneDichiaranteTest, ADeclarantTakenElsewhereWhileTheLockSessionWasLostIsLetGo)
{
    if (!postgres())
        GTEST_SKIP() << "a SQLite workstation's lock session is its process";
    TMainForm& f = apri();
    digita(rossi);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
    ASSERT_TRUE(TerminaSessioneLock(db->ParametriServer(), nomeDb, Locks->Backend().Segno()));
    ASSERT_TRUE(StartLock(bruno.get(), rossi, ltShareKey, kInfo, false)) << "the lost session's entry is dead";
    messaggi();
    IniFile elenco;
    ASSERT_TRUE(Locks->LeggiElenco(elenco, 1000));
    QStringList detti;
    for (QDeadlineTimer d(30000); detti.isEmpty() && !d.hasExpired();) {
        QApplication::processEvents();
        detti = messaggi();
    }
    ASSERT_EQ(detti.size(), 1);
    EXPECT_TRUE(detti[0].contains(" - Identificativo condiviso " + rossi + ", ora in uso da: bruno / PC2"))
        << detti[0].toStdString();
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    EXPECT_EQ(f.EditDichiarante->text(), rossi);
    EXPECT_TRUE(f.LabelDichiarante->text().isEmpty());
    ASSERT_TRUE(Locks->LeggiElenco(elenco, 1000));
    EXPECT_EQ(elenco.readString("KEY_" + rossi, "NomeUtente"), "bruno");
}

TEST_P(SelezioneDichiaranteTest, TheProductMayRefuseTheChangeOrStopAfterIt)
{
    TMainForm& f = apri();
    risposta = [](unsigned m, int, int) { return m == MSG_BEFORE_CONVALIDA_DICHIARANTE ? -1 : 0; };
    digita(rossi);
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    EXPECT_TRUE(liberoPerBruno(rossi));

    // -1 after the change: the declarant stays current and locked, the answer is false
    risposta = [](unsigned m, int, int) { return m == MSG_AFTER_CONVALIDA_DICHIARANTE ? -1 : 0; };
    EXPECT_FALSE(f.ConvalidaDichiarante(false, true));
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
    EXPECT_FALSE(liberoPerBruno(rossi));
    EXPECT_TRUE(codiciEventi({MSG_REFRESH_SQ}).empty());
}

TEST_P(SelezioneDichiaranteTest, UnknownCodesAskForTheRegistryCardOrTheNewDeclarant)
{
    TMainForm& f = apri();
    const QString nuovo = cf("BIANCHI", "ANNA");
    ui->questionAnswers.push_back(MR_NO);
    digita(nuovo);
    const auto* q = ui->last(QStringLiteral("question"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->text, "Dichiarante " + nuovo
                           + " non trovato in \"Anagrafica Unica\"\r\n\r\nPer procedere è necessario compilare i dati "
                             "della scheda \"Anagrafica unica\".\r\n\r\nContinuare con la compilazione?");
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    EXPECT_TRUE(liberoPerBruno(nuovo));

    // in the registry, not yet a declarant: No leaves none current
    ui->questionAnswers.push_back(MR_NO);
    digita(verdi);
    EXPECT_EQ(ui->last(QStringLiteral("question"))->text, QStringLiteral("Dichiarante non trovato, lo vuoi creare?"));
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());

    // Yes: the product's first section writes the row, which is read before it is current
    bool bloccatoDurante = false;
    risposta = [&](unsigned m, int, int) {
        if (m == MSG_ON_NEW_DICH) {
            bloccatoDurante = !liberoPerBruno(verdi);
            esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {verdi, "VERDI LUCA"}));
        }
        return 0;
    };
    ui->questionAnswers.push_back(MR_YES);
    digita(verdi);
    EXPECT_TRUE(bloccatoDurante);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, verdi);
    EXPECT_EQ(PrgConf.CurrDich.Cognome, QStringLiteral("VERDI LUCA"));
    EXPECT_EQ(f.LabelDichiarante->text(), QStringLiteral("VERDI LUCA"));
    EXPECT_EQ(codiciEventi({MSG_ON_NEW_DICH, MSG_AFTER_CONVALIDA_DICHIARANTE}),
              (std::vector<unsigned>{MSG_ON_NEW_DICH, MSG_AFTER_CONVALIDA_DICHIARANTE}));
    EXPECT_FALSE(liberoPerBruno(verdi));
}

TEST_P(SelezioneDichiaranteTest, KindOfCodeAndEmptyBox)
{
    apri();
    PrgConf.SelDich.FiltroCF = tlSocieta;
    digita(rossi);
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text, QStringLiteral("Tipo dichiarante incompatibile"));
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    const int messaggi = ui->count(QStringLiteral("message"));
    EXPECT_FALSE(finestra->ConvalidaDichiarante(true, true));
    EXPECT_EQ(ui->count(QStringLiteral("message")), messaggi) << "silent";

    digita(QStringLiteral("NESSUNO TALE"));
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text, QStringLiteral("Dichiarante non selezionato"));
    EXPECT_EQ(finestra->EditDichiarante->text(), QStringLiteral("NESSUNO TALE"));
}

TEST_P(SelezioneDichiaranteTest, TheTreeShowsTheSectionsAndFollowsASave)
{
    esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2) values (?, 1)", {rossi}));
    esegui(TIstruzioneSQL("update prova_fronte set statosq = ?, relazsq = ? where key1 = ?",
                          {QStringLiteral("VVCVVVVVVVVR") + QString(88, QLatin1Char('V')), QString(11, QLatin1Char('V')) + "R", rossi}));
    TMainForm& f = apri();
    QTreeWidget* t = f.TreeListQuadri;
    ASSERT_EQ(t->topLevelItemCount(), 2);
    EXPECT_EQ(t->topLevelItem(0)->text(0), QStringLiteral("Dichiarazione"));
    EXPECT_TRUE(t->topLevelItem(0)->font(0).bold());
    ASSERT_EQ(t->topLevelItem(0)->childCount(), 2) << "the empty entry skipped, the 51st ignored";
    EXPECT_EQ(t->topLevelItem(0)->child(1)->text(0), QStringLiteral("EL - Quadro a elementi"));

    digita(rossi);
    QTreeWidgetItem* fronte = nodo(t, QStringLiteral("FR"));
    QTreeWidgetItem* el = nodo(t, QStringLiteral("EL"));
    EXPECT_EQ(ImmagineNodoQuadro(fronte), IMMAGINE_COMPILATO);
    EXPECT_EQ(ImmagineNodoQuadro(el), IMMAGINE_DA_RICALCOLARE) << "to review and to recalculate";
    EXPECT_EQ(ImmagineNodoQuadro(t->topLevelItem(0)), IMMAGINE_DA_RICALCOLARE);
    EXPECT_EQ(el->text(1), QStringLiteral("1"));
    EXPECT_EQ(fronte->text(1), QStringLiteral("1"));
    EXPECT_EQ(f.LayoutLabelCompilati->text(), QStringLiteral("Compilati(1)"));
    EXPECT_EQ(f.LayoutLabelDaRivedere->text(), QStringLiteral("Da rivedere(1)"));
    EXPECT_EQ(f.LayoutLabelDaRicalcolare->text(), QStringLiteral("Da ricalcolare(1)"));
    EXPECT_FALSE(f.LayoutLabelAnnoPrecedente->isVisibleTo(&f));

    // the product opens the section and saves a second row; the tree follows
    risposta = [&](unsigned m, int w, int l) {
        if (m == MSG_OPEN_MASKFORM) {
            esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2) values (?, 2)", {rossi}));
            esegui(TIstruzioneSQL("update prova_fronte set relazsq = '' where key1 = ?", {rossi}));
            UpdateStatusSQ(l, PrgConf.CurrDich.CodFiscEsteso);
            InviaMessaggioMainForm(WM_MASKFORM_CHIUSA, l, 0);
        }
        (void)w;
        return 0;
    };
    t->setFocus();
    t->setCurrentItem(el);
    QTest::keyClick(t, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_NE(std::find(eventiFinestra.begin(), eventiFinestra.end(), std::make_tuple(MSG_OPEN_MASKFORM, 612, 12)),
              eventiFinestra.end());
    EXPECT_NE(std::find(eventiFinestra.begin(), eventiFinestra.end(), std::make_tuple(MSG_AFTER_FREE_MASKFORM, 12, 0)),
              eventiFinestra.end());
    EXPECT_EQ(ImmagineNodoQuadro(el), IMMAGINE_COMPILATO);
    EXPECT_EQ(el->text(1), QStringLiteral("2"));
    EXPECT_EQ(f.LayoutLabelCompilati->text(), QStringLiteral("Compilati(2)"));
    EXPECT_TRUE(f.PanelSQVisibile());

    // a node without a mask opens nothing
    const size_t prima = eventiFinestra.size();
    f.ApriMaskFormByNode(nodo(t, QStringLiteral("NO")));
    EXPECT_EQ(eventiFinestra.size(), prima);

    // a recalculation closing for another declarant than the box's leaves the tree alone
    f.EditDichiarante->setText(ditta);
    esegui(TIstruzioneSQL("delete from prova_quadro_el where key1 = ?", {rossi}));
    f.MaskFormChiusa(12, 1);
    EXPECT_EQ(el->text(1), QStringLiteral("2"));
}

TEST_P(SelezioneDichiaranteTest, TheRegistryCardOpensOnTheRealCodeAndTheDeclarantComesBack)
{
    TMainForm& f = apri();
    digita(rossi + "_01");
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi + "_01");
    TPrgConfCurrDich durante;
    bool aperta = false;
    ui->dialogScripts.push_back([&](QDialog&) {
        aperta = true;
        durante = PrgConf.CurrDich;
        return int(QDialog::Rejected);
    });
    f.ApriMaskForm(999, 99, QString(), true, false);
    EXPECT_TRUE(aperta);
    EXPECT_EQ(durante.CodFiscReale, rossi);
    EXPECT_EQ(durante.CodFiscEsteso, rossi);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi + "_01");
    EXPECT_TRUE(f.PanelSQVisibile());
    EXPECT_TRUE(codiciEventi({MSG_OPEN_MASKFORM}).empty()) << "the card is the framework's own";
}

TEST_P(SelezioneDichiaranteTest, TheDeclarantListShowsStateMarksAndSelectsTheChosenRow)
{
    esegui(TIstruzioneSQL("update prova_fronte set statosq = ? where key1 = ?", {QStringLiteral("VVR"), ditta}));
    PrgConf.SelDich.View.Filtro = (1u << fvStatoSQ) | (1u << fvRelazSQ);
    TMainForm& f = apri();
    QStringList colonne, marcati;
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto* g = dynamic_cast<TDBGridForm*>(&d);
        EXPECT_NE(g, nullptr);
        if (!g)
            return int(QDialog::Rejected);
        TDataSet* ds = g->DataSet();
        colonne = ds->FieldNames();
        for (ds->First(); !ds->Eof(); ds->Next())
            if (ds->FieldByName(QStringLiteral("R__")).AsString() == QStringLiteral("X"))
                marcati << ds->FieldByName(QStringLiteral("key1")).AsString();
        g->LocateValue(QStringLiteral("key1"), ditta);
        return int(QDialog::Accepted);
    });
    QTest::keyClick(f.EditDichiarante, Qt::Key_F8);
    QApplication::processEvents();
    EXPECT_EQ(colonne, (QStringList{"denominaz", "key1", "R__", "C__"}));
    EXPECT_EQ(marcati, QStringList{ditta});
    EXPECT_EQ(f.EditDichiarante->text(), ditta);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, ditta);
}

// Each list of the panel opens with the arrow of the order its rows are in, on the column
// they were sorted by, and one click on it turns them round: the declarants by name, the
// registry by surname (its codes in no order), the recent ones most recent first.
TEST_P(SelezioneDichiaranteTest, EachListOfThePanelOpensWithTheArrowOfItsOrder)
{
    esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)",
                          {cf("ZETA", "ANNA"), "BIANCHI", "ANNA"}));
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti = {ditta + "*ACME SRL**01/02/2025 10:11:12",
                                                               rossi + "*ROSSI MARIO**03/02/2025 10:11:12",
                                                               rossi + "_01*ROSSI MARIO BIS**02/02/2025 10:11:12"};
    TMainForm& f = apri();
    struct Caso {
        const char* lista;
        std::function<void()> apri;
        QString freccia;
        QString dopoUnClic;
        QStringList righe; // of the arrow's column
    };
    const Caso casi[] = {
        {"Elenco dichiaranti", [&] { QTest::keyClick(f.EditDichiarante, Qt::Key_F8); }, QStringLiteral("Denominaz ↑"),
         QStringLiteral("Denominaz ↓"), {"ACME SRL", "ALTRO", "ROSSI MARIO", "ROSSI MARIO BIS"}},
        {"Anagrafica centrale", [&] { QTest::keyClick(f.EditDichiarante, Qt::Key_F7); },
         QStringLiteral("Cognome/denominazione ↑"), QStringLiteral("Cognome/denominazione ↓"),
         {"ACME SRL", "BIANCHI", "ROSSI", "VERDI"}},
        {"Dichiaranti recenti", [&] { QTest::mouseClick(f.ButtonDichiarantiRecenti, Qt::LeftButton); },
         QStringLiteral("Ultimo accesso ↓"), QStringLiteral("Ultimo accesso ↑"),
         {"03/02/2025 10:11:12", "02/02/2025 10:11:12", "01/02/2025 10:11:12"}},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.lista);
        QString freccia, frecciaDopo;
        QStringList righe, dopo;
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* g = dynamic_cast<TDBGridForm*>(&d);
            if (!g)
                return int(QDialog::Rejected);
            d.show();
            QTableView& t = *g->TableView;
            const int colonna = t.horizontalHeader()->sortIndicatorSection();
            freccia = testsupport::FrecciaGriglia(t);
            if (freccia.isEmpty())
                return int(QDialog::Rejected);
            righe = testsupport::TestiColonnaGriglia(t, colonna);
            testsupport::ClicIntestazione(t, colonna);
            frecciaDopo = testsupport::FrecciaGriglia(t);
            dopo = testsupport::TestiColonnaGriglia(t, colonna);
            return int(QDialog::Rejected);
        });
        f.EditDichiarante->setFocus();
        c.apri();
        QApplication::processEvents();
        EXPECT_EQ(freccia, c.freccia);
        EXPECT_EQ(righe, c.righe);
        EXPECT_EQ(frecciaDopo, c.dopoUnClic);
        EXPECT_EQ(dopo, QStringList(c.righe.crbegin(), c.righe.crend()));
    }
}

TEST_P(SelezioneDichiaranteTest, ASubjectChosenInTheRegistryListBecomesADeclarantWithoutAQuestion)
{
    const QString senzaNome = cf("NERI", "PIA");
    esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s) values (?, '')", {senzaNome}));
    TMainForm& f = apri();
    QStringList codici;
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto* g = dynamic_cast<TDBGridForm*>(&d);
        if (!g)
            return int(QDialog::Rejected);
        TDataSet* ds = g->DataSet();
        for (ds->First(); !ds->Eof(); ds->Next())
            codici << ds->FieldByName(QStringLiteral("key1")).AsString();
        g->LocateValue(QStringLiteral("key1"), verdi);
        return int(QDialog::Accepted);
    });
    risposta = [&](unsigned m, int, int) {
        if (m == MSG_ON_NEW_DICH)
            esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {verdi, "VERDI LUCA"}));
        return 0;
    };
    const int domande = ui->count(QStringLiteral("question"));
    QTest::keyClick(f.EditDichiarante, Qt::Key_F7);
    QApplication::processEvents();
    EXPECT_FALSE(codici.contains(senzaNome)) << "a registry row without a name is no subject to choose";
    EXPECT_TRUE(codici.contains(verdi));
    EXPECT_EQ(ui->count(QStringLiteral("question")), domande);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, verdi);
}

TEST_P(SelezioneDichiaranteTest, WithoutTheTreeFileTheWindowStillWorks)
{
    PrgConf.NomeFileSQ = QStringLiteral("MANCA-SQ.MSK");
    apri();
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text, QStringLiteral("File non trovato: MANCA-SQ.MSK"));
    EXPECT_EQ(finestra->TreeListQuadri->topLevelItemCount(), 0);
    digita(rossi);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
}

TEST_P(SelezioneDichiaranteTest, TheCommandLineSectionOpensOnceTheDeclarantIsValid)
{
    PrgConf.CommandLine.ApriQuadro = 12;
    avviataConIlCodice(rossi);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
    EXPECT_EQ(PrgConf.CommandLine.ApriQuadro, 0);
    EXPECT_NE(std::find(eventiFinestra.begin(), eventiFinestra.end(), std::make_tuple(MSG_OPEN_MASKFORM, 612, 12)),
              eventiFinestra.end());
}

TEST_P(SelezioneDichiaranteTest, StartedWithACodeTheDeclarantIsOpened)
{
    avviataConIlCodice(rossi);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
    EXPECT_NE(std::find(eventiFinestra.begin(), eventiFinestra.end(),
                        std::make_tuple(unsigned(MSG_AFTER_CONVALIDA_DICHIARANTE), 0, 0)),
              eventiFinestra.end());
}

TEST_P(SelezioneDichiaranteTest, NotesAndRecentDeclarantsAreKept)
{
    PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti = {ditta + "*ACME SRL**01/02/2025 10:11:12",
                                                               "ZZZZZZ00Z00Z000Z*SPARITO**01/02/2025 10:11:12"};
    TMainForm& f = apri();
    EXPECT_EQ(f.VirtualTableDich->RecordCount(), 1) << "a code no longer among the declarants is dropped";

    digita(rossi);
    f.MemoDich->setFocus();
    QTest::keyClicks(f.MemoDich, QStringLiteral("Chiamare il cliente  "));
    digita(ditta); // the notes are saved when the declarant ends
    EXPECT_EQ(valore(TIstruzioneSQL("select descriz from tbl_appunti where key1 = ?", {rossi})).toString(),
              QStringLiteral("Chiamare il cliente"));
    EXPECT_TRUE(f.MemoDich->toPlainText().isEmpty());
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from tbl_appunti", {})).toInt(), 1)
        << "an untouched memo writes no row";
    digita(rossi);
    EXPECT_EQ(f.MemoDich->toPlainText(), QStringLiteral("Chiamare il cliente"));

    finestra.reset(); // the recent list goes into the settings
    const QStringList& recenti = PrgConf.Impostazioni.ApplicazioneUtente.DocumentiRecenti;
    ASSERT_EQ(recenti.size(), 2);
    EXPECT_TRUE(recenti[0].startsWith(ditta + "*ACME SRL**")) << recenti[0].toStdString();
    EXPECT_NE(recenti[0], ditta + "*ACME SRL**01/02/2025 10:11:12") << "chosen again: a new access time";
    EXPECT_TRUE(recenti[1].startsWith(rossi + "*ROSSI MARIO**" + DateToStr(QDate::currentDate())))
        << recenti[1].toStdString();
}

// The panel by keyboard: Tab goes from the declarant's box through the panel to the
// section tree, passing the notes without writing into them; the "Appunti" caption
// opens the notes window, and what it confirms is stored.
TEST_P(SelezioneDichiaranteTest, TabReachesTheSectionsAndTheNotesWindowOpens)
{
    esegui(TIstruzioneSQL("insert into tbl_appunti (key1, descriz) values (?, ?)", {rossi, "Chiamare"}));
    TMainForm& f = apri();
    digita(rossi);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscReale, rossi);
    f.EditDichiarante->setFocus();
    QStringList percorso;
    for (int i = 0; i < 20 && QApplication::focusWidget() != f.TreeListQuadri; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        percorso << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("-"));
    }
    EXPECT_EQ(QApplication::focusWidget(), f.TreeListQuadri) << percorso.join(' ').toStdString();
    EXPECT_FALSE(f.MemoDich->toPlainText().contains(QLatin1Char('\t')));
    EXPECT_EQ(valore(TIstruzioneSQL("select descriz from tbl_appunti where key1 = ?", {rossi})).toString(),
              QStringLiteral("Chiamare"))
        << "Tab wrote into the notes";

    QString mostrato;
    ui->dialogScripts.push_back([&mostrato](QDialog& d) {
        auto* memo = d.findChild<QPlainTextEdit*>(QStringLiteral("MemoDich"));
        if (!memo)
            return int(QDialog::Rejected);
        mostrato = d.windowTitle() + QStringLiteral(": ") + memo->toPlainText();
        memo->setPlainText(QStringLiteral("Richiamare lunedì"));
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(f.LabelAppunti, Qt::LeftButton, {}, QPoint(8, f.LabelAppunti->height() / 2));
    EXPECT_EQ(mostrato, QStringLiteral("Appunti: Chiamare"));
    EXPECT_EQ(valore(TIstruzioneSQL("select descriz from tbl_appunti where key1 = ?", {rossi})).toString(),
              QStringLiteral("Richiamare lunedì"));
    EXPECT_EQ(f.MemoDich->toPlainText(), QStringLiteral("Richiamare lunedì"));
}

TEST(StatoQuadriFile, TheDeliveredTreeListsThe770Sections)
{
    const std::unique_ptr<IniFile> ini = std::make_unique<IniFile>();
    QFile f(testsupport::FixturesDir() + QStringLiteral("/../../data/QRT-2025-SQ.MSK"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray testo = f.readAll();
    EXPECT_TRUE(testo.contains("\r\n"));
    ini->loadFromText(QString::fromLatin1(testo));
    QMap<int, int> maschere; // table id -> mask code
    for (const QString& s : ini->sections())
        for (int n = 1; n <= 50; ++n)
            if (!ini->readString(s, "Name" + QString::number(n)).isEmpty())
                maschere.insert(ini->readInteger(s, "IdRes" + QString::number(n)),
                                ini->readInteger(s, "Value" + QString::number(n)));
    const QMap<int, int> attese{{3, 100},   {50, 600},  {51, 601},  {52, 602},  {53, 603},  {54, 604},
                                {55, 605},  {56, 606},  {57, 607},  {58, 608},  {59, 609},  {82, 611},
                                {64, 6110}, {65, 6111}, {84, 612},  {63, 613},  {66, 615},  {68, 616},
                                {83, 6113}, {67, 6151}, {99, 999}};
    EXPECT_EQ(maschere, attese);
}

// An office starting from nothing: "Nuovo dichiarante" on an empty registry leads to
// the new subject's card; a wrong code says what is wrong with it; "Crea codice
// fiscale" carries the names and birth data it was given into the new registry card.
TEST_P(SelezioneDichiaranteTest, ANewOfficeIsLedToItsFirstDeclarant)
{
    ASSERT_TRUE(AggiornaTabellaComuni(testsupport::FixturesDir() + QStringLiteral("/../../data/tbgen_cfdati15.csv")));
    InstallaServiziMaschere();
    struct Ripristino {
        ~Ripristino()
        {
            SetApriAnagraficaUnicaNuova(nullptr);
            ResetSorgenteComuni();
            ResetFrameHooks();
        }
    } ripristino;
    esegui(TIstruzioneSQL(QStringLiteral("delete from au_2025")));
    TMainForm& f = apri();
    const QString bianchi = cf("BIANCHI", "ANNA");
    const auto registro = [&](const QString& codice, const char* colonna) {
        return valore(TIstruzioneSQL(QStringLiteral("select %1 from au_2025 where key1 = ?").arg(QLatin1String(colonna)),
                                     {codice}))
            .toString()
            .trimmed();
    };

    // No: nothing else is shown, the box keeps the focus
    int errori = ui->count(QStringLiteral("message"));
    ui->questionAnswers.push_back(MR_NO);
    f.ButtonNuovoDichiarante->click();
    QApplication::processEvents();
    const auto* q = ui->last(QStringLiteral("question"));
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->text.startsWith(QStringLiteral("Nessuna anagrafica presente."))) << q->text.toStdString();
    EXPECT_TRUE(q->text.contains(QStringLiteral("digitare il codice fiscale o la partita IVA nella casella")));
    EXPECT_EQ(ui->count(QStringLiteral("message")), errori);

    // Yes: the new subject's card, then the subject is the current declarant
    bool cartaAperta = false;
    SetApriAnagraficaUnicaNuova([&] {
        cartaAperta = true;
        esegui(TIstruzioneSQL("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)", {bianchi, "BIANCHI", "ANNA"}));
        PrgConf.LastCodFiscMaskForm = bianchi;
    });
    risposta = [&](unsigned m, int, int) {
        if (m == MSG_ON_NEW_DICH)
            esegui(TIstruzioneSQL("insert into prova_fronte (key1, denominaz) values (?, ?)", {bianchi, "BIANCHI ANNA"}));
        return 0;
    };
    ui->questionAnswers.push_back(MR_YES);
    f.ButtonNuovoDichiarante->click();
    QApplication::processEvents();
    EXPECT_TRUE(cartaAperta);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, bianchi);
    EXPECT_EQ(ui->count(QStringLiteral("message")), errori);
    SetApriAnagraficaUnicaNuova(nullptr);

    // codes typed wrong: the reason, never "non selezionato"
    const struct {
        QString digitato;
        const char* motivo;
    } sbagliati[] = {{ditta.left(10) + QLatin1Char('8'), "Partita IVA"},
                     {rossi.left(15) + QLatin1Char(rossi.at(15) == QLatin1Char('A') ? 'B' : 'A'), "Codice fiscale errato"},
                     {QStringLiteral("1234"), "lunghezza errata"}};
    for (const auto& s : sbagliati) {
        errori = ui->count(QStringLiteral("message"));
        digita(s.digitato);
        ASSERT_GT(ui->count(QStringLiteral("message")), errori) << s.digitato.toStdString();
        const QString testo = ui->last(QStringLiteral("message"))->text;
        EXPECT_TRUE(testo.contains(QLatin1String(s.motivo), Qt::CaseInsensitive)) << testo.toStdString();
        EXPECT_FALSE(testo.contains(QStringLiteral("non selezionato"))) << testo.toStdString();
    }

    // "Crea codice fiscale": the card of the new code opens with the data given
    const QString gialli = cf("GIALLI", "PIETRO");
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto* c = dynamic_cast<TCreaCodFiscForm*>(&d);
        EXPECT_NE(c, nullptr) << d.windowTitle().toStdString();
        if (!c)
            return int(QDialog::Rejected);
        c->show();
        QTest::keyClicks(c->EditCognome, QStringLiteral("gialli"));
        QTest::keyClicks(c->EditNome, QStringLiteral("pietro"));
        c->EditDataNascita->setText(QStringLiteral("01/01/1980"));
        QTest::keyClicks(c->EditComuneNascita->lineEdit(), QStringLiteral("Roma"));
        EXPECT_EQ(c->EditCodFiscResult->text(), gialli);
        QTest::mouseClick(c->ButtonSalva, Qt::LeftButton);
        return c->result();
    });
    QMap<int, QString> mostrati;
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto* m = dynamic_cast<TMaskForm*>(&d);
        EXPECT_NE(m, nullptr) << d.windowTitle().toStdString();
        if (!m)
            return int(QDialog::Rejected);
        d.show();
        QApplication::processEvents();
        for (TMaskObj* o : m->MaskObjList)
            if (o->InputControl())
                mostrati[o->ResInfoData().IdMask] = o->AsString().trimmed();
        m->EseguiSalva(true, false);
        return d.result();
    });
    ui->questionAnswers.push_back(MR_YES); // "non trovato in Anagrafica Unica": fill it in
    ui->questionAnswers.push_back(MR_NO);  // "Dichiarante non trovato, lo vuoi creare?"
    f.ButtonCreaCodiceFiscale->click();
    QApplication::processEvents();
    EXPECT_TRUE(ui->dialogScripts.empty());
    EXPECT_EQ(mostrati.value(102), QStringLiteral("GIALLI"));
    EXPECT_EQ(mostrati.value(103), QStringLiteral("PIETRO"));
    EXPECT_EQ(mostrati.value(104), QStringLiteral("01/01/1980"));
    EXPECT_EQ(mostrati.value(105), QStringLiteral("ROMA"));
    EXPECT_EQ(mostrati.value(106), QStringLiteral("RM"));
    EXPECT_EQ(mostrati.value(107), QStringLiteral("M"));
    EXPECT_EQ(registro(gialli, "cogn_rag_s"), QStringLiteral("GIALLI"));
    EXPECT_EQ(registro(gialli, "luogonasci"), QStringLiteral("ROMA"));
}

// Right after start the empty declarant box has the focus: the first click on the
// panel's buttons leaves it for them, and nobody is told that no declarant was chosen.
TEST_P(SelezioneDichiaranteTest, TheFirstClickOnTheButtonsLeavesTheEmptyBoxWithoutAnError)
{
    SetSorgenteComuni([](TElencoComuni& elenco, QString& errore) {
        return CaricaFileComuni(testsupport::FixturesDir() + QStringLiteral("/../../data/tbgen_cfdati15.csv"), elenco,
                                errore);
    });
    struct Ripristino {
        ~Ripristino() { ResetSorgenteComuni(); }
    } ripristino;
    TMainForm& f = apri();
    for (QPushButton* b : {f.ButtonNuovoDichiarante, f.ButtonCreaCodiceFiscale}) {
        f.EditDichiarante->clear();
        f.EditDichiarante->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(f.EditDichiarante->hasFocus());
        const int messaggi = ui->count(QStringLiteral("message"));
        bool aperta = false;
        ui->dialogScripts.push_back([&](QDialog&) {
            aperta = true;
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(b, Qt::LeftButton);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_TRUE(aperta) << b->text().toStdString() << ": its window opened";
        EXPECT_EQ(ui->count(QStringLiteral("message")), messaggi)
            << b->text().toStdString() << ": " << ui->last(QStringLiteral("message"))->text.toStdString();
        ui->dialogScripts.clear();
    }
    // leaving the empty box for the sections still says what is missing
    f.EditDichiarante->setFocus();
    QApplication::processEvents();
    const int messaggi = ui->count(QStringLiteral("message"));
    QTest::mouseClick(f.TreeListQuadri->viewport(), Qt::LeftButton);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_GT(ui->count(QStringLiteral("message")), messaggi);
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text, QStringLiteral("Dichiarante non selezionato"));
}

// "Aggiornamento stati" and "Rimuovi flag da rivedere" say what they did.
TEST_P(SelezioneDichiaranteTest, TheStateCommandsSayWhatTheyDid)
{
    esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2, newstatus) values (?, 1, 'R')", {rossi}));
    esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2, newstatus) values (?, 2, 'RM')", {rossi}));
    TMainForm& f = apri();
    digita(rossi);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
    const struct {
        int comando;
        const char* messaggio;
        const char* righe; // the rows' flags after it
    } passi[] = {
        {MENU_AGGIORNA_STATI, "Stati di compilazione aggiornati: 3 quadri compilati, 1 da rivedere.", "R RM"},
        {MENU_RIMUOVI_DA_RIVEDERE, "Flag \"da rivedere\" rimosso da 1 quadro.", " M"},
        {MENU_RIMUOVI_DA_RIVEDERE, "Nessun quadro da rivedere: nessun flag rimosso.", " M"},
        {MENU_AGGIORNA_STATI, "Stati di compilazione aggiornati: 3 quadri compilati, 0 da rivedere.", " M"},
    };
    for (const auto& p : passi) {
        const int messaggi = ui->count(QStringLiteral("message"));
        f.EseguiComando(p.comando);
        QApplication::processEvents();
        ASSERT_EQ(ui->count(QStringLiteral("message")), messaggi + 1) << p.messaggio;
        EXPECT_EQ(ui->last(QStringLiteral("message"))->text.toStdString(), std::string(p.messaggio));
        const QString flag = valore(TIstruzioneSQL("select coalesce(newstatus, '') from prova_quadro_el where key1 = ? and key2 = 1", {rossi})).toString().trimmed()
                             + QLatin1Char(' ')
                             + valore(TIstruzioneSQL("select coalesce(newstatus, '') from prova_quadro_el where key1 = ? and key2 = 2", {rossi})).toString().trimmed();
        EXPECT_EQ(flag.toStdString(), std::string(p.righe)) << p.messaggio;
    }
}

// "Elimina" removes a declarant's frontispiece only, and says so before it does: its
// sections' rows stay and come back with the code. Creating the code again says they
// are there and how to remove them.
TEST_P(SelezioneDichiaranteTest, ADeletedDeclarantsSectionsAreNamedWhenItsCodeIsCreatedAgain)
{
    apri();
    for (int k = 1; k <= 2; ++k)
        esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2) values (?, ?)", {rossi, k}));
    const auto conta = [this](const char* tabella) {
        return valore(TIstruzioneSQL(QStringLiteral("select count(*) from ") + QLatin1String(tabella)
                                         + QStringLiteral(" where key1 = ?"),
                                     {rossi}))
            .toInt();
    };

    ui->dialogScripts.push_back(testsupport::EliminaDaElenco(rossi));
    ui->questionAnswers.push_back(MR_YES);
    EseguiMenuComune(MENU_ELIMINA_DICHIARANTI);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the list opened";
    const auto* domanda = ui->last(QStringLiteral("question"));
    ASSERT_NE(domanda, nullptr);
    EXPECT_EQ(domanda->text,
              QStringLiteral("ATTENZIONE: Si vuole procedere con la cancellazione dei\r\ndichiaranti selezionati?\r\n\r\n"
                             "Viene eliminato il solo frontespizio: le righe dei quadri restano nell'archivio\r\n"
                             "e tornano se lo stesso codice viene creato di nuovo.\r\n"
                             "Per eliminare anche i quadri usare \"Elimina codice fiscale\"\r\n"
                             "(Archivi > Manutenzione > Archivi > Manutenzione tabelle, gruppo \"Codice fiscale\")."));
    EXPECT_EQ(conta("prova_fronte"), 0) << "the frontispiece went";
    EXPECT_EQ(conta("prova_quadro_el"), 2) << "the section rows stay";
    EXPECT_EQ(conta("au_2025"), 1) << "the registry stays";

    // the code typed again: the question names the section and its rows
    ui->questionAnswers.push_back(MR_NO);
    digita(rossi);
    domanda = ui->last(QStringLiteral("question"));
    ASSERT_NE(domanda, nullptr);
    EXPECT_EQ(domanda->text,
              QStringLiteral("Per il codice ") + rossi
                  + QStringLiteral(" l'archivio conserva righe di quadri (di un dichiarante eliminato):\r\n"
                                   " - Tabella prova_quadro_el: 2 righe\r\n"
                                   "Il nuovo dichiarante le ritroverà nei suoi quadri. Per eliminarle prima usare\r\n"
                                   "\"Elimina codice fiscale\" (Archivi > Manutenzione > Archivi > Manutenzione tabelle).\r\n"
                                   "\r\nDichiarante non trovato, lo vuoi creare?"));
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    EXPECT_EQ(conta("prova_quadro_el"), 2);

    // a code without such rows is asked as before
    ui->questionAnswers.push_back(MR_NO);
    digita(verdi);
    EXPECT_EQ(ui->last(QStringLiteral("question"))->text, QStringLiteral("Dichiarante non trovato, lo vuoi creare?"));
}

// Enter while the completion list is open, delivered to the list as a keyboard does it:
// the only row, or the row the operator moved to, is validated; the list does not eat it.
TEST_P(SelezioneDichiaranteTest, EnterOnTheOpenCompletionListSelectsTheDeclarant)
{
    TMainForm& f = apri();
    QAbstractItemView* elenco = f.CompleterDichiarante->popup();
    const auto scrivi = [&](const QString& testo) {
        f.EditDichiarante->setFocus();
        f.EditDichiarante->clear();
        QTest::keyClicks(f.EditDichiarante, testo);
        QApplication::processEvents();
    };
    scrivi(QStringLiteral("ACME"));
    ASSERT_TRUE(elenco->isVisible()) << "the list opens while typing";
    QTest::keyClick(elenco, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, ditta);
    EXPECT_FALSE(elenco->isVisible());

    // several rows: the one moved to with the arrows
    scrivi(rossi.left(6));
    ASSERT_TRUE(elenco->isVisible());
    ASSERT_GE(elenco->model()->rowCount(), 2);
    QTest::keyClick(elenco, Qt::Key_Down);
    QTest::keyClick(elenco, Qt::Key_Down);
    const QString scelto =
        elenco->currentIndex().sibling(elenco->currentIndex().row(), f.CompleterDichiarante->completionColumn()).data().toString();
    ASSERT_TRUE(scelto.startsWith(rossi.left(6))) << scelto.toStdString();
    QTest::keyClick(elenco, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, scelto);

    // a whole code typed, the list showing codes that extend it too (listed first by
    // name): the code typed, not a row the operator never moved to
    digita(ditta);
    scrivi(rossi);
    ASSERT_TRUE(elenco->isVisible());
    ASSERT_GE(elenco->model()->rowCount(), 3);
    QTest::keyClick(elenco, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso.toStdString(), rossi.toStdString());
}

// The declarant the window is on, deleted through the command: the window no longer
// shows it, and its code typed again (box emptied or not) asks for a new declarant.
TEST_P(SelezioneDichiaranteTest, TheCurrentDeclarantDeletedIsNoLongerSelected)
{
    TMainForm& f = apri();
    risposta = [](unsigned m, int w, int) {
        if (m == MSG_ON_MENU)
            EseguiMenuComune(w);
        return 0;
    };
    digita(rossi);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
    ui->dialogScripts.push_back(testsupport::EliminaDaElenco(rossi));
    ui->questionAnswers.push_back(MR_YES);
    f.EseguiComando(MENU_ELIMINA_DICHIARANTI);
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the list opened";
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    EXPECT_EQ(f.EditDichiarante->text(), QString());
    EXPECT_EQ(f.LabelDichiarante->text(), QString());
    EXPECT_EQ(f.LabelHeader->text(), QString());
    EXPECT_TRUE(liberoPerBruno(rossi)) << "its lock went with it";

    ui->questionAnswers.push_back(MR_NO);
    digita(rossi);
    const auto* domanda = ui->last(QStringLiteral("question"));
    ASSERT_NE(domanda, nullptr);
    EXPECT_EQ(domanda->text, QStringLiteral("Dichiarante non trovato, lo vuoi creare?"));

    // another declarant deleted leaves the current one as it is
    digita(QStringLiteral("ACME"));
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, ditta);
    ui->dialogScripts.push_back(testsupport::EliminaDaElenco(rossi + "X01"));
    ui->questionAnswers.push_back(MR_YES);
    f.EseguiComando(MENU_ELIMINA_DICHIARANTI);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, ditta);
    EXPECT_EQ(f.EditDichiarante->text(), ditta);
}

// The notes window always shows what is stored for the declarant it saves to: after
// the panel was left and taken up again, at the first click after a start with the
// last code in the box, and when the stored note changed behind the panel's memo. A
// note it did not show is never replaced.
TEST_P(SelezioneDichiaranteTest, TheNotesWindowShowsTheStoredNoteOfTheDeclarantItSavesTo)
{
    const struct {
        const char* caso;
        std::function<void()> prima; // from the declarant open in the panel
        const char* mostrato;        // what the window must show
    } casi[] = {
        {"another tab and back", [this] { altraSchedaERitorno(); }, "Chiamare il cliente"},
        {"first click after a start",
         [this] {
             riavvia();
             EXPECT_EQ(finestra->EditDichiarante->text(), rossi) << "the last code in the box";
             EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty()) << "not opened";
         },
         "Chiamare il cliente"},
        {"changed by another workstation",
         [this] {
             esegui(TIstruzioneSQL("update tbl_appunti set descriz = ? where key1 = ?", {"Cambiata da Bruno", rossi}));
         },
         "Cambiata da Bruno"},
        {"typed in the panel's memo, still there",
         [this] {
             finestra->MemoDich->setFocus();
             finestra->MemoDich->moveCursor(QTextCursor::End);
             QTest::keyClicks(finestra->MemoDich, QStringLiteral(" (urgente)"));
         },
         "Chiamare il cliente (urgente)"},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        esegui(TIstruzioneSQL("delete from tbl_appunti", {}));
        esegui(TIstruzioneSQL("insert into tbl_appunti (key1, descriz) values (?, ?)", {rossi, "Chiamare il cliente"}));
        esegui(TIstruzioneSQL("insert into tbl_appunti (key1, descriz) values (?, ?)", {ditta, "Nota della ditta"}));
        if (!finestra)
            apri();
        digita(rossi);
        ASSERT_EQ(PrgConf.CurrDich.CodFiscReale, rossi);
        ASSERT_EQ(finestra->MemoDich->toPlainText(), QStringLiteral("Chiamare il cliente"));
        c.prima();
        const QString mostrato = QString::fromUtf8(c.mostrato);

        EXPECT_EQ(appunti(mostrato + QStringLiteral("\nRichiamare lunedì")), mostrato);
        EXPECT_EQ(nota(rossi), mostrato + QStringLiteral("\nRichiamare lunedì")) << "the shown note and the new line";
        EXPECT_EQ(finestra->MemoDich->toPlainText(), nota(rossi));
        EXPECT_EQ(nota(ditta), QStringLiteral("Nota della ditta"));
        EXPECT_EQ(PrgConf.CurrDich.CodFiscReale, rossi);
        digita(ditta); // the memo left as it is writes nothing when the declarant ends
        EXPECT_EQ(nota(rossi), mostrato + QStringLiteral("\nRichiamare lunedì"));
    }

    // no declarant to save to: the window does not open and nothing is written
    finestra->EditDichiarante->clear();
    const int messaggi = ui->count(QStringLiteral("message"));
    EXPECT_EQ(appunti(QStringLiteral("Per nessuno")), QStringLiteral("(chiusa)"));
    EXPECT_EQ(ui->count(QStringLiteral("message")), messaggi + 1);
    EXPECT_EQ(ui->last(QStringLiteral("message"))->text, QStringLiteral("Dichiarante non selezionato"));
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from tbl_appunti", {})).toInt(), 2);
}

// Leaving "Compilazione" ends the declarant; coming back opens it again with what is
// stored: name, heading, verified mark with its date and user, notes, lock. A click on
// "Dichiarazione verificata" acts on the stored mark. A declarant gone meanwhile leaves
// the panel without a name, and nobody is asked to create it.
TEST_P(SelezioneDichiaranteTest, BackToThePanelTheDeclarantIsOpenAsStored)
{
    PrgConf.GestioneVerificata = true;
    PrgConf.AppInfo.UserName = QStringLiteral("anna");
    esegui(TIstruzioneSQL("insert into tbl_appunti (key1, descriz) values (?, ?)", {rossi, "Chiamare il cliente"}));
    esegui(TIstruzioneSQL("update prova_fronte set statosq = ? where key1 = ?",
                          {QStringLiteral("VVC") + QString(97, QLatin1Char('V')), rossi}));
    TMainForm& f = apri();
    digita(rossi);
    ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
    const auto albero = [&f] {
        QStringList r;
        for (int g = 0; g < f.TreeListQuadri->topLevelItemCount(); ++g)
            for (int c = 0; c < f.TreeListQuadri->topLevelItem(g)->childCount(); ++c) {
                const QTreeWidgetItem* n = f.TreeListQuadri->topLevelItem(g)->child(c);
                r << n->text(0) + QLatin1Char(':') + n->text(1) + QLatin1Char(':')
                         + QString::number(ImmagineNodoQuadro(n));
            }
        return r.join(QLatin1Char(' '));
    };
    const QString alberoAperto = albero();
    ASSERT_EQ(ImmagineNodoQuadro(nodo(f.TreeListQuadri, QStringLiteral("FR"))), IMMAGINE_COMPILATO);
    f.CheckBoxVerificata->click();
    QApplication::processEvents();
    ASSERT_TRUE(verifica(rossi).startsWith(QStringLiteral("X|") + DateToStr(QDate::currentDate())))
        << verifica(rossi).toStdString();
    EXPECT_TRUE(verifica(rossi).endsWith(QStringLiteral("|anna")));
    // as a colleague verified it earlier
    esegui(TIstruzioneSQL("update prova_fronte set key21 = ?, key22 = ? where key1 = ?",
                          {"02/01/2025 09:30:00", "bruno", rossi}));
    const QString verificata = QStringLiteral("X|02/01/2025 09:30:00|bruno");

    altraSchedaERitorno();
    altraSchedaERitorno();
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi) << "opened again";
    EXPECT_FALSE(liberoPerBruno(rossi)) << "under its lock";
    EXPECT_EQ(f.EditDichiarante->text(), rossi);
    EXPECT_EQ(f.LabelDichiarante->text(), QStringLiteral("ROSSI MARIO"));
    EXPECT_EQ(f.LabelHeader->text(), "[" + rossi + "] ROSSI MARIO");
    EXPECT_TRUE(f.CheckBoxVerificata->isChecked());
    EXPECT_EQ(f.CheckBoxVerificata->text(), QStringLiteral("Verificata il: 02/01/2025 09:30:00"));
    EXPECT_EQ(f.LabelVerificataDa->text(), QStringLiteral("da: bruno"));
    EXPECT_EQ(f.MemoDich->toPlainText(), QStringLiteral("Chiamare il cliente"));
    EXPECT_EQ(albero(), alberoAperto) << "the tree with its states and counts";
    EXPECT_EQ(verifica(rossi), verificata) << "coming back writes nothing";

    // one click: the stored mark goes
    f.CheckBoxVerificata->click();
    QApplication::processEvents();
    EXPECT_EQ(verifica(rossi), QStringLiteral("||"));
    EXPECT_FALSE(f.CheckBoxVerificata->isChecked());
    EXPECT_EQ(f.CheckBoxVerificata->text(), QStringLiteral("Non verificata"));

    // marked by another workstation while this panel showed "Non verificata": the click
    // that asks for the mark finds it stored, and its date and user stay
    esegui(TIstruzioneSQL("update prova_fronte set key20 = 'X', key21 = ?, key22 = ? where key1 = ?",
                          {"02/01/2025 09:30:00", "bruno", rossi}));
    f.CheckBoxVerificata->click();
    QApplication::processEvents();
    EXPECT_EQ(verifica(rossi), verificata);
    EXPECT_TRUE(f.CheckBoxVerificata->isChecked());
    EXPECT_EQ(f.LabelVerificataDa->text(), QStringLiteral("da: bruno"));

    // the same at a start with the last code in the box, not yet opened: no name beside it
    riavvia();
    TMainForm& g = *finestra;
    EXPECT_EQ(g.EditDichiarante->text(), rossi);
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    EXPECT_EQ(g.LabelDichiarante->text(), QString()) << "a name only beside an open declarant";
    EXPECT_FALSE(g.CheckBoxVerificata->isChecked());
    g.CheckBoxVerificata->click();
    QApplication::processEvents();
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
    EXPECT_EQ(verifica(rossi), verificata) << "not verified again with a new date and user";
    EXPECT_TRUE(g.CheckBoxVerificata->isChecked());
    EXPECT_EQ(g.CheckBoxVerificata->text(), QStringLiteral("Verificata il: 02/01/2025 09:30:00"));
    g.CheckBoxVerificata->click();
    QApplication::processEvents();
    EXPECT_EQ(verifica(rossi), QStringLiteral("||")) << "the next click takes the mark away";

    // deleted by another workstation while another tab was in front
    const int domande = ui->count(QStringLiteral("question"));
    AddRibbonTab(QStringLiteral("Home"), true, g.BarManagerMainForm);
    scheda(QStringLiteral("Home"));
    esegui(TIstruzioneSQL("delete from prova_fronte where key1 = ?", {rossi}));
    scheda(QStringLiteral("Compilazione"));
    EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
    EXPECT_EQ(g.LabelDichiarante->text(), QString());
    EXPECT_EQ(g.LabelHeader->text(), QString());
    EXPECT_EQ(ui->count(QStringLiteral("question")), domande) << "no declarant to create";
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from prova_fronte where key1 = ?", {rossi})).toInt(), 0);
    EXPECT_TRUE(liberoPerBruno(rossi));
}

// A declarant whose opening stops on the way (another workstation holds it and the
// operator gives up waiting, or a question is answered No) is not shown as if it were
// open: no name beside the box, no heading, no verified mark, no notes; and the declarant
// open before is ended.
TEST_P(SelezioneDichiaranteTest, ADeclarantNotOpenedLeavesNoNameBesideTheBox)
{
    PrgConf.GestioneVerificata = true;
    esegui(TIstruzioneSQL("update prova_fronte set key20 = 'X', key21 = ?, key22 = ? where key1 = ?",
                          {"02/01/2025 09:30:00", "bruno", rossi}));
    esegui(TIstruzioneSQL("insert into tbl_appunti (key1, descriz) values (?, ?)", {rossi, "Chiamare il cliente"}));
    ASSERT_TRUE(StartLock(bruno.get(), rossi, ltShareKey, kInfo, false));
    TMainForm& f = apri();
    const struct {
        const char* caso;
        std::function<void()> comando;
    } casi[] = {
        {"Enter in the box, waiting given up",
         [this] {
             ui->retryGiveUpAfter = 1;
             ui->questionAnswers.push_back(MR_YES); // "Interrompere l'operazione?"
             digita(rossi);
         }},
        {"the notes' caption, waiting given up",
         [this, &f] {
             f.EditDichiarante->setText(rossi);
             ui->retryGiveUpAfter = 1;
             ui->questionAnswers.push_back(MR_YES);
             EXPECT_EQ(appunti(QStringLiteral("Per Rossi")), QStringLiteral("(chiusa)"));
         }},
        {"a registry subject not yet a declarant, not created",
         [this] {
             ui->questionAnswers.push_back(MR_NO); // "Dichiarante non trovato, lo vuoi creare?"
             digita(verdi);
         }},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        digita(ditta);
        ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, ditta);
        ASSERT_EQ(f.LabelDichiarante->text(), QStringLiteral("ACME SRL"));
        c.comando();
        ui->questionAnswers.clear();
        EXPECT_TRUE(PrgConf.CurrDich.CodFiscEsteso.isEmpty());
        EXPECT_EQ(f.LabelDichiarante->text(), QString()) << "a name beside a declarant not open";
        EXPECT_EQ(f.LabelHeader->text(), QString());
        EXPECT_FALSE(f.CheckBoxVerificata->isChecked());
        EXPECT_EQ(f.CheckBoxVerificata->text(), QStringLiteral("Dichiarazione verificata"))
            << "no state told for a declarant not open";
        EXPECT_EQ(f.LabelVerificataDa->text(), QString());
        EXPECT_EQ(f.MemoDich->toPlainText(), QString());
        EXPECT_TRUE(liberoPerBruno(ditta)) << "the declarant open before was ended";
    }
    EXPECT_EQ(nota(rossi), QStringLiteral("Chiamare il cliente"));
    EXPECT_EQ(verifica(rossi), QStringLiteral("X|02/01/2025 09:30:00|bruno"));
    EXPECT_EQ(valore(TIstruzioneSQL("select count(*) from prova_fronte where key1 = ?", {verdi})).toInt(), 0);

    // the other workstation lets it go: the same command opens it with its stored state
    ASSERT_TRUE(EndLock(bruno.get(), rossi, ltShareKey));
    digita(rossi);
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
    EXPECT_EQ(f.LabelDichiarante->text(), QStringLiteral("ROSSI MARIO"));
    EXPECT_EQ(f.CheckBoxVerificata->text(), QStringLiteral("Verificata il: 02/01/2025 09:30:00"));
    EXPECT_EQ(f.MemoDich->toPlainText(), QStringLiteral("Chiamare il cliente"));
}

// Right after a start with an empty box the operator types a code: the completion list
// opens under the box. The first click on the panel's controls acts (the list only
// closes, it does not swallow the click): "Appunti" opens the declarant and its notes,
// "Elenco dichiaranti" its list.
TEST_P(SelezioneDichiaranteTest, WithTheCompletionListOpenTheFirstClickActs)
{
    esegui(TIstruzioneSQL("insert into tbl_appunti (key1, descriz) values (?, ?)", {rossi, "Chiamare il cliente"}));
    TMainForm& f = apri();
    ASSERT_EQ(f.EditDichiarante->text(), QString());
    QAbstractItemView* elenco = f.CompleterDichiarante->popup();
    // a press and a release where the operator clicks, through the window as the system
    // delivers them (the open list sees them first)
    const auto clic = [&f](QWidget* w, QPoint punto) {
        QTest::mouseClick(f.windowHandle(), Qt::LeftButton, {}, w->mapTo(&f, punto));
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    };
    const auto digitaSenzaInvio = [&](const QString& testo) {
        f.EditDichiarante->setFocus();
        f.EditDichiarante->clear();
        QTest::keyClicks(f.EditDichiarante, testo);
        QApplication::processEvents();
        ASSERT_TRUE(elenco->isVisible()) << "the completion list is open";
    };

    digitaSenzaInvio(rossi);
    QString mostrato = QStringLiteral("(chiusa)");
    ui->dialogScripts.push_back([&mostrato](QDialog& d) {
        auto* memo = d.findChild<QPlainTextEdit*>(QStringLiteral("MemoDich"));
        if (!memo)
            return int(QDialog::Rejected);
        mostrato = memo->toPlainText();
        memo->setPlainText(QStringLiteral("Richiamare lunedì"));
        return int(QDialog::Accepted);
    });
    clic(f.LabelAppunti, QPoint(8, f.LabelAppunti->height() / 2));
    ui->dialogScripts.clear();
    EXPECT_FALSE(elenco->isVisible());
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi) << "the first click opened the declarant";
    EXPECT_EQ(mostrato, QStringLiteral("Chiamare il cliente")) << "and its notes";
    EXPECT_EQ(nota(rossi), QStringLiteral("Richiamare lunedì"));
    EXPECT_EQ(f.MemoDich->toPlainText(), QStringLiteral("Richiamare lunedì"));
    EXPECT_EQ(f.LabelDichiarante->text(), QStringLiteral("ROSSI MARIO"));

    // the declarants' list from its button, the list open over part of a name
    digitaSenzaInvio(QStringLiteral("ACM"));
    bool aperta = false;
    ui->dialogScripts.push_back([&aperta](QDialog&) {
        aperta = true;
        return int(QDialog::Rejected);
    });
    clic(f.ButtonSelezionaDichiarante, f.ButtonSelezionaDichiarante->rect().center());
    ui->dialogScripts.clear();
    EXPECT_TRUE(aperta) << "the first click opened the list";
    EXPECT_FALSE(elenco->isVisible());

    // a click into the box itself only closes the list, the text stays as typed
    digitaSenzaInvio(QStringLiteral("ACM"));
    clic(f.EditDichiarante, QPoint(4, f.EditDichiarante->height() / 2));
    EXPECT_FALSE(elenco->isVisible());
    EXPECT_EQ(f.EditDichiarante->text(), QStringLiteral("ACM"));
    EXPECT_TRUE(f.EditDichiarante->hasFocus());
}

// A new operator leaves the declarant box with Tab, its completion list open or not:
// what the box holds opens as Enter opens it; a code that opens nothing gives way to the
// declarant open, so that the box, the name under it, the heading and the tree tell the
// same declarant, and the section opened next is that one's. A panel button's window
// closed without a choice leaves the box showing the declarant open too.
TEST_P(SelezioneDichiaranteTest, LeavingTheBoxWithTabOpensItsCodeOrGivesBackTheOpenOne)
{
    TMainForm& f = apri();
    QAbstractItemView* elenco = f.CompleterDichiarante->popup();
    QString sezioneDi;
    risposta = [&sezioneDi](unsigned m, int, int) {
        if (m == MSG_OPEN_MASKFORM)
            sezioneDi = PrgConf.CurrDich.CodFiscEsteso;
        return 0;
    };
    // Ctrl+A and the text typed over it, as the operator does
    const auto scrivi = [&](const QString& testo) {
        f.EditDichiarante->setFocus();
        QTest::keyClick(f.EditDichiarante, Qt::Key_A, Qt::ControlModifier);
        if (testo.isEmpty())
            QTest::keyClick(f.EditDichiarante, Qt::Key_Backspace);
        QTest::keyClicks(f.EditDichiarante, testo);
        QApplication::processEvents();
    };
    // the window in front again, its focus events real: on the offscreen platform the
    // completion list takes the activation with it when it closes
    const auto attiva = [&] {
        f.activateWindow();
        const QDeadlineTimer scadenza(30000);
        while (QApplication::activeWindow() != &f && !scadenza.hasExpired())
            QTest::qWait(10);
        ASSERT_EQ(QApplication::activeWindow(), &f) << "the main window active again";
    };
    // the key goes where the keyboard sends it: to the list while it is open
    const auto tasto = [&](Qt::Key k) {
        QWidget* dove = elenco->isVisible() ? static_cast<QWidget*>(elenco) : f.EditDichiarante;
        QTest::keyClick(dove, k, k == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    };
    const QString nessuno;
    QString riga; // the row moved to
    const struct {
        const char* caso;
        TFiltroCF filtro;
        std::function<void()> azione;
        const QString& aperto;   // open after it, and in the box
        const char* messaggio;   // told on the way
        QWidget* fuoco;          // where the focus went; null: anywhere but the box
    } casi[] = {
        {"Tab, the list open on the code typed", tlAll,
         [&] {
             scrivi(rossi);
             ASSERT_TRUE(elenco->isVisible());
             tasto(Qt::Key_Tab);
         },
         rossi, nullptr, f.ButtonSelezionaDichiarante},
        {"Tab, the list open on a row moved to", tlAll,
         [&] {
             scrivi(rossi.left(6));
             ASSERT_TRUE(elenco->isVisible());
             ASSERT_GE(elenco->model()->rowCount(), 2);
             QTest::keyClick(elenco, Qt::Key_Down);
             QTest::keyClick(elenco, Qt::Key_Down);
             const QModelIndex i = elenco->currentIndex();
             riga = i.sibling(i.row(), f.CompleterDichiarante->completionColumn()).data().toString();
             ASSERT_TRUE(riga.startsWith(rossi.left(6))) << riga.toStdString();
             tasto(Qt::Key_Tab);
         },
         riga, nullptr, f.ButtonSelezionaDichiarante},
        {"Tab, the list open on part of a name, its only row", tlAll,
         [&] {
             scrivi(QStringLiteral("ROSSI M"));
             ASSERT_TRUE(elenco->isVisible());
             tasto(Qt::Key_Tab);
         },
         rossi, nullptr, f.ButtonSelezionaDichiarante},
        {"Tab, the list closed", tlAll,
         [&] {
             scrivi(rossi);
             QTest::keyClick(elenco, Qt::Key_Escape);
             ASSERT_FALSE(elenco->isVisible());
             attiva();
             tasto(Qt::Key_Tab);
         },
         rossi, nullptr, f.ButtonSelezionaDichiarante},
        {"Tab, a declarant of a kind refused", tlSocieta,
         [&] {
             scrivi(rossi);
             tasto(Qt::Key_Tab);
         },
         ditta, "Tipo dichiarante incompatibile", f.ButtonSelezionaDichiarante},
        {"Tab, the box emptied", tlAll,
         [&] {
             scrivi(QString());
             ASSERT_EQ(f.EditDichiarante->text(), QString());
             tasto(Qt::Key_Tab);
         },
         ditta, nullptr, f.ButtonSelezionaDichiarante},
        {"Shift+Tab, a name nobody has: as Enter, no declarant stays open", tlAll,
         [&] {
             scrivi(QStringLiteral("NESSUNO TALE"));
             ASSERT_FALSE(elenco->isVisible()) << "no row has it";
             tasto(Qt::Key_Backtab);
         },
         nessuno, "Dichiarante non selezionato", nullptr},
        {"a click on \"Dichiaranti recenti\", its window closed without a choice", tlAll,
         [&] {
             scrivi(rossi);
             QTest::keyClick(elenco, Qt::Key_Escape);
             attiva();
             ASSERT_TRUE(f.EditDichiarante->hasFocus());
             QTest::mouseClick(f.ButtonDichiarantiRecenti, Qt::LeftButton);
         },
         ditta, nullptr, f.ButtonDichiarantiRecenti},
    };
    const QMap<QString, QString> nomi{{rossi, QStringLiteral("ROSSI MARIO")}, {ditta, QStringLiteral("ACME SRL")}};
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        PrgConf.SelDich.FiltroCF = tlAll;
        digita(ditta);
        ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, ditta);
        attiva();
        PrgConf.SelDich.FiltroCF = c.filtro;
        const int messaggi = ui->count(QStringLiteral("message"));
        c.azione();
        // whatever the leaving left for later runs too
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        PrgConf.SelDich.FiltroCF = tlAll;
        if (HasFatalFailure())
            return;
        EXPECT_FALSE(elenco->isVisible());
        const QString nome = nomi.value(GetCodFiscReale(c.aperto));
        EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso.toStdString(), c.aperto.toStdString());
        EXPECT_EQ(f.EditDichiarante->text().toStdString(), c.aperto.toStdString()) << "the box shows the declarant open";
        EXPECT_EQ(f.LabelDichiarante->text().toStdString(), nome.toStdString());
        EXPECT_EQ(f.LabelHeader->text().toStdString(),
                  c.aperto.isEmpty() ? std::string() : ("[" + c.aperto + "] " + nome).toStdString());
        EXPECT_EQ(liberoPerBruno(ditta), c.aperto != ditta) << "the lock follows the declarant open";
        // the window's own focus, whether the list left it active or not
        QWidget* fuoco = f.focusWidget();
        const std::string dove = fuoco ? fuoco->objectName().toStdString() : std::string("(nessuno)");
        if (c.fuoco) {
            EXPECT_EQ(dove, c.fuoco->objectName().toStdString());
        } else {
            EXPECT_TRUE(fuoco && fuoco != f.EditDichiarante) << dove;
        }
        ASSERT_EQ(ui->count(QStringLiteral("message")), messaggi + (c.messaggio ? 1 : 0))
            << "one validation, its message once";
        if (c.messaggio) {
            EXPECT_EQ(ui->last(QStringLiteral("message"))->text.toStdString(), std::string(c.messaggio));
        }

        // the section opened next is the declarant's the panel shows
        sezioneDi = QStringLiteral("(nessuna)");
        f.TreeListQuadri->setFocus();
        f.TreeListQuadri->setCurrentItem(nodo(f.TreeListQuadri, QStringLiteral("FR")));
        QTest::keyClick(f.TreeListQuadri, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(sezioneDi.toStdString(), c.aperto.isEmpty() ? std::string("(nessuna)") : c.aperto.toStdString());
    }
}

// A code typed in the box, then "Elenco dichiaranti": its window closed without a choice
// (Esc, "Annulla", the window's own close) gives the box back the declarant open, an empty
// box with none, so that the box, the name under it, the heading and the tree tell one
// declarant and the section opened next is that one's. F8 pressed in the box leaves the
// code there, still being typed; a row chosen opens its declarant.
TEST_P(SelezioneDichiaranteTest, TheDeclarantListClosedWithoutAChoiceGivesBackTheOpenDeclarant)
{
    // the code typed and the declarant open tell apart in the tree
    esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2) values (?, 1)", {rossi}));
    esegui(TIstruzioneSQL("update prova_fronte set statosq = ? where key1 = ?", {QStringLiteral("VVC"), rossi}));
    for (int k = 1; k <= 2; ++k)
        esegui(TIstruzioneSQL("insert into prova_quadro_el (key1, key2) values (?, ?)", {ditta, k}));
    TMainForm& f = apri();
    QAbstractItemView* elenco = f.CompleterDichiarante->popup();
    QString sezioneDi;
    risposta = [&sezioneDi](unsigned m, int, int) {
        if (m == MSG_OPEN_MASKFORM)
            sezioneDi = PrgConf.CurrDich.CodFiscEsteso;
        return 0;
    };
    // elements of "FR" and "EL", the state shown on "FR"
    const auto albero = [&f]() -> std::string {
        QTreeWidgetItem* fr = nodo(f.TreeListQuadri, QStringLiteral("FR"));
        QTreeWidgetItem* el = nodo(f.TreeListQuadri, QStringLiteral("EL"));
        if (!fr || !el)
            return "(no FR or EL)";
        return (fr->text(1) + QLatin1Char('|') + el->text(1)).toStdString()
               + (ImmagineNodoQuadro(fr) == IMMAGINE_COMPILATO ? "|compilato" : "|vuoto");
    };
    const QMap<QString, std::string> alberi{{QString(), "||vuoto"}, {ditta, "1|2|vuoto"}, {rossi, "1|1|compilato"}};
    const QMap<QString, QString> nomi{{rossi, QStringLiteral("ROSSI MARIO")}, {ditta, QStringLiteral("ACME SRL")}};
    // rossi typed over what the box holds, its completion list closed, the window in front
    const auto scriviRossi = [&] {
        f.EditDichiarante->setFocus();
        QTest::keyClick(f.EditDichiarante, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f.EditDichiarante, rossi);
        QApplication::processEvents();
        if (elenco->isVisible())
            QTest::keyClick(elenco, Qt::Key_Escape);
        f.activateWindow();
        const QDeadlineTimer scadenza(30000);
        while (QApplication::activeWindow() != &f && !scadenza.hasExpired())
            QTest::qWait(10);
        ASSERT_EQ(QApplication::activeWindow(), &f) << "the main window active again";
        ASSERT_TRUE(f.EditDichiarante->hasFocus());
        ASSERT_EQ(f.EditDichiarante->text(), rossi);
    };
    // the list's window shown as on screen, then left as the case says
    const auto lista = [&](std::function<void(TDBGridForm&)> chiudi) {
        ui->dialogScripts.push_back([chiudi](QDialog& d) {
            auto* g = dynamic_cast<TDBGridForm*>(&d);
            EXPECT_NE(g, nullptr) << d.windowTitle().toStdString();
            if (!g)
                return int(QDialog::Rejected);
            d.show();
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            chiudi(*g);
            EXPECT_FALSE(d.isVisible()) << "the window closed";
            return d.result();
        });
    };
    const auto bottone = [&f] { QTest::mouseClick(f.ButtonSelezionaDichiarante, Qt::LeftButton); };
    // the key where the list's window has its focus
    const auto esc = [](TDBGridForm& g) {
        QWidget* dove = g.focusWidget() ? g.focusWidget() : static_cast<QWidget*>(&g);
        QTest::keyClick(dove, Qt::Key_Escape);
    };
    const struct {
        const char* caso;
        std::function<void(TDBGridForm&)> chiudi;
        std::function<void()> apri;
        bool restaDigitato; // the code typed stays in the box
    } casi[] = {
        {"Esc", esc, bottone, false},
        {"\"Annulla\"", [](TDBGridForm& g) { QTest::mouseClick(g.ButtonAnnulla, Qt::LeftButton); }, bottone, false},
        {"the window's close", [](TDBGridForm& g) { g.close(); }, bottone, false},
        {"F8 in the box, then Esc", esc, [&f] { QTest::keyClick(f.EditDichiarante, Qt::Key_F8); }, true},
    };
    // with no declarant open yet, then with one open
    for (const QString& aperto : {QString(), ditta}) {
        if (!aperto.isEmpty())
            digita(aperto);
        ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, aperto);
        for (const auto& c : casi) {
            SCOPED_TRACE(std::string(c.caso) + (aperto.isEmpty() ? ", no declarant open" : ", a declarant open"));
            scriviRossi();
            if (HasFatalFailure())
                return;
            const int messaggi = ui->count(QStringLiteral("message"));
            const int finestre = ui->count(QStringLiteral("dialog"));
            lista(c.chiudi);
            c.apri();
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            ui->dialogScripts.clear();
            ASSERT_EQ(ui->count(QStringLiteral("dialog")), finestre + 1) << "the list opened";
            EXPECT_EQ(ui->count(QStringLiteral("message")), messaggi);
            EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso.toStdString(), aperto.toStdString());
            EXPECT_EQ(f.EditDichiarante->text().toStdString(), (c.restaDigitato ? rossi : aperto).toStdString());
            EXPECT_EQ(f.LabelDichiarante->text().toStdString(), nomi.value(aperto).toStdString());
            EXPECT_EQ(f.LabelHeader->text().toStdString(),
                      aperto.isEmpty() ? std::string() : ("[" + aperto + "] " + nomi.value(aperto)).toStdString());
            EXPECT_EQ(albero(), alberi.value(aperto));
            EXPECT_TRUE(liberoPerBruno(rossi)) << "the code typed took no lock";
            QWidget* fuoco = f.focusWidget();
            EXPECT_EQ(fuoco, f.EditDichiarante) << (fuoco ? fuoco->objectName().toStdString() : "(nessuno)");
            if (c.restaDigitato)
                continue;
            // the section opened next is the declarant's the panel shows
            sezioneDi = QStringLiteral("(nessuna)");
            f.TreeListQuadri->setFocus();
            f.TreeListQuadri->setCurrentItem(nodo(f.TreeListQuadri, QStringLiteral("FR")));
            QTest::keyClick(f.TreeListQuadri, Qt::Key_Return);
            QApplication::processEvents();
            EXPECT_EQ(sezioneDi.toStdString(), aperto.isEmpty() ? std::string("(nessuna)") : aperto.toStdString());
            EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso.toStdString(), aperto.toStdString());
        }
    }

    // a row chosen, Enter on the row of the code typed: that declarant opens
    scriviRossi();
    if (HasFatalFailure())
        return;
    lista([](TDBGridForm& g) {
        g.TableView->setFocus();
        QTest::keyClick(g.TableView, Qt::Key_Return);
    });
    bottone();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ui->dialogScripts.clear();
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
    EXPECT_EQ(f.EditDichiarante->text(), rossi);
    EXPECT_EQ(f.LabelDichiarante->text(), QStringLiteral("ROSSI MARIO"));
    EXPECT_EQ(f.LabelHeader->text(), QStringLiteral("[") + rossi + QStringLiteral("] ROSSI MARIO"));
    EXPECT_EQ(albero(), alberi.value(rossi));
    EXPECT_TRUE(liberoPerBruno(ditta)) << "the declarant open before was ended";
}

// A restore (the database's own backup, or an XML set) or an XML import brings back
// declarants the panel did not know and states changed since: back on the panel, without
// a new start, a declarant typed by name or code opens as the restored rows have it.
TEST_P(SelezioneDichiaranteTest, AfterARestoreThePanelOpensTheDeclarantsAsRestored)
{
    PrgConf.GestioneVerificata = true;
    const QString bianchi = cf("BIANCHI", "LAURA");
    const QString set = cartella.filePath(QStringLiteral("set-xml"));
    ASSERT_TRUE(QDir().mkpath(set));
    const struct {
        const char* caso;
        std::function<bool()> backup;
        std::function<bool()> restore;
        bool verificata; // an import keeps the rows the database holds
    } casi[] = {
        {"the database's backup",
         [this] { return BackupDatabase(nomeDb, db->GetDirectoryBackup() + nomeDb + QStringLiteral(".bak"), "b", "d", true); },
         [this] {
             // the other workstation's sessions leave the database first
             bruno.reset();
             const bool ok = RestoreDatabase(nomeDb, db->GetDirectoryBackup() + nomeDb + QStringLiteral(".bak"));
             bruno = std::make_unique<TLocks>(CreaLockBackend(db->ParametriServer(), nomeDb), kBruno);
             return ok && bruno->ApriTabellaLocks();
         },
         true},
        {"an XML set",
         [&] {
             ui->fileAnswers.push_back(set);
             BackupDatabaseInXML();
             return !QDir(set).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty();
         },
         [&] {
             ui->fileAnswers.push_back(set);
             RestoreDatabaseInXML();
             const QStringList m = messaggi();
             return !m.isEmpty() && m.last().contains(QStringLiteral("in formato XML completato"));
         },
         true},
        {"an XML import",
         [&] {
             ui->fileAnswers.push_back(set);
             BackupDatabaseInXML();
             return true;
         },
         [&] {
             ui->fileAnswers.push_back(set);
             ImportaDatabaseInXML();
             const QStringList m = messaggi();
             return !m.isEmpty() && m.last().contains(QStringLiteral("in formato XML completato"));
         },
         false},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        QDir(set).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(set));
        // the backup holds BIANCHI and ROSSI verified
        finestra.reset();
        esegui(TIstruzioneSQL("delete from prova_fronte where key1 = ?", {bianchi}));
        esegui(TIstruzioneSQL("delete from au_2025 where key1 = ?", {bianchi}));
        dichiarante(bianchi, "BIANCHI LAURA", "BIANCHI", "LAURA");
        esegui(TIstruzioneSQL("update prova_fronte set key20 = 'X', key21 = ?, key22 = ? where key1 = ?",
                              {"02/01/2025 09:30:00", "bruno", rossi}));
        ASSERT_TRUE(c.backup());
        // since then BIANCHI was deleted and ROSSI's mark taken away
        esegui(TIstruzioneSQL("delete from prova_fronte where key1 = ?", {bianchi}));
        esegui(TIstruzioneSQL("update prova_fronte set key20 = '', key21 = '', key22 = '' where key1 = ?", {rossi}));
        TMainForm& f = apri();
        digita(rossi);
        ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
        ASSERT_FALSE(f.CheckBoxVerificata->isChecked());
        f.FiltraLookupDichiarante(QStringLiteral("BIANCHI"));
        ASSERT_EQ(f.CompleterDichiarante->model()->rowCount(), 0) << "not among the declarants yet";

        AddRibbonTab(QStringLiteral("Home"), true, f.BarManagerMainForm);
        scheda(QStringLiteral("Home"));
        ASSERT_TRUE(c.restore()) << messaggi().join('\n').toStdString();
        ASSERT_EQ(valore(TIstruzioneSQL("select count(*) from prova_fronte where key1 = ?", {bianchi})).toInt(), 1);
        scheda(QStringLiteral("Compilazione"));

        EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi) << "the declarant open before, opened again";
        const QString stato = c.verificata ? QStringLiteral("Verificata il: 02/01/2025 09:30:00") : QStringLiteral("Non verificata");
        EXPECT_EQ(f.CheckBoxVerificata->isChecked(), c.verificata) << "with its mark as the database has it";
        EXPECT_EQ(f.CheckBoxVerificata->text(), stato);
        EXPECT_FALSE(liberoPerBruno(rossi)) << "under its lock";
        f.FiltraLookupDichiarante(QStringLiteral("BIANCHI"));
        EXPECT_EQ(f.CompleterDichiarante->model()->rowCount(), 1) << "the restored declarant is offered";
        digita(QStringLiteral("bianchi"));
        EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, bianchi) << "typed by name";
        EXPECT_EQ(f.LabelDichiarante->text(), QStringLiteral("BIANCHI LAURA"));
        EXPECT_EQ(f.LabelHeader->text(), "[" + bianchi + "] BIANCHI LAURA");
        EXPECT_FALSE(liberoPerBruno(bianchi));
        digita(rossi);
        EXPECT_EQ(f.CheckBoxVerificata->text(), stato);
        EXPECT_EQ(verifica(rossi), c.verificata ? QStringLiteral("X|02/01/2025 09:30:00|bruno") : QStringLiteral("||"))
            << "read, not written";
    }
}

// The completion list under the box shows its matching rows whole, below its header and
// within its columns: one match, a few, and more than its limit of 20 (then it scrolls,
// the rows past the limit out of sight).
TEST_P(SelezioneDichiaranteTest, TheCompletionListShowsItsMatchingRowsWhole)
{
    for (int i = 1; i <= 25; ++i) {
        const QString codice = QStringLiteral("%1").arg(i, 11, 10, QLatin1Char('0'));
        const QByteArray nome = QStringLiteral("PRATICA %1").arg(i, 2, 10, QLatin1Char('0')).toLatin1();
        dichiarante(codice, nome.constData(), nome.constData(), QVariant());
    }
    TMainForm& f = apri();
    auto* elenco = qobject_cast<QTreeView*>(f.CompleterDichiarante->popup());
    ASSERT_NE(elenco, nullptr);
    const struct {
        const char* testo;
        int righe;
    } casi[] = {{"ACME", 1}, {"PRATICA 0", 9}, {"PRATICA", 25}};
    for (const auto& c : casi) {
        SCOPED_TRACE(c.testo);
        f.EditDichiarante->setFocus();
        f.EditDichiarante->clear();
        QTest::keyClicks(f.EditDichiarante, QString::fromLatin1(c.testo));
        QApplication::processEvents();
        ASSERT_TRUE(elenco->isVisible());
        const QAbstractItemModel* m = elenco->model();
        ASSERT_EQ(m->rowCount(), c.righe);
        const QRect vista = elenco->viewport()->rect();
        const auto riga = [&](int r) {
            QRect rettangolo;
            for (int col = 0; col < m->columnCount(); ++col)
                rettangolo |= elenco->visualRect(m->index(r, col));
            return rettangolo;
        };
        const int visibili = std::min(c.righe, 20);
        for (int r = 0; r < visibili; ++r) {
            EXPECT_TRUE(vista.contains(riga(r)))
                << "row " << r << " at " << riga(r).y() << "+" << riga(r).height() << " x " << riga(r).width()
                << ", list " << vista.width() << "x" << vista.height();
        }
        if (c.righe > visibili) {
            EXPECT_FALSE(vista.intersects(riga(visibili))) << "the rows past the limit scroll into sight";
        }
        EXPECT_FALSE(elenco->isHeaderHidden());
        EXPECT_TRUE(f.EditDichiarante->screen()->availableGeometry().contains(elenco->geometry()));
        EXPECT_EQ(elenco->geometry().top(), f.EditDichiarante->mapToGlobal(QPoint(0, f.EditDichiarante->height())).y())
            << "under the box";
        elenco->hide();
    }
}

// "Manutenzione tabelle" (Ctrl+Shift+F12) with a declarant open on the panel: the restore
// and the import of the whole database need it for themselves alone. The declarant is
// ended first, the command runs at once, never waiting for the program's own lock, and
// the declarant is open again after as the database has it; the compaction leaves it
// open. From a section open over the panel, whose locks stay, the restore says at once
// why it cannot start and changes nothing.
TEST_P(SelezioneDichiaranteTest, WholeDatabaseCommandsNeverWaitForTheProgramsOwnLocks)
{
    const QString set = cartella.filePath(QStringLiteral("set-xml"));
    ASSERT_TRUE(QDir().mkpath(set));
    ui->fileAnswers.push_back(set);
    BackupDatabaseInXML();
    ASSERT_FALSE(QDir(set).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty());
    const auto dittaPresente = [this] {
        return valore(TIstruzioneSQL("select count(*) from prova_fronte where key1 = ?", {ditta})).toInt();
    };
    TMainForm& f = apri();
    // the command clicked in the window that Ctrl+Shift+F12 opens; how many lock waits it showed
    const auto manutenzione = [&](auto pulsante, const std::function<void()>& apri) {
        const int attese = ui->count(QStringLiteral("retry"));
        bool aperta = false;
        ui->dialogScripts.push_back([&](QDialog& d) {
            auto* m = dynamic_cast<TListEditDBGridForm*>(&d);
            if (!m)
                return int(QDialog::Rejected);
            aperta = true;
            (m->*pulsante)->click();
            return int(QDialog::Rejected);
        });
        ui->retryGiveUpAfter = 2;
        ui->questionAnswers.push_back(MR_YES); // the command's question, or "Interrompere l'operazione?"
        apri();
        QApplication::processEvents();
        ui->dialogScripts.clear();
        ui->questionAnswers.clear();
        EXPECT_TRUE(aperta) << "the window opened";
        return ui->count(QStringLiteral("retry")) - attese;
    };
    const auto dalPannello = [&f] {
        QTest::keyClick(&f, Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    };
    const struct {
        const char* caso;
        QToolButton* TListEditDBGridForm::*pulsante;
        const char* completato;
        bool ripristina;
    } casi[] = {
        {"Restore database da XML", &TListEditDBGridForm::ButtonRestoreInXML, "in formato XML completato", true},
        {"Importa database da XML", &TListEditDBGridForm::ButtonImportaDatabase, "in formato XML completato", true},
        {"Compatta database", &TListEditDBGridForm::ButtonCompattaDatabase, "Comando: Compressione del database", false},
    };
    for (const auto& c : casi) {
        SCOPED_TRACE(c.caso);
        esegui(TIstruzioneSQL("delete from prova_fronte where key1 = ?", {ditta}));
        digita(rossi);
        ASSERT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
        const int mostrati = int(ui->shown.size());
        ui->fileAnswers.push_back(set);
        EXPECT_EQ(manutenzione(c.pulsante, dalPannello), 0) << "no wait for a lock";
        ui->fileAnswers.clear();
        QStringList dopo;
        for (size_t i = size_t(mostrati); i < ui->shown.size(); ++i)
            dopo << ui->shown[i].text;
        EXPECT_TRUE(dopo.join('\n').contains(QLatin1String(c.completato))) << dopo.join('\n').toStdString();
        EXPECT_EQ(dittaPresente(), c.ripristina ? 1 : 0);
        EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi) << "the declarant open again";
        EXPECT_EQ(f.LabelDichiarante->text(), QStringLiteral("ROSSI MARIO"));
        EXPECT_FALSE(liberoPerBruno(rossi)) << "under its lock";
        IniFile elenco;
        ASSERT_TRUE(Locks->LeggiElenco(elenco, 1000));
        EXPECT_FALSE(elenco.sectionExists(QStringLiteral("FULL_LOCK")));
    }

    // from a section of the declarant, open over the panel with its key and table locks
    esegui(TIstruzioneSQL("delete from prova_fronte where key1 = ?", {ditta}));
    const int mostrati = int(ui->shown.size());
    int attese = -1;
    risposta = [&](unsigned m, int, int l) {
        if (m != MSG_OPEN_MASKFORM)
            return 0;
        EXPECT_TRUE(StartLock(rossi, ltKey, QStringLiteral("Quadro EL"), true));
        EXPECT_TRUE(StartLockTabellaDB(QStringLiteral("prova_quadro_el"), QStringLiteral("Quadro EL"), true));
        ui->fileAnswers.push_back(set);
        // the section's own keys open the window
        attese = manutenzione(&TListEditDBGridForm::ButtonRestoreInXML, [] { ViewModificaTabelle(); });
        ui->fileAnswers.clear();
        EndLockTabellaDB(QStringLiteral("prova_quadro_el"));
        EndLock(rossi, ltKey);
        InviaMessaggioMainForm(WM_MASKFORM_CHIUSA, l, 0);
        return 0;
    };
    QTreeWidget* t = f.TreeListQuadri;
    t->setFocus();
    t->setCurrentItem(nodo(t, QStringLiteral("EL")));
    QTest::keyClick(t, Qt::Key_Return);
    QApplication::processEvents();
    risposta = nullptr;
    EXPECT_EQ(attese, 0) << "no wait for the program's own locks";
    QStringList dopo;
    for (size_t i = size_t(mostrati); i < ui->shown.size(); ++i)
        if (ui->shown[i].what == QLatin1String("message"))
            dopo << ui->shown[i].text;
    ASSERT_EQ(dopo.size(), 1) << dopo.join('\n').toStdString();
    EXPECT_TRUE(dopo[0].startsWith(QStringLiteral(
        "Operazione non avviata: richiede l'uso esclusivo del database (Full Lock)\r\n"
        "Operazione: Restore database xml in corso...\r\n\r\nQuesto programma ha ancora in uso:\r\n")))
        << dopo[0].toStdString();
    EXPECT_TRUE(dopo[0].contains(QStringLiteral(" - Identificativo ") + rossi + QStringLiteral(" (Quadro EL)")));
    EXPECT_TRUE(dopo[0].contains(QStringLiteral(" - Tabella PROVA_QUADRO_EL (Quadro EL)")));
    EXPECT_TRUE(dopo[0].endsWith(QStringLiteral("Chiudere i quadri aperti e ripetere l'operazione.")));
    EXPECT_EQ(dittaPresente(), 0) << "nothing restored";
    EXPECT_EQ(PrgConf.CurrDich.CodFiscEsteso, rossi);
    EXPECT_FALSE(liberoPerBruno(rossi));
}
