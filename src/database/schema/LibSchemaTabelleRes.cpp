// The forms of the schema operations that start from a table definition.

#include "database/definitions/LibResUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/schema/SchemaInterno.h"
#include "frame/LibMessaggi.h"

bool CreaIndiceDaFileRes(const QString& NomeFileRes)
{
    if (!UniDB || !UniDB->Connesso())
        return false;
    // Declared outside the try so that the failure report can name the table; it is still empty
    // there if loading the definition raised.
    QString tabella;
    try {
        const TResInfo res(NomeFileRes);
        tabella = res.GetNomeTabella();
        if (tabella.isEmpty())
            return false;
        if (!UniDB->EsisteTabella(tabella, false))
            return true;
        const QString s1 = res.GetSection(1);
        const QString s2 = res.GetSection(2);
        // The first section must be key1, in any letter case; a definition that starts otherwise
        // gets no index and the answer is false.
        if (s1.compare(QLatin1String("key1"), Qt::CaseInsensitive) != 0)
            return false;
        if (s2.compare(QLatin1String("key2"), Qt::CaseInsensitive) == 0)
            return schemainterno::CreaIndiceSu(tabella, {s1, s2}, false);
        // Without key2 the Index entry of the global section decides, and a missing entry counts
        // as true: the index is then on the first section alone.
        if (res.MemIniFile().readBool(QString::fromLatin1(SEZIONE_GLOBALE), QStringLiteral("Index"), true))
            return schemainterno::CreaIndiceSu(tabella, {s1}, true);
        // Index is false here: a second section named progr would give an index on key1 and progr,
        // while no second section leaves key1 alone.
        return schemainterno::CreaIndiceSu(tabella, s2.isEmpty() ? QStringList{s1} : QStringList{s1, s2}, false);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaIndiceDaFileRes"), {QStringLiteral("Nome tabella: ") + tabella});
        return false;
    }
}

bool CreaTabella(int IdRes, const QString& PathAlternativa, const QString& NomeAlternativo, bool GeneraMessaggio,
                 bool GeneraIndice)
{
    Q_UNUSED(PathAlternativa); // a folder of the old file-based tables: no meaning on a server
    return CreaTabellaDaIdRes(IdRes, NomeAlternativo, GeneraMessaggio, GeneraIndice);
}

TVirtualTable* CreaTabellaVirtuale(int IdRes, bool SoloStruttura)
{
    if (!UniDB || !UniDB->Connesso())
        return nullptr;
    // For the structure alone the columns come from the definition; with rows, the table's name is
    // resolved and the copy starts from that table.
    if (SoloStruttura) {
        const TResInfo* res = GetResInfo(IdRes, meMessaggio);
        if (!res)
            return nullptr;
        const TListaCampiDef lista = UniDB->GetListaCampiTabella(&res->MemIniFile());
        // A definition without columns gives nullptr, not a table with no fields.
        return lista.isEmpty() ? nullptr : CreaTabellaVirtuale(lista);
    }
    const QString tabella = GetNomeTabella(IdRes, meMessaggio);
    return tabella.isEmpty() ? nullptr : CreaTabellaVirtuale(tabella, false);
}
