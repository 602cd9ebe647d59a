/*
 * Keeps the local archives of the telematic controls in line with two lists published by the
 * agency. A small settings text gives the addresses of the lists; each list is downloaded, split
 * into lines and parsed into records, which are compared with the local table and the files in the
 * controls folder to mark what needs updating. The update then downloads the archives of each
 * marked module, swaps them for the old ones and rewrites its table row. A dialog drives these
 * steps and shows them through callbacks, and a start-up check runs the same comparison silently.
 * The load must come before the update, which works on the lists it leaves in memory.
 */
#include "telematic/AggiornamentoControlli.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibInternet.h"
#include "frame/LibMessaggi.h"
#include "frame/LibProcessi.h"
#include "frame/LibUtils.h"
#include "platform/IniFile.h"
#include "platform/UiService.h"
#include "telematic/ControlloTelematico.h"

#include <QCoreApplication>
#include <climits>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString SITO_AGENZIA = QStringLiteral("Sito: Controlli telematici - Agenzia delle Entrate");
// Reserved for downloads in progress: NomeFileLocaleDaUrl refuses names that end this way, so a
// temporary file can never share its name with a finished archive.
const QString SUFFISSO_SCARICO = QStringLiteral(".scarico");

// The result ends with a slash so that callers can append a file name directly. An empty setting
// stays empty instead of turning into the root folder.
QString CartellaControlli()
{
    QString c = PrgConf.Dirs.ControlliTelematici;
    if (!c.isEmpty() && !c.endsWith(QLatin1Char('/')))
        c += QLatin1Char('/');
    return c;
}

bool Supporto(const QString& nome)
{
    return nome.compare(QString::fromLatin1(ARCHIVIO_SUPPORTO_CONTROLLI), Qt::CaseInsensitive) == 0;
}

// An archive of a module: deleted unless it is the support archive all modules share.
void EliminaArchivio(const QString& nome)
{
    // The name may come from a table row or a downloaded list. Cutting it down to a bare file name
    // keeps any path in it from steering the deletion to another folder.
    const QString n = NomeFileLocaleDaUrl(nome);
    if (n.isEmpty() || Supporto(n))
        return;
    QFile::remove(CartellaControlli() + n);
}

// key (lower case) -> value of one line of the agency's files.
QHash<QString, QString> CoppieRiga(const QString& riga)
{
    // Quotes, brackets and braces are simply dropped, then the line is cut at commas and each
    // piece at its first colon. Later colons therefore stay in the value, as a link needs.
    QString t = riga;
    for (const QChar c : {QLatin1Char('"'), QLatin1Char('['), QLatin1Char(']'), QLatin1Char('{'), QLatin1Char('}')})
        t.remove(c);
    QHash<QString, QString> coppie;
    for (const QString& pezzo : t.split(QLatin1Char(','))) {
        const qsizetype p = pezzo.indexOf(QLatin1Char(':'));
        // A piece without a colon has no key and is skipped.
        if (p < 0)
            continue;
        const QString chiave = pezzo.left(p).trimmed().toLower();
        QString valore = pezzo.mid(p + 1).trimmed();
        // A second link can stand in the line without a key of its own. Its first colon is then
        // the one after the scheme, so "https" becomes the key and the value starts at the two
        // slashes; the scheme is put back here to make the link whole again.
        if (chiave == QStringLiteral("https"))
            valore = QStringLiteral("https:") + valore;
        // When a key is repeated in a line, its first value wins.
        if (!coppie.contains(chiave))
            coppie.insert(chiave, valore);
    }
    return coppie;
}

QStringList ArchiviRiga(const TRigaControlli& r)
{
    QStringList a;
    for (const QString& n : r.nomejar.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        a << n.trimmed();
    return a;
}

// The result points into the vector passed in, so it is valid only while that vector lives
// unchanged. It is null when no row has the code; letter case and outer blanks do not matter.
const TRigaControlli* RigaTabella(const QVector<TRigaControlli>& tabella, const QString& codice)
{
    for (const TRigaControlli& r : tabella)
        if (r.key1.trimmed().compare(codice, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

// An empty name, or one that NomeFileLocaleDaUrl refuses, counts as not present.
bool ArchivioPresente(const QString& nome)
{
    const QString n = NomeFileLocaleDaUrl(nome);
    return !n.isEmpty() && QFileInfo(CartellaControlli() + n).isFile();
}

QString NomeTabellaControlli()
{
    return GetNomeTabella(ID_RES_CONTROLLI_TELEMATICI, meNessuno);
}

// Trailing blank lines are removed because VerificaRigheFile wants braces around each line, and a
// final line break would otherwise make a good list fail. A blank line in the middle is kept and
// does make it fail.
QStringList RigheTesto(const QString& testo)
{
    QString t = testo;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList righe = t.split(QLatin1Char('\n'));
    while (!righe.isEmpty() && righe.last().trimmed().isEmpty())
        righe.removeLast();
    return righe;
}

} // namespace

// The record is filled even when the result is false; true means only that the code, the
// description and the first link are all there. The second link and the two class names may be
// empty.
bool LeggiRecordControllo(const QString& Riga, TRecordControllo& Record)
{
    const QHash<QString, QString> c = CoppieRiga(Riga);
    Record = {};
    Record.CodiceFornitura = c.value(QStringLiteral("codicefornitura"));
    Record.Descrizione = c.value(QStringLiteral("descrizione"));
    Record.Link1 = c.value(QStringLiteral("link"));
    Record.Link2 = c.value(QStringLiteral("https"));
    Record.MainControllo = c.value(QStringLiteral("maincontrollo"));
    Record.MainDiagnostico = c.value(QStringLiteral("maindiagnostico"));
    Record.NomeFileJar1 = NomeFileLocaleDaUrl(Record.Link1);
    Record.NomeFileJar2 = NomeFileLocaleDaUrl(Record.Link2);
    return !Record.CodiceFornitura.isEmpty() && !Record.Descrizione.isEmpty() && !Record.Link1.isEmpty();
}

// Works like LeggiRecordControllo, but the required fields are the code, the publication date and
// time, and the first link. A line without a version or version date is still accepted.
bool LeggiRecordIndice(const QString& Riga, TRecordIndice& Record)
{
    const QHash<QString, QString> c = CoppieRiga(Riga);
    Record = {};
    Record.CodiceFornitura = c.value(QStringLiteral("codicefornitura"));
    Record.DataPubblicazione = ConvertiDataIndice(c.value(QStringLiteral("datapubblicazione")));
    // Only the digits are kept, so 12:30 becomes 1230. Joined to the date, this gives a text that
    // sorts in time order.
    Record.OraPubblicazione = c.value(QStringLiteral("orapubblicazione")).remove(QRegularExpression(QStringLiteral("\\D")));
    Record.Link1 = c.value(QStringLiteral("link"));
    Record.Link2 = c.value(QStringLiteral("https"));
    Record.Versione = c.value(QStringLiteral("versione"));
    Record.DataVersione = ConvertiDataIndice(c.value(QStringLiteral("dataversione")));
    Record.NomeFileJar1 = NomeFileLocaleDaUrl(Record.Link1);
    Record.NomeFileJar2 = NomeFileLocaleDaUrl(Record.Link2);
    return !Record.CodiceFornitura.isEmpty() && !Record.DataPubblicazione.isEmpty()
           && !Record.OraPubblicazione.isEmpty() && !Record.Link1.isEmpty();
}

// Rebuilds a date with slashes so that day and month have two digits: 5/3/2024 is read as day 5,
// month 3 and goes on as 05/03/2024. Text that has no slashes, or does not form a real date,
// reaches DataToAAAAMMGG with only its outer blanks removed.
QString ConvertiDataIndice(const QString& Data)
{
    QString d = Data.trimmed();
    if (d.contains(QLatin1Char('/'))) {
        const QStringList p = d.split(QLatin1Char('/'));
        if (p.size() == 3) {
            const QDate data(p[2].toInt(), p[1].toInt(), p[0].toInt());
            if (data.isValid())
                d = data.toString(QStringLiteral("dd/MM/yyyy"));
        }
    }
    return DataToAAAAMMGG(d);
}

// Returns the first complete line with this code. Incomplete lines are passed over even if their
// code matches, so a later complete one can still be found.
bool GetRecordIndice(const QString& Codice, const QStringList& Righe, TRecordIndice& Record)
{
    for (const QString& riga : Righe)
        if (LeggiRecordIndice(riga, Record) && Record.CodiceFornitura.compare(Codice, Qt::CaseInsensitive) == 0)
            return true;
    // Each attempt overwrites the record, so without this reset the caller would be left with the
    // data of the last line read, which belongs to another code.
    Record = {};
    return false;
}

// Same search as GetRecordIndice, on the list of controls: first complete match, or a blank record
// and false.
bool GetRecordControllo(const QString& Codice, const QStringList& Righe, TRecordControllo& Record)
{
    for (const QString& riga : Righe)
        if (LeggiRecordControllo(riga, Record) && Record.CodiceFornitura.compare(Codice, Qt::CaseInsensitive) == 0)
            return true;
    Record = {};
    return false;
}

// A cheap test that the server sent the list and not, say, an error page: each line must be
// enclosed in braces. One line that is not rejects the whole text, while an empty list is
// accepted.
bool VerificaRigheFile(const QStringList& Righe)
{
    for (const QString& r : Righe) {
        const QString t = r.trimmed();
        if (!t.startsWith(QLatin1Char('{')) || !t.endsWith(QLatin1Char('}')))
            return false;
    }
    return true;
}

bool CheckValidFileJar(const QString& NomeFile)
{
    QFile f(NomeFile);
    if (!f.exists())
        return false;
    if (!f.open(QIODevice::ReadOnly)) {
        ViewMessaggioTesto(QStringLiteral("CheckValidFileJar"), QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    // A jar is a zip archive, and zip files normally open with these two letters. Nothing beyond
    // them is read here.
    return f.read(2) == "PK";
}

// Turns a link or a stored name into the bare file name used in the controls folder. The query
// part and the folders are dropped and unusual characters become underscores: /a/b/My File.jar?x=1
// gives My_File.jar. The result can be empty, and callers have to test for that.
QString NomeFileLocaleDaUrl(const QString& Url)
{
    const QUrl url(Url.trimmed());
    QString nome = url.isValid() ? url.path() : Url.trimmed();
    // Both kinds of slash are treated as separators, so a backslash in the last part of a link
    // cannot act as a folder on Windows.
    nome = nome.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    nome.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    // Leading dots go, so a name such as ".." is reduced to nothing.
    while (nome.startsWith(QLatin1Char('.')))
        nome.remove(0, 1);
    if (nome.endsWith(SUFFISSO_SCARICO, Qt::CaseInsensitive))
        return QString();
    return nome;
}

// Compares versions part by part and returns -1, 0 or 1. Parts that are both numbers are compared
// as numbers, so 1.10 comes after 1.9 because 10 is greater than 9. Otherwise the two parts are
// compared as text, ignoring case: 1.0b against 1.0 compares "0b" with "0" and gives 1.
int ConfrontaVersioneControllo(const QString& A, const QString& B)
{
    static const QRegularExpression separatori(QStringLiteral("[^0-9A-Za-z]+"));
    const QStringList a = A.trimmed().split(separatori, Qt::SkipEmptyParts);
    const QStringList b = B.trimmed().split(separatori, Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        // A missing part counts as zero, so 2 and 2.0 are equal, and an empty version is lower
        // than 1.0.
        const QString pa = a.value(i, QStringLiteral("0"));
        const QString pb = b.value(i, QStringLiteral("0"));
        bool okA = false;
        bool okB = false;
        const qulonglong na = pa.toULongLong(&okA);
        const qulonglong nb = pb.toULongLong(&okB);
        const int c = okA && okB ? (na < nb ? -1 : na > nb ? 1 : 0) : pa.compare(pb, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}

// Copies the whole table into memory, so callers can search it without holding a query open. A
// missing table and a failed query both give an empty result, which the comparison reads as no
// control being installed.
QVector<TRigaControlli> LeggiTabellaControlli()
{
    QVector<TRigaControlli> righe;
    const QString tabella = NomeTabellaControlli();
    if (tabella.isEmpty() || !EsisteTabella(tabella, false))
        return righe;
    TUniQuery* q = EseguiQuery(SQLSelect({}) + SQLFrom(tabella), false, QString(), false);
    if (!q)
        return righe;
    // A column the table does not have reads as empty text instead of raising an error.
    auto campo = [q](const char* nome) {
        TField* f = q->FindField(QString::fromLatin1(nome));
        return f ? f->AsString().trimmed() : QString();
    };
    // The values are matched to the fields of TRigaControlli by position alone, so this order has
    // to change together with that structure.
    for (q->First(); !q->Eof(); q->Next())
        righe.push_back({campo("key1"), campo("descrizione"), campo("nomejar"), campo("classecontrollo"),
                         campo("classevisualizza"), campo("datapubblica"), campo("versione"), campo("dataversione")});
    ChiudiDataSet(q);
    return righe;
}

// The tests run from the cheapest to the dearest: table data first, then files on disk, and the
// network only when Dimensioni is set. The first difference found ends the work.
bool ControlloDaAggiornare(const TRecordControllo& Controllo, const TRecordIndice& Indice,
                           const QVector<TRigaControlli>& Tabella, bool Dimensioni)
{
    const TRigaControlli* riga = RigaTabella(Tabella, Controllo.CodiceFornitura);
    // No row means the control has never been recorded here, so it needs downloading whatever the
    // index says.
    if (!riga)
        return true;
    // The caller passes a blank index record when the code is not in the index. The date and
    // version tests are then skipped and only the files decide.
    const bool nellIndice = Indice.CodiceFornitura.compare(Controllo.CodiceFornitura, Qt::CaseInsensitive) == 0
                            && !Indice.CodiceFornitura.isEmpty();
    if (nellIndice) {
        // Both sides are year, month, day and then time digits, so comparing them as text follows
        // time: 202403051230 is greater than 202403050900. A row saved without index data holds an
        // empty text here, and any index record counts as newer.
        if (Indice.DataPubblicazione + Indice.OraPubblicazione > riga->datapubblica)
            return true;
        if (Indice.DataVersione > riga->dataversione)
            return true;
        if (ConfrontaVersioneControllo(Indice.Versione, riga->versione) > 0)
            return true;
    }
    // An archive that is gone from the folder is enough to ask for a new download.
    // EliminaControllo relies on this, because it deletes files and leaves the table row in place.
    for (const QString& n : {Controllo.NomeFileJar1, Controllo.NomeFileJar2})
        if (!n.isEmpty() && !ArchivioPresente(n))
            return true;
    // The row can name archives that differ from those in the published list, so they are checked
    // as well.
    for (const QString& n : ArchiviRiga(*riga))
        if (!ArchivioPresente(n))
            return true;
    // Each link costs a request to the server, which is why this part is optional.
    if (Dimensioni) {
        for (const QString& link : {Controllo.Link1, Controllo.Link2}) {
            if (link.isEmpty())
                continue;
            const qint64 remota = GetDimensioneFileURL(link);
            const QString locale = CartellaControlli() + NomeFileLocaleDaUrl(link);
            const qint64 dimensione = QFileInfo(locale).isFile() ? QFileInfo(locale).size() : -1;
            // A remote size of 0 is taken as unknown and proves nothing. A missing local file has
            // size -1 here, so it differs from any size the server does report.
            if (remota != 0 && remota != dimensione)
                return true;
        }
        if (nellIndice)
            for (const QString& link : {Indice.Link1, Indice.Link2}) {
                if (link.isEmpty())
                    continue;
                const QString locale = CartellaControlli() + NomeFileLocaleDaUrl(link);
                // Unlike the links of the control list above, an index link with no local file is
                // not a reason to update.
                if (!QFileInfo(locale).isFile())
                    continue;
                const qint64 remota = GetDimensioneFileURL(link);
                if (remota != 0 && remota != QFileInfo(locale).size())
                    return true;
            }
    }
    return false;
}

// Takes the server from the configured upgrade address and replaces its path with a fixed one. The
// setting may lack a scheme, since fromUserInput supplies one. An empty result tells LoadInfo that
// there is nothing to ask.
QString UrlGestioneControlliTelematici()
{
    const QString base = PrgConf.UpgradeInfo.UrlFileIni.trimmed();
    if (base.isEmpty())
        return QString();
    const QUrl url = QUrl::fromUserInput(base);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    return url.resolved(QUrl(QStringLiteral("/uptxt/GestioneControlliTelematici.txt"))).toString();
}

// Reorders by position: 20240305 gives 05, 03 and 2024, shown as 05/03/2024. A blank date stays
// blank instead of showing two lone slashes.
QString DataControlloVideo(const QString& AAAAMMGG)
{
    const QString d = AAAAMMGG.trimmed();
    if (d.isEmpty())
        return QString();
    return d.mid(6, 2) + QLatin1Char('/') + d.mid(4, 2) + QLatin1Char('/') + d.left(4);
}

QString OraControlloVideo(const QString& Ora)
{
    QString o = Ora.trimmed();
    // The later colon goes in first so that it does not shift the earlier position: 123045 becomes
    // 1230:45 and then 12:30:45. With four digits only the second insertion applies, and 1230
    // becomes 12:30.
    if (o.size() > 4)
        o.insert(4, QLatin1Char(':'));
    if (o.size() > 2)
        o.insert(2, QLatin1Char(':'));
    return o;
}

// Collects what the table knows of a control, ready for display. Without a row all the texts stay
// empty, which blanks the panel.
TDettaglioControllo DettaglioLocale(const QString& Codice, const QVector<TRigaControlli>& Tabella)
{
    TDettaglioControllo d;
    const TRigaControlli* r = RigaTabella(Tabella, Codice);
    if (!r)
        return d;
    d.Descrizione = r->descrizione;
    d.Classe = r->classevisualizza;
    d.ClasseControllo = r->classecontrollo;
    d.NomeFileJar = r->nomejar;
    // The column holds date and time joined together. The first eight characters are the date and
    // the rest is the time, so 202403051230 is shown as 05/03/2024 12:30.
    const QString data = DataControlloVideo(r->datapubblica.left(8));
    const QString ora = OraControlloVideo(r->datapubblica.mid(8));
    d.DataPubblicazione = ora.isEmpty() ? data : data + QLatin1Char(' ') + ora;
    d.DataVersione = DataControlloVideo(r->dataversione);
    d.Versione = r->versione;
    return d;
}

// Description and classes come from the control list, and dates and version from the index. Either
// part stays empty when its list lacks the code.
TDettaglioControllo DettaglioDisponibile(const QString& Codice, const QStringList& RigheControlli,
                                         const QStringList& RigheIndice)
{
    TDettaglioControllo d;
    TRecordControllo c;
    if (GetRecordControllo(Codice, RigheControlli, c)) {
        d.Descrizione = c.Descrizione;
        d.Classe = c.MainDiagnostico;
        d.ClasseControllo = c.MainControllo;
        QStringList nomi;
        for (const QString& n : {c.NomeFileJar1, c.NomeFileJar2})
            if (!n.isEmpty())
                nomi << n;
        d.NomeFileJar = nomi.join(QLatin1Char(';'));
    }
    TRecordIndice i;
    if (GetRecordIndice(Codice, RigheIndice, i)) {
        QStringList nomi;
        for (const QString& n : {i.NomeFileJar1, i.NomeFileJar2})
            if (!n.isEmpty())
                nomi << n;
        // The index names replace those from the control list, matching AggiornaModulo, which
        // downloads the index links whenever the index has the code.
        d.NomeFileJar = nomi.join(QLatin1Char(';'));
        d.DataPubblicazione = DataControlloVideo(i.DataPubblicazione) + QLatin1Char(' ')
                              + OraControlloVideo(i.OraPubblicazione);
        d.DataVersione = DataControlloVideo(i.DataVersione);
        d.Versione = i.Versione;
    }
    return d;
}

// ---------------------------------------------------------------- the update

bool TAggiornamentoControlli::ScaricaAgenzia(const QString& url, QStringList& righe, QString& copia, bool silenzioso)
{
    // Downloads one of the lists and hands it over as checked lines. On any failure the lines stay
    // empty, so nothing is parsed from a bad answer. The silent flag holds back only the message
    // about unusable content; a failed download is reported just by the result.
    righe.clear();
    const QString nomeLocale = NomeFileLocaleDaUrl(url);
    if (nomeLocale.isEmpty())
        return false;
    // The copy takes the name from the link with a .txt ending. Its path goes back to the caller
    // because the window can open the file later.
    copia = CartellaControlli() + QFileInfo(nomeLocale).completeBaseName() + QStringLiteral(".txt");
    // The earlier copy goes first, so that a failed download does not leave an old list looking
    // like the current one.
    QFile::remove(copia);
    if (MostraStato)
        MostraStato(QStringLiteral("Download file \"") + QFileInfo(copia).fileName() + QStringLiteral("\" in corso..."));
    if (!GetInetFileURL(url, copia, {}, {SITO_AGENZIA}, LimitiRete().ElencoControlli))
        return false;
    QFile f(copia);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    righe = RigheTesto(QString::fromUtf8(f.readAll()));
    if (!VerificaRigheFile(righe)) {
        righe.clear();
        if (!silenzioso)
            ViewMessaggioTesto(QStringLiteral("Server \"Agenzia Entrate\" non raggiungibile."), QString(),
                               MSG_KIND_ERRORE);
        return false;
    }
    return true;
}

// Rebuilds the list of entries from the server. Except when an update is already running, the old
// data is cleared first and the entries are added last, so a false result leaves Voci empty.
bool TAggiornamentoControlli::LoadInfo(bool Silenzioso, bool Dimensioni)
{
    // A running update reads these lists and holds a reference into Voci, so they must not be
    // replaced under it.
    if (InCorso) {
        if (!Silenzioso)
            ViewMessaggioTesto(QStringLiteral("Attendere completamento operazioni"), QString(), MSG_KIND_INFORMAZIONE);
        return false;
    }
    Voci.clear();
    RigheControlli.clear();
    RigheIndice.clear();
    Esclusi.clear();
    const QString url = UrlGestioneControlliTelematici();
    QString testo;
    QString errore;
    // With no address the text stays empty. A failed read is not tested here either: it shows up
    // below as a missing link.
    if (!url.isEmpty()) {
        if (Silenzioso)
            HTTPLeggiTesto(url, 5000, testo, errore);
        else
            HTTPReadString(url, 0, testo);
    }
    IniFile gestione;
    gestione.loadFromText(testo);
    const QString linkControlli = gestione.readString(QStringLiteral("Globale"), QStringLiteral("LinkControlli")).trimmed();
    const QString linkIndice = gestione.readString(QStringLiteral("Globale"), QStringLiteral("LinkIndice")).trimmed();
    const QString impossibile = QStringLiteral("Impossibile scaricare il file: GestioneControlliTelematici.txt");
    if (linkControlli.isEmpty()) {
        if (!Silenzioso)
            ViewMessaggio({QStringLiteral("Url controlli telematici non trovato"), impossibile}, QString(),
                          MSG_KIND_ERRORE);
        return false;
    }
    if (linkIndice.isEmpty()) {
        if (!Silenzioso)
            ViewMessaggio({QStringLiteral("Url indice controlli telematici non trovato"), impossibile}, QString(),
                          MSG_KIND_ERRORE);
        return false;
    }
    Esclusi = gestione.sectionKeys(QStringLiteral("ControlliDaEscludere"));
    if (!ScaricaAgenzia(linkControlli, RigheControlli, FileControlli, Silenzioso))
        return false;
    // The silent check gives up without the index. In the window the load goes on with no index
    // lines, and the controls are then judged by their table rows and files alone.
    if (!ScaricaAgenzia(linkIndice, RigheIndice, FileIndice, Silenzioso) && Silenzioso)
        return false;
    if (MostraStato)
        MostraStato(QString());

    // Read once for the whole loop, which avoids a query for every line of the list.
    const QVector<TRigaControlli> tabella = LeggiTabellaControlli();
    for (const QString& riga : RigheControlli) {
        TRecordControllo c;
        if (!LeggiRecordControllo(riga, c))
            continue;
        // Codes listed in the settings text are left out altogether, so they are neither shown nor
        // updated.
        bool escluso = false;
        for (const QString& e : Esclusi)
            escluso = escluso || e.trimmed().compare(c.CodiceFornitura, Qt::CaseInsensitive) == 0;
        if (escluso)
            continue;
        TRecordIndice i;
        // The result is not needed: when the code is missing the record comes back blank, and
        // ControlloDaAggiornare recognises that by its empty code.
        GetRecordIndice(c.CodiceFornitura, RigheIndice, i);
        TVoce v;
        v.Codice = c.CodiceFornitura;
        v.Descrizione = c.Descrizione;
        v.DaAggiornare = ControlloDaAggiornare(c, i, tabella, Dimensioni);
        Voci.push_back(v);
    }
    return true;
}

// The callbacks are optional. The start-up check sets none and uses the same class without a
// window.
void TAggiornamentoControlli::Cambiata(int indice)
{
    if (VoceCambiata)
        VoceCambiata(indice);
}

// Called repeatedly while an archive arrives. It returns -1 once a stop has been asked for and 0
// otherwise, and the caller passes that value back to the download.
int TAggiornamentoControlli::ProgressoDownload(int Indice, const QString& NomeFile, qint64 Ricevuti, qint64 Totale)
{
    if (Indice < 0 || Indice >= Voci.size())
        return StopRichiesto ? -1 : 0;
    TVoce& voce = Voci[Indice];
    const QString quotato = QStringLiteral("Download file: \"") + NomeFile + QStringLiteral("\"");
    // The counts are limited before the cast, as a value above INT_MAX would not fit in an int.
    const int percentuale = CalcolaPercentuale(int(qMin<qint64>(Totale, INT_MAX)), int(qMin<qint64>(Ricevuti, INT_MAX)));
    // The text is rebuilt only when the percentage rises, not on each block received.
    // AggiornaModulo sets the last value to -1 before each archive, so 0% is shown too.
    if (Totale > 0 && percentuale > m_ultimaPercentuale) {
        m_ultimaPercentuale = percentuale;
        voce.Stato = quotato + QLatin1Char(' ') + IntToStr(percentuale) + QLatin1Char('%')
                     + QStringLiteral(" - Dimensione: ") + FormattaDimensione(quint32(qMin<qint64>(Totale, UINT_MAX)))
                     + QStringLiteral(" - Ricevuti: ") + FormattaDimensione(quint32(qMin<qint64>(Ricevuti, UINT_MAX)));
        Cambiata(Indice);
    }
    // Repainting and yielding on every call would slow a fast download down.
    if (++m_chiamateProgresso % 500 == 0 && ElaboraEventi)
        ElaboraEventi();
    // Tested after the events have been processed, because the click that asks for the stop is
    // delivered there. This way it takes effect in the same call.
    if (StopRichiesto) {
        voce.Stato = quotato + QStringLiteral(" Interrotto");
        Cambiata(Indice);
        return -1;
    }
    return 0;
}

// The result tells the caller whether to go on with the other modules, not whether this one was
// updated. A module whose archives cannot be had returns true and explains itself in its status.
// False ends the whole run: a stop, a user who declines to continue, or a table that cannot be
// opened or written.
bool TAggiornamentoControlli::AggiornaModulo(int indice, const std::function<bool(const QString& Url)>& continua)
{
    TVoce& voce = Voci[indice];
    TRecordControllo c;
    if (!GetRecordControllo(voce.Codice, RigheControlli, c))
        return true;
    TRecordIndice i;
    const bool nellIndice = GetRecordIndice(voce.Codice, RigheIndice, i);
    // The index is preferred whenever it has the code, so that the archives match the date and
    // version saved in the row.
    const QStringList link = nellIndice ? QStringList{i.Link1, i.Link2} : QStringList{c.Link1, c.Link2};
    // Built from the non-blank links in the same order as the temporary files. An unusable name
    // ends the method in the download loop, so by the time the files are renamed the two lists
    // have equal length and match by position.
    QStringList nomi;
    for (const QString& l : link)
        if (!l.trimmed().isEmpty())
            nomi << NomeFileLocaleDaUrl(l);
    // A semicolon can serve as separator because NomeFileLocaleDaUrl never leaves one inside a
    // name. ArchiviRiga splits the stored text in the same way.
    const QString elencoNomi = nomi.join(QLatin1Char(';'));
    const QString nonDisponibile = QStringLiteral("Download non disponibile: riprovare più tardi ") + elencoNomi;

    // Every archive first arrives under a temporary name; only when all are whole zip
    // archives do they replace the module's old ones.
    QStringList temporanei;
    // Captures the list by reference, so it removes whatever has been added by the time it is
    // called. Files already renamed are no longer under these names and are not touched.
    auto scarta = [&temporanei] {
        for (const QString& t : temporanei)
            QFile::remove(t);
    };
    for (const QString& l : link) {
        if (l.trimmed().isEmpty())
            continue;
        if (StopRichiesto) {
            scarta();
            return false;
        }
        const QString nome = NomeFileLocaleDaUrl(l);
        if (nome.isEmpty()) {
            scarta();
            voce.Stato = nonDisponibile;
            Cambiata(indice);
            return true;
        }
        const QString temporaneo = CartellaControlli() + nome + SUFFISSO_SCARICO;
        // Listed before the download starts, so that a partly written file is removed too.
        temporanei << temporaneo;
        QFile::remove(temporaneo);
        if (VoceCorrente)
            VoceCorrente(indice);
        // Both counters belong to a single archive. Without the reset, a second archive would show
        // no progress until it passed the percentage reached by the first.
        m_ultimaPercentuale = -1;
        m_chiamateProgresso = 0;
        const bool scaricato = GetInetFileURL(
            l, temporaneo,
            [this, indice, nome](const QString&, int ricevuti, int totale) {
                return ProgressoDownload(indice, nome, ricevuti, totale);
            },
            {SITO_AGENZIA}, LimitiRete().ArchivioControlli);
        // Tested before the result, because a stopped download may also come back as failed. The
        // user then sees it as interrupted and is not asked whether to continue.
        if (StopRichiesto) {
            scarta();
            voce.Stato = QStringLiteral("Download file: \"") + nome + QStringLiteral("\" Interrotto");
            Cambiata(indice);
            return false;
        }
        if (!scaricato || !CheckValidFileJar(temporaneo)) {
            scarta();
            voce.Stato = nonDisponibile;
            Cambiata(indice);
            // The question is asked only when the download itself failed. A file that arrived but
            // does not look like a zip archive just marks the module as unavailable, and the run
            // goes on.
            if (!scaricato && continua && !continua(l))
                return false;
            return true;
        }
    }

    // The old archives go only now; the support archive is never one of them.
    for (const QString& n : {c.NomeFileJar1, c.NomeFileJar2})
        EliminaArchivio(n);
    if (nellIndice)
        for (const QString& n : {i.NomeFileJar1, i.NomeFileJar2})
            EliminaArchivio(n);
    // An earlier update may have installed archives under other names. The row still lists them,
    // because it is rewritten only further down.
    const QVector<TRigaControlli> tabella = LeggiTabellaControlli();
    if (const TRigaControlli* riga = RigaTabella(tabella, voce.Codice))
        for (const QString& n : ArchiviRiga(*riga))
            EliminaArchivio(n);
    for (int k = 0; k < temporanei.size(); ++k) {
        const QString finale = CartellaControlli() + nomi.at(k);
        // QFile::rename does not overwrite an existing file. The support archive in particular is
        // still here, since EliminaArchivio skips it, and this is where a new copy takes its
        // place.
        QFile::remove(finale);
        // The method leaves before the table is touched, so the row is not marked with a version
        // whose archives are not all in place.
        if (!QFile::rename(temporanei.at(k), finale)) {
            scarta();
            voce.Stato = nonDisponibile;
            Cambiata(indice);
            return true;
        }
    }

    // Declared outside the try so that the handler can still cancel the edit and release the
    // table.
    TUniTable* t = nullptr;
    try {
        t = ApriTabella(NomeTabellaControlli(), QStringLiteral("Aggiornamento tabella controlli telematici"), true,
                        false, true, true);
        if (!t)
            return false;
        // The search ignores case, as RigaTabella does, so a code written differently updates its
        // row instead of adding a second one.
        if (t->Locate(QStringLiteral("key1"), voce.Codice, loCaseInsensitive))
            t->Edit();
        else
            t->Append();
        auto scrivi = [t](const char* campo, const QString& valore) {
            t->FieldByName(QString::fromLatin1(campo)).SetAsString(valore);
        };
        scrivi("key1", c.CodiceFornitura);
        scrivi("descrizione", c.Descrizione);
        scrivi("nomejar", elencoNomi);
        scrivi("classecontrollo", c.MainControllo);
        scrivi("classevisualizza", c.MainDiagnostico);
        // Date and time are joined in the form ControlloDaAggiornare compares and DettaglioLocale
        // splits. Without index data the field is left empty, so a later index entry will count as
        // newer.
        scrivi("datapubblica", nellIndice ? i.DataPubblicazione + i.OraPubblicazione : QString());
        scrivi("versione", nellIndice ? i.Versione : QString());
        scrivi("dataversione", nellIndice ? i.DataVersione : QString());
        t->Post();
        UnlockTabella(t);
    } catch (...) {
        if (t) {
            // An edit left open by the error is dropped before the table is released.
            if (t->State() == dsEdit || t->State() == dsInsert)
                t->Cancel();
            UnlockTabella(t);
        }
        LogEccezione(QStringLiteral("AggiornaControlliTelematici"));
        return false;
    }
    voce.Stato = QStringLiteral("Download completato ") + elencoNomi;
    // Running the update again on the same loaded list then skips this module.
    voce.DaAggiornare = false;
    Cambiata(indice);
    return true;
}

// Updates the marked entries in order. True means that the run got to the end, even if single
// modules failed and say so in their status. Continua is asked after a failed download; if it is
// empty, the run simply goes on.
bool TAggiornamentoControlli::AggiornaControlliTelematici(const std::function<bool(const QString& Url)>& Continua)
{
    // Events are processed during the run, so a click could lead back here. The second call leaves
    // at once and does not disturb the first.
    if (InCorso)
        return false;
    StopRichiesto = false;
    InCorso = true;
    bool completo = true;
    try {
        // All the old statuses are cleared before the first download, so results of an earlier run
        // do not mix with the new ones.
        for (int k = 0; k < Voci.size(); ++k) {
            Voci[k].Stato.clear();
            Cambiata(k);
        }
        for (int k = 0; k < Voci.size(); ++k) {
            if (VoceCorrente)
                VoceCorrente(k);
            if (ElaboraEventi)
                ElaboraEventi();
            // Catches a stop that arrives between modules, when no download is there to notice it.
            if (StopRichiesto) {
                completo = false;
                break;
            }
            if (Voci[k].DaAggiornare && !AggiornaModulo(k, Continua)) {
                completo = false;
                break;
            }
        }
    } catch (...) {
        completo = false;
        LogEccezione(QStringLiteral("AggiornaControlliTelematici"));
    }
    // Reached after an exception as well, so an error cannot leave the object marked as busy,
    // which would block later loads and updates.
    StopRichiesto = false;
    InCorso = false;
    return completo;
}

// Deletes only the archives named in the loaded control list. The table row stays, and the next
// load marks the control for download because a file is missing. With no list loaded nothing
// happens.
void TAggiornamentoControlli::EliminaControllo(const QString& Codice)
{
    TRecordControllo c;
    if (!GetRecordControllo(Codice, RigheControlli, c))
        return;
    EliminaArchivio(c.NomeFileJar1);
    EliminaArchivio(c.NomeFileJar2);
}

void TAggiornamentoControlli::ResetControlliTelematici()
{
    try {
        // The table is emptied before the files go. If that raises an error, the archives are kept
        // and the rows still describe them.
        const QString tabella = NomeTabellaControlli();
        if (!tabella.isEmpty())
            SvuotaTabella(tabella, 0);
        // Takes in jars that no list mentions any more. The shared support archive is spared by
        // EliminaArchivio.
        for (const QFileInfo& f : QDir(CartellaControlli()).entryInfoList({QStringLiteral("*.jar")}, QDir::Files))
            EliminaArchivio(f.fileName());
    } catch (...) {
        LogEccezione(QStringLiteral("ResetControlliTelematici"));
    }
}

// ---------------------------------------------------------------- start-up and window

void CheckAggiornamentoControlliTelematici()
{
    // At start-up an error must not reach the caller, so it is only logged. Load failures are
    // silent as well: the user sees something only when there is an update to offer.
    try {
        if (PrgConf.AppInfo.SiglaTel.isEmpty())
            return;
        const QString tabella = NomeTabellaControlli();
        if (tabella.isEmpty() || !EsisteTabella(tabella, false))
            return;
        // Used just for the comparison. If the user accepts, the window creates its own object and
        // loads the lists again.
        TAggiornamentoControlli a;
        // Sizes are not compared here, which spares start-up the requests to the server for each
        // archive.
        if (!a.LoadInfo(true, false))
            return;
        bool daAggiornare = false;
        for (const auto& v : a.Voci)
            daAggiornare = daAggiornare || v.DaAggiornare;
        if (daAggiornare
            && ViewQueryMessaggioRigheSemplice({QStringLiteral("Attenzione: controlli telematici da aggiornare."),
                                                QString(), QStringLiteral("Procedere con l'aggiornamento?")},
                                               QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI)
                   == MR_YES)
            OpenAggiornamentoControlliTelematiciForm();
    } catch (...) {
        LogEccezione(QStringLiteral("CheckAggiornamentoControlliTelematici"));
    }
}

namespace {

// Shows the entries of its own TAggiornamentoControlli and starts the operations on them. Row k of
// the list stands for entry k of Voci, and the callbacks pass nothing but that number, so the list
// must not be sorted or filtered without adding a mapping.
class TAggCtrlTelemForm : public QDialog {
public:
    TAggCtrlTelemForm()
    {
        setObjectName(QStringLiteral("TAggCtrlTelemForm"));
        setWindowTitle(QStringLiteral("Aggiornamento controlli telematici"));
        auto* l = new QVBoxLayout(this);

        auto* barre = new QHBoxLayout;
        auto barra = [&](const QString& titolo) {
            auto* g = new QGroupBox(titolo, this);
            g->setObjectName(titolo);
            auto* h = new QHBoxLayout(g);
            h->setContentsMargins(6, 2, 6, 4);
            barre->addWidget(g);
            return h;
        };
        // The dialog is the context object of the connection, so the action cannot run after the
        // dialog is destroyed.
        auto bottone = [&](QHBoxLayout* h, const QString& testo, auto azione) {
            auto* b = new QPushButton(testo, this);
            b->setObjectName(testo);
            connect(b, &QPushButton::clicked, this, azione);
            h->addWidget(b);
            return b;
        };
        QHBoxLayout* aggiornamenti = barra(QStringLiteral("Aggiornamenti"));
        bottone(aggiornamenti, QStringLiteral("Verifica"), [this] { Verifica(); });
        Aggiorna = bottone(aggiornamenti, QStringLiteral("Aggiorna"), [this] { AggiornaOInterrompi(); });
        QHBoxLayout* altro = barra(QStringLiteral("Altro"));
        // The path is read at the moment of the click, because it is known only after a list has
        // been requested.
        bottone(altro, QStringLiteral("Apri file controlli"), [this] { Apri(m_a.FileControlli); });
        bottone(altro, QStringLiteral("Apri file indice"), [this] { Apri(m_a.FileIndice); });
        bottone(altro, QStringLiteral("Elimina controllo"), [this] { Elimina(); });
        bottone(altro, QStringLiteral("Apri cartella controlli"), [] { RunShellOpen(CartellaControlli()); });
        auto* riscarica = bottone(altro, QStringLiteral("Riscarica controlli"), [this] { Riscarica(); });
        riscarica->setToolTip(QStringLiteral("Riscarica tutti i controlli"));
        barre->addStretch();
        l->addLayout(barre);

        Lista = new QTreeWidget(this);
        Lista->setObjectName(QStringLiteral("Elenco controlli telematici"));
        Lista->setRootIsDecorated(false);
        Lista->setUniformRowHeights(true);
        Lista->setAlternatingRowColors(true);
        Lista->setHeaderLabels({QStringLiteral("Codice"), QStringLiteral("Descrizione"),
                                QStringLiteral("Da aggiornare"), QStringLiteral("Stato")});
        Lista->setColumnWidth(0, 90);
        Lista->setColumnWidth(1, 300);
        Lista->setColumnWidth(2, 100);
        // Every change of row refreshes the detail, including the moves made by the code during an
        // update.
        connect(Lista, &QTreeWidget::currentItemChanged, this, [this] { AggiornaDettaglio(); });
        l->addWidget(Lista, 1);

        auto* dettaglio = new QGroupBox(QStringLiteral("Dettaglio controllo telematico"), this);
        dettaglio->setObjectName(QStringLiteral("Dettaglio controllo telematico"));
        auto* pannelli = new QHBoxLayout(dettaglio);
        Locale = Pannello(QStringLiteral("Locale"), pannelli);
        Disponibile = Pannello(QStringLiteral("Dsiponibile"), pannelli);
        l->addWidget(dettaglio);

        auto* barraStato = new QStatusBar(this);
        barraStato->setSizeGripEnabled(false);
        Stato = new QLabel(this);
        Stato->setObjectName(QStringLiteral("Stato"));
        barraStato->addWidget(Stato, 1);
        l->addWidget(barraStato);

        // Selecting the row makes the list follow the module being downloaded, and the detail
        // follows through the signal connected above.
        m_a.VoceCorrente = [this](int k) {
            if (QTreeWidgetItem* i = Lista->topLevelItem(k))
                Lista->setCurrentItem(i);
        };
        m_a.VoceCambiata = [this](int k) { MostraVoce(k); };
        // User input is let through here on purpose: the click on the stop button has to arrive
        // while the update is running.
        m_a.ElaboraEventi = [] { QCoreApplication::processEvents(); };
        m_a.MostraStato = [this](const QString& testo) {
            Stato->setText(testo);
            // Input is held back here, since this is called while the lists are loading and
            // InCorso is not set at that time. A click could otherwise start another action on
            // half-filled lists.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
        resize(980, 620);
    }

    // The seven read-only boxes of one side of the detail.
    struct TPannello {
        QLineEdit* Descrizione;
        QLineEdit* ClasseControllo;
        QLineEdit* Classe;
        QLineEdit* NomeFileJar;
        QLineEdit* DataPubblicazione;
        QLineEdit* Versione;
        QLineEdit* DataVersione;
        // Writes every box, so an empty detail clears the panel.
        void Mostra(const TDettaglioControllo& d) const
        {
            Descrizione->setText(d.Descrizione);
            ClasseControllo->setText(d.ClasseControllo);
            Classe->setText(d.Classe);
            NomeFileJar->setText(d.NomeFileJar);
            DataPubblicazione->setText(d.DataPubblicazione);
            Versione->setText(d.Versione);
            DataVersione->setText(d.DataVersione);
        }
    };

    // Builds one side of the detail and returns pointers to its boxes. The boxes belong to the
    // group box and go with it, so the structure never deletes them.
    TPannello Pannello(const QString& titolo, QHBoxLayout* dove)
    {
        auto* g = new QGroupBox(titolo, this);
        g->setObjectName(titolo);
        auto* f = new QFormLayout(g);
        auto casella = [&](const QString& etichetta) {
            auto* e = new QLineEdit(g);
            e->setObjectName(etichetta);
            e->setReadOnly(true);
            f->addRow(etichetta, e);
            return e;
        };
        TPannello p;
        p.Descrizione = casella(QStringLiteral("Descrizione:"));
        p.ClasseControllo = casella(QStringLiteral("Classe di controllo:"));
        p.Classe = casella(QStringLiteral("Classe:"));
        p.NomeFileJar = casella(QStringLiteral("Nome file Jar:"));
        p.DataPubblicazione = casella(QStringLiteral("Data pubb.:"));
        p.Versione = casella(QStringLiteral("Versione:"));
        p.DataVersione = casella(QStringLiteral("Data ver."));
        dove->addWidget(g, 1);
        return p;
    }

    static void Apri(const QString& file)
    {
        // Before the first download the path is empty and the button does nothing.
        if (!file.isEmpty() && QFileInfo::exists(file))
            RunShellOpen(file);
    }
    // Besides answering, it tells the user to wait. Call it only in reply to a user action, not as
    // a plain test.
    bool Occupato() const
    {
        if (!m_a.InCorso)
            return false;
        ViewMessaggioTesto(QStringLiteral("Attendere completamento operazioni"), QString(), MSG_KIND_INFORMAZIONE);
        return true;
    }
    void Verifica()
    {
        if (Occupato())
            return;
        Lista->clear();
        Stato->setText(QStringLiteral("Download file gestione controlli telematici in corso..."));
        // An error during the load is only logged, and Mostra still runs so that the list and the
        // total match what was loaded.
        try {
            m_a.LoadInfo();
        } catch (...) {
            LogEccezione(QStringLiteral("LoadInfo"));
        }
        Mostra();
    }
    void Mostra()
    {
        Lista->clear();
        for (int k = 0; k < m_a.Voci.size(); ++k) {
            // The row is created empty, owned by the list, because MostraVoce finds it by its
            // position and only fills in the texts.
            new QTreeWidgetItem(Lista);
            MostraVoce(k);
        }
        if (Lista->topLevelItemCount() > 0) {
            Lista->setFocus();
            // Selecting the first row refreshes the detail through the signal. An empty list may
            // give no such signal, so the other branch asks for the refresh itself.
            Lista->setCurrentItem(Lista->topLevelItem(0));
        } else {
            AggiornaDettaglio();
        }
        Stato->setText(QStringLiteral("Totale controlli: ") + IntToStr(Lista->topLevelItemCount()));
    }
    void MostraVoce(int k)
    {
        QTreeWidgetItem* i = Lista->topLevelItem(k);
        // A number without a row, or beyond the entries, is ignored.
        if (!i || k >= m_a.Voci.size())
            return;
        const auto& v = m_a.Voci.at(k);
        i->setText(0, v.Codice);
        i->setText(1, v.Descrizione);
        i->setText(2, v.DaAggiornare ? QStringLiteral("Si") : QString());
        i->setText(3, v.Stato);
    }
    void AggiornaDettaglio()
    {
        try {
            // Both panels are cleared first, so with no selection, or after an error, the data of
            // the previous control does not stay on screen.
            Locale.Mostra({});
            Disponibile.Mostra({});
            QTreeWidgetItem* i = Lista->currentItem();
            if (!i)
                return;
            const QString codice = i->text(0);
            Disponibile.Mostra(DettaglioDisponibile(codice, m_a.RigheControlli, m_a.RigheIndice));
            // The table is read again each time, so the local side shows a row as soon as an
            // update has written it.
            Locale.Mostra(DettaglioLocale(codice, LeggiTabellaControlli()));
        } catch (...) {
            LogEccezione(QStringLiteral("AggiornaDettaglio"));
        }
    }
    // One button starts and stops the update. The second use works because the running update
    // processes events, which brings the click here while the first call is still in progress.
    void AggiornaOInterrompi()
    {
        if (m_a.InCorso) {
            if (ViewQueryMessaggioSemplice(QStringLiteral("Interrompere l'operazione corrente?"), QString(),
                                           MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_NO)
                == MR_YES)
                m_a.StopRichiesto = true;
            return;
        }
        // Pressing the button with nothing loaded loads the lists first. If there are still no
        // entries, there is nothing to update.
        if (m_a.Voci.isEmpty())
            Verifica();
        if (m_a.Voci.isEmpty())
            return;
        Aggiorna->setText(QStringLiteral("Interrompi"));
        const bool completo = m_a.AggiornaControlliTelematici([](const QString& url) {
            return ViewQueryMessaggioRigheSemplice({QStringLiteral("Impossibile effettuare il download del file:"), url,
                                                    QStringLiteral("Continuare con l'operazione")},
                                                   QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI)
                   == MR_YES;
        });
        // The update handles its own exceptions and returns, so the button gets its first text
        // back after a failed run too.
        Aggiorna->setText(QStringLiteral("Aggiorna"));
        for (int k = 0; k < m_a.Voci.size(); ++k)
            MostraVoce(k);
        AggiornaDettaglio();
        // A run that was stopped or cut short gives no closing message; the statuses in the list
        // tell how far it got.
        if (completo)
            ViewMessaggioTesto(QStringLiteral("Aggiornamento controlli telematici completato"), QString(),
                               MSG_KIND_INFORMAZIONE);
    }
    void Elimina()
    {
        if (Occupato())
            return;
        QTreeWidgetItem* i = Lista->currentItem();
        if (!i)
            return;
        if (ViewQueryMessaggioRigheSemplice({QStringLiteral("Attenzione: il controllo "), i->text(1),
                                             QStringLiteral("verrà cancellato."),
                                             QStringLiteral("Procedere con l'operazione?")},
                                            QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_SI)
            == MR_NO)
            return;
        m_a.EliminaControllo(i->text(0));
        // The new load finds the deleted archives missing and marks the control again, ready for
        // another download.
        Verifica();
    }
    void Riscarica()
    {
        if (Occupato())
            return;
        if (ViewQueryMessaggioRigheSemplice({QStringLiteral("Attenzione: verranno riscaricati tutti i controlli telematici."),
                                             QString(), QStringLiteral("Procedere con l'operazione?")},
                                            QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_NO)
            != MR_YES)
            return;
        // With the table emptied, each control loaded next has no row and is marked for update.
        // The downloads themselves start only when the user presses the update button.
        m_a.ResetControlliTelematici();
        Verifica();
    }

    QTreeWidget* Lista;
    QPushButton* Aggiorna;
    QLabel* Stato;
    TPannello Locale{};
    TPannello Disponibile{};

    // The window is closed only once the update has stopped: its rows are written to.
    void reject() override
    {
        if (!Occupato())
            QDialog::reject();
    }

protected:
    void showEvent(QShowEvent* e) override
    {
        QDialog::showEvent(e);
        // A window can receive this event more than once, and the flag limits the automatic load
        // to the first.
        if (!m_caricato) {
            m_caricato = true;
            // Queued so that the event handler returns before the load begins. Called directly,
            // the downloads would hold up the window before it had finished appearing.
            QMetaObject::invokeMethod(this, [this] { Verifica(); }, Qt::QueuedConnection);
        }
    }

private:
    TAggiornamentoControlli m_a;
    bool m_caricato = false;
};

} // namespace

void OpenAggiornamentoControlliTelematiciForm()
{
    const QString lock = QStringLiteral("Lock_Agg_Ctrl_Telem");
    // When the lock is refused the function leaves without releasing it, because it is not held
    // here.
    if (!StartLockOperazione(lock, QStringLiteral("Aggiornamento tabella controlli telematici"), true))
        return;
    try {
        const QString tabella = NomeTabellaControlli();
        if (tabella.isEmpty() || !EsisteTabella(tabella, false)) {
            ViewMessaggioTesto(QStringLiteral("Tabella non trovata: ") + tabella, QString(), MSG_KIND_INFORMAZIONE);
        } else {
            // Created inside the block, so the window and its update object are destroyed before
            // the lock is released below.
            TAggCtrlTelemForm form;
            Ui().exec(form);
        }
    } catch (...) {
        LogEccezione(QStringLiteral("OpenAggiornamentoControlliTelematiciForm"));
    }
    // Reached after a normal close, a missing table and an error alike. A return added inside the
    // try would skip it and leave the lock held.
    EndLockOperazione(lock);
}
