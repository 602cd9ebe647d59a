// The engagement letter of one declarant read back from the PDF, on both engines, and
// the signature command that goes no further than its question when refused.

#include "GiroTelematicoSupport.h"

#include "database/engine/LibDBApi.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibBatchForm.h"
#include "support/PdfLettura.h"
#include "telematic/LettereImpegno.h"

#include <QFile>
#include <QPushButton>

namespace {

const QString CF = QStringLiteral("VRDGPP80A01H501X");
const QString INTERMEDIARIO = QStringLiteral("BNCLGU70B02F205F");

class LettereImpegno : public GiroTelematicoTest {
protected:
    // Adds to the common fixture the letter's template and the map of its boxes, under the names
    // the program looks for in temp. The base SetUp has to come first, since it sets the
    // configuration changed here.
    void SetUp() override
    {
        GiroTelematicoTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QFile::copy(testsupport::FixturesDir() + QStringLiteral("/pdf/modello-prova.pdf"),
                                temp + QString::fromLatin1(MODELLO_LETTERA_IMPEGNO)));
        QByteArray mappa = "[Lettera]\r\n";
        // Box 1 becomes "1=60;100;400;12;" and box 9 "9=60;420;400;12;": the second value grows by
        // 40 each time, so the texts do not overlap and can be read back separately.
        for (int box = 1; box <= 9; ++box)
            mappa += QByteArray::number(box) + "=60;" + QByteArray::number(60 + 40 * box) + ";400;12;\r\n";
        scriviFile(temp + QStringLiteral("2025-letteraimpegno-red.ini"), mappa);
        PrgConf.CurrDich.CodFiscReale = CF;
    }
    void TearDown() override
    {
        PrgConf.CurrDich.CodFiscReale.clear();
        GiroTelematicoTest::TearDown();
    }
    // Without a row in au_2025 for the intermediary, the letter still comes out but a message says
    // that the data are missing.
    void anagrafica(const QString& cf, const QString& cognome, const QString& nome)
    {
        esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)"),
                              {cf, cognome, nome}));
    }
};
DZ_DB_TEST_SUITE(LettereImpegno);

} // namespace

// The names come from au_2025, the date and the intermediary from the declarant's row, and the
// title from PrgConf. The file name joins the declarant's code with Sigla, "QRT" in SetUp.
TEST_P(LettereImpegno, LetteraConIDatiDiIntermediarioEDichiarante)
{
    dichiarante(CF, INTERMEDIARIO, QStringLiteral("15/02/2025"), QStringLiteral("C"));
    anagrafica(INTERMEDIARIO, QStringLiteral("BIANCHI"), QStringLiteral("LUIGI"));
    anagrafica(CF, QStringLiteral("VERDI"), QStringLiteral("GIUSEPPE"));
    EXPECT_EQ(LetteraImpegno(CF, false, false), 0);
    const QString pdf = temp + CF + QStringLiteral("-QRT-Impegno.PDF");
    ASSERT_TRUE(testsupport::PdfValido(pdf));
    const QString testo = testsupport::TestoPdf(pdf);
    for (const char* atteso : {"Dazaderuvuved 770 - 2025", "BIANCHI LUIGI", "VERDI GIUSEPPE", "BNCLGU70B02F205F",
                               "VRDGPP80A01H501X", "15/02/2025"})
        EXPECT_TRUE(testo.contains(QString::fromUtf8(atteso))) << atteso << "\n" << testo.toStdString();
    EXPECT_EQ(erroriMostrati(), 0);
}

TEST_P(LettereImpegno, IntermediarioAssenteDallAnagraficaOppureNonIndicato)
{
    dichiarante(CF, INTERMEDIARIO, QStringLiteral("15/02/2025"), QStringLiteral("A"));
    anagrafica(CF, QStringLiteral("VERDI"), QStringLiteral("GIUSEPPE"));
    EXPECT_EQ(LetteraImpegno(CF, false, false), 0);
    const auto* m = ui->last(QStringLiteral("message"));
    // Fatal, because the next line follows the pointer.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->text, QStringLiteral("I dati dell'intermediario non sono presenti in Anagrafica Unica"));
    const QString pdf = temp + CF + QStringLiteral("-QRT-Impegno.PDF");
    ASSERT_TRUE(testsupport::PdfValido(pdf)) << "the letter is produced all the same";
    EXPECT_TRUE(testsupport::TestoPdf(pdf).contains(QStringLiteral("VERDI GIUSEPPE")));

    // no intermediary on the declaration: no letter
    QFile::remove(pdf);
    // The first letter is deleted before this, so a file found afterwards could only come from the
    // second call. There is no where clause: the table holds one declarant.
    esegui(TIstruzioneSQL(QStringLiteral("update prova_fronte set key4 = ''"), {}));
    // Also 0 when no letter is written, so the return value cannot tell the two cases apart and
    // the file itself has to be looked for.
    EXPECT_EQ(LetteraImpegno(CF, false, false), 0);
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_P(LettereImpegno, FirmaAutomaticaSoloDopoIlSi)
{
    dichiarante(CF, INTERMEDIARIO, QStringLiteral("15/02/2025"));
    // Answers are taken from a queue, so this one has to be in place before the command asks its
    // question.
    ui->questionAnswers.push_back(MR_NO);
    FirmaAutomatica();
    ASSERT_NE(ui->last(QStringLiteral("question")), nullptr);
    EXPECT_EQ(ui->last(QStringLiteral("question"))->title, QStringLiteral("Firma automatica"));
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0) << "no batch window after No";
    // key16 was added with an empty default and dichiarante does not fill it, so an empty value
    // shows that the command wrote nothing.
    EXPECT_EQ(campoDichiarante(CF, QStringLiteral("key16")), QString());
}

TEST_P(LettereImpegno, FirmaAutomaticaChiusaPrimaDiPartireNonDiceNulla)
{
    // The same code as INTERMEDIARIO: the intermediary is also a declarant here, with no
    // intermediary of its own.
    const QString altro = QStringLiteral("BNCLGU70B02F205F");
    dichiarante(CF, INTERMEDIARIO, QStringLiteral("15/02/2025"));
    dichiarante(altro, QString(), QString());
    // closed before any run: nothing signed, nothing to tell
    ui->questionAnswers.push_back(MR_YES);
    FirmaAutomatica();
    // The one dialog shows that Yes got past the question; with it closed unused, there must be no
    // closing message and no error.
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 1);
    EXPECT_EQ(ui->last(QStringLiteral("message")), nullptr);
    EXPECT_EQ(erroriMostrati(), 0);
}
