/*
 * Scans folders for receipt files, filters them by their first record, and copies the data of the
 * accepted ones into the database. ElaboraRicevuteEntratel asks for the source folder and walks
 * it; Verifica then decides for each file, and Elabora sends record 1 to the register and each
 * later record to the declarant's row. The window run and the archive import share this path and
 * differ by one flag, which changes the accepted years, field offsets, counters and use of the
 * cache. The progress window pointer and the counters are process-wide state, set up at the start
 * of a window run.
 */
#include "telematic/RicevuteTelematiche.h"

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibResUtils.h"
#include "frame/LibFile.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibSistema.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"
#include "platform/UiService.h"
#include "telematic/LinkCarnelis.h"
#include "telematic/RegistroTelematici.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>

namespace {

// A header is read only from a file of at least 2002 bytes, though just 1900 are taken: 2001 bytes
// give a blank header, 2002 a real one.
constexpr qint64 LUNGHEZZA_MINIMA_INTESTAZIONE = 2002;
constexpr qint64 LUNGHEZZA_INTESTAZIONE = 1900;

// The window that shows the file and the tax code being processed; only when there
// is a screen.
class TFormGetProtocolloEntratel : public QDialog {
public:
    TFormGetProtocolloEntratel()
    {
        setObjectName(QStringLiteral("TFormGetProtocolloEntratel"));
        setWindowTitle(QStringLiteral("Elabora ricevute entratel"));
        setWindowFlag(Qt::WindowStaysOnTopHint);
        auto* l = new QFormLayout(this);
        Labelnomericevuta = new QLabel(this);
        Labelcf = new QLabel(this);
        QFont grassetto = font();
        grassetto.setBold(true);
        Labelnomericevuta->setFont(grassetto);
        Labelcf->setFont(grassetto);
        Labelnomericevuta->setObjectName(QStringLiteral("Labelnomericevuta"));
        Labelcf->setObjectName(QStringLiteral("Labelcf"));
        // The moving bar that tells the operator the scan is alive.
        Animate1 = new QProgressBar(this);
        Animate1->setObjectName(QStringLiteral("Animate1"));
        Animate1->setTextVisible(false);
        Animate1->setRange(0, 1);
        Animate1->setValue(0);
        l->addRow(Animate1);
        l->addRow(QStringLiteral("Nome file ricevuta: "), Labelnomericevuta);
        l->addRow(QStringLiteral("Codice fiscale"), Labelcf);
        // A long path must not squeeze the captions: it is shortened in the middle.
        Labelnomericevuta->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        resize(LARGHEZZA, sizeHint().height());
    }
    void MostraNome(const QString& nome)
    {
        Labelnomericevuta->setToolTip(nome);
        // The text is cut to 540 pixels (720 * 3 / 4); the tooltip keeps the full path.
        Labelnomericevuta->setText(
            Labelnomericevuta->fontMetrics().elidedText(nome, Qt::ElideMiddle, LARGHEZZA * 3 / 4));
    }
    static constexpr int LARGHEZZA = 720;
    // A range of 0 to 0 puts QProgressBar in its busy state, so no total is needed.
    void Avvia() { Animate1->setRange(0, 0); }
    void Ferma()
    {
        Animate1->setRange(0, 1);
        Animate1->setValue(1);
    }
    QLabel* Labelnomericevuta;
    QLabel* Labelcf;
    QProgressBar* Animate1;
};

// Borrowed pointer, owned by ElaboraRicevuteEntratel. It is null outside a window run, and the
// helpers below then do nothing.
TFormGetProtocolloEntratel* FormCorrente = nullptr;

void MostraNomeRicevuta(const QString& nome)
{
    if (FormCorrente)
        FormCorrente->MostraNome(nome);
}

void MostraCodiceFiscale(const QString& cf)
{
    if (FormCorrente) {
        // The label repaints only when events run, because the scan holds the GUI thread. User
        // input is left out so that a click cannot start another command in the middle of a
        // receipt.
        FormCorrente->Labelcf->setText(cf);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

// The first 1900 bytes, or NULs when the file is shorter than 2002 bytes.
QByteArray Intestazione(const QString& nomeFile)
{
    QFile f;
    ApriRicevuta(f, nomeFile);
    // The blank header keeps a short file from raising an error: its outcome character is NUL,
    // which is neither 'P' nor 'Z', so Verifica turns the file down at the outcome test.
    if (f.size() < LUNGHEZZA_MINIMA_INTESTAZIONE)
        return QByteArray(LUNGHEZZA_INTESTAZIONE, '\0');
    const QByteArray b = f.read(LUNGHEZZA_INTESTAZIONE);
    if (b.size() != LUNGHEZZA_INTESTAZIONE)
        GeneraEccezione(QStringLiteral("Impossibile leggere il file: ") + nomeFile);
    return b;
}

// Positions are 1-based, as the agency gives them.
QString Campo(const QByteArray& record, int da, int lunghezza)
{
    // Position 18 here is the byte that at(17) reads elsewhere. A range past the end of the record
    // gives a shorter or empty text, not an error.
    return Cp1252::decode(record.mid(da - 1, lunghezza));
}

QString DataDaAAAAMMGG(const QString& d)
{
    // "20250314" becomes "14/03/2025". The digits are not checked, so an empty text gives "//".
    return d.mid(6, 2) + QLatin1Char('/') + d.mid(4, 2) + QLatin1Char('/') + d.left(4);
}

QString OraDaHHMM(const QString& o)
{
    return o.left(2) + QLatin1Char(':') + o.mid(2, 2);
}

QList<QByteArray> Record(const QString& nomeFile)
{
    QFile f;
    ApriRicevuta(f, nomeFile);
    const QByteArray tutto = f.readAll();
    QList<QByteArray> r;
    // Only whole records are taken: 6000 bytes give two records, and the last 996 bytes are
    // dropped.
    for (qsizetype i = 0; i + LUNGHEZZA_RECORD_RICEVUTA <= tutto.size(); i += LUNGHEZZA_RECORD_RICEVUTA)
        r << tutto.mid(i, LUNGHEZZA_RECORD_RICEVUTA);
    return r;
}

bool RecordInteroPresente(const QString& nomeFile)
{
    return QFileInfo(nomeFile).size() >= LUNGHEZZA_RECORD_RICEVUTA;
}

// Archivio selects the older caller's layout and rules only where the flag is tested; the record 1
// fields are read alike in both modes.
void Elabora(const QString& nomeFile, bool archivio)
{
    const QList<QByteArray> record = Record(nomeFile);
    if (record.isEmpty())
        return;
    const QByteArray& r1 = record.first();
    const QString campoEsito = Campo(r1, 18, 1);
    const QChar esito = campoEsito.isEmpty() ? QChar() : campoEsito.at(0);
    const QString testoEsito = esito == QLatin1Char('P')   ? QStringLiteral("File accolto")
                               : esito == QLatin1Char('Z') ? QStringLiteral("File respinto")
                                                           : QString(esito);
    const QString dataInvio = DataDaAAAAMMGG(Campo(r1, 39, 8));
    const QString dataRicevuta = DataDaAAAAMMGG(Campo(r1, 53, 8));
    const QString oraInvio = OraDaHHMM(Campo(r1, 47, 4));
    // The register is written first and its result is not used, so the declarations are still
    // processed when the sent file has no row. The window run matches the file name ignoring case;
    // the archive import does not.
    ScriviRegistroRicevuta(Campo(r1, 524, 50), Campo(r1, 1, 17), dataInvio, testoEsito, dataRicevuta, !archivio);
    for (qsizetype i = 1; i < record.size(); ++i) {
        const QByteArray& r = record.at(i);
        if (FormCorrente)
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // A record with 'Q' at position 18 is skipped before the counters, so it counts neither as
        // found nor as lost.
        if (r.at(17) == 'Q')
            continue;
        // The field is 16 wide; the padding of a shorter code must go, because key1 is compared
        // for exact equality.
        const QString cf = Campo(r, 39, 16).remove(QLatin1Char(' '));
        MostraCodiceFiscale(cf);
        // These offsets are 0-based, unlike those of Campo: bytes 33-38 for the archive, 553-558
        // for the window run.
        const QByteArray progressivo = archivio ? r.mid(32, 6) : r.mid(552, 6);
        // The protocol and progressive come from this record, the send date and time from record
        // 1.
        const bool trovato =
            scrivofrontespizioprotocolloentratel(cf, TestoProtocolloEntratel(r, progressivo, dataInvio, oraInvio));
        // False also covers a table that could not be opened or a failed write, so Perse counts
        // those as well as missing declarants.
        if (!archivio)
            (trovato ? ContatoriRicevute().Trovate : ContatoriRicevute().Perse)++;
    }
}

// The tests run from the cheapest to the dearest, and a file must pass them all before anything is
// written. A false result means the file was left out, not that an error occurred.
bool Verifica(const QString& nomeFile, bool archivio)
{
    // The extension may stand anywhere in the text and in either case, so "A.REL.1" passes.
    if (!nomeFile.toLower().contains(QStringLiteral(".rel")))
        return false;
    // Must come before the header reads: they open the file through ApriRicevuta, which raises an
    // error where this test just logs and skips.
    if (!RicevutaLeggibile(nomeFile))
        return false;
    if (!archivio)
        MostraNomeRicevuta(nomeFile);
    QString dataOra;
    QString esito;
    LeggiDataEsitoRicevuta(nomeFile, dataOra, esito);
    // A rejected receipt stops here, so through this path it reaches neither the register nor the
    // cache.
    if (esito != QStringLiteral("ACCOLTO"))
        return false;
    if (LeggiCodiceFornituraRicevuta(nomeFile) != PrgConf.AppInfo.SiglaTel)
        return false;
    const QString anno = LeggiAnnoRicevuta(nomeFile);
    // The year is that of the send date. The window run takes 2024 and 2025, the archive import
    // only 2025; the values are literals and have to be changed by hand.
    if (!(anno == QStringLiteral("2025") || (!archivio && anno == QStringLiteral("2024"))))
        return false;
    // A piece shorter than one record holds no declaration: processing it would write
    // nothing, and caching it would hide the whole receipt once it is complete.
    if (!RecordInteroPresente(nomeFile))
        return false;
    // The archive import neither reads nor writes the cache, so running it again processes the
    // same files again.
    if (archivio) {
        ElaboraRicevutaArchivio(nomeFile);
        return true;
    }
    // The cache knows names without folders: a second file with the same name in another folder
    // counts as already processed.
    if (EsisteCacheNomeFile(nomeFile))
        return false;
    ContatoriRicevute().Ricevute++;
    ElaboraRicevuta(nomeFile);
    // Written only after processing has returned. If that raises, the receipt is already in the
    // Ricevute count but not in the cache, so the next run tries it again.
    ScriviCacheNomeFile(nomeFile);
    return true;
}

QString TabellaCache()
{
    // With no resource id the name is empty: the lookup then finds nothing and the write does
    // nothing, so receipts are processed at each run.
    return PrgConf.AppInfo.ResRicevute ? GetNomeTabella(PrgConf.AppInfo.ResRicevute, meNessuno) : QString();
}

} // namespace

bool RicevutaLeggibile(const QString& NomeFile)
{
    QFile f;
    QString motivo;
    // The file is opened only as a test; the local QFile closes it on return.
    if (ApriFileRegolare(f, NomeFile, DIMENSIONE_MASSIMA_RICEVUTA, motivo))
        return true;
    const QString riga = QStringLiteral("Ricevuta ignorata: ") + NomeFile + QStringLiteral(" (") + motivo + QLatin1Char(')');
    Ui().log(riga);
    ScriviLog({riga});
    return false;
}

void ApriRicevuta(QFile& File, const QString& NomeFile)
{
    QString motivo;
    if (!ApriFileRegolare(File, NomeFile, DIMENSIONE_MASSIMA_RICEVUTA, motivo))
        throw EOSError(QStringLiteral("Impossibile leggere il file: ") + NomeFile + QStringLiteral(" (") + motivo
                       + QLatin1Char(')'));
}

TContatoriRicevute& ContatoriRicevute()
{
    static TContatoriRicevute c;
    return c;
}

void LeggiDataEsitoRicevuta(const QString& NomeFile, QString& DataOra, QString& Esito)
{
    const QByteArray r = Intestazione(NomeFile);
    DataOra = DataDaAAAAMMGG(Campo(r, 39, 8)) + QLatin1Char('-') + OraDaHHMM(Campo(r, 47, 4));
    const char c = r.at(17);
    Esito = c == 'P' ? QStringLiteral("ACCOLTO") : c == 'Z' ? QStringLiteral("RESPINTO") : Campo(r, 18, 1);
}

QString LeggiCodiceFornituraRicevuta(const QString& NomeFile)
{
    return Campo(Intestazione(NomeFile), 28, 5);
}

QString LeggiAnnoRicevuta(const QString& NomeFile)
{
    // The first four characters of the send date field, "2025" from "20250314".
    return Campo(Intestazione(NomeFile), 39, 4);
}

QString TestoProtocolloEntratel(const QByteArray& Record, const QByteArray& Progressivo, const QString& DataInvio,
                                const QString& OraInvio)
{
    // The two literals put two spaces before DEL, as in "<17 characters> - 000001  DEL:
    // 14/03/2025-09:30".
    return Campo(Record, 1, 17) + QStringLiteral(" - ") + Cp1252::decode(Progressivo) + QStringLiteral(" ")
           + QStringLiteral(" DEL: ") + DataInvio + QLatin1Char('-') + OraInvio;
}

bool scrivofrontespizioprotocolloentratel(const QString& CodFisc, const QString& Testo)
{
    // Declared outside the try so that the handler can still release the table.
    TUniTable* t = nullptr;
    try {
        const QString tabella = GetNomeTabella(PrgConf.SelDich.IdRes, meNessuno);
        if (tabella.isEmpty())
            return false;
        t = ApriTabella(tabella, QString(), true, false, true, true);
        if (!t)
            return false;
        bool trovato = false;
        // The second comparison demands the exact code, case included, whatever Locate accepted as
        // a match.
        if (t->Locate(QStringLiteral("key1"), CodFisc) && t->FieldByName(QStringLiteral("key1")).AsString() == CodFisc) {
            t->Edit();
            t->FieldByName(QStringLiteral("key99")).SetAsString(Testo);
            t->Post();
            trovato = true;
        }
        UnlockTabella(t);
        return trovato;
    } catch (...) {
        if (t) {
            // A pending edit is cancelled before the table is released. The error ends here in the
            // log, and the caller goes on with the next declaration.
            if (t->State() == dsEdit)
                t->Cancel();
            UnlockTabella(t);
        }
        LogEccezione(QStringLiteral("scrivofrontespizioprotocolloentratel"));
        return false;
    }
}

bool EsisteCacheNomeFile(const QString& NomeFile)
{
    const QString tabella = TabellaCache();
    if (tabella.isEmpty())
        return false;
    TUniQuery* q = EseguiQuery(SQLSelect({QStringLiteral("key1")}) + SQLFrom(tabella)
                               + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale,
                                                             NomeFileSenzaCartella(NomeFile))));
    // A query that gives no result set counts as "not processed", so the receipt is read rather
    // than skipped.
    const bool esiste = q && q->RecordCount() > 0;
    if (q)
        ChiudiDataSet(q);
    return esiste;
}

void ScriviCacheNomeFile(const QString& NomeFile)
{
    TUniTable* t = nullptr;
    try {
        const QString tabella = TabellaCache();
        if (tabella.isEmpty())
            return;
        t = ApriTabella(tabella, QString(), true, false, true, true);
        if (!t)
            return;
        // Appends without looking for an existing row; Verifica has already checked the name.
        t->Append();
        t->FieldByName(QStringLiteral("key1")).SetAsString(NomeFileSenzaCartella(NomeFile));
        t->FieldByName(QStringLiteral("key2")).SetAsString(QStringLiteral("Elaborato il: ")
                                                            + DateTimeToStr(QDateTime::currentDateTime()));
        t->Post();
        UnlockTabella(t);
    } catch (...) {
        if (t) {
            if (t->State() == dsInsert)
                t->Cancel();
            UnlockTabella(t);
        }
        // A failed write is only logged: the receipt's data stay written, and a later run will
        // process the file again.
        LogEccezione(QStringLiteral("ScriviCacheNomeFile"));
    }
}

bool VerificaFileRicevuta(const QString& NomeFile)
{
    return Verifica(NomeFile, false);
}

bool VerificaFileRicevutaArchivio(const QString& NomeFile)
{
    return Verifica(NomeFile, true);
}

void ElaboraRicevuta(const QString& NomeFile)
{
    Elabora(NomeFile, false);
}

void ElaboraRicevutaArchivio(const QString& NomeFile)
{
    Elabora(NomeFile, true);
}

void ElaboraCartellaRicevute(const QString& Cartella, bool Archivio)
{
    // An empty or missing folder ends quietly, so the window run then shows zero counts.
    if (Cartella.isEmpty() || !QFileInfo(Cartella).isDir())
        return;
    EsploraDirectory(Cartella, true, [Archivio](const QString&, const QFileInfo& voce, int, int) {
        // Folders are walked, not passed; a link passed here is read like a file.
        try {
            Verifica(voce.absoluteFilePath(), Archivio);
        } catch (...) {
            // One unreadable receipt must not hide the others.
            LogEccezioneParametri(QStringLiteral("ElaboraCartellaRicevute"),
                                  {QStringLiteral("Nome file: ") + voce.absoluteFilePath()});
        }
    });
}

void ElaboraRicevuteEntratel()
{
    // Cleared before the question, so the final message counts this run only.
    ContatoriRicevute() = {};
    // The buttons carry the source names: Yes stands for DeskTop Telematico, No for Carnelis. Any
    // other answer leaves without the final message.
    const int scelta = ViewQueryMessaggio(
        QStringLiteral("Vuoi importare le ricevute da DeskTop Telematico o da Carnelis?"), QString(),
        MSG_KIND_CONFERMA, {BTN_SI, BTN_NO, BTN_ANNULLA}, BTN_SI,
        {QStringLiteral("DeskTop Telematico"), QStringLiteral("Carnelis")});
    QString cartella;
    if (scelta == MR_YES) {
        QString utente;
        QString cartellaUtente;
        // The slash is added only when missing. If no user folder is found, cartella stays empty
        // and the scan is skipped.
        if (GetPathDaDesktopTelematico(utente, cartellaUtente) && !cartellaUtente.isEmpty())
            cartella = (cartellaUtente.endsWith(QLatin1Char('/')) ? cartellaUtente : cartellaUtente + QLatin1Char('/'))
                       + QStringLiteral("entratel/documenti/ricevute/");
    } else if (scelta == MR_NO) {
        // The subfolder is joined with no separator added, so this path must already end in one.
        const QString installazione = GetPathCarnelis();
        if (installazione.isEmpty())
            ViewMessaggioTesto(QString::fromUtf8(MSG_CARNELIS_NON_INSTALLATO), QString(), MSG_KIND_INFORMAZIONE);
        else
            cartella = installazione + QStringLiteral("archivi/sendoarc-1/2025/");
    } else {
        return;
    }
    if (!cartella.isEmpty()) {
        std::unique_ptr<TFormGetProtocolloEntratel> form;
        // Widgets need a QApplication; without one, or with ExpoZR set, the scan runs with no
        // window.
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) && !PrgConf.CommandLine.ExpoZR) {
            form = std::make_unique<TFormGetProtocolloEntratel>();
            FormCorrente = form.get();
            form->show();
            form->Avvia();
            // Lets the window paint before the scan takes over the thread.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        // Errors are caught here so that the lines below still run and the counts are shown.
        try {
            ElaboraCartellaRicevute(cartella, false);
        } catch (...) {
            LogEccezione(QStringLiteral("ElaboraRicevuteEntratel"));
        }
        if (form)
            form->Ferma();
        // Must be cleared before the block ends, because form destroys the window there and the
        // helpers would be left with a dangling pointer.
        FormCorrente = nullptr;
    }
    const TContatoriRicevute& c = ContatoriRicevute();
    ViewMessaggio({QStringLiteral("Elaborazione terminata"), QString(),
                   QStringLiteral("N. ricevute: ") + IntToStr(c.Ricevute), QString(),
                   QStringLiteral("N. anagrafiche trovate: ") + IntToStr(c.Trovate),
                   QStringLiteral("N. anagrafiche perse: ") + IntToStr(c.Perse)},
                  QString(), MSG_KIND_INFORMAZIONE);
}
