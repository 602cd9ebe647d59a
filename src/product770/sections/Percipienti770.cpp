// "Cancella ST" and "Cancella SV": the current declarant's rows of the section picked
// in the batch window and deleted once the operator confirms, the rest renumbered, and
// how many went said. A verified declaration is read-only for them.

#include "product770/Prg770.h"

#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/definitions/LibResUtils.h"
#include "database/schema/LibSchemaTabelle.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "mainwindow/LibBatchForm.h"
#include "product770/sections/Quadri770.h"

namespace {

// The batch runner hands its step only the row's key: the table and the declarant
// code travel here.
int g_idRes = 0;
// Taken from key1 of the first row listed; the delete, the recount and the renumbering all filter
// by it, so they stay on the same declarant.
QString g_codice;
// The operator confirmed the run in progress (asked at its first row).
bool g_confermato = false;

const QString TABELLA_SELEZIONE = QStringLiteral("#selezione");

// An id other than SV reads as ST, so a third section sent through here would carry the wrong name
// in the messages.
QString nomeQuadro(int IdRes)
{
    return IdRes == ID_RES_SV ? QStringLiteral("SV") : QStringLiteral("ST");
}

int contaRighe(const QString& tabella, const QString& codice)
{
    return SQLGetCount(tabella, QStringLiteral("key2"), SQLCondizioneTesto(QStringLiteral("key1"), opUguale, codice), 0)
        .toInt();
}

// The question comes once, at the first row: a Yes is kept in g_confermato and later rows go
// straight to the delete, while another answer returns -1 with the row untouched.
int eliminaRiga(TParamsEventBatchForm& Params)
{
    if (!g_confermato) {
        const int selezionati = RigheSelezionateBatch(Params);
        if (ViewQueryMessaggioRigheSemplice(
                {QStringLiteral("Eliminare ") + IntToStr(selezionati)
                     + (selezionati == 1 ? QStringLiteral(" percipiente") : QStringLiteral(" percipienti"))
                     + QStringLiteral(" del quadro ") + nomeQuadro(g_idRes) + QStringLiteral(" di ") + g_codice
                     + QLatin1Char('?'),
                 QStringLiteral("Le righe eliminate non potranno essere recuperate.")},
                QString(), MSG_KIND_CONFERMA, {BTN_SI, BTN_NO}, BTN_NO)
            != MR_YES)
            return -1;
        g_confermato = true;
    }
    const QString& Key = Params.Key;
    const QString tabella = GetNomeTabella(g_idRes, meMessaggio);
    if (tabella.isEmpty())
        return 0;
    // key2 numbers the rows within one declarant, so the same number can belong to another's row:
    // key1 must stay in the condition. The values are bound as parameters; a table name cannot be,
    // so it is joined into the text.
    EseguiSQL(TIstruzioneSQL(QStringLiteral("delete from ") + tabella + QStringLiteral(" where key2 = ? and key1 = ?"),
                             {Key.toInt(), g_codice}),
              {tabella}, QStringLiteral("Elimino record "), true);
    return 0;
}

} // namespace

void CancellaPercipiente(int IdRes)
{
    g_idRes = IdRes;
    // A Yes left over from an earlier run would let this one delete without asking.
    g_confermato = false;
    TUniQuery* q = nullptr;
    try {
        const QString tabella = GetNomeTabella(IdRes, meMessaggio);
        if (tabella.isEmpty())
            return;
        if (IsDichiarazioneVerificata(PrgConf.CurrDich.CodFiscEsteso)) {
            ViewMessaggio({QStringLiteral("Quadro ") + nomeQuadro(IdRes) + QStringLiteral(" di sola consultazione:"),
                           QStringLiteral("la dichiarazione è verificata, nessun percipiente è stato eliminato."),
                           QString(), QStringLiteral("Per riattivare il quadro agire sul flag di Verificata")},
                          QString(), MSG_KIND_INFORMAZIONE);
            return;
        }
        // Only this column's name depends on the section. The order of the select matters too:
        // Fields(2) below is key1.
        const QString importo = IdRes == ID_RES_SV ? QStringLiteral("svxxx002") : QStringLiteral("stxxx002");
        // the section rows carry the declarant code as stored (e.g. "CF_2"), never the
        // real code: by the real one another declaration's rows would be listed and deleted
        q = EseguiQuery(SQLSelect({QStringLiteral("key2"), importo, QStringLiteral("key1")}) + SQLFrom(tabella)
                            + SQLWhere(SQLCondizioneTesto(QStringLiteral("key1"), opUguale,
                                                          PrgConf.CurrDich.CodFiscEsteso)),
                        false, QString(), false);
        // Stays 0 when the query gives no dataset, finds no rows or the temporary table cannot be
        // made; the three cases end in the same message, and the batch window is not opened.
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
        ExecuteBatchFormParams(nullptr, eliminaRiga, {}, true, true, false, QString(),
                               QStringLiteral("Elimina percipiente"), true, QStringLiteral("key2"),
                               QStringLiteral("#Selezione"), {}, true);
        // The deletions are worked out by difference: 5 rows listed and 3 left give 2. Rows are
        // therefore counted again only after the batch has returned.
        const int eliminate = righe - contaRighe(tabella, g_codice);
        // Runs even when the operator declined, as does the status update below; only the closing
        // summary depends on g_confermato.
        RicompattaElementi(tabella, g_codice);
        UpdateStatusSQ(IdRes, PrgConf.CurrDich.CodFiscEsteso);
        if (g_confermato)
            ViewMessaggio({eliminate == 1 ? QStringLiteral("Eliminato 1 percipiente del quadro ") + nomeQuadro(IdRes)
                                          : QStringLiteral("Eliminati ") + IntToStr(eliminate)
                                                + QStringLiteral(" percipienti del quadro ") + nomeQuadro(IdRes),
                           QStringLiteral("Percipienti rimasti: ") + IntToStr(righe - eliminate)},
                          QString(), MSG_KIND_INFORMAZIONE);
    } catch (...) {
        // An exception ends here in the log, and the close below still runs because q is declared
        // outside the try.
        LogEccezioneParametri(QStringLiteral("Selezione da cancellare"), {});
    }
    ChiudiDataSet(q);
}

// Puts the values shared with eliminaRiga back to their starting state: no table, no consent, no
// declarant.
void ResetCancellaPercipiente()
{
    g_idRes = 0;
    g_confermato = false;
    g_codice.clear();
}
