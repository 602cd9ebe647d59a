/*
 * Moves settings between PrgConf and two stores. The disk file holds the backup options and the
 * database login; each read or write of it takes the semaphore first, and a write ends with
 * UpdateMemIniFile, whose result becomes the answer. The settings table is reached only through
 * values by scope and id: LeggiImpostazioni asks a reader function for them and
 * ImpostazioniDaScrivere returns the rows to store, so both must use the same ids.
 * PrgConf.Impostazioni.NomeFileSuDisco must be set before the disk functions run; they answer
 * false on failure, after logging any exception they caught.
 */
#include "frame/LibImpostazioni.h"

#include "frame/LibFormati.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "platform/Cp1252.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// Section and key names are the format on disk: after renaming one, values in existing files would
// no longer be found and would read as their defaults.
const QString SEZ_DATABASE = QStringLiteral("Database");
const QString SEZ_GLOBALE = QStringLiteral("Globale");
const QString SEZ_CONFIGURAZIONE = QStringLiteral("Configurazione"); // the 2024 file's
const QString K_ESEGUI_BACKUP = QStringLiteral("EseguiBackup");
const QString K_PATH_DT = QStringLiteral("PathDesktopTelematico");
const QString K_DATA_INFO_BACKUP = QStringLiteral("DataInfoBackup");

// Scrambled hexadecimal text, not the plain password. While it is empty PasswordPredefinitaDB
// looks in the external file.
QString g_passwordPredefinitaHex;

// The configuration semaphore for the scope of one file access.
class Semaforo {
public:
    // A refusal only leaves m_preso false, so each user must test preso() before touching the
    // file.
    explicit Semaforo(const QString& info) : m_preso(StartSemaforo(info)) {}
    ~Semaforo()
    {
        // Released only if taken, so that a refused attempt makes no unmatched EndSemaforo call.
        if (m_preso)
            EndSemaforo();
    }
    // A copy would release the same semaphore twice.
    Semaforo(const Semaforo&) = delete;
    Semaforo& operator=(const Semaforo&) = delete;
    bool preso() const { return m_preso; }

private:
    bool m_preso;
};

// The section is a parameter because the previous year's file keeps the same keys under another
// section name. A file without EseguiBackup counts as having it on.
void leggiGlobale(const IniFile& ini, const QString& sezione)
{
    PrgConf.Impostazioni.SuDisco.EseguiBackup = ini.readBool(sezione, K_ESEGUI_BACKUP, true);
    PrgConf.Impostazioni.SuDisco.PathDesktopTelematico = ini.readString(sezione, K_PATH_DT);
    // Starts from a null date, so that a day loaded earlier is not kept when the file gives none.
    PrgConf.Impostazioni.SuDisco.DataInfoBackup = QDate();
    TryStrToDate(ini.readString(sezione, K_DATA_INFO_BACKUP), PrgConf.Impostazioni.SuDisco.DataInfoBackup);
}

void scriviGlobale(IniFile& ini)
{
    ini.writeBool(SEZ_GLOBALE, K_ESEGUI_BACKUP, PrgConf.Impostazioni.SuDisco.EseguiBackup);
    ini.writeString(SEZ_GLOBALE, K_PATH_DT, PrgConf.Impostazioni.SuDisco.PathDesktopTelematico);
    const QDate& giorno = PrgConf.Impostazioni.SuDisco.DataInfoBackup;
    // An invalid day is not written; a key already in the file then keeps its old text.
    if (giorno.isValid())
        ini.writeString(SEZ_GLOBALE, K_DATA_INFO_BACKUP, DateToStr(giorno));
}

// The callers dereference the result without testing it, so a null is turned into an exception
// here. Each of them runs inside a try block that logs it and returns false.
std::unique_ptr<IniFile> apri(const QString& nomeFile)
{
    std::unique_ptr<IniFile> ini = OpenMemIniFile(nomeFile);
    if (!ini)
        GeneraEccezione(QStringLiteral("Impossibile aprire il file: ") + nomeFile);
    return ini;
}

} // namespace

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// scope. A value outside the enum gives a null string.
QString NomeAmbito(TAmbitoImpostazione ambito)
{
    switch (ambito) {
    case aiGlobale: return QStringLiteral("globale");
    case aiUtente: return QStringLiteral("utente");
    case aiApplicazione: return QStringLiteral("applicazione");
    case aiApplicazioneUtente: return QStringLiteral("applicazione_utente");
    }
    return QString();
}

// Any value other than auServer is named auWindows. CaricaParametriDatabase compares the stored
// text with the same "auServer", so the two spellings must stay equal.
QString NomeAutenticazione(int autenticazione)
{
    return autenticazione == auServer ? QStringLiteral("auServer") : QStringLiteral("auWindows");
}

// Expects the scrambled text that CriptaPassword produces. An empty or blank text makes
// PasswordPredefinitaDB turn to the external file again.
void SetPasswordPredefinitaDB(const QString& esadecimale)
{
    g_passwordPredefinitaHex = esadecimale.trimmed();
}

// Set by the installation: explicitly, or in the ".cfg" file beside the program
// (section "Database", key "PasswordPredefinita").
QString PasswordPredefinitaDB()
{
    QString hex = g_passwordPredefinitaHex;
    // A value set explicitly wins over the file. The file's value is not copied into
    // g_passwordPredefinitaHex, so it is looked up again at each call.
    if (hex.isEmpty() && !PrgConf.NomeFileEsterni.isEmpty() && QFileInfo::exists(PrgConf.NomeFileEsterni))
        hex = IniFile(PrgConf.NomeFileEsterni).readString(SEZ_DATABASE, QStringLiteral("PasswordPredefinita")).trimmed();
    return DecriptaPassword(hex);
}

// The scrambled bytes go straight to hexadecimal text and back: passing them through
// text in the code page would lose the byte values it leaves undefined.
QString CriptaPassword(const QString& password)
{
    // Three steps: code page 1252, scrambling, hexadecimal. DecriptaPassword undoes them in
    // reverse order, and both must use the same CHIAVE_CRIPTA or passwords already stored become
    // unreadable.
    return StringToHex(CriptaBytes(Cp1252::encode(password), quint32(CHIAVE_CRIPTA)));
}

QString DecriptaPassword(const QString& esadecimale)
{
    return Cp1252::decode(DecriptaBytes(HexToBytes(esadecimale), quint32(CHIAVE_CRIPTA)));
}

// Creates this year's file from last year's. A current file already there, no name for the old
// file, or an old file that does not exist each mean there is nothing to carry over, and answer
// true. False means that a semaphore was refused, the write failed or an exception was logged.
bool CaricaImpostazioniDaDiscoAnnoPrecedente()
{
    const QString nome = PrgConf.Impostazioni.NomeFileSuDisco;
    const QString nomePrec = PrgConf.Impostazioni.NomeFileSuDiscoAnnoPrecedente;
    try {
        if (QFileInfo::exists(nome) || nomePrec.isEmpty() || !QFileInfo::exists(nomePrec))
            return true;
        QStringList database;
        {
            // The end of this block releases the semaphore before the next one is requested;
            // otherwise one StartSemaforo would be nested in another. Only the list of database
            // lines is carried out of it.
            Semaforo sem(QStringLiteral("Lettura file: ") + nomePrec);
            if (!sem.preso())
                return false;
            const std::unique_ptr<IniFile> prec = apri(nomePrec);
            leggiGlobale(*prec, SEZ_CONFIGURAZIONE);
            database = prec->sectionValues(SEZ_DATABASE);
        }
        Semaforo sem(QStringLiteral("Lettura file: ") + nome);
        if (!sem.preso())
            return false;
        // The target was absent at the test above, so its content starts from an empty IniFile
        // that is then given the name.
        IniFile ini;
        ini.setFileName(nome);
        // Writes under "Globale" what leggiGlobale took from "Configurazione", with
        // PrgConf.Impostazioni.SuDisco as the carrier between the two files.
        scriviGlobale(ini);
        // Copied as they stand: a stored password keeps its scrambled form.
        for (const QString& coppia : database) {
            // Divided at the first "=" only, since a value may contain others: "Server=a=b" gives
            // the key "Server" and the value "a=b". The test p > 0 drops a line without "=" (p is
            // -1) and one with an empty key (p is 0).
            const qsizetype p = coppia.indexOf(QLatin1Char('='));
            if (p > 0)
                ini.writeString(SEZ_DATABASE, coppia.left(p), coppia.mid(p + 1));
        }
        return UpdateMemIniFile(&ini);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CaricaImpostazioniDaDiscoAnnoPrecedente"),
                              {QStringLiteral("Nome file: ") + nome,
                               QStringLiteral("Nome file anno precedente: ") + nomePrec});
        return false;
    }
}

// The carry-over from last year must come first, so that the first start of a new year already
// finds its own file. If it fails, nothing is read from this year's file.
bool CaricaImpostazioniDaDisco()
{
    const QString nome = PrgConf.Impostazioni.NomeFileSuDisco;
    if (!CaricaImpostazioniDaDiscoAnnoPrecedente())
        return false;
    try {
        Semaforo sem(QStringLiteral("Lettura file: ") + nome);
        if (!sem.preso())
            return false;
        // The temporary IniFile lives until the end of this statement, long enough for
        // leggiGlobale to use it.
        leggiGlobale(*apri(nome), SEZ_GLOBALE);
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("CaricaImpostazioniDaDisco"), QStringLiteral("Nome file: ") + nome);
        return false;
    }
}

// Changes only the "Globale" keys of a file opened with its present content, so the "Database"
// section written by SalvaParametriDatabase is kept.
bool SalvaImpostazioniSuDisco()
{
    const QString nome = PrgConf.Impostazioni.NomeFileSuDisco;
    try {
        Semaforo sem(QStringLiteral("Scrittura file: ") + nome);
        if (!sem.preso())
            return false;
        const std::unique_ptr<IniFile> ini = apri(nome);
        scriviGlobale(*ini);
        return UpdateMemIniFile(ini.get());
    } catch (...) {
        LogEccezione(QStringLiteral("SalvaImpostazioniSuDisco"), QStringLiteral("Nome file: ") + nome);
        return false;
    }
}

// Reads the raw values under the semaphore, then completes them after its release. With
// LoginModificato the stored login counts; without it the predefined user and the installation's
// password replace whatever the file held. Istanza is the one field that also serves as input. On
// a false answer params may already be partly changed.
bool CaricaParametriDatabase(TDBParams& params)
{
    const QString nome = PrgConf.Impostazioni.NomeFileSuDisco;
    try {
        QString autenticazione;
        {
            // Held only while the file is read; PasswordPredefinitaDB, further down, may open a
            // different file and runs without it.
            Semaforo sem(QStringLiteral("Lettura file: ") + nome);
            if (!sem.preso())
                return false;
            const std::unique_ptr<IniFile> ini = apri(nome);
            params.Server = ini->readString(SEZ_DATABASE, QStringLiteral("Server"));
            params.LoginModificato = ini->readBool(SEZ_DATABASE, QStringLiteral("LoginModificato"), false);
            autenticazione = ini->readString(SEZ_DATABASE, QStringLiteral("Authentication"));
            params.Username = ini->readString(SEZ_DATABASE, QStringLiteral("Username"));
            params.Password = ini->readString(SEZ_DATABASE, QStringLiteral("Password"));
            params.SalvaPassword = ini->readBool(SEZ_DATABASE, QStringLiteral("SalvaPassword"), false);
        }
        // The instance is not read from the file, so one already set by the caller is kept.
        if (params.Istanza.isEmpty())
            params.Istanza = ISTANZA_PREDEFINITA;
        // The database name is not read from the file either, but here the caller's value is
        // replaced.
        params.Database = DATABASE_PREDEFINITO;
        if (params.LoginModificato) {
            // Only "auServer", in any letter case, selects it; a missing or unknown text falls to
            // auWindows.
            params.Authentication =
                autenticazione.compare(QStringLiteral("auServer"), Qt::CaseInsensitive) == 0 ? auServer : auWindows;
            // Three cases: a saved password is unscrambled, a saved but empty one stays empty, and
            // with SalvaPassword off any text found in the file is dropped, so that a scrambled
            // text is not taken for the password itself.
            if (params.SalvaPassword && !params.Password.isEmpty())
                params.Password = DecriptaPassword(params.Password);
            else if (!params.SalvaPassword)
                params.Password.clear();
        } else {
            params.Authentication = auServer;
            params.Username = UTENTE_PREDEFINITO_DB;
            params.SalvaPassword = false;
            params.Password = PasswordPredefinitaDB();
        }
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("CaricaParametriDatabase"), QStringLiteral("Nome file: ") + nome);
        return false;
    }
}

// Istanza and Database are not written, which matches CaricaParametriDatabase supplying them
// itself.
bool SalvaParametriDatabase(const TDBParams& params)
{
    const QString nome = PrgConf.Impostazioni.NomeFileSuDisco;
    try {
        Semaforo sem(QStringLiteral("Scrittura file: ") + nome);
        if (!sem.preso())
            return false;
        const std::unique_ptr<IniFile> ini = apri(nome);
        // Keys are written below only when they apply, so the old ones must go first. Otherwise a
        // change from server to Windows authentication would leave the former Username and
        // Password in the file.
        ini->eraseSection(SEZ_DATABASE);
        ini->writeString(SEZ_DATABASE, QStringLiteral("Server"), params.Server);
        ini->writeBool(SEZ_DATABASE, QStringLiteral("LoginModificato"), params.LoginModificato);
        // Each choice adds keys: an unmodified login stores just Server and LoginModificato,
        // Windows authentication adds Authentication, server authentication adds Username and
        // SalvaPassword, and a password to be remembered adds Password in scrambled form.
        if (params.LoginModificato) {
            ini->writeString(SEZ_DATABASE, QStringLiteral("Authentication"),
                             NomeAutenticazione(params.Authentication));
            if (params.Authentication == auServer) {
                ini->writeString(SEZ_DATABASE, QStringLiteral("Username"), params.Username);
                ini->writeBool(SEZ_DATABASE, QStringLiteral("SalvaPassword"), params.SalvaPassword);
                if (params.SalvaPassword)
                    ini->writeString(SEZ_DATABASE, QStringLiteral("Password"), CriptaPassword(params.Password));
            }
        }
        return UpdateMemIniFile(ini.get());
    } catch (...) {
        LogEccezione(QStringLiteral("SalvaParametriDatabase"), QStringLiteral("Nome file: ") + nome);
        return false;
    }
}

bool AggiornaInfoPC()
{
    return false;
}

// ---------------------------------------------------------------- settings table options

namespace {

std::function<void(const QString&)> g_impostaTelematici;
std::function<void(const QString&)> g_impostaDocumenti;

// An empty folder stays empty: adding "/" would turn it into the root. A folder that already ends
// with "/" is returned unchanged.
QString conSeparatore(const QString& cartella)
{
    if (cartella.isEmpty() || cartella.endsWith(QLatin1Char('/')))
        return cartella;
    return cartella + QLatin1Char('/');
}

// These words are what Lettore::flag recognises when the row is read back.
QString testoFlag(bool v)
{
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

// Reads the options of one scope with their defaults.
class Lettore {
public:
    // The reader function is kept by reference and must outlive this object.
    Lettore(const TLeggiImpostazione& leggi, TAmbitoImpostazione ambito) : m_leggi(leggi), m_ambito(ambito) {}

    QString testo(const QString& id, const QString& predefinito = QString()) const
    {
        const std::optional<QString> v = m_leggi(m_ambito, id);
        // An empty stored text counts as missing, so both give the default.
        return v && !v->isEmpty() ? *v : predefinito;
    }
    // Takes "True" and "False" in any letter case, then whole numbers, where everything but 0 is
    // true: "-1" gives true and "0" false. Other text gives the default, and so does a missing
    // value, because an empty text does not convert to a number.
    bool flag(const QString& id, bool predefinito) const
    {
        const QString t = testo(id).trimmed();
        if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        return ok ? n != 0 : predefinito;
    }
    int intero(const QString& id, int predefinito) const
    {
        int n = 0;
        // A text that is no number gives the default instead of an error.
        return TryStrToInt(testo(id).trimmed(), n) ? n : predefinito;
    }

private:
    const TLeggiImpostazione& m_leggi;
    TAmbitoImpostazione m_ambito;
};

class Scrittore {
public:
    explicit Scrittore(QList<TRigaImpostazione>& righe) : m_righe(righe) {}
    // Sets the scope of the rows appended from now on, so it must be called before the first row
    // of each group.
    void ambito(TAmbitoImpostazione a) { m_ambito = a; }
    void testo(const QString& id, const QString& v) { m_righe.append({m_ambito, id, v}); }
    void flag(const QString& id, bool v) { testo(id, testoFlag(v)); }
    void intero(const QString& id, int v) { testo(id, IntToStr(v)); }

private:
    // Rows go straight into the caller's list, which must outlive this object.
    QList<TRigaImpostazione>& m_righe;
    TAmbitoImpostazione m_ambito = aiGlobale;
};

// Dirs.App must already end with "/". The result ends with it too, as cartellaDaSalvare compares
// it with a folder completed by conSeparatore.
QString cartellaTelematiciPredefinita()
{
    return PrgConf.Dirs.App + QStringLiteral("Telematici/") + PrgConf.AppInfo.Titolo + QLatin1Char('/');
}

QString cartellaDocumentiPredefinita()
{
    return PrgConf.Dirs.App + QStringLiteral("Documenti/") + PrgConf.AppInfo.Titolo + QLatin1Char('/');
}

// The default folder is stored as an empty value, so that it follows the program.
QString cartellaDaSalvare(const QString& cartella, const QString& predefinita)
{
    // The comparison ignores letter case and a missing final "/": with the default
    // "/p/Documenti/T/", both "/p/Documenti/T" and "/p/documenti/t/" are stored as empty. Another
    // folder is returned as given.
    return conSeparatore(cartella).compare(predefinita, Qt::CaseInsensitive) == 0 ? QString() : cartella;
}

} // namespace

// To take effect the setters must be installed before LeggiImpostazioni runs. They receive the
// folder as it was stored, with no "/" added, and completing it is left to them. Passing empty
// functions returns to the direct assignment.
void SetImpostaCartelleImpostazioni(std::function<void(const QString&)> telematici,
                                    std::function<void(const QString&)> documenti)
{
    g_impostaTelematici = std::move(telematici);
    g_impostaDocumenti = std::move(documenti);
}

// Numbers start at 1 while list positions start at 0, so ids[0] is "DocumentiRecenti1". Reading
// and writing both take their ids from here.
QStringList IdentificativiDocumentiRecenti()
{
    QStringList ids;
    for (int n = 1; n <= MAX_DOCUMENTI_RECENTI; ++n)
        ids << QStringLiteral("DocumentiRecenti") + IntToStr(n);
    return ids;
}

// Asks for each scope through its own Lettore and overwrites PrgConf. An option without a value
// takes the default given beside it, not the value PrgConf held; the three folders are the
// exception and keep their present value.
void LeggiImpostazioni(const TLeggiImpostazione& leggi)
{
    TPrgConfImpostazioni& imp = PrgConf.Impostazioni;

    const Lettore g(leggi, aiGlobale);
    imp.Globale.CheckUpgradeOnStart = g.flag(QStringLiteral("CheckUpgradeOnStart"), true);
    // The stored id may differ from the field's name, as here and for StampaDataSuPdf and
    // TestoEMail. The id is what ties a row to its option, so it must match the one in
    // ImpostazioniDaScrivere.
    imp.Globale.DisabilitaSchedaAC = g.flag(QStringLiteral("DisabilitaSegnalazioneAC"), false);
    imp.Globale.ControlloTelematico = g.flag(QStringLiteral("ControlloTelematico"), true);
    imp.Globale.StampaDataSuPdf = g.flag(QStringLiteral("DataSuPdf"), true);
    // Never less than 7: a stored 3 becomes 7, a missing value 15, and 30 stays 30. The
    // supplementary intervals below have no such minimum.
    imp.Globale.GiorniBackup = qMax(7, g.intero(QStringLiteral("GiorniBackup"), 15));
    imp.Globale.BackupDiTuttiIDatabase = g.flag(QStringLiteral("BackupDiTuttiIDatabase"), true);
    imp.Globale.BackupUscita = g.flag(QStringLiteral("BackupUscita"), false);
    // The index is also the number in the id, so slot 0 of the arrays stays unused:
    // PathBackupSupp[1] comes from "PathBackup1".
    for (int i = 1; i <= 4; ++i) {
        const QString n = IntToStr(i);
        imp.Globale.PathBackupSupp[size_t(i)] = g.testo(QStringLiteral("PathBackup") + n);
        imp.Globale.AbilitaGiorniBackupSupp[size_t(i)] = g.flag(QStringLiteral("AbilitaGiorniBackup") + n, false);
        imp.Globale.GiorniBackupSupp[size_t(i)] = g.intero(QStringLiteral("GiorniBackup") + n, 15);
    }
    imp.Globale.DataInfoBackup = QDate();
    TryStrToDate(g.testo(QStringLiteral("DataInfoBackup")), imp.Globale.DataInfoBackup);

    const Lettore u(leggi, aiUtente);
    imp.Utente.PrintScreen = u.flag(QStringLiteral("PrintScreen"), true);
    imp.Utente.BoldInput = u.flag(QStringLiteral("BoldInput"), false);
    imp.Utente.VisualizzaNews = u.flag(QStringLiteral("VisualizzaNews"), true);
    imp.Utente.TestoEMail = u.testo(QStringLiteral("EMail"));
    imp.Utente.RicordaPathBackupSupplementare = u.flag(QStringLiteral("RicordaPathBackupSupplementare"), true);
    imp.Utente.CurrentSkin = u.intero(QStringLiteral("Skin"), 0);
    // The present folder is passed as the default, so a missing row keeps it and only completes
    // the "/".
    PrgConf.Dirs.ImpExpDich = conSeparatore(u.testo(QStringLiteral("PathImpExpDich"), PrgConf.Dirs.ImpExpDich));

    const Lettore a(leggi, aiApplicazione);
    TPrgConfImpostazioniF24& f24 = imp.Applicazione.F24;
    f24.DisabilitaINPS = a.flag(QStringLiteral("F24_DisabilitaINPS"), false);
    f24.AbilitaLog = a.flag(QStringLiteral("F24_AbilitaLog"), false);
    f24.ConsideraGiorni = a.flag(QStringLiteral("F24_ConsideraGiorni"), true);
    f24.GiorniDaConsiderare = a.intero(QStringLiteral("F24_GiorniDaConsiderare"), 365);
    f24.DataDaConsiderare = a.testo(QStringLiteral("F24_DataDaConsiderare"));
    // Without a stored date the limit is counted from today, which needs GiorniDaConsiderare read
    // first: with 10 days on the 5th it is the 15th. ImpostazioniDaScrivere then writes the
    // computed date like any other, and the next reading finds it as a stored one.
    if (f24.DataDaConsiderare.isEmpty())
        f24.DataDaConsiderare = DateToStr(QDate::currentDate().addDays(f24.GiorniDaConsiderare));
    f24.GenerazioneAutomatizzataMassiva = a.flag(QStringLiteral("F24_GenerazioneAutomatizzataMassiva"), true);
    f24.GenerazioneAutomatizzataSQ = a.flag(QStringLiteral("F24_GenerazioneAutomatizzataSQ"), false);
    f24.DisabilitaAutoCompensazione = a.flag(QStringLiteral("F24_DisabilitaAutoCompensazione"), false);

    const Lettore au(leggi, aiApplicazioneUtente);
    TPrgConfImpostazioniApplicazioneUtente& appUt = imp.ApplicazioneUtente;
    appUt.ChiediConfermaExitMaskForm = au.flag(QStringLiteral("ChiediConfermaExitMaskForm"), false);
    appUt.UltimoCF = au.testo(QStringLiteral("UltimoCF"));
    appUt.UltimoGruppo = au.testo(QStringLiteral("UltimoGruppo"));
    appUt.NomeAccount = au.testo(QStringLiteral("AccountUsername"));
    appUt.RicordaInfoBackup = au.flag(QStringLiteral("RicordaInfoBackup"), true);
    // Entries are appended below, so without this a second reading would repeat the list.
    appUt.DocumentiRecenti.clear();
    // Read up to the first number without a value; entries after a gap are not read.
    for (const QString& id : IdentificativiDocumentiRecenti()) {
        const QString v = au.testo(id);
        if (v.isEmpty())
            break;
        QStringList parti{QString(), QString(), QString(), QString()};
        // The parts serve only to test the first one; the entry is kept whole. An entry whose
        // first part is empty is skipped and the reading goes on, whereas an empty value ends it.
        DividiStringa(v, parti, QLatin1Char('*'));
        if (!parti[0].isEmpty())
            appUt.DocumentiRecenti << v;
    }
    const QString telematici = au.testo(QStringLiteral("PathTelematici"));
    // An empty row stands for the default folder, as cartellaDaSalvare writes it. PrgConf.Dirs is
    // then left alone, so the default must be in place before this call; the same holds for the
    // documents folder.
    if (!telematici.isEmpty()) {
        if (g_impostaTelematici)
            g_impostaTelematici(telematici);
        else
            PrgConf.Dirs.Telematici = conSeparatore(telematici);
    }
    const QString documenti = au.testo(QStringLiteral("PathDocumenti"));
    if (!documenti.isEmpty()) {
        if (g_impostaDocumenti)
            g_impostaDocumenti(documenti);
        else
            PrgConf.Dirs.Documenti = conSeparatore(documenti);
    }
}

// Mirrors LeggiImpostazioni scope by scope, so a new option must be added to both. It only builds
// the rows; storing them is up to the caller.
QList<TRigaImpostazione> ImpostazioniDaScrivere()
{
    TPrgConfImpostazioni& imp = PrgConf.Impostazioni;
    QList<TRigaImpostazione> righe;
    Scrittore w(righe);

    w.ambito(aiGlobale);
    w.flag(QStringLiteral("CheckUpgradeOnStart"), imp.Globale.CheckUpgradeOnStart);
    w.flag(QStringLiteral("DisabilitaSegnalazioneAC"), imp.Globale.DisabilitaSchedaAC);
    w.flag(QStringLiteral("ControlloTelematico"), imp.Globale.ControlloTelematico);
    w.flag(QStringLiteral("DataSuPdf"), imp.Globale.StampaDataSuPdf);
    w.intero(QStringLiteral("GiorniBackup"), imp.Globale.GiorniBackup);
    w.flag(QStringLiteral("BackupDiTuttiIDatabase"), imp.Globale.BackupDiTuttiIDatabase);
    w.flag(QStringLiteral("BackupUscita"), imp.Globale.BackupUscita);
    // Three loops group the rows by kind; their order does not matter to LeggiImpostazioni, which
    // asks for each by id.
    for (int i = 1; i <= 4; ++i)
        w.testo(QStringLiteral("PathBackup") + IntToStr(i), imp.Globale.PathBackupSupp[size_t(i)]);
    for (int i = 1; i <= 4; ++i)
        w.flag(QStringLiteral("AbilitaGiorniBackup") + IntToStr(i), imp.Globale.AbilitaGiorniBackupSupp[size_t(i)]);
    for (int i = 1; i <= 4; ++i)
        w.intero(QStringLiteral("GiorniBackup") + IntToStr(i), imp.Globale.GiorniBackupSupp[size_t(i)]);
    w.testo(QStringLiteral("DataInfoBackup"), DateToStr(imp.Globale.DataInfoBackup));

    w.ambito(aiUtente);
    w.flag(QStringLiteral("PrintScreen"), imp.Utente.PrintScreen);
    w.flag(QStringLiteral("BoldInput"), imp.Utente.BoldInput);
    w.flag(QStringLiteral("VisualizzaNews"), imp.Utente.VisualizzaNews);
    w.testo(QStringLiteral("EMail"), imp.Utente.TestoEMail);
    w.flag(QStringLiteral("RicordaPathBackupSupplementare"), imp.Utente.RicordaPathBackupSupplementare);
    w.intero(QStringLiteral("Skin"), imp.Utente.CurrentSkin);
    // Completes the folder in PrgConf itself as well, so the running program and the stored row
    // hold the same text.
    PrgConf.Dirs.ImpExpDich = conSeparatore(PrgConf.Dirs.ImpExpDich);
    w.testo(QStringLiteral("PathImpExpDich"), PrgConf.Dirs.ImpExpDich);

    w.ambito(aiApplicazione);
    const TPrgConfImpostazioniF24& f24 = imp.Applicazione.F24;
    w.flag(QStringLiteral("F24_DisabilitaINPS"), f24.DisabilitaINPS);
    w.flag(QStringLiteral("F24_AbilitaLog"), f24.AbilitaLog);
    w.flag(QStringLiteral("F24_ConsideraGiorni"), f24.ConsideraGiorni);
    w.intero(QStringLiteral("F24_GiorniDaConsiderare"), f24.GiorniDaConsiderare);
    w.testo(QStringLiteral("F24_DataDaConsiderare"), f24.DataDaConsiderare);
    w.flag(QStringLiteral("F24_GenerazioneAutomatizzataMassiva"), f24.GenerazioneAutomatizzataMassiva);
    w.flag(QStringLiteral("F24_GenerazioneAutomatizzataSQ"), f24.GenerazioneAutomatizzataSQ);
    w.flag(QStringLiteral("F24_DisabilitaAutoCompensazione"), f24.DisabilitaAutoCompensazione);

    w.ambito(aiApplicazioneUtente);
    const TPrgConfImpostazioniApplicazioneUtente& appUt = imp.ApplicazioneUtente;
    w.flag(QStringLiteral("ChiediConfermaExitMaskForm"), appUt.ChiediConfermaExitMaskForm);
    w.testo(QStringLiteral("UltimoCF"), appUt.UltimoCF);
    w.testo(QStringLiteral("UltimoGruppo"), appUt.UltimoGruppo);
    w.testo(QStringLiteral("AccountUsername"), appUt.NomeAccount);
    w.flag(QStringLiteral("RicordaInfoBackup"), appUt.RicordaInfoBackup);
    const QStringList ids = IdentificativiDocumentiRecenti();
    // The second condition leaves out entries past the maximum and also keeps ids[n] within range.
    for (int n = 0; n < appUt.DocumentiRecenti.size() && n < MAX_DOCUMENTI_RECENTI; ++n)
        w.testo(ids[n], appUt.DocumentiRecenti[n]);
    w.testo(QStringLiteral("PathTelematici"),
            cartellaDaSalvare(PrgConf.Dirs.Telematici, cartellaTelematiciPredefinita()));
    w.testo(QStringLiteral("PathDocumenti"), cartellaDaSalvare(PrgConf.Dirs.Documenti, cartellaDocumentiPredefinita()));
    return righe;
}

// ---------------------------------------------------------------- application version

QString AnnoVersioneApplicazione(const QString& sigla)
{
    // "F24", in any letter case, gives a null string; every other sigla gives the return's year as
    // text, "2025".
    return sigla.compare(QStringLiteral("F24"), Qt::CaseInsensitive) == 0 ? QString() : IntToStr(ANNO_DICHIARAZIONE);
}

// Builds only the text, one element per line with an empty string for a blank line. The two builds
// are not compared here, so the caller must already know that the installed one is later.
QStringList MessaggioVersionePrecedente(const QString& buildCorrente, const QString& buildInstallata,
                                        const QString& installataIl, const QString& utente,
                                        const QString& computer)
{
    if (buildInstallata.contains(QStringLiteral(".0.0")))
        return {QStringLiteral("Attenzione: per un corretto funzionamento con le altre procedure già installate,"),
                QStringLiteral("è necessario aggiornare l'applicazione corrente alla versione: ") + buildInstallata
                    + QStringLiteral(" o superiore"),
                QString(), QStringLiteral("Versione corrente: ") + buildCorrente};
    return {QStringLiteral("Attenzione: l'applicazione corrente ha una versione"),
            QStringLiteral("precedente all'ultima installata."),
            QString(),
            QStringLiteral("Versione corrente: ") + buildCorrente,
            QStringLiteral("Ultima versione installata: ") + buildInstallata,
            QString(),
            QStringLiteral("Installata il: ") + installataIl,
            QStringLiteral("Nome utente: ") + utente,
            QStringLiteral("Nome computer: ") + computer,
            QString(),
            QStringLiteral("Aggiornare l'applicazione alla versione: ") + buildInstallata + QStringLiteral(" o superiore")};
}
