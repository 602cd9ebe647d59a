#include "database/schema/LibImportaTabella.h"

#include "database/engine/DBError.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibDBKey.h"
#include "database/engine/LibTransazione.h"
#include "frame/LibMessaggi.h"
#include "platform/EventGuard.h"

namespace {

// A refusal that is not the row's: the database cannot keep any write now.
bool ScritturaImpossibile(const EDatabaseError& e)
{
    return e.kind() == TTipoErroreDB::DiscoPieno || e.kind() == TTipoErroreDB::Connessione;
}

} // namespace

TEsitoImportaTabella ImportaRigheTabella(TDataSet& Origine, const QString& NomeTabella, const TImportaTabella& Opzioni)
{
    TEsitoImportaTabella esito;
    const auto scelta = [&Opzioni, &Origine] { return !Opzioni.Scelta || Opzioni.Scelta(Origine); };
    Origine.SetFiltered(false);
    for (Origine.First(); !Origine.Eof(); Origine.Next())
        if (scelta())
            ++esito.Totale;

    TUniTable* dest = ApriTabella(NomeTabella, Opzioni.InfoLock, true, true, true, true);
    if (!dest)
        return esito;
    TTransazione transazione;
    try {
        if (!transazione.Inizia()) {
            esito.Stato = TStatoImportaTabella::Fallita;
            UnlockTabella(dest);
            return esito;
        }
        const bool sostituisci = Opzioni.Modo == TModoImportaTabella::Sostituisci;
        const bool conKey2 = dest->FindField(QStringLiteral("key2")) != nullptr;
        TField* primo = Origine.FieldCount() > 0 ? &Origine.Fields(0) : nullptr;
        TField* key2 = Origine.FindField(QStringLiteral("key2"));
        bool fallita = false;
        bool rinuncia = false;
        int fatti = 0;
        for (Origine.First(); !Origine.Eof() && !fallita && !rinuncia; Origine.Next()) {
            if (!scelta())
                continue;
            ++fatti;
            if (Opzioni.Avanzamento && fatti % 50 == 0)
                Opzioni.Avanzamento(fatti, esito.Totale);
            if (sostituisci) {
                const QString key1 = primo ? primo->AsString().trimmed() : QString();
                if (key1.isEmpty()) {
                    ++esito.SenzaChiave;
                    continue;
                }
                const bool trovato =
                    conKey2 && key2
                        ? dest->Locate(QStringLiteral("key1;key2"), QVariantList{key1, key2->Value()}, loCaseInsensitive)
                        : dest->Locate(QStringLiteral("key1"), key1, loCaseInsensitive);
                trovato ? dest->Edit() : dest->Append();
            } else {
                dest->Append();
            }
            try {
                CopiaValoriRecord(&Origine, dest, false);
                dest->Post();
                ++esito.Importati;
            } catch (...) {
                if (IsSilentAbort(std::current_exception()))
                    throw;
                dest->Cancel();
                bool generale = !UniDB || !UniDB->InTransazione(); // the engine undid the transaction itself
                try {
                    throw;
                } catch (const EDatabaseError& e) {
                    generale = generale || ScritturaImpossibile(e);
                    if (generale)
                        esito.Errore = e.message();
                } catch (...) {
                }
                if (generale) {
                    LogEccezioneParametri(Opzioni.Routine, Opzioni.Parametri);
                    fallita = true;
                } else {
                    ++esito.Rifiutati;
                    rinuncia = Opzioni.RigaRifiutata && !Opzioni.RigaRifiutata();
                }
            }
        }
        if (fallita)
            esito.Stato = TStatoImportaTabella::Fallita;
        else if (rinuncia)
            esito.Stato = TStatoImportaTabella::Rinuncia;
        else
            esito.Stato = transazione.Consolida() ? TStatoImportaTabella::Consolidata : TStatoImportaTabella::Fallita;
    } catch (...) {
        transazione.Fine();
        UnlockTabella(dest);
        throw;
    }
    transazione.Fine();
    UnlockTabella(dest);
    if (esito.Stato != TStatoImportaTabella::Consolidata)
        esito.Importati = 0;
    return esito;
}
