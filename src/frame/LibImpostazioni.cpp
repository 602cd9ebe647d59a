#include "frame/LibImpostazioni.h"

#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "platform/Cp1252.h"

#include <QFileInfo>

namespace {

const QString SEZ_DATABASE = QStringLiteral("Database");
const QString SEZ_GLOBALE = QStringLiteral("Globale");
const QString SEZ_CONFIGURAZIONE = QStringLiteral("Configurazione"); // the 2024 file's
const QString K_ESEGUI_BACKUP = QStringLiteral("EseguiBackup");
const QString K_PATH_DT = QStringLiteral("PathDesktopTelematico");

QString g_passwordPredefinitaHex;

// The configuration semaphore for the scope of one file access.
class Semaforo {
public:
    explicit Semaforo(const QString& info) : m_preso(StartSemaforo(info)) {}
    ~Semaforo()
    {
        if (m_preso)
            EndSemaforo();
    }
    Semaforo(const Semaforo&) = delete;
    Semaforo& operator=(const Semaforo&) = delete;
    bool preso() const { return m_preso; }

private:
    bool m_preso;
};

void leggiGlobale(const IniFile& ini, const QString& sezione)
{
    PrgConf.Impostazioni.SuDisco.EseguiBackup = ini.readBool(sezione, K_ESEGUI_BACKUP, true);
    PrgConf.Impostazioni.SuDisco.PathDesktopTelematico = ini.readString(sezione, K_PATH_DT);
}

void scriviGlobale(IniFile& ini)
{
    ini.writeBool(SEZ_GLOBALE, K_ESEGUI_BACKUP, PrgConf.Impostazioni.SuDisco.EseguiBackup);
    ini.writeString(SEZ_GLOBALE, K_PATH_DT, PrgConf.Impostazioni.SuDisco.PathDesktopTelematico);
}

std::unique_ptr<IniFile> apri(const QString& nomeFile)
{
    std::unique_ptr<IniFile> ini = OpenMemIniFile(nomeFile);
    if (!ini)
        GeneraEccezione(QStringLiteral("Impossibile aprire il file: ") + nomeFile);
    return ini;
}

} // namespace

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

QString NomeAutenticazione(int autenticazione)
{
    return autenticazione == auWindows ? QStringLiteral("auWindows") : QStringLiteral("auServer");
}

void SetPasswordPredefinitaDB(const QString& esadecimale)
{
    g_passwordPredefinitaHex = esadecimale.trimmed();
}

QString PasswordPredefinitaDB()
{
    return DecriptaPassword(g_passwordPredefinitaHex);
}

// The scrambled bytes go straight to hexadecimal text and back: passing them through
// text in the code page would lose the byte values it leaves undefined.
QString CriptaPassword(const QString& password)
{
    return StringToHex(CriptaBytes(Cp1252::encode(password), quint32(CHIAVE_CRIPTA)));
}

QString DecriptaPassword(const QString& esadecimale)
{
    return Cp1252::decode(DecriptaBytes(HexToBytes(esadecimale), quint32(CHIAVE_CRIPTA)));
}

bool CaricaImpostazioniDaDiscoAnnoPrecedente()
{
    const QString nome = PrgConf.Impostazioni.NomeFileSuDisco;
    const QString nomePrec = PrgConf.Impostazioni.NomeFileSuDiscoAnnoPrecedente;
    try {
        if (QFileInfo::exists(nome) || nomePrec.isEmpty() || !QFileInfo::exists(nomePrec))
            return true;
        QStringList database;
        {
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
        IniFile ini;
        ini.setFileName(nome);
        scriviGlobale(ini);
        // Copied as they stand: a stored password keeps its scrambled form.
        for (const QString& coppia : database) {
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

bool CaricaImpostazioniDaDisco()
{
    const QString nome = PrgConf.Impostazioni.NomeFileSuDisco;
    if (!CaricaImpostazioniDaDiscoAnnoPrecedente())
        return false;
    try {
        Semaforo sem(QStringLiteral("Lettura file: ") + nome);
        if (!sem.preso())
            return false;
        leggiGlobale(*apri(nome), SEZ_GLOBALE);
        return true;
    } catch (...) {
        LogEccezione(QStringLiteral("CaricaImpostazioniDaDisco"), QStringLiteral("Nome file: ") + nome);
        return false;
    }
}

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

bool CaricaParametriDatabase(TDBParams& params)
{
    const QString nome = PrgConf.Impostazioni.NomeFileSuDisco;
    try {
        QString autenticazione;
        {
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
        if (params.Istanza.isEmpty())
            params.Istanza = ISTANZA_PREDEFINITA;
        params.Database = DATABASE_PREDEFINITO;
        if (params.LoginModificato) {
            params.Authentication =
                autenticazione.compare(QStringLiteral("auServer"), Qt::CaseInsensitive) == 0 ? auServer : auWindows;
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

bool SalvaParametriDatabase(const TDBParams& params)
{
    const QString nome = PrgConf.Impostazioni.NomeFileSuDisco;
    try {
        Semaforo sem(QStringLiteral("Scrittura file: ") + nome);
        if (!sem.preso())
            return false;
        const std::unique_ptr<IniFile> ini = apri(nome);
        ini->eraseSection(SEZ_DATABASE);
        ini->writeString(SEZ_DATABASE, QStringLiteral("Server"), params.Server);
        ini->writeBool(SEZ_DATABASE, QStringLiteral("LoginModificato"), params.LoginModificato);
        if (params.LoginModificato) {
            ini->writeString(SEZ_DATABASE, QStringLiteral("Authentication"),
                             NomeAutenticazione(params.Authentication));
            if (params.Authentication != auWindows) {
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
