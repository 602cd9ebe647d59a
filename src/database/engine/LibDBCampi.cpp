// Column lists of the database object: from definitions, data sets and tables, and
// turned into the column part of a create-table statement.

#include "database/engine/LibDB.h"

#include "database/definitions/LibResUtils.h"
#include "database/engine/NomeSQL.h"

#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"
#include "platform/IniFile.h"

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// The columns of a definition: every section after "globale"; reading stops at the
// first letter that names no type, whose message starts with intestazione.
TListaCampiDef campiDaDefinizione(const IniFile& res, const QStringList& intestazione)
{
    const QStringList sezioni = res.sections();
    // The first section is not a column, so four sections give three entries; with no sections
    // qMax keeps the size at 0 instead of -1. The list has its full length from the start: when
    // the loop stops early, the entries not yet reached stay default-built and the length does not
    // change.
    TListaCampiDef lista(qMax(0, int(sezioni.size()) - 1));
    for (int i = 1; i < sezioni.size(); ++i) {
        const QString nome = sezioni[i];
        // a key present with an empty value has no letter: the column has no type
        const QString lettera = res.readString(nome, QStringLiteral("TipoCampo"), QStringLiteral(" "));
        const TTipoCampo tipo = lettera.isEmpty() ? tcUnknown : TipoCampoDaLettera(lettera.at(0));
        if (tipo == tcUnknown) {
            ViewMessaggio(intestazione
                              + QStringList{QStringLiteral("Index: ") + IntToStr(i), QStringLiteral("Nome campo : ") + nome,
                                            QStringLiteral("Tipo campo non trovato: ") + lettera},
                          QString(), MSG_KIND_INFORMAZIONE);
            break;
        }
        TCampoDef& c = lista[i - 1];
        c.Nome = nome;
        c.Tipo = tipo;
        // Only text columns carry a length; for the other types the key is not read and the size
        // is 0.
        c.Size = tipo == tcText ? res.readInteger(nome, QStringLiteral("LenCampo"), 0) : 0;
    }
    return lista;
}

} // namespace

TTipoCampo TUniDB::ParadoxToTipoCampo(const QString& TipoCampo)
{
    // A type is exactly one letter: empty text and longer text give tcUnknown, and at(0) is not
    // reached on empty text.
    return TipoCampo.size() == 1 ? TipoCampoDaLettera(TipoCampo.at(0)) : tcUnknown;
}

void TUniDB::AggiungiCampoListaCampi(TListaCampiDef& ListaCampi, const QString& Nome, TTipoCampo Tipo, int Size)
{
    ListaCampi.push_back(TCampoDef{Nome, Tipo, Size});
}

TListaCampiDef TUniDB::CreaListaCampi(const QVector<TCampoDef>& CampiDef)
{
    return CampiDef;
}

TListaCampiDef TUniDB::GetListaCampiTabella(const IniFile* FileRes)
{
    if (!FileRes)
        return {};
    try {
        return campiDaDefinizione(*FileRes, {QStringLiteral("Nome funzione: GetListaTabella")});
    } catch (...) {
        // An empty list stands for a null definition and for a failed read alike; only the log
        // tells them apart.
        LogEccezione(QStringLiteral("GetListaCampiTabella"));
        return {};
    }
}

TListaCampiDef TUniDB::GetListaCampiTabella(int IdRes)
{
    try {
        const IniFile* res = nullptr;
        // The lookup installed in TrovaDefinizioneRes is asked first, and once it is set
        // GetResInfo is not consulted, even when the lookup finds nothing. The pointer is borrowed
        // from whoever answered: it is not freed here.
        if (TrovaDefinizioneRes()) {
            res = TrovaDefinizioneRes()(IdRes);
        } else if (const TResInfo* info = GetResInfo(IdRes, meMessaggio)) {
            res = &info->MemIniFile();
        }
        if (!res)
            return {};
        return campiDaDefinizione(*res, {QStringLiteral("Nome funzione: GetListaCampiTabella"),
                                         QStringLiteral("IdRes: ") + IntToStr(IdRes)});
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetListaCampiTabella"), {QStringLiteral("IdRes: ") + IntToStr(IdRes)});
        return {};
    }
}

TListaCampiDef TUniDB::GetListaCampiTabella(TDataSet* DataSet)
{
    if (!DataSet)
        return {};
    try {
        const TFieldDefs campi = DataSet->DefinizioniCampi();
        TListaCampiDef lista(campi.size());
        for (int i = 0; i < campi.size(); ++i) {
            const TFieldDef& f = campi[i];
            TCampoDef& c = lista[i];
            c.Nome = f.Name;
            c.Size = f.Size;
            // The type is written into c.Tipo through the second argument; false means that the
            // field's data type has no counterpart. Reading stops there, as it does for
            // definitions: name and size of that column are already set, later entries stay
            // default-built.
            if (!TipoCampoDaCampoDati(f, c.Tipo)) {
                ViewMessaggio({QStringLiteral("Nome funzione: GetListaCampiTabella"),
                               QStringLiteral("Nome tabella: ") + GetNomeTabellaFromDataSet(DataSet),
                               QStringLiteral("Tipo non trovato:"), QStringLiteral("Nome campo: ") + f.Name,
                               QStringLiteral("DataType: ") + NomeTipoCampoDati(f.DataType),
                               QStringLiteral("Precision: ") + IntToStr(f.Precision), QStringLiteral("Size: ") + IntToStr(f.Size),
                               QString(), QStringLiteral("Versione del client del database: ") + VersioneClient(),
                               QStringLiteral("Versione del server del database: ") + VersioneServer()},
                              QString(), MSG_KIND_INFORMAZIONE);
                break;
            }
        }
        return lista;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("GetListaCampiTabella"),
                              {QStringLiteral("Nome tabella: ") + GetNomeTabellaFromDataSet(DataSet)});
        return {};
    }
}

TListaCampiDef TUniDB::GetListaCampiTabella(const QString& NomeTabella)
{
    if (NomeTabella.trimmed().isEmpty())
        return {};
    QString nome;
    try {
        // A name that is not valid for a table raises here, before any statement text exists; it
        // is logged and gives an empty list.
        nome = NomeTabellaSQL(NomeTabella);
    } catch (const EDatabaseError&) {
        LogEccezione(QStringLiteral("GetListaCampiTabella"));
        return {};
    }
    // Only the columns matter, so one row is enough, and a table with no rows still describes its
    // columns. The last argument keeps a failing select from being shown to the operator.
    TUniQuery* q = EseguiQuery(QStringLiteral("select top 1 * from ") + nome, false, QString(), false);
    if (!q)
        return {};
    const TListaCampiDef lista = GetListaCampiTabella(static_cast<TDataSet*>(q));
    ChiudiDataSet(q);
    return lista;
}

QString TUniDB::ListaCampiToSQL(const TListaCampiDef& ListaCampi)
{
    try {
        // Without an open connection there is no dialect to ask: text and memo columns then get
        // their type from TipoSQLCampo like the others.
        const TDialect* d = m_connesso && m_connessione ? &m_connessione->Dialetto() : nullptr;
        QString righe;
        for (const TCampoDef& c : ListaCampi) {
            // columns of a data set may come from a file (dBase, XML): no statement for a name refused
            if (!IsNomeSQL(c.Nome)) {
                ViewMessaggio({QStringLiteral("Nome funzione: ListaCampiToSQL"),
                               MessaggioNomeSQLNonValido(c.Nome, QStringLiteral("colonna"))},
                              QString(), MSG_KIND_ERRORE);
                return QString();
            }
            QString tipo;
            if (d && c.Tipo == tcText)
                tipo = d->TipoTesto(c.Size, c.Nome) + QStringLiteral(" default ''");
            else if (d && c.Tipo == tcMemo)
                tipo = d->TipoMemo() + QStringLiteral(" default ''");
            else
                tipo = TipoSQLCampo(c.Tipo, c.Size);
            // One column without a type gives up the whole list: a statement with that column left
            // out would create a table that lacks it.
            if (tipo.isEmpty()) {
                ViewMessaggio({QStringLiteral("Nome funzione: ListaCampiToSQL"), QStringLiteral("Nome campo : ") + c.Nome,
                               QStringLiteral("Tipo campo non trovato")},
                              QString(), MSG_KIND_INFORMAZIONE);
                return QString();
            }
            righe += c.Nome + QLatin1Char(' ') + tipo + QLatin1Char(',') + kCRLF;
        }
        // Each column ends in a comma and a line break, three characters; dropping the last three
        // leaves no comma before the bracket. Columns A and B give "(", "A type," and "B type)" on
        // three lines; an empty list gives just the brackets.
        if (!righe.isEmpty())
            righe.chop(1 + int(kCRLF.size()));
        return QLatin1Char('(') + kCRLF + righe + QLatin1Char(')');
    } catch (...) {
        LogEccezione(QStringLiteral("ListaCampiToSQL"));
        return QString();
    }
}

void TUniDB::HandleOnNewRecord(TDataSet& DataSet)
{
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TField& f = DataSet.Fields(i);
        // Read-only is lifted before the start value is written and is not set again here. Decimal
        // fields get 0, memo fields are left alone and the rest get empty text.
        f.SetReadOnly(false);
        switch (f.DataType()) {
        case ftBCD:
        case ftFMTBcd: f.SetValue(0.0); break;
        case ftMemo: break;
        default: f.SetAsString(QString()); break;
        }
    }
    auto* vt = dynamic_cast<TVirtualTable*>(&DataSet);
    const int righe = DataSet.RecordCount();
    // Progress is told for in-memory tables only, at 50, 100, 150 rows and so on; the test for
    // more than 0 is needed because 0 % 50 is 0 as well.
    if (vt && vt->ProgressCallBack && righe > 0 && righe % 50 == 0)
        vt->ProgressCallBack(QStringLiteral("Caricamento dati in corso: "), righe, -1);
}
