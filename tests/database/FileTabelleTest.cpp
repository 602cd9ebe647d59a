// The import folder at start-up: stored files, system tables, declaration tables with
// their indexes and the product's events; unchanged files not stored again; a changed
// layout rebuilt with every row kept, or left whole when the rebuild fails.

#include "database/DefinizioniSupport.h"

#include "frame/LibGlobals.h"
#include "frame/LibHandleEvent.h"

#include <QDir>
#include <QFile>
#include <set>

namespace {

QByteArray leggiFixture(const QString& percorso)
{
    // A fixture that can't be read gives an empty array, not an error, so a caller should check
    // for that before comparing with it.
    QFile f(testsupport::FixturesDir() + QLatin1Char('/') + percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Adds nothing of its own: the folder, the start-up, the event record and the helpers come from
// DefinizioniTest. The separate name gives these tests their own suite.
class FileTabelle : public DefinizioniTest {};
DZ_DB_TEST_SUITE(FileTabelle);

TEST_P(FileTabelle, ImportFolderGivesFilesSystemTablesDeclarationTablesAndEvents)
{
    consegna(QStringLiteral("definizioni"));
    consegnaFile(QStringLiteral("vecchio.txt"), "da togliere", QDateTime::currentDateTime());
    consegnaFile(QStringLiteral("Dati-Tabella.xml"), "<xml/>", QDateTime::currentDateTime());

    ASSERT_TRUE(avvio(QStringLiteral("Prova-2025.inf"))) << messaggi().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(fileInImportazione(), QStringList{QStringLiteral("Dati-Tabella.xml")})
        << "stored files and text files leave the folder; data files stay for their loader";

    // Stored under their lower-case names, found whatever the case asked.
    for (const char* nome : {"PROVA-2025.INF", "prova-fronte.res", "PROVA-FRONTE.RES", "Prova-Fronte.Msk", "trace.res"})
        EXPECT_TRUE(EsisteFileTabella(QString::fromLatin1(nome))) << nome;
    EXPECT_FALSE(EsisteFileTabella(QStringLiteral("manca.res")));
    // The single row also shows that the name given to avvio() in mixed case was stored in lower
    // case.
    EXPECT_EQ(valore(QStringLiteral("select key1 from tbl_file_inf")).toString(), QStringLiteral("prova-2025.inf"));
    EXPECT_TRUE(FileTabellaToMemIni(QStringLiteral("PROVA-2025.INF"))->sectionExists(QStringLiteral("120")));
    // A missing file gives an empty object and not a null one, since the result is used here
    // without a check.
    EXPECT_TRUE(FileTabellaToMemIni(QStringLiteral("manca.ini"))->isEmpty());

    // A binary template comes back byte for byte, wherever it is asked for.
    const QByteArray pdf = leggiFixture(QStringLiteral("definizioni/modello-prova.pdf"));
    // Without this an unreadable fixture would compare equal to an empty answer.
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_EQ(FileTabellaToBytes(QStringLiteral("MODELLO-PROVA.PDF")), pdf);
    // Three kinds of destination: an empty one means the temp folder, one ending in a slash keeps
    // the file's own name in that folder, and any other is the full path of the copy. The loop
    // below looks for the three results in that order.
    ASSERT_TRUE(FileTabellaToFile(QStringLiteral("modello-prova.pdf"), QString()));
    ASSERT_TRUE(FileTabellaToFile(QStringLiteral("modello-prova.pdf"), cartella.path() + QStringLiteral("/")));
    ASSERT_TRUE(FileTabellaToFile(QStringLiteral("modello-prova.pdf"), cartella.path() + QStringLiteral("/copia.pdf")));
    for (const QString& f : {temp + QStringLiteral("modello-prova.pdf"), cartella.path() + QStringLiteral("/modello-prova.pdf"),
                             cartella.path() + QStringLiteral("/copia.pdf")}) {
        QFile letto(f);
        ASSERT_TRUE(letto.open(QIODevice::ReadOnly)) << f.toStdString();
        EXPECT_EQ(letto.readAll(), pdf) << f.toStdString();
    }
    messaggi();
    EXPECT_FALSE(FileTabellaToFile(QStringLiteral("manca.pdf"), QString()));
    EXPECT_TRUE(messaggi().join(QString()).contains(QStringLiteral("File manca.pdf non trovato")));

    // System tables and their indexes.
    for (const char* t : {"tbl_file_inf", "tbl_file_res", "tbl_file_msk", "tbl_file_gen", "tbl_impostazioni_2025",
                          "tbl_app_version", "tbl_info_pc", "tbl_elencoimm"}) {
        // The same rule for each system table: the index is named after it, with _idx at the end.
        EXPECT_TRUE(db->EsisteTabella(QString::fromLatin1(t), false)) << t;
        EXPECT_TRUE(esisteIndice(QString::fromLatin1(t) + QStringLiteral("_idx"))) << t;
    }
    EXPECT_EQ(colonne(QStringLiteral("tbl_impostazioni_2025")),
              (QStringList{"key1", "key2", "applicazione", "utente", "identificativo", "valore", "info", "reserved"}));

    // Every declaration table, in its definition's column order, with its index.
    std::set<QString> tabelle;
    // The list has gaps, so each id is tested before use. Several ids can share one table, which
    // is why the names go into a set: 14 counts tables, not ids.
    for (size_t id = 0; id < ResInfoList->size(); ++id) {
        if (!EsisteResInfo(int(id)))
            continue;
        const QString t = GetNomeTabella(int(id), meNessuno);
        tabelle.insert(t);
        EXPECT_TRUE(db->EsisteTabella(t, false)) << t.toStdString();
        // a table whose first column is not key1 gets no index
        EXPECT_EQ(esisteIndice(t + QStringLiteral("_idx")), t != QStringLiteral("prova_extra")) << t.toStdString();
        // 0 means that the table matches its definition; a later test gets 1 for a table with an
        // old layout.
        EXPECT_EQ(VerificaStruttura(int(id)), 0) << t.toStdString();
    }
    EXPECT_EQ(tabelle.size(), size_t(14));
    EXPECT_EQ(colonne(QStringLiteral("prova_fronte")),
              (QStringList{"key1", "denominaz", "datanasc", "statosq", "relazsq", "newstatus", "ultmoddate", "username"}));

    // key1 alone is unique; key1 + key2 is not.
    esegui(TIstruzioneSQL(QStringLiteral("insert into prova_soggetti (key1) values (?)"), {QStringLiteral("A")}));
    // The key "a" collides with "A", so uniqueness ignores case. The insert is expected to fail,
    // and the error count of 0 at the end means that it must not show an error either.
    EXPECT_FALSE(db->EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into prova_soggetti (key1) values (?)"), {QStringLiteral("a")}),
                               QStringLiteral("test"), false));
    // The same pair is inserted twice on purpose; a unique index on key1 and key2 would refuse the
    // second.
    esegui(TIstruzioneSQL(QStringLiteral("insert into prova_quadro_el (key1, key2) values (?, ?)"), {QStringLiteral("A"), 1}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into prova_quadro_el (key1, key2) values (?, ?)"), {QStringLiteral("A"), 1}));

    // The events: the trace table first, then every id in order; a table made now is
    // created (150, 151), one that already existed is checked (155).
    std::vector<std::pair<unsigned, int>> attesi{{MSG_BEFORE_CHECK_FILE_DBF, 495}, {MSG_BEFORE_CREATE_FILE_DBF, 495},
                                                 {MSG_AFTER_CREATE_FILE_DBF, 495}, {MSG_BEFORE_CHECK_FILE_DBF, 495},
                                                 {MSG_AFTER_CHECK_FILE_DBF, 495}};
    // The trace table counts as already made, because the five events above cover it: three for
    // its creation and two for a check that follows.
    std::set<QString> fatte{QStringLiteral("trace_2025")};
    for (int id = 0; id < int(ResInfoList->size()); ++id) {
        if (id == 495 || !EsisteResInfo(id))
            continue;
        attesi.emplace_back(MSG_BEFORE_CHECK_FILE_DBF, id);
        // insert() reports true only for a name not yet in the set. Of two ids on one table the
        // first adds three events (check, before and after creation) and the second adds two
        // (before and after the check).
        if (fatte.insert(GetNomeTabella(id, meNessuno)).second) {
            attesi.emplace_back(MSG_BEFORE_CREATE_FILE_DBF, id);
            attesi.emplace_back(MSG_AFTER_CREATE_FILE_DBF, id);
        } else {
            attesi.emplace_back(MSG_AFTER_CHECK_FILE_DBF, id);
        }
    }
    // Compares the whole sequence, so a missing, extra or misplaced event fails the test.
    EXPECT_EQ(eventi, attesi);
    EXPECT_EQ(erroriMostrati(), 0);

    // The next start finds everything in place: only checks.
    eventi.clear();
    // The second start must neither create nor rebuild: either of those would add an event code
    // that the loop below refuses.
    ASSERT_TRUE(avvio(QStringLiteral("Prova-2025.inf"))) << messaggi().join(QStringLiteral("\n")).toStdString();
    for (const auto& [codice, id] : eventi)
        EXPECT_TRUE(codice == MSG_BEFORE_CHECK_FILE_DBF || codice == MSG_AFTER_CHECK_FILE_DBF) << codice << " " << id;
}

TEST_P(FileTabelle, FileIsStoredOnlyWhenNewerAndAlwaysLeavesTheFolder)
{
    const QString tabella = QString::fromLatin1(TBL_FILE_GEN);
    // The file table is made directly, without a start-up, so the tests of the stamp depend on
    // nothing else.
    ASSERT_TRUE(CreaFileTabella(tabella));
    // A fixed time, so that the stored stamp is known to the second: 1 March 2025 at 10:00:00
    // becomes 20250301100000.
    const QDateTime quando(QDate(2025, 3, 1), QTime(10, 0, 0));
    consegnaFile(QStringLiteral("Mappa.INI"), "prima", quando);
    // The mask is in lower case and the file's extension in upper case; the next step turns this
    // round. The match must ignore case on any file system.
    ASSERT_TRUE(AggiornaFileTabella(tabella, importa + QStringLiteral("*.ini")));
    EXPECT_EQ(FileTabellaToBytes(QStringLiteral("mappa.ini")), QByteArray("prima"));
    EXPECT_EQ(valore(QStringLiteral("select ultmod from tbl_file_gen")).toString(), QStringLiteral("20250301100000"));

    // Same stamp, other content: not stored, still removed from the folder.
    consegnaFile(QStringLiteral("mappa.ini"), "uguale", quando);
    ASSERT_TRUE(AggiornaFileTabella(tabella, importa + QStringLiteral("*.INI")));
    EXPECT_EQ(FileTabellaToBytes(QStringLiteral("mappa.ini")), QByteArray("prima"));
    EXPECT_TRUE(fileInImportazione().isEmpty());

    // Older: not stored either; newer: replaces the stored copy.
    consegnaFile(QStringLiteral("mappa.ini"), "vecchia", quando.addDays(-1));
    ASSERT_TRUE(AggiornaFileTabella(tabella, importa + QStringLiteral("*.ini")));
    EXPECT_EQ(FileTabellaToBytes(QStringLiteral("mappa.ini")), QByteArray("prima"));
    // One second later is enough to count as newer.
    consegnaFile(QStringLiteral("mappa.ini"), "dopo", quando.addSecs(1));
    ASSERT_TRUE(AggiornaFileTabella(tabella, importa + QStringLiteral("*.ini")));
    EXPECT_EQ(FileTabellaToBytes(QStringLiteral("mappa.ini")), QByteArray("dopo"));
    // Mappa.INI and mappa.ini are the same entry, and the newer copy replaced the row instead of
    // adding one.
    EXPECT_EQ(valore(QStringLiteral("select count(*) from tbl_file_gen")).toInt(), 1);

    // Names: 50 characters are stored, 51 are refused with a message and still removed.
    const QString nome50 = QString(46, QLatin1Char('a')) + QStringLiteral(".ini");
    // The extension counts towards the limit: 46 letters and ".ini" make 50, 47 and ".ini" make
    // 51.
    const QString nome51 = QString(47, QLatin1Char('b')) + QStringLiteral(".ini");
    consegnaFile(nome50, "50", quando);
    consegnaFile(nome51, "51", quando);
    messaggi();
    // A name that is too long doesn't make the call fail: it still returns true, and the
    // 50-character file from the same delivery is stored.
    ASSERT_TRUE(AggiornaFileTabella(tabella, importa + QStringLiteral("*.ini")));
    EXPECT_TRUE(EsisteFileTabella(nome50));
    EXPECT_FALSE(EsisteFileTabella(nome51));
    EXPECT_TRUE(messaggi().join(QString()).contains(QStringLiteral("Lunghezza nome file ") + nome51 + QStringLiteral(" > di 50")));
    EXPECT_TRUE(fileInImportazione().isEmpty());
}

TEST_P(FileTabelle, ANewDatabaseIsFilledFromTheKeptDefinitions)
{
    const QString conservati = cartella.path() + QStringLiteral("/Definizioni/");
    // Has to be set before the first start, which fills this folder while it loads the delivery.
    PrgConf.Dirs.Definizioni = conservati;
    consegna(QStringLiteral("definizioni"));
    QStringList consegnati;
    // The names are taken before the start because it empties the import folder. They are lowered
    // and sorted to match the kept copies, which have lower-case names.
    for (const QString& n : fileInImportazione())
        consegnati << n.toLower();
    consegnati.sort();
    const int erroriAllaPrima = erroriMostrati();
    ASSERT_TRUE(avvio(QStringLiteral("Prova-2025.inf"))) << messaggi().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(erroriMostrati(), erroriAllaPrima) << "a first delivery has no kept copy yet";
    EXPECT_TRUE(fileInImportazione().isEmpty());
    EXPECT_EQ(QDir(conservati).entryList(QDir::Files, QDir::Name), consegnati);
    // The number of definitions in the first database, which the second one has to reach.
    const int fileRes = valore(QStringLiteral("select count(*) from tbl_file_res")).toInt();

    // The program pointed at a new, empty database: nothing is left in the import folder.
    const QString secondo = nomeDb + QStringLiteral("_b");
    ASSERT_TRUE(db->CreaDatabase(secondo));
    ASSERT_TRUE(db->ConnettiDatabase(secondo));
    // Confirms that the database starts out empty. The import folder is empty as well, so whatever
    // the next start loads can only come from the kept copies.
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("tbl_file_inf"), false));
    const int erroriPrima = erroriMostrati();
    const bool caricato = avvio(QStringLiteral("Prova-2025.inf"));
    EXPECT_TRUE(caricato) << messaggi().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(valore(QStringLiteral("select count(*) from tbl_file_res")).toInt(), fileRes);
    // Compared with the fixture itself, so the template must have come through the kept copy
    // unchanged.
    EXPECT_EQ(FileTabellaToBytes(QStringLiteral("modello-prova.pdf")), leggiFixture(QStringLiteral("definizioni/modello-prova.pdf")));
    EXPECT_EQ(erroriMostrati(), erroriPrima) << messaggi().join(QStringLiteral("\n")).toStdString();

    // A later delivery replaces the kept copy only when it is newer.
    const QDateTime quando(QDate(2025, 3, 1), QTime(10, 0, 0));
    consegnaFile(QStringLiteral("Mappa.ini"), "nuova", quando);
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    consegnaFile(QStringLiteral("mappa.ini"), "vecchia", quando.addDays(-1));
    // The older copy leaves the import folder but must change neither the kept file nor the stored
    // one; the checks below read both.
    ASSERT_TRUE(AggiornaTabelleDiSistema());
    EXPECT_TRUE(fileInImportazione().isEmpty());
    QFile mappa(conservati + QStringLiteral("mappa.ini"));
    ASSERT_TRUE(mappa.open(QIODevice::ReadOnly));
    EXPECT_EQ(mappa.readAll(), QByteArray("nuova"));
    EXPECT_EQ(FileTabellaToBytes(QStringLiteral("mappa.ini")), QByteArray("nuova"));

    // Goes back to the first database before the drop, since PostgreSQL can't drop the database a
    // session is connected to.
    ASSERT_TRUE(db->ConnettiDatabase(nomeDb));
    if (postgres())
        db->EliminaDatabase(secondo);
}

TEST_P(FileTabelle, ChangedLayoutRebuildsTheTableKeepingEveryRow)
{
    consegna(QStringLiteral("definizioni"));
    ASSERT_TRUE(avvio()) << messaggi().join(QStringLiteral("\n")).toStdString();
    // Forty characters, 38 letters and both kinds of quote, to show that the copy into the new
    // table neither cuts nor misreads the text.
    const QString lungo = QString(38, QLatin1Char('R')) + QStringLiteral("'\"");
    esegui(TIstruzioneSQL(QStringLiteral("insert into prova_soggetti (key1, cognome, nome, newstatus) values (?, ?, ?, ?)"),
                          {QStringLiteral("RSSMRA80A01H501U"), lungo, QStringLiteral("Mario"), 3}));
    // Leaves nome without a value, so the rebuild also has to carry a row with empty columns.
    esegui(TIstruzioneSQL(QStringLiteral("insert into prova_soggetti (key1, cognome) values (?, ?)"),
                          {QStringLiteral("VRDLGU70B02F205X"), QStringLiteral("Verdi")}));
    esegui(TIstruzioneSQL(QStringLiteral("insert into prova_quadro_el (key1, key2, qa001001, qa001002, qa001004) values (?, ?, ?, ?, ?)"),
                          {QStringLiteral("RSSMRA80A01H501U"), 2, 1234.56789, 12.5, QStringLiteral("nota")}));

    // The new layout: "nome" longer, a new date column before the status columns, and
    // in the element table two columns swapped.
    QByteArray soggetti = leggiFixture(QStringLiteral("definizioni/prova-soggetti.res"));
    // replace() changes nothing when the text is not found. These patterns must therefore match
    // the fixture to the letter, line ends included, or the layout stays the old one and the
    // column checks below fail.
    soggetti.replace("[nome]\r\nPosizione=3\r\nTipoCampo=A\r\nLenCampo=30", "[nome]\r\nPosizione=3\r\nTipoCampo=A\r\nLenCampo=50");
    // The new column takes position 4, so the three after it move up by one: newstatus to 5,
    // ultmoddate to 6 and username to 7. Positions have to stay without gaps or doubles.
    soggetti.replace("[newstatus]\r\nPosizione=4", "[nascita]\r\nPosizione=4\r\nTipoCampo=D\r\n[newstatus]\r\nPosizione=5");
    soggetti.replace("[ultmoddate]\r\nPosizione=5", "[ultmoddate]\r\nPosizione=6");
    soggetti.replace("[username]\r\nPosizione=6", "[username]\r\nPosizione=7");
    QByteArray elementi = leggiFixture(QStringLiteral("definizioni/prova-quadro-el.res"));
    elementi.replace("[qa001001]\r\nPosizione=3", "[qa001001]\r\nPosizione=4");
    elementi.replace("[qa001002]\r\nPosizione=4", "[qa001002]\r\nPosizione=3");
    // Changing the positions is not all: the two sections change places in the text as well.
    const int i1 = elementi.indexOf("[qa001001]");
    const int i2 = elementi.indexOf("[qa001002]");
    const int i3 = elementi.indexOf("[qa001003]");
    // Joins the part before qa001001, then the qa001002 section, then the qa001001 section, then
    // the rest. This works only while the three sections follow one another in the order i1, i2,
    // i3.
    elementi = elementi.left(i1) + elementi.mid(i2, i3 - i2) + elementi.mid(i1, i2 - i1) + elementi.mid(i3);
    // One minute ahead of the clock, so that the new files count as newer than the stored ones;
    // with an equal or older stamp they would be left out.
    const QDateTime dopo = QDateTime::currentDateTime().addSecs(60);
    consegnaFile(QStringLiteral("prova-soggetti.res"), soggetti, dopo);
    consegnaFile(QStringLiteral("prova-quadro-el.res"), elementi, dopo);

    eventi.clear();
    ASSERT_TRUE(avvio()) << messaggi().join(QStringLiteral("\n")).toStdString();
    const std::vector<std::pair<unsigned, int>> soggettiEventi{
        {MSG_BEFORE_CHECK_FILE_DBF, 1}, {MSG_BEFORE_RESTRUCTURE_FILE_DBF, 1}, {MSG_AFTER_RESTRUCTURE_FILE_DBF, 1},
        {MSG_AFTER_CHECK_FILE_DBF, 1}};
    // search() wants the four events next to each other but accepts them anywhere in the list, so
    // events of other tables don't matter.
    EXPECT_NE(std::search(eventi.begin(), eventi.end(), soggettiEventi.begin(), soggettiEventi.end()), eventi.end());
    EXPECT_EQ(VerificaStruttura(1), 0);
    EXPECT_EQ(VerificaStruttura(12), 0);
    EXPECT_EQ(colonne(QStringLiteral("prova_soggetti")),
              (QStringList{"key1", "cognome", "nome", "nascita", "newstatus", "ultmoddate", "username"}));
    // The index has to exist on the rebuilt table too, under the same name.
    EXPECT_TRUE(esisteIndice(QStringLiteral("prova_soggetti_idx")));

    EXPECT_EQ(valore(QStringLiteral("select count(*) from prova_soggetti")).toInt(), 2);
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select cognome from prova_soggetti where key1 = ?"),
                                    {QStringLiteral("RSSMRA80A01H501U")})).toString(), lungo);
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select nome from prova_soggetti where key1 = ?"),
                                    {QStringLiteral("RSSMRA80A01H501U")})).toString(), QStringLiteral("Mario"));
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select newstatus from prova_soggetti where key1 = ?"),
                                    {QStringLiteral("RSSMRA80A01H501U")})).toInt(), 3);
    // The added column has nothing to copy from, so the old rows hold null there.
    EXPECT_TRUE(valore(TIstruzioneSQL(QStringLiteral("select nascita from prova_soggetti where key1 = ?"),
                                      {QStringLiteral("RSSMRA80A01H501U")})).isNull());
    // In Qt a null string equals an empty one, so this accepts either for the name that was not
    // given.
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select nome from prova_soggetti where key1 = ?"),
                                    {QStringLiteral("VRDLGU70B02F205X")})).toString(), QString());

    // Skips key1 and key2 and looks at the two swapped columns only.
    EXPECT_EQ(colonne(QStringLiteral("prova_quadro_el")).mid(2, 2), (QStringList{"qa001002", "qa001001"}));
    // Shows that values follow the column's name and not its place: a copy by position would have
    // left 12.5 here and 1234.56789 in qa001002.
    EXPECT_DOUBLE_EQ(valore(QStringLiteral("select qa001001 from prova_quadro_el")).toDouble(), 1234.56789);
    EXPECT_DOUBLE_EQ(valore(QStringLiteral("select qa001002 from prova_quadro_el")).toDouble(), 12.5);
    EXPECT_EQ(valore(QStringLiteral("select qa001004 from prova_quadro_el")).toString(), QStringLiteral("nota"));
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(FileTabelle, FailedRebuildLeavesTheOldTableAndRows)
{
    consegna(QStringLiteral("definizioni"));
    ASSERT_TRUE(avvio()) << messaggi().join(QStringLiteral("\n")).toStdString();
    // Enough rows to make a partial loss visible; row 77 is later read back as a sample from the
    // middle.
    for (int i = 1; i <= 120; ++i)
        esegui(TIstruzioneSQL(QStringLiteral("insert into prova_soggetti (key1, cognome) values (?, ?)"),
                              {QStringLiteral("CF%1").arg(i), QStringLiteral("Cognome %1").arg(i)}));
    QByteArray soggetti = leggiFixture(QStringLiteral("definizioni/prova-soggetti.res"));
    // A longer field is the only change needed to make the start-up rebuild the table.
    soggetti.replace("LenCampo=40", "LenCampo=45");
    consegnaFile(QStringLiteral("prova-soggetti.res"), soggetti, QDateTime::currentDateTime().addSecs(60));

    // The product fails after the rows were copied into the new table, before the commit.
    lanciaSuEvento = MSG_AFTER_RESTRUCTURE_FILE_DBF;
    messaggi();
    // The failure raised inside the event has to come back as false with its message, not as an
    // exception.
    EXPECT_FALSE(avvio());
    EXPECT_TRUE(messaggi().join(QString()).contains(QStringLiteral("guasto provocato")));
    EXPECT_EQ(VerificaStruttura(1), 1) << "the old layout is still there";
    EXPECT_EQ(valore(QStringLiteral("select count(*) from prova_soggetti")).toInt(), 120);
    EXPECT_EQ(valore(TIstruzioneSQL(QStringLiteral("select cognome from prova_soggetti where key1 = ?"), {QStringLiteral("CF77")}))
                  .toString(),
              QStringLiteral("Cognome 77"));
    // The old index must have come back along with the old table.
    EXPECT_TRUE(esisteIndice(QStringLiteral("prova_soggetti_idx")));
    // A transaction left open would swallow the statements that follow, the next start included.
    EXPECT_FALSE(db->InTransazione());

    // With the failure gone the next start rebuilds it.
    lanciaSuEvento = 0;
    // No file is delivered again, so the new definition must have outlived the failed start for
    // the rebuild to happen now.
    ASSERT_TRUE(avvio()) << messaggi().join(QStringLiteral("\n")).toStdString();
    EXPECT_EQ(VerificaStruttura(1), 0);
    EXPECT_EQ(valore(QStringLiteral("select count(*) from prova_soggetti")).toInt(), 120);
}

TEST_P(FileTabelle, ShippedDefinitionsLoadAndMakeEveryTable)
{
    // Uses the product's own definitions instead of the small fixture set, so a mistake in a
    // delivered file fails here.
    const QDir dati(testsupport::FixturesDir() + QStringLiteral("/../../data"));
    // Files are copied, not moved, because the start-up removes from the import folder the ones it
    // stores.
    for (const QString& n : dati.entryList({QStringLiteral("*.res"), QStringLiteral("*.inf"), QStringLiteral("*.msk")},
                                           QDir::Files))
        ASSERT_TRUE(QFile::copy(dati.filePath(n), importa + n)) << n.toStdString();
    ASSERT_TRUE(avvio(QStringLiteral("qrt-2025.INF"))) << messaggi().join(QStringLiteral("\n")).toStdString();
    int tabelle = 0;
    for (int id = 0; id < int(ResInfoList->size()); ++id) {
        if (!EsisteResInfo(id))
            continue;
        // Counts ids and not distinct tables, as ids that share a table are each counted.
        ++tabelle;
        EXPECT_EQ(VerificaStruttura(id), 0) << id;
    }
    // Keeps the loop from passing with nothing loaded: at least 13 definitions must have been
    // checked.
    EXPECT_GT(tabelle, 12);
    EXPECT_EQ(erroriMostrati(), 0);
}
