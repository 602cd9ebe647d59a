// The registry card as the operator uses it, on both engines: a new subject created
// through the "Nuova" service of the pick lists (the archive card), the code checked,
// the birth data and the address looked up, saved and found again through the modify
// service; a wrong code refused; "Altri dati" opened for the subject.

#include "MaskFormFixture.h"

#include "database/engine/LibDBApi.h"
#include "database/locks/LibLockBackend.h"
#include "database/locks/LibLockUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibGlobals.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibNuovoCodiceForm.h"
#include "masks/LibAnagraficaUnica.h"
#include "masks/LibBldMaskForm.h"
#include "masks/LibDBGridForm.h"
#include "masks/LibServiziMaschere.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <algorithm>
#include <functional>

using namespace testmaschere;

namespace {

// ROSSI MARIO, born in Rome on 1/1/1980.
const QString CF = QStringLiteral("RSSMRA80A01H501U");

// Gives an empty text for a field that is not on the mask, so an expected empty value does not by
// itself prove that the field exists.
QString testo(TMaskForm& f, int idMask)
{
    TMaskObj* o = campo(f, idMask);
    return o ? o->AsString() : QString();
}

// A command button clicked on its bar, as the operator does: the focus stays where it was.
void clicca(TMaskForm& f, int bottone)
{
    // The form hands out an action, not a widget. The bars are searched for the one that holds it,
    // since only that bar can give the button drawn for it.
    QAction* a = f.Bottone(bottone);
    QWidget* pulsante = nullptr;
    for (QToolBar* b : f.findChildren<QToolBar*>())
        if (b->actions().contains(a))
            pulsante = b->widgetForAction(a);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_NE(pulsante, nullptr);
    // A disabled button would ignore the click, and the step would look like a save that did
    // nothing.
    ASSERT_TRUE(pulsante->isVisible() && pulsante->isEnabled());
    QTest::mouseClick(pulsante, Qt::LeftButton);
    processa();
}

// Saves with the mouse, so the field being edited has not been left first and its text must still
// reach the save.
void salva(TMaskForm& f)
{
    clicca(f, bmSalva);
}

// The field given the focus, its text selected and replaced: by the clipboard's text
// through Ctrl+V, or emptied with Delete when there is none.
void incolla(TMaskForm& f, int idMask, const QString& testo)
{
    TMaskObj* o = campo(f, idMask);
    ASSERT_NE(o, nullptr);
    // Works for fields whose control is a line edit; another control gives null and the check
    // below stops the helper.
    auto* edit = qobject_cast<QLineEdit*>(o->InputControl());
    ASSERT_NE(edit, nullptr);
    // The focus change is processed before the selection is made, so anything the field does on
    // entry cannot undo it.
    edit->setFocus();
    processa();
    edit->selectAll();
    if (testo.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
    } else {
        // Goes through the real clipboard, replacing whatever it held, so that the field's own
        // paste handling runs.
        QApplication::clipboard()->setText(testo);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    processa();
}

// Runs the script on the mask window once shown, then closes it when still open.
std::function<int(QDialog&)> sullaMaschera(const std::function<void(TMaskForm&)>& script)
{
    // The qualified name is needed: inside this namespace the one-argument function hides the one
    // it calls. The second function closes a card left open, for example when an ASSERT ended the
    // script early, because an open dialog would keep the test from going on.
    return testmaschere::sullaMaschera(script, [](TMaskForm& f) {
        if (f.isVisible()) {
            f.Esci(QDialog::Rejected);
            processa();
        }
    });
}

} // namespace

// Adds to the mask fixture what the registry card needs: its resource files, the lookup tables,
// the locks and the installed services. Tests queue scripts in ui->dialogScripts before they open
// a dialog; each dialog takes the next one, so the scripts must be queued in opening order. An
// empty queue at the end shows that the expected dialogs did open.
class RegistryCard : public MaskFormFixture {
protected:
    void consegnaAltro() override
    {
        for (const char* n : {"au-2025.res", "au-2025-altro.res", "au-2025.msk", "au-2025-altro.msk"}) {
            // QFile::copy does not overwrite, so a file left from an earlier run must go first;
            // the result of the removal does not matter, as the file may not exist.
            QFile::remove(importa + QString::fromLatin1(n));
            ASSERT_TRUE(QFile::copy(QStringLiteral(DZ_DATA_DIR "/") + QString::fromLatin1(n),
                                    importa + QString::fromLatin1(n)))
                << n;
        }
    }
    void SetUp() override
    {
        // The base comes first because the steps below use its database connection and name.
        MaskFormFixture::SetUp();
        // A fatal failure in the base returns only from the base function; without this test the
        // set-up would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        // The municipalities and countries back the lookups: without them neither the birth place
        // nor the address could be filled in from a code.
        ASSERT_TRUE(AggiornaTabellaComuni(QStringLiteral(DZ_DATA_DIR "/tbgen_cfdati15.csv")));
        ASSERT_TRUE(CaricaTabellaGenerale(QStringLiteral("tbgen_paesi"), QStringLiteral(DZ_DATA_DIR "/tbgen_paesi.csv")));
        // the archive cards hold the code shown locked
        ASSERT_TRUE(InitLocksConBackend(CreaLockBackend(db->ParametriServer(), nomeDb),
                                        {"anna", "PC1", "QRT", "Dazaderuvuved 770 - 2025", "2025"}));
        // With the confirmation on, closing a card could raise a question that the scripts do not
        // expect.
        PrgConf.Impostazioni.ApplicazioneUtente.ChiediConfermaExitMaskForm = false;
        // Installs the services that the tests reach through FrameHooks() and the "Nuova" button.
        InstallaServiziMaschere();
        // Drops the messages shown during set-up, so a test counts only its own.
        messaggi();
    }
    void TearDown() override
    {
        // Service, locks and hooks are global state and would otherwise reach the next test. They
        // are released before the base fixture is torn down.
        SetApriAnagraficaUnicaNuova(nullptr);
        ResetLocks();
        ResetAnagraficaUnica();
        ResetFrameHooks();
        MaskFormFixture::TearDown();
    }

    // The "Nuova" service the start-up installed for the pick lists.
    void nuovaDaElenco()
    {
        // The setter returns the service that was installed, which is the way used here to get
        // hold of it; passing null removes it for a moment.
        TApriAnagraficaUnicaNuova nuova = SetApriAnagraficaUnicaNuova(nullptr);
        ASSERT_TRUE(nuova) << "the start-up installs the registry card behind \"Nuova\"";
        // Put back before the call, so the card runs with the service installed as it is in the
        // program.
        SetApriAnagraficaUnicaNuova(nuova);
        nuova();
    }
    // The "Inserimento nuovo codice fiscale" dialog: each code typed and confirmed in turn.
    void nuovoCodice(const QStringList& codici)
    {
        // The codes are captured by copy because the script runs later, when the dialog opens and
        // this function has already returned.
        ui->dialogScripts.push_back([codici](QDialog& d) {
            auto* f = dynamic_cast<TNuovoCodiceForm*>(&d);
            EXPECT_NE(f, nullptr) << d.windowTitle().toStdString();
            // Another dialog here means the queue is out of step; rejecting it closes it and lets
            // the test end with a failure.
            if (!f)
                return int(QDialog::Rejected);
            for (const QString& c : codici) {
                f->EditCodiceFiscale->clear();
                // Typed in lower case on purpose: the tests then expect the capital form as the
                // card's key.
                QTest::keyClicks(f->EditCodiceFiscale, c.toLower());
                f->ButtonConferma->click();
                // A refused code leaves the dialog open and the next one is tried in the same
                // field; an accepted one ends the loop, as the dialog is done.
                if (d.result() == QDialog::Accepted)
                    break;
            }
            return d.result();
        });
    }
    QString colonna(const QString& col, const QString& cf)
    {
        // A column name cannot be a bound parameter, so it is put into the text, while the code is
        // bound. The result is trimmed, so this helper cannot show stray blanks around a value.
        return valore(TIstruzioneSQL(QStringLiteral("select %1 from au_2025 where key1 = ?").arg(col), {cf}))
            .toString()
            .trimmed();
    }
    int righe(const QString& tabella)
    {
        return valore(TIstruzioneSQL(QStringLiteral("select count(*) from %1").arg(tabella))).toInt();
    }
};
DZ_DB_TEST_SUITE(RegistryCard);

TEST_P(RegistryCard, ANewDeclarantIsCreatedCheckedLookedUpSavedAndFoundAgain)
{
    // Set from inside the script, which runs while nuovaDaElenco() has the card open; capturing by
    // reference is fine because the variable outlives that call.
    bool nuovoChiesto = false;
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        EXPECT_EQ(f.CurrIdRes, ID_RES_ANAGRAFICA_UNICA);
        // "Nuovo" opens by itself on an empty archive card; the dialog script ran.
        nuovoChiesto = ui->dialogScripts.empty();
        EXPECT_EQ(f.CurrKey1, CF);
        EXPECT_EQ(f.EditSelezione->text(), CF);

        // Surname and name are typed in mixed case, and the table is later expected to hold them
        // in capitals.
        scrivi(f, 102, QStringLiteral("Rossi"));
        scrivi(f, 103, QStringLiteral("Mario"));
        // birth data from the code
        EXPECT_EQ(testo(f, 104), QStringLiteral("01/01/1980"));
        // The code carries all four values: in RSSMRA80A01H501U, 80 is the year, A is January, 01
        // is the day, and H501 is the municipality of Rome. A woman's day would have 40 added, so
        // 01 also gives M.
        EXPECT_EQ(testo(f, 105), QStringLiteral("ROMA"));
        EXPECT_EQ(testo(f, 106), QStringLiteral("RM"));
        EXPECT_EQ(testo(f, 107), QStringLiteral("M"));
        // the address: the CAP from the municipality code, municipality and province
        // from the CAP
        scrivi(f, 111, QStringLiteral("A001"));
        EXPECT_EQ(testo(f, 112), QStringLiteral("35031"));
        // The CAP is entered again by hand even though the lookup has just filled it, because
        // entering it is what brings in municipality and province.
        scrivi(f, 112, QStringLiteral("35031"));
        EXPECT_EQ(testo(f, 113), QStringLiteral("ABANO TERME"));
        EXPECT_EQ(testo(f, 114), QStringLiteral("PD"));
        // F11 saves and closes in one step, so a card still visible here means that the save was
        // refused.
        tasto(f, Qt::Key_F11);
        EXPECT_FALSE(f.isVisible()) << "\"Salva ed esci\" closes the card";
    }));
    // Queued after the card's script because the card opens first and then asks for the code. The
    // first code has the wrong check character, X instead of U, and must be refused; the dialog
    // stays open for the right one.
    nuovoCodice({CF.left(15) + QLatin1Char('X'), CF});
    nuovaDaElenco();
    EXPECT_TRUE(nuovoChiesto);
    // Read once into a variable, since fetching the messages also empties the list.
    QStringList visti = messaggi();
    EXPECT_TRUE(visti.contains(QStringLiteral("Codice fiscale errato."))) << visti.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(PrgConf.LastCodFiscMaskForm, CF) << "the pick list takes the new code from here";

    // the row in the registry table
    EXPECT_EQ(righe(QStringLiteral("au_2025")), 1);
    EXPECT_EQ(colonna(QStringLiteral("cogn_rag_s"), CF), QStringLiteral("ROSSI"));
    EXPECT_EQ(colonna(QStringLiteral("nome"), CF), QStringLiteral("MARIO"));
    EXPECT_EQ(colonna(QStringLiteral("luogonasci"), CF), QStringLiteral("ROMA"));
    EXPECT_EQ(colonna(QStringLiteral("prov_nasci"), CF), QStringLiteral("RM"));
    EXPECT_EQ(colonna(QStringLiteral("sesso"), CF), QStringLiteral("M"));
    EXPECT_EQ(colonna(QStringLiteral("codcom"), CF), QStringLiteral("A001"));
    EXPECT_EQ(colonna(QStringLiteral("cap_r"), CF), QStringLiteral("35031"));
    EXPECT_EQ(colonna(QStringLiteral("comune_r"), CF), QStringLiteral("ABANO TERME"));
    EXPECT_EQ(colonna(QStringLiteral("prov_r"), CF), QStringLiteral("PD"));

    // found again by code through the registry views' modify service
    ASSERT_TRUE(FrameHooks().ModificaAnagrafica);
    // The modify service takes no argument; it finds the subject through this global, which must
    // be set before the call.
    PrgConf.Temp.CFModificaAU = CF;
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        EXPECT_EQ(f.CurrKey1, CF);
        EXPECT_EQ(testo(f, 102), QStringLiteral("ROSSI"));
        EXPECT_EQ(testo(f, 103), QStringLiteral("MARIO"));
        EXPECT_EQ(testo(f, 104), QStringLiteral("01/01/1980"));
        EXPECT_EQ(testo(f, 105), QStringLiteral("ROMA"));
        EXPECT_EQ(testo(f, 112), QStringLiteral("35031"));
        EXPECT_EQ(testo(f, 113), QStringLiteral("ABANO TERME"));
        // Loading the row and its lookups must not count as an edit, or closing an untouched card
        // would look like unsaved work.
        EXPECT_FALSE(f.QuadroModificato());
    }));
    FrameHooks().ModificaAnagrafica();
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the card opened";
    // The first part's messages were already taken, so anything here comes from reopening the
    // card.
    visti = messaggi();
    EXPECT_TRUE(visti.isEmpty()) << visti.join(QLatin1Char('|')).toStdString();
}

TEST_P(RegistryCard, ACodeThatDoesNotMatchTheSurnameIsRefusedAndNothingIsWritten)
{
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        EXPECT_EQ(f.CurrKey1, CF);
        // Bianchi would give BNC as the first three letters of the code, but the code begins with
        // RSS, so surname and code disagree.
        scrivi(f, 102, QStringLiteral("Bianchi"));
        scrivi(f, 103, QStringLiteral("Mario"));
        // Drops what was said while the fields were filled, so the message found below comes from
        // the save itself.
        messaggi();
        // F10 saves without closing, so the script can look at the card after the refusal.
        tasto(f, Qt::Key_F10);
        EXPECT_TRUE(f.isVisible()) << "the refused save keeps the card";
        EXPECT_TRUE(f.QuadroModificato());
        EXPECT_EQ(testo(f, 102), QStringLiteral("BIANCHI")) << "the typed values stay";
        const QStringList visti = messaggi();
        EXPECT_TRUE(visti.contains(QStringLiteral("Controllo codice fiscale: cognome errato")))
            << visti.join(QLatin1Char('|')).toStdString();
        f.Esci(QDialog::Rejected);
    }));
    nuovoCodice({CF});
    // The result says that the card was opened, not that something was saved: it is true here
    // although no row is written.
    ASSERT_TRUE(ApriAnagraficaUnica());
    EXPECT_TRUE(ui->dialogScripts.empty());
    EXPECT_EQ(righe(QStringLiteral("au_2025")), 0);
}

TEST_P(RegistryCard, OtherDataOpensForTheSubjectWithTheFourthPageHidden)
{
    // The subject is needed in both tables: the registry row gives the name, and the declaration's
    // front page row goes with the current declarant set below.
    esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)"),
                          {CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO")}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into maschere_fronte (key1, cognome) values (?, ?)"),
                          {CF, QStringLiteral("ROSSI")}));
    PrgConf.CurrDich.CodFiscEsteso = CF;
    PrgConf.CurrDich.CodFiscReale = CF;
    // The two entry points must lead to the same card and the same hidden page, so one script
    // serves both.
    for (auto apri : {ApriAnagraficaUnicaAltriDati, ApriAnagraficaUnicaAltriDatiSoggetto}) {
        ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
            // A card may open without a subject. The code is then typed into the selection box and
            // Return loads it, after which both ways are checked alike.
            if (f.CurrKey1.isEmpty()) {
                f.EditSelezione->setFocus();
                processa();
                QTest::keyClicks(f.EditSelezione, CF);
                QTest::keyClick(f.EditSelezione, Qt::Key_Return);
                processa();
            }
            EXPECT_EQ(f.CurrKey1, CF) << f.CurrIdRes;
            // Pages are numbered from 1, and page 4 must exist before its visibility says
            // anything.
            ASSERT_GE(f.Sezioni.size(), 4);
            for (int p = 1; p <= 3; ++p)
                EXPECT_TRUE(GetGroupSezione(&f, p)->isVisible()) << "page " << p;
            EXPECT_FALSE(GetGroupSezione(&f, 4)->isVisible()) << "page 4 stays hidden once the form is shown";
            const QList<QLabel*> etichette = GetPanelSezione(&f, 1)->findChildren<QLabel*>();
            // The name is looked for among the labels of page 1 rather than by field number;
            // simplified() evens out the blanks between surname and name.
            EXPECT_TRUE(std::any_of(etichette.begin(), etichette.end(),
                                    [](QLabel* l) { return l->text().simplified() == QStringLiteral("ROSSI MARIO"); }))
                << "the subject's name";
        }));
        apri();
        EXPECT_TRUE(ui->dialogScripts.empty());
    }
    EXPECT_EQ(erroriMostrati(), 0);
}

// A coded field keeps only the values of its list: one typed outside it is refused on
// leaving the field and by "Salva ed esci" alike, each time naming the field, until a
// listed value is chosen; the row keeps what it held. With the limit checks relaxed
// the operator may leave the field ("Continua"), but the save still refuses.
TEST_P(RegistryCard, AValueOutsideItsListIsNeverSaved)
{
    // The row starts with the listed value "VIA", so a refused save can be told from one that
    // wrote something.
    esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome, tipo_r) values (?, ?, ?, ?)"),
                          {CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("VIA")}));
    PrgConf.Temp.CFModificaAU = CF;
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        // Messages from opening the card are dropped; the checks below expect an exact count.
        messaggi();
        // pasted: the euro sign has no key of its own
        const auto incolla = [&] {
            TMaskObj* tipo = campo(f, 217);
            ASSERT_NE(tipo, nullptr);
            auto* edit = qobject_cast<QLineEdit*>(tipo->InputControl());
            ASSERT_NE(edit, nullptr);
            edit->setFocus();
            processa();
            edit->selectAll();
            // insert() replaces the selected text directly, without key presses, so characters
            // missing from the keyboard layout can be used.
            edit->insert(QStringLiteral("VIA € 5"));
            // Tab tries to leave the field, and leaving is what sets off the check against the
            // list.
            QTest::keyClick(edit, Qt::Key_Tab);
            processa();
        };
        incolla();
        QStringList visti = messaggi();
        ASSERT_EQ(visti.size(), 1) << visti.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(visti[0], QStringLiteral("Valore non presente nella lista.\r\nCampo: Tipo di indirizzo"));
        EXPECT_EQ(QApplication::focusWidget(), campo(f, 217)->InputControl()) << "the field keeps the focus";
        tasto(f, Qt::Key_F11);
        EXPECT_TRUE(f.isVisible()) << "the refused save keeps the card";
        EXPECT_EQ(colonna(QStringLiteral("tipo_r"), CF), QStringLiteral("VIA")) << "nothing written";

        PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
        // The answer is queued before the paste, because the question comes up as soon as Tab
        // leaves the field.
        ui->questionAnswers.push_back(MR_OK); // "Continua"
        incolla();
        // The warning on leaving is not counted here; only what the save says afterwards matters.
        messaggi();
        tasto(f, Qt::Key_F11);
        EXPECT_TRUE(f.isVisible()) << "the refused save keeps the card";
        visti = messaggi();
        ASSERT_EQ(visti.size(), 1) << visti.join(QLatin1Char('|')).toStdString();
        // Only the start is compared: with the limits relaxed the save may add further text after
        // the field's name.
        EXPECT_TRUE(visti[0].startsWith(QStringLiteral("Valore non presente nella lista.\r\nCampo: Tipo di indirizzo")))
            << visti[0].toStdString();
        EXPECT_EQ(QApplication::focusWidget(), campo(f, 217)->InputControl()) << "the field to correct has the focus";
        EXPECT_EQ(colonna(QStringLiteral("tipo_r"), CF), QStringLiteral("VIA")) << "nothing written";
        // Back to strict checks before the valid value is saved, and so that later tests do not
        // inherit the relaxed setting.
        PrgConf.Impostazioni.DisabilitaControlloLimiti = false;

        // the value chosen from the list saves
        scrivi(f, 217, QStringLiteral("PIAZZA"));
        tasto(f, Qt::Key_F11);
        EXPECT_FALSE(f.isVisible()) << messaggi().join(QLatin1Char('|')).toStdString();
    }));
    ASSERT_TRUE(FrameHooks().ModificaAnagrafica);
    FrameHooks().ModificaAnagrafica();
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the card opened";
    // The listed value is stored and the rest of the row is unchanged, after two refused saves on
    // the same card.
    EXPECT_EQ(colonna(QStringLiteral("tipo_r"), CF), QStringLiteral("PIAZZA"));
    EXPECT_EQ(colonna(QStringLiteral("cogn_rag_s"), CF), QStringLiteral("ROSSI"));
    EXPECT_EQ(righe(QStringLiteral("au_2025")), 1);
}

// Text pasted beyond the column's width is cut to it, and the operator is told which
// field kept how much; typing stops at the width. What is saved is what the field shows.
TEST_P(RegistryCard, TextPastedBeyondTheColumnIsCutAndSaid)
{
    esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome, frazione_r) values (?, ?, ?, ?)"),
                          {CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("PRIMA")}));
    PrgConf.Temp.CFModificaAU = CF;
    QString incollato;
    // The words are numbered so that the kept part can be recognised: a cut from the wrong end
    // would not match. Words pass from 10 to 11 characters after FRAZIONE9, so the loop stops at
    // 309 and the text is then cut to exactly 300.
    for (int i = 0; incollato.size() < 300; ++i)
        incollato += QStringLiteral("FRAZIONE%1 ").arg(i);
    incollato.truncate(300);
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        messaggi();
        TMaskObj* frazione = campo(f, 220);
        ASSERT_NE(frazione, nullptr);
        auto* edit = qobject_cast<QLineEdit*>(frazione->InputControl());
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        processa();
        edit->selectAll();
        QApplication::clipboard()->setText(incollato);
        // The paste must come as Ctrl+V: the notice about the cut text belongs to that path, while
        // typed keys stop silently.
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        processa();
        // Keeps the first 35 characters: three whole words of ten characters with their blanks,
        // then "FRAZI".
        EXPECT_EQ(edit->text(), incollato.left(35));
        const QStringList visti = messaggi();
        ASSERT_EQ(visti.size(), 1) << visti.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(visti[0], QStringLiteral("Il testo inserito nel campo \"Frazione\" è di 300 caratteri: il campo ne "
                                           "contiene al massimo 35.\r\nSono stati mantenuti i primi 35 caratteri: "
                                           "controllare il testo rimasto."));
        // typing goes no further than the width, silently as before
        edit->end(false);
        // The cursor is at the end of a full field, so the three letters have no room and are
        // dropped without a message.
        QTest::keyClicks(edit, QStringLiteral("XYZ"));
        EXPECT_EQ(edit->text(), incollato.left(35));
        EXPECT_TRUE(messaggi().isEmpty());
        tasto(f, Qt::Key_F11);
        EXPECT_FALSE(f.isVisible()) << messaggi().join(QLatin1Char('|')).toStdString();
    }));
    FrameHooks().ModificaAnagrafica();
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the card opened";
    // Trimmed like the value from colonna(), so that the two sides are compared on equal terms.
    EXPECT_EQ(colonna(QStringLiteral("frazione_r"), CF), incollato.left(35).trimmed());
    EXPECT_EQ(colonna(QStringLiteral("cogn_rag_s"), CF), QStringLiteral("ROSSI"));
    EXPECT_EQ(righe(QStringLiteral("au_2025")), 1);
}

// Without surname or company name the declaration could never be sent: "Salva" names the
// field as the supply's check does, writes nothing and leaves the card as it was, with
// the focus on the field to fill; filled, the card saves. On a person's card and a
// company's, saved before and new.
TEST_P(RegistryCard, ACardWithoutSurnameOrCompanyNameIsNotSaved)
{
    // An eleven-digit number in place of the sixteen-character personal code; it makes the card a
    // company's, with its own wording for the missing name.
    const QString piva = QStringLiteral("00743110157");
    esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome, frazione_r) values (?, ?, ?, ?)"),
                          {CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QStringLiteral("PRIMA")}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s) values (?, ?)"),
                          {piva, QStringLiteral("ALFA SRL")}));
    // The checks common to a refused save; prima is the first line of the message, which differs
    // between person and company. It reads the message list, so each refusal must be checked
    // before anything else empties it.
    const auto rifiutato = [&](TMaskForm& f, const QString& prima) {
        const QStringList visti = messaggi();
        ASSERT_EQ(visti.size(), 1) << visti.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(visti[0], prima + QStringLiteral("\r\nCampo: Cognome o denominazione\r\n\r\nSenza questo dato la "
                                                   "dichiarazione non può essere inviata: la scheda non è stata salvata."));
        EXPECT_TRUE(f.isVisible()) << "the refused save keeps the card";
        EXPECT_TRUE(f.QuadroModificato());
        EXPECT_EQ(QApplication::focusWidget(), campo(f, 102)->InputControl()) << "the field to fill has the focus";
        EXPECT_EQ(testo(f, 102), QString());
    };
    // cognomePrima is the stored name that must survive the refusal, cognome the one typed
    // afterwards; nome is empty for a company.
    struct Caso {
        QString codice, nome, messaggio, cognomePrima, cognome;
    };
    const Caso casi[] = {
        {CF, QStringLiteral("MARIO"), QStringLiteral("Manca il cognome nell'anagrafica unica."), QStringLiteral("ROSSI"),
         QStringLiteral("Rossi")},
        {piva, QString(), QStringLiteral("Manca la denominazione nell'anagrafica unica."), QStringLiteral("ALFA SRL"),
         QStringLiteral("Beta spa")},
    };
    for (const Caso& c : casi) {
        SCOPED_TRACE(c.codice.toStdString());
        PrgConf.Temp.CFModificaAU = c.codice;
        // Taken before the card opens, because the two rows differ: the person's holds "PRIMA" and
        // the company's was inserted without a value.
        const QString frazione = colonna(QStringLiteral("frazione_r"), c.codice);
        ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
            messaggi();
            // A second field is changed as well, so the refusal can be shown to write neither of
            // the two.
            scrivi(f, 220, QStringLiteral("Dopo"));
            // An empty text makes the helper press Delete on the selected name.
            incolla(f, 102, QString());
            salva(f);
            rifiutato(f, c.messaggio);
            EXPECT_EQ(testo(f, 103), c.nome);
            EXPECT_EQ(testo(f, 220), QStringLiteral("DOPO")) << "what was typed stays";
            EXPECT_EQ(colonna(QStringLiteral("cogn_rag_s"), c.codice), c.cognomePrima) << "nothing written";
            EXPECT_EQ(colonna(QStringLiteral("frazione_r"), c.codice), frazione) << "nothing written";
            // Typed without setting the focus or clearing first: the refusal has already left the
            // cursor in the empty field.
            QTest::keyClicks(campo(f, 102)->InputControl(), c.cognome);
            tasto(f, Qt::Key_F11);
            EXPECT_FALSE(f.isVisible()) << messaggi().join(QLatin1Char('|')).toStdString();
        }));
        FrameHooks().ModificaAnagrafica();
        EXPECT_TRUE(ui->dialogScripts.empty()) << "the card opened";
        // "Beta spa" is stored as "BETA SPA", so the new value went through the field's conversion
        // to capitals.
        EXPECT_EQ(colonna(QStringLiteral("cogn_rag_s"), c.codice), c.cognome.toUpper());
        EXPECT_EQ(colonna(QStringLiteral("frazione_r"), c.codice), QStringLiteral("DOPO"));
    }

    // a new card: the name alone is not enough
    esegui(QStringLiteral("delete from au_2025"));
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        EXPECT_EQ(f.CurrKey1, CF);
        scrivi(f, 103, QStringLiteral("Mario"));
        messaggi();
        salva(f);
        rifiutato(f, QStringLiteral("Manca il cognome nell'anagrafica unica."));
        EXPECT_EQ(testo(f, 103), QStringLiteral("MARIO"));
        // The birth date is filled from the code although the surname is still missing, so a card
        // full of derived data can still be refused.
        EXPECT_EQ(testo(f, 104), QStringLiteral("01/01/1980"));
        EXPECT_EQ(righe(QStringLiteral("au_2025")), 0) << "nothing written";
        QTest::keyClicks(campo(f, 102)->InputControl(), QStringLiteral("Rossi"));
        tasto(f, Qt::Key_F11);
        EXPECT_FALSE(f.isVisible()) << messaggi().join(QLatin1Char('|')).toStdString();
    }));
    nuovoCodice({CF});
    ASSERT_TRUE(ApriAnagraficaUnica());
    EXPECT_TRUE(ui->dialogScripts.empty());
    EXPECT_EQ(colonna(QStringLiteral("cogn_rag_s"), CF), QStringLiteral("ROSSI"));
    EXPECT_EQ(colonna(QStringLiteral("nome"), CF), QStringLiteral("MARIO"));
}

// A company name pasted with a tab and a line break, as another program copies it, is
// stored on one line with spaces between its words: on a card saved before and on a new
// one, through "Salva".
TEST_P(RegistryCard, PastedTabsAndLineBreaksAreStoredAsSpaces)
{
    // One company code is used for both passes, first as an existing row and then, after the
    // deletion, as a new one.
    const QString piva = QStringLiteral("00743110157");
    const QString incollato = QStringLiteral("ALFA\tSRL\nUNIPERSONALE");
    const QString atteso = QStringLiteral("ALFA SRL UNIPERSONALE");
    // Shared by the saved and the new card, so the two paths are held to the same result.
    const auto incollaESalva = [&](TMaskForm& f) {
        messaggi();
        incolla(f, 102, incollato);
        // The two characters of the line break must give a single space: "BOSCO\r\nDI" is later
        // expected as "BOSCO DI".
        incolla(f, 220, QStringLiteral("LOC. BOSCO\r\nDI SOTTO"));
        EXPECT_EQ(qobject_cast<QLineEdit*>(campo(f, 102)->InputControl())->text(), atteso) << "shown on one line";
        // "Salva" keeps the card open, which lets the next checks see the value after the save;
        // the helper then closes the card.
        salva(f);
        EXPECT_TRUE(f.isVisible());
        EXPECT_FALSE(f.QuadroModificato()) << messaggi().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(testo(f, 102), atteso) << "read back into the card";
    };
    esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s) values (?, ?)"),
                          {piva, QStringLiteral("ALFA SRL")}));
    PrgConf.Temp.CFModificaAU = piva;
    ui->dialogScripts.push_back(sullaMaschera(incollaESalva));
    FrameHooks().ModificaAnagrafica();
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the card opened";

    // Removes the first pass's row, so the single row counted at the end can only come from the
    // new card.
    esegui(TIstruzioneSQL(QStringLiteral("delete from au_2025 where key1 = ?"), {piva}));
    ui->dialogScripts.push_back(sullaMaschera(incollaESalva));
    nuovoCodice({piva});
    ASSERT_TRUE(ApriAnagraficaUnica());
    EXPECT_TRUE(ui->dialogScripts.empty());

    EXPECT_EQ(righe(QStringLiteral("au_2025")), 1);
    // Read without colonna(), whose trimming would hide a blank stored before or after the name.
    const QVariant grezzo = valore(TIstruzioneSQL(QStringLiteral("select cogn_rag_s from au_2025 where key1 = ?"), {piva}));
    EXPECT_EQ(grezzo.toString(), atteso) << "stored as shown, nothing around it";
    EXPECT_EQ(colonna(QStringLiteral("frazione_r"), piva), QStringLiteral("LOC. BOSCO DI SOTTO"));
}

// "Data di nascita" with "Disabilita controllo limiti" on: a date that does not exist is
// refused on leaving and by every way to save, with no "Continua"; the stored date and the
// rest of the card stay as they were.
TEST_P(RegistryCard, WithTheLimitChecksOffABirthDateThatDoesNotExistIsNeverStored)
{
    esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome, datanascit, frazione_r) "
                                         "values (?, ?, ?, ?, ?)"),
                          {CF, QStringLiteral("ROSSI"), QStringLiteral("MARIO"), QDate(1980, 1, 1),
                           QStringLiteral("PRIMA")}));
    // Reads the column as a date and not as text, so the comparison does not depend on how a date
    // is formatted.
    const auto nascita = [this] {
        return valore(TIstruzioneSQL(QStringLiteral("select datanascit from au_2025 where key1 = ?"), {CF})).toDate();
    };
    // This switch lets an operator keep a value outside its limits by answering a question; the
    // test shows that a date that does not exist gets no such way out.
    PrgConf.Impostazioni.DisabilitaControlloLimiti = true;
    PrgConf.Temp.CFModificaAU = CF;
    ui->dialogScripts.push_back(sullaMaschera([&](TMaskForm& f) {
        TMaskObj* data = campo(f, 104);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(testo(f, 104), QStringLiteral("01/01/1980"));
        // A valid change in another field, to show that a refused save does not write the good
        // part of the card either.
        scrivi(f, 220, QStringLiteral("Dopo"));
        messaggi();
        // The count so far is the baseline; a higher one later would mean that the operator was
        // offered a choice.
        const int domande = ui->count(QStringLiteral("question"));
        // Two mouse clicks and two keys. The buttons leave the focus in the date field while the
        // save starts, so the field's own check on leaving cannot be relied upon there.
        const struct {
            const char* nome;
            std::function<void()> salva;
        } modi[] = {
            {"Salva", [&] { clicca(f, bmSalva); }},
            {"Salva ed esci", [&] { clicca(f, bmSalvaEdEsci); }},
            {"F10", [&] { tasto(f, Qt::Key_F10); }},
            {"F11", [&] { tasto(f, Qt::Key_F11); }},
        };
        for (const auto& m : modi) {
            SCOPED_TRACE(m.nome);
            // Writing the date also tries to leave the field, which gives the first refusal. The
            // message list is emptied before saving, so the second refusal is counted apart.
            scrivi(f, 104, QStringLiteral("31/02/1980"));
            QStringList visti = messaggi();
            ASSERT_EQ(visti.size(), 1) << visti.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(visti[0].startsWith(QStringLiteral("Formato data non valido"))) << visti[0].toStdString();
            EXPECT_EQ(QApplication::focusWidget(), data->InputControl()) << "the field keeps the focus";
            // The save must refuse on its own and also name the field, which the check above did
            // not require of the message on leaving.
            m.salva();
            visti = messaggi();
            ASSERT_EQ(visti.size(), 1) << visti.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(visti[0].startsWith(QStringLiteral("Formato data non valido"))) << visti[0].toStdString();
            EXPECT_TRUE(visti[0].contains(QStringLiteral("Campo: Data di nascita"))) << visti[0].toStdString();
            EXPECT_EQ(ui->count(QStringLiteral("question")), domande) << "no \"Continua\"";
            EXPECT_TRUE(f.isVisible()) << "the refused save keeps the card";
            // Read from the control itself: the wrong text must stay as typed for the operator to
            // correct, not be blanked or replaced by the stored date.
            EXPECT_EQ(qobject_cast<QLineEdit*>(data->InputControl())->text(), QStringLiteral("31/02/1980"));
            EXPECT_EQ(QApplication::focusWidget(), data->InputControl()) << "the field to correct has the focus";
            EXPECT_EQ(nascita(), QDate(1980, 1, 1)) << "nothing written";
            EXPECT_EQ(colonna(QStringLiteral("frazione_r"), CF), QStringLiteral("PRIMA")) << "nothing written";
        }
        // corrected, the card saves
        scrivi(f, 104, QStringLiteral("01/01/1980"));
        tasto(f, Qt::Key_F11);
        EXPECT_FALSE(f.isVisible()) << messaggi().join(QLatin1Char('|')).toStdString();
    }));
    FrameHooks().ModificaAnagrafica();
    // Reset after the service returns, because the card needs the switch on for as long as its
    // script runs.
    PrgConf.Impostazioni.DisabilitaControlloLimiti = false;
    EXPECT_TRUE(ui->dialogScripts.empty()) << "the card opened";
    EXPECT_EQ(nascita(), QDate(1980, 1, 1));
    // The change refused four times is stored once the date is right, so the refusals lost nothing
    // of what was typed.
    EXPECT_EQ(colonna(QStringLiteral("frazione_r"), CF), QStringLiteral("DOPO"));
    EXPECT_EQ(righe(QStringLiteral("au_2025")), 1);
}
