// Schema operations on both engines: indexes, tables, columns, copies in every mode,
// temporary and in-memory tables.

#include "database/DbFixture.h"
#include "database/schema/LibSchemaTabelle.h"

namespace {

// Runs the schema functions on a real database and reads the outcome back another way: row counts,
// catalogue queries, column types, messages shown. The functions take no connection and work on
// the global UniDB, which the fixture points at its own database. Nearly every test builds its
// tables from this list, then copies, drops or loads them into memory. The order and number of the
// columns matter, since the tests compare the joined names, count 8 columns and match the
// in-memory types by position. Data sets go back through ChiudiDataSet, and two tests end by
// checking that none is left registered.
TListaCampiDef ListaAnagrafica()
{
    return {{QStringLiteral("key1"), tcText, 16},      {QStringLiteral("key2"), tcInteger, 0},
            {QStringLiteral("cognome"), tcText, 40},   {QStringLiteral("importo"), tcFloat, 0},
            {QStringLiteral("perc"), tcPercent, 0},    {QStringLiteral("nascita"), tcDate, 0},
            {QStringLiteral("note"), tcMemo, 0},       {QStringLiteral("grande"), tcExtended, 0}};
}

} // namespace

class Schema : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // Only lent: db keeps the ownership, and the schema functions reach the database through
        // this pointer alone.
        UniDB = db.get();
    }
    void TearDown() override
    {
        // Cleared before the base class takes its turn, so the global can't outlast the database
        // it points at.
        UniDB = nullptr;
        DbTest::TearDown();
    }

    // The columns of the table's own index, in order; "unique" first when it is unique.
    QStringList colonneIndice(const QString& tabella)
    {
        QStringList out;
        // Both catalogues are searched by exact name, hence the lower case: conchiavi gives
        // conchiavi_idx.
        const QString indice = CreaNomeIndice(tabella).toLower();
        if (postgres()) {
            const QString def = valore(TIstruzioneSQL(QStringLiteral("select indexdef from pg_indexes where indexname = ?"), {indice}))
                                    .toString();
            if (def.isEmpty())
                return out;
            if (def.startsWith(QLatin1String("CREATE UNIQUE")))
                out << QStringLiteral("unique");
            // Takes what follows the last open bracket, less the closing one: "... USING btree
            // (key1, key2)" leaves "key1, key2". This holds for plain columns at the end of the
            // definition; an expression with brackets of its own or a WHERE clause after the list
            // would be cut in the wrong place.
            const QString cols = def.mid(def.lastIndexOf(QLatin1Char('(')) + 1).chopped(1);
            // Only the first word of each piece is kept, without quotes, so a sort direction after
            // the name doesn't reach the result.
            for (QString c : cols.split(QLatin1Char(',')))
                out << c.trimmed().section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('"'));
            return out;
        }
        // SQLite lists the indexes of temporary tables in a catalogue apart, so both are asked and
        // the name is bound twice.
        TUniQuery* q = db->EseguiQuery(TIstruzioneSQL(QStringLiteral("select sql from sqlite_master where type = 'index' and name = ? "
                                                                     "union all select sql from sqlite_temp_master where type = 'index' and name = ?"),
                                                      {indice, indice}),
                                       false, QString(), true);
        if (!q)
            return out;
        // The text is copied out before the query is closed; no row gives an empty string, which
        // ends as an empty list just as on PostgreSQL.
        const QString def = q->RecordCount() ? q->Fields(0).AsString() : QString();
        db->ChiudiDataSet(q);
        if (def.isEmpty())
            return out;
        if (def.startsWith(QLatin1String("create unique"), Qt::CaseInsensitive))
            out << QStringLiteral("unique");
        // SQLite keeps the column list as the statement wrote it, so the names are also lowered
        // here and one expected list serves both engines.
        const QString cols = def.mid(def.lastIndexOf(QLatin1Char('(')) + 1).chopped(1);
        for (QString c : cols.split(QLatin1Char(',')))
            out << c.trimmed().section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('"')).toLower();
        return out;
    }

    int righe(const QString& tabella) { return valore(QStringLiteral("select count(*) from ") + tabella).toInt(); }

    // The other five columns are left out and stay NULL. The table name goes into the text, since
    // a name can't be bound, while the values are bound; an empty QVariant as importo stores NULL.
    void inserisci(const QString& tabella, const QString& key1, int key2, const QVariant& importo = 0.0)
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into %1 (key1, key2, importo) values (?, ?, ?)").arg(tabella),
                              {key1, key2, importo}));
    }

    // The tests check this for null before they first read it, as there may be no message yet.
    const ScriptedUiService::Shown* ultimoMessaggio() { return ui->last("message"); }
};
DZ_DB_TEST_SUITE(Schema);

TEST_P(Schema, IndiciDelleTabelleSenzaDefinizione)
{
    ASSERT_TRUE(CreaTabella(QStringLiteral("conchiavi"), ListaAnagrafica()));
    // Here key1 is not the first column and key2 is missing, unlike in conchiavi: the index then
    // falls on codice, the first column, and not on key1.
    ASSERT_TRUE(CreaTabella(QStringLiteral("senzachiavi"),
                            TListaCampiDef{{QStringLiteral("codice"), tcText, 5}, {QStringLiteral("key1"), tcText, 16}}));
    EXPECT_FALSE(EsisteIndice(QStringLiteral("conchiavi")));
    EXPECT_EQ(CreaNomeIndice(QStringLiteral("conchiavi")), QStringLiteral("conchiavi_idx"));

    EXPECT_TRUE(CreaIndice(QStringLiteral("conchiavi")));
    EXPECT_TRUE(EsisteIndice(QStringLiteral("conchiavi")));
    // The exact list also says the index isn't unique, since the helper would have put "unique" in
    // front.
    EXPECT_EQ(colonneIndice(QStringLiteral("conchiavi")), (QStringList{QStringLiteral("key1"), QStringLiteral("key2")}));
    // never unique: two rows of one declarant and element are accepted
    inserisci(QStringLiteral("conchiavi"), QStringLiteral("A"), 1);
    inserisci(QStringLiteral("conchiavi"), QStringLiteral("A"), 1);

    EXPECT_TRUE(CreaIndice(QStringLiteral("senzachiavi")));
    EXPECT_EQ(colonneIndice(QStringLiteral("senzachiavi")), (QStringList{QStringLiteral("codice")}));
    // made again: the old one is dropped first
    EXPECT_TRUE(CreaIndice(QStringLiteral("senzachiavi")));
    EXPECT_TRUE(RebuildIndice(QStringLiteral("senzachiavi")));

    EXPECT_TRUE(EliminaIndice(QStringLiteral("senzachiavi")));
    EXPECT_FALSE(EsisteIndice(QStringLiteral("senzachiavi")));
    EXPECT_TRUE(EliminaIndice(QStringLiteral("senzachiavi"))) << "no index: nothing to do";
    // With the index just dropped, a rebuild has nothing to replace and must still make it.
    EXPECT_TRUE(RebuildIndice(QStringLiteral("senzachiavi")));
    // A missing table is refused with false alone: the count of errors on the next line stays at
    // 0.
    EXPECT_FALSE(CreaIndice(QStringLiteral("manca")));
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(Schema, TabelleColonneEdEliminazione)
{
    const TListaCampiDef lista = ListaAnagrafica();
    ASSERT_TRUE(CreaTabella(QStringLiteral("dich"), lista));
    // The name differs only in case, and it must still count as the same table.
    EXPECT_FALSE(CreaTabella(QStringLiteral("DICH"), lista)) << "already there";

    const auto nomi = GetListaNomeCampi(QStringLiteral("dich"));
    ASSERT_TRUE(nomi.has_value());
    EXPECT_EQ(nomi->join(QLatin1Char(',')), QStringLiteral("key1,key2,cognome,importo,perc,nascita,note,grande"));
    // A missing table gives no value at all, which a caller can tell from an empty list of names.
    EXPECT_FALSE(GetListaNomeCampi(QStringLiteral("manca")).has_value());

    // Each type must survive the trip through the engine's own column types: importo, perc and
    // grande are all numbers, yet must come back as tcFloat, tcPercent and tcExtended. The names
    // are asked in capitals to show that case doesn't count.
    for (const TCampoDef& c : lista)
        EXPECT_EQ(GetTipoCampo(QStringLiteral("dich"), c.Nome.toUpper()), c.Tipo) << c.Nome.toStdString();
    EXPECT_EQ(GetTipoCampo(QStringLiteral("dich"), QStringLiteral("manca")), tcUnknown);
    EXPECT_EQ(GetTipoCampo(QStringLiteral("manca"), QStringLiteral("key1")), tcUnknown);

    EXPECT_TRUE(EsisteCampo(QStringLiteral("dich"), {QStringLiteral("KEY1"), QStringLiteral("note")}));
    EXPECT_FALSE(EsisteCampo(QStringLiteral("dich"), {QStringLiteral("key1"), QStringLiteral("manca")}));
    EXPECT_FALSE(EsisteCampo(lista, {}));
    EXPECT_FALSE(EsisteCampo(TListaCampiDef{}, {QStringLiteral("key1")}));
    // No names asked means false, not true for want of a missing one. Given a table name, the
    // function also tells the operator, and the zero at the end of the test shows that this
    // message isn't counted as an error.
    EXPECT_FALSE(EsisteCampo(QStringLiteral("dich"), QStringList{}));
    ASSERT_NE(ultimoMessaggio(), nullptr);
    EXPECT_EQ(ultimoMessaggio()->text, QStringLiteral("Nome campo non assegnato\r\nNome tabella: dich"));

    TUniQuery* q = db->EseguiQuery(QStringLiteral("select * from dich"), false, QString(), true);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(EsisteCampo(q, {QStringLiteral("cognome")}));
    EXPECT_FALSE(EsisteCampo(q, {QStringLiteral("cognome"), QStringLiteral("nome")}));
    // a table from a data set and from another table: same columns, no rows
    inserisci(QStringLiteral("dich"), QStringLiteral("A"), 1);
    EXPECT_TRUE(CreaTabella(QStringLiteral("dadataset"), q));
    db->ChiudiDataSet(q);
    // dich holds a row by now, so the 0 rows counted below show that only the columns were taken.
    EXPECT_TRUE(CreaTabella(QStringLiteral("databella"), QStringLiteral("dich")));
    for (const char* t : {"dadataset", "databella"}) {
        const QString nome = QString::fromLatin1(t);
        EXPECT_EQ(GetListaNomeCampi(nome)->size(), 8) << t;
        EXPECT_EQ(GetTipoCampo(nome, QStringLiteral("perc")), tcPercent) << t;
        EXPECT_EQ(righe(nome), 0) << t;
    }

    EXPECT_TRUE(EliminaTabella(QStringLiteral("dich")));
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("dich"), false));
    EXPECT_TRUE(EliminaTabella(QStringLiteral("dich"))) << "a missing table is already gone";

    // a table named by digits only
    ASSERT_TRUE(CreaTabella(QStringLiteral("2025"), lista));
    EXPECT_TRUE(db->EsisteTabella(QStringLiteral("2025"), false));
    EXPECT_TRUE(EliminaTabella(QStringLiteral("[2025]")));
    // Dropping returns true for a missing table as well, so only this check proves that [2025] and
    // 2025 reach the same table.
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("2025"), false));
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(Schema, CopiaDataSetConNullEAvanzamento)
{
    ASSERT_TRUE(CreaTabella(QStringLiteral("src"), ListaAnagrafica()));
    // Rows 1 to 120, with importo at 1.5 times the number, so row 80 must arrive as 120.0. Row 7
    // alone has no importo and serves the NULL check at the end.
    for (int i = 1; i <= 120; ++i)
        inserisci(QStringLiteral("src"), QStringLiteral("CF%1").arg(i), i, i == 7 ? QVariant() : QVariant(i * 1.5));
    esegui(QStringLiteral("update src set cognome = null, note = null where key2 = 7"));
    ASSERT_TRUE(CreaTabella(QStringLiteral("dst"), ListaAnagrafica()));
    // Its key2 of 0 lies outside 1 to 120, so the lookups by key2 below can only find copied rows,
    // and the total is 1 + 120 = 121.
    inserisci(QStringLiteral("dst"), QStringLiteral("GIA"), 0);

    QStringList avvisi;
    const TProgressCallBack cb = [&](const QString& d, int pos, int max) {
        avvisi << QStringLiteral("%1|%2|%3").arg(d).arg(pos).arg(max);
        return 0;
    };
    EXPECT_TRUE(ImportaTabella(QStringLiteral("dst"), QStringLiteral("src"), cb));
    // Notice comes every 50 rows, here at 50 and 100, with the total beside it. The end isn't
    // announced as 120 of 120: the last call carries an empty text and two zeros.
    EXPECT_EQ(avvisi, (QStringList{QStringLiteral("Copia dati in corso...: da src a dst|50|120"),
                                   QStringLiteral("Copia dati in corso...: da src a dst|100|120"), QStringLiteral("|0|0")}));
    EXPECT_EQ(righe(QStringLiteral("dst")), 121) << "added to the rows already there";
    EXPECT_EQ(valore(QStringLiteral("select importo from dst where key2 = 80")).toDouble(), 120.0);
    // NULLs stay NULL, texts included
    EXPECT_EQ(valore(QStringLiteral("select count(*) from dst where key2 = 7 and importo is null and cognome is null and note is null"))
                  .toInt(),
              1);
}

TEST_P(Schema, CopiaTabellaTraTabelle)
{
    ASSERT_TRUE(CreaTabella(QStringLiteral("src"), ListaAnagrafica()));
    inserisci(QStringLiteral("src"), QStringLiteral("A"), 1, 1.25);
    inserisci(QStringLiteral("src"), QStringLiteral("B"), 2);
    // The source comes first here, while ImportaTabella takes the destination first. The first
    // call makes the table with 2 rows; the same call again finds it there and adds to it, which
    // gives 4.
    EXPECT_TRUE(CopiaTabella(QStringLiteral("src"), QStringLiteral("nuova")));
    EXPECT_EQ(righe(QStringLiteral("nuova")), 2);
    EXPECT_EQ(GetTipoCampo(QStringLiteral("nuova"), QStringLiteral("importo")), tcFloat);
    EXPECT_TRUE(CopiaTabella(QStringLiteral("src"), QStringLiteral("nuova")));
    EXPECT_EQ(righe(QStringLiteral("nuova")), 4);
    // into a session's temporary table
    EXPECT_TRUE(CopiaTabella(QStringLiteral("src"), QStringLiteral("#copia")));
    EXPECT_EQ(righe(QStringLiteral("#copia")), 2);
}

TEST_P(Schema, CopiaTabellaDaDataSetInOgniModo)
{
    ASSERT_TRUE(CreaTabella(QStringLiteral("src"), ListaAnagrafica()));
    inserisci(QStringLiteral("src"), QStringLiteral("A"), 1, 1.25);
    inserisci(QStringLiteral("src"), QStringLiteral("B"), 2, 2.5);
    TUniQuery* q = db->EseguiQuery(QStringLiteral("select * from src"), false, QString(), true);
    ASSERT_NE(q, nullptr);

    struct Caso {
        const char* destinazione;
        TBatchMode modo;
        // When true, the loop makes the destination beforehand with one row, GIA, which an append
        // must keep and a copy must replace.
        bool esisteConUnaRiga;
        int righeDopo;
    };
    // The same four cases for ordinary and for temporary tables. Appending to the existing row
    // gives 1 + 2 = 3, copying over it gives 2, and a missing destination is made in both modes
    // and ends with 2.
    const Caso casi[] = {
        {"dest_a", batAppend, false, 2}, {"dest_b", batAppend, true, 3}, {"dest_c", batCopy, false, 2},
        {"dest_d", batCopy, true, 2},    {"#tmp_a", batAppend, false, 2}, {"#tmp_b", batAppend, true, 3},
        {"#tmp_c", batCopy, false, 2},   {"#tmp_d", batCopy, true, 2},
    };
    for (const Caso& c : casi) {
        const QString dest = QString::fromLatin1(c.destinazione);
        SCOPED_TRACE(c.destinazione);
        if (c.esisteConUnaRiga) {
            ASSERT_TRUE(CreaTabella(dest, ListaAnagrafica()));
            inserisci(dest, QStringLiteral("GIA"), 9);
        }
        // One open query serves all eight cases, so each copy has to read it from its first row
        // again, wherever the copy before left it.
        EXPECT_TRUE(CopiaTabella(q, dest, c.modo));
        EXPECT_EQ(righe(dest), c.righeDopo);
        // GIA never has this key, so the value found is that of a copied row, and its 2.5 shows
        // that the decimals came through.
        EXPECT_EQ(valore(QStringLiteral("select importo from %1 where key1 = 'B'").arg(dest)).toDouble(), 2.5);
        EXPECT_EQ(GetTipoCampo(dest, QStringLiteral("perc")), tcPercent);
    }
    // the staging tables are gone
    for (const QString& t : db->Connessione()->Dialetto().ListaTabelle(*db->Connessione()))
        EXPECT_FALSE(t.contains(QLatin1String("##"))) << t.toStdString();

    // any other mode: a message and nothing done
    EXPECT_FALSE(CopiaTabella(q, QStringLiteral("dest_e"), batUpdate));
    ASSERT_NE(ultimoMessaggio(), nullptr);
    EXPECT_EQ(ultimoMessaggio()->text, QStringLiteral("CopiaTabella\r\nParametro <> da (batCopy, batAppend)"));
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("dest_e"), false));
    db->ChiudiDataSet(q);
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(Schema, CopiaConSostituzioneFallitaLasciaLaTabella)
{
    ASSERT_TRUE(CreaTabella(QStringLiteral("dest"), ListaAnagrafica()));
    inserisci(QStringLiteral("dest"), QStringLiteral("GIA"), 1);
    // a text longer than its column: the new table refuses the row
    TVirtualTable* vt = CreaTabellaVirtuale(TListaCampiDef{{QStringLiteral("key1"), tcText, 3}});
    ASSERT_NE(vt, nullptr);
    vt->Append();
    // Twelve characters for a column of 3: the in-memory table holds them, so the failure comes
    // later, while the copy is being written.
    vt->Fields(0).SetValue(QStringLiteral("TROPPO LUNGO"));
    vt->Post();
    EXPECT_FALSE(CopiaTabella(vt, QStringLiteral("dest"), batCopy));
    EXPECT_EQ(righe(QStringLiteral("dest")), 1) << "the table replaced only when the new one is whole";
    // The row count alone would prove little, as the in-memory table also has one row. It has a
    // single column, though, so 8 columns mean the old table is still in place.
    EXPECT_EQ(GetListaNomeCampi(QStringLiteral("dest"))->size(), 8);
    db->ChiudiDataSet(vt);
}

TEST_P(Schema, TabelleTemporanee)
{
    // A temporary name must start with #. Without it the call is refused with an error message,
    // and no ordinary table is made in its place.
    EXPECT_FALSE(CreaTabellaTemp(QStringLiteral("nontemp"), ListaAnagrafica()));
    ASSERT_NE(ultimoMessaggio(), nullptr);
    EXPECT_EQ(ultimoMessaggio()->text, QStringLiteral("Nome tabella temporanea non valido\r\nnontemp"));
    EXPECT_EQ(ultimoMessaggio()->kind, MSG_KIND_ERRORE);
    EXPECT_FALSE(db->EsisteTabella(QStringLiteral("nontemp"), false));

    EXPECT_TRUE(CreaTabellaTemp(QStringLiteral("#lavoro"), ListaAnagrafica()));
    inserisci(QStringLiteral("#lavoro"), QStringLiteral("A"), 1);
    // made again empty
    EXPECT_TRUE(CreaTabellaTemp(QStringLiteral("#lavoro"), ListaAnagrafica()));
    EXPECT_EQ(righe(QStringLiteral("#lavoro")), 0);
    EXPECT_TRUE(CreaIndice(QStringLiteral("#lavoro")));
    EXPECT_TRUE(EsisteIndice(QStringLiteral("#lavoro")));

    inserisci(QStringLiteral("#lavoro"), QStringLiteral("A"), 1);
    // Source first, then destination; the last argument asks for the structure only. #lavoro holds
    // one row, so the two copies must count 0 and 1.
    EXPECT_TRUE(CreaTabellaTemp(QStringLiteral("#lavoro"), QStringLiteral("#struttura"), true));
    EXPECT_EQ(righe(QStringLiteral("#struttura")), 0);
    EXPECT_TRUE(CreaTabellaTemp(QStringLiteral("#lavoro"), QStringLiteral("#conrighe"), false));
    EXPECT_EQ(righe(QStringLiteral("#conrighe")), 1);
    TUniQuery* q = db->EseguiQuery(QStringLiteral("select * from #lavoro"), false, QString(), true);
    ASSERT_NE(q, nullptr);
    // The form that takes a data set refuses a name without # too, with a text of its own; this is
    // the second of the two errors counted at the end.
    EXPECT_FALSE(CreaTabellaTemp(q, QStringLiteral("lavoro"), batCopy, true));
    EXPECT_EQ(ultimoMessaggio()->text, QStringLiteral("Nome tabella temporanea non valido (Es.: # + Nome tabella)\r\nlavoro"));
    EXPECT_TRUE(CreaTabellaTemp(q, QStringLiteral("##condivisa"), batCopy, false));
    EXPECT_EQ(righe(QStringLiteral("##condivisa")), 1);
    db->ChiudiDataSet(q);
    // a shared temporary table is seen by another session
    auto altra = nuovaSessione();
    EXPECT_TRUE(altra->EsisteTabella(QStringLiteral("##condivisa"), false));
    // A single # keeps the table to the session that made it, while ## above shares it.
    EXPECT_FALSE(altra->EsisteTabella(QStringLiteral("#lavoro"), false));
    EXPECT_TRUE(EliminaTabella(QStringLiteral("##condivisa")));
    EXPECT_TRUE(EliminaTabella(QStringLiteral("#lavoro")));
    EXPECT_EQ(erroriMostrati(), 2) << "the two invalid names";
}

TEST_P(Schema, TabelleInMemoria)
{
    TVirtualTable* vt = CreaTabellaVirtuale(ListaAnagrafica());
    ASSERT_NE(vt, nullptr);
    // Besides returning it, the function registers the table with the database under its own kind,
    // and ChiudiDataSet at the end relies on the same database.
    EXPECT_NE(db->TrovaElemento(vt), nullptr);
    EXPECT_EQ(db->TrovaElemento(vt)->Tipo, tiTabellaVirtuale);
    // By position, in the order of ListaAnagrafica: a column added there needs an entry in both
    // arrays, or the loop, which runs to the table's own field count, reads past their end.
    const TFieldType attesi[] = {ftString, ftBCD, ftString, ftFMTBcd, ftBCD, ftDate, ftMemo, ftFMTBcd};
    // For key1 and cognome this is the length in the list. The numbers have 0 in the list and get
    // their size from the type: 5 for tcFloat, 3 for tcPercent, 6 for tcExtended.
    const int scale[] = {16, 0, 40, 5, 3, 0, 0, 6};
    for (int i = 0; i < vt->FieldCount(); ++i) {
        EXPECT_EQ(vt->Fields(i).DataType(), attesi[i]) << i;
        EXPECT_EQ(vt->Fields(i).Size(), scale[i]) << i;
        EXPECT_FALSE(vt->Fields(i).ReadOnly());
    }
    vt->Append();
    vt->FieldByName(QStringLiteral("key1")).SetValue(QStringLiteral("A"));
    vt->Post();
    EXPECT_TRUE(AggiungiCampoTabellaVirtuale(vt, QStringLiteral("extra"), tcText, 10));
    EXPECT_TRUE(vt->Active());
    EXPECT_EQ(vt->RecordCount(), 1) << "rows kept";
    EXPECT_NE(vt->FindField(QStringLiteral("extra")), nullptr);
    TUniQuery* q = db->EseguiQuery(QStringLiteral("select 1 as x"), false, QString(), true);
    EXPECT_FALSE(AggiungiCampoTabellaVirtuale(q, QStringLiteral("extra"), tcText, 10)) << "only in-memory tables";
    db->ChiudiDataSet(q);
    db->ChiudiDataSet(vt);
    // Closing also sets the caller's pointer to null, so the variable can't be used by mistake
    // afterwards.
    EXPECT_EQ(vt, nullptr);

    ASSERT_TRUE(CreaTabella(QStringLiteral("src"), ListaAnagrafica()));
    inserisci(QStringLiteral("src"), QStringLiteral("A"), 1, 3.5);
    inserisci(QStringLiteral("src"), QStringLiteral("B"), 2);
    TVirtualTable* conRighe = CreaTabellaVirtuale(QStringLiteral("src"), false);
    TVirtualTable* struttura = CreaTabellaVirtuale(QStringLiteral("src"), true);
    // The structure comes from the query's result, so this table has only the two columns
    // selected, and the bound 1 picks the row of A.
    TVirtualTable* daSql = CreaTabellaVirtualeDaSQL(TIstruzioneSQL(QStringLiteral("select key1, importo from src where key2 = ?"), {1}));
    ASSERT_TRUE(conRighe && struttura && daSql);
    EXPECT_EQ(conRighe->RecordCount(), 2);
    EXPECT_EQ(struttura->RecordCount(), 0);
    EXPECT_EQ(struttura->FieldCount(), 8);
    EXPECT_EQ(daSql->RecordCount(), 1);
    EXPECT_EQ(daSql->FieldByName(QStringLiteral("importo")).AsFloat(), 3.5);
    EXPECT_EQ(CreaTabellaVirtuale(QStringLiteral("manca"), false), nullptr);
    // a new row of an in-memory table starts with 0 in numbers and empty texts
    struttura->Append();
    EXPECT_EQ(struttura->FieldByName(QStringLiteral("importo")).AsFloat(), 0.0);
    // Asked apart from the value, because a 0.0 read as a number could also come from a NULL.
    EXPECT_FALSE(struttura->FieldByName(QStringLiteral("importo")).IsNull());
    EXPECT_EQ(struttura->FieldByName(QStringLiteral("cognome")).AsString(), QString());
    struttura->Cancel();
    db->ChiudiDataSet(conRighe);
    db->ChiudiDataSet(struttura);
    db->ChiudiDataSet(daSql);
    // Tables and queries opened above were all closed, so an entry still here would be one that a
    // schema function opened and left behind.
    EXPECT_TRUE(db->ListaElementi().empty());
}

TEST_P(Schema, TabellaInMemoriaPrendeLeRigheDiUnaQuery)
{
    ASSERT_TRUE(CreaTabella(QStringLiteral("src"), ListaAnagrafica()));
    inserisci(QStringLiteral("src"), QStringLiteral("C"), 3, 1.25);
    inserisci(QStringLiteral("src"), QStringLiteral("A"), 1, 3.5);
    // A NULL importo among the rows handed over. The rows go in as C, A, B, so the order A, B, C
    // expected below comes from the query's order by.
    inserisci(QStringLiteral("src"), QStringLiteral("B"), 2, QVariant());
    struct Caso {
        const char* filtro; // client-side, on the query
        QStringList attesi;
    };
    // An empty filter that is switched on lets all the rows through; the second one hides B, and
    // the rows taken must follow the filter, not the whole result.
    for (const Caso& c : {Caso{"", {"A", "B", "C"}}, Caso{"key1 <> 'B'", {"A", "C"}}}) {
        TUniQuery* q = db->EseguiQuery(QStringLiteral("select key1, key2, importo, nascita from src order by key1"), false,
                                       QString(), true);
        ASSERT_NE(q, nullptr);
        q->SetFilter(QString::fromLatin1(c.filtro));
        q->SetFiltered(true);
        // Copied before the hand-over, because the query is closed by it and the columns are
        // compared afterwards.
        const TFieldDefs campi = q->FieldDefs();
        TVirtualTable* vt = CreaTabellaVirtuale();
        ASSERT_NE(vt, nullptr);
        // Takes the rows over from the query instead of reading it and leaving it open: the query
        // is no longer active afterwards, but it is still registered and has to be closed through
        // the database.
        vt->PrendiDati(*q);
        EXPECT_FALSE(q->Active()) << c.filtro;
        db->ChiudiDataSet(q);
        ASSERT_EQ(vt->FieldCount(), campi.size()) << c.filtro;
        for (int i = 0; i < vt->FieldCount(); ++i) {
            EXPECT_EQ(vt->Fields(i).FieldName(), campi[i].Name) << c.filtro;
            EXPECT_EQ(vt->Fields(i).DataType(), campi[i].DataType) << c.filtro;
            // Checked for every column, since the table is edited below and a read-only mark
            // brought along from the query would prevent it.
            EXPECT_FALSE(vt->Fields(i).ReadOnly()) << c.filtro;
        }
        QStringList chiavi;
        for (vt->First(); !vt->Eof(); vt->Next())
            chiavi << vt->FieldByName(QStringLiteral("key1")).AsString();
        EXPECT_EQ(chiavi, c.attesi) << c.filtro;
        // Also moves to the row of A, which the reads below and the edit after them work on; a
        // failure here must stop the test before another row is changed.
        ASSERT_TRUE(vt->Locate(QStringLiteral("key1"), QStringLiteral("A")));
        EXPECT_EQ(vt->FieldByName(QStringLiteral("importo")).AsFloat(), 3.5) << c.filtro;
        EXPECT_EQ(vt->FieldByName(QStringLiteral("key2")).AsInteger(), 1) << c.filtro;
        EXPECT_TRUE(vt->FieldByName(QStringLiteral("nascita")).IsNull()) << c.filtro;
        // the rows are the table's own: a change stays in memory
        vt->Edit();
        vt->FieldByName(QStringLiteral("importo")).SetAsFloat(9);
        vt->Post();
        vt->Append();
        vt->FieldByName(QStringLiteral("key1")).SetAsString(QStringLiteral("D"));
        vt->Post();
        // One more than was taken over: 3 + 1 = 4 without the filter, 2 + 1 = 3 with it.
        EXPECT_EQ(vt->RecordCount(), c.attesi.size() + 1) << c.filtro;
        // The 9 written in memory must not reach src, which the second case reads again and
        // expects unchanged.
        EXPECT_EQ(valore(QStringLiteral("select importo from src where key1 = 'A'")).toDouble(), 3.5) << c.filtro;
        EXPECT_EQ(righe(QStringLiteral("src")), 3) << c.filtro;
        db->ChiudiDataSet(vt);
    }
    EXPECT_TRUE(db->ListaElementi().empty());
}

TEST_P(Schema, NonConnesso)
{
    TUniDB scollegato;
    // First a database object that was never connected, then no object at all. Each function must
    // answer with its own value for failure (false, null, no value, tcUnknown) and show nothing.
    // The pointer isn't put back, as TearDown clears it anyway and the fixture still holds its
    // database through db.
    UniDB = &scollegato;
    EXPECT_FALSE(CreaTabella(QStringLiteral("x"), ListaAnagrafica()));
    EXPECT_FALSE(EliminaTabella(QStringLiteral("x")));
    EXPECT_FALSE(EsisteIndice(QStringLiteral("x")));
    EXPECT_EQ(CreaTabellaVirtuale(ListaAnagrafica()), nullptr);
    EXPECT_FALSE(GetListaNomeCampi(QStringLiteral("x")).has_value());
    EXPECT_EQ(GetTipoCampo(QStringLiteral("x"), QStringLiteral("y")), tcUnknown);
    UniDB = nullptr;
    EXPECT_FALSE(EliminaTabella(QStringLiteral("x")));
    EXPECT_EQ(XMLToTabellaVirtuale(QStringLiteral("x.xml")), nullptr);
    EXPECT_TRUE(ui->shown.empty());
}
