#pragma once
// The suite's F24 module as the 770 sees it in a test database: its definition file
// "F24-V12.INF" and the definitions of the tables the 770 reads or writes, stored in the
// file tables, and those tables created empty. Only the columns the 770 uses are
// defined, with a few others the F24 module keeps; years are numbers in some lines and
// texts in others, as the module may store either.

#include "database/engine/LibDBApi.h"
#include "database/definitions/LibFileTabelle.h"
#include "database/schema/LibSchemaTabelle.h"
#include "platform/IniFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace f24test {

inline const QString VERSAMENTI = QStringLiteral("f24_v12_versamenti");
inline const QString STORICO = QStringLiteral("f24_v12_versamenti_storico");
inline const QString CREDITI = QStringLiteral("f24_v12_crediti");
inline const QString UTILIZZI = QStringLiteral("f24_v12_utilizzo_crediti");
inline const QString TRIBUTI = QStringLiteral("f24_v12_codici_tributo");

struct TColonna {
    QString nome;
    char tipo; // 'A' text, 'N' number, 'S' small integer, 'D' date
    int lunghezza = 0;
};

inline QByteArray definizione(const QString& tabella, const QList<TColonna>& colonne)
{
    QString t = QStringLiteral("[globale]\r\nFileDBF=") + tabella + QStringLiteral("\r\n");
    int posizione = 0;
    for (const TColonna& c : colonne) {
        t += QStringLiteral("[%1]\r\nPosizione=%2\r\nTipoCampo=%3\r\n").arg(c.nome).arg(++posizione).arg(QChar::fromLatin1(c.tipo));
        if (c.tipo == 'A')
            t += QStringLiteral("LenCampo=%1\r\n").arg(c.lunghezza);
    }
    return t.toLatin1();
}

// Code, month, year, amount of a payment line; the year a number or a text.
inline QList<TColonna> linea(const QString& codice, const QString& mese, const QString& anno, const QString& importo,
                             bool annoNumerico)
{
    return {{codice, 'A', 4}, {mese, 'A', 4}, {anno, annoNumerico ? 'N' : 'A', 4}, {importo, 'N'}};
}

inline QList<TColonna> colonneVersamenti()
{
    QList<TColonna> c{{QStringLiteral("key1"), 'A', 16},   {QStringLiteral("key2"), 'S'},
                      {QStringLiteral("storico"), 'A', 1},  {QStringLiteral("nonannosol"), 'A', 1},
                      {QStringLiteral("identif"), 'A', 20}, {QStringLiteral("tipof24"), 'A', 2},
                      {QStringLiteral("mese"), 'D'}};
    const auto x = [](int n, const QString& k) { return QStringLiteral("x%1_%2").arg(n).arg(k); };
    // Erario lines 1-9: code, month, year (a number), amount, and one more column
    for (int n = 1; n <= 9; ++n)
        c << linea(x(n, "1"), x(n, "2"), x(n, "3"), x(n, "4"), true) << TColonna{x(n, "5"), 'A', 10};
    for (const char* k : {"x10_4", "x10_5", "x10_6", "x11_1", "x11_2"})
        c << TColonna{QString::fromLatin1(k), 'A', 10};
    for (int n = 12; n <= 15; ++n)
        for (int k = 1; k <= 7; ++k)
            c << TColonna{x(n, QString::number(k)), 'A', 10};
    for (const char* k : {"x16_6", "x16_7", "x16_8"})
        c << TColonna{QString::fromLatin1(k), 'A', 10};
    // regional lines 17-20: a region, then code, month, year (a text), amount, one more
    for (int n = 17; n <= 20; ++n)
        c << TColonna{x(n, "1"), 'A', 2} << linea(x(n, "2"), x(n, "3"), x(n, "4"), x(n, "5"), false)
          << TColonna{x(n, "6"), 'A', 10};
    for (const char* k : {"x21_5", "x21_6", "x21_7"})
        c << TColonna{QString::fromLatin1(k), 'A', 10};
    // local-tax lines 22-24 and the fourth one: a municipality, code, month, year, amount...
    for (int n = 22; n <= 24; ++n) {
        c << TColonna{x(n, "1"), 'A', 4} << linea(x(n, "2"), x(n, "3"), x(n, "4"), x(n, "5"), true);
        for (int k = 6; k <= 11; ++k)
            c << TColonna{x(n, QString::number(k)), 'A', 10};
    }
    c << TColonna{QStringLiteral("x24_1b"), 'A', 4}
      << linea(QStringLiteral("x24_2b"), QStringLiteral("x24_3b"), QStringLiteral("x24_4b"), QStringLiteral("x24_5b"),
               true)
      << TColonna{QStringLiteral("x24_6b"), 'A', 10};
    return c;
}

inline QList<TColonna> colonneCrediti()
{
    QList<TColonna> c{{QStringLiteral("key1"), 'A', 16}, {QStringLiteral("key2"), 'S'},
                      {QStringLiteral("importo"), 'N'},  {QStringLiteral("maximporto"), 'N'},
                      {QStringLiteral("datariferi"), 'D'}, {QStringLiteral("maxdata"), 'D'}};
    for (const auto& [nome, lunghezza] :
         {std::pair{"c_t_", 4}, std::pair{"anno", 4}, std::pair{"matricolai", 20}, std::pair{"provenienz", 2},
          std::pair{"id_unico", 17}, std::pair{"sezionef24", 2}, std::pair{"blocca", 1}, std::pair{"comune", 4},
          std::pair{"regione", 2}, std::pair{"sede_inps", 4}, std::pair{"periododal", 6}, std::pair{"periodoal", 6},
          std::pair{"inailcc", 5}, std::pair{"inailrifer", 6}, std::pair{"inailnumer", 8}, std::pair{"ente", 4},
          std::pair{"entecodice", 4}, std::pair{"rateazione", 4}})
        c << TColonna{QString::fromLatin1(nome), 'A', lunghezza};
    return c;
}

inline QList<TColonna> colonneUtilizzi()
{
    return {{QStringLiteral("key1"), 'A', 16},     {QStringLiteral("key2"), 'S'},
            {QStringLiteral("id_unico"), 'A', 17}, {QStringLiteral("importo"), 'N'},
            {QStringLiteral("data_rif"), 'D'},     {QStringLiteral("storico"), 'A', 1}};
}

inline QList<TColonna> colonneTributi()
{
    return {{QStringLiteral("key1"), 'A', 4},
            {QStringLiteral("sezione"), 'A', 2},
            {QStringLiteral("format_rat"), 'A', 4},
            {QStringLiteral("minimo"), 'N'},
            {QStringLiteral("descriz"), 'A', 60}};
}

// Stores the definitions and creates the tables; true when all went in.
inline bool InstallaF24()
{
    struct TTabella {
        int idRes;
        QString file, nome;
        QList<TColonna> colonne;
    };
    const QList<TTabella> tabelle{
        {85, QStringLiteral("f24-v12-versamenti.res"), VERSAMENTI, colonneVersamenti()},
        {5, QStringLiteral("f24-v12-storico.res"), STORICO, colonneVersamenti()},
        {75, QStringLiteral("f24-v12-crediti.res"), CREDITI, colonneCrediti()},
        {82, QStringLiteral("f24-v12-utilizzo.res"), UTILIZZI, colonneUtilizzi()},
        {204, QStringLiteral("f24-v12-tributi.res"), TRIBUTI, colonneTributi()},
    };
    const QString stamp = QStringLiteral("20250101000000");
    QString inf;
    for (const TTabella& t : tabelle) {
        inf += QStringLiteral("[%1]\r\nFileRes=%2\r\n").arg(t.idRes).arg(t.file);
        const QByteArray res = definizione(t.nome, t.colonne);
        if (!AggiornaFileTabella(GetNomeTabellaFile(t.file), t.file, res, stamp))
            return false;
        IniFile ini;
        ini.loadFromBytes(res);
        if (!CreaTabella(t.nome, GetListaCampiTabella(&ini)))
            return false;
    }
    const QString nomeInf = QStringLiteral("F24-V12.INF");
    return AggiornaFileTabella(GetNomeTabellaFile(nomeInf), nomeInf, inf.toLatin1(), stamp);
}

} // namespace f24test
