// The porting files: the registry record's offsets, the fixed-width text files of the
// session's porting tables, the registry spreadsheet and its way back, the land filter.

#include "PortingSupport.h"

#include "database/engine/LibDBApi.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/windows/LibSelectForm.h"
#include "frame/LibMessaggi.h"
#include "transfer/LibExcel.h"
#include "transfer/porting/LibFileTrasco.h"
#include "transfer/porting/LibTracciatoAnagrafica.h"

#include <QDir>
#include <QTableView>

namespace {

// Start (from 1) and width of columns of the registry record, as the record layout gives them.
struct TPosizione {
    // Must match a column name of the record layout exactly, since both lookups compare it case by
    // case with no fallback to a position.
    const char* nome;
    // Counted from 1, while QString::mid counts from 0; campo() makes the conversion.
    int inizio;
    int larghezza;
};
// A selection of columns, not the whole record: the gaps, such as 20 to 32 between CodiceFiscale
// and PartitaIva, belong to columns not listed. The numbers are written by hand on purpose of
// comparison with the layout, so a shift in any earlier column shows up in the ones after it.
constexpr TPosizione POSIZIONI[] = {
    {"Filler1", 1, 3},          {"CodiceFiscale", 4, 16},   {"PartitaIva", 33, 11},     {"TipoSoggetto", 44, 1},
    {"RagioneSociale", 64, 60}, {"Email", 232, 50},         {"Cognome", 282, 20},       {"Nome", 302, 20},
    {"Sesso", 322, 1},          {"DataNascita", 323, 8},    {"ComuneNascita", 335, 28}, {"IndirizzoResidenza", 415, 30},
    {"SL_Comune", 652, 28},     {"DF_Fax", 887, 11},        {"IC_Chiedere", 1034, 30},  {"Note4", 1292, 76},
    {"CodiceISO", 1380, 2},     {"PI_Estero", 1382, 12},
};

// Cuts one column out of a full-length line: Sesso, at 322 with width 1, is mid(321, 1). A name
// not in the table gives "?", which makes the comparison fail instead of passing as blank.
QString campo(const QString& riga, const char* nome)
{
    for (const TPosizione& p : POSIZIONI)
        if (QLatin1String(p.nome) == QLatin1String(nome))
            return riga.mid(p.inizio - 1, p.larghezza);
    return QStringLiteral("?");
}

} // namespace

TEST(TracciatoAnagrafica, ColonneAlleLoroPosizioni)
{
    const auto& colonne = TracciatoAnagrafica();
    ASSERT_EQ(colonne.size(), 94);
    for (const TPosizione& p : POSIZIONI) {
        const int i = IndiceColonnaTracciato(QString::fromLatin1(p.nome));
        // Stops before the index is used on the list, where a negative one would be out of range.
        ASSERT_GE(i, 0) << p.nome;
        EXPECT_EQ(colonne[i].Inizio, p.inizio) << p.nome;
        EXPECT_EQ(colonne[i].Larghezza, p.larghezza) << p.nome;
    }
    // The last column must end exactly at the record length: PI_Estero starts at 1382 and is 12
    // wide, so it ends at 1393.
    EXPECT_EQ(colonne.last().Inizio + colonne.last().Larghezza - 1, LUNGHEZZA_RIGA_ANAGRAFICA);
}

// The tests fill session tables such as #OMN_ANA, run an export or import, and read the result
// from the porting folder. A table's file has its name in lower case, without "#" and with "-" for
// "_", so #OMN_ANA becomes omn-ana.
class FileTrasco : public PortingTest {
protected:
    // Built from the record's own columns, so the table's widths agree with the file's. Tests that
    // need other widths create the table themselves.
    void tabellaAnagrafica()
    {
        ASSERT_TRUE(CreaTabellaTemp(QStringLiteral("#OMN_ANA"), CreaListaCampi(CampiTracciatoAnagrafica())));
    }
    // Columns not given here stay without a value, which the export has to turn into blanks of the
    // right width.
    void anagrafica(const QString& cf, const QString& cognome, const QString& data, const QString& indirizzo)
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into #OMN_ANA (CodiceFiscale, Cognome, DataNascita, IndirizzoResidenza, "
                                             "TipoSoggetto) values (?, ?, ?, ?, ?)"),
                              {cf, cognome, data, indirizzo, QStringLiteral("6")}));
    }
    StatoDiProva stato;
};

TEST_P(FileTrasco, TestoAdAmpiezzaFissa)
{
    tabellaAnagrafica();
    anagrafica(QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("ROSSI"), QStringLiteral("19800101"),
               QStringLiteral("VIA DEI MILLE 12"));
    // The empty separator leaves the columns directly next to each other, so position alone tells
    // them apart.
    ASSERT_TRUE(EsportaTabellaTrascoZRToFile(stato, QStringLiteral("#OMN_ANA"), QString()));
    const QStringList righe = righeFile(porting + QStringLiteral("omn-ana"));
    ASSERT_EQ(righe.size(), 1);
    const QString& r = righe[0];
    // Only five columns have a value, yet the line has its full length: the empty ones, up to the
    // last, are padded with spaces.
    EXPECT_EQ(r.size(), LUNGHEZZA_RIGA_ANAGRAFICA);
    EXPECT_EQ(campo(r, "Filler1"), QStringLiteral("   "));
    EXPECT_EQ(campo(r, "CodiceFiscale"), QStringLiteral("RSSMRA80A01H501U"));
    EXPECT_EQ(campo(r, "TipoSoggetto"), QStringLiteral("6"));
    EXPECT_EQ(campo(r, "Cognome"), QStringLiteral("ROSSI").leftJustified(20));
    EXPECT_EQ(campo(r, "DataNascita"), QStringLiteral("19800101"));
    EXPECT_EQ(campo(r, "IndirizzoResidenza"), QStringLiteral("VIA DEI MILLE 12").leftJustified(30));
    EXPECT_EQ(campo(r, "PI_Estero"), QString(12, QLatin1Char(' ')));
}

TEST_P(FileTrasco, ValorePiuLungoDellaColonnaTagliatoSenzaSpostareIlResto)
{
    // a registry table made elsewhere, with wider columns than the record's
    esegui("create table #OMN_ANA (Filler1 varchar(10), CodiceFiscale varchar(40), Cognome varchar(60), "
           "IndirizzoResidenza varchar(60), PI_Estero varchar(20))");
    esegui(TIstruzioneSQL(QStringLiteral("insert into #OMN_ANA (CodiceFiscale, Cognome, IndirizzoResidenza, PI_Estero) "
                                         "values (?, ?, ?, ?)"),
                          {QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("ROSSI DE' ROSSI DELLA ROCCA"),
                           QStringLiteral("VIA DEI MILLE 1234567890123456789012345"), QStringLiteral("X1")}));
    ASSERT_TRUE(EsportaTabellaTrascoZRToFile(stato, QStringLiteral("#OMN_ANA"), QString()));
    // Widths come from the record and not from this table: 3 blanks, 16 for the tax code, the
    // surname cut to 20 ("ROSSI DE' ROSSI DELL"), the address cut to 30 and X1 padded to 12, in
    // all 81 characters. Only the columns the table has are written, in its own order, so campo()
    // cannot be used on this line.
    EXPECT_EQ(righeFile(porting + QStringLiteral("omn-ana")),
              QStringList{QStringLiteral("   RSSMRA80A01H501UROSSI DE' ROSSI DELLVIA DEI MILLE 1234567890123456X1          ")});
}

TEST_P(FileTrasco, TabelleImmobiliConSeparatoreETabellaMancanteVuota)
{
    esegui("create table #TER (codimmobile varchar(10), comune varchar(20))");
    esegui(TIstruzioneSQL(QStringLiteral("insert into #TER (codimmobile, comune) values (?, ?)"),
                          {QStringLiteral("TE0000001"), QStringLiteral("ROMA")}));
    ASSERT_TRUE(EsportaTabellaTrascoZRToFile(stato, QStringLiteral("#TER"), QStringLiteral(";")));
    // Here the widths are those of the table, 10 and 20. The separator follows each column, the
    // last one included.
    EXPECT_EQ(righeFile(porting + QStringLiteral("ter")),
              QStringList{QStringLiteral("TE0000001 ;ROMA                ;")});
    // #FAB is not created in this test. The export still succeeds and leaves a file of zero bytes
    // rather than none.
    ASSERT_TRUE(EsportaTabellaTrascoZRToFile(stato, QStringLiteral("#FAB"), QStringLiteral(";")));
    EXPECT_TRUE(QFileInfo::exists(porting + QStringLiteral("fab")));
    EXPECT_EQ(QFileInfo(porting + QStringLiteral("fab")).size(), 0);
}

TEST_P(FileTrasco, EsportazioneAnagraficaEliminaIFileDegliAltriGruppi)
{
    tabellaAnagrafica();
    // Puts a file in place for every porting table, so that those of the other groups are there to
    // be removed.
    for (const QString& t : TabelleTrasco()) {
        QFile f(NomeFileTrasco(t));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    anagrafica(QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("ROSSI"), QString(), QString());
    ASSERT_TRUE(EsportaTrascoAnagraficaZRToFile(stato));
    QStringList presenti = QDir(porting).entryList(QDir::Files, QDir::Name);
    // Just the seven registry files remain. Sorting the listing by name keeps the comparison
    // independent of the file system.
    EXPECT_EQ(presenti, (QStringList{"omn-ana", "omn-atti", "omn-daso", "omn-dati", "omn-part", "omn-sede", "omn-soci"}));
}

TEST_P(FileTrasco, FogliDiCalcoloAndataERitornoConDataDiNascita)
{
    tabellaAnagrafica();
    // Inserted in reverse order of tax code, so the sheet's order below can only come from
    // sorting.
    anagrafica(QStringLiteral("VRDGPP75C03F205Z"), QStringLiteral("VERDI"), QStringLiteral("19750303"), QString());
    anagrafica(QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("ROSSI"), QString(), QStringLiteral("VIA ROMA 1"));
    ASSERT_TRUE(EsportaTrascoAnagraficaZRToExcel(stato));
    {
        // read back: header from column 2 of the record, records by tax code, dates as the operator reads them
        TFileXLS xls(NomeFileExcelTrasco(QStringLiteral("#OMN_ANA")));
        ASSERT_TRUE(xls.HaWorkbook());
        EXPECT_EQ(xls.ReadText(1, 1), QStringLiteral("CodiceFiscale"));
        // The sheet leaves out Filler1, the first of the 94 columns, so the last one stands at 93
        // and a sheet column equals the index in TracciatoAnagrafica().
        EXPECT_EQ(xls.ReadText(1, 93), QStringLiteral("PI_Estero"));
        EXPECT_EQ(xls.ReadText(2, 1), QStringLiteral("RSSMRA80A01H501U"));
        EXPECT_EQ(xls.ReadText(3, 1), QStringLiteral("VRDGPP75C03F205Z"));
        // The table's 19750303 becomes 03/03/1975 in the sheet, and the import has to turn it
        // back.
        EXPECT_EQ(xls.ReadText(3, 19), QStringLiteral("03/03/1975"));
        // the operator reviews it: a row without tax code and a name too long for its column
        xls.WriteText(4, 2, QStringLiteral("SENZA CODICE"));
        xls.WriteText(2, 16, QStringLiteral("ROSSI DE' ROSSI DELLA ROCCA"));
        // Saved over the exported file, because the import looks for it under that same name. The
        // block then ends the life of xls before the import opens the workbook.
        ASSERT_TRUE(xls.Save(NomeFileExcelTrasco(QStringLiteral("#OMN_ANA"))));
    }
    ASSERT_TRUE(ExcelToAnagraficaGestionaleZR(stato));
    const QStringList righe = righeFile(porting + QStringLiteral("omn-ana"));
    // Three data rows were in the sheet; the one without a tax code is dropped.
    ASSERT_EQ(righe.size(), 2);
    EXPECT_EQ(righe[0].size(), LUNGHEZZA_RIGA_ANAGRAFICA);
    EXPECT_EQ(campo(righe[0], "Cognome"), QStringLiteral("ROSSI DE' ROSSI DELL"));
    // The surname is cut at 20 characters, and none of the excess may spill into the next column.
    EXPECT_EQ(campo(righe[0], "Nome"), QString(20, QLatin1Char(' ')));
    EXPECT_EQ(campo(righe[1], "CodiceFiscale"), QStringLiteral("VRDGPP75C03F205Z"));
    // back in the table's form, not ddmmyyyy
    EXPECT_EQ(campo(righe[1], "DataNascita"), QStringLiteral("19750303"));
}

TEST_P(FileTrasco, FoglioConIntestazioneCambiataRifiutatoSenzaFileParziale)
{
    {
        // Braces are needed: with parentheses the line would declare a function instead of a
        // workbook.
        TFileXLS xls{QString()};
        const auto& colonne = TracciatoAnagrafica();
        // Starts at 1 to skip Filler1, which gives the headings the same places as in an exported
        // sheet.
        for (int j = 1; j < colonne.size(); ++j)
            xls.WriteText(1, j, QString::fromLatin1(colonne[j].Nome));
        // Replaces the heading TipoSoggetto, which is why the message names that field and
        // position 5, not the text found there.
        xls.WriteText(1, 5, QStringLiteral("Provincia"));
        xls.WriteText(2, 1, QStringLiteral("RSSMRA80A01H501U"));
        ASSERT_TRUE(xls.Save(NomeFileExcelTrasco(QStringLiteral("#OMN_ANA"))));
    }
    // An earlier export's file: after the refusal it must be gone, so that old data is not taken
    // for the result of this import.
    QFile vecchio(porting + QStringLiteral("omn-ana"));
    ASSERT_TRUE(vecchio.open(QIODevice::WriteOnly));
    vecchio.close();
    // Empties the messages read so far, so the comparison below sees only those of the import.
    messaggi();
    EXPECT_FALSE(ExcelToAnagraficaGestionaleZR(stato));
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Formato file xls non valido.\r\nIl nome dei campi non corrisponde al "
                                                     "formato tabella.\r\nNome tabella: #omn_ana\r\nNome campo: "
                                                     "TipoSoggetto\r\nPosizione campo: 5\r\nNumero foglio: 1")});
    EXPECT_FALSE(QFileInfo::exists(porting + QStringLiteral("omn-ana")));
}

TEST_P(FileTrasco, FiltroTerreniTieneSoloICodiciSpuntatiConValoriLegati)
{
    esegui("create table #POSTER (codicefiscale varchar(16), codimmobile varchar(10))");
    esegui("create table #TER (codimmobile varchar(10), comune varchar(20))");
    // a code with an apostrophe and a double quote must not break the statements
    const QString strano = QStringLiteral("AB'C\"D");
    // Each pair gives one row in #POSTER and one in #TER, joined by codimmobile: one property for
    // the first tax code and two for the odd one.
    for (const auto& [cf, imm] : {std::pair{QStringLiteral("RSSMRA80A01H501U"), QStringLiteral("TE1")},
                                  std::pair{strano, QStringLiteral("TE2")}, std::pair{strano, QStringLiteral("TE3")}}) {
        esegui(TIstruzioneSQL(QStringLiteral("insert into #POSTER (codicefiscale, codimmobile) values (?, ?)"), {cf, imm}));
        esegui(TIstruzioneSQL(QStringLiteral("insert into #TER (codimmobile, comune) values (?, ?)"), {imm, QStringLiteral("X")}));
    }
    // the operator ticks the first code only and confirms
    ui->dialogScripts.push_back([](QDialog& d) {
        // Any other window gets Rejected, so the filter would not go on with a choice nobody made.
        auto* f = dynamic_cast<TSelectForm*>(&d);
        if (!f)
            return int(QDialog::Rejected);
        // The script acts on the window directly, so it loads the rows itself if they are not
        // there yet.
        if (!f->VT)
            f->LoadDataSet();
        TDataSet* t = f->VT;
        for (t->First(); !t->Eof(); t->Next())
            if (t->FieldByName(QStringLiteral("codicefiscale")).AsString() == QLatin1String("RSSMRA80A01H501U")) {
                // A field can be changed only between Edit and Post; Post is what stores the tick
                // in the row.
                t->Edit();
                t->FieldByName(QString::fromLatin1(CAMPO_SELEZIONE)).SetAsBoolean(true);
                t->Post();
            }
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(FiltroTerreni(stato));
    // Both tables are filtered: of three properties only TE1 remains, and #POSTER keeps its
    // matching row.
    EXPECT_EQ(valore("select count(*) from #TER").toInt(), 1);
    EXPECT_EQ(valore("select codimmobile from #TER").toString(), QStringLiteral("TE1"));
    EXPECT_EQ(valore("select count(*) from #POSTER").toInt(), 1);
}

TEST_P(FileTrasco, SenzaPosizioniTerreniNessunFileImmobili)
{
    QFile f(porting + QStringLiteral("omn-ana"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Without #POSTER there is nothing to export. The call returns false, but the omn-ana file
    // left from before is removed all the same.
    EXPECT_FALSE(EsportaTrascoImmobiliZRToFile(stato));
    EXPECT_TRUE(QDir(porting).entryList(QDir::Files).isEmpty());
}

DZ_DB_TEST_SUITE(FileTrasco);
