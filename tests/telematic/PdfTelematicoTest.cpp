// Form pages filled from the traces that the writer leaves in print mode: the traces
// are written by the real writer and read back by the print, the pages read back
// from the produced PDF.

#include "frame/LibGlobals.h"
#include "platform/ShellOpen.h"
#include "support/PdfLettura.h"
#include "support/TestSupport.h"
#include "telematic/CreaTelematico.h"
#include "telematic/LibPdf.h"
#include "telematic/LibPdfTelematico.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks the way from print-mode traces to filled form pages and back to text. Each test of the
// fixture starts on a fresh temporary folder to which SetUp points the global PrgConf; traces,
// field map, template and box file lie there side by side. scriviTracce or a trace typed by hand
// supplies the values, preparaModello the form, and stampa opens one output, runs the modules
// through it and closes it. The readers are also called directly on the traces, with no PDF
// involved. ContatorePagine and the print pipeline are global, so SetUp resets both.
const QString CF = QStringLiteral("RSSMRA80A01H501U");

class PdfTelematico : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The whole configuration is copied before the first change, so that TearDown can put it
        // back in one assignment for the tests that follow in the same process.
        salvato = PrgConf;
        InterfacciaAttiva = true;
        ResetPipelinePdf();
        for (const char* c : {"temp", "configs"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(QLatin1String(c)));
        // The closing slash belongs to the value: file names are appended by plain concatenation,
        // as in Temp + "PROVA.DPD" below.
        PrgConf.Dirs.Temp = dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
        PrgConf.Dirs.Configs.Configs = dir.filePath(QStringLiteral("configs")) + QLatin1Char('/');
        PrgConf.AppInfo.RootBase = QStringLiteral("Telvacor/");
        PrgConf.AppInfo.Sigla = QStringLiteral("QRT");
        PrgConf.GestioneVerificata = false;
        PrgConf.Impostazioni.Globale.StampaDataSuPdf = false;
        PrgConf.ProtocolloEntratel.StampaProtocollo = false;
        PrgConf.CommandLine.ShowBoxPDF = false;
        PrgConf.CurrDich.CodFiscReale = CF;
        PrgConf.CurrDich.CodFiscEsteso = CF;
        // The tests compare this global counter with absolute numbers, so it has to start from
        // zero each time.
        ContatorePagine = 0;
        // The opener is replaced by one that reports success and does nothing, so showing a
        // finished PDF starts no viewer; the old one is kept for TearDown.
        precedente = SetShellOpener([](const QUrl&) { return true; });
    }

    void TearDown() override
    {
        // Reset here as well as in SetUp, because a test can stop at an ASSERT after the output
        // was opened and before it was closed.
        ResetPipelinePdf();
        SetShellOpener(precedente);
        PrgConf = salvato;
        InterfacciaAttiva = false;
    }

    // Replaces the file's whole content; the QFile closes on return, so the data can be read at
    // once by the next call. A failed ASSERT leaves only this helper, not the test that called it.
    static void scrivi(const QString& nome, const QByteArray& testo)
    {
        QFile f(nome);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(testo);
    }

    // The traces of one declarant through the real writer in print mode: record B with a
    // surname and a date, elements of type "E" in modules 1 and 2, a long text in pieces.
    void scriviTracce()
    {
        TCreaTelematico w(QString(), QString(), true, STAMPA);
        w.ScrivoRecordB();
        // Position, length, value, with positions counted from 1. The code takes 2 to 17, right
        // after the record letter; the surname takes 116 to 139 and the first name starts at 140.
        w.ScrivoBufferA(2, 16, CF);
        w.ScrivoBufferA(116, 24, QStringLiteral("ROSSI"));
        w.ScrivoBufferA(140, 20, QStringLiteral("MARIO"));
        w.ScrivoBufferA(262, 8, QStringLiteral("01021980"));
        w.ScrivoRecordHd();
        w.PuliscoFileTemporaneo();
        w.Scrividettaglio(QStringLiteral("1"), QStringLiteral("AB001001"), QStringLiteral("12,50"), QStringLiteral("VP"), false);
        // At 47 characters this text is stored in several pieces, which gives the reader something
        // to join.
        w.ScrividettaglioSTR(QStringLiteral("1"), QStringLiteral("AB001002"),
                             QStringLiteral("UNA DESCRIZIONE LUNGA CHE CONTINUA SU PIU PEZZI"));
        // Written without decimals on purpose: kind "VP" stores "7" so that it reads back as
        // "7,00".
        w.Scrividettaglio(QStringLiteral("2"), QStringLiteral("AB001001"), QStringLiteral("7"), QStringLiteral("VP"), false);
        w.Scrividettaglio(QStringLiteral("2"), QStringLiteral("AB001003"), QStringLiteral("31/12/2024"), QStringLiteral("D"), false);
        // The details above come back under this type: it is the "E" passed to LeggiID and named
        // by "Pos Tipo=E" in the field maps.
        w.Tipo_Record = QStringLiteral("E");
        w.ScrivoGenerico();
        w.Dealloca(false);
    }

    // One output of the fixture template through a field map; answers the output file.
    QString stampa(const QByteArray& mappa, const QList<int>& moduli)
    {
        // The map always gets the name PROVA, so a second call in one test would overwrite the
        // first map.
        scrivi(PrgConf.Dirs.Temp + QStringLiteral("PROVA.DPD"), mappa);
        QString file;
        // The file name starts empty and is filled through the reference; the same variable then
        // ties the module calls and the closing call to one output.
        FastInizializzaPdf(PrgConf.AppInfo.Sigla, CF, QStringLiteral("2025"), false, false, file);
        for (int m : moduli)
            GeneraPdfDaTelematico(CF, QStringLiteral("PROVA"), QStringLiteral("modello"), file, QStringLiteral("PIEDE"), m);
        FastGeneraMostraPdf(file, CF + QStringLiteral("|||"));
        return file;
    }

    // The template and its box file share the base name "modello", the one stampa asks for. A box
    // line reads name=left;top;width;height. Call it once per test: QFile::copy does not
    // overwrite, so a second copy would fail.
    void preparaModello(const QByteArray& box)
    {
        ASSERT_TRUE(QFile::copy(testsupport::FixturesDir() + QStringLiteral("/pdf/modello-prova.pdf"),
                                PrgConf.Dirs.Temp + QStringLiteral("modello.PDF")));
        scrivi(PrgConf.Dirs.Temp + QStringLiteral("modello.ini"), box);
    }

    // Joins all files of the Configs folder instead of naming the log, so the tests do not depend
    // on what the log file is called. A file that cannot be opened is skipped.
    QString registro() const
    {
        QString testo;
        for (const QFileInfo& fi : QDir(PrgConf.Dirs.Configs.Configs).entryInfoList(QDir::Files)) {
            QFile f(fi.filePath());
            if (f.open(QIODevice::ReadOnly))
                testo += QString::fromLatin1(f.readAll());
        }
        return testo;
    }

    // Texts of all dialogs shown so far, in order and whatever their kind.
    QStringList messaggi()
    {
        QStringList r;
        for (const auto& s : ui->shown)
            r << s.text;
        return r;
    }

    testsupport::ScriptedUi ui;
    QTemporaryDir dir;
    TPrgConf salvato;
    ShellOpener precedente;
};

} // namespace

TEST_F(PdfTelematico, LeTracceDelloScrittoreSiRileggono)
{
    scriviTracce();
    QString v;
    // Amounts are trimmed before the comparison because their blanks are not under test, while the
    // text below is compared exactly. The same v serves every call, so a reader that left its
    // output untouched on a miss would show the value before.
    LeggiID(CF, QStringLiteral("E"), QStringLiteral("AB001001"), 1, v);
    EXPECT_EQ(v.trimmed(), QStringLiteral("12,50"));
    LeggiID(CF, QStringLiteral("E"), QStringLiteral("AB001002"), 1, v);
    EXPECT_EQ(v, QStringLiteral("UNA DESCRIZIONE LUNGA CHE CONTINUA SU PIU PEZZI")) << "pieces joined without the +";
    LeggiID(CF, QStringLiteral("E"), QStringLiteral("AB001001"), 2, v);
    EXPECT_EQ(v.trimmed(), QStringLiteral("7,00"));
    // v still holds "7,00" from the call above, so the empty result also proves that a miss clears
    // it.
    LeggiID(CF, QStringLiteral("E"), QStringLiteral("ab001001"), 2, v);
    EXPECT_EQ(v, QString()) << "codes compare exactly";
    // This code exists in module 1 only; a value here would mean that the module number is
    // ignored.
    LeggiID(CF, QStringLiteral("E"), QStringLiteral("AB001002"), 2, v);
    EXPECT_EQ(v, QString());
    LeggiID(CF, QStringLiteral("D"), QStringLiteral("AB001001"), 1, v);
    EXPECT_EQ(v, QString()) << "no trace";

    // The highest module written is 2; a type without a trace gives 0.
    EXPECT_EQ(MaxModello(CF, QStringLiteral("E")), 2);
    EXPECT_EQ(MaxModello(CF, QStringLiteral("J")), 0);

    // The field is 24 wide and the surname has 5 letters: the trailing blanks must be gone without
    // any trimming here.
    LeggiPosizionale(CF, QStringLiteral("B"), 116, 24, v);
    EXPECT_EQ(v, QStringLiteral("ROSSI"));
    // Starting at 1 for 17 positions takes the record letter and the 16 characters of the code,
    // which fixes the count from 1.
    LeggiPosizionale(CF, QStringLiteral("B"), 1, 17, v);
    EXPECT_EQ(v, QStringLiteral("B") + CF);
    LeggiPosizionale(CF, QStringLiteral("B"), 1700, 10, v);
    EXPECT_EQ(v, QString()) << "blanks at the end of the record";
    LeggiPosizionale(CF, QStringLiteral("B"), 1950, 10, v);
    EXPECT_EQ(v, QString()) << "beyond the record";
    LeggiPosizionale(CF, QStringLiteral("X"), 1, 10, v);
    EXPECT_EQ(v, QString());

    struct Filtro {
        const char* nome;
        int modulo;
        QString atteso;
    } filtri[] = {
        {"CF", 1, CF},         {"cf3", 1, CF},    {"CF10", 1, QString()}, {"NMOD", 3, QStringLiteral("03")},
        {"NMOD9", 12, QStringLiteral("12")}, {"ALTRO", 1, QString()}, {"COGNOMEIVA", 1, QStringLiteral("ROSSI MARIO")},
    };
    // Names match in any case ("cf3"). With module 1, CF3 gives the code and CF10 nothing; NMOD
    // pads to two digits, 3 becoming "03". Rows with an empty result follow rows with a value, so
    // a leftover in v would be caught. COGNOMEIVA joins the names at 116 and 140 of record B with
    // a single blank.
    for (const Filtro& f : filtri) {
        FiltroCostruzione(CF, QLatin1String(f.nome), f.modulo, v);
        EXPECT_EQ(v, f.atteso) << f.nome;
    }
    // A value made of zeros alone ends up empty, not "0".
    TogliZeriIniziali(QStringLiteral("000"), v);
    EXPECT_EQ(v, QString());
    TogliZeriIniziali(QStringLiteral("0012,50"), v);
    EXPECT_EQ(v, QStringLiteral("12,50"));
}

// The other branch of COGNOMEIVA: with nothing at 140 the name is taken from 160, where a person's
// record has nothing.
TEST_F(PdfTelematico, CognomeIvaDiUnaSocietaDalRecordB)
{
    // the writer puts a company's name at 160 with no first name at 140
    const QString piva = QStringLiteral("01234567890");
    // Both codes leave the value given by SetUp, because the read at the end looks for the trace
    // under this number.
    PrgConf.CurrDich.CodFiscReale = piva;
    PrgConf.CurrDich.CodFiscEsteso = piva;
    TCreaTelematico w(QString(), QString(), true, STAMPA);
    w.ScrivoRecordB();
    w.ScrivoBufferA(2, 16, piva);
    w.ScrivoBufferA(160, 60, QStringLiteral("ALFA COSTRUZIONI SRL"));
    w.ScrivoRecordHd();
    w.Dealloca(false);
    QString v;
    FiltroCostruzione(piva, QStringLiteral("COGNOMEIVA"), 1, v);
    EXPECT_EQ(v.trimmed(), QStringLiteral("ALFA COSTRUZIONI SRL"));
}

TEST_F(PdfTelematico, TipiDiCampoNeiLoroBox)
{
    // element values written straight into a trace: the kinds, not the writer, are tested
    scrivi(PrgConf.Dirs.Temp + CF + QStringLiteral(".D"),
           "1|NUM00001   00012,50|\r\n1|NUM00002,50|\r\n1|TXT00001AB|\r\n1|TXT00002ABC|\r\n"
           "1|DAT0000231122024|\r\n1|DAT00007 31122024|\r\n1|DAT00006        01022025|\r\n1|DAT00005 00000000|\r\n"
           "1|SCELTA01 AB|\r\n1|FLAG0001 2|\r\n1|FLAG0002 5|\r\n1|TXT00003A<B|\r\n");
    // The expected positions below come from these boxes: num1 spans 300 to 400 across, txt1 and
    // txt2 span 100 to 200.
    preparaModello("[P]\r\n"
                   "num1=300;100;100;12;\r\nnum2=300;120;100;12;\r\n"
                   "txt1=100;140;100;12;\r\ntxt2=100;160;100;12;\r\n"
                   "dat2=100;180;200;14;\r\ndat6=300;180;200;14;\r\ndat7=100;200;200;12;\r\ndat5=100;220;200;12;\r\n"
                   "sc1=100;240;40;12;\r\nsc2=150;240;40;12;\r\nsc3=200;240;40;12;\r\n"
                   "flag1=100;260;40;12;\r\nflag2=150;260;40;12;\r\ntxt3=100;280;100;12;\r\n"
                   "mod=400;300;60;12;\r\n");
    // A section is named after its element code. Tipo Campo picks the drawing: 0 or no entry for
    // numbers, 1 for text, 2, 5 and 7 for dates, 3 for a choice with one box per value, 4 for a
    // flag. NMOD has no trace behind it and prints the module number.
    const QByteArray mappa = "[NUM00001]\r\nPos Tipo=D\r\nTipo Campo=0\r\nNome Campo PDF=num1\r\n"
                             "[NUM00002]\r\nPos Tipo=D\r\nNome Campo PDF=num2\r\n"
                             "[TXT00001]\r\nPos Tipo=D\r\nTipo Campo=1\r\nNome Campo PDF=txt1\r\n"
                             "[TXT00002]\r\nPos Tipo=D\r\nTipo Campo=1\r\nNome Campo PDF=txt2\r\n"
                             "[TXT00003]\r\nPos Tipo=D\r\nTipo Campo=1\r\nNome Campo PDF=txt3\r\n"
                             "[DAT00002]\r\nPos Tipo=D\r\nTipo Campo=2\r\nNome Campo PDF=dat2\r\n"
                             "[DAT00007]\r\nPos Tipo=D\r\nTipo Campo=7\r\nNome Campo PDF=dat7\r\n"
                             "[DAT00006]\r\nPos Tipo=D\r\nTipo Campo=5\r\nNome Campo PDF=dat6\r\n"
                             "[DAT00005]\r\nPos Tipo=D\r\nTipo Campo=5\r\nNome Campo PDF=dat5\r\n"
                             "[SCELTA01]\r\nPos Tipo=D\r\nTipo Campo=3\r\nVal 1=A\r\nNome Campo PDF 1=sc1\r\n"
                             "Val 2=B\r\nNome Campo PDF 2=sc2\r\nVal 3=C\r\nNome Campo PDF 3=sc3\r\n"
                             "[FLAG0001]\r\nPos Tipo=D\r\nTipo Campo=4\r\nNome Campo PDF=flag1\r\n"
                             "[FLAG0002]\r\nPos Tipo=D\r\nTipo Campo=4\r\nNome Campo PDF=flag2\r\n"
                             "[NMOD]\r\nTipo Record=2\r\nTipo Campo=1\r\nNome Campo PDF=mod\r\nTest=1\r\n";
    const QString file = stampa(mappa, {1});
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(ContatorePagine, 1);
    const auto parole = testsupport::ParolePdf(file);
    // A word that is not found comes back with page 0, so comparing the page with 1 tests both
    // presence and place.
    auto parola = [&](const char* t) { return testsupport::CercaParola(parole, QLatin1String(t)); };

    const auto n1 = parola("12,50");
    EXPECT_EQ(n1.pagina, 1);
    // The box ends at 300 + 100 = 400 and the text keeps about 2 points from the edge, hence 398.
    // "00012,50" has also lost its leading zeros.
    EXPECT_NEAR(n1.box.right(), 398, 4) << "numbers right-aligned";
    EXPECT_EQ(parola("0,50").pagina, 1) << "a leading comma gets a zero";
    const auto ab = parola("AB");
    const auto abc = parola("ABC");
    // The middle of the box is 100 + 100 / 2 = 150.
    EXPECT_NEAR(ab.box.center().x(), 150, 4) << "two characters are centred";
    EXPECT_NEAR(abc.box.left(), 102, 4) << "longer texts left-aligned";
    EXPECT_EQ(parola("A").pagina, 1) << "the first < becomes a blank";
    EXPECT_EQ(parola("31/12/2024").pagina, 1);
    // Dates printed with gaps are split into separate words, so they are looked for in the running
    // text.
    const QString testo = testsupport::TestoPdf(file);
    EXPECT_TRUE(testo.contains(QStringLiteral("31 12 2024")));
    EXPECT_TRUE(testo.contains(QStringLiteral("01 02 2025"))) << "leading blanks dropped";
    // Two traces hold 31122024 and account for both hits, one with slashes and one with blanks.
    EXPECT_EQ(testo.count(QStringLiteral("31")), 2) << "the date of zeros prints nothing";
    const auto xs = [&] {
        std::vector<double> x;
        for (const auto& p : parole)
            if (p.testo == QLatin1String("X"))
                x.push_back(p.box.center().y());
        return x;
    }();
    // "AB" ticks the boxes of values A and B, and flag value 2 adds the third mark.
    EXPECT_EQ(xs.size(), 3u) << "choice marks A and B, flag 2; not C, not flag 5";
    // the module number in its box, in digits
    bool modulo = false;
    // The box starts at 400 across and runs from 300 to 312 down; the limits leave a few points
    // around it.
    for (const auto& p : parole)
        modulo = modulo || (p.testo == QLatin1String("01") && p.box.left() >= 398 && p.box.top() >= 296 && p.box.bottom() <= 316);
    EXPECT_TRUE(modulo);
    // Page 0 means not found: the number must not come out with a letter O in place of the zero.
    EXPECT_EQ(parola("O1").pagina, 0);
}

TEST_F(PdfTelematico, PaginaSenzaDatiLasciataFuoriEContatore)
{
    scriviTracce();
    preparaModello("[P]\r\nimp=300;100;100;12;\r\ncf=100;80;200;12;\r\ndesc=100;140;300;12;\r\n");
    // module 3 has no data: only the code, which does not count
    const QByteArray mappa = "[CF]\r\nTipo Record=2\r\nNome Campo PDF=cf\r\nTest=1\r\n"
                             "[AB001001]\r\nPos Tipo=E\r\nNome Campo PDF=imp\r\n"
                             "[AB001002]\r\nPos Tipo=E\r\nTipo Campo=1\r\nNome Campo PDF=desc\r\n";
    // The empty module stands between the two filled ones, so a page left behind by it would shift
    // module 2.
    const QString file = stampa(mappa, {1, 3, 2});
    // The counter goes up once per filled module, not per sheet: 2 here against 4 pages in the
    // PDF.
    EXPECT_EQ(ContatorePagine, 2);
    EXPECT_EQ(testsupport::NumeroPaginePdf(file), 4) << "two pages of the template for each filled module";
    const QStringList pagine = testsupport::TestoPagine(file);
    ASSERT_EQ(pagine.size(), 4);
    // Module 1 fills pages 0 and 1, module 2 pages 2 and 3; the boxes lie on the first page of
    // each pair.
    EXPECT_TRUE(pagine[0].contains(QStringLiteral("12,50")));
    EXPECT_TRUE(pagine[0].contains(QStringLiteral("UNA DESCRIZIONE LUNGA CHE CONTINUA SU PIU PEZZI")));
    EXPECT_TRUE(pagine[2].contains(QStringLiteral("7,00")));
}

TEST_F(PdfTelematico, TipoRecordSconosciutoNonRipeteIlValorePrecedente)
{
    scriviTracce();
    preparaModello("[P]\r\nimp=300;100;100;12;\r\naltro=300;200;100;12;\r\n");
    // The unknown record type comes right after a field that yields 12,50. If the value were
    // carried over, the amount would print a second time in the box "altro".
    const QByteArray mappa = "[AB001001]\r\nPos Tipo=E\r\nNome Campo PDF=imp\r\n"
                             "[ALTRO]\r\nTipo Record=5\r\nPos Tipo=E\r\nNome Campo PDF=altro\r\n";
    const QString file = stampa(mappa, {1});
    const QStringList pagine = testsupport::TestoPagine(file);
    ASSERT_FALSE(pagine.isEmpty());
    EXPECT_EQ(pagine[0].count(QStringLiteral("12,50")), 1);
    // The bad field is only logged, with its type and name; the page with the good field is still
    // produced.
    EXPECT_TRUE(registro().contains(QStringLiteral("tipo record 5 sconosciuto nel campo ALTRO")));
}

TEST_F(PdfTelematico, MappaOModelloMancantiOMappaVuota)
{
    scriviTracce();
    preparaModello("[P]\r\nimp=300;100;100;12;\r\n");
    QString file;
    // One output is opened for all four calls, so the three failures and the good print meet the
    // same document.
    FastInizializzaPdf(PrgConf.AppInfo.Sigla, CF, QStringLiteral("2025"), false, false, file);
    GeneraPdfDaTelematico(CF, QStringLiteral("MANCA"), QStringLiteral("modello"), file, QString(), 1);
    // A map holding only a comment line exists but has no sections, which is reported differently
    // from a missing map.
    scrivi(PrgConf.Dirs.Temp + QStringLiteral("VUOTA.DPD"), "; niente\r\n");
    GeneraPdfDaTelematico(CF, QStringLiteral("VUOTA"), QStringLiteral("modello"), file, QString(), 1);
    scrivi(PrgConf.Dirs.Temp + QStringLiteral("BUONA.DPD"), "[AB001001]\r\nPos Tipo=E\r\nNome Campo PDF=imp\r\n");
    GeneraPdfDaTelematico(CF, QStringLiteral("BUONA"), QStringLiteral("assente"), file, QString(), 1);
    EXPECT_EQ(ContatorePagine, 0);
    // Joined into one text, so the order of the three messages is not tested.
    const QString tutti = messaggi().join(QLatin1Char('\n'));
    EXPECT_TRUE(tutti.contains(QStringLiteral("File non trovato... MANCA.DPD")));
    EXPECT_TRUE(tutti.contains(QStringLiteral("Sezioni non trovate... VUOTA.DPD")));
    EXPECT_TRUE(tutti.contains(QStringLiteral("File non trovato... assente.PDF")));
    // the next template still prints
    GeneraPdfDaTelematico(CF, QStringLiteral("BUONA"), QStringLiteral("modello"), file, QString(), 1);
    FastGeneraMostraPdf(file, QString());
    // From 0 to 1: the failed calls neither counted a page nor spoiled the open document.
    EXPECT_EQ(ContatorePagine, 1);
    EXPECT_TRUE(testsupport::TestoPdf(file).contains(QStringLiteral("12,50")));
}
