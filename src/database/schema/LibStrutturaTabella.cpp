/*
 * Turns table definitions into text lines, workbooks and XML files, and gathers the dates of
 * tables and backups for display. TipoSQLStruttura supplies the type names for both the text view,
 * through NomeTipoStruttura, and the second row of the workbook. EsportaStrutturaTabella builds
 * its workbook under a temporary name and renames it once it is closed. LeggiDateTabelle collects
 * two sets of dates in one go, and TDateElencoTabelle::Di later picks between them without going
 * back to the database.
 */
#include "database/schema/LibStrutturaTabella.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/NomeSQL.h"
#include "database/schema/LibSchemaTabelle.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"
#include "platform/XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// Pads but does not cut: a text longer than n stays whole and pushes the rest of its line to the
// right.
QString aDestra(const QString& t, int n)
{
    return t.leftJustified(n, QLatin1Char(' '));
}

QString aSinistra(const QString& t, int n)
{
    return t.rightJustified(n, QLatin1Char(' '));
}

bool nomeUguale(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

// Size counts for text alone, so tcText with 16 gives "varchar(16)" while the other types have a
// fixed precision whatever Size says.
QString TipoSQLStruttura(TTipoCampo Tipo, int Size)
{
    switch (Tipo) {
    case tcText: return QStringLiteral("varchar(") + IntToStr(Size) + QLatin1Char(')');
    case tcFloat: return QStringLiteral("decimal(15,5)");
    case tcInteger: return QStringLiteral("decimal(6,0)");
    case tcPercent: return QStringLiteral("decimal(6,3)");
    case tcDate: return QStringLiteral("date");
    case tcMemo: return QStringLiteral("text");
    case tcExtended: return QStringLiteral("decimal(20,6)");
    default: return QStringLiteral("Tipo campo non trovato?");
    }
}

// Text is answered here because passing size 0 on would show "varchar(0)"; the real size has its
// own column in the structure view.
QString NomeTipoStruttura(TTipoCampo Tipo)
{
    switch (Tipo) {
    case tcText: return QStringLiteral("varchar");
    case tcUnknown: return QStringLiteral("Unknown");
    default: return TipoSQLStruttura(Tipo, 0);
    }
}

QStringList RigheStrutturaTabella(const TListaCampiDef& Campi)
{
    QStringList righe{aDestra(QStringLiteral("Indice"), 8) + aDestra(QStringLiteral("Nome"), 30)
                          + aDestra(QStringLiteral("Tipo"), 20) + aDestra(QStringLiteral("Size"), 8),
                      QString()};
    for (int i = 0; i < Campi.size(); ++i)
        righe << aDestra(IntToStr(i + 1), 8) + aDestra(Campi[i].Nome, 30) + aDestra(NomeTipoStruttura(Campi[i].Tipo), 20)
                     + aSinistra(IntToStr(Campi[i].Size), 8);
    return righe;
}

QStringList CampiStrutturaConChiavi(const QStringList& Scelti, const TListaCampiDef& Campi)
{
    QStringList out = Scelti;
    // Prepending reverses the order, so key2 is handled first to end up behind key1: a choice of
    // "nome" becomes key1, key2, nome. A key already chosen stays where the caller put it.
    for (const char* chiave : {"key2", "key1"}) {
        const bool haChiave = std::any_of(Campi.begin(), Campi.end(),
                                          [chiave](const TCampoDef& c) { return nomeUguale(c.Nome, chiave); });
        const bool scelta =
            std::any_of(out.begin(), out.end(), [chiave](const QString& c) { return nomeUguale(c, chiave); });
        if (haChiave && !scelta)
            out.prepend(QString::fromLatin1(chiave));
    }
    return out;
}

// Errore is emptied first and filled before each return of false. A silent abort is the one
// failure that leaves as an exception, so callers must be ready for it.
bool EsportaStrutturaTabella(const QString& NomeTabella, const QString& NomeFile, bool ConDati,
                             const QStringList& Campi, QString& Errore, const TAvanzamentoStruttura& Avanzamento)
{
    Errore.clear();
    const TListaCampiDef lista = GetListaCampiTabella(NomeTabella);
    if (lista.isEmpty()) {
        Errore = QStringLiteral("Tabella senza colonne: ") + NomeTabella;
        return false;
    }
    // header and rows alike in the table's order: a row in the order of the choice
    // would put values under another column's name
    QStringList colonne;
    for (const TCampoDef& d : lista)
        if (Campi.contains(d.Nome, Qt::CaseInsensitive))
            colonne << d.Nome;
    // Cut before anything is written, so the header, the type row and the select below all work
    // from the same list of columns.
    colonne = colonne.mid(0, MAX_COLONNE_STRUTTURA);
    if (colonne.isEmpty()) {
        Errore = QStringLiteral("Nessuna colonna scelta");
        return false;
    }
    // Placed beside the destination, so the final rename stays within one folder. A leftover of an
    // earlier run is removed before writing starts.
    const QString provvisorio = NomeFile + QStringLiteral(".tmp");
    QFile::remove(provvisorio);
    TUniQuery* q = nullptr;
    try {
        XlsxWriter xlsx;
        // Excel accepts sheet names of at most 31 characters, hence the cut of the file name.
        if (!xlsx.open(provvisorio) || !xlsx.addSheet(QFileInfo(NomeFile).completeBaseName().left(31))) {
            Errore = xlsx.errorText();
            return false;
        }
        int col = 0;
        for (const TCampoDef& d : lista) {
            // An exact comparison is enough, because colonne was filled with these same definition
            // names. Both lists follow the table's order, so col matches the index c used for the
            // data below.
            if (!colonne.contains(d.Nome))
                continue;
            xlsx.write(0, col, d.Nome);
            xlsx.write(1, col, TipoSQLStruttura(d.Tipo, d.Size));
            ++col;
        }
        if (ConDati) {
            q = EseguiQuery(SQLSelect(colonne) + SQLFrom(NomeTabella));
            if (!q) {
                Errore = QStringLiteral("Lettura della tabella non riuscita: ") + NomeTabella;
                return false;
            }
            const int totale = q->RecordCount();
            int n = 0;
            for (q->First(); !q->Eof(); q->Next()) {
                // Sheet rows count from 0 and the first two hold names and types, so record n goes
                // to row n + 2. Field c is column c because the select lists colonne in order.
                for (int c = 0; c < colonne.size(); ++c)
                    xlsx.write(n + 2, c, q->Fields(c).AsString());
                ++n;
                if (Avanzamento && n % 50 == 0)
                    Avanzamento(n, totale);
            }
            // Reports the end whatever the count: 120 records give calls at 50 and 100 and then
            // this one at 120, and a table of 10 gives just this one.
            if (Avanzamento)
                Avanzamento(totale, totale);
            ChiudiDataSet(q);
        }
        if (!xlsx.close()) {
            Errore = xlsx.errorText();
            QFile::remove(provvisorio);
            return false;
        }
        // QFile::rename does not overwrite an existing file, so the old one has to go first. This
        // point is reached only after the workbook has closed without error.
        QFile::remove(NomeFile);
        if (!QFile::rename(provvisorio, NomeFile)) {
            Errore = QStringLiteral("Impossibile scrivere il file: ") + NomeFile;
            QFile::remove(provvisorio);
            return false;
        }
        return true;
    } catch (...) {
        ChiudiDataSet(q);
        QFile::remove(provvisorio);
        // The query and the temporary file are released before this test, so a silent abort passes
        // on to the caller cleaned up but neither logged nor turned into an error text.
        if (IsSilentAbort(std::current_exception()))
            throw;
        LogEccezioneParametri(QStringLiteral("EsportaStrutturaTabella"),
                              {QStringLiteral("Nome tabella: ") + NomeTabella, QStringLiteral("Nome file: ") + NomeFile});
        Errore = QStringLiteral("Esportazione non riuscita: ") + NomeFile;
        return false;
    }
}

bool EsportaStrutturaTabellaXML(const QString& NomeTabella, const QString& NomeFile)
{
    const TListaCampiDef lista = GetListaCampiTabella(NomeTabella);
    if (lista.isEmpty())
        return false;
    TVirtualTable* vt = CreaTabellaVirtuale(lista);
    if (!vt)
        return false;
    bool ok = false;
    try {
        ok = TabellaToXML(vt, NomeFile, true);
    } catch (...) {
        // The virtual table is unlocked on this path as well as on the normal one, and the
        // exception then goes on to the caller.
        UnlockTabella(vt);
        throw;
    }
    UnlockTabella(vt);
    return ok;
}

QVector<TVoceBackup> StoricoBackup(const QString& Cartella, const QString& Istanza)
{
    QVector<TVoceBackup> out;
    const QFileInfoList files = QDir(Cartella).entryInfoList({QStringLiteral("backup_*.bak")}, QDir::Files);
    for (const QFileInfo& fi : files) {
        QString corpo = fi.completeBaseName().mid(int(qstrlen("backup_")));
        // The last underscore is the separator, because a database name may hold some itself. With
        // instance "SRV", "backup_SRV_db_2024_20240131120000.bak" gives the stamp 20240131120000
        // and the database "db_2024".
        const qsizetype ultimo = corpo.lastIndexOf(QLatin1Char('_'));
        TVoceBackup v;
        v.File = fi.absoluteFilePath();
        v.Dimensione = fi.size();
        QString stamp;
        if (ultimo > 0) {
            stamp = corpo.mid(ultimo + 1);
            corpo = corpo.left(ultimo);
        }
        const QString inizio = Istanza + QLatin1Char('_');
        // A file of another instance is still listed, with that instance's name left in front of
        // the database name.
        v.Database = corpo.startsWith(inizio, Qt::CaseInsensitive) ? corpo.mid(inizio.size()) : corpo;
        if (stamp.size() == 14)
            v.Data = QDateTime::fromString(stamp, QStringLiteral("yyyyMMddHHmmss"));
        else if (stamp.size() == 8)
            v.Data = QDateTime(QDate::fromString(stamp, QStringLiteral("yyyyMMdd")), QTime(0, 0));
        // Covers a stamp of another length, digits that form no date and a name without a stamp,
        // so every entry has a date to sort by.
        if (!v.Data.isValid())
            v.Data = fi.lastModified();
        out << v;
    }
    std::sort(out.begin(), out.end(), [](const TVoceBackup& a, const TVoceBackup& b) { return a.Data > b.Data; });
    return out;
}

// A recorded entry wins as a whole, even when a definition date exists too. Otherwise the first
// date stays empty and the second is the definition's, or empty when there is none.
TDateTabella TDateElencoTabelle::Di(const QString& NomeTabella) const
{
    const QString chiave = NomeTabella.toLower();
    const auto r = Registrate.constFind(chiave);
    if (r != Registrate.constEnd())
        return *r;
    return TDateTabella{QString(), Definizioni.value(chiave)};
}

TDateElencoTabelle LeggiDateTabelle()
{
    TDateElencoTabelle out;
    out.Registrate = GetDateTabelle();
    if (!ResInfoList || !EsisteTabella(QString::fromLatin1(TBL_FILE_RES), false))
        return out;
    // Maps a definition's file name to its stored date. The keys are trimmed and lower-case, and
    // the loop over ResInfoList must build its lookup key in the same way, from the bare file name
    // without folder.
    QHash<QString, QString> dateRes;
    TUniQuery* q = EseguiQuery(TIstruzioneSQL(QStringLiteral("select key1, ultmod from ") + QString::fromLatin1(TBL_FILE_RES)),
                               false, QString(), false);
    if (!q)
        return out;
    try {
        for (q->First(); !q->Eof(); q->Next())
            dateRes.insert(q->Fields(0).AsString().trimmed().toLower(), q->Fields(1).AsString().trimmed());
    } catch (...) {
        ChiudiDataSet(q);
        throw;
    }
    ChiudiDataSet(q);
    for (const auto& res : *ResInfoList) {
        if (!res)
            continue;
        const QString tabella = res->GetNomeTabella();
        const QString data = dateRes.value(QFileInfo(res->NomeFileRes()).fileName().toLower());
        if (!tabella.isEmpty() && !data.isEmpty())
            out.Definizioni.insert(tabella.toLower(), data);
    }
    return out;
}

QString TestoDataTabella(const QString& Stamp)
{
    // The length test keeps out shorter stamps such as a bare date: "20240131120000" gives
    // "31/01/2024 12:00:00", "20240131" gives an empty text.
    if (Stamp.size() != 14)
        return QString();
    const QDateTime d = QDateTime::fromString(Stamp, QStringLiteral("yyyyMMddHHmmss"));
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

QStringList RigheElencoResUtilizzate()
{
    QStringList righe{QStringLiteral("Nome file inf: ") + PrgConf.NomeFileRes,
                      QStringLiteral("Sigla: ") + PrgConf.AppInfo.Sigla,
                      QStringLiteral("Titolo: ") + PrgConf.AppInfo.Titolo,
                      QStringLiteral("Sigla tel: ") + PrgConf.AppInfo.SiglaTel,
                      QStringLiteral("File SQ: ") + PrgConf.NomeFileSQ,
                      QString(),
                      aDestra(QStringLiteral("Id"), 4) + aDestra(QStringLiteral("Nome res"), 30)
                          + aDestra(QStringLiteral("Nome tabella"), 30) + QStringLiteral("Nome msk")};
    if (!ResInfoList)
        return righe;
    for (const auto& res : *ResInfoList)
        if (res)
            righe << aDestra(IntToStr(res->IdRes()), 4) + aDestra(res->NomeFileRes(), 30)
                         + aDestra(res->GetNomeTabella(), 30) + res->GetFileMSK();
    return righe;
}
