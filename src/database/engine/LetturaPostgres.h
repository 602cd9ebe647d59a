#pragma once
// Rows of a PostgreSQL statement read straight from libpq on the session's own
// connection: values bound as text, rows handed over one at a time (libpq keeps no
// copy of the whole result), each cell turned into the value the data sets keep for
// its field from the engine's text, without the Qt driver's variants in between.

#include "database/engine/FieldDef.h"
#include "database/engine/UsiPreparata.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <QVector>
#include <vector>

class TRaccoltaRighe;
struct pg_conn;

// "yyyy-mm-dd" exactly, as the engines write a date as text; false when it is not a valid date.
bool DataIsoDaTesto(const char* p, int n, QDate& out);

// A result column as the session describes it, from what the engine tells of it:
// its type, length and precision (as the Qt driver reckons them from the type
// modifier), the table and column it comes from (0 for an expression). testo: the
// Qt driver reads the type as a text.
TFieldDef CampoPostgres(const QString& nome, unsigned tipo, int lunghezza, int precisione, bool testo, unsigned tabella,
                        int colonnaTabella);

// Rows into a table through COPY on conn: istruzione is "copy <table> (<columns>)
// from stdin" in the engine's names, each row's values as the data sets keep them,
// one per column. The rows touched in
// scritte; false with the error as the Qt driver words it (nothing written then).
bool CopiaPostgres(pg_conn* conn, const QByteArray& istruzione, const std::vector<QVariantList>& righe, int& scritte,
                   QSqlError& errore);

class TLetturaPostgres {
public:
    TLetturaPostgres() = default;
    ~TLetturaPostgres();
    TLetturaPostgres(const TLetturaPostgres&) = delete;
    TLetturaPostgres& operator=(const TLetturaPostgres&) = delete;

    // Whether the statement can be read this way on conn now: one statement, as many
    // "?" as values, nothing else running on the connection.
    bool Adatta(pg_conn* conn, const QString& sql, int valori);
    // Runs the statement with its values (as TUniConnection::ValorePerMotore gives
    // them) and hands its rows to out. Kinds of columns the engine cannot tell come
    // from tipiNoti (by TFieldDef::OrigineMotore) where known, else stay ftUnknown
    // for the caller to complete. compatte: the rows go to out built compact
    // (RigaCompatta), else as variants (Riga). False with the error as the Qt
    // driver words it.
    bool Leggi(pg_conn* conn, const QString& sql, const QVariantList& valori, const QHash<qint64, TFieldDef>& tipiNoti,
               TRaccoltaRighe& out, bool compatte, int& righe, QSqlError& errore);
    // Runs a statement that writes, and may give back a row ("returning"): the rows
    // it touched in righe; the first row given back, if any (trovata), in riga, as
    // many values as riga holds, each as the Qt driver reads it. False with the error
    // as the Qt driver words it.
    bool Scrivi(pg_conn* conn, const QString& sql, const QVariantList& valori, QVector<QVariant>& riga, bool& trovata,
                int& righe, QSqlError& errore);
    // Scrivi in two steps: the statement sent (Adatta said so), then its answer taken, with
    // whatever else waits on the connection meanwhile. Nothing else may run on the
    // connection between the two.
    bool Invia(pg_conn* conn, const QString& sql, const QVariantList& valori, QSqlError& errore);
    bool Ricevi(pg_conn* conn, QVector<QVariant>& riga, bool& trovata, int& righe, QSqlError& errore);
    // The statements kept prepared on the server are let go (the session is open).
    void Dimentica(pg_conn* conn);
    // The session closed: whatever was kept on it went with it.
    void Chiusa();
    int Preparate() const { return int(m_preparate.size()); }

private:
    struct TTesto {
        QByteArray sql;     // with $1..$n
        int parametri = -1; // -1: not for this reader
    };
    const TTesto& testo(const QString& sql);
    // The statement sent with its values (prepared when it has some); its results follow.
    bool invia(pg_conn* conn, const QString& sql, const QVariantList& valori, QSqlError& errore);
    bool prepara(pg_conn* conn, const QString& sql, const TTesto& t, QByteArray& nome, QSqlError& errore);
    void rilascia(pg_conn* conn);

    struct TPreparata {
        QByteArray nome;
        TUsiPreparata usi;
    };
    pg_conn* m_conn = nullptr;
    QHash<QString, TTesto> m_testi;
    QHash<QString, TPreparata> m_preparate;
    QVector<QByteArray> m_daRilasciare;
    int m_contatore = 0;
};
