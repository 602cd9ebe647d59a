/*
 * Puts the outcome of an import into words, for the operator's message, the log and esito. On the
 * way in, a refused value's reason becomes a kind through TipoDaMotivo, and NomeTipoErrore later
 * names that kind beside its count. On the way out, an import ends through Rifiuta or Conclusione,
 * which build the lines and hand them to Mostra. Both depend on the state of the shared
 * TRegistroRipresa: once a write has failed it drops further lines and gives an empty name, so the
 * log is written before its name is used.
 */
#include "product770/imports/RipresaRegistro770.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/definitions/LibResUtils.h"
#include "database/engine/DataSet.h"
#include "database/engine/LibDBApi.h"
#include "database/engine/LibTransazione.h"
#include "database/engine/UniConnection.h"
#include "database/engine/UniDataSet.h"
#include "database/locks/AttesaBlocchi.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibCentesimi.h"
#include "frame/LibConfig.h"
#include "frame/LibFormati.h"
#include "frame/LibForms.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "frame/LibUtils.h"
#include "masks/LibCodiceFiscale.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"
#include "product770/Tabelle770.h"
#include "product770/sections/Frontespizio770.h"
#include "product770/telematic/Elementi770.h"
#include "product770/telematic/Elementi770Comune.h"
#include "telematic/CreaTelematico.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <span>
#include <utility>

namespace ripresa770 {

// "1 errore", "3 errori"
QString Quanti(int n, const char* uno, const char* molti)
{
    // Only 1 takes the singular: 0 gives the plural, as in "0 errori".
    return IntToStr(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? uno : molti);
}

// The first keys of a list, one a line, and how many more.
QStringList Elencate(const QStringList& chiavi)
{
    // With 32 keys this gives 31 lines: the first 30 keys, then "... e altri 2". With exactly 30
    // there is no closing line.
    QStringList righe;
    for (qsizetype i = 0; i < std::min<qsizetype>(chiavi.size(), PRESENTI_ELENCATI); ++i)
        righe << QStringLiteral("  ") + chiavi[i];
    if (chiavi.size() > PRESENTI_ELENCATI)
        righe << QStringLiteral("  ... e altri %1").arg(chiavi.size() - PRESENTI_ELENCATI);
    return righe;
}

QString NomeTipoErrore(TTipoErrore tipo, int quanti)
{
    // Indexed by the value of TTipoErrore, so the rows must stay in the order of the enum. A kind
    // added there without a row here still compiles, because the array fills up with null
    // pointers, and every name after the gap shifts.
    static const std::array<std::pair<const char*, const char*>, TIPI_ERRORE> nomi{{
        {"errore nella struttura del file", "errori nella struttura del file"},
        {"conteggio del record Z", "conteggi del record Z"},
        {"carattere di controllo", "caratteri di controllo"},
        {"numero di modulo non valido", "numeri di modulo non validi"},
        {"codice di elemento non valido", "codici di elemento non validi"},
        {"elemento sconosciuto", "elementi sconosciuti"},
        {"importo non valido", "importi non validi"},
        {"importo negativo", "importi negativi"},
        {"importo fuori limite", "importi fuori limite"},
        {"data non valida", "date non valide"},
        {"periodo non valido", "periodi non validi"},
        {"casella non valida", "caselle non valide"},
        {"codice fiscale non valido", "codici fiscali non validi"},
        {"numero non valido", "numeri non validi"},
        {"testo troppo lungo", "testi troppo lunghi"},
        {"valore non valido per la sua colonna", "valori non validi per la loro colonna"},
        {"altro errore", "altri errori"},
    }};
    const auto& [uno, piu] = nomi[size_t(tipo)];
    return QString::fromUtf8(quanti == 1 ? uno : piu);
}

// The kind of the reason an element's value is refused for.
TTipoErrore TipoDaMotivo(const QString& motivo)
{
    // Matched on how the reason begins, so these texts are tied to the wording of whoever writes
    // the reason: "testo di 30 caratteri, il campo ..." from TRipresa::imposta is counted as
    // TestoLungo. Rewording a reason there without changing it here moves its faults to Altro. No
    // entry is the beginning of another, so their order does not matter.
    static const std::pair<const char*, TTipoErrore> inizi[] = {
        {"importo negativo", TTipoErrore::ImportoNegativo},
        {"importo oltre", TTipoErrore::ImportoOltre},
        {"importo non valido", TTipoErrore::ImportoNonValido},
        {"data non valida", TTipoErrore::Data},
        {"periodo non valido", TTipoErrore::Periodo},
        {"casella non valida", TTipoErrore::Casella},
        {"codice fiscale", TTipoErrore::CodiceFiscale},
        {"numero non valido", TTipoErrore::Numero},
        {"codice elemento", TTipoErrore::CodiceElemento},
        {"elemento", TTipoErrore::ElementoSconosciuto},
        {"testo di", TTipoErrore::TestoLungo},
        {"valore non valido per il campo", TTipoErrore::ValoreCampo},
    };
    for (const auto& [inizio, tipo] : inizi)
        if (motivo.startsWith(QLatin1String(inizio)))
            return tipo;
    // An unknown reason is still counted, so the total and the counts by kind agree.
    return TTipoErrore::Altro;
}


void Mostra(TRegistroRipresa& registro, TEsitoRipresaTelematico& esito, const QStringList& righe,
            const QStringList& perRegistro)
{
    registro.Righe(perRegistro);
    // Written before Nome() is read: a failed write empties the name, and esito.Registro then
    // stays empty instead of pointing to a log that lacks these lines.
    registro.Scrivi();
    esito.Registro = registro.Nome();
    ViewMessaggio(righe, TITOLO, MSG_KIND_INFORMAZIONE);
}

TEsitoRipresaTelematico Rifiuta(TRegistroRipresa& registro, TEsitoRipresaTelematico& esito, const TRifiuto& r)
{
    // The line about the log is added below only when the refusal does not name the log already.
    // Dove writes the pending lines first, so it can answer with the reason of a failed write. In
    // that case Nome() is empty, and it is tested on its own because every text contains the empty
    // string, which would hide that reason.
    QStringList righe = r.Righe;
    // every message that ends an import says where its log is
    if (const QString dove = registro.Dove(QStringLiteral("Annotato"));
        !dove.isEmpty() && (registro.Nome().isEmpty() || !righe.join(QLatin1Char('\n')).contains(registro.Nome())))
        righe << dove;
    esito.Errore = righe.join(QLatin1Char('\n'));
    Mostra(registro, esito, righe, r.PerRegistro);
    return esito;
}

// Expects the counts and lists of esito to be final. Two texts grow side by side: righe for the
// message, with shortened lists, and perRegistro for the log, with whole ones.
void Conclusione(TRegistroRipresa& registro, TEsitoRipresaTelematico& esito, const QString& interruzione)
{
    const QString inizio = interruzione.isEmpty() ? QStringLiteral("Operazione terminata") : interruzione;
    QStringList righe{inizio};
    QString conteggio;
    if (esito.Dichiaranti == 0) {
        conteggio = interruzione.isEmpty() ? QStringLiteral("Nessun dichiarante importato.")
                                           : QStringLiteral("Nessun dichiarante importato prima dell'interruzione.");
    } else {
        QStringList parti;
        // Dichiaranti counts new and replaced together: 5 with 2 new reads "5 (2 nuovi, 3 già
        // presenti con i quadri sostituiti)". A part that is zero is left out of the brackets.
        const int sostituiti = esito.Dichiaranti - esito.Nuovi;
        if (esito.Nuovi > 0)
            parti << Quanti(esito.Nuovi, "nuovo", "nuovi");
        if (sostituiti > 0)
            parti << Quanti(sostituiti, "già presente con i quadri sostituiti", "già presenti con i quadri sostituiti");
        conteggio = (interruzione.isEmpty() ? QStringLiteral("Dichiaranti importati: %1 (%2)")
                                            : QStringLiteral("Dichiaranti importati prima dell'interruzione: %1 (%2)"))
                        .arg(esito.Dichiaranti)
                        .arg(parti.join(QStringLiteral(", ")));
    }
    righe << conteggio;
    QStringList perRegistro{inizio, conteggio};
    bool tagliato = false;
    // An empty list leaves no trace in either text. The title with its count goes to both, the
    // keys all go to the log, and the message gets the first ones only when nelMessaggio is true.
    auto elenco = [&](const QString& titolo, const QStringList& voci, bool nelMessaggio) {
        if (voci.isEmpty())
            return;
        const QString riga = QStringLiteral("%1: %2").arg(titolo).arg(voci.size());
        righe << riga;
        perRegistro << riga;
        for (const QString& k : voci)
            perRegistro << QStringLiteral("  ") + k;
        if (!nelMessaggio)
            return;
        righe << Elencate(voci);
        // Stays true once one list has been cut, and later chooses the wording that sends the
        // operator to the log for the complete lists.
        tagliato = tagliato || voci.size() > PRESENTI_ELENCATI;
    };
    // The replaced declarants are only counted in the message. Their names go to the log, and a
    // long list of them does not set tagliato.
    elenco(QStringLiteral("Dichiaranti già presenti con i quadri sostituiti da quelli del file"), esito.Sostituiti,
           false);
    elenco(QStringLiteral("Dichiaranti già presenti e non importati"), esito.Saltati, true);
    elenco(QStringLiteral("Dichiarazioni verificate, non modificate (per sostituirle togliere prima il flag "
                          "Verificata)"),
           esito.Verificate, true);
    elenco(QStringLiteral("Codici fiscali non importati: il file non dice a quale delle loro dichiarazioni in "
                          "archivio vanno i record"),
           esito.CodiciNonAbbinati, true);
    elenco(QStringLiteral("Copie estese create per i codici fiscali con più dichiarazioni nel file"), esito.CopieEstese,
           true);
    elenco(QStringLiteral("Dichiaranti importati senza i dati dell'anagrafica unica, da completare prima della "
                          "generazione del file telematico"),
           esito.SenzaAnagrafica, true);
    // The lines are handed over before Dove is called, since Dove writes what is pending and
    // reports whether that worked. Mostra then gets an empty list for the log, or every line would
    // appear there twice.
    registro.Righe(perRegistro);
    if (const QString dove = registro.Dove(tagliato ? QStringLiteral("Gli elenchi completi") : QStringLiteral("Il dettaglio"));
        !dove.isEmpty())
        righe << dove;
    // Errore is filled only for an interrupted import, and holds the whole message, counts and
    // lists included. After a normal end it is left as it was.
    if (!interruzione.isEmpty())
        esito.Errore = righe.join(QLatin1Char('\n'));
    Mostra(registro, esito, righe, {});
}

} // namespace ripresa770
