// Column types: their statement text, the tables they make on both engines, the
// values those keep, and the column lists read back from definitions and tables.

#include "database/DbFixture.h"
#include "database/engine/LibDBApi.h"
#include "platform/IniFile.h"

namespace {

// One column for each type the tests cover. Only codice has a length, because no other type here
// takes one. The order matters: the scale array and the positional insert values further down
// follow it index by index.
TListaCampiDef tuttiITipi()
{
    return {{QStringLiteral("codice"), tcText, 16},   {QStringLiteral("importo"), tcFloat, 0},
            {QStringLiteral("numero"), tcInteger, 0}, {QStringLiteral("aliquota"), tcPercent, 0},
            {QStringLiteral("data"), tcDate, 0},      {QStringLiteral("note"), tcMemo, 0},
            {QStringLiteral("grande"), tcExtended, 0}};
}

} // namespace

TEST(ListaCampi, LettereETestoSenzaConnessione)
{
    testsupport::ScriptedUi ui;
    EXPECT_EQ(TUniDB::ParadoxToTipoCampo(QStringLiteral("$")), tcPercent);
    // Letters are case-sensitive: "A" is a text, while "a" is unknown, just like an empty string.
    EXPECT_EQ(TUniDB::ParadoxToTipoCampo(QStringLiteral("a")), tcUnknown);
    EXPECT_EQ(TUniDB::ParadoxToTipoCampo(QStringLiteral("A")), tcText);
    EXPECT_EQ(TUniDB::ParadoxToTipoCampo(QString()), tcUnknown);
    EXPECT_EQ(LetteraTipoCampo(tcExtended), QChar(u'E'));

    TUniDB db; // not connected: the server-neutral words
    EXPECT_EQ(db.ListaCampiToSQL({{QStringLiteral("codice"), tcText, 16}, {QStringLiteral("importo"), tcFloat, 0},
                                  {QStringLiteral("data"), tcDate, 0}}),
              QStringLiteral("(\r\ncodice varchar(16) default '',\r\nimporto decimal(15,5) default 0,\r\ndata date)"));
    // An empty list still yields the brackets, so it can be told apart from a failure, which
    // yields an empty string.
    EXPECT_EQ(db.ListaCampiToSQL({}), QStringLiteral("(\r\n)"));
    EXPECT_EQ(db.ListaCampiToSQL({{QStringLiteral("x"), tcText, 0}}), QStringLiteral("(\r\nx varchar(0) default '')"));
    // One unknown type discards the whole text, even though column a before it is valid. The
    // message names the column at fault, b.
    EXPECT_EQ(db.ListaCampiToSQL({{QStringLiteral("a"), tcDate, 0}, {QStringLiteral("b"), tcUnknown, 0}}), QString());
    ASSERT_NE(ui->last("system"), nullptr);
    EXPECT_EQ(ui->last("system")->text,
              QStringLiteral("Nome funzione: ListaCampiToSQL\r\nNome campo : b\r\nTipo campo non trovato"));
}

TEST(ListaCampi, DaDefinizioneRes)
{
    testsupport::ScriptedUi ui;
    TUniDB db;
    IniFile res;
    // The globale section describes the table and gives no column; the other five sections give
    // one each. Importo has a LenCampo that must be ignored, and strano has a letter with no type.
    res.loadFromText(QStringLiteral("[globale]\r\nFileDBF=quadro\r\n[key1]\r\nTipoCampo=A\r\nLenCampo=16\r\n"
                                    "[importo]\r\nTipoCampo=N\r\nLenCampo=99\r\n[senza]\r\nTipoCampo=A\r\n"
                                    "[strano]\r\nTipoCampo=X\r\n[dopo]\r\nTipoCampo=D\r\n"));
    const TListaCampiDef lista = db.GetListaCampiTabella(&res);
    ASSERT_EQ(lista.size(), 5);
    EXPECT_EQ(lista[0].Nome, QStringLiteral("key1"));
    EXPECT_EQ(lista[0].Size, 16);
    EXPECT_EQ(lista[1].Tipo, tcFloat);
    EXPECT_EQ(lista[1].Size, 0) << "only texts keep a length";
    EXPECT_EQ(lista[2].Size, 0) << "a text without LenCampo";
    // The list has its full five entries even when reading stops early, so its size doesn't prove
    // success: the entries from the failure onwards are left blank. Dopo is valid but comes after
    // strano, so it is never filled in.
    EXPECT_TRUE(lista[3].Nome.isEmpty()) << "reading stopped at the unknown letter";
    EXPECT_TRUE(lista[4].Nome.isEmpty());
    ASSERT_NE(ui->last("system"), nullptr);
    // Index counts sections with globale as 0, so strano is 4 here but 3 in the list.
    EXPECT_EQ(ui->last("system")->text, QStringLiteral("Nome funzione: GetListaTabella\r\nIndex: 4\r\nNome campo : strano\r\n"
                                                       "Tipo campo non trovato: X"));

    IniFile soloGlobale;
    soloGlobale.loadFromText(QStringLiteral("[globale]\r\nFileDBF=x\r\n"));
    EXPECT_TRUE(db.GetListaCampiTabella(&soloGlobale).isEmpty());
    // The cast picks the overload taking a definition, as others accept an id or a table name.
    EXPECT_TRUE(db.GetListaCampiTabella(static_cast<const IniFile*>(nullptr)).isEmpty());

    // a table id through the definitions registry
    SetTrovaDefinizioneRes([&](int id) { return id == 7 ? &res : nullptr; });
    EXPECT_EQ(db.GetListaCampiTabella(7).size(), 5);
    EXPECT_TRUE(db.GetListaCampiTabella(8).isEmpty());
    // The lambda holds a reference to the local res, so it must be removed before the test
    // returns, or a later lookup would reach a destroyed object.
    SetTrovaDefinizioneRes({});
}

TEST(ListaCampi, NuovaRigaDellaTabellaVirtuale)
{
    TVirtualTable t;
    for (const TCampoDef& c : tuttiITipi())
        t.SetFieldDefs(t.DefinizioniCampi() + TFieldDefs{CampoDatiDaTipoCampo(c)});
    t.Open();
    // Makes codice read-only before any row exists, so the default has to be set on a locked
    // field. After the appends the flag is found cleared.
    t.Fields(0).SetReadOnly(true);
    t.OnNewRecord = [](TDataSet& ds) { TUniDB::HandleOnNewRecord(ds); };
    QList<int> avvisi;
    t.ProgressCallBack = [&](const QString& descr, int pos, int max) {
        EXPECT_EQ(descr, QStringLiteral("Caricamento dati in corso: "));
        EXPECT_EQ(max, -1);
        avvisi << pos;
        return 0;
    };
    for (int i = 0; i < 120; ++i) {
        t.Append();
        t.Post();
    }
    // Progress is reported every 50 rows: 120 appends give calls at 50 and 100, and none for the
    // last 20. The maximum is -1 throughout.
    EXPECT_EQ(avvisi, (QList<int>{50, 100}));
    EXPECT_FALSE(t.Fields(0).ReadOnly());
    EXPECT_EQ(t.FieldByName(QStringLiteral("codice")).Value(), QVariant(QStringLiteral("")));
    EXPECT_EQ(t.FieldByName(QStringLiteral("importo")).Value(), QVariant(0.0));
    // QVariant compares numbers across numeric types, so an integer 0 also equals 0.0.
    EXPECT_EQ(t.FieldByName(QStringLiteral("numero")).Value(), QVariant(0.0));
    EXPECT_TRUE(t.FieldByName(QStringLiteral("data")).IsNull());
    EXPECT_TRUE(t.FieldByName(QStringLiteral("note")).IsNull()) << "memos are left alone";
}

// Adds nothing to DbTest but a suite name of its own; the TEST_P bodies take db, ui, esegui and
// postgres() from the base.
class ListaCampiDB : public DbTest {};
DZ_DB_TEST_SUITE(ListaCampiDB);

TEST_P(ListaCampiDB, OgniTipoCreaLaTabellaEConservaIValori)
{
    const TListaCampiDef lista = tuttiITipi();
    const QString colonne = db->ListaCampiToSQL(lista);
    ASSERT_FALSE(colonne.isEmpty());
    // PostgreSQL gets a type name that carries the length, dz_testo_16, while the other engine
    // uses a collation that ignores case.
    if (postgres())
        EXPECT_TRUE(colonne.contains(QStringLiteral("codice dz_testo_16 default ''"))) << colonne.toStdString();
    else
        EXPECT_TRUE(colonne.contains(QStringLiteral("collate nocase"))) << colonne.toStdString();
    esegui(QStringLiteral("create table tipi ") + colonne);
    // the table reads back as the list it was made from (decimals carry their scale as size)
    const TListaCampiDef letta = db->GetListaCampiTabella(QStringLiteral("tipi"));
    ASSERT_EQ(letta.size(), lista.size());
    // Expected sizes in tuttiITipi order: 16 for codice, then the decimals' scales, 5 for importo,
    // 3 for aliquota and 6 for grande. They can't be compared with lista, where the decimals have
    // size 0.
    const int scale[] = {16, 5, 0, 3, 0, 0, 6};
    for (int i = 0; i < lista.size(); ++i) {
        EXPECT_EQ(letta[i].Nome, lista[i].Nome);
        EXPECT_EQ(letta[i].Tipo, lista[i].Tipo) << lista[i].Nome.toStdString();
        EXPECT_EQ(letta[i].Size, scale[i]) << lista[i].Nome.toStdString();
    }

    // Long enough to show a memo has no short limit, with quotes and an accented letter that must
    // survive being passed as a parameter.
    const QString lungo = QString(5000, QLatin1Char('x')) + QStringLiteral("D'AMICO \"X\" è");
    esegui(TIstruzioneSQL(QStringLiteral("insert into tipi (codice, importo, numero, aliquota, data, note, grande) "
                                         "values (?, ?, ?, ?, ?, ?, ?)"),
                          {QStringLiteral("1234567890123456"), 1234567890.12345, 999999, 99.125, QDate(2024, 2, 29), lungo,
                           12345678901234.123456}));
    // Names only codice, so the other columns take what the table definition gives them.
    esegui(QStringLiteral("insert into tipi (codice) values ('vuoto')"));
    // The checks expect the full row first and vuoto after Next; insertion order and codice order
    // both give that.
    TUniTable* t = db->ApriTabella(QStringLiteral("tipi"), QString(), true, false, false, true);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->RecordCount(), 2);
    EXPECT_EQ(t->FieldByName(QStringLiteral("importo")).AsString(), QStringLiteral("1234567890,12345"));
    EXPECT_EQ(t->FieldByName(QStringLiteral("numero")).AsInteger(), 999999);
    EXPECT_EQ(t->FieldByName(QStringLiteral("aliquota")).AsString(), QStringLiteral("99,125"));
    EXPECT_EQ(t->FieldByName(QStringLiteral("data")).AsDate(), QDate(2024, 2, 29));
    EXPECT_EQ(t->FieldByName(QStringLiteral("note")).AsString(), lungo);
    // A double can't hold all twenty digits, so the comparison allows for rounding in the last
    // places.
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("grande")).AsFloat(), 12345678901234.123456);
    t->Next();
    // the defaults of every type: numbers 0, texts empty, dates none
    EXPECT_EQ(t->FieldByName(QStringLiteral("importo")).AsString(), QStringLiteral("0"));
    EXPECT_FALSE(t->FieldByName(QStringLiteral("numero")).IsNull());
    EXPECT_FALSE(t->FieldByName(QStringLiteral("note")).IsNull());
    EXPECT_TRUE(t->FieldByName(QStringLiteral("data")).IsNull());
    db->ChiudiDataSet(t);
    // a text longer than its column is refused, not cut
    EXPECT_FALSE(db->EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into tipi (codice) values (?)"),
                                              {QStringLiteral("12345678901234567")}),
                               QStringLiteral("test"), false));
}

TEST_P(ListaCampiDB, CampiFuoriTabellaSegnalati)
{
    esegui(QStringLiteral("create table altri (codice varchar(5), quando datetime, quanti integer)"));
    const TListaCampiDef lista = db->GetListaCampiTabella(QStringLiteral("altri"));
    ASSERT_EQ(lista.size(), 3);
    EXPECT_EQ(lista[0].Tipo, tcText);
    EXPECT_EQ(lista[1].Nome, QStringLiteral("quando"));
    EXPECT_EQ(lista[1].Tipo, tcUnknown);
    // Reading stops at quando, so quanti stays blank although integer is a known type. The list
    // still has three entries.
    EXPECT_TRUE(lista[2].Nome.isEmpty());
    ASSERT_NE(ui->last("message"), nullptr);
    const QString testo = ui->last("message")->text;
    EXPECT_TRUE(testo.startsWith(QStringLiteral("Nome funzione: GetListaCampiTabella\r\nNome tabella: ")));
    EXPECT_TRUE(testo.contains(QStringLiteral("Tipo non trovato:\r\nNome campo: quando\r\nDataType: DateTime")));
    // A missing table gives an empty list, unlike an unknown type, which leaves a partly filled
    // one.
    EXPECT_TRUE(db->GetListaCampiTabella(QStringLiteral("manca")).isEmpty());
}
