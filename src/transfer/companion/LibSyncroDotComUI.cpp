/*
 * Builds the request records for the companion's windows and sends them over the shared link. Each
 * ApriForm function gets its record from the matching SyncroIn function, passes it to invia, and
 * turns an exception into a log entry and a false return. invia puts the caller's handle in the
 * header, and the link writes the delivery result back into that same header for checking. Nothing
 * is kept here between calls.
 */
#include "transfer/companion/LibSyncroDotComUI.h"

#include "frame/LibFormati.h"
#include "frame/LibMessaggi.h"

namespace {

// A code that SyncroComando does not find goes out with version 0 rather than failing here.
TSyncroIn richiesta(int codice)
{
    TSyncroIn in;
    const TSyncroComando* c = SyncroComando(codice);
    in.Comando = codice;
    in.Versione = c ? c->Versione : 0;
    return in;
}

bool invia(quint32 handle, const TSyncroIn& in, const QString& funzione)
{
    TLinkSyncro& link = LinkSyncro();
    TSyncroHeader h = CreaSyncroHeader(link.IdChiamante(), handle);
    // The result is checked only after a true return: without a delivery there is no Risultato to
    // judge.
    if (!link.Invia(h, in))
        return false;
    return ControllaRisultatoSyncro(h.Risultato, QStringLiteral("Funzione: ") + funzione);
}

} // namespace

TSyncroIn SyncroInAnagrafica(const TDotComUIAnagParam& AnagParam)
{
    TSyncroIn in = richiesta(SYNCRO_APRI_FORM_ANAGRAFICA);
    in.Valore = AnagParam.IdAnagrafica;
    // The tax code serves only when the id is 0: TipoPersona X, TipoCodiceFiscale Y and code ABC
    // give "#TPER=X#TCF=Y#CF=ABC". With another id the code is ignored.
    if (AnagParam.IdAnagrafica == 0 && !AnagParam.CodiceFiscale.isEmpty())
        in.ValoreStr = QStringLiteral("#TPER=") + AnagParam.TipoPersona + QStringLiteral("#TCF=") +
                       AnagParam.TipoCodiceFiscale + QStringLiteral("#CF=") + AnagParam.CodiceFiscale;
    return in;
}

bool SyncroInCredenziali(const TDotComUICredParam& CredParam, TSyncroIn& In)
{
    // In is overwritten before the selection is judged, so after a false return it holds a command
    // and version but no selection value.
    In = richiesta(SYNCRO_APRI_FORM_CREDENZIALI);
    switch (CredParam.Selezione) {
    case scdcCredenziali:
        In.Valore = 100;
        break;
    case scdcCredenziali_Conto:
        In.Valore = 200;
        break;
    case scdcCredenziali_Conto_Telemaco:
        In.Valore = 210;
        break;
    case scdcCredenziali_Conto_Bilancio_XBRL:
        In.Valore = 220;
        break;
    default:
        return false;
    }
    // Only the XBRL selection sends Identificativo; the other three send Caption.
    In.ValoreStr =
        CredParam.Selezione == scdcCredenziali_Conto_Bilancio_XBRL ? CredParam.Identificativo : CredParam.Caption;
    return true;
}

TSyncroIn SyncroInImportazioneDaTelematico()
{
    return richiesta(SYNCRO_APRI_FORM_IMPORTAZIONE_DA_TELEMATICO);
}

bool ApriFormAnagrafica(quint32 Handle, const TDotComUIAnagParam& AnagParam)
{
    try {
        return invia(Handle, SyncroInAnagrafica(AnagParam), QStringLiteral("ApriFormAnagrafica"));
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("ApriFormAnagrafica"),
                              {QStringLiteral("IdAnagrafica: ") + IntToStr(AnagParam.IdAnagrafica),
                               QStringLiteral("Valore str: ") + AnagParam.CodiceFiscale});
        return false;
    }
}

bool ApriFormCredenziali(quint32 Handle, const TDotComUICredParam& CredParam)
{
    try {
        TSyncroIn in;
        if (!SyncroInCredenziali(CredParam, in)) {
            ViewMessaggio(
                {QStringLiteral("Funzione: ApriFormCredenziali"), QStringLiteral("Parametro credenziali non valido")},
                QString(), MSG_KIND_INFORMAZIONE);
            return false;
        }
        return invia(Handle, in, QStringLiteral("ApriFormCredenziali"));
    } catch (...) {
        LogEccezione(QStringLiteral("ApriFormApriFormCredenziali"));
        return false;
    }
}

bool ApriFormImportazioneDaTelematico(quint32 Handle, const QString&)
{
    try {
        return invia(Handle, SyncroInImportazioneDaTelematico(), QStringLiteral("ApriFormImportazioneDaTelematico"));
    } catch (...) {
        LogEccezione(QStringLiteral("ApriFormImportazioneDaTelematico"));
        return false;
    }
}
