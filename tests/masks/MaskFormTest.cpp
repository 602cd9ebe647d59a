// The mask window on both engines: a single section and an element section opened for a
// declarant, edited through the keyboard, saved, reopened, navigated and deleted; the
// events the section handler receives; the recalculation without a window; failures
// that leave the data as they were.

#include "MaskFormFixture.h"

#include "database/DiscoPienoSQLite.h"
#include "database/engine/LibDBApi.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibMaskApi.h"
#include "masks/LibMaskForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <map>
#include <stdexcept>

using namespace testmaschere;

namespace {

// CF is the declarant the window opens on; CF2 exists as the other declarant onto whom a single
// section is duplicated.
const QString CF = QStringLiteral("RSSMRA80A01H501U");
const QString CF2 = QStringLiteral("BNCLRA85B42F205X");
// Section numbers count from 1, while the strings of section states are indexed from 0: the letter
// of ID_QA is at(3), that of ID_QB at(4).
constexpr int ID_QA = 4;
constexpr int ID_QB = 5;

// Only the code and wParam are kept, so two events that differ in their third argument compare
// equal. The closing test at the end of the suite reuses the type with other contents in the two
// fields.
struct TEvento {
    unsigned msg;
    int wParam;
    bool operator==(const TEvento& o) const { return msg == o.msg && wParam == o.wParam; }
};

// Lets GoogleTest print the events of a failed comparison as "(msg,wParam)" instead of raw bytes.
// It stays in the same namespace as TEvento, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const TEvento& e)
{
    return os << "(" << e.msg << "," << e.wParam << ")";
}

// Goes to an element or code the way an operator does. The old text is selected first, so the
// typed one replaces it instead of being appended, and Return confirms the choice.
void scriviSelezione(TMaskForm& f, const QString& testo)
{
    f.EditSelezione->setFocus();
    processa();
    f.EditSelezione->selectAll();
    QTest::keyClicks(f.EditSelezione, testo);
    QTest::keyClick(f.EditSelezione, Qt::Key_Return);
    processa();
}

} // namespace

class MaskForm : public MaskFormFixture {
protected:
    void SetUp() override
    {
        // the SQLite files of the test can be made to find their disk full
        discopieno::Installa();
        // Runs after Installa(), so that the database files the fixture works on already go
        // through the simulated disk.
        MaskFormFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the check is needed
        // here: without it the inserts below would run on a fixture that is not ready.
        if (HasFatalFailure())
            return;
        dichiaranti({{CF, QStringLiteral("ROSSI")}, {CF2, QStringLiteral("BIANCHI")}});
        messaggi();
    }

    void TearDown() override
    {
        // Comes first, because a test that stopped halfway may have left the disk full, and both
        // the cleanup below and the next test need to write.
        discopieno::Riempi(false);
        ResetLocks();
        MaskFormFixture::TearDown();
    }

    // Builds the handler passed to every mask. It holds no state of its own and reads the
    // fixture's fields at each call, so a script can change the answers while the window is open.
    // The order is: record, throw if told to, ask azione, then the transaction answer, then the
    // table of fixed answers, and 0 for an event nobody answers.
    THandleEventCallBack gestore()
    {
        return [this](unsigned m, int w, int, THandleEventParams&) -> int {
            // Recorded before anything else, so an event on which the handler then throws still
            // appears in the list.
            ricevuti.push_back({m, w});
            if (m == lanciaSuMaschera)
                throw std::runtime_error("guasto nel gestore");
            if (azione) {
                // azione decides with its return value: true means the event is answered with r,
                // false lets it go on to the answers below. A function that only watches or
                // changes data therefore returns false.
                int r = 0;
                if (azione(m, w, r))
                    return r;
            }
            // Decided by transazione alone: an entry for this message in risposte would never be
            // reached. To answer it otherwise, azione has to do it.
            if (m == MSG_ON_SAVE_DB_INIT_TRANSACTION)
                return transazione ? 1 : 0;
            const auto it = risposte.find(m);
            return it == risposte.end() ? 0 : it->second;
        };
    }

    // Opens the section for the current declarant and runs the script on the shown window.
    bool apri(int idRes, const std::function<void(TMaskForm&)>& script, bool compatta = false)
    {
        // The script is queued before the window is created, because CreateMaskForm returns only
        // after the dialog is over. The second function closes a window the script left open, so
        // scripts need not end with Esc or F11. Closing a changed section can put a question,
        // whose answer must then be queued by the test.
        ui->dialogScripts.push_back(sullaMaschera(script, [](TMaskForm& f) {
            if (f.isVisible()) {
                f.close();
                processa();
            }
        }));
        // ID_QB is passed as the section that depends on the one opened: saving ID_QA marks it for
        // recalculation.
        return CreateMaskForm(idRes, {}, QStringLiteral("25.1"), gestore(), {ID_QB}, 0, true, compatta, false,
                              QString(), false, 0);
    }

    // Same entry point as apri, with the recalculation flag set and no dialog script queued, since
    // no window is expected. An empty list means all the declarant's elements.
    bool ricalcola(int idRes, const QList<int>& elementi = {})
    {
        return CreateMaskForm(idRes, elementi, QStringLiteral("25.1"), gestore(), {}, 0, true, false, true, QString(),
                              false, 0);
    }

    // Reads one column of one row straight from the database, without going through the mask.
    // Elements are numbered from 1, so key2 = 0 is free to mean a single section, which is found
    // by key1 alone. Table and column names are put into the text because SQL parameters can only
    // carry values.
    QVariant colonna(const QString& tabella, const QString& col, const QString& cf, int key2 = 0)
    {
        if (key2 == 0)
            return valore(TIstruzioneSQL(QStringLiteral("select %1 from %2 where key1 = ?").arg(col, tabella), {cf}));
        return valore(
            TIstruzioneSQL(QStringLiteral("select %1 from %2 where key1 = ? and key2 = ?").arg(col, tabella), {cf, key2}));
    }
    int righe(const QString& tabella, const QString& cf)
    {
        return valore(TIstruzioneSQL(QStringLiteral("select count(*) from %1 where key1 = ?").arg(tabella), {cf})).toInt();
    }
    // key2 -> qb001001 of the declarant's elements, in key2 order.
    QStringList elementi(const QString& cf)
    {
        QStringList r;
        TUniQuery* q = db->EseguiQuery(
            TIstruzioneSQL(QStringLiteral("select key2, qb001001 from maschere_qb where key1 = ? order by key2"), {cf}),
            false, QString(), true);
        // A query that cannot be opened gives an empty list, so the comparison in the test fails
        // with a readable difference instead of a crash here.
        if (!q)
            return r;
        // Each row becomes a text such as "3=C", so one comparison checks numbering, order and
        // contents together.
        for (q->First(); !q->Eof(); q->Next())
            r << q->FieldByName("key2").AsString() + QLatin1Char('=') + q->FieldByName("qb001001").AsString();
        db->ChiudiDataSet(q);
        return r;
    }
    // Inserts the row directly, so no event reaches the handler. The numeric column follows the
    // key: element 3 gets 30.
    void elemento(const QString& cf, int key2, const QString& testo)
    {
        esegui(TIstruzioneSQL(
            QStringLiteral("insert into maschere_qb (key1, key2, qb001001, qb001002, newstatus) values (?, ?, ?, ?, ?)"),
            {cf, key2, testo, key2 * 10.0, QString()}));
    }
    // The events received, without the keys typed.
    std::vector<TEvento> protocollo(std::initializer_list<unsigned> codici) const
    {
        // The outer loop goes over the events, so the result keeps the order of arrival whatever
        // the order of the codes asked for. Each code should be given once: a repeated one would
        // double its events.
        std::vector<TEvento> r;
        for (const TEvento& e : ricevuti)
            for (unsigned c : codici)
                if (e.msg == c)
                    r.push_back(e);
        return r;
    }
    // Looks for a part of a message, so callers can leave out the variable text around it.
    bool mostrato(const QString& testo)
    {
        for (const QString& m : messaggi())
            if (m.contains(testo))
                return true;
        return false;
    }

    // Grows across all the windows and recalculations of a test; a test that compares sequences
    // after several openings clears it in between.
    std::vector<TEvento> ricevuti;
    // Fixed answers by message code, used when azione has not answered.
    std::map<unsigned, int> risposte;
    std::function<bool(unsigned, int, int&)> azione;
    // Code of the event on which the handler throws; 0 is the resting value.
    unsigned lanciaSuMaschera = 0;
    bool transazione = true;
};
DZ_DB_TEST_SUITE(MaskForm);

TEST_P(MaskForm, SingleSectionEditedThroughTheKeyboardSavedAndFoundAgain)
{
    // The fifth letter is C, so ID_QB counts as compiled before the save, while ID_QA, the fourth,
    // is still V. This gives the save a dependant to mark.
    esegui(TIstruzioneSQL(QStringLiteral("update maschere_fronte set statosq = ? where key1 = ?"),
                          {QStringLiteral("VVVVC").leftJustified(100, QLatin1Char('V')), CF}));
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        EXPECT_EQ(f.TestoPannello(0), QStringLiteral("Inserimento"));
        EXPECT_EQ(f.EditInfoKey1->text(), CF);
        EXPECT_TRUE(f.EditSelezione->isHidden());
        EXPECT_FALSE(f.Bottone(bmNuovo)->isVisible()) << "a single section has no new element";
        // The first argument is the IdMask of the field, the same number the handler later
        // receives as wParam.
        scrivi(f, 101, QStringLiteral("Dividendi esteri"));
        // Typed with the decimal comma; the column must hold 1234.5.
        scrivi(f, 102, QStringLiteral("1234,5"));
        scrivi(f, 103, QStringLiteral("7"));
        EXPECT_EQ(f.TestoPannello(1), QStringLiteral("Modificato"));
        // F10 saves and stays on the section, which turns from insertion into variation because
        // its row now exists. F11 further down saves and closes.
        tasto(f, Qt::Key_F10);
        EXPECT_EQ(f.TestoPannello(0), QStringLiteral("Variazione"));
        EXPECT_FALSE(f.QuadroModificato());
        tasto(f, Qt::Key_F11);
    }));
    EXPECT_EQ(PrgConf.LastCodFiscMaskForm, CF) << "closed by \"Salva ed esci\"";
    EXPECT_EQ(colonna("maschere_qa", "qa001001", CF).toString(), QStringLiteral("DIVIDENDI ESTERI")) << "typed in capitals";
    EXPECT_DOUBLE_EQ(colonna("maschere_qa", "qa001002", CF).toDouble(), 1234.5);
    EXPECT_EQ(colonna("maschere_qa", "qa001003", CF).toInt(), 7);
    EXPECT_EQ(colonna("maschere_qa", "newstatus", CF).toString(), QString());
    EXPECT_EQ(colonna("maschere_qa", "username", CF).toString(), QStringLiteral("Mario"));
    const QString stamp = colonna("maschere_qa", "ultmoddate", CF).toString();
    // Eight characters for the date and four more, in the same form as "202501011200".
    EXPECT_EQ(stamp.size(), 12);
    EXPECT_EQ(stamp.left(8), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    // the section states: this section compiled, its dependant to be recalculated
    EXPECT_EQ(ReadStatusSQ(CF).at(ID_QA - 1), QLatin1Char('C'));
    EXPECT_EQ(ReadRelazioniQuadri(CF).at(ID_QB - 1), QLatin1Char('R'));

    // the handler heard the protocol in the order the window follows it
    const std::vector<TEvento> atteso{
        {MSG_INIT_MASK_FORM, 0}, {MSG_SETUP_CAMPI, 0}, {MSG_DORIPRESA, 0}, {MSG_CALCOLO, 0},
        {MSG_AFTER_INIT_MASK_FORM, 0}, {MSG_ON_SAVE_DB, 0}, {MSG_ON_SAVE_DB_INIT_TRANSACTION, 0},
        {MSG_ON_AFTER_SAVE_DB, 0}, {MSG_SETUP_CAMPI, 0}, {MSG_DORIPRESA, 0}, {MSG_CALCOLO, 0}, {MSG_ON_SAVE_DB, 0},
        {MSG_ON_SAVE_DB_INIT_TRANSACTION, 0}, {MSG_ON_AFTER_SAVE_DB, 0}, {MSG_FREE_MASK_FORM, 0}};
    // The calculations with a wParam other than 0 are dropped, since they follow the typing in
    // single fields. What remains shows the two saves: after F10 the section is read again, hence
    // the second setup, resume and calculation, while after F11 the window closes and only the
    // release follows.
    std::vector<TEvento> visti;
    for (const TEvento& e : protocollo({MSG_INIT_MASK_FORM, MSG_SETUP_CAMPI, MSG_DORIPRESA, MSG_CALCOLO,
                                        MSG_AFTER_INIT_MASK_FORM, MSG_ON_SAVE_DB, MSG_ON_SAVE_DB_INIT_TRANSACTION,
                                        MSG_ON_AFTER_SAVE_DB, MSG_FREE_MASK_FORM}))
        if (e.msg != MSG_CALCOLO || e.wParam == 0)
            visti.push_back(e);
    EXPECT_EQ(visti, atteso);
    // each field: enter, exit, then the calculation with its IdMask
    const std::vector<TEvento> campo101 = [&] {
        std::vector<TEvento> r;
        for (const TEvento& e : protocollo({MSG_ON_ENTER, MSG_ON_EXIT, MSG_CALCOLO}))
            if (e.wParam == 101)
                r.push_back(e);
        return r;
    }();
    // Fatal, because the three lines below index the vector. More than three events are accepted:
    // only the first visit to the field is checked.
    ASSERT_GE(campo101.size(), 3u);
    EXPECT_EQ(campo101[0], (TEvento{MSG_ON_ENTER, 101}));
    EXPECT_EQ(campo101[1], (TEvento{MSG_ON_EXIT, 101}));
    EXPECT_EQ(campo101[2], (TEvento{MSG_CALCOLO, 101}));
    EXPECT_FALSE(protocollo({MSG_ON_KEY_DOWN}).empty()) << "keys reach the handler";

    // reopened: the values and the last change are shown
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        EXPECT_EQ(f.TestoPannello(0), QStringLiteral("Variazione"));
        EXPECT_EQ(campo(f, 101)->AsString(), QStringLiteral("DIVIDENDI ESTERI"));
        EXPECT_DOUBLE_EQ(campo(f, 102)->AsFloat(), 1234.5);
        EXPECT_EQ(campo(f, 103)->AsInteger(), 7);
        // The panel shows the user name in small letters, although the column holds "Mario".
        EXPECT_TRUE(f.TestoPannello(4).startsWith(QStringLiteral("mario il: ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"))))
            << f.TestoPannello(4).toStdString();
        tasto(f, Qt::Key_Escape);
        EXPECT_FALSE(f.isVisible()) << "Esc closes an unchanged section";
    }));
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(MaskForm, StatusLettersComeFromTheTwoBoxesAndGoBackIntoThem)
{
    struct Caso {
        bool rivedere, manuale;
        const char* newstatus;
    };
    // The four rounds share one row: each opens on the letters left by the one before. The last
    // round proves that clearing both boxes empties the column.
    for (const Caso& c : {Caso{true, false, "R"}, Caso{false, true, "M"}, Caso{true, true, "RM"}, Caso{false, false, ""}}) {
        ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
            scrivi(f, 101, QStringLiteral("Voce"));
            // A click toggles, so it is made only when the box differs from the wanted state. In
            // the second round the first box opens checked by the "R" just saved and must be
            // clicked off.
            if (f.CheckBoxDaRivedere->isChecked() != c.rivedere)
                f.CheckBoxDaRivedere->click();
            if (f.CheckBoxDisabilitaControlli->isChecked() != c.manuale)
                f.CheckBoxDisabilitaControlli->click();
            tasto(f, Qt::Key_F11);
        }));
        EXPECT_EQ(colonna("maschere_qa", "newstatus", CF).toString(), QString::fromLatin1(c.newstatus));
        ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
            EXPECT_EQ(f.CheckBoxDaRivedere->isChecked(), c.rivedere) << c.newstatus;
            EXPECT_EQ(f.CheckBoxDisabilitaControlli->isChecked(), c.manuale) << c.newstatus;
        }));
    }
}

TEST_P(MaskForm, ASaveThatFailsRollsBackAndKeepsTheWindowWithItsValues)
{
    // ID_QB starts as compiled, so a save that went through would mark it R; finding V afterwards
    // shows that the mark was undone or never written.
    esegui(TIstruzioneSQL(QStringLiteral("update maschere_fronte set statosq = ? where key1 = ?"),
                          {QStringLiteral("VVVVC").leftJustified(100, QLatin1Char('V')), CF}));
    // Makes the window ask before closing with unsaved changes, which is the question read at the
    // end of each round.
    PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm = true;
    // the handler refuses after the writes, or fails while asked
    struct Caso {
        unsigned lancia;
        int rispostaDopo;
        const char* detto;
    };
    // Three ways to fail: the handler answers 2 after the writes, throws after the writes, or
    // throws before them, when it is first asked about the save.
    for (const Caso& c : {Caso{0, 2, "Il quadro non è stato salvato:"},
                          Caso{MSG_ON_AFTER_SAVE_DB, 0, "Il quadro non è stato salvato:"},
                          Caso{MSG_ON_SAVE_DB, 0, "DoHandleEvent (TMaskForm)"}}) {
        lanciaSuMaschera = c.lancia;
        risposte = {{MSG_ON_AFTER_SAVE_DB, c.rispostaDopo}};
        // Used when apri closes the window the script leaves open: the section still counts as
        // changed, so the question comes up and "no" drops the edits. Without this answer the
        // closing would have nothing to reply with.
        ui->questionAnswers.push_back(MR_NO); // the close question
        ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
            scrivi(f, 101, QStringLiteral("Da non perdere"));
            tasto(f, Qt::Key_F11);
            EXPECT_TRUE(f.isVisible()) << "the window stays open";
            EXPECT_EQ(campo(f, 101)->AsString(), QStringLiteral("DA NON PERDERE"));
            EXPECT_TRUE(f.QuadroModificato()) << "still counts as not saved";
            EXPECT_TRUE(f.EsitoUltimoSalva == TEsitoSalva::Rinunciato) << "the handler's refusal, not a success";
        }));
        // No row existed before, so a count of 0 shows that the insert was rolled back.
        EXPECT_EQ(righe("maschere_qa", CF), 0) << c.detto;
        EXPECT_EQ(ReadRelazioniQuadri(CF).at(ID_QB - 1), QLatin1Char('V')) << "the marks went back too";
        EXPECT_TRUE(mostrato(QString::fromUtf8(c.detto)) || ui->count(QStringLiteral("message")) > 0);
        const auto* domanda = ui->last(QStringLiteral("question"));
        // Fatal, since the pointer is dereferenced on the next line.
        ASSERT_NE(domanda, nullptr);
        EXPECT_EQ(domanda->text, QStringLiteral("Salvare il quadro prima di uscire?"));
    }
    lanciaSuMaschera = 0;
    // without a transaction the row stays written whatever the handler answers after
    transazione = false;
    risposte = {{MSG_ON_AFTER_SAVE_DB, 2}};
    // The same refusal as in the first case above, but the handler has declined the transaction,
    // so there is nothing left to roll back when its answer 2 arrives.
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        scrivi(f, 101, QStringLiteral("Scritto"));
        tasto(f, Qt::Key_F10);
    }));
    EXPECT_EQ(colonna("maschere_qa", "qa001001", CF).toString(), QStringLiteral("SCRITTO"));
}

TEST_P(MaskForm, AFullDiskKeepsWhatWasTypedAndSaysSo)
{
    if (postgres())
        GTEST_SKIP() << "a full disk is made under SQLite's files only";
    // An existing row makes the save an update, and its old value shows whether a refused save
    // left traces.
    esegui(TIstruzioneSQL(QStringLiteral("insert into maschere_qa (key1, qa001001) values (?, ?)"),
                          {CF, QStringLiteral("PRIMA")}));
    // in the window's own transaction, the commit is refused; without one, the statement
    for (bool conTransazione : {true, false}) {
        SCOPED_TRACE(conTransazione ? "transazione" : "senza transazione");
        transazione = conTransazione;
        messaggi();
        ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
            scrivi(f, 101, QStringLiteral("Da non perdere"));
            // The disk is full only while F10 is handled: typing before it and the reads and
            // checks after it run with room available.
            discopieno::Riempi(true);
            tasto(f, Qt::Key_F10);
            discopieno::Riempi(false);
            EXPECT_TRUE(f.isVisible());
            EXPECT_EQ(campo(f, 101)->AsString(), QStringLiteral("DA NON PERDERE"));
            EXPECT_TRUE(f.QuadroModificato()) << "still counts as not saved";
            EXPECT_FALSE(f.EsitoUltimoSalva == TEsitoSalva::Salvato);
            const QString detto = messaggi().join(QLatin1Char('\n'));
            EXPECT_TRUE(detto.contains(QStringLiteral("Disco pieno: non c'è più spazio sul disco per il database \"") + nomeDb
                                          + QLatin1Char('"')))
                << detto.toStdString();
            // Read from the database while the window still shows the new text, so the two can be
            // told apart.
            EXPECT_EQ(colonna("maschere_qa", "qa001001", CF).toString(), QStringLiteral("PRIMA"));
            // room again: the same values are saved
            tasto(f, Qt::Key_F10);
            EXPECT_FALSE(f.QuadroModificato());
            EXPECT_EQ(colonna("maschere_qa", "qa001001", CF).toString(), QStringLiteral("DA NON PERDERE"));
            // Puts back the starting value, stored in capitals as PRIMA, so that the second round
            // begins from the same row as the first.
            scrivi(f, 101, QStringLiteral("Prima"));
            tasto(f, Qt::Key_F10);
        }));
    }
}

TEST_P(MaskForm, ASectionRowChangedByAnotherSessionIsNotOverwrittenUnseen)
{
    // another workstation (without the declarant's lock) saves the same section
    // while this window shows it
    TUniDB* altra = nuovaSessione();
    struct Caso {
        const char* descrizione;
        // Tells whether the row exists when the window opens, that is, whether the window starts
        // in variation or in insertion.
        bool rigaAllApertura;
        std::function<void(TUniDB&)> cambio;
        const char* attesoDopoRifiuto; // the column as the other session left it
    };
    // Changes the value together with the date and user of the last change, as a save made from a
    // mask would leave them.
    const auto scriviAltrove = [&](TUniDB& s) {
        esegui(s, TIstruzioneSQL(QStringLiteral("update maschere_qa set qa001001 = ?, ultmoddate = ?, username = ? "
                                                "where key1 = ?"),
                                 {QStringLiteral("DELL'ALTRO"), QStringLiteral("202501011200"), QStringLiteral("Bruno"), CF}));
    };
    // The three ways a row can differ from what the window read: other contents, a row where there
    // was none, no row where there was one. In the last case the expected text is empty because
    // there is no row to read.
    const std::vector<Caso> casi = {
        {"row changed", true, scriviAltrove, "DELL'ALTRO"},
        {"row inserted", false,
         [&](TUniDB& s) {
             esegui(s, TIstruzioneSQL(QStringLiteral("insert into maschere_qa (key1, qa001001, username) values (?, ?, ?)"),
                                      {CF, QStringLiteral("DELL'ALTRO"), QStringLiteral("Bruno")}));
         },
         "DELL'ALTRO"},
        {"row deleted", true,
         [&](TUniDB& s) { esegui(s, TIstruzioneSQL(QStringLiteral("delete from maschere_qa where key1 = ?"), {CF})); },
         ""},
    };
    // Three changes, each with and without the window's own transaction: six rounds in all.
    for (bool conTransazione : {true, false}) {
        transazione = conTransazione;
        for (const Caso& c : casi) {
            SCOPED_TRACE(std::string(c.descrizione) + (conTransazione ? ", transazione" : ""));
            // Each round starts from a known row, or from none, whatever the previous round saved.
            esegui(TIstruzioneSQL(QStringLiteral("delete from maschere_qa where key1 = ?"), {CF}));
            if (c.rigaAllApertura)
                esegui(TIstruzioneSQL(QStringLiteral("insert into maschere_qa (key1, qa001001) values (?, ?)"),
                                      {CF, QStringLiteral("LETTO")}));
            messaggi();
            ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
                scrivi(f, 101, QStringLiteral("Mio"));
                // Placed after the typing and before F10, so the change falls between the window's
                // reading and its writing.
                c.cambio(*altra);
                // The first save is refused: the typed value stays in the window, and the database
                // keeps what the other session left.
                tasto(f, Qt::Key_F10);
                EXPECT_TRUE(f.QuadroModificato());
                EXPECT_EQ(campo(f, 101)->AsString(), QStringLiteral("MIO"));
                const QString detto = messaggi().join(QLatin1Char('\n'));
                EXPECT_TRUE(detto.contains(QStringLiteral("Il record è stato modificato da un altro utente")))
                    << detto.toStdString();
                EXPECT_EQ(colonna("maschere_qa", "qa001001", CF).toString(), QString::fromUtf8(c.attesoDopoRifiuto));
                // told, the operator saves again: his values replace the other's
                tasto(f, Qt::Key_F10);
                EXPECT_FALSE(f.QuadroModificato());
                EXPECT_EQ(colonna("maschere_qa", "qa001001", CF).toString(), QStringLiteral("MIO"));
                // and his own saves one after the other are no conflict
                scrivi(f, 101, QStringLiteral("Mio due"));
                tasto(f, Qt::Key_F10);
                EXPECT_FALSE(f.QuadroModificato());
                EXPECT_EQ(colonna("maschere_qa", "qa001001", CF).toString(), QStringLiteral("MIO DUE"));
            }));
        }
    }
    // The refusals are notices to the operator and do not count as errors.
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(MaskForm, RequiredFieldAndEmptySectionStopTheSave)
{
    // Answer 0 to the question about an empty section: do not save it.
    risposte = {{MSG_ON_QUADRO_VUOTO, 0}};
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        // Nothing is filled in yet, so this first F10 meets the empty-section question. With field
        // 102 filled the section is no longer empty, and the second F10 gets as far as the missing
        // field 101.
        tasto(f, Qt::Key_F10);
        scrivi(f, 102, QStringLiteral("10"));
        tasto(f, Qt::Key_F10);
        EXPECT_EQ(QApplication::focusWidget(), campo(f, 101)->InputControl()) << "the required field takes the focus";
        f.Esci(0);
    }));
    const QStringList visti = messaggi();
    EXPECT_TRUE(visti.join(QLatin1Char('|')).contains(QStringLiteral("Campo obbligatorio non compilato")));
    EXPECT_EQ(righe("maschere_qa", CF), 0);
    // an empty section saved when the handler says so, with its status columns
    risposte = {{MSG_ON_QUADRO_VUOTO, 1}};
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        // The obligation is lifted so that only the empty-section rule is at work; otherwise the
        // missing field would stop this save as it did above.
        campo(f, 101)->SetObbligatorio(false);
        tasto(f, Qt::Key_F10);
    }));
    EXPECT_EQ(righe("maschere_qa", CF), 1);
    EXPECT_EQ(colonna("maschere_qa", "username", CF).toString(), QStringLiteral("Mario"));
}

TEST_P(MaskForm, ElementsNavigatedEditedAddedAndDeleted)
{
    // Elements 1 to 4 get the letters A to D: the character is 'A' + i - 1, so i = 3 gives C.
    for (int i = 1; i <= 4; ++i)
        elemento(CF, i, QString(QChar('A' + i - 1)));
    // With 0 no element is asked for, and the window opens on the first.
    PrgConf.CurrDich.Elemento = 0;
    ASSERT_TRUE(apri(ID_QB, [&](TMaskForm& f) {
        EXPECT_EQ(f.CurrKey2, 1);
        EXPECT_EQ(f.LayoutLabelElementi->text(), QStringLiteral("Totale elementi: 4"));
        EXPECT_EQ(campo(f, 101)->AsString(), QStringLiteral("A"));
        EXPECT_FALSE(f.Bottone(bmPrecedente)->isEnabled());
        tasto(f, Qt::Key_F6);
        EXPECT_EQ(f.CurrKey2, 2);
        EXPECT_EQ(campo(f, 101)->AsString(), QStringLiteral("B"));
        tasto(f, Qt::Key_F6);
        // Two more steps lead from element 2 to 4, the last one, where the forward button goes
        // off.
        tasto(f, Qt::Key_F6);
        EXPECT_EQ(f.CurrKey2, 4);
        EXPECT_FALSE(f.Bottone(bmSuccessivo)->isEnabled()) << "never onto the new element";
        tasto(f, Qt::Key_F5);
        EXPECT_EQ(f.EditSelezione->text(), QStringLiteral("3"));
        // edited through the keyboard and saved
        scrivi(f, 101, QStringLiteral("C bis"));
        tasto(f, Qt::Key_F10);
        // the next number opens a new element
        scriviSelezione(f, QStringLiteral("5"));
        EXPECT_EQ(f.EditMode, emInserimento);
        scrivi(f, 101, QStringLiteral("E"));
        tasto(f, Qt::Key_F10);
        EXPECT_EQ(f.LayoutLabelElementi->text(), QStringLiteral("Totale elementi: 5"));
        // one past the new element is refused
        scriviSelezione(f, QStringLiteral("7"));
        EXPECT_EQ(f.EditSelezione->text(), QStringLiteral("5"));
    }));
    EXPECT_EQ(elementi(CF), (QStringList{"1=A", "2=B", "3=C BIS", "4=D", "5=E"}));
    EXPECT_TRUE(mostrato(QStringLiteral("Valore fuori dai limiti.")));
    EXPECT_EQ(colonna("maschere_qb", "username", CF, 3).toString(), QStringLiteral("Mario"));
}

TEST_P(MaskForm, DeletingAnElementRenumbersInOneTransaction)
{
    struct Caso {
        bool compatta;
        QStringList dopo;
    };
    // Element 2 is deleted from A, B, C, D. Without compacting, the last element fills the hole,
    // so D moves from 4 to 2. With compacting, those that follow each step down by one: C from 3
    // to 2, D from 4 to 3.
    for (const Caso& c : {Caso{false, {"1=A", "2=D", "3=C"}}, Caso{true, {"1=A", "2=C", "3=D"}}}) {
        esegui(TIstruzioneSQL(QStringLiteral("delete from maschere_qb where key1 = ?"), {CF}));
        for (int i = 1; i <= 4; ++i)
            elemento(CF, i, QString(QChar('A' + i - 1)));
        // The events of both rounds are expected to be the same pair, so those of the round before
        // must go.
        ricevuti.clear();
        // Asks for element 2 at the next opening. The request must serve once only, or every later
        // opening would land there too.
        PrgConf.CurrDich.Elemento = 2;
        ASSERT_TRUE(apri(
            ID_QB,
            [&](TMaskForm& f) {
                EXPECT_EQ(f.CurrKey2, 2);
                EXPECT_EQ(campo(f, 101)->AsString(), QStringLiteral("B"));
                ui->questionAnswers.push_back(MR_YES);
                tasto(f, Qt::Key_F9);
                EXPECT_EQ(f.CurrKey2, 1) << "back on element 1";
                EXPECT_EQ(f.LayoutLabelElementi->text(), QStringLiteral("Totale elementi: 3"));
            },
            c.compatta));
        EXPECT_EQ(PrgConf.CurrDich.Elemento, 0) << "the element to open is consumed";
        EXPECT_EQ(elementi(CF), c.dopo) << (c.compatta ? "compattati" : "ultimo nel buco");
        EXPECT_EQ(ui->last(QStringLiteral("question"))->text, QStringLiteral("Si conferma la cancellazione dell'elemento n. 2?"));
        EXPECT_EQ(protocollo({MSG_ON_DELETE_DB, MSG_ON_AFTER_DELETE_DB}),
                  (std::vector<TEvento>{{MSG_ON_DELETE_DB, 0}, {MSG_ON_AFTER_DELETE_DB, 0}}));
    }
    // the last element leaves no hole: no event after the delete
    ricevuti.clear();
    // The compacted round left A, C and D, so 3 is the last element and its removal requires no
    // renumbering.
    PrgConf.CurrDich.Elemento = 3;
    ASSERT_TRUE(apri(ID_QB, [&](TMaskForm& f) {
        ui->questionAnswers.push_back(MR_YES);
        tasto(f, Qt::Key_F9);
    }));
    EXPECT_EQ(elementi(CF), (QStringList{"1=A", "2=C"}));
    EXPECT_TRUE(protocollo({MSG_ON_AFTER_DELETE_DB}).empty());
    // a handler failing while asked refuses the delete
    lanciaSuMaschera = MSG_ON_DELETE_DB;
    // The handler now throws on the delete event, and an exception must count as a refusal: the
    // operator's "yes" is not enough to remove the row.
    PrgConf.CurrDich.Elemento = 1;
    ASSERT_TRUE(apri(ID_QB, [&](TMaskForm& f) {
        ui->questionAnswers.push_back(MR_YES);
        tasto(f, Qt::Key_F9);
        EXPECT_EQ(f.CurrKey2, 1);
    }));
    EXPECT_EQ(elementi(CF), (QStringList{"1=A", "2=C"}));
}

TEST_P(MaskForm, NavigationStopsWhenTheSaveFails)
{
    PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm = true;
    for (int i = 1; i <= 2; ++i)
        elemento(CF, i, QString(QChar('A' + i - 1)));
    // Answer 2 after the writes makes the save fail, as in the rollback test.
    risposte = {{MSG_ON_AFTER_SAVE_DB, 2}};
    ASSERT_TRUE(apri(ID_QB, [&](TMaskForm& f) {
        scrivi(f, 101, QStringLiteral("Modificato"));
        ui->questionAnswers.push_back(MR_YES); // save before moving
        tasto(f, Qt::Key_F6);
        EXPECT_EQ(f.CurrKey2, 1) << "stays on the element";
        EXPECT_EQ(campo(f, 101)->AsString(), QStringLiteral("MODIFICATO"));
        // Takes effect at once in the open window, because the handler reads this table at each
        // event.
        risposte.clear();
        ui->questionAnswers.push_back(MR_YES);
        // Same key and same answer as before; only the outcome of the save differs, so it alone
        // decides whether the window moves.
        tasto(f, Qt::Key_F6);
        EXPECT_EQ(f.CurrKey2, 2) << "moves once the save went through";
    }));
    EXPECT_EQ(elementi(CF), (QStringList{"1=MODIFICATO", "2=B"}));
}

TEST_P(MaskForm, ElementListAndHandlerChoice)
{
    for (int i = 1; i <= 3; ++i)
        elemento(CF, i, QString(QChar('A' + i - 1)));
    ASSERT_TRUE(apri(ID_QB, [&](TMaskForm& f) {
        // F8 in the selection box: the list of the declarant's elements
        ui->dialogScripts.push_back([](QDialog& d) {
            auto* g = dynamic_cast<TDBGridForm*>(&d);
            // A non-fatal check followed by an explicit return: the ASSERT macros return nothing
            // and cannot be used in a function that returns int.
            EXPECT_NE(g, nullptr);
            if (!g)
                return int(QDialog::Rejected);
            EXPECT_EQ(g->DataSet()->RecordCount(), 3);
            // Moves the grid to the row of element 3; accepting the dialog then picks the current
            // row.
            g->LocateValue(QStringLiteral("key2"), QStringLiteral("3"));
            return int(QDialog::Accepted);
        });
        f.EditSelezione->setFocus();
        processa();
        tasto(f, Qt::Key_F8);
        EXPECT_EQ(f.CurrKey2, 3);
        EXPECT_EQ(campo(f, 101)->AsString(), QStringLiteral("C"));
        // the handler chooses for the list
        azione = [](unsigned m, int, int& r) {
            if (m != MSG_BEFORE_CONVALIDA_DICHIARANTE)
                return false;
            PrgConf.CustomKey.Value = QStringLiteral("2");
            r = 1;
            return true;
        };
        f.PremiBottone(bmElenco);
        EXPECT_EQ(f.CurrKey2, 2);
        EXPECT_EQ(PrgConf.CustomKey.Value, QString());
    }));
    // One event for each choice, whether made in the list or by the handler.
    EXPECT_EQ(protocollo({MSG_AFTER_CONVALIDA_DICHIARANTE}).size(), 2u);
}

TEST_P(MaskForm, DuplicateOfAnElementAndOfASingleSection)
{
    for (int i = 1; i <= 3; ++i)
        elemento(CF, i, QString(QChar('A' + i - 1)));
    PrgConf.CurrDich.Elemento = 2;
    ASSERT_TRUE(apri(ID_QB, [&](TMaskForm& f) {
        ui->questionAnswers.push_back(MR_YES); // onto the declarant shown
        tasto(f, Qt::Key_F7);
        EXPECT_EQ(f.LayoutLabelElementi->text(), QStringLiteral("Totale elementi: 4"));
        EXPECT_TRUE(f.Bottone(bmSuccessivo)->isEnabled());
    }));
    // The copy goes after the last element, as number 4, and the others keep their numbers.
    EXPECT_EQ(elementi(CF), (QStringList{"1=A", "2=B", "3=C", "4=B"}));
    // The event before carries the number of the element copied, 2, and the one after carries that
    // of the new element, 4.
    EXPECT_EQ(protocollo({MSG_BEFORE_DUPLICA_ELEMENTO, MSG_AFTER_DUPLICA_ELEMENTO}),
              (std::vector<TEvento>{{MSG_BEFORE_DUPLICA_ELEMENTO, 2}, {MSG_AFTER_DUPLICA_ELEMENTO, 4}}));
    EXPECT_TRUE(mostrato(QStringLiteral("Duplica effettuata")));

    // a single section onto another declarant who has one: replaced only when confirmed
    esegui(TIstruzioneSQL(QStringLiteral("insert into maschere_qa (key1, qa001001) values (?, ?)"), {CF, QStringLiteral("Mio")}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into maschere_qa (key1, qa001001) values (?, ?)"), {CF2, QStringLiteral("Suo")}));
    // Stands for the operator picking CF2 in the list of declarants.
    const auto sceltaCF2 = [](QDialog& d) {
        auto* g = dynamic_cast<TDBGridForm*>(&d);
        if (!g)
            return int(QDialog::Rejected);
        g->LocateValue(QStringLiteral("key1"), CF2);
        return int(QDialog::Accepted);
    };
    // The refusal is tried first, while CF2 still has his own row; after the "yes" that row is
    // gone.
    for (const int risposta : {int(MR_NO), int(MR_YES)}) {
        ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
            f.Bottone(bmDuplica)->setVisible(true);
            ui->dialogScripts.push_back(sceltaCF2);
            ui->questionAnswers.push_back(risposta);
            f.PremiBottone(bmDuplica);
        }));
        EXPECT_TRUE(ui->last(QStringLiteral("question"))->text.contains(QStringLiteral("Si vuole sostituire?")));
        // One row in both cases: the confirmed copy takes the place of the old row instead of
        // adding a second one.
        EXPECT_EQ(righe("maschere_qa", CF2), 1);
        EXPECT_EQ(colonna("maschere_qa", "qa001001", CF2).toString(), risposta == MR_YES ? QStringLiteral("Mio") : QStringLiteral("Suo"));
    }
    EXPECT_EQ(colonna("maschere_qa", "username", CF2).toString(), QStringLiteral("Mario"));
}

TEST_P(MaskForm, RecalculationRunsASectionOverADeclarantWithoutAWindow)
{
    for (int i = 1; i <= 3; ++i)
        elemento(CF, i, QString(QChar('A' + i - 1)));
    // Adds a "+" at each calculation, so the text shows how many times an element was calculated.
    // Returning false leaves the answers to the table.
    azione = [](unsigned m, int, int&) {
        if (m == MSG_CALCOLO)
            SetAsStringByIdMask(101, GetAsStringByIdMask(101, true) + QStringLiteral("+"), true);
        return false;
    };
    // Three elements exist, so 9 is skipped without making the call fail, and the order 3, 1 does
    // not matter for the result. Element 2 is not listed and stays as it was.
    EXPECT_TRUE(ricalcola(ID_QB, {3, 9, 1}));
    EXPECT_EQ(elementi(CF), (QStringList{"1=A+", "2=B", "3=C+"})) << "the listed elements in range";
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0) << "nothing shown";
    const std::vector<TEvento> perElemento{{MSG_SETUP_CAMPI, 0},    {MSG_DORIPRESA, 0},
                                           {MSG_IF_ESEGUI_RICALCOLO, 0}, {MSG_CALCOLO, 0},
                                           {MSG_ON_SAVE_DB_RICALCOLO, 0}, {MSG_ON_AFTER_SAVE_DB_RICALCOLO, 0}};
    // The form is set up and released once for the whole run, with one block of events for each of
    // the two elements worked on.
    std::vector<TEvento> atteso{{MSG_INIT_MASK_FORM, 0}};
    atteso.insert(atteso.end(), perElemento.begin(), perElemento.end());
    atteso.insert(atteso.end(), perElemento.begin(), perElemento.end());
    atteso.push_back({MSG_FREE_MASK_FORM, 0});
    // The whole list is compared, without a filter: no field, key or window event may slip into a
    // recalculation.
    EXPECT_EQ(ricevuti, atteso);
    EXPECT_EQ(CurrMaskForm, nullptr);

    // every element, a handler that skips the calculation
    ricevuti.clear();
    // Answer 1 skips the calculation but not the save, which still happens for each of the three
    // elements.
    risposte = {{MSG_IF_ESEGUI_RICALCOLO, 1}};
    EXPECT_TRUE(ricalcola(ID_QB));
    EXPECT_TRUE(protocollo({MSG_CALCOLO}).empty());
    EXPECT_EQ(protocollo({MSG_ON_SAVE_DB_RICALCOLO}).size(), 3u);

    // a single section without its row: nothing to do
    ricevuti.clear();
    // A missing row counts as success, and the handler is not even told that a form is being set
    // up.
    EXPECT_TRUE(ricalcola(ID_QA));
    EXPECT_TRUE(ricevuti.empty());

    // the row gone before the write: the recalculation fails and says so
    esegui(TIstruzioneSQL(QStringLiteral("insert into maschere_qa (key1, qa001001) values (?, ?)"), {CF, QStringLiteral("X")}));
    risposte.clear();
    // Deletes the row at the last event before the write, so the update finds nothing to change.
    // The run must then report failure and must not insert the row again.
    azione = [this](unsigned m, int, int&) {
        if (m == MSG_ON_SAVE_DB_RICALCOLO)
            esegui(TIstruzioneSQL(QStringLiteral("delete from maschere_qa where key1 = ?"), {CF}));
        return false;
    };
    EXPECT_FALSE(ricalcola(ID_QA));
    EXPECT_TRUE(mostrato(QStringLiteral("Impossibile salvare il quadro")));
    EXPECT_EQ(righe("maschere_qa", CF), 0);
}

TEST_P(MaskForm, RefusalsOfTheEntry)
{
    struct Caso {
        int id;
        bool handler;
        bool ricalcolo;
        const char* riga;
    };
    // A missing handler, a section number that does not exist, and a recalculation asked for a
    // table numbered above 99. Each must return false with the function's name and its own reason
    // in the message.
    for (const Caso& c : {Caso{ID_QA, false, false, "HandleEvent = nil"}, Caso{77, true, false, "IdRes: 77 non trovato"},
                          Caso{150, true, true, "Quadro fuori SQ e ricalcolo?"}}) {
        EXPECT_FALSE(CreateMaskForm(c.id, {}, QString(), c.handler ? gestore() : THandleEventCallBack(), {}, 0, true,
                                    false, c.ricalcolo, QString(), false, 0));
        const QString testo = messaggi().join(QLatin1Char('|'));
        EXPECT_TRUE(testo.contains(QStringLiteral("Errore nella funzione: CreateMaskForm"))) << testo.toStdString();
        EXPECT_TRUE(testo.contains(QString::fromUtf8(c.riga))) << testo.toStdString();
    }
    // A refused call must not leave a form registered as the current one.
    EXPECT_EQ(CurrMaskForm, nullptr);
}

TEST_P(MaskForm, HintsOfFieldsAndPagesHiddenAtRunTime)
{
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        QWidget* c = campo(f, 101)->InputControl();
        // The tooltip request is sent directly to the control, so the test depends neither on the
        // mouse position nor on the delay before a hint appears.
        QHelpEvent richiesta(QEvent::ToolTip, QPoint(2, 2), c->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(c, &richiesta);
        EXPECT_EQ(QToolTip::text(), QStringLiteral("Informazione\nCampo obbligatorio")) << "asked of the field";
        QToolTip::hideText();

        ASSERT_GE(f.Sezioni.size(), 2);
        TGroupSezione* seconda = f.Sezioni.at(1);
        // Position and counter are read before the change, to be compared after it.
        const int primaY = f.Sezioni.at(0)->y();
        const int prima = f.AggiornamentiSezioniRicevuti;
        // Pages are numbered from 1 here, while Sezioni is indexed from 0: {1} hides
        // Sezioni.at(0), and the second page moves up into its place.
        SetStatoSezioni({1}, false, false, true);
        processa();
        EXPECT_EQ(f.AggiornamentiSezioniRicevuti, prima + 1);
        EXPECT_EQ(seconda->y(), primaY) << "the hidden page gives its room back";
    }));
}

TEST_P(MaskForm, GridOverABoundSelect)
{
    // The key holds both an apostrophe and double quotes, which would break a statement that
    // pasted it in unescaped.
    esegui(TIstruzioneSQL(QStringLiteral("insert into maschere_qa (key1, qa001001) values (?, ?)"),
                          {QStringLiteral("D'AMICO \"X\""), QStringLiteral("apice")}));
    ui->dialogScripts.push_back([](QDialog& d) {
        auto* g = dynamic_cast<TDBGridForm*>(&d);
        EXPECT_NE(g, nullptr);
        // Accepts only when exactly one row was found, so a wrong condition also shows as a false
        // result and an empty choice.
        return g && g->DataSet()->RecordCount() == 1 ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    QVariant scelto;
    // The row is searched by key1, but scelto receives its qa001001 column.
    EXPECT_TRUE(ViewDBGridFormBySQL(SQLSelect({}) + SQLFrom(QStringLiteral("maschere_qa"))
                                        + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale,
                                                                      QStringLiteral("D'AMICO \"X\""))),
                                    {}, QString(), QString(), false, QString(), QString(), scelto,
                                    QStringLiteral("qa001001"), -1, QString(), QStringLiteral("key1"), QStringLiteral("Elenco")));
    EXPECT_EQ(scelto.toString(), QStringLiteral("apice"));
    EXPECT_EQ(erroriMostrati(), 0);
}


TEST_P(MaskForm, RegistryTablesUseTheRealTaxCodeInEveryStatement)
{
    // a declarant key with a suffix: written, found and deleted by the code before "_"
    PrgConf.CurrDich.CodFiscEsteso = CF + QStringLiteral("_2");
    // No field is filled in, so the save needs the handler's consent to write an empty section.
    risposte = {{MSG_ON_QUADRO_VUOTO, 1}};
    ASSERT_TRUE(apri(98, [&](TMaskForm& f) {
        EXPECT_EQ(f.TestoPannello(0), QStringLiteral("Inserimento"));
        tasto(f, Qt::Key_F10);
        EXPECT_EQ(f.TestoPannello(0), QStringLiteral("Variazione")) << "found again after the save";
    }));
    EXPECT_EQ(righe("au_2025_altro", CF), 1);
    EXPECT_EQ(righe("au_2025_altro", CF + QStringLiteral("_2")), 0);
    ASSERT_TRUE(apri(98, [&](TMaskForm& f) {
        EXPECT_EQ(f.TestoPannello(0), QStringLiteral("Variazione"));
        ui->questionAnswers.push_back(MR_YES);
        tasto(f, Qt::Key_F9);
        EXPECT_FALSE(f.isVisible()) << "a deleted single section closes its window";
    }));
    EXPECT_EQ(righe("au_2025_altro", CF), 0);
}

TEST_P(MaskForm, AVerifiedDeclarationOpensReadOnlyAndIsNotRecalculated)
{
    // The X in key20 of the front row is what makes the declaration verified, and so read-only for
    // its sections.
    esegui(TIstruzioneSQL(QStringLiteral("update maschere_fronte set key20 = ? where key1 = ?"), {QStringLiteral("X"), CF}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into maschere_qa (key1, qa001001) values (?, ?)"), {CF, QStringLiteral("FERMO")}));
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm& f) {
        EXPECT_TRUE(f.QuadroSolaConsultazione());
        EXPECT_FALSE(f.Bottone(bmSalva)->isVisible());
        EXPECT_FALSE(f.Bottone(bmCancella)->isVisible());
        EXPECT_TRUE(f.windowTitle().endsWith(QStringLiteral(" (Quadro di sola consultazione)")));
        EXPECT_EQ(f.TestoPannello(2), QStringLiteral("Quadro di sola consultazione"));
        EXPECT_TRUE(campo(f, 101)->ReadOnly());
        // The keys are tried although their buttons are hidden, since a shortcut could still reach
        // the save or the delete.
        tasto(f, Qt::Key_F10);
        tasto(f, Qt::Key_F9);
    }));
    EXPECT_TRUE(mostrato(QStringLiteral("Per riattivare il quadro agire sul flag di Verificata")));
    EXPECT_EQ(colonna("maschere_qa", "qa001001", CF).toString(), QStringLiteral("FERMO"));
    // The row was inserted without a user name and a save would have written one, so an empty
    // column proves that none took place.
    EXPECT_TRUE(colonna("maschere_qa", "username", CF).toString().isEmpty()) << "nothing saved";
    ricevuti.clear();
    // The skipped section returns true: one verified declaration is not a failure of the
    // recalculation.
    EXPECT_TRUE(ricalcola(ID_QA));
    EXPECT_TRUE(protocollo({MSG_ON_SAVE_DB_RICALCOLO}).empty()) << "silently skipped";
    EXPECT_TRUE(colonna("maschere_qa", "username", CF).toString().isEmpty());
}

TEST_P(MaskForm, OutsideSequenceCodesChosenHeldLockedAndSaved)
{
    // The program's own locks and a second user's share one lock table, so a key held by the
    // window can be seen from outside.
    ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                    {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
    TLocks bruno(CreaLockBackend(db->ParametriServer(), nomeDb), {"bruno", "PC2", "QRT", "Dazaderuvuved 770 - 2025", "2025"});
    ASSERT_TRUE(bruno.ApriTabellaLocks());
    esegui(TIstruzioneSQL(QStringLiteral("insert into maschere_codici (key1, cd001001) values (?, ?)"),
                          {QStringLiteral("ALFA"), QStringLiteral("PRIMO")}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into maschere_codici (key1, cd001001) values (?, ?)"),
                          {QStringLiteral("BETA"), QStringLiteral("SECONDO")}));
    ASSERT_TRUE(apri(150, [&](TMaskForm& f) {
        // No code is current yet, so the focus goes to the selection box, where one can be typed
        // or looked up.
        EXPECT_EQ(f.CurrKey1, QString()) << "a table above 99 opens on no code";
        EXPECT_EQ(QApplication::focusWidget(), f.EditSelezione);
        EXPECT_FALSE(f.Bottone(bmDuplica)->isVisible());
        ui->dialogScripts.push_back([](QDialog& d) {
            auto* g = dynamic_cast<TDBGridForm*>(&d);
            if (!g)
                return int(QDialog::Rejected);
            g->LocateValue(QStringLiteral("key1"), QStringLiteral("BETA"));
            return int(QDialog::Accepted);
        });
        tasto(f, Qt::Key_F8);
        EXPECT_EQ(f.CurrKey1, QStringLiteral("BETA"));
        EXPECT_EQ(campo(f, 101)->AsString(), QStringLiteral("SECONDO"));
        // The second user tries to take the key and must fail while the window shows that code.
        EXPECT_NE(bruno.StartLockKey(QStringLiteral("BETA"), QStringLiteral("prova"), 200), LOCK_CONCESSO)
            << "the code shown is held";
        // a code typed in small letters is read in capitals; a new one is inserted
        scriviSelezione(f, QStringLiteral("gamma-1"));
        EXPECT_EQ(f.EditSelezione->text(), QStringLiteral("GAMMA1")) << "the minus sign is refused";
        EXPECT_EQ(f.EditMode, emInserimento);
        // Moving to another code gives up the lock on the one before. The attempt succeeds this
        // time, so the second user really holds the key and has to give it back on the next
        // statement.
        EXPECT_EQ(bruno.StartLockKey(QStringLiteral("BETA"), QStringLiteral("prova"), 200), LOCK_CONCESSO)
            << "the code left is released";
        EXPECT_TRUE(bruno.EndLockKey(QStringLiteral("BETA"), 200));
        scrivi(f, 101, QStringLiteral("terzo"));
        tasto(f, Qt::Key_F10);
        EXPECT_EQ(f.EditMode, emModifica);
    }));
    EXPECT_EQ(colonna("maschere_codici", "cd001001", QStringLiteral("GAMMA1")).toString(), QStringLiteral("TERZO"));
    EXPECT_EQ(bruno.StartLockKey(QStringLiteral("GAMMA1"), QStringLiteral("prova"), 200), LOCK_CONCESSO)
        << "released when the window closes";
    EXPECT_TRUE(bruno.EndLockKey(QStringLiteral("GAMMA1"), 200));
}

TEST_P(MaskForm, TheMainWindowHearsOfTheLastMaskClosingAndOfEachRecalculation)
{
    std::vector<TEvento> chiusure;
    InviaMessaggioMainForm = [&](unsigned m, int w, int l) {
        // Here the fields of TEvento take other contents: msg holds the third argument, 0 for a
        // window closed and 1 for a recalculation, and wParam holds the section number.
        if (m == WM_MASKFORM_CHIUSA)
            chiusure.push_back({unsigned(l), w});
    };
    elemento(CF, 1, QStringLiteral("A"));
    // a nested mask opened by the handler closes without a word; the outer one tells
    bool annidata = false;
    azione = [&](unsigned m, int, int&) {
        // The nested mask uses the same kind of handler and sends this event too; the flag, set
        // before the opening, keeps it from opening yet another mask, and so on without end.
        if (m == MSG_AFTER_INIT_MASK_FORM && !annidata) {
            annidata = true;
            TMaskForm* esterna = CurrMaskForm;
            // Put at the front of the queue, so that the nested window takes this script, which
            // ends it at once, and leaves the outer mask's own script to the outer window.
            ui->dialogScripts.push_front([](QDialog& d) { return d.result(); });
            EXPECT_TRUE(CreateMaskForm(ID_QB, {}, QString(), gestore(), {}, 0, true, false, false, QString(), false, 0));
            EXPECT_EQ(CurrMaskForm, esterna) << "the outer mask is the open one again";
        }
        return false;
    };
    // The script does nothing: the window is closed by the closing step in apri.
    ASSERT_TRUE(apri(ID_QA, [&](TMaskForm&) {}));
    processa();
    // A single entry, for the outer section: the nested ID_QB closed in the meantime and must
    // leave no trace.
    EXPECT_EQ(chiusure, (std::vector<TEvento>{{0, ID_QA}}));
    azione = nullptr;
    chiusure.clear();
    EXPECT_TRUE(ricalcola(ID_QB));
    processa();
    EXPECT_EQ(chiusure, (std::vector<TEvento>{{1, ID_QB}})) << "a recalculation always tells";
    InviaMessaggioMainForm = nullptr;
}
