/*
 * Runs an external Java control module on a telematic file, turns the report it leaves into an
 * outcome, and hands the file over for sending. EseguiControlloTelematico looks the module up by
 * supply code, builds two command lines, runs them in order and has VerificaEsitoControllo judge
 * the report. PreparaInvioFileTelematico is a separate, later step that records the check, moves
 * the file and offers to send it. The two steps share no variables: they meet through files in
 * TelematiciTemp named after the telematic file's base name, so that name must not change between
 * checking and sending.
 */
#include "telematic/ControlloTelematico.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibConfig.h"
#include "frame/LibFile.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibSistema.h"
#include "masks/LibDichiarazioneAnno.h"
#include "telematic/LibPdf.h"
#include "telematic/LinkCarnelis.h"
#include "telematic/RegistroTelematici.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

namespace {

// In bytes. EseguiControlloTelematico wants at least three records, so 5699 bytes are too few and
// 5700 are enough.
constexpr qint64 LUNGHEZZA_RECORD_TELEMATICO = 1900;

// An empty folder stays empty, so that a name appended to it remains relative instead of landing
// in the root "/".
QString ConSeparatore(const QString& cartella)
{
    if (cartella.isEmpty() || cartella.endsWith(QLatin1Char('/')))
        return cartella;
    return cartella + QLatin1Char('/');
}

// The quotes keep a path with spaces as one argument when EseguiInCartella splits the line again.
QString Virgolettato(const QString& testo)
{
    return QLatin1Char('"') + testo + QLatin1Char('"');
}

// The part both commands share, up to the blank before the class name. The support archive comes
// first in the class path, then the module's own: "a.jar; b.jar" gives support:a.jar:b.jar, with
// blanks trimmed and empty parts dropped. Archive names without a folder resolve only because the
// process is started inside the control-modules folder.
QString InizioRigaComando(const TProgrammaControllo& p)
{
    QStringList classPath{QString::fromLatin1(ARCHIVIO_SUPPORTO_CONTROLLI)};
    for (const QString& jar : p.NomeJar.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        classPath << jar.trimmed();
    return Virgolettato(GetPathJava() + QStringLiteral("java")) + QStringLiteral(" -ms30M -mx800M -cp ")
           + Virgolettato(classPath.join(QLatin1Char(':'))) + QLatin1Char(' ');
}

// Runs a command line in the control-modules folder, hidden, and waits for its end.
// The process's own current folder is left alone.
void EseguiInCartella(const QString& riga, const QString& cartella)
{
    // The line is split here and started without a shell, so the quotes disappear and no wildcard
    // or variable is expanded.
    QStringList argomenti = QProcess::splitCommand(riga);
    if (argomenti.isEmpty())
        return;
    QProcess p;
    p.setProgram(argomenti.takeFirst());
    p.setArguments(argomenti);
    p.setWorkingDirectory(cartella);
    // Error output joins standard output and both go to the null device. The exit code is not
    // examined either: the caller judges the run by the report file it finds afterwards.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start();
    // Both waits use -1, meaning no time limit. A program that cannot start is shown to the user
    // and the function returns normally, so the caller goes on and then meets the missing report.
    if (!p.waitForStarted(-1)) {
        ViewMessaggio({QStringLiteral("Impossibile eseguire il programma"), riga, p.errorString()}, QString(),
                      MSG_KIND_ERRORE);
        return;
    }
    p.waitForFinished(-1);
}

// Latin-1 turns each byte into exactly one character, which keeps the columns where the report has
// them; EsitoControlloTelematicoF24 relies on this when it looks at position 40.
QStringList RigheFile(const QString& nomeFile)
{
    QFile f(nomeFile);
    if (!f.open(QIODevice::ReadOnly))
        GeneraEccezione(QStringLiteral("Impossibile leggere il file: ") + nomeFile);
    QStringList righe;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Latin1);
    while (!in.atEnd())
        righe << in.readLine();
    return righe;
}

// Only the last extension is dropped: "/x/prova.2025.txt" gives "prova.2025" in TelematiciTemp.
// The source folder is ignored, so files of the same base name from different folders share their
// outputs.
QString BaseFile(const QString& fileTelematico)
{
    return ConSeparatore(PrgConf.Dirs.TelematiciTemp) + QFileInfo(fileTelematico).completeBaseName();
}

} // namespace

// Programma is emptied first, so a false result leaves no data from an earlier call. False covers
// a missing table, no matching row and a database error alike; the last is logged, not passed on.
bool LetturaProgrammaControllo(const QString& CodiceFornitura, TProgrammaControllo& Programma)
{
    Programma = {};
    // Declared outside the try so that the catch can still close a query that was opened before
    // the error.
    TUniQuery* q = nullptr;
    try {
        const QString tabella = GetNomeTabella(ID_RES_CONTROLLI_TELEMATICI, meNessuno);
        if (tabella.isEmpty() || !EsisteTabella(tabella, false))
            return false;
        q = EseguiQuery(SQLSelect({}) + SQLFrom(tabella)
                        + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale, CodiceFornitura)));
        bool trovato = false;
        // Exactly one row is required: with duplicates of the same key no module is chosen, and
        // the code counts as not found.
        if (q && q->RecordCount() == 1) {
            Programma.NomeJar = q->FieldByName(QStringLiteral("nomejar")).AsString().trimmed();
            Programma.ClasseControllo = q->FieldByName(QStringLiteral("classecontrollo")).AsString().trimmed();
            Programma.ClasseVisualizza = q->FieldByName(QStringLiteral("classevisualizza")).AsString().trimmed();
            trovato = true;
        }
        if (q)
            ChiudiDataSet(q);
        return trovato;
    } catch (...) {
        if (q)
            ChiudiDataSet(q);
        LogEccezione(QStringLiteral("LetturaProgrammaControllo"));
        return false;
    }
}

// Rewrites the file on every check with the two commands, one per line with CRLF endings. The
// commands are run directly by EseguiInCartella, not through this file.
void ScriviEseguiBat(const QString& Cartella, const QString& Riga1, const QString& Riga2)
{
    QFile f(ConSeparatore(Cartella) + QStringLiteral("ESEGUI.BAT"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        GeneraEccezione(QStringLiteral("Impossibile creare il file: ") + f.fileName());
    f.write((Riga1 + QStringLiteral("\r\n") + Riga2 + QStringLiteral("\r\n")).toLocal8Bit());
}

// The module receives the file to check, then the .DGN and .DCM paths for its output. For base
// "/tmp/prova" the line ends with "/tmp/prova.DGN" "/tmp/prova.DCM", each in quotes.
QString RigaComandoControllo(const TProgrammaControllo& Programma, const QString& FileTelematico, const QString& Base)
{
    return InizioRigaComando(Programma) + Programma.ClasseControllo + QLatin1Char(' ') + Virgolettato(FileTelematico)
           + QLatin1Char(' ') + Virgolettato(Base + QStringLiteral(".DGN")) + QLatin1Char(' ')
           + Virgolettato(Base + QStringLiteral(".DCM"));
}

// Takes as input the .DGN named in the control command, so it has to run after that one has ended.
QString RigaComandoVisualizza(const TProgrammaControllo& Programma, const QString& Base)
{
    return InizioRigaComando(Programma) + Programma.ClasseVisualizza + QLatin1Char(' ')
           + Virgolettato(Base + QStringLiteral(".DGN"));
}

// Returns 1 when the report shows no errors or when checks are switched off, 0 when errors are
// found or the file is empty-named or too short, and -1 when no verdict could be reached: module
// not found, report missing or an exception.
int EseguiControlloTelematico(const QString& FileTelematico, const QString& CodiceFornitura)
{
    if (!PrgConf.Impostazioni.Globale.ControlloTelematico)
        return 1;
    if (FileTelematico.isEmpty())
        return 0;
    const QFileInfo info(FileTelematico);
    // A file that does not exist has size 0 and stops here too. The suffix must be exactly "XML"
    // to skip the size test, since such files are not made of fixed-length records.
    if (info.size() < 3 * LUNGHEZZA_RECORD_TELEMATICO && info.suffix() != QStringLiteral("XML"))
        return 0;

    const QString base = BaseFile(FileTelematico);
    TProgrammaControllo programma;
    if (!LetturaProgrammaControllo(CodiceFornitura, programma)) {
        ViewMessaggio({QStringLiteral("Programma di controllo non trovato"), QStringLiteral("Versione 2025"),
                       QString(), QStringLiteral("Il file non è stato controllato."), QString(),
                       QStringLiteral("Il modulo di controllo si installa con Telematico > Telematici > "
                                      "\"Aggiorna Controlli\", nella cartella:"),
                       QDir::toNativeSeparators(PrgConf.Dirs.ControlliTelematici),
                       QStringLiteral("Installato il modulo, ripetere l'operazione.")},
                      QString(), MSG_KIND_ERRORE);
        return -1;
    }

    // Stays -1 unless a report is actually judged, so the missing-report branch needs no
    // assignment of its own.
    int risultato = -1;
    MostraMessaggioAttesa(QStringLiteral("Eseguo controllo"));
    try {
        // A report left by an earlier run of the same file must never be read as this one's.
        for (const char* estensione : {".DGN", ".DCM", ".WRI"})
            if (QFile::exists(base + QString::fromLatin1(estensione)) && !QFile::remove(base + QString::fromLatin1(estensione)))
                GeneraEccezione(QStringLiteral("Impossibile cancellare il file: ") + base
                                + QString::fromLatin1(estensione));

        const QString cartella = ConSeparatore(PrgConf.Dirs.ControlliTelematici);
        // The telematic file's path is made absolute because the process runs in another folder,
        // where a relative path would point elsewhere.
        const QString riga1 = RigaComandoControllo(programma, info.absoluteFilePath(), base);
        const QString riga2 = RigaComandoVisualizza(programma, base);
        ScriviEseguiBat(cartella, riga1, riga2);
        // Without the batch file neither command is run, and the code falls through to the
        // missing-report message below.
        if (QFile::exists(cartella + QStringLiteral("ESEGUI.BAT"))) {
            EseguiInCartella(riga1, cartella);
            EseguiInCartella(riga2, cartella);
        }

        const QString report = base + QStringLiteral(".WRI");
        if (QFile::exists(report)) {
            risultato = VerificaEsitoControllo(report, CodiceFornitura);
        } else {
            // The wait message is closed before the error is shown; on this path it is closed a
            // second time at the end.
            ChiudiMessaggioAttesa();
            ViewMessaggio({QStringLiteral("File diagnostico non trovato"),
                           QStringLiteral("Nome File: ") + info.completeBaseName() + QStringLiteral(".WRI"), QString(),
                           QStringLiteral("Il file è stato generato nella cartella:"), PrgConf.Dirs.TelematiciTemp,
                           QString(), QStringLiteral("Per accedere alla cartella in modo veloce andare sul menu"),
                           QStringLiteral("Telematici - Apri cartella \"file NON controllati\"")},
                          QString(), MSG_KIND_ERRORE);
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("EseguiControlloTelematico"),
                              {QStringLiteral("Nome file: ") + FileTelematico});
        risultato = -1;
    }
    // Reached after success and after an exception alike, because the catch does not return; an
    // early return added inside the try would leave the wait message open.
    ChiudiMessaggioAttesa();
    return risultato;
}

// Lines are lowercased before the search, so the phrase must be written here in lower case. One
// match decides for 0; a report without the phrase, even an empty one, gives 1.
int EsitoControlloTelematico(const QString& FileReport)
{
    for (const QString& riga : RigheFile(FileReport))
        if (riga.toLower().contains(QStringLiteral("esito dei controlli : rilevati errori")))
            return 0;
    return 1;
}

// Starts from 1 and can only drop to 0: no later line restores a good outcome. Lines are
// recognised by their wording, and the counts are then read by column.
int EsitoControlloTelematicoF24(const QString& FileReport)
{
    int esito = 1;
    for (const QString& riga : RigheFile(FileReport)) {
        // A count of zero: "0" in position 40 with a blank in 39.
        const bool zero = riga.size() >= 40 && riga.at(39) == QLatin1Char('0') && riga.at(38) == QLatin1Char(' ');
        // Counts of discarded items must be zero. With "0" in position 40 and a blank in 39 the
        // line passes; "10" ending in position 40 has "1" in 39 and fails, as does a line shorter
        // than 40 characters.
        if (riga.contains(QStringLiteral("scartate per errori bloccanti:"), Qt::CaseInsensitive)
            || riga.contains(QStringLiteral("scartate per non rispondenza"), Qt::CaseInsensitive)) {
            if (!zero)
                esito = 0;
        } else if (riga.contains(QStringLiteral("Totale dichiarazioni elaborate"), Qt::CaseInsensitive)) {
            // The test is reversed for the total: zero processed declarations means nothing was
            // checked, so the outcome is 0.
            if (zero)
                esito = 0;
        } else if (riga.contains(QStringLiteral("MOTIVI DI SCARTO"), Qt::CaseInsensitive)
                   || riga.contains(QStringLiteral("errori bloccanti."), Qt::CaseInsensitive)
                   || riga.contains(QStringLiteral("Messaggio di errore:"), Qt::CaseInsensitive)) {
            esito = 0;
        }
    }
    return esito;
}

// Supply code F24A0 has a report of its own layout, judged by counts; the other codes are judged
// by a single phrase. The PDF is made for good and bad outcomes alike, under one fixed name in the
// temporary folder.
int VerificaEsitoControllo(const QString& FileReport, const QString& CodiceFornitura)
{
    const int esito = CodiceFornitura == QStringLiteral("F24A0") ? EsitoControlloTelematicoF24(FileReport)
                                                                   : EsitoControlloTelematico(FileReport);
    ConvertTextFileToPDF(FileReport, ConSeparatore(GetDirectoryTemp()) + QStringLiteral("Controlli.PDF"), 11, false,
                         true, false);
    return esito;
}

// Records the check, moves the file to the Telematici folder, then asks how to send it. An
// exception is logged and ends the work there; steps already done are not undone.
void PreparaInvioFileTelematico(const QString& FileTelematico)
{
    if (FileTelematico.isEmpty())
        return;
    try {
        MemorizzaDataControlloNelRegistroTelematici(FileTelematico, QString::fromLatin1(STATO_CONTROLLATO));
        const QString destinazione = ConSeparatore(PrgConf.Dirs.Telematici) + NomeFileSenzaCartella(FileTelematico);
        // When the file is already in the Telematici folder, source and destination are the same
        // file, and removing the destination would delete the only copy.
        if (QFileInfo(destinazione) != QFileInfo(FileTelematico)) {
            if (QFile::exists(destinazione) && !QFile::remove(destinazione))
                GeneraEccezione(QStringLiteral("Impossibile sostituire il file: ") + destinazione);
            if (!QFile::copy(FileTelematico, destinazione))
                GeneraEccezione(QStringLiteral("Impossibile copiare il file: ") + FileTelematico);
            // The source goes only after the copy has succeeded. From here FileTelematico may name
            // a file that is gone, which the sending functions allow for: they take just the name
            // from it.
            QFile::remove(FileTelematico);
        }

        if (!GetPathCarnelis().isEmpty()) {
            // The buttons carry other captions: Yes stands for Desktop Telematico and No for the
            // second program. Cancel sends nothing, but the file has already been moved. The
            // return below avoids asking the second question as well.
            const int r = ViewQueryMessaggio(
                QStringLiteral("Il file elaborato è stato controllato ed è pronto per l'invio. Utilizzare Desktop "
                               "Telematico o Trevul Carnelis? "),
                QStringLiteral("Attenzione"), MSG_KIND_ATTENZIONE, {BTN_SI, BTN_NO, BTN_ANNULLA}, BTN_SI,
                {QStringLiteral("Desktop Telematico"), QStringLiteral("Trevul Carnelis")});
            if (r == MR_YES)
                InviaTramiteDesktopTelematico(FileTelematico);
            else if (r == MR_NO)
                InviaTramiteCarnelis(FileTelematico);
            return;
        }
        if (ViewQueryMessaggioRigheSemplice(
                {QStringLiteral("Il file elaborato è stato controllato ed è pronto per l'invio!"),
                 QStringLiteral("rispondendo SI sarà avviato Desktop telematico per l'invio ")},
                QStringLiteral("Attenzione"), MSG_KIND_ATTENZIONE, {BTN_SI, BTN_NO}, BTN_NO)
            == MR_YES)
            InviaTramiteDesktopTelematico(FileTelematico);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("PreparaInvioFileTelematico"),
                              {QStringLiteral("Nome file: ") + FileTelematico});
    }
}

// Works on the .dcm made by the check, not on FileTelematico itself, which serves only to derive
// names. True means the copy is in place and the program was asked to open.
bool InviaTramiteDesktopTelematico(const QString& FileTelematico)
{
    // Only a file the control module passed has its copy in the agency's format: with
    // controls switched off there is none, and nothing unchecked is handed over.
    const QString controllato = BaseFile(FileTelematico) + QStringLiteral(".dcm");
    QString trovato;
    // The check asks for ".DCM", but on a case-sensitive file system the two spellings are
    // different files, so both are tried, lower case first.
    for (const QString& nome : {controllato, BaseFile(FileTelematico) + QStringLiteral(".DCM")})
        if (QFileInfo(nome).isFile()) {
            trovato = nome;
            break;
        }
    if (trovato.isEmpty()) {
        ViewMessaggio({QStringLiteral("Il file non è stato controllato: manca il file controllato"), controllato,
                       QString(), QStringLiteral("Eseguire il controllo prima dell'invio.")},
                      QString(), MSG_KIND_ERRORE);
        return false;
    }
    QString utente;
    QString cartella;
    if (!GetPathDaDesktopTelematico(utente, cartella))
        return false;
    const QString destinazione = ConSeparatore(cartella) + QStringLiteral("entratel/documenti/controllati/");
    if (!QDir().mkpath(destinazione)) {
        ViewMessaggioTesto(QStringLiteral("Impossibile creare la cartella: ") + destinazione, QString(),
                           MSG_KIND_ERRORE);
        return false;
    }
    const QString copia = destinazione + QFileInfo(FileTelematico).completeBaseName() + QStringLiteral(".dcm");
    // QFile::copy does not overwrite, so a copy left by an earlier sending must go first; if it
    // cannot be removed, the copy below fails and is reported.
    if (QFile::exists(copia))
        QFile::remove(copia);
    if (!QFile::copy(trovato, copia)) {
        ViewMessaggioTesto(QStringLiteral("Impossibile copiare il file: ") + trovato, QString(), MSG_KIND_ERRORE);
        return false;
    }
    ApriDesktopTelematico();
    return true;
}

// Checks the installation itself, so it can be called without PreparaInvioFileTelematico. Only the
// file name is passed on, without its folder, and the result is that of InviaFileACarnelis.
bool InviaTramiteCarnelis(const QString& FileTelematico)
{
    if (GetPathCarnelis().isEmpty()) {
        ViewMessaggioTesto(QStringLiteral("Carnelis non trovato o non installato correttamente."), QString(),
                           MSG_KIND_INFORMAZIONE);
        return false;
    }
    return InviaFileACarnelis(NomeFileSenzaCartella(FileTelematico));
}
