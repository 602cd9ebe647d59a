/*
 * Brings outside data into this year's declarations: last year's frontispiece when its table is
 * created, and the accounting program's export files at each start. Neither routine reads a format
 * itself; the conversions are hooks in FrameHooks, and a hook that is not installed means nothing
 * is taken over. Both log their exceptions instead of passing them on, so that the caller goes on.
 * The folder import works under a lock shared between workstations and uses the deletion of a file
 * as its mark that the file is done.
 */
#include "product770/imports/Trasco770.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibForms.h"
#include "frame/LibHooks.h"
#include "frame/LibMessaggi.h"
#include "frame/LibSistema.h"
#include "masks/LibDichiarazioneAnno.h"
#include "platform/UiService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The table ids the registry hook receives: the ".aun" file goes in with the first, the ".au2"
// file with the second.
constexpr int ID_RES_ANAGRAFICA = 0;
constexpr int ID_RES_ANAGRAFICA_ALTRO = 500;

// The file beside the export file with the extension in either case (the accounting
// program writes them on Windows).
QString Accanto(const QDir& cartella, const QString& base, const QString& estensione)
{
    // The extension as given is tried first, then in capitals, which matters where file names are
    // case-sensitive. A mixed-case extension is not found.
    for (const QString& e : {estensione, estensione.toUpper()}) {
        const QString n = cartella.filePath(base + e);
        if (QFileInfo::exists(n))
            return n;
    }
    return QString();
}

} // namespace

void Trascodifico_2024_2025(int IdRes)
{
    MostraMessaggioAttesa();
    try {
        if (IdRes == ID_RES_FRONTESPIZIO && EsisteFileTabella(QString::fromLatin1(FILE_INF_ANNO_PRECEDENTE))) {
            const QString vecchia =
                GetNomeTabella(ID_RES_FRONTESPIZIO, meNessuno, QString::fromLatin1(FILE_INF_ANNO_PRECEDENTE));
            const QString nuova = GetNomeTabella(ID_RES_FRONTESPIZIO, meNessuno);
            // An empty name on either side, or no hook, leaves this year's table as it was
            // created.
            if (!vecchia.isEmpty() && !nuova.isEmpty() && FrameHooks().TrascoFiles)
                FrameHooks().TrascoFiles(vecchia, nuova, QString::fromLatin1(FILE_TRASCO_FRONTESPIZIO), true, false);
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("Trascodifico_2024_2025"),
                              {QStringLiteral("Id tabella: ") + QString::number(IdRes)});
    }
    // Reached after a failure too, since the catch above swallows it; the waiting message would
    // otherwise stay up.
    ChiudiMessaggioAttesa();
}

void ImportazioneFromContabilita()
{
    const QString percorso = GetPathPormedix();
    if (percorso.trimmed().isEmpty())
        return;
    const QDir cartella(percorso);
    // Qt matches name filters without regard to case unless told otherwise, so ".kvb" files are
    // listed too. The list is taken before the lock, hence the existence check inside the loop.
    QStringList files = cartella.entryList({QStringLiteral("*.KVB")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        return;
    // two workstations starting together: the second leaves the folder to the first
    const QString lock = QString::fromLatin1(LOCK_RIPRESA_CONTABILITA);
    if (!StartLockOperazione(lock, QStringLiteral("Ripresa da Contabilità"), false))
        return;
    const TFrameHooks& h = FrameHooks();
    // Declared outside the try so that the catch can name the file being read when the exception
    // came; it follows the registry files as well.
    QString corrente;
    try {
        const std::unique_ptr<UiProgress> progresso =
            Ui().beginProgress(UiProgressKind::Progress, QStringLiteral("...Ripresa da Contabilità in corso..."),
                               int(files.size()), false);
        int fatti = 0;
        for (const QString& n : std::as_const(files)) {
            corrente = cartella.filePath(n);
            progresso->setText(n);
            progresso->setPosition(fatti++);
            // another workstation's earlier start may have taken it meanwhile
            if (!QFileInfo::exists(corrente))
                continue;
            // Only the last extension is removed: "A.B.KVB" gives "A.B". This base is both the
            // declaration key for the verified check and the name the registry files must share.
            const QString base = QFileInfo(n).completeBaseName();
            const bool verificata = IsDichiarazioneVerificata(base);
            const QString aun = Accanto(cartella, base, QStringLiteral(".aun"));
            const QString au2 = Accanto(cartella, base, QStringLiteral(".au2"));
            if (verificata) {
                // a verified declaration is never overwritten: its files go unread
                for (const QString& f : {corrente, aun, au2})
                    if (!f.isEmpty())
                        QFile::remove(f);
                continue;
            }
            // each file is deleted only once taken over; one that failed waits for the
            // next start with its registry files
            if (!h.RipresaDaAscii || !h.RipresaDaAscii(corrente, 2))
                continue;
            QFile::remove(corrente);
            for (const auto& [f, idRes] :
                 {std::pair{aun, ID_RES_ANAGRAFICA}, std::pair{au2, ID_RES_ANAGRAFICA_ALTRO}}) {
                if (f.isEmpty())
                    continue;
                corrente = f;
                if (h.RipresaDaAsciiPerAU && h.RipresaDaAsciiPerAU(f, idRes))
                    QFile::remove(f);
            }
        }
        progresso->setPosition(int(files.size()));
    } catch (...) {
        // An exception ends the whole loop, and the files not yet reached stay in the folder for
        // the next start.
        LogEccezione(QStringLiteral("ImportazioneFromContabilita -> ") + corrente);
    }
    EndLockOperazione(lock);
}
