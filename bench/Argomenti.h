#pragma once
// What a benchmark program takes on its command line and from its environment, read
// strictly and all at once, before any work: an option it does not know, a value that
// does not read as asked or one given twice ends the program with the usage line and 2.
// A run on values it did not ask for would print figures of other work.
//
// Options come as "--name VALUE" or "--name=VALUE"; an environment variable set empty
// counts as not set.

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace argomenti {

class TArgomenti {
public:
    // programma: the name in the messages; uso: what follows it in the usage line.
    TArgomenti(QString programma, QString uso) : m_programma(std::move(programma)), m_uso(std::move(uso)) {}

    // A whole number from minimo to massimo.
    TArgomenti& Intero(const QString& nome, int& valore, int minimo, int massimo = std::numeric_limits<int>::max())
    {
        m_opzioni.push_back({nome, [&valore, minimo, massimo](const QString& testo, QString& errore) {
                                 return LeggiIntero(testo, minimo, massimo, valore, errore);
                             }});
        return *this;
    }
    // One of the values given, written as given.
    TArgomenti& Scelta(const QString& nome, int& valore, const QList<int>& ammessi)
    {
        QStringList testi;
        for (const int a : ammessi)
            testi << QString::number(a);
        m_opzioni.push_back({nome, [&valore, testi](const QString& testo, QString& errore) {
                                 if (!TraGliAmmessi(testo, testi, errore))
                                     return false;
                                 valore = testo.toInt();
                                 return true;
                             }});
        return *this;
    }
    TArgomenti& Scelta(const QString& nome, QString& valore, const QStringList& ammessi)
    {
        m_opzioni.push_back({nome, [&valore, ammessi](const QString& testo, QString& errore) {
                                 if (!TraGliAmmessi(testo, ammessi, errore))
                                     return false;
                                 valore = testo;
                                 return true;
                             }});
        return *this;
    }
    // Any text but an empty one.
    TArgomenti& Testo(const QString& nome, QString& valore)
    {
        m_opzioni.push_back({nome, [&valore](const QString& testo, QString& errore) {
                                 if (testo.isEmpty()) {
                                     errore = QStringLiteral("manca il valore");
                                     return false;
                                 }
                                 valore = testo;
                                 return true;
                             }});
        return *this;
    }
    // An environment variable holding a whole number from minimo to massimo; valore is
    // left as it is when the variable is not set.
    TArgomenti& AmbienteIntero(const QString& variabile, int& valore, int minimo,
                               int massimo = std::numeric_limits<int>::max())
    {
        m_ambiente.push_back({variabile, [&valore, minimo, massimo](const QString& testo, QString& errore) {
                                  return LeggiIntero(testo, minimo, massimo, valore, errore);
                              }});
        return *this;
    }
    // An environment variable holding whole numbers from minimo up, separated by commas,
    // none twice.
    TArgomenti& AmbienteElenco(const QString& variabile, QList<int>& valori, int minimo)
    {
        m_ambiente.push_back({variabile, [&valori, minimo](const QString& testo, QString& errore) {
                                  QList<int> letti;
                                  for (const QString& parte : testo.split(QLatin1Char(','))) {
                                      int n = 0;
                                      if (!LeggiIntero(parte.trimmed(), minimo, std::numeric_limits<int>::max(), n, errore))
                                          return false;
                                      if (letti.contains(n)) {
                                          errore = QStringLiteral("%1 ripetuto").arg(n);
                                          return false;
                                      }
                                      letti << n;
                                  }
                                  valori = letti;
                                  return true;
                              }});
        return *this;
    }
    // Arguments starting with prefisso, as they stand, for the library that reads them
    // (which must refuse what it does not take).
    TArgomenti& Oltre(const QString& prefisso, QStringList& argomenti)
    {
        m_prefissoOltre = prefisso;
        m_oltre = &argomenti;
        return *this;
    }
    // The PostgreSQL server of the run, when DZ_PG_PORT names one.
    TArgomenti& ServerPostgreSQL()
    {
        m_ambiente.push_back({QStringLiteral("DZ_PG_PORT"), [](const QString& testo, QString& errore) {
                                  int porta = 0;
                                  return LeggiIntero(testo, 1, 65535, porta, errore);
                              }});
        return *this;
    }

    // Why the arguments (without the program's name) or the environment were refused;
    // empty when everything reads as asked. "--help" sets Aiuto instead.
    QString Leggi(const QStringList& argomenti,
                  const QProcessEnvironment& ambiente = QProcessEnvironment::systemEnvironment())
    {
        QStringList dati;
        for (qsizetype i = 0; i < argomenti.size(); ++i) {
            const QString& a = argomenti[i];
            if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
                Aiuto = true;
                continue;
            }
            if (m_oltre && a.startsWith(m_prefissoOltre)) {
                *m_oltre << a;
                continue;
            }
            const qsizetype uguale = a.indexOf(QLatin1Char('='));
            const QString nome = a.startsWith(QLatin1String("--")) && uguale > 0 ? a.left(uguale) : a;
            const auto o = std::find_if(m_opzioni.begin(), m_opzioni.end(), [&nome](const TVoce& v) { return v.nome == nome; });
            if (o == m_opzioni.end())
                return a.startsWith(QLatin1Char('-')) ? QStringLiteral("opzione sconosciuta: %1").arg(nome)
                                                      : QStringLiteral("argomento inatteso: %1").arg(a);
            if (dati.contains(nome))
                return QStringLiteral("%1 data due volte").arg(nome);
            dati << nome;
            QString valore;
            if (uguale > 0 && nome != a)
                valore = a.mid(uguale + 1);
            else if (i + 1 < argomenti.size())
                valore = argomenti[++i];
            else
                return QStringLiteral("%1: manca il valore").arg(nome);
            QString errore;
            if (!o->leggi(valore, errore))
                return nome + QStringLiteral(": ") + errore;
        }
        for (const TVoce& v : m_ambiente) {
            const QString testo = ambiente.value(v.nome);
            QString errore;
            if (!testo.isEmpty() && !v.leggi(testo, errore))
                return v.nome + QStringLiteral(": ") + errore;
        }
        return QString();
    }

    QString Uso() const
    {
        return QStringLiteral("uso: ") + m_programma + (m_uso.isEmpty() ? QString() : QLatin1Char(' ') + m_uso);
    }

    // As Leggi on the program's own arguments, from the first; a refusal ends the program
    // with 2, "--help" with 0, each after the usage line.
    void LeggiOEsci(int argc, char** argv, int primo = 1)
    {
        QStringList a;
        for (int i = primo; i < argc; ++i)
            a << QString::fromLocal8Bit(argv[i]);
        const QString errore = Leggi(a);
        if (!errore.isEmpty())
            Rifiuta(errore);
        if (Aiuto) {
            std::printf("%s\n", qPrintable(Uso()));
            std::exit(0);
        }
    }
    // The refusal of something the program was given: the reason, the usage line, 2.
    [[noreturn]] void Rifiuta(const QString& errore) const
    {
        std::fprintf(stderr, "%s: %s\n%s\n", qPrintable(m_programma), qPrintable(errore), qPrintable(Uso()));
        std::exit(2);
    }

    bool Aiuto = false;

private:
    struct TVoce {
        QString nome;
        std::function<bool(const QString&, QString&)> leggi;
    };

    static bool TraGliAmmessi(const QString& testo, const QStringList& ammessi, QString& errore)
    {
        if (ammessi.contains(testo))
            return true;
        errore = QStringLiteral("\"%1\" non è uno di %2").arg(testo, ammessi.join(QStringLiteral(", ")));
        return false;
    }

    static bool LeggiIntero(const QString& testo, int minimo, int massimo, int& valore, QString& errore)
    {
        bool ok = false;
        const int n = testo.toInt(&ok);
        if (!ok || n < minimo || n > massimo) {
            errore = massimo == std::numeric_limits<int>::max()
                         ? QStringLiteral("\"%1\" non è un numero intero da %2 in su").arg(testo).arg(minimo)
                         : QStringLiteral("\"%1\" non è un numero intero da %2 a %3").arg(testo).arg(minimo).arg(massimo);
            return false;
        }
        valore = n;
        return true;
    }

    QString m_programma;
    QString m_uso;
    std::vector<TVoce> m_opzioni;
    std::vector<TVoce> m_ambiente;
    QString m_prefissoOltre;
    QStringList* m_oltre = nullptr;
};

} // namespace argomenti
