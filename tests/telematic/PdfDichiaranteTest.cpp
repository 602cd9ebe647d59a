// What the printed forms read from the database, on both engines: the declarant's
// descriptor from the single registry, the protocol stamp, the e-mail to the declarant.

#include "PostaFinta.h"

#include "database/DefinizioniSupport.h"
#include "frame/LibGlobals.h"
#include "platform/ShellOpen.h"
#include "support/PdfLettura.h"
#include "telematic/LibPdf.h"
#include "telematic/LibPrnPdf.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Fills a registry table with a person and a company, then checks what reaches the descriptor, the
// printed page and the outgoing mail. The fixture swaps the global configuration and the shell
// opener for the length of a test and puts both back afterwards. Printed text is checked by
// running a one-page print through the pipeline and reading the produced file; mail is checked by
// driving the list window from a queued script and collecting the messages it sends.
const QString CF = QStringLiteral("RSSMRA80A01H501U");
// SetUp gives this code no registry row, so it stands for the unknown declarant until the mail
// test inserts one.
const QString CF_SENZA = QStringLiteral("VRDLGU75B02F205A");

class PdfDichiarante : public DefinizioniTest {
protected:
    void SetUp() override
    {
        DefinizioniTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // looked for here before the database is used.
        if (HasFatalFailure())
            return;
        // The tests change the global configuration directly; this copy lets TearDown undo it.
        salvato = PrgConf;
        consegna(QStringLiteral("definizioni"));
        ASSERT_TRUE(avvio());
        esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)"),
                              {CF, QStringLiteral("D'ANGELO"), QStringLiteral("MARIO")}));
        // The company row carries a first name on purpose: the descriptor is expected to leave it
        // out.
        esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)"),
                              {QStringLiteral("01234567890"), QStringLiteral("BETA SRL"), QStringLiteral("NON USATO")}));
        // Replaces the opening of a finished file with a recorded path, and answers true so that
        // the caller takes it as opened.
        precedente = SetShellOpener([this](const QUrl& url) {
            aperti << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        ResetPipelinePdf();
        SetShellOpener(precedente);
        PrgConf = salvato;
        DefinizioniTest::TearDown();
    }

    // One page of the fixture template for the current declarant; the output's text.
    QString stampa()
    {
        // The protocol test prints three times, and QFile::copy refuses to overwrite, so the
        // template and its map are prepared on the first print only.
        if (!QFile::exists(temp + QStringLiteral("modello-prova.pdf"))) {
            EXPECT_TRUE(QFile::copy(testsupport::FixturesDir() + QStringLiteral("/pdf/modello-prova.pdf"),
                                    temp + QStringLiteral("modello-prova.pdf")));
            QFile ini(temp + QStringLiteral("modello-prova.ini"));
            EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[p1]\r\nNome=100;200;200;12;\r\n");
        }
        // FastInizializzaPdf fills in the output path, which the later calls need. The page is
        // then opened, written, closed and finally joined into that file, in this order.
        QString file;
        FastInizializzaPdf(QStringLiteral("QRT"), PrgConf.CurrDich.CodFiscReale, QStringLiteral("2025"), false, false,
                           file);
        fastInitpagepdf(QStringLiteral("modello-prova.pdf"), QStringLiteral("PIEDE"), 1, true);
        FastScrivodatopdf(QStringLiteral("Nome"), QStringLiteral("VALORE"), false, 0, 10, false, 0);
        FastDonePagePdf(file, 1, false);
        FastGeneraMostraPdf(file, QString());
        // An EXPECT and not an ASSERT, because fatal assertions cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(QFile::exists(file));
        return testsupport::TestoPdf(file);
    }

    TPrgConf salvato;
    ShellOpener precedente;
    QStringList aperti;
};
DZ_DB_TEST_SUITE(PdfDichiarante);

} // namespace

TEST_P(PdfDichiarante, DescrittoreDalRegistroUnico)
{
    struct Caso {
        QString codice;
        QString atteso;
    } casi[] = {
        {CF, CF + QStringLiteral("|D'ANGELO|MARIO|")},
        // a company's code: its name only
        {QStringLiteral("01234567890"), QStringLiteral("01234567890|BETA SRL||")},
        {CF_SENZA, CF_SENZA + QStringLiteral("|||")},
    };
    for (const Caso& c : casi) {
        QString descrittore;
        GetDatiDichiarantePdf(c.codice, descrittore);
        EXPECT_EQ(descrittore, c.atteso);
    }
    EXPECT_EQ(erroriMostrati(), 0) << messaggi().join(QLatin1Char('\n')).toStdString();
}

TEST_P(PdfDichiarante, ProtocolloAlPostoDellaDataDiStampa)
{
    // The column is added to the test table here, and the stamp is expected to show its content.
    esegui(QStringLiteral("alter table prova_fronte add key99 varchar(30)"));
    esegui(TIstruzioneSQL(QStringLiteral("insert into prova_fronte (key1, key99) values (?, ?)"),
                          {CF, QStringLiteral("25031412345678901")}));
    // This row leaves key99 null, which gives the case of a declarant without a protocol.
    esegui(TIstruzioneSQL(QStringLiteral("insert into prova_fronte (key1) values (?)"), {CF_SENZA}));
    PrgConf.SelDich.IdRes = 3;
    PrgConf.Impostazioni.Globale.StampaDataSuPdf = true;
    PrgConf.ProtocolloEntratel.StampaProtocollo = true;

    // With both stamps enabled the protocol takes the place of the print date, so one must appear
    // and the other must not.
    PrgConf.CurrDich.CodFiscReale = CF;
    QString testo = stampa();
    EXPECT_TRUE(testo.contains(QStringLiteral("Protocollo Entratel: 25031412345678901")));
    EXPECT_FALSE(testo.contains(QStringLiteral("data/ora di stampa")));

    // both settings on and no protocol: no stamp line at all
    PrgConf.CurrDich.CodFiscReale = CF_SENZA;
    testo = stampa();
    EXPECT_FALSE(testo.contains(QStringLiteral("Protocollo")));
    EXPECT_FALSE(testo.contains(QStringLiteral("data/ora di stampa")));
    EXPECT_TRUE(testo.contains(QStringLiteral("VALORE")));

    // Same declarant without a protocol: once the protocol setting is off, the print date comes
    // back.
    PrgConf.ProtocolloEntratel.StampaProtocollo = false;
    EXPECT_TRUE(stampa().contains(QStringLiteral("data/ora di stampa: ")));
    EXPECT_EQ(erroriMostrati(), 0);
}

// A return goes to its own declarant only. With every row ticked, "Crea E-Mail" hands
// the mail program the focused row's file alone, addressed to that row's declarant
// alone (the registry card's address; none when the card has none): no message names
// another declarant's file or address.
TEST_P(PdfDichiarante, EmailSoloAlDichiaranteDellaRigaConIlSuoFile)
{
    esegui(QStringLiteral("alter table au_2025 add email varchar(60)"));
    // Stored in mixed case, while the message is expected to carry the address in lower case.
    esegui(TIstruzioneSQL(QStringLiteral("update au_2025 set email = ? where key1 = ?"),
                          {QStringLiteral("Mario.Rossi@Esempio.it"), CF}));
    esegui(TIstruzioneSQL(QStringLiteral("update au_2025 set email = ? where key1 = ?"),
                          {QStringLiteral("amministrazione@beta.it"), QStringLiteral("01234567890")}));
    // This card is left without an address, so its message must have the right attachment and no
    // recipient.
    esegui(TIstruzioneSQL(QStringLiteral("insert into au_2025 (key1, cogn_rag_s, nome) values (?, ?, ?)"),
                          {CF_SENZA, QStringLiteral("VERDI"), QStringLiteral("LUIGI")}));
    postafinta::TPostaFinta posta(cartella.path());
    const QString rossi = cartella.path() + QStringLiteral("/QRT_ROSSI.pdf");
    const QString beta = cartella.path() + QStringLiteral("/QRT_BETA.pdf");
    const QString verdi = cartella.path() + QStringLiteral("/QRT_VERDI.pdf");
    const QString lista = cartella.path() + QStringLiteral("/lista.txt");
    {
        QFile f(lista);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One output per line: code, surname, name and file path, parted by bars. An empty name
        // keeps its bar, as in the company's row.
        f.write((CF + QStringLiteral("|ROSSI|MARIO|") + rossi + QStringLiteral("\r\n01234567890|BETA SRL||") + beta
                 + QStringLiteral("\r\n") + CF_SENZA + QStringLiteral("|VERDI|LUIGI|") + verdi + QStringLiteral("\r\n"))
                    .toUtf8());
    }
    struct Atteso {
        QString file, indirizzo;
    };
    // Kept in the order of the list file, since the script walks the rows from the top and pairs
    // click number i with entry i.
    const std::vector<Atteso> attesi{{rossi, QStringLiteral("mario.rossi@esempio.it")},
                                     {beta, QStringLiteral("amministrazione@beta.it")},
                                     {verdi, QString()}};
    std::vector<std::vector<postafinta::TMessaggio>> inviati;
    bool spentoSenzaSpunta = false;
    // Queued before OpenPrnPDF, which runs it when its window opens. Results are only collected
    // here and are checked after the window has closed.
    ui->dialogScripts.push_back([&](QDialog& d) {
        auto& f = dynamic_cast<TPrnPDFForm&>(d);
        f.show();
        QCoreApplication::processEvents();
        // Ticking all the rows is what gives the test its weight: mailing the ticked rows instead
        // of the focused one would put three files in a message.
        f.ButtonSelTutti->click();
        for (size_t i = 0; i < attesi.size(); ++i) {
            // The first row is expected to have the focus already, so the cursor moves down only
            // from the second round on.
            if (i > 0)
                QTest::keyClick(f.cxTreeList1, Qt::Key_Down);
            f.ButtonCreaEMail->click();
            // Each reading is expected to hold only what was sent since the one before, which is
            // why one message per click can be checked later.
            inviati.push_back(posta.Messaggi());
        }
        // the focused row left out: nothing to mail from it
        f.cxTreeList1->currentItem()->setCheckState(0, Qt::Unchecked);
        spentoSenzaSpunta = !f.ButtonCreaEMail->isEnabled();
        // Qt ignores a click on a disabled button, so this last reading must come back empty.
        f.ButtonCreaEMail->click();
        inviati.push_back(posta.Messaggi());
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(OpenPrnPDF(lista));
    // Three clicks on ticked rows plus the one on the unticked row. Fatal, because the loop below
    // indexes into this list.
    ASSERT_EQ(inviati.size(), attesi.size() + 1);
    for (size_t i = 0; i < attesi.size(); ++i) {
        SCOPED_TRACE(attesi[i].file.toStdString());
        ASSERT_EQ(inviati[i].size(), 1u) << "one message per click";
        const postafinta::TMessaggio& m = inviati[i].front();
        EXPECT_EQ(m.Allegati, QStringList{attesi[i].file});
        EXPECT_EQ(m.Destinatari, attesi[i].indirizzo.isEmpty() ? QStringList() : QStringList{attesi[i].indirizzo});
        EXPECT_EQ(m.Oggetto, QStringLiteral("Invio: ") + QFileInfo(attesi[i].file).fileName());
        // nothing of the other declarants anywhere in the message
        const QString tutto = m.Argomenti.join(QLatin1Char('\n')).toLower();
        for (size_t j = 0; j < attesi.size(); ++j) {
            if (j == i)
                continue;
            EXPECT_FALSE(tutto.contains(QFileInfo(attesi[j].file).fileName().toLower())) << j;
            // An empty address has to be let through first: contains() is true for an empty
            // string, so the row without an address would otherwise fail against the other
            // messages.
            EXPECT_TRUE(attesi[j].indirizzo.isEmpty() || !tutto.contains(attesi[j].indirizzo)) << j;
        }
    }
    EXPECT_TRUE(spentoSenzaSpunta);
    EXPECT_TRUE(inviati.back().empty());
    EXPECT_EQ(erroriMostrati(), 0);
}
