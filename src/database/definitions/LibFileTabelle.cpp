#include "database/definitions/LibFileTabelle.h"

#include "database/engine/LibDB.h"
#include "database/schema/SchemaInterno.h"
#include "frame/LibConfig.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibIniUtils.h"
#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <optional>

using namespace schemainterno;

namespace {

const QString kLockAggiornaFile = QStringLiteral("Lock_Aggiorna_File_Tabella");

QString nomeChiave(const QString& nomeFile)
{
    return QFileInfo(nomeFile).fileName().toLower();
}

QString estensione(const QString& nomeFile)
{
    const QString n = QFileInfo(nomeFile).fileName();
    const int p = n.lastIndexOf(QLatin1Char('.'));
    return p < 0 ? QString() : n.mid(p).toLower();
}

// The stored row of a file: its content and stamp; false when there is none.
bool leggiRiga(const QString& tabella, const QString& chiave, QByteArray* contenuto, QString* stamp, bool viewError)
{
    if (!Connesso())
        return false;
    const QString sql = QStringLiteral("select testofile, ultmod from ") + tabella + QStringLiteral(" where key1 = ?");
    TUniQuery* q = UniDB->EseguiQuery(TIstruzioneSQL(sql, {chiave}), false, QString(), viewError);
    if (!q)
        return false;
    const bool trovata = q->RecordCount() > 0;
    if (trovata) {
        if (contenuto)
            *contenuto = q->Fields(0).Value().toByteArray();
        if (stamp)
            *stamp = q->Fields(1).AsString();
    }
    UniDB->ChiudiDataSet(q);
    return trovata;
}

// Definition files are Windows-1252 unless they start with a UTF-8 byte-order mark.
QString testoDaByte(const QByteArray& b)
{
    static const QByteArray bom("\xEF\xBB\xBF", 3);
    if (b.startsWith(bom))
        return QString::fromUtf8(b.mid(3));
    return Cp1252::decode(b);
}

bool eliminaFile(const QString& nome)
{
    QFile f(nome);
    // as the "archive only" attribute did: a read-only delivery still goes
    f.setPermissions(f.permissions() | QFileDevice::WriteOwner);
    return f.remove();
}

// Moves a delivered file into the folder of kept definitions, unless a copy at least
// as new is already there; the import folder is emptied either way.
void conservaFile(const QString& nome, const QDateTime& modifica)
{
    const QString cartella = PrgConf.Dirs.Definizioni;
    const QString destinazione = cartella + QFileInfo(nome).fileName().toLower();
    if (cartella.isEmpty() || QFileInfo(nome).absolutePath() == QFileInfo(destinazione).absolutePath()) {
        eliminaFile(nome);
        return;
    }
    // the first delivery has no kept copy yet, and asking its date would raise
    const QDateTime conservata = QFileInfo::exists(destinazione) ? GetDataUltimaModifica(destinazione) : QDateTime();
    if (conservata.isValid() && conservata >= modifica) {
        eliminaFile(nome);
        return;
    }
    QDir().mkpath(cartella);
    if (QFileInfo::exists(destinazione))
        eliminaFile(destinazione);
    // A rename keeps the last-write time, which decides what is newer at the next start.
    if (QFile::rename(nome, destinazione))
        return;
    QFile copia(destinazione);
    if (QFile::copy(nome, destinazione) && copia.open(QIODevice::ReadWrite))
        copia.setFileTime(modifica, QFileDevice::FileModificationTime);
    eliminaFile(nome);
}

// The stamps of a file table's stored files by key, read in one query for a whole
// update under its lock; a table whose stamps could not be read is asked file by file.
class TStampTabelle {
public:
    // The stored stamp of a file; empty when it is not stored.
    QString Stamp(const QString& tabella, const QString& chiave)
    {
        auto t = m_tabelle.find(tabella);
        if (t == m_tabelle.end())
            t = m_tabelle.insert(tabella, leggi(tabella));
        if (!t->has_value()) {
            QString stamp;
            leggiRiga(tabella, chiave, nullptr, &stamp, false);
            return stamp;
        }
        return (**t).value(chiave);
    }

    void Scritto(const QString& tabella, const QString& chiave, const QString& stamp)
    {
        const auto t = m_tabelle.find(tabella);
        if (t != m_tabelle.end() && t->has_value())
            (**t).insert(chiave, stamp);
    }

private:
    static std::optional<QHash<QString, QString>> leggi(const QString& tabella)
    {
        if (!Connesso())
            return std::nullopt;
        TUniQuery* q = UniDB->EseguiQuery(TIstruzioneSQL(QStringLiteral("select key1, ultmod from ") + tabella), false,
                                          QString(), false);
        if (!q)
            return std::nullopt;
        QHash<QString, QString> stamp;
        // keys compare without regard to case, as the look-up by key does: the first row wins
        for (q->First(); !q->Eof(); q->Next()) {
            const QString chiave = q->Fields(0).AsString().toLower();
            if (!stamp.contains(chiave))
                stamp.insert(chiave, q->Fields(1).AsString());
        }
        UniDB->ChiudiDataSet(q);
        return stamp;
    }

    QHash<QString, std::optional<QHash<QString, QString>>> m_tabelle;
};

// A folder's files matching a mask, as GetListaFile gives them, from one listing of
// the folder for all the masks of an update.
class TElencoCartelle {
public:
    QStringList File(const QString& pathConMaschera)
    {
        const QString maschera = QFileInfo(pathConMaschera).fileName();
        const QString cartella = pathConMaschera.left(pathConMaschera.size() - maschera.size());
        auto e = m_cartelle.find(cartella);
        if (e == m_cartelle.end())
            e = m_cartelle.insert(cartella, QDir(cartella.isEmpty() ? QStringLiteral(".") : cartella)
                                                .entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
        // the name filter QDir applies: a wildcard without regard to case
        const QRegularExpression filtro(QRegularExpression::wildcardToRegularExpression(maschera),
                                        QRegularExpression::CaseInsensitiveOption);
        QStringList r;
        for (const QString& n : *e)
            if (filtro.match(n).hasMatch())
                r << cartella + n;
        return r;
    }

    // Files came or went: the next mask lists the folders again.
    void Dimentica() { m_cartelle.clear(); }

private:
    QHash<QString, QStringList> m_cartelle;
};

// Stores each file matching the mask that is newer than its stored copy. Delivered
// files (consuma) leave the folder, kept in the folder of definitions; kept files stay.
// With stamps given, the caller holds the update's lock.
bool aggiornaDaCartella(const QString& NomeTabella, const QString& PathConMaschera, bool consuma,
                        TStampTabelle* stamps = nullptr, TElencoCartelle* cartelle = nullptr)
{
    bool bloccato = false;
    QString corrente;
    bool ok = false;
    TStampTabelle propri;
    try {
        SplashCaption(QStringLiteral("Verifica tabella di sistema ") + NomeTabella
                          + QStringLiteral(" da aggiornare in corso... "),
                      0, 0);
        SplashDescr(QString());
        if (!stamps) {
            bloccato = StartLockOperazione(kLockAggiornaFile, QStringLiteral("Aggiornamento file tabella"), true);
            stamps = &propri;
        }
        if (bloccato || stamps != &propri) {
            const QStringList lista = cartelle ? cartelle->File(PathConMaschera) : GetListaFile(PathConMaschera);
            for (int i = 0; i < lista.size(); ++i) {
                corrente = lista[i];
                if (!QFileInfo::exists(corrente))
                    continue;
                const QString nome = nomeChiave(corrente);
                SplashDescr(QStringLiteral("Aggiornamento tabella: ") + NomeTabella + QStringLiteral(" File: [") + nome
                            + QStringLiteral("] ") + QString::number(i + 1) + QStringLiteral(" di ")
                            + QString::number(lista.size()));
                const QDateTime modifica = GetDataUltimaModifica(corrente);
                if (!modifica.isValid())
                    continue; // left in the folder for the next start
                const QString stamp = GetStringaDataOra(false, modifica);
                if (stamp > stamps->Stamp(NomeTabella, nome)) {
                    QByteArray contenuto;
                    FileToAnsiString(corrente, contenuto);
                    if (AggiornaFileTabella(NomeTabella, nome, contenuto, stamp))
                        stamps->Scritto(NomeTabella, nome, stamp);
                }
                if (!consuma)
                    continue;
                // a name too long for the file tables is refused for every database
                if (nome.size() <= MAX_LEN_NOME_FILE_TABELLA)
                    conservaFile(corrente, modifica);
                else
                    eliminaFile(corrente);
            }
            SplashCaption(QStringLiteral("Aggiornamento tabella di sistema ") + NomeTabella + QStringLiteral(" completata"),
                          0, 0);
            ok = true;
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("AggiornaFileTabella"),
                              {QStringLiteral("Nome tabella: ") + NomeTabella, QStringLiteral("Path: ") + PathConMaschera,
                               QStringLiteral("Nome file: ") + corrente});
        ok = false;
    }
    if (bloccato)
        EndLockOperazione(kLockAggiornaFile);
    SplashDescr(QString());
    SplashFooter(QString());
    return ok;
}

} // namespace

const QStringList& ListaTabelleFile()
{
    static const QStringList l{QString::fromLatin1(TBL_FILE_INF), QString::fromLatin1(TBL_FILE_RES),
                               QString::fromLatin1(TBL_FILE_MSK), QString::fromLatin1(TBL_FILE_GEN)};
    return l;
}

QString GetNomeTabellaFile(const QString& NomeFile)
{
    const QString e = estensione(NomeFile);
    if (e == QStringLiteral(".inf"))
        return QString::fromLatin1(TBL_FILE_INF);
    if (e == QStringLiteral(".res"))
        return QString::fromLatin1(TBL_FILE_RES);
    if (e == QStringLiteral(".msk"))
        return QString::fromLatin1(TBL_FILE_MSK);
    return QString::fromLatin1(TBL_FILE_GEN);
}

bool IsTabellaFile(const QString& NomeTabella)
{
    return ListaTabelleFile().contains(NomeTabella, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------- tables

bool CreaFileTabella(const QString& NomeTabella)
{
    try {
        if (EsisteTabella(NomeTabella))
            return true;
        SplashDescr(QStringLiteral("Creazione tabella: ") + NomeTabella + QStringLiteral(" in corso.."));
        // The content is kept as bytes: templates and spreadsheets are binary files.
        const QString sql = QStringLiteral("create table ") + NomeTabella
                            + QStringLiteral(" (\r\nkey1 varchar(50) default '',\r\ntestofile varbinary(max),\r\n"
                                             "ultmod varchar(18) default '')");
        const bool ok = EseguiDDL(sql, NomeTabella, QStringLiteral("Crea tabella: ") + NomeTabella,
                                  QStringLiteral("CreaTabella"))
                        && CreaIndiceSu(NomeTabella, {QStringLiteral("key1")}, false);
        SplashDescr(QString());
        return ok;
    } catch (...) {
        SplashDescr(QString());
        LogEccezioneParametri(QStringLiteral("CreaFileTabella"), {QStringLiteral("Nome tabella: ") + NomeTabella});
        return false;
    }
}

bool AggiornaTabelleDiSistema()
{
    for (const QString& t : ListaTabelleFile())
        if (!CreaFileTabella(t))
            return false;
    const QString d = PrgConf.Dirs.ImportaDati;
    const std::pair<const char*, const char*> passi[] = {
        {TBL_FILE_INF, "*.inf"}, {TBL_FILE_RES, "*.res"}, {TBL_FILE_MSK, "*.msk"}, {TBL_FILE_GEN, "*.pdf"},
        {TBL_FILE_GEN, "*.ini"}, {TBL_FILE_GEN, "*.dpd"}, {TBL_FILE_GEN, "*.def"}, {TBL_FILE_GEN, "*.trc"},
        {TBL_FILE_GEN, "*.mdf"}, {TBL_FILE_GEN, "*.doc"}, {TBL_FILE_GEN, "*.xsd"}, {TBL_FILE_GEN, "*.xls"},
        {TBL_FILE_GEN, "*.hfc"}};
    // One lock and one reading of the stored stamps for the whole update, not one per
    // mask and per file: the files are compared at every start.
    try {
        if (!StartLockOperazione(kLockAggiornaFile, QStringLiteral("Aggiornamento file tabella"), true))
            return false;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("AggiornaFileTabella"), {QStringLiteral("Path: ") + d});
        return false;
    }
    TStampTabelle stamps;
    // each mask takes its own files out of the folder: one listing serves them all
    TElencoCartelle cartelle;
    bool ok = true;
    for (const auto& [tabella, maschera] : passi)
        if (!aggiornaDaCartella(QString::fromLatin1(tabella), d + QString::fromLatin1(maschera), true, &stamps,
                                &cartelle)) {
            ok = false;
            break;
        }
    // A database that lacks a kept file (one made after the delivery was stored
    // elsewhere) gets it from the folder of definitions.
    const QString conservati = PrgConf.Dirs.Definizioni;
    cartelle.Dimentica();
    if (ok && !conservati.isEmpty() && conservati != d)
        for (const auto& [tabella, maschera] : passi)
            if (!aggiornaDaCartella(QString::fromLatin1(tabella), conservati + QString::fromLatin1(maschera), false,
                                    &stamps, &cartelle)) {
                ok = false;
                break;
            }
    EndLockOperazione(kLockAggiornaFile);
    if (!ok)
        return false;
    EliminoFileNonDiSistema(d + QStringLiteral("*.txt"));
    return true;
}

bool AggiornaFileTabella(const QString& NomeTabella, const QString& PathConMaschera)
{
    return aggiornaDaCartella(NomeTabella, PathConMaschera, true);
}

bool AggiornaFileTabella(const QString& NomeTabella, const QString& NomeFile, const QByteArray& Contenuto,
                         const QString& Stamp)
{
    QString stampTabella;
    try {
        if (NomeFile.size() > MAX_LEN_NOME_FILE_TABELLA) {
            ViewMessaggio({QStringLiteral("Funzione: AggiornaFileTabella"),
                           QStringLiteral("Lunghezza nome file ") + NomeFile + QStringLiteral(" > di ")
                               + QString::number(MAX_LEN_NOME_FILE_TABELLA)},
                          QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        if (!Connesso())
            return false;
        const QString chiave = NomeFile.toLower();
        const QString select = QStringLiteral("select ultmod from ") + NomeTabella + QStringLiteral(" where key1 = ?");
        TUniQuery* q = UniDB->EseguiQuery(TIstruzioneSQL(select, {chiave}), true,
                                          QStringLiteral("aggiornamento file tabella: ") + NomeTabella
                                              + QStringLiteral(" - ") + NomeFile,
                                          true);
        if (!q)
            return false;
        const bool esiste = q->RecordCount() > 0;
        stampTabella = esiste ? q->Fields(0).AsString() : QString();
        UniDB->ChiudiDataSet(q);
        bool scritto = true;
        if (!esiste)
            scritto = UniDB->EseguiSQL(TIstruzioneSQL(QStringLiteral("insert into ") + NomeTabella
                                                          + QStringLiteral(" (key1, testofile, ultmod) values (?, ?, ?)"),
                                                      {chiave, Contenuto, Stamp}),
                                       QStringLiteral("AggiornaFileTabella"), true);
        else if (Stamp > stampTabella)
            scritto = UniDB->EseguiSQL(TIstruzioneSQL(QStringLiteral("update ") + NomeTabella
                                                          + QStringLiteral(" set testofile = ?, ultmod = ? where key1 = ?"),
                                                      {Contenuto, Stamp, chiave}),
                                       QStringLiteral("AggiornaFileTabella"), true);
        return scritto;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("AggiornaFileTabella"),
                              {QStringLiteral("Nome tabella: ") + NomeTabella, QStringLiteral("Nome file: ") + NomeFile,
                               QStringLiteral("Ultima modifica file: ") + Stamp,
                               QStringLiteral("Ultima modifca tabella: ") + stampTabella});
        return false;
    }
}

void EliminoFileNonDiSistema(const QString& PathConMaschera)
{
    try {
        for (const QString& f : GetListaFile(PathConMaschera))
            eliminaFile(f);
    } catch (...) {
        LogEccezione(QStringLiteral("EliminoFileNonDiSistema"));
    }
}

// ---------------------------------------------------------------- reading stored files

bool EsisteFileTabella(const QString& NomeFile)
{
    if (!Connesso())
        return false;
    const QString sql = QStringLiteral("select count(key1) from ") + GetNomeTabellaFile(NomeFile)
                        + QStringLiteral(" where key1 = ?");
    TUniQuery* q = UniDB->EseguiQuery(TIstruzioneSQL(sql, {nomeChiave(NomeFile)}), false, QString(), true);
    if (!q)
        return false;
    const bool r = q->RecordCount() > 0 && q->Fields(0).AsInteger() > 0;
    UniDB->ChiudiDataSet(q);
    return r;
}

QByteArray FileTabellaToBytes(const QString& NomeFile)
{
    QByteArray b;
    leggiRiga(GetNomeTabellaFile(NomeFile), nomeChiave(NomeFile), &b, nullptr, true);
    return b;
}

QString FileTabellaToString(const QString& NomeFile)
{
    const QString tabella = GetNomeTabellaFile(NomeFile);
    const QString chiave = nomeChiave(NomeFile);
    QByteArray b;
    if (!leggiRiga(tabella, chiave, &b, nullptr, true)) {
        if (Connesso())
            ViewMessaggio({QStringLiteral("Funzione: SQLGetValoreCampo"), QStringLiteral("Record non trovato"),
                           QStringLiteral("Tabella: ") + tabella, QStringLiteral("Nome campo chiave: key1"),
                           QStringLiteral("Valore campo chiave: ") + chiave, QStringLiteral("Nome campo: testofile")},
                          QString(), MSG_KIND_ATTENZIONE);
        return QString();
    }
    return testoDaByte(b);
}

bool LeggiFileTabellaTesto(const QString& NomeFile, QString& Testo)
{
    QByteArray b;
    if (!leggiRiga(GetNomeTabellaFile(NomeFile), nomeChiave(NomeFile), &b, nullptr, true))
        return false;
    Testo = testoDaByte(b);
    return true;
}

bool FileTabellaToFile(const QString& NomeFile, const QString& Destinazione)
{
    QString destinazione = Destinazione;
    try {
        if (!EsisteFileTabella(NomeFile)) {
            ViewMessaggio({QStringLiteral("Funzione: FileTabellaToFile"),
                           QStringLiteral("File ") + NomeFile + QStringLiteral(" non trovato"),
                           QStringLiteral("Path: ") + Destinazione},
                          QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        if (destinazione.isEmpty())
            destinazione = GetDirectoryTemp() + NomeFile;
        else if (QFileInfo(destinazione).fileName().isEmpty())
            destinazione += NomeFile;
        // A file that could not be written is a failure the caller must hear of.
        return AnsiStringToFile(destinazione, FileTabellaToBytes(NomeFile));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("FileTabellaToFile"),
                              {QStringLiteral("Nome file tabella: ") + NomeFile, QStringLiteral("Path dest: ") + destinazione});
        return false;
    }
}

std::unique_ptr<IniFile> FileTabellaToMemIni(const QString& NomeFile)
{
    auto ini = std::make_unique<IniFile>();
    try {
        if (EsisteFileTabella(NomeFile))
            ini->loadFromBytes(FileTabellaToBytes(NomeFile));
        return ini;
    } catch (...) {
        LogEccezione(QStringLiteral("FileTabellaToMemIni"), QStringLiteral("Nome file tabella: ") + NomeFile);
        return nullptr;
    }
}
