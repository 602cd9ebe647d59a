// "Cancella ST" and "Cancella SV": the current declarant's rows of the section picked
// in the batch window and deleted, the rest renumbered.

#include "product770/Prg770.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibBatchForm.h"
#include "product770/sections/Quadri770.h"

namespace {

// The batch runner hands its step only the row's key: the table and the declarant
// code travel here.
int g_idRes = 0;
QString g_codice;

const QString TABELLA_SELEZIONE = QStringLiteral("#selezione");

int eliminaRiga(const QString& Key, bool, bool)
{
    const QString tabella = GetNomeTabella(g_idRes, meMessaggio);
    if (tabella.isEmpty())
        return 0;
    EseguiSQL(TIstruzioneSQL(QStringLiteral("delete from ") + tabella + QStringLiteral(" where key2 = ? and key1 = ?"),
                             {Key.toInt(), g_codice}),
              {tabella}, QStringLiteral("Elimino record "), true);
    return 0;
}

} // namespace

void CancellaPercipiente(int IdRes)
{
    g_idRes = IdRes;
    TUniQuery* q = nullptr;
    try {
        const QString tabella = GetNomeTabella(IdRes, meMessaggio);
        if (tabella.isEmpty())
            return;
        const QString importo = IdRes == ID_RES_SV ? QStringLiteral("svxxx002") : QStringLiteral("stxxx002");
        // the section rows carry the declarant code as stored (e.g. "CF_2"), never the
        // real code: by the real one another declaration's rows would be listed and deleted
        q = EseguiQuery(SQLSelect({QStringLiteral("key2"), importo, QStringLiteral("key1")}) + SQLFrom(tabella)
                            + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale,
                                                          PrgConf.CurrDich.CodFiscEsteso)),
                        false, QString(), false);
        int righe = 0;
        if (q && !q->IsEmpty()) {
            q->First();
            g_codice = q->Fields(2).AsString();
            if (CreaTabellaTemp(q, TABELLA_SELEZIONE, batCopy, false))
                righe = q->RecordCount();
        }
        ChiudiDataSet(q);
        if (righe == 0) {
            ViewMessaggio({QStringLiteral("Nessun percipiente trovato")}, QString(), MSG_KIND_INFORMAZIONE);
            return;
        }
        ExecuteBatchForm(eliminaRiga, true, {}, true, true, false, QString(), QStringLiteral("Elimina percipiente"),
                         true, QStringLiteral("key2"), QStringLiteral("#Selezione"));
        RicompattaElementi(tabella, g_codice);
        UpdateStatusSQ(IdRes, PrgConf.CurrDich.CodFiscEsteso);
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("Selezione da cancellare"), {});
    }
    ChiudiDataSet(q);
}

void ResetCancellaPercipiente()
{
    g_idRes = 0;
    g_codice.clear();
}
