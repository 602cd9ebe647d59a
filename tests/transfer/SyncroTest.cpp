// The companion program link: its records and checks, the link installed where the
// companion cannot run, and the link over a local socket driven against a stand-in
// companion (tests/helpers/SyncroCompagnoFinto.cpp).

#include "TrasferimentoSupport.h"

#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "support/TestSupport.h"
#include "transfer/companion/LibDotComUIForm.h"
#include "transfer/companion/LibSyncroDotComUI.h"
#include "transfer/companion/LibSyncroLocale.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test starts with no link installed; those that need a companion call compagno() first. The
// scripted interface records the messages and windows, which the tests then compare.
class Syncro : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InterfacciaAttiva = true;
    }
    void TearDown() override
    {
        // The link and the interface flag are global and would reach the next test. The link goes
        // first, while the test folder named in its companion's arguments still exists.
        ImpostaLinkSyncro(nullptr);
        InterfacciaAttiva = false;
    }
    // Gives only the messages shown since the previous call, because "letti" remembers how far the
    // list was read; other kinds of entry are passed over. Comparing the result with a one-item
    // list therefore also proves that nothing else was said.
    QStringList messaggi()
    {
        QStringList r;
        for (; letti < ui->shown.size(); ++letti)
            if (ui->shown[letti].what == QLatin1String("message"))
                r << ui->shown[letti].text;
        return r;
    }
    // The stand-in companion behind the link, answering the import request with the
    // folder "risposta" of the test folder.
    void compagno(const QStringList& opzioni = {})
    {
        // The same name goes to the companion as its first argument and to the link, so that both
        // meet on one socket; being unique, it keeps tests running at the same time apart.
        const QString server = testsupport::UniqueName(QStringLiteral("dz-syncro"));
        QStringList argomenti{server, dir.filePath(QStringLiteral("risposta")),
                              QStringLiteral("--registro=") + dir.filePath(QStringLiteral("richieste.txt"))};
        argomenti << opzioni;
        ImpostaLinkSyncro(std::make_unique<TLinkSyncroLocale>(QStringLiteral(DZ_SYNCRO_COMPAGNO), argomenti, server));
    }
    QStringList richieste()
    {
        QFile f(dir.filePath(QStringLiteral("richieste.txt")));
        // No log file means that no request was written, which is reported as an empty list.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The waiting window really runs (its own event loop) when the program shows it.
    void eseguiFinestre(int quante = 1)
    {
        // Queues one script per expected window. It must be called before the request, since the
        // request does not return until its window has closed.
        for (int i = 0; i < quante; ++i)
            ui->dialogScripts.push_back([](QDialog& d) { return EseguiFinestraModale(d); });
    }

    testsupport::ScriptedUi ui;
    QTemporaryDir dir;
    size_t letti = 0;
};

TEST_F(Syncro, RecordsCarryTheCommandTableAndTheRegistryText)
{
    TDotComUIAnagParam a;
    a.TipoPersona = QLatin1Char('F');
    a.TipoCodiceFiscale = QLatin1Char('1');
    a.CodiceFiscale = QStringLiteral("RSSMRA80A01H501U");
    TSyncroIn in = SyncroInAnagrafica(a);
    EXPECT_EQ(in.Comando, 10400);
    EXPECT_EQ(in.Versione, 1);
    EXPECT_EQ(in.Valore, 0);
    // Without a registry id the record carries the person as tagged text and Valore stays 0; once
    // an id is set, as below with 25, the id goes into Valore and the text is empty.
    EXPECT_EQ(in.ValoreStr, QStringLiteral("#TPER=F#TCF=1#CF=RSSMRA80A01H501U"));
    a.IdAnagrafica = 25;
    in = SyncroInAnagrafica(a);
    EXPECT_EQ(in.Valore, 25);
    EXPECT_TRUE(in.ValoreStr.isEmpty());

    // The caption is the text in the first three cases; only the XBRL one sends the identifier.
    // "in" is reused from case to case, so each call has to overwrite both fields.
    const struct {
        TSelezioneCredenzialiDotCom sel;
        int valore;
        const char* testo;
    } casi[] = {{scdcCredenziali, 100, "Titolo"},
                {scdcCredenziali_Conto, 200, "Titolo"},
                {scdcCredenziali_Conto_Telemaco, 210, "Titolo"},
                {scdcCredenziali_Conto_Bilancio_XBRL, 220, "ID-XBRL"}};
    for (const auto& c : casi) {
        TDotComUICredParam p;
        p.Selezione = c.sel;
        p.Caption = QStringLiteral("Titolo");
        p.Identificativo = QStringLiteral("ID-XBRL");
        ASSERT_TRUE(SyncroInCredenziali(p, in));
        EXPECT_EQ(in.Comando, 10700);
        EXPECT_EQ(in.Valore, c.valore);
        EXPECT_EQ(in.ValoreStr, QString::fromLatin1(c.testo));
    }
    TDotComUICredParam fuori;
    // 7 matches none of the selections. No companion is installed either, yet only the parameter
    // message appears, so the parameter is checked before the link is used.
    fuori.Selezione = static_cast<TSelezioneCredenzialiDotCom>(7);
    EXPECT_FALSE(ApriFormCredenziali(0, fuori));
    EXPECT_EQ(messaggi(),
              QStringList{QStringLiteral("Funzione: ApriFormCredenziali\r\nParametro credenziali non valido")});

    in = SyncroInImportazioneDaTelematico();
    EXPECT_EQ(in.Comando, 11000);
    EXPECT_EQ(in.Valore, 0);
    EXPECT_TRUE(in.ValoreStr.isEmpty());

    // the header: 1, 1, the caller id (0 beyond 16 bits), the window, the result
    const QByteArray h = CreaSyncroHeader(0x1234, 0xA0B0C0D0).Bytes();
    // Twelve bytes, low byte first: 01, 01, then 0x1234 as 34 12, the window 0xA0B0C0D0 as d0 c0
    // b0 a0, and four zero bytes for the result.
    EXPECT_EQ(h.toHex(), QByteArray("01013412d0c0b0a000000000"));
    // 70000 exceeds 65535 and becomes 0; it is not cut to its low 16 bits, which would give 4464.
    EXPECT_EQ(CreaSyncroHeader(70000, 1).IdChiamante, 0);
}

TEST_F(Syncro, CodesAreCheckedWithTheirMessages)
{
    EXPECT_TRUE(ControllaRisultatoSyncro(0, QStringLiteral("Funzione: X")));
    EXPECT_TRUE(messaggi().isEmpty());
    // Known codes give their own text after the function heading, while 99 is not in the table and
    // falls back to a general one.
    const struct {
        int codice;
        const char* testo;
    } risultati[] = {{21, "(SYN_UI_RST) Versione SyncroMessage obsoleta"},
                     {31, "(SYN_UI_RST) Scrittura dell’oggetto SyncroMessage non riuscita"},
                     {99, "Syncro UI result: Errore sconosciuto"}};
    for (const auto& c : risultati) {
        EXPECT_FALSE(ControllaRisultatoSyncro(c.codice, QStringLiteral("Funzione: X")));
        EXPECT_EQ(messaggi(), QStringList{QStringLiteral("Funzione: X\r\n") + QString::fromUtf8(c.testo)});
    }
    TSyncroOut out;
    out.Esito = 41;
    out.ValoreStr = QStringLiteral("dettaglio");
    // An empty heading still leaves its line break, so the message starts with an empty line.
    EXPECT_FALSE(ControllaEsitoSyncro(out, QString()));
    EXPECT_EQ(messaggi(),
              QStringList{QStringLiteral(
                  "\r\nEsito: (SYN_UI_ESITO) Struttura del file di input non compatibile\r\nValore: dettaglio")});
    // An unknown outcome keeps the message but leaves its description empty, so the value is still
    // shown to the user.
    out.Esito = 99;
    EXPECT_FALSE(ControllaEsitoSyncro(out, QString()));
    EXPECT_EQ(messaggi(), QStringList{QStringLiteral("\r\nEsito: \r\nValore: dettaglio")});

    TSyncroOut letto;
    ASSERT_TRUE(DeserializzaSyncroOut(SerializzaSyncroOut(out), letto));
    EXPECT_EQ(letto.Esito, 99);
    EXPECT_EQ(letto.ValoreStr, QStringLiteral("dettaglio"));
    // Two bytes are too short for a record, so reading must fail.
    EXPECT_FALSE(DeserializzaSyncroOut(QByteArray("\x01\x02", 2), letto));
}

TEST_F(Syncro, WithoutTheCompanionEveryCommandSaysItIsNotInstalled)
{
    const QString atteso = MessaggioCompagnoNonInstallato().join(QStringLiteral("\r\n"));
    // Guards the expected text itself: were the function to return nothing, the comparisons below
    // would prove little.
    ASSERT_TRUE(atteso.contains(QStringLiteral("RuvaruRU non è installato")));
    EXPECT_FALSE(ApriFormAnagrafica(0, TDotComUIAnagParam()));
    EXPECT_EQ(messaggi(), QStringList{atteso});
    EXPECT_FALSE(ApriFormCredenziali(0, TDotComUICredParam()));
    EXPECT_EQ(messaggi(), QStringList{atteso});
    EXPECT_FALSE(ApriFormImportazioneDaTelematico(0, QString()));
    EXPECT_EQ(messaggi(), QStringList{atteso});
    // the import asks for a folder: said once, no waiting window, no folder
    QString path = QStringLiteral("x");
    GetPathImportazioneDaTelematico(path);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_EQ(messaggi(), QStringList{atteso});
    EXPECT_EQ(ui->count(QStringLiteral("dialog")), 0);
}

TEST_F(Syncro, TheImportRequestGetsTheCompanionsFolder)
{
    compagno();
    eseguiFinestre();
    QString path;
    GetPathImportazioneDaTelematico(path);
    EXPECT_EQ(path, dir.filePath(QStringLiteral("risposta")));
    EXPECT_TRUE(messaggi().isEmpty());
    const QStringList r = richieste();
    ASSERT_EQ(r.size(), 1);
    // The log has one line per request with fields parted by "|". The split keeps empty parts, so
    // the empty text still counts and the total is seven.
    const QStringList campi = r[0].split(QLatin1Char('|'));
    ASSERT_EQ(campi.size(), 7);
    EXPECT_EQ(campi.mid(0, 6), (QStringList{"11000", "1", "0", "", "1", "1"}));
    // The caller id is the low 16 bits of the process id, because the header turns a larger number
    // into 0: process 70000 is sent as 4464.
    EXPECT_EQ(campi[6].toInt(), int(QCoreApplication::applicationPid() & 0xFFFF));
}

TEST_F(Syncro, RefusedOrFailedRequestsEndCancelled)
{
    // The first case fails when the request is delivered, the second in the outcome that comes
    // back. Both must end with an empty path and exactly one message.
    const struct {
        const char* opzione;
        const char* messaggio;
    } casi[] = {
        {"--consegna=21", "Funzione: ApriFormImportazioneDaTelematico\r\n(SYN_UI_RST) Versione SyncroMessage obsoleta"},
        {"--esito=99", "\r\nEsito: \r\nValore: RISPOSTA"}};
    for (const auto& c : casi) {
        SCOPED_TRACE(c.opzione);
        compagno({QString::fromLatin1(c.opzione)});
        eseguiFinestre();
        QString path = QStringLiteral("x");
        GetPathImportazioneDaTelematico(path);
        EXPECT_TRUE(path.isEmpty());
        QString atteso = QString::fromUtf8(c.messaggio);
        // The test folder is known only at run time, so the table holds a placeholder that is
        // replaced here.
        atteso.replace(QStringLiteral("RISPOSTA"), dir.filePath(QStringLiteral("risposta")));
        EXPECT_EQ(messaggi(), QStringList{atteso});
        // Drops this case's link, so that the next case starts its own companion with its own
        // option.
        ImpostaLinkSyncro(nullptr);
    }
}

TEST_F(Syncro, ACompanionThatStopsIsRestartedAndTheRequestCancelled)
{
    // The companion ends instead of answering. The waiting call must still return, with the path
    // emptied, and the restart must show among the progress texts.
    compagno({QStringLiteral("--muore")});
    eseguiFinestre();
    QString path = QStringLiteral("x");
    GetPathImportazioneDaTelematico(path);
    EXPECT_TRUE(path.isEmpty());
    EXPECT_TRUE(ui->progressEvents.join(QLatin1Char('\n')).contains(QStringLiteral("Riavvio di RuvaruRU in corso...")))
        << ui->progressEvents.join(QLatin1Char('\n')).toStdString();
    // restarted: the companion answers the next request
    EXPECT_TRUE(LinkSyncro().Attivo());
}

} // namespace
