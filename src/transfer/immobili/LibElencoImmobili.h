#pragma once
// The property list of one codice fiscale: the lookup that asks the service and
// stores its answer in tbl_elencoimm, the reader that turns the stored answer into
// an in-memory table of land parcels or buildings, and the commands that copy
// chosen properties into the land and building sections' elements.

#include "database/engine/ListaCampi.h"

#include <QString>
#include <functional>
#include <memory>

class TDataSet;
class TVirtualTable;

enum TTipoElencoImmobili : int { teiFabbricati = 0, teiTerreni = 1 };

class TElencoImmobili {
public:
    struct TTransazione {
        QString Data;
    };
    struct TRichiesta {
        QString UserID, CodiceProdotto, Tipo, Formato, CodiceFiscale;
    };
    struct TRecAccount {
        QString Codice, Qta;
    };
    struct TPaginazione {
        QString NroPag, PagCorrente, NroRigheTot;
    };
    struct TProdotto {
        QString Cd, Fmt;
    };
    struct TInfo {
        TTransazione Transazione;
        TRichiesta Richiesta;
        QString TickedId;
        TRecAccount RecAccount;
        TPaginazione Paginazione;
        TProdotto Prodotto;
    };

    TElencoImmobili();
    virtual ~TElencoImmobili();
    TElencoImmobili(const TElencoImmobili&) = delete;
    TElencoImmobili& operator=(const TElencoImmobili&) = delete;

    TInfo Info;
    TVirtualTable* ListaImmobili = nullptr; // owned
};

// The columns of a list of that kind, in order (38 for buildings, 41 for land).
TListaCampiDef ColonneElencoImmobili(int Tipo);

// Asks the service for the properties of the codice fiscale (asks for the code when
// empty), stores the answer and shows the counts; true when the stored answer holds
// the expected structure. The list is the person's: every routine here reads and
// stores it under the real code (the text before "_") of the code it is given.
bool AggiornaElencoImmobili(const QString& CodiceFiscale);
// The stored properties of the kind, positioned on the first; null when there is no
// stored answer, it cannot be read or holds none of that kind.
std::unique_ptr<TElencoImmobili> GetElencoImmobili(const QString& CodiceFiscale, int Tipo);
bool GetCountElencoImmobili(const QString& CodiceFiscale, int& Terreni, int& Fabbricati);
// Shows the stored properties of the kind (the main window's "Elenco terreni" and
// "Elenco fabbricati"), or says why there are none.
void MostraElencoImmobili(const QString& CodiceFiscale, int Tipo);

// ---- the list into section elements

// The share of possession a titolarità text expresses ("Proprieta' per 1/2": "50");
// empty when none can be read.
QString PercentualeDaTitolarita(const QString& Titolarita);
// A copy of the list whose "Elemento_corrispondente" holds the element (key2) of the
// declarant with the same cadastral identifiers, or "Nuovo"; null on failure. Empty
// and missing values compare alike. The caller closes it (UnlockTabella).
TVirtualTable* CreaElencoImmobiliConElementoCorrispondente(const QString& CodiceFiscale, TDataSet* Lista, int IdRes,
                                                           int Tipo);
// The identifier a new element gets ("TE" or "FB" and seven digits); tests install
// their own, empty puts the program's back.
void SetGeneratoreIdImmobili(std::function<QString(int Tipo)> Generatore);

// Sets the open mask's field of that column; nothing when the mask has none.
void ImpostaCampoMaschera(const QString& NomeCampo, const QString& Valore);

bool AggiornaTerrenoDaRintraccioImmobili(const QString& CodiceFiscale, int KeyElemento, int IdRes);
bool AggiornaFabbricatoDaRintraccioImmobili(const QString& CodiceFiscale, int KeyElemento, int IdRes);
bool AggiungiTerreniDaElencoImmobili(const QString& CodiceFiscale, int KeyElemento, int IdRes,
                                     bool& ElementoCorrenteAggiornato);
bool AggiungiFabbricatiDaElencoImmobili(const QString& CodiceFiscale, int KeyElemento, int IdRes,
                                        bool& ElementoCorrenteAggiornato);
