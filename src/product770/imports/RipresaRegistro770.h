#pragma once
// The 770 import's own log, the faults of a refused file counted by kind, and the
// messages that end an import: a refusal, or the closing one with its lists.

#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/Exceptions.h"
#include "product770/imports/RipresaTelematico770.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <vector>

namespace ripresa770 {

inline const QString TITOLO = QStringLiteral("Importazione da file telematico");
inline const QString NESSUN_DATO = QStringLiteral("Nessun dato importato.");
constexpr int ERRORI_ELENCATI = 20;
constexpr int PRESENTI_ELENCATI = 30;

// "1 errore", "3 errori"
QString Quanti(int n, const char* uno, const char* molti);

// The first keys of a list, one a line, and how many more.
QStringList Elencate(const QStringList& chiavi);

// Lines of one run, appended to the import's log file a block at a time.
class TRegistroRipresa {
public:
    explicit TRegistroRipresa(const QString& file) : m_nome(NomeFileLogRipresaTelematico())
    {
        Riga(QStringLiteral("Importazione da file telematico: %1 (utente %2)").arg(file, PrgConf.AppInfo.UserName));
    }
    ~TRegistroRipresa() { Scrivi(); }
    void Riga(const QString& riga)
    {
        if (m_nome.isEmpty() || !m_errore.isEmpty())
            return;
        m_righe << riga;
        if (m_righe.size() >= 1000)
            Scrivi();
    }
    void Righe(const QStringList& righe)
    {
        for (const QString& r : righe)
            Riga(r);
    }
    // What is pending goes to the file; false when the file cannot be written.
    bool Scrivi()
    {
        if (m_nome.isEmpty() || !m_errore.isEmpty() || m_righe.isEmpty())
            return m_errore.isEmpty();
        try {
            AccodaRigheFile(m_nome, RigheLogTimbrate(m_righe));
        } catch (const Exception& e) {
            m_errore = e.message();
        }
        m_righe.clear();
        return m_errore.isEmpty();
    }
    // Where the lines are, once written; empty without a log.
    QString Nome() const { return m_errore.isEmpty() ? m_nome : QString(); }
    // The line of a message that says where everything is, or why it is nowhere.
    QString Dove(const QString& cosa)
    {
        if (m_nome.isEmpty())
            return QString();
        return Scrivi() ? cosa + QStringLiteral(" nel registro dell'importazione: ") + m_nome
                        : QStringLiteral("Registro dell'importazione non scritto: ") + m_errore;
    }

private:
    QString m_nome;
    QStringList m_righe;
    QString m_errore;
};

// ---- what is wrong, named where it is

// The kinds of faults the message counts.
enum class TTipoErrore {
    Struttura,
    ConteggioZ,
    Controllo,
    Modulo,
    CodiceElemento,
    ElementoSconosciuto,
    ImportoNonValido,
    ImportoNegativo,
    ImportoOltre,
    Data,
    Periodo,
    Casella,
    CodiceFiscale,
    Numero,
    TestoLungo,
    ValoreCampo,
    Altro,
};
constexpr int TIPI_ERRORE = int(TTipoErrore::Altro) + 1;

QString NomeTipoErrore(TTipoErrore tipo, int quanti);
// The kind of the reason an element's value is refused for.
TTipoErrore TipoDaMotivo(const QString& motivo);

// Every fault goes to the import's log; the message names the first ones and counts
// them all by kind.
class TErrori {
public:
    explicit TErrori(TRegistroRipresa* registro = nullptr) : m_registro(registro) {}
    void Aggiungi(const QString& riga, TTipoErrore tipo)
    {
        if (m_righe.size() < ERRORI_ELENCATI)
            m_righe << riga;
        if (m_perTipo[size_t(tipo)]++ == 0)
            m_ordineTipi.push_back(tipo);
        ++m_totale;
        if (m_registro)
            m_registro->Riga(riga);
    }
    void Elemento(int record, const QString& codice, const QString& valore, const QString& motivo)
    {
        Aggiungi(Descrizione(record, codice, valore, motivo), TipoDaMotivo(motivo));
    }
    // Where a value is: an element's code, or the positions of a field of record B ("91-113").
    static QString Descrizione(int record, const QString& codice, const QString& valore, const QString& motivo)
    {
        const QString dove = codice.contains(QLatin1Char('-')) ? QStringLiteral("posizioni ") + codice
                                                                 : QStringLiteral("elemento ") + codice;
        return QStringLiteral("Record %1, %2, valore \"%3\": %4").arg(record).arg(dove, valore, motivo);
    }
    bool Vuoto() const { return m_totale == 0; }
    int Totale() const { return m_totale; }
    QStringList Righe() const
    {
        QStringList r = m_righe;
        if (m_totale > m_righe.size())
            r << QStringLiteral("... e altri %1 errori").arg(m_totale - m_righe.size());
        return r;
    }
    // "304 importi fuori limite, 1 conteggio del record Z": the most frequent first, the
    // others in the order they were met.
    QString PerTipo() const
    {
        std::vector<TTipoErrore> tipi = m_ordineTipi;
        std::stable_sort(tipi.begin(), tipi.end(),
                         [&](TTipoErrore a, TTipoErrore b) { return quanti(a) > quanti(b); });
        QStringList parti;
        for (const TTipoErrore t : tipi)
            parti << QStringLiteral("%1 %2").arg(quanti(t)).arg(NomeTipoErrore(t, quanti(t)));
        return parti.join(QStringLiteral(", "));
    }

private:
    int quanti(TTipoErrore t) const { return m_perTipo[size_t(t)]; }

    TRegistroRipresa* m_registro;
    QStringList m_righe;
    int m_totale = 0;
    std::array<int, TIPI_ERRORE> m_perTipo{};
    std::vector<TTipoErrore> m_ordineTipi;
};

// Why an import stops: the lines of the operator's message and those of the import's log.
struct TRifiuto {
    QStringList Righe, PerRegistro;
};
// A refusal whose lines go to the log as they are.
inline TRifiuto Rifiuto(const QStringList& righe)
{
    return {righe, righe};
}

// The outcome goes to the operator's message, to the import's log and to esito, which
// the window shows.
void Mostra(TRegistroRipresa& registro, TEsitoRipresaTelematico& esito, const QStringList& righe,
            const QStringList& perRegistro);
// The import stopped before writing anything: esito says why, so does the message, which
// names the import's log.
TEsitoRipresaTelematico Rifiuta(TRegistroRipresa& registro, TEsitoRipresaTelematico& esito, const TRifiuto& r);
// The end of the writing, in one message: "Operazione terminata", or why the import
// stopped part-way (interruzione, which then goes to esito.Errore); how many declarants
// were written, new and replaced; the lists of what the import left alone or made. The
// message names the first of each list, the log all of them.
void Conclusione(TRegistroRipresa& registro, TEsitoRipresaTelematico& esito, const QString& interruzione = {});

} // namespace ripresa770
