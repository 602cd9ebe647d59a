// The telematic register on both engines: numbering per application code, the writers
// by file name, the stamps on the declarants' rows, and the register window.

#include "database/DefinizioniSupport.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "telematic/LibIntermediarioAttivo.h"
#include "mainwindow/LibMenuComune.h"
#include "telematic/LibFileTelematicoForm.h"
#include "telematic/LibRegTelForm.h"
#include "telematic/LibServiziTelematici.h"
#include "telematic/RegistroTelematici.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// Sets up one database test per case with program code QRT, return 3 and one active intermediary,
// so the register functions under test find a complete session. The tests write through those
// functions and read the result back with plain SQL through riga and campoDichiarante, which keeps
// the check independent of the code being checked. Rows that the writers would not produce, such
// as those of another program, are inserted directly. Session data and hooks are globals shared
// with the tested code, which is why SetUp fills them and TearDown clears several of them.
class RegistroTest : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the set-up would go on over a half-built environment.
        if (HasFatalFailure())
            return;
        consegna(QStringLiteral("definizioni"));
        // the program's own intermediaries and register tables, in place of the fixtures' small ones
        for (const QString& nome : {QStringLiteral("tel-fornitori-v12.res"), QStringLiteral("tel-fornitori-v12.msk"),
                                   QStringLiteral("tel-2025-registro.res")}) {
            // QFile::copy refuses to overwrite an existing file and returns false, so the
            // fixture's copy has to go first.
            QFile::remove(importa + nome);
            ASSERT_TRUE(QFile::copy(testsupport::FixturesDir() + QStringLiteral("/../../data/") + nome, importa + nome));
        }
        // Comes after the copies, so that the start finds the program's own tables already in the
        // import folder. The collected messages are printed when it fails.
        ASSERT_TRUE(avvio(QStringLiteral("PROVA-2025.INF"))) << messaggi().join(QLatin1Char('\n')).toStdString();
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        PrgConf.SelDich.IdRes = 3;
        IntermediarioAttivoCodFisc = QStringLiteral("BNCLGU70B02F205F");
        // Every helper splices this name into its SQL, so an empty one stops the test here instead
        // of surfacing later as a broken statement.
        tabella = NomeTabellaRegistroTelematici();
        ASSERT_FALSE(tabella.isEmpty());
    }
    void TearDown() override
    {
        AzzeraIntermediarioAttivo();
        PrgConf.Definitiva.Valore = false;
        // The Carnelis hooks are globals, and one test installs a lambda that captures a local
        // list by reference. Clearing them here, which googletest does even after a failed
        // assertion, keeps later tests from calling into a list that no longer exists.
        GetPathCarnelisHook = nullptr;
        EsportaFileInCarnelisHook = nullptr;
        PrgConf.Dirs.Telematici.clear();
        DefinizioniTest::TearDown();
    }

    // The register columns of the row with that file name, exactly.
    QStringList riga(const QString& nomeFile)
    {
        // The order of these columns fixes the indexes used by the tests: 0 key1, 1 key2, 2
        // intermed, 3 dtcreazion, 4 stcontroll, 5 dtinvio, 6 dtricevuta, 7 protocollo, 8 stato. A
        // new column belongs at the end, and even there it lengthens the lists compared whole or
        // through mid(4).
        TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("key1"), QStringLiteral("key2"), QStringLiteral("intermed"),
                                              QStringLiteral("dtcreazion"), QStringLiteral("stcontroll"),
                                              QStringLiteral("dtinvio"), QStringLiteral("dtricevuta"),
                                              QStringLiteral("protocollo"), QStringLiteral("stato")})
                                   + SQLFrom(tabella)
                                   + SQLWhere(SQLCondizioneTesto(QStringLiteral("nomefile"), opUguale, nomeFile)));
        // Stays empty when no row matches. value(n) on it then gives an empty string, so a
        // comparison with an empty value does not by itself prove that the row exists.
        QStringList r;
        if (q && q->RecordCount() > 0)
            for (int i = 0; i < q->FieldCount(); ++i)
                r << q->Fields(i).AsString();
        if (q)
            ChiudiDataSet(q);
        return r;
    }
    // Inserts directly under key1 ABC, because MemorizzaRegistroTelematici files its rows under
    // the running program's code. It returns void, as the ASSERT macros require.
    void altraApplicazione(const QString& nomeFile, int progressivo)
    {
        ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into ") + tabella
                                                 + QStringLiteral(" (key1, key2, nomefile, stcontroll) values (?, ?, ?, ?)"),
                                             {QStringLiteral("ABC"), progressivo, nomeFile, QStringLiteral("CONTROLLATO")})));
    }
    void colonneDichiaranti()
    {
        // The empty default makes a row inserted without these columns read back as an empty
        // string. Ten characters are just enough for a date such as 20/03/2025.
        for (const char* c : {"key5", "key16", "key17", "key20", "key97", "key98"})
            ASSERT_TRUE(EseguiSQL(QStringLiteral("alter table prova_fronte add ") + QString::fromLatin1(c)
                                  + QStringLiteral(" varchar(10) default ''")));
    }
    QString campoDichiarante(const QString& cf, const QString& colonna)
    {
        // A column name cannot be a bound parameter, so it is concatenated, while the tax code is
        // bound.
        return valore(TIstruzioneSQL(QStringLiteral("select ") + colonna + QStringLiteral(" from prova_fronte where key1 = ?"),
                                     {cf}))
            .toString();
    }

    QString tabella;
    // Taken anew for each test, since googletest builds a fresh fixture every time. It is the
    // value expected as creation date and, after an export, as send date.
    const QString oggi = DateToStr(QDate::currentDate());
};
DZ_DB_TEST_SUITE(RegistroTest);

} // namespace

TEST_P(RegistroTest, NumerazionePerApplicazioneERicercaPerNome)
{
    // With no rows for this program the last number is 0, so the first file gets 1.
    EXPECT_EQ(GetUltimoProgressivoRegistroTelematici(), 0);
    altraApplicazione(QStringLiteral("ABC0007.tel"), 7);
    EXPECT_EQ(GetUltimoProgressivoRegistroTelematici(), 0) << "another program's files do not count";

    // The folder is dropped and the number comes from the name: QRT0001.tel is stored with key2
    // equal to 1. The next call passes a bare name and must work the same way.
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("/dati/Telematici Non controllati/QRT0001.tel")));
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("QRT0002.tel")));
    EXPECT_EQ(GetUltimoProgressivoRegistroTelematici(), 2);
    // A new row carries code, number, intermediary, today's date and the state still to be
    // checked. The last four columns stay empty until the file is sent and its receipt read.
    EXPECT_EQ(riga(QStringLiteral("QRT0001.tel")),
              QStringList({QStringLiteral("QRT"), QStringLiteral("1"), QStringLiteral("BNCLGU70B02F205F"), oggi,
                           QStringLiteral("DA CONTROLLARE"), QString(), QString(), QString(), QString()}));
    EXPECT_EQ(riga(QStringLiteral("QRT0002.tel")).value(1), QStringLiteral("2"));

    // A path with backslashes must also be cut down to its file name, whatever platform the test
    // runs on.
    EXPECT_TRUE(EsisteFileNelRegistroTelematici(QStringLiteral("C:\\altro\\QRT0001.tel")));
    EXPECT_TRUE(EsisteFileNelRegistroTelematici(QStringLiteral("ABC0007.tel"))) << "any application code";
    EXPECT_FALSE(EsisteFileNelRegistroTelematici(QStringLiteral("QRT0003.tel")));
}

TEST_P(RegistroTest, ScrittoriPerNomeFile)
{
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("QRT0001.tel")));
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("QRT0002.tel")));
    altraApplicazione(QStringLiteral("ABC0007.tel"), 7);
    // The number of messages shown so far. Comparing it again after the failed lookup proves that
    // none of the calls in between spoke to the user.
    const size_t mostrati = ui->shown.size();

    // Folder and letter case are ignored: /tmp/qrt0001.TEL finds the row of QRT0001.tel.
    EXPECT_TRUE(MemorizzaDataControlloNelRegistroTelematici(QStringLiteral("/tmp/qrt0001.TEL"),
                                                            QString::fromLatin1(STATO_PRESENZA_ERRORI)));
    EXPECT_EQ(riga(QStringLiteral("QRT0001.tel")).value(4), QStringLiteral("PRESENZA ERRORI"));
    // Finds the row by name although its key1 is ABC, and sets both the state and the send date,
    // hence the two columns taken by mid(4, 2).
    EXPECT_TRUE(MemorizzaEsportazioneNelRegistroTelematici(QStringLiteral("ABC0007.tel")));
    EXPECT_EQ(riga(QStringLiteral("ABC0007.tel")).mid(4, 2), QStringList({QStringLiteral("ESPORTATO IN CARNELIS"), oggi}));
    // A name without extension is accepted too and finds QRT0002.tel.
    EXPECT_TRUE(MemorizzaDataInvioNelRegistroTelematici(QStringLiteral("QRT0002"), QStringLiteral("15/03/2025")));
    EXPECT_EQ(riga(QStringLiteral("QRT0002.tel")).value(5), QStringLiteral("15/03/2025"));

    EXPECT_FALSE(MemorizzaDataControlloNelRegistroTelematici(QStringLiteral("QRT0009.tel"),
                                                             QString::fromLatin1(STATO_CONTROLLATO)));
    EXPECT_EQ(ui->shown.size(), mostrati) << "an unknown name writes nothing and says nothing";

    // With true as last argument the match is loose: the blanks are trimmed and the .rel name
    // finds the .tel row. The outcome is stored in capitals, and the check state written earlier
    // stays as it was.
    EXPECT_TRUE(ScriviRegistroRicevuta(QStringLiteral("  QRT0001.rel "), QStringLiteral("25031012345678901"),
                                       QStringLiteral("10/03/2025"), QStringLiteral("File accolto"),
                                       QStringLiteral("11/03/2025"), true));
    EXPECT_EQ(riga(QStringLiteral("QRT0001.tel")).mid(4),
              QStringList({QStringLiteral("PRESENZA ERRORI"), QStringLiteral("10/03/2025"), QStringLiteral("11/03/2025"),
                           QStringLiteral("25031012345678901"), QStringLiteral("FILE ACCOLTO")}));
    // With false the same kind of name is refused, since qrt0002 differs from QRT0002.tel in case
    // and extension. The outcome column checked next must therefore still be empty.
    EXPECT_FALSE(ScriviRegistroRicevuta(QStringLiteral("qrt0002"), QStringLiteral("1"), QStringLiteral("10/03/2025"),
                                        QStringLiteral("FILE RESPINTO"), QStringLiteral("11/03/2025"), false))
        << "the archive import matches the name exactly";
    EXPECT_EQ(riga(QStringLiteral("QRT0002.tel")).value(8), QString());
}

TEST_P(RegistroTest, TargaEFirme)
{
    // Must run before the inserts, because the first one already names key5 and key20.
    colonneDichiaranti();
    const QString cf = QStringLiteral("RSSMRA80A01H501U");
    const QString altro = QStringLiteral("VRDGPP70A01F205V");
    // The first declarant has key5 and key20 filled and the second has neither. The different
    // results below rest on this contrast.
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into prova_fronte (key1, key5, key20) values (?, ?, ?)"),
                                         {cf, QStringLiteral("01/02/2025"), QStringLiteral("X")})));
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into prova_fronte (key1) values (?)"), {altro})));

    // This declarant is accepted a few lines further on, so the refusal here can only come from
    // the definitive flag being off.
    EXPECT_FALSE(MemorizzaTarga(cf, false, QStringLiteral("20/03/2025"))) << "not a definitive print";
    PrgConf.Definitiva.Valore = true;
    EXPECT_FALSE(MemorizzaTarga(QString(), false, QStringLiteral("20/03/2025")));
    EXPECT_FALSE(MemorizzaTarga(altro, false, QStringLiteral("20/03/2025"))) << "not verified";
    EXPECT_EQ(campoDichiarante(altro, QStringLiteral("key98")), QString());
    // The lower-case code still finds the row. The second argument picks the column: false writes
    // key98, true writes key97.
    EXPECT_TRUE(MemorizzaTarga(cf.toLower(), false, QStringLiteral("20/03/2025")));
    EXPECT_TRUE(MemorizzaTarga(cf, true, QStringLiteral("T1")));
    EXPECT_EQ(campoDichiarante(cf, QStringLiteral("key98")), QStringLiteral("20/03/2025"));
    EXPECT_EQ(campoDichiarante(cf, QStringLiteral("key97")), QStringLiteral("T1"));

    // The result is 0 in all three calls, even for a code with no row, so it says nothing about
    // whether something was signed. Only the columns read below show that.
    EXPECT_EQ(firma(cf, true, false), 0);
    EXPECT_EQ(firma(altro, true, false), 0);
    EXPECT_EQ(firma(QStringLiteral("NONESISTE000000X"), true, false), 0);
    EXPECT_EQ(campoDichiarante(cf, QStringLiteral("key16")) + campoDichiarante(cf, QStringLiteral("key17")),
              QStringLiteral("XX"));
    // The separator tells the two columns apart: "X|" means key16 is set and key17 is empty, where
    // a plain "X" could be either.
    EXPECT_EQ(campoDichiarante(altro, QStringLiteral("key16")) + QLatin1Char('|')
                  + campoDichiarante(altro, QStringLiteral("key17")),
              QStringLiteral("X|")) << "no engagement date: only the declaration's signature";
}

TEST_P(RegistroTest, FinestraSalvaSoloLeModifiche)
{
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("QRT0001.tel")));
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("QRT0002.tel")));
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("QRT0003.tel")));
    // This fourth row makes the count of 3 meaningful, since a window loading the whole table
    // would show 4.
    altraApplicazione(QStringLiteral("ABC0007.tel"), 7);

    TRegTelForm form;
    form.Carica();
    ASSERT_EQ(form.TreeListReg->topLevelItemCount(), 3) << "only this program's files";
    EXPECT_EQ(form.TestoStato->text(), QStringLiteral("Totale: 3"));
    EXPECT_TRUE(form.TreeListReg->isColumnHidden(TRegTelForm::colSelezione)) << "no sender program installed";
    EXPECT_TRUE(form.BarSelezione->isHidden());
    EXPECT_TRUE(form.ButtonEsportaCarnelis->isHidden());
    EXPECT_TRUE(form.TreeListReg->isColumnHidden(TRegTelForm::colKey1));
    // The visual index is the position on screen, which can differ from the column's number in the
    // enum: the protocol is shown last.
    EXPECT_EQ(form.TreeListReg->header()->visualIndex(TRegTelForm::colProtocollo), TRegTelForm::NUM_COLONNE - 1);

    // meanwhile a receipt is read on another workstation, and a row is deleted there
    ASSERT_TRUE(ScriviRegistroRicevuta(QStringLiteral("QRT0001.rel"), QStringLiteral("P1"), QStringLiteral("10/03/2025"),
                                       QStringLiteral("FILE ACCOLTO"), QStringLiteral("11/03/2025"), true));
    // Done after Carica, so the window still shows QRT0002 and still has empty receipt columns for
    // QRT0001. Saving whole rows from the window would wipe the receipt just written.
    ASSERT_TRUE(EseguiSQL(TIstruzioneSQL(QStringLiteral("delete from ") + tabella + QStringLiteral(" where nomefile = ?"),
                                         {QStringLiteral("QRT0002.tel")})));

    // Items 0, 1 and 2 are QRT0001, QRT0002 and QRT0003. One cell is changed in each, and in the
    // first it is a column the receipt did not touch.
    form.TreeListReg->topLevelItem(0)->setText(TRegTelForm::colStatoControllo, QStringLiteral("CONTROLLATO"));
    form.TreeListReg->topLevelItem(1)->setText(TRegTelForm::colStatoControllo, QStringLiteral("CONTROLLATO"));
    form.TreeListReg->topLevelItem(2)->setText(TRegTelForm::colEsito, QStringLiteral("FILE RESPINTO"));
    form.ButtonSalva->click();

    EXPECT_EQ(riga(QStringLiteral("QRT0001.tel")).mid(4),
              QStringList({QStringLiteral("CONTROLLATO"), QStringLiteral("10/03/2025"), QStringLiteral("11/03/2025"),
                           QStringLiteral("P1"), QStringLiteral("FILE ACCOLTO")}))
        << "the receipt written meanwhile is kept";
    // The third row is saved although the second no longer exists, so a missing record does not
    // stop the rest.
    EXPECT_EQ(riga(QStringLiteral("QRT0003.tel")).value(8), QStringLiteral("FILE RESPINTO"));
    QStringList testi;
    for (const auto& s : ui->shown)
        testi << s.text;
    // Exactly one complaint, for the deleted row. The closing message must still come last.
    EXPECT_TRUE(testi.filter(QStringLiteral("Record non trovato:")).size() == 1) << testi.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(testi.last().contains(QStringLiteral("Operazione completata")));
}

TEST_P(RegistroTest, FinestraDateMinimeESelezioneCarnelis)
{
    // The trailing slash is needed because file names are appended directly to this path.
    const QString cartellaTel = cartella.path() + QStringLiteral("/Telematici/");
    QDir().mkpath(cartellaTel);
    PrgConf.Dirs.Telematici = cartellaTel;
    QStringList esportati;
    GetPathCarnelisHook = [] { return QStringLiteral("/opt/carnelis/"); };
    // Stands in for the sender program: it notes the path received and marks the register row as
    // exported, which the window must then show.
    EsportaFileInCarnelisHook = [&](const QString& nome) {
        esportati << nome;
        return MemorizzaEsportazioneNelRegistroTelematici(nome);
    };
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("QRT0001.tel")));
    ASSERT_TRUE(MemorizzaRegistroTelematici(QStringLiteral("QRT0002.tel")));
    // Only QRT0002 gets a file on disk, and an empty one is enough. QRT0001 stays in the register
    // without a file, to exercise the error path of the export.
    QFile f(cartellaTel + QStringLiteral("QRT0002.tel"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    TRegTelForm form;
    form.Carica();
    ASSERT_EQ(form.TreeListReg->topLevelItemCount(), 2);
    EXPECT_FALSE(form.TreeListReg->isColumnHidden(TRegTelForm::colSelezione));
    EXPECT_FALSE(form.ButtonEsportaCarnelis->isEnabled());
    QTreeWidgetItem* primo = form.TreeListReg->topLevelItem(0);
    primo->setCheckState(TRegTelForm::colSelezione, Qt::Checked);
    EXPECT_TRUE(form.ButtonEsportaCarnelis->isEnabled());
    primo->setCheckState(TRegTelForm::colSelezione, Qt::Unchecked);
    EXPECT_FALSE(form.ButtonEsportaCarnelis->isEnabled()) << "unchecking the last one disables it";
    // Leaves both rows checked, and the export further down relies on that.
    form.ButtonSelTutti->click();
    EXPECT_TRUE(form.ButtonEsportaCarnelis->isEnabled());

    // dates typed in the send date column
    QAbstractItemDelegate* delegato = form.TreeListReg->itemDelegate();
    const QModelIndex dataInvio = form.TreeListReg->model()->index(1, TRegTelForm::colDataInvio);
    struct Caso {
        const char* scritto;
        const char* atteso;
    };
    // The cases run in order on the same cell, so a refused entry is recognised by the previous
    // value staying there. 15/01/2025 is stored, then 31/12/2024, too early, and xx, not a date,
    // both leave it unchanged. An empty text is accepted and clears the cell.
    const Caso casi[] = {{"15/01/2025", "15/01/2025"}, {"31/12/2024", "15/01/2025"}, {"xx", "15/01/2025"}, {"", ""}};
    for (const Caso& c : casi) {
        QLineEdit editor;
        editor.setText(QString::fromLatin1(c.scritto));
        // Calling the delegate directly with a loose editor tests the validation without opening
        // an editor in the window.
        delegato->setModelData(&editor, form.TreeListReg->model(), dataInvio);
        EXPECT_EQ(dataInvio.data().toString(), QString::fromLatin1(c.atteso)) << c.scritto;
    }
    EXPECT_EQ(delegato->createEditor(form.TreeListReg, {}, form.TreeListReg->model()->index(0, TRegTelForm::colNomeFile)),
              nullptr) << "the file name is read-only";

    const size_t mostrati = ui->shown.size();
    form.ButtonEsportaCarnelis->click();
    EXPECT_EQ(esportati, QStringList({cartellaTel + QStringLiteral("QRT0002.tel")}));
    // Fatal, because the next lines index the list. The first new message must be the one about
    // the missing file, and at least one more follows it.
    ASSERT_GE(ui->shown.size(), mostrati + 2);
    EXPECT_TRUE(ui->shown[mostrati].text.contains(QStringLiteral("Errore file non trovato")));
    EXPECT_TRUE(ui->shown[mostrati].text.contains(cartellaTel + QStringLiteral("QRT0001.tel")));
    EXPECT_EQ(riga(QStringLiteral("QRT0002.tel")).value(4), QStringLiteral("ESPORTATO IN CARNELIS"));
    // The row is fetched again by position instead of through a pointer kept from before the
    // export, since a reload may replace the items.
    ASSERT_EQ(form.TreeListReg->topLevelItemCount(), 2);
    EXPECT_EQ(form.TreeListReg->topLevelItem(1)->text(TRegTelForm::colStatoControllo),
              QStringLiteral("ESPORTATO IN CARNELIS")) << "reloaded";
}

TEST_P(RegistroTest, ComandiComuniApronoLeFinestreTelematiche)
{
    // Starts with no handlers installed, so each command must give a reason for being unavailable.
    // After the installation the same reasons must be empty.
    ResetComandiComuni();
    const QList<int> comandi{MENU_REGISTRO_TELEMATICO, MENU_VISUALIZZATORE_TELEMATICO, MENU_STAMPA_FILE_TELEMATICO,
                             MENU_UNIONE_TELEMATICI};
    for (int id : comandi)
        EXPECT_FALSE(MotivoComandoNonDisponibile(id).isEmpty()) << id;
    InstallaServiziTelematici();
    for (int id : comandi)
        EXPECT_TRUE(MotivoComandoNonDisponibile(id).isEmpty()) << id;

    QStringList aperte;
    // Recognises each window by its actual type and closes it as cancelled. A dialog of another
    // type adds nothing, so the final list would come out short.
    const auto registra = [&aperte](QDialog& d) {
        if (dynamic_cast<TRegTelForm*>(&d))
            aperte << QStringLiteral("registro");
        else if (dynamic_cast<TDisplayTelematicoForm*>(&d))
            aperte << QStringLiteral("visualizzatore");
        else if (dynamic_cast<TaduniscifilesForm*>(&d))
            aperte << QStringLiteral("unione");
        return int(QDialog::Rejected);
    };
    // One script for each dialog opened below. The print command needs none, because it begins
    // with a file choice, which is recorded separately.
    for (int i = 0; i < 3; ++i)
        ui->dialogScripts.push_back(registra);
    EseguiMenuComune(MENU_REGISTRO_TELEMATICO);
    EseguiMenuComune(MENU_VISUALIZZATORE_TELEMATICO);
    EseguiMenuComune(MENU_UNIONE_TELEMATICI);
    EXPECT_EQ(aperte, (QStringList{"registro", "visualizzatore", "unione"}));
    // the print starts from the choice of the file
    EseguiMenuComune(MENU_STAMPA_FILE_TELEMATICO);
    const auto* scelta = ui->last(QStringLiteral("file"));
    ASSERT_NE(scelta, nullptr);
    EXPECT_EQ(scelta->title, QStringLiteral("Apri file telematico..."));
    // The installed commands are global, so they are removed again for the tests that follow.
    ResetComandiComuni();
}
