/*
 * Loads a whole dBase file into an in-memory table. ApriTabellaDBF resolves the name to its
 * spelling on disk and wraps it in a select statement; QueryDBF takes the name back out of that
 * statement, turns the file's fields into column definitions, creates the table and appends the
 * rows one by one. The session name is shared state, set by InitBDE and cleared by DoneBDE, so
 * each way out after the session is opened has to pass through DoneBDE. Failures come back as
 * nullptr, while a row that cannot be stored is dropped and the first such error is shown once at
 * the end.
 */
#include "database/schema/LibDBF.h"

#include "database/engine/LibDBApi.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/engine/VirtualTable.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/DbfFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>


namespace {

QString g_sessione;

// Old archives come from Windows, where "ANAGRAF.DBF" and "anagraf.dbf" are one file.
QString trovaFile(const QString& nome)
{
    // The exact spelling wins; the folder is scanned without regard to case when that name does
    // not exist. If several files differ in case alone, the first one listed is taken.
    const QFileInfo fi(nome);
    if (fi.exists())
        return fi.filePath();
    const QDir cartella = fi.dir();
    const QStringList voci = cartella.entryList(QDir::Files);
    for (const QString& v : voci)
        if (v.compare(fi.fileName(), Qt::CaseInsensitive) == 0)
            return cartella.filePath(v);
    return {};
}

QString conEstensioneDbf(const QString& nome)
{
    const QFileInfo fi(nome);
    // Cuts the last extension together with its dot: "ANAGRAF.OLD" loses 3 + 1 characters and
    // becomes "ANAGRAF.dbf". A name without an extension just gains one.
    const QString base = fi.suffix().isEmpty() ? nome : nome.left(nome.size() - fi.suffix().size() - 1);
    return base + QStringLiteral(".dbf");
}

// The file named by "select * from <file>"; empty when the statement asks for more
// than a whole file, which is all the old archives are ever read for.
QString fileDaIstruzione(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral(R"re(^\s*select\s+\*\s+from\s+(?:"([^"]+)"|(\S+))\s*;?\s*$)re"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(sql);
    if (!m.hasMatch())
        return {};
    // Group 1 is the quoted name, which may contain spaces; it is empty when the bare form
    // matched, and then group 2 holds the name.
    return m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
}

} // namespace

bool InitBDE()
{
    g_sessione = PrgConf.AppInfo.Sigla + QLatin1Char('_') + QString::number(QCoreApplication::applicationPid());
    return BDEGetSysVersion();
}

bool InitBDERiprova()
{
    // Nothing is shared with other programs any more, so there is nothing to wait for.
    return InitBDE();
}

void DoneBDE()
{
    g_sessione.clear();
}

QString NomeSessioneBDE()
{
    return g_sessione;
}

bool BDEGetSysVersion(QStringList* Righe)
{
    if (Righe) {
        *Righe << QStringLiteral("ENGINE VERSION=%1").arg(1) << QStringLiteral("INTERFACE LEVEL=%1").arg(5)
               << QStringLiteral("VERSION DATE=%1").arg(QStringLiteral("01/01/2025"))
               << QStringLiteral("VERSION TIME=%1").arg(QStringLiteral("00:00:00"))
               << QStringLiteral("VERSION NAME=") + QStringLiteral("Lettore dBase interno");
    }
    return true;
}

bool GetFieldDescListDBF(const TDbfFile& Tabella, TListaCampiDef& ListaCampi)
{
    ListaCampi.clear();
    for (const TDbfCampo& c : Tabella.Campi()) {
        TCampoDef campo;
        campo.Nome = c.Nome;
        switch (c.Tipo) {
        case 'C':
            campo.Tipo = tcText;
            campo.Size = c.Lunghezza;
            break;
        case 'D':
            campo.Tipo = tcDate;
            break;
        case 'M':
            campo.Tipo = tcMemo;
            break;
        case 'L':
            campo.Tipo = tcText;
            campo.Size = 1;
            break;
        case 'N':
        case 'F':
            // Width is tested before decimals: a field 8 wide becomes tcFloat even with no
            // decimals, one 5 wide with 2 decimals becomes tcPercent, and one 4 wide with none
            // becomes tcInteger.
            campo.Tipo = c.Lunghezza >= 7 ? tcFloat : (c.Decimali > 0 ? tcPercent : tcInteger);
            break;
        default:
            ViewMessaggio({QStringLiteral("Tipo campo non valido"), QStringLiteral("Nome campo: ") + c.Nome,
                           QStringLiteral("Tipo: ") + QLatin1Char(c.Tipo)},
                          QString(), MSG_KIND_INFORMAZIONE);
            // Drops the columns gathered so far, so that a refused file does not leave a partial
            // list with the caller.
            ListaCampi.clear();
            return false;
        }
        ListaCampi.append(campo);
    }
    return true;
}

QString TrovaFileDBF(const QString& NomeFile)
{
    return trovaFile(conEstensioneDbf(NomeFile));
}

TVirtualTable* ApriTabellaDBF(const QString& NomeFile)
{
    const QString nome = TrovaFileDBF(NomeFile);
    if (nome.isEmpty())
        return nullptr;
    // The quotes let a path with spaces through the pattern of fileDaIstruzione.
    return QueryDBF(QStringLiteral("select * from \"") + nome + QLatin1Char('"'));
}

TVirtualTable* QueryDBF(const QString& SQL)
{
    TVirtualTable* tabella = nullptr;
    try {
        const QString file = fileDaIstruzione(SQL);
        // Thrown rather than returned, so that the catch below logs the statement and closes the
        // session in one place.
        if (file.isEmpty())
            throw Exception(QStringLiteral("Istruzione non supportata sugli archivi dBase: ") + SQL);
        const QString trovato = trovaFile(file);
        if (trovato.isEmpty())
            throw EOSError(QStringLiteral("File non trovato: ") + file);
        if (!InitBDERiprova())
            return nullptr;

        TDbfFile dbf(trovato);
        TListaCampiDef campi;
        if (!GetFieldDescListDBF(dbf, campi)) {
            DoneBDE();
            return nullptr;
        }
        tabella = CreaTabellaVirtuale(campi);
        if (!tabella) {
            DoneBDE();
            return nullptr;
        }
        if (!tabella->Active())
            tabella->Open();

        QString primoErrore;
        QVector<QVariant> valori;
        while (dbf.Successivo(valori)) {
            // value(0) gives an invalid QVariant for a row without values, so such a row is
            // skipped as well.
            const QVariant& primo = valori.value(0);
            if (!primo.isValid() || primo.toString().trimmed().isEmpty())
                continue;
            tabella->Append();
            try {
                for (int i = 0; i < valori.size(); ++i) {
                    if (!valori.at(i).isValid())
                        continue;
                    try {
                        tabella->FieldByName(dbf.Campi().at(i).Nome).SetValue(valori.at(i));
                    } catch (const std::exception&) {
                        // one bad value leaves its column empty, as the old reads did
                    }
                }
                tabella->Post();
            } catch (const std::exception& e) {
                // Abandons the row being appended, so the next Append starts from a clean state
                // and the reading goes on.
                tabella->Cancel();
                if (primoErrore.isEmpty())
                    primoErrore = QString::fromUtf8(e.what());
            }
        }
        DoneBDE();
        if (!primoErrore.isEmpty())
            ViewMessaggio({QStringLiteral("Funzione: QueryDBF"), QStringLiteral("SQL: ") + SQL,
                           QStringLiteral("Errore: ") + primoErrore},
                          QString(), MSG_KIND_INFORMAZIONE);
        tabella->First();
        return tabella;
    } catch (...) {
        DoneBDE();
        if (tabella)
            UnlockTabella(tabella);
        LogEccezioneParametri(QStringLiteral("QueryDBF"), {QStringLiteral("SQL :") + SQL});
        return nullptr;
    }
}
