#pragma once
// A reader of the agency's fixed-record supplies written from the published record
// layout alone, never from the program's writer: 1900-byte records ending "A", CR, LF;
// header "A", per declaration a record "B" followed by its detail records ("D", "E",
// "I", "J"), trailer "Z" with the counts. A detail record carries its module at 18-25
// (and again at 26-28) and, from position 90, 75 elements of 24 characters: an
// 8-character code and a 16-character value; a value that goes on continues in further
// elements of the same code whose value begins with "+" (15 characters each).
//
// Whatever breaks the layout is collected in Errori, so that a test names it.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <map>

namespace lettura {

struct Dichiarazione {
    QString CodiceFiscale;
    QByteArray RecordB;
    int PrimoRecord = 0; // 1-based positions in the file
    int UltimoRecord = 0;
    // (record type, module) -> code -> value (continuations joined, outer blanks off)
    std::map<std::pair<char, int>, QMap<QString, QString>> Moduli;

    QString B(int da, int lung) const { return QString::fromLatin1(RecordB.mid(da - 1, lung)); }
    QString Valore(char tipo, int modulo, const QString& codice) const
    {
        const auto it = Moduli.find({tipo, modulo});
        return it == Moduli.end() ? QString() : it->second.value(codice);
    }
    // The modules of a type in which the code has a value.
    QVector<int> ModuliCon(char tipo, const QString& codice) const
    {
        QVector<int> l;
        for (const auto& [chiave, elementi] : Moduli)
            if (chiave.first == tipo && elementi.contains(codice))
                l << chiave.second;
        return l;
    }
};

struct Fornitura {
    QVector<Dichiarazione> Dichiarazioni;
    QStringList Errori;
    int Record = 0;
};

inline Fornitura LeggiFornitura(const QByteArray& file)
{
    Fornitura f;
    auto errore = [&f](int n, const QString& testo) { f.Errori << QStringLiteral("record %1: %2").arg(n).arg(testo); };
    if (file.size() % 1900 != 0)
        f.Errori << QStringLiteral("length %1 is not a multiple of 1900").arg(file.size());
    f.Record = int(file.size() / 1900);
    std::map<char, int> conta;
    QByteArray z;
    QString ultimo;
    std::pair<char, int> ultimoModulo{0, 0};
    for (int n = 1; n <= f.Record; ++n) {
        const QByteArray r = file.mid(qsizetype(n - 1) * 1900, 1900);
        if (!r.endsWith("A\r\n"))
            errore(n, QStringLiteral("does not end with A CR LF"));
        const char tipo = r.at(0);
        ++conta[tipo];
        if (n == 1) {
            if (tipo != 'A')
                errore(n, QStringLiteral("the first record is not A"));
            continue;
        }
        if (n == f.Record) {
            if (tipo != 'Z')
                errore(n, QStringLiteral("the last record is not Z"));
            z = r;
            continue;
        }
        const QString codice = QString::fromLatin1(r.mid(1, 16)).trimmed();
        if (tipo == 'B') {
            Dichiarazione d;
            d.CodiceFiscale = codice;
            d.RecordB = r;
            d.PrimoRecord = d.UltimoRecord = n;
            f.Dichiarazioni << d;
            continue;
        }
        if (QByteArray("DEIJ").indexOf(tipo) < 0) {
            errore(n, QStringLiteral("unknown type %1").arg(QLatin1Char(tipo)));
            continue;
        }
        if (f.Dichiarazioni.isEmpty() || f.Dichiarazioni.last().CodiceFiscale != codice) {
            errore(n, QStringLiteral("detail record of %1 outside its declaration").arg(codice));
            continue;
        }
        Dichiarazione& d = f.Dichiarazioni.last();
        d.UltimoRecord = n;
        bool ok8 = false, ok3 = false;
        const int modulo = r.mid(17, 8).toInt(&ok8);
        const int modulo3 = r.mid(25, 3).toInt(&ok3);
        if (!ok8 || !ok3 || modulo != modulo3 || modulo <= 0)
            errore(n, QStringLiteral("module %1 / %2").arg(QString::fromLatin1(r.mid(17, 8)), QString::fromLatin1(r.mid(25, 3))));
        // records of a declaration follow by type, then module
        const auto chiave = std::make_pair(tipo, modulo);
        if (!d.Moduli.empty() && chiave < d.Moduli.rbegin()->first)
            errore(n, QStringLiteral("%1 module %2 after %3 module %4")
                          .arg(QLatin1Char(tipo))
                          .arg(modulo)
                          .arg(QLatin1Char(d.Moduli.rbegin()->first.first))
                          .arg(d.Moduli.rbegin()->first.second));
        // raw values until the end, so that the blanks inside a text split in pieces stay
        QMap<QString, QString>& elementi = d.Moduli[chiave];
        for (int k = 0; k < 75; ++k) {
            const QByteArray e = r.mid(89 + 24 * k, 24);
            const QString cod = QString::fromLatin1(e.left(8));
            if (cod.trimmed().isEmpty())
                continue;
            const QString valore = QString::fromLatin1(e.mid(8));
            if (valore.startsWith(QLatin1Char('+'))) {
                if (cod != ultimo || chiave != ultimoModulo || !elementi.contains(cod))
                    errore(n, QStringLiteral("continuation of %1 without its first piece").arg(cod));
                elementi[cod] += valore.mid(1);
            } else {
                if (elementi.contains(cod))
                    errore(n, QStringLiteral("element %1 twice in %2 module %3").arg(cod).arg(QLatin1Char(tipo)).arg(modulo));
                elementi[cod] = valore;
            }
            ultimo = cod;
            ultimoModulo = chiave;
        }
    }
    for (Dichiarazione& d : f.Dichiarazioni)
        for (auto& [chiave, elementi] : d.Moduli)
            for (QString& v : elementi)
                v = v.trimmed();
    if (!z.isEmpty()) {
        int pos = 16;
        for (const char t : {'B', 'D', 'E', 'I', 'J'}) {
            if (z.mid(pos - 1, 9).toInt() != conta[t])
                errore(f.Record, QStringLiteral("count of %1: %2, the file holds %3")
                                     .arg(QLatin1Char(t))
                                     .arg(QString::fromLatin1(z.mid(pos - 1, 9)))
                                     .arg(conta[t]));
            pos += 9;
        }
    }
    return f;
}

} // namespace lettura
