/*
 * Lays out a registry record as one fixed-width text line from a single table of column names and
 * widths. Start positions are summed from the widths, and the field definitions, the name lookup
 * and the line builder read the resulting list. Values are matched to columns by position, so the
 * table's order is part of the format.
 */
#include "transfer/porting/LibTracciatoAnagrafica.h"

namespace {
// A changed width moves the columns after it, and LUNGHEZZA_RIGA_ANAGRAFICA in the header must
// then be adjusted by hand, because nothing computes it from this table.
struct TDefinizione {
    const char* Nome;
    int Larghezza;
};
// Start positions follow from the widths.
constexpr TDefinizione DEFINIZIONI[] = {
    {"Filler1", 3}, {"CodiceFiscale", 16}, {"Subcodice", 1}, {"CodiceDitta", 12}, {"PartitaIva", 11},
    {"TipoSoggetto", 1}, {"Statistico1", 3}, {"Statistico2", 3}, {"Statistico3", 3}, {"PosizioneArchivio", 10},
    {"RagioneSociale", 60}, {"DenominaSociale", 60}, {"StatoEstero", 25}, {"CodiceStato", 3},
    {"IdentificativoEstero", 20}, {"Email", 50}, {"Cognome", 20}, {"Nome", 20}, {"Sesso", 1},
    {"DataNascita", 8}, {"CodComNascita", 4}, {"ComuneNascita", 28}, {"ProvNascita", 2},
    {"DataVarResidenza", 8}, {"Cittadinanza", 3}, {"CodComResidenza", 4}, {"ComuneResidenza", 28},
    {"CapResidenza", 5}, {"ProvResidenza", 2}, {"IndirizzoResidenza", 30}, {"PrefTelefono1", 4},
    {"Telefono1", 11}, {"PrefTelefono2", 4}, {"Telefono2", 11}, {"PrefFax", 4}, {"Fax", 11}, {"Telex", 22},
    {"CategoriaIVS", 1}, {"PosizioneSSN", 20}, {"CodiceAziendaINPS", 13}, {"Qualifica", 2}, {"StatoCivile", 1},
    {"CodiceFiscaleConiuge", 16}, {"CognomeNomeConiuge", 30}, {"DataLimCap", 8}, {"StatoMinore", 1},
    {"CodiceSedeINPS", 4}, {"DescriSedeINPS", 40}, {"SL_CodCom", 4}, {"SL_Comune", 28}, {"SL_Provincia", 2},
    {"SL_Indirizzo", 30}, {"SL_Cap", 5}, {"SL_PrefTelefono1", 4}, {"SL_Telefono1", 11}, {"SL_PrefTelefono2", 4},
    {"SL_Telefono2", 11}, {"SL_PrefFax", 4}, {"SL_Fax", 11}, {"SL_Telex", 22}, {"DF_CodCom", 4},
    {"DF_Comune", 28}, {"DF_Provincia", 2}, {"DF_Indirizzo", 30}, {"DF_Cap", 5}, {"DF_PrefTelefono1", 4},
    {"DF_Telefono1", 11}, {"DF_PrefTelefono2", 4}, {"DF_Telefono2", 11}, {"DF_PrefFax", 4}, {"DF_Fax", 11},
    {"DF_Telex", 22}, {"IC_CodCom", 4}, {"IC_Comune", 28}, {"IC_Provincia", 2}, {"IC_Indirizzo", 30},
    {"IC_Cap", 5}, {"IC_PrefTelefono1", 4}, {"IC_Telefono1", 11}, {"IC_PrefTelefono2", 4}, {"IC_Telefono2", 11},
    {"IC_PrefFax", 4}, {"IC_Fax", 11}, {"IC_Chiedere", 30}, {"Note1", 76}, {"Note2", 76}, {"Note3", 76},
    {"Note4", 76}, {"TipoDitta", 1}, {"CodiceRegione", 2}, {"DataVarDatiAnagra", 8}, {"CessataAttivita", 1},
    {"CodiceISO", 2}, {"PI_Estero", 12},
};
} // namespace

const QVector<TColonnaTracciato>& TracciatoAnagrafica()
{
    // Built once, on the first call, then shared by reference. The names are string literals, so
    // the stored pointers stay valid.
    static const QVector<TColonnaTracciato> colonne = [] {
        QVector<TColonnaTracciato> c;
        // Positions count from 1: Filler1 takes 1 to 3, so CodiceFiscale starts at 4 and, being 16
        // wide, puts Subcodice at 20.
        int inizio = 1;
        for (const TDefinizione& d : DEFINIZIONI) {
            c.append({d.Nome, inizio, d.Larghezza});
            inizio += d.Larghezza;
        }
        return c;
    }();
    return colonne;
}

QVector<TCampoDef> CampiTracciatoAnagrafica()
{
    QVector<TCampoDef> campi;
    for (const TColonnaTracciato& c : TracciatoAnagrafica())
        campi.append({QString::fromLatin1(c.Nome), tcText, c.Larghezza});
    return campi;
}

int IndiceColonnaTracciato(const QString& Nome)
{
    const auto& colonne = TracciatoAnagrafica();
    for (int i = 0; i < colonne.size(); ++i)
        if (Nome.compare(QLatin1String(colonne[i].Nome), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString CampoFisso(const QString& Valore, int Larghezza)
{
    // leftJustified pads but does not cut here, so left has to come first: "ROMA" in width 2 gives
    // "RO", and "RM" in width 4 gets two blanks.
    return Valore.left(Larghezza).leftJustified(Larghezza, QLatin1Char(' '));
}

QString RigaTracciatoAnagrafica(const QStringList& Valori)
{
    QString riga;
    riga.reserve(LUNGHEZZA_RIGA_ANAGRAFICA);
    const auto& colonne = TracciatoAnagrafica();
    // The loop runs over the columns, not the values: a short list leaves blank fields of full
    // width, and surplus values are ignored.
    for (int i = 0; i < colonne.size(); ++i)
        riga += CampoFisso(i < Valori.size() ? Valori[i] : QString(), colonne[i].Larghezza);
    return riga;
}
