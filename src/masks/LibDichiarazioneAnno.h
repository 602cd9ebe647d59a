#pragma once
// The helpers every year's declaration program carries: the registry record of one
// subject (AUdati) filled from the single registry, the look-ups and pick lists the
// mask handlers call on the open mask, the amount text of printed forms, the rebuild
// of the sections' compilation states and the one shared wait window.
//
// They live with the masks because the registry mask handlers (here) and every layer
// above (main window, telematic, product) call them; the mask routines they use are
// here too.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// The registry record of one subject; see GetAnagraficaUnica for where each field
// comes from. "gruppo 1" is the primary address (residence or legal seat), "gruppo 2"
// the secondary one (activity place or fiscal domicile).
struct TAUdati {
    QString Codice_Fiscale, Part_iva, Cognome_denominazione, Nome, Datanascita, Luogonascita, Prov_nascita, Sesso;
    QString Telefono, Fax, Cellulare, Email;
    QString Cod_comune_residenza, Cap_residenza, Comune_residenza, Prov_residenza, Ind_residenza;
    QString Cod_com0101_saldo;
    double _per_add0101_saldo = 0;
    QString Cod_com0101_acconto;
    double _per_add0101_acconto = 0;
    QString Tipo_indirizzo_residenza, Parte_indirizz_residenza, N_civico_residenza, Frazione_residenza;
    QString Cod_comune_luogo_attivita, Cap_luogo_attivita, Comune_luogo_attivita, Prov_luogo_attivita,
        Ind_luogo_attivita, Tipo_indirizzo_luogo_attivita, Parte_indirizz_luogo_attivita, N_civico_luogo_attivita,
        Frazione_luogo_attivita;
    QString Cod_comune_sede_Legale, Cap_sede_Legale, Comune_sede_Legale, Prov_sede_Legale, Ind_sede_Legale,
        Tipo_sede_Legale, Parte_sede_Legale, N_civico_sede_Legale, Frazione_sede_Legale;
    QString Cod_comune_domicilio_fiscale, Cap_domicilio_fiscale, Comune_domicilio_fiscale, Prov_domicilio_fiscale,
        Ind_domicilio_fiscale, Tipo_domicilio_fiscale, Parte_domicilio_fiscale, N_civico_domicilio_fiscale,
        Frazione_domicilio_fiscale;
    QString Cod_regione, Cod_attivita, Cod_quadro, Studi, Parametri, Inapplicabilita, Cod_natura_giuridica,
        Liquidazione_Iva, C_separata;
    QString Cf_rappresentante_legale, Cf_estero, Cod_st_estero, St_estero, Contea, Res_estera, Ind_estera;
    QString Cod_comune_gruppo_1, Cap_gruppo_1, Comune_gruppo_1, Prov_gruppo_1, Ind_gruppo_1, Tipo_gruppo_1,
        Parte_ind_gruppo_1, N_civico_gruppo_1, Frazione_gruppo_1;
    QString Cod_comune_gruppo_2, Cap_gruppo_2, Comune_gruppo_2, Prov_gruppo_2, Ind_gruppo_2, Tipo_gruppo_2,
        Parte_ind_gruppo_2, N_civico_gruppo_2, Frazione_gruppo_2;
    QString MatricolaInps, SedeInps, CodCom_Fusione, CodCom_Fusione_Ac;
};

// Emptied and filled by every GetAnagraficaUnica: read it right after the call.
extern TAUdati AUdati;

// True when the single registry (table id 0) has a row for the code. A missing row
// warns (unless the batch export or the "Anagrafica centrale" setting silences it);
// the "Altri dati" fields (table id 500) are filled either way.
bool GetAnagraficaUnica(const QString& CodiceFiscale);

// As GetAnagraficaUnica, without the warning for a missing card: for work that says itself
// what a missing card means.
bool CercaAnagraficaUnica(const QString& CodiceFiscale);

struct TAnticipoAnagrafiche;
// While one lives, GetAnagraficaUnica answers the codes last given to Leggi from their
// cards read a few hundred a statement, instead of a statement a card: for work that reads
// the cards of many subjects one after the other (a telematic supply), which says when
// they are read. Any other code is read on its own as always, and so is a code with
// letters beyond ASCII, which the engines fold each their own way. The last one made
// answers until it goes.
class TAnagraficheAnticipate {
public:
    // Makes the card tables ready for a search by many codes.
    TAnagraficheAnticipate();
    ~TAnagraficheAnticipate();
    TAnagraficheAnticipate(const TAnagraficheAnticipate&) = delete;
    TAnagraficheAnticipate& operator=(const TAnagraficheAnticipate&) = delete;
    // The tables the cards are read ahead from (those the definitions name, made or not):
    // the work that reads them ahead has their writes watched (TLetturaAnticipata).
    static QStringList Tabelle();
    // The cards of the codes, read now in place of those in hand (Aggiungi: in place of those
    // of the same codes, the others kept); false, none in hand, when they could not be read
    // together.
    bool Leggi(const QStringList& Codici, bool Aggiungi = false);
    // The cards in hand go (they may have changed since).
    void Dimentica();
    // From now on only the codes given (folded) are answered from the cards in hand, any other
    // read on its own: the ones the work checked for changes before it asks.
    void SoloPer(const QSet<QString>& Codici);
    // Readings made (tests and benchmarks).
    int Letture() const;

private:
    std::unique_ptr<TAnticipoAnagrafiche> m_anticipo;
    TAnticipoAnagrafiche* m_precedente;
};

// The second column of the first row whose key1 is the code; empty when none.
void GetDescrizioneDaTabella(const QString& NomeTabella, const QString& Codice, QString& Descrizione);
// The whole table in the grid dialog; code and description of the chosen row.
bool VediTabellaAteco(const QString& NomeTabella, QString& Codice, QString& Descrizione);

// An amount text for a printed form: "12" -> "12,00", "12.5" -> "12,50"; other
// numbers unchanged; empty for zero and for what is no number. Independent of the
// process locale.
void FormattaImportoDueDecimali(const QString& Importo, QString& Risultato);

// ---- on the open mask

// Checks the postcode typed against the comuni table and fills comune and province.
void VerificaCapComune(int IdMaskCap, int IdMaskComune, int IdMaskProvincia, bool Silenzioso);
// Birth data from the tax code (IdMaskCodice 0 or less: the current declarant's).
void CompilaDatiNascitaDaCodFisc(int IdMaskCodice, int IdMaskCognome, int IdMaskNome, int IdMaskDataNascita,
                                 int IdMaskSesso, int IdMaskComune, int IdMaskProvincia);
// Picks a row of the table and copies a column (1-based) and, when IdMask2 > 0, the
// next one into the fields.
void VediTabella(const QString& NomeTabella, const QString& Titolo, int IdMask, int NumeroCampo, int IdMask2);
void VediTabella(const QString& NomeTabella, const QString& Titolo, int IdMask, const QString& NomeCampo,
                 int IdMask2);
// Columns of the row found by the key into the fields, pairwise by index.
bool AssegnaCampiDaTabella(const QString& NomeTabella, const QString& CampoChiave, const QVariant& ValoreChiave,
                           const QStringList& NomiCampi, const QList<int>& IdMasks, bool ShowError);

// ---- section states

// After last year's status rows were copied (IdRes 3 only): compiled sections read
// "O", the listed sections (4..99) "V".
void ImpostaStatoSQAnnoPrecedente(int IdRes, const QList<int>& Quadri);
// One section's state recomputed for every declarant (ids 3..99).
void RicostuisciStatusCompletoByIdFile(int IdRes);
// Every section of every declarant; the declarants rebuilt, -1 on a failure (reported).
int RicostuisciStatusCompleto();

// ---- the shared wait window (one at a time)

void MostraMessaggioAttesa(const QString& Messaggio = QString());
void AggiornaMessaggioAttesa(const QString& Messaggio);
void ChiudiMessaggioAttesa();
bool MessaggioAttesaAperto();
