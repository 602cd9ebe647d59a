#pragma once
// Read-only access to the other vendor's Firebird archives through Qt's InterBase
// driver. Only single "select" statements run: the archives belong to another program
// and are never written. Rows are fetched whole and read forward once.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The rows of one statement, held in memory.
class TQueryFirebird {
public:
    int RecordCount() const { return int(Righe.size()); }
    void First() { Posizione = 0; }
    void Next() { ++Posizione; }
    bool Eof() const { return Posizione >= Righe.size(); }
    int IndiceCampo(const QString& Nome) const; // -1 when missing (case ignored)

    QStringList Campi;
    QVector<QVector<QVariant>> Righe;
    int Posizione = 0;
};

class TFirebird {
public:
    TFirebird();
    ~TFirebird();
    TFirebird(const TFirebird&) = delete;
    TFirebird& operator=(const TFirebird&) = delete;

    // Server: a host name or address, optionally followed by "/" and the port
    // ("127.0.0.1/3051"); "Localhost" is this machine.
    bool Connetti(const QString& Server, const QString& Database);
    void Disconnetti();
    bool Connesso() const { return FConnesso; }

    // nullptr on failure (reported unless Silenzioso) and for any statement other than
    // one "select"; the caller frees it with ChiudiQuery.
    TQueryFirebird* EseguiQuery(const QString& SQL, bool Silenzioso);
    static void ChiudiQuery(TQueryFirebird*& Query);
    bool EsisteTabella(const QString& Tabella, bool Silenzioso);

    static QVariant GetValoreCampo(const TQueryFirebird* Query, const QString& NomeCampo, const QVariant& Default);
    // The value as "yyyymmdd"; empty text when it is no valid date.
    static QVariant GetValoreCampoData(const TQueryFirebird* Query, const QString& NomeCampo, const QVariant& Default);

    // The administrator's login of the other vendor's archives.
    static constexpr const char* UTENTE = "SYSDBA";
    static constexpr const char* PASSWORD = "Q7t-L2mix";

private:
    QString FNomeConnessione;
    bool FConnesso = false;
};

// A statement the archive reader may run: one "select", nothing after it.
bool IsSoloLettura(const QString& SQL);
