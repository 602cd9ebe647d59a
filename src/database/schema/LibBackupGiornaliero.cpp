/*
 * Runs one backup pass over the server's databases. The mode and the options decide whether it
 * runs; a single reading of the server's time then names the files, dates the descriptions and
 * sets the pruning limit. EseguiBackupGiornaliero drives the pass, and the small functions before
 * it supply its decisions. The operation lock must be taken before the list of databases is read
 * and the existing files are looked at. A local object holds the lock and the wait window, and its
 * destructor gives both back whichever way the pass ends.
 */
#include "database/schema/LibBackupGiornaliero.h"

#include "database/schema/LibBackupDB.h"
#include "database/engine/LibDBApi.h"
#include "frame/LibForms.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "frame/LibSplashForm.h"
#include "frame/LibWaitForm.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace {

const QString kLockBackup = QStringLiteral("Lock_Backup");

QString ConBarra(const QString& cartella)
{
    // Either separator counts as an ending, so "/srv/bak" gains a slash and "D:\bak\" stays as it
    // is. An empty folder would become "/", so the backup run tests for empty before it builds a
    // path.
    if (cartella.endsWith(QLatin1Char('/')) || cartella.endsWith(QLatin1Char('\\')))
        return cartella;
    return cartella + QLatin1Char('/');
}

// Everything the run opened is given back on every way out, exceptions included.
struct TPuliziaBackup {
    // Turned on only once the lock is ours: a run that was refused it must not end the lock
    // another workstation holds.
    bool lockPreso = false;
    TWaitForm* attesa = nullptr;

    ~TPuliziaBackup()
    {
        // A destructor that lets an exception out ends the program, so a failing cleanup is logged
        // and goes no further.
        try {
            if (lockPreso)
                EndLockOperazione(kLockBackup);
            SetDescrSplashForm(QString());
            SetFooterSplashForm(QString());
            FreeWaitForm(attesa);
        } catch (...) {
            LogEccezione(QStringLiteral("EseguiBackupGiornaliero"));
        }
    }
};

void ApriAttesa(TWaitForm*& attesa)
{
    // The pointer comes by reference from the cleanup object: the first database to need a backup
    // creates the window, later ones reuse it, and the destructor finds it.
    if (attesa)
        return;
    const QString testo = QStringLiteral("Backup database in corso...");
    // A primary screen exists only under a QGuiApplication; in a console run the cast gives null
    // and the window is created without a position.
    const QScreen* schermo = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        ? QGuiApplication::primaryScreen()
        : nullptr;
    if (SplashFormVisibile() && schermo) {
        // below the splash window, which stays in the middle of the screen
        const QSize s = schermo->size();
        attesa = CreateWaitForm(testo, (s.width() - 515) / 2, (s.height() - 220) / 2 - 200);
    } else {
        attesa = CreateWaitForm(testo);
    }
}

void RigheAttesa(TWaitForm* attesa, const QString& database, const QString& quando, const QString& server,
                 const QString& rigaPercorso)
{
    SetTextWaitForm(attesa, 1, QStringLiteral("Backup database ") + database + QStringLiteral(" in corso..."));
    SetTextWaitForm(attesa, 2, QStringLiteral("Del: ") + quando);
    SetTextWaitForm(attesa, 3, QStringLiteral("Nome server: ") + server);
    SetTextWaitForm(attesa, 4, rigaPercorso);
}

} // namespace

bool BackupDaEseguire(int Modo)
{
    const TPrgConfImpostazioni& imp = PrgConf.Impostazioni;
    switch (Modo) {
    case mbGiornaliero:
        return imp.SuDisco.EseguiBackup;
    case mbSuRichiesta:
        return true;
    case mbUscita:
        // Both options are needed: with disk backups switched off, the exit option alone starts
        // nothing.
        return imp.SuDisco.EseguiBackup && imp.Globale.BackupUscita;
    default:
        return false;
    }
}

QString StampBackup(const QDateTime& DataOra, int Modo)
{
    // Eight characters keep only the day, so later runs of that day arrive at the same file name;
    // fourteen go down to the second.
    return GetStringaDataOra(true, DataOra).left(Modo == mbSuRichiesta ? 14 : 8);
}

QString NomeFileBackupGiornaliero(const QString& Cartella, const QString& Istanza, const QString& Database,
                                  const QString& Stamp)
{
    // The folder keeps its case: the file systems here tell upper from lower case.
    return ConBarra(Cartella) + QStringLiteral("backup_") + Istanza + QLatin1Char('_') + Database + QLatin1Char('_')
        + Stamp + QStringLiteral(".bak");
}

QStringList DatabaseDaSalvare(const QStringList& Lista, bool Tutti, const QString& DatabaseConnesso)
{
    QStringList out = Lista;
    if (Lista.contains(DATABASE_ARCHIVIO_ANAGRAFICO, Qt::CaseInsensitive)) {
        const QString prefisso = DATABASE_ARCHIVIO_ANAGRAFICO.left(2);
        // With "ZxAnagrafica" in the list the prefix is "Zx", and the archive itself goes too;
        // without it, a database called "ZxProva" would stay.
        out.removeIf([&prefisso](const QString& d) { return d.startsWith(prefisso, Qt::CaseInsensitive); });
    }
    // This only narrows the server's list: a connected database missing from it is not added, and
    // the result can be empty.
    if (!Tutti)
        out.removeIf([&DatabaseConnesso](const QString& d) {
            return d.compare(DatabaseConnesso, Qt::CaseInsensitive) != 0
                && d.compare(DATABASE_BILANCIO, Qt::CaseInsensitive) != 0;
        });
    return out;
}

QString DataLimiteBackup(const QDateTime& DataOra, int Giorni)
{
    // Thirty days back from 31 March gives 1 March.
    return DataOra.date().addDays(-Giorni).toString(QStringLiteral("yyyy/MM/dd"));
}

bool EseguiBackupGiornaliero(int Modo)
{
    // Declared outside the try, so the lock and the window are still held while the catch below
    // logs the failure.
    TPuliziaBackup pulizia;
    try {
        if (!BackupDaEseguire(Modo))
            return false;
        const QString cartella = GetDirectoryBackup();
        if (cartella.isEmpty())
            return false;
        const QString istanza = GetIstanzaBackup();
        const QDateTime dataOra = GetDataOraServer();
        if (!dataOra.isValid())
            return false;
        const QString stamp = StampBackup(dataOra, Modo);

        if (!StartLockOperazione(kLockBackup, QStringLiteral("Backup in corso da ") + PrgConf.AppInfo.UserName, true))
            return false;
        pulizia.lockPreso = true;

        const std::optional<QStringList> lista = GetListaDatabase();
        if (!lista || lista->isEmpty())
            return false;
        const TPrgConfImpostazioniGlobale& glb = PrgConf.Impostazioni.Globale;
        const QStringList databases = DatabaseDaSalvare(*lista, glb.BackupDiTuttiIDatabase, GetNomeDatabase());

        const QString server = GetNomeServer();
        const QString quando = DateTimeToStr(dataOra);
        bool risultato = true;
        for (const QString& database : databases) {
            const QString file = NomeFileBackupGiornaliero(cartella, istanza, database, stamp);
            // Tested under the lock, so files finished by a workstation that ran earlier are seen.
            // A skipped database gets no further copies either, and leaves the result true.
            if (Modo == mbGiornaliero && EsisteFileBackup(file))
                continue;
            ApriAttesa(pulizia.attesa);
            const QString nome = QStringLiteral("Backup ") + database + QStringLiteral(" del ") + quando
                + QStringLiteral(" (") + server + QLatin1Char(')');
            const QString descrizione = QStringLiteral("Backup ") + database + QStringLiteral(" del ") + quando
                + QStringLiteral(" Server: ") + server + QStringLiteral(" Utente:") + PrgConf.DBParams.Username;
            RigheAttesa(pulizia.attesa, database, quando, server, QStringLiteral("Percorso: ") + cartella);
            // A failure is remembered but the loop goes on, so one bad database does not cost the
            // others their backup.
            if (!BackupDatabase(database, file, nome, descrizione, true))
                risultato = false;
            const QString nomeFile = QFileInfo(file).fileName();
            // Slots run from 1 to 4 and blank ones are passed over. Each copy is a backup of its
            // own, not a duplicate of the main file, and its outcome is ignored.
            for (int n = 1; n <= 4; ++n) {
                const QString supp = glb.PathBackupSupp[n].trimmed();
                if (supp.isEmpty())
                    continue;
                RigheAttesa(pulizia.attesa, database, quando, server, QStringLiteral("Percorso supplementare: ") + supp);
                BackupDatabase(database, ConBarra(supp) + nomeFile, nome, descrizione, true);
            }
        }

        // Old sets go only when no main backup of this run failed; otherwise they may be the last
        // good ones.
        if (Modo == mbGiornaliero && risultato) {
            DeleteFileBackup(cartella, DataLimiteBackup(dataOra, glb.GiorniBackup));
            for (int n = 1; n <= 4; ++n) {
                const QString supp = glb.PathBackupSupp[n].trimmed();
                // A further folder is pruned only if its own switch is on and it keeps at least
                // one day; the others keep all their sets.
                if (!supp.isEmpty() && glb.AbilitaGiorniBackupSupp[n] && glb.GiorniBackupSupp[n] >= 1)
                    DeleteFileBackup(ConBarra(supp), DataLimiteBackup(dataOra, glb.GiorniBackupSupp[n]));
            }
        }
        return risultato;
    } catch (...) {
        LogEccezione(QStringLiteral("EseguiBackupGiornaliero"));
        return false;
    }
}
