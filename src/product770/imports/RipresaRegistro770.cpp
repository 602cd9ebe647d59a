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
    return IntToStr(n) + QLatin1Char(' ') + QString::fromUtf8(n == 1 ? uno : molti);
}

// The first keys of a list, one a line, and how many more.
QStringList Elencate(const QStringList& chiavi)
{
    QStringList righe;
    for (qsizetype i = 0; i < std::min<qsizetype>(chiavi.size(), PRESENTI_ELENCATI); ++i)
        righe << QStringLiteral("  ") + chiavi[i];
    if (chiavi.size() > PRESENTI_ELENCATI)
        righe << QStringLiteral("  ... e altri %1").arg(chiavi.size() - PRESENTI_ELENCATI);
    return righe;
}

QString NomeTipoErrore(TTipoErrore tipo, int quanti)
{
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
    return TTipoErrore::Altro;
}


void Mostra(TRegistroRipresa& registro, TEsitoRipresaTelematico& esito, const QStringList& righe,
            const QStringList& perRegistro)
{
    registro.Righe(perRegistro);
    registro.Scrivi();
    esito.Registro = registro.Nome();
    ViewMessaggio(righe, TITOLO, MSG_KIND_INFORMAZIONE);
}

TEsitoRipresaTelematico Rifiuta(TRegistroRipresa& registro, TEsitoRipresaTelematico& esito, const TRifiuto& r)
{
    esito.Errore = r.Righe.join(QLatin1Char('\n'));
    Mostra(registro, esito, r.Righe, r.PerRegistro);
    return esito;
}

void Conclusione(TRegistroRipresa& registro, TEsitoRipresaTelematico& esito)
{
    QStringList righe{QStringLiteral("Operazione terminata")};
    QStringList perRegistro{QStringLiteral("Operazione terminata: dichiaranti importati %1").arg(esito.Dichiaranti)};
    bool tagliato = false;
    auto elenco = [&](const QString& titolo, const QStringList& chiavi, bool nelMessaggio) {
        if (chiavi.isEmpty())
            return;
        const QString riga = QStringLiteral("%1: %2").arg(titolo).arg(chiavi.size());
        righe << riga;
        perRegistro << riga;
        for (const QString& k : chiavi)
            perRegistro << QStringLiteral("  ") + k;
        if (!nelMessaggio)
            return;
        righe << Elencate(chiavi);
        tagliato = tagliato || chiavi.size() > PRESENTI_ELENCATI;
    };
    elenco(QStringLiteral("Dichiaranti già presenti con i quadri sostituiti da quelli del file"), esito.Sostituiti,
           false);
    elenco(QStringLiteral("Dichiaranti già presenti e non importati"), esito.Saltati, true);
    elenco(QStringLiteral("Dichiarazioni verificate, non modificate (per sostituirle togliere prima il flag "
                          "Verificata)"),
           esito.Verificate, true);
    elenco(QStringLiteral("Record non importati: il codice fiscale ha più dichiarazioni in archivio, o le sole copie "
                          "estese, e il file non dice a quale vanno"),
           esito.NonAbbinati, true);
    elenco(QStringLiteral("Copie estese create per i codici fiscali con più dichiarazioni nel file"), esito.CopieEstese,
           true);
    registro.Righe(perRegistro);
    if (tagliato)
        if (const QString dove = registro.Dove(QStringLiteral("Gli elenchi completi")); !dove.isEmpty())
            righe << dove;
    Mostra(registro, esito, righe, {});
}

} // namespace ripresa770
