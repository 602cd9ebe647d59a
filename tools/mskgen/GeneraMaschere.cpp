/*
 * Turns one hand-written layout into the text of a section mask, checking it against the columns
 * of the table definition as it goes. Genera walks the layout; riga sends each line to the step
 * that loads columns, opens a page or builds a row, and testo joins the result once no placeable
 * column is left over. These steps share the column list, the pages and the last placed position,
 * so the table must be loaded before the rows that use it and a page opened before its first row.
 * Faults leave through errore as an exception, so no partial mask is returned.
 */
#include "GeneraMaschere.h"

#include "masks/LibMaskValori.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <map>

namespace {

// The page is 780 pixels wide on the smallest form (860 on the usual one).
constexpr double LARGHEZZA_RIGA = 770;
// The row caption cell ("SF4", "ST27", ...).
constexpr double LARGHEZZA_CELLA = 42;
// Room left between a control and the next caption.
constexpr double DISTACCO = 12;
// Room of a check box.
constexpr double LARGHEZZA_CHECKBOX = 18;

// Estimated advance of the mask font (8 points): the generated text must not depend
// on the fonts of the machine that runs the generator, so widths are estimated by
// character class, on the wide side.
double LarghezzaCarattere(QChar c)
{
    if (c == QLatin1Char(' '))
        return 3.4;
    if (QStringLiteral(".,;'’|!ilIjft()[]/-").contains(c))
        return 3.9;
    if (QStringLiteral("mwMW").contains(c))
        return 9.9;
    if (c.isDigit())
        return 6.8;
    if (c.isUpper())
        return 7.6;
    return 6.4;
}

double LarghezzaTesto(const QString& t)
{
    double w = 0;
    for (QChar c : t)
        w += LarghezzaCarattere(c);
    return w;
}

// Rounds up, so the blanks are not narrower than the room asked for: 20 pixels are 5.9 blanks and
// give 6. A negative width gives zero or less, which the caller has to guard against.
int SpaziPer(double pixel)
{
    return int(std::ceil(pixel / LarghezzaCarattere(QLatin1Char(' '))));
}

struct TColonna {
    QString Nome;
    // Index of the column's section in the table definition; rows must place the columns in rising
    // order of it.
    int Posizione = 0;
    QChar Tipo;
    int Len = 0;
    int TipoInput = 0;
    int IdMask = 0;
    bool Piazzabile = false;
    bool Piazzata = false;
};

// Visible characters of a column whose control length is unlimited.
int CaratteriVisibili(const TColonna& c)
{
    // Zero means no override: the width then comes from the column's own length, and testo writes
    // no MaxViewChar for it.
    if (c.Len > 0)
        return 0;
    if (c.Tipo == QLatin1Char('N'))
        return 14;
    if (c.Tipo == QLatin1Char('E'))
        return 12;
    if (c.Tipo == QLatin1Char('D'))
        return 10;
    if (c.Tipo == QLatin1Char('$') || c.Tipo == QLatin1Char('S'))
        return 6;
    return 0;
}

double LarghezzaCampo(const TColonna& c)
{
    const auto classe = ClasseControllo(c.TipoInput);
    if (!classe)
        return 100;
    if (*classe == TClasseControllo::CheckBox)
        return LARGHEZZA_CHECKBOX;
    // The same count goes into the mask as MaxViewChar, so the room reserved in the row and the
    // visible length of the control must come from this one function.
    const int visibili = CaratteriVisibili(c);
    const int caratteri = visibili ? visibili : LunghezzaMassima(c.TipoInput, c.Len);
    return LarghezzaControllo(*classe, caratteri, 5).value_or(100);
}

class TGeneratore {
public:
    TGeneratore(const QString& fileLayout, const QString& cartellaDati)
        : m_layout(fileLayout), m_dati(cartellaDati)
    {
    }

    TMascheraGenerata Genera()
    {
        QFile f(m_layout);
        if (!f.open(QIODevice::ReadOnly))
            errore(QStringLiteral("cannot read the layout"));
        const QStringList righe = QString::fromUtf8(f.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
        for (int i = 0; i < righe.size(); ++i) {
            m_riga = i + 1;
            const QString& r = righe[i];
            if (r.trimmed().isEmpty() || r.startsWith(QLatin1Char('#')))
                continue;
            if (r.startsWith(QLatin1String("@rows "))) {
                const QStringList p = r.mid(6).simplified().split(QLatin1Char(' '));
                bool ok1 = false, ok2 = false;
                const int da = p.value(0).toInt(&ok1), a = p.value(1).toInt(&ok2);
                if (p.size() != 2 || !ok1 || !ok2 || da > a)
                    errore(QStringLiteral("@rows wants two numbers, the first not above the second"));
                // The end is looked for before anything is expanded, so a missing @end is reported
                // at the line of its @rows.
                int fine = i + 1;
                while (fine < righe.size() && righe[fine].trimmed() != QLatin1String("@end"))
                    ++fine;
                if (fine == righe.size())
                    errore(QStringLiteral("@rows without @end"));
                const int inizio = m_riga;
                // The number is the outer loop: with "@rows 4 8" the whole body is issued for 4,
                // then for 5, up to 8. Columns in the body must therefore follow each other number
                // by number in the table.
                for (int n = da; n <= a; ++n)
                    for (int j = i + 1; j < fine; ++j) {
                        m_riga = inizio + (j - i);
                        if (righe[j].trimmed().startsWith(QLatin1String("@rows")))
                            errore(QStringLiteral("@rows inside @rows"));
                        riga(espandi(righe[j], n));
                    }
                // Lands on @end, which the loop's own increment then steps over; otherwise the
                // body would be read again and @end taken for a stray one.
                i = fine;
                continue;
            }
            if (r.trimmed() == QLatin1String("@end"))
                errore(QStringLiteral("@end without @rows"));
            riga(r);
        }
        // From here on faults concern the whole layout, and zero makes errore leave out the line
        // number.
        m_riga = 0;
        if (m_nomeMsk.isEmpty())
            errore(QStringLiteral("no \"msk\" line"));
        if (m_colonne.empty())
            errore(QStringLiteral("no \"res\" line"));
        QStringList mancanti;
        for (const TColonna& c : m_colonne)
            if (c.Piazzabile && !c.Piazzata)
                mancanti << c.Nome;
        if (!mancanti.isEmpty())
            errore(QStringLiteral("columns with a field not placed: ") + mancanti.join(QStringLiteral(", ")));
        return {m_nomeMsk, testo()};
    }

private:
    // One line of the layout, repeated ones already numbered.
    void riga(const QString& r)
    {
        // Genera skips such lines too, but those inside a @rows block reach this point without
        // that test.
        if (r.trimmed().isEmpty() || r.startsWith(QLatin1Char('#')))
            return;
        // Commands count only at the first character and with their trailing blank; whatever is
        // not recognised becomes a row. A row whose text begins with "page " needs a leading blank
        // to be read as text.
        if (r.startsWith(QLatin1String("res ")))
            caricaRes(r.mid(4).trimmed());
        else if (r.startsWith(QLatin1String("msk ")))
            m_nomeMsk = r.mid(4).trimmed();
        else if (r.startsWith(QLatin1Char(';')))
            m_testa << r.trimmed();
        else if (r.startsWith(QLatin1String("page ")))
            nuovaPagina(r.mid(5).trimmed());
        else
            rigaLayout(r);
    }

    // Never returns, which lets colonna and testo end on it without a value. The message reads
    // like "name.lay:12: text".
    [[noreturn]] void errore(const QString& testo) const
    {
        QString dove = QFileInfo(m_layout).fileName();
        if (m_riga > 0)
            dove += QLatin1Char(':') + QString::number(m_riga);
        throw EMascheraLayout((dove + QStringLiteral(": ") + testo).toStdString());
    }

    static QString espandi(QString r, int n)
    {
        // Replacement comes before the columns are looked up, so a number can be part of a name:
        // with n = 4, {sf{rrr}013} becomes {sf004013} and SF{r} becomes SF4.
        r.replace(QLatin1String("{rrr}"), QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')));
        r.replace(QLatin1String("{r}"), QString::number(n));
        return r;
    }

    void caricaRes(const QString& nome)
    {
        const QString percorso = QDir(m_dati).filePath(nome);
        QFile f(percorso);
        if (!f.open(QIODevice::ReadOnly))
            errore(QStringLiteral("cannot read ") + percorso);
        IniFile ini;
        ini.loadFromBytes(f.readAll());
        const QStringList sezioni = ini.sections();
        // The first section is not loaded as a column, so positions start at 1, above the initial
        // zero of m_ultimaPosizione.
        for (int i = 1; i < sezioni.size(); ++i) {
            const QString& s = sezioni[i];
            TColonna c;
            c.Nome = s;
            c.Posizione = i;
            const QString tipo = ini.readString(s, QStringLiteral("TipoCampo"));
            c.Tipo = tipo.isEmpty() ? QLatin1Char('X') : tipo[0].toUpper();
            c.Len = ini.readInteger(s, QStringLiteral("LenCampo"), 0);
            c.TipoInput = ini.readInteger(s, QStringLiteral("TipoInput"), 0);
            c.IdMask = ini.readInteger(s, QStringLiteral("IdMask"), 0);
            // A missing TipoInput or IdMask reads as 0 and makes the column not placeable; such a
            // column stays in the list, so naming it in a row gets its own error.
            c.Piazzabile = c.TipoInput != 0 && c.IdMask != 0 && s.compare(QLatin1String("key1"), Qt::CaseInsensitive) != 0
                           && s.compare(QLatin1String("key2"), Qt::CaseInsensitive) != 0;
            m_colonne.push_back(c);
        }
    }

    void nuovaPagina(const QString& titolo)
    {
        if (titolo.contains(QLatin1Char('=')) || titolo.isEmpty())
            errore(QStringLiteral("a page title is plain text"));
        m_pagine.append({titolo, {}});
    }

    // Gives a reference into m_colonne so that the caller's Piazzata mark is kept; it holds only
    // until the vector grows.
    TColonna& colonna(const QString& nome)
    {
        for (TColonna& c : m_colonne)
            if (c.Nome.compare(nome, Qt::CaseInsensitive) == 0)
                return c;
        errore(QStringLiteral("no column ") + nome);
    }

    // Checks the text around the fields, before rigaLayout adds its own colons. Braces the field
    // pattern did not match also end here: names must be lower case, so {SF004013} fails on its
    // brace.
    void controllaTesto(const QString& t)
    {
        for (QChar c : t)
            if (c == QLatin1Char(':') || c == QLatin1Char('#') || c == QLatin1Char('$') || c == QLatin1Char('{')
                || c == QLatin1Char('}') || c == QLatin1Char('|') || c == QLatin1Char('\t') || c == QLatin1Char('='))
                errore(QStringLiteral("a caption holds a character the mask text reserves: ") + t);
    }

    void rigaLayout(const QString& r)
    {
        if (m_pagine.isEmpty())
            errore(QStringLiteral("a row before the first page"));
        QString uscita;
        QString resto = r;
        double larghezza = 0;
        const int tab = int(r.indexOf(QLatin1Char('|')));
        if (tab >= 0) {
            const QString cella = r.left(tab).trimmed();
            controllaTesto(cella);
            uscita = cella;
            const double w = LarghezzaTesto(cella);
            // "SF4" is 7.6 + 7.6 + 6.8 = 22 pixels, leaving 20 of the 42, so 6 blanks follow and
            // the cell measures 42.4. A caption wider than the cell still gets one blank.
            uscita += QString(std::max(1, SpaziPer(LARGHEZZA_CELLA - w)), QLatin1Char(' '));
            larghezza = LarghezzaTesto(uscita);
            resto = r.mid(tab + 1).trimmed();
        }
        static const QRegularExpression campo(QStringLiteral("\\{([a-z0-9_]+)\\}"));
        int pos = 0;
        auto it = campo.globalMatch(resto);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString prima = resto.mid(pos, m.capturedStart() - pos).trimmed();
            controllaTesto(prima);
            uscita += prima;
            larghezza += LarghezzaTesto(prima);
            TColonna& c = colonna(m.captured(1));
            if (!c.Piazzabile)
                errore(QStringLiteral("column %1 has no field (input type, IdMask or key)").arg(c.Nome));
            if (c.Piazzata)
                errore(QStringLiteral("column %1 placed twice").arg(c.Nome));
            // The mask text holds colons and no column names, so order alone ties a field to its
            // column.
            if (c.Posizione < m_ultimaPosizione)
                errore(QStringLiteral("column %1 out of column order").arg(c.Nome));
            c.Piazzata = true;
            m_ultimaPosizione = c.Posizione;
            // Kept as an index, which stays valid if the vector is reallocated.
            m_usate.push_back(&c - m_colonne.data());
            uscita += QLatin1Char(':');
            larghezza += LarghezzaCarattere(QLatin1Char(':'));
            pos = int(m.capturedEnd());
            const bool ultimo = resto.mid(pos).trimmed().isEmpty();
            const double spazio = LarghezzaCampo(c) + 2;
            if (!ultimo) {
                // A check box needs 18 + 2 + 12 = 32 pixels, so 10 blanks, and the total grows by
                // the 34 they really take. A last field gets no blanks, only its room in the
                // total.
                const int spazi = SpaziPer(spazio + DISTACCO);
                uscita += QString(spazi, QLatin1Char(' '));
                larghezza += spazi * LarghezzaCarattere(QLatin1Char(' '));
            } else {
                larghezza += spazio;
            }
        }
        // A row without fields keeps its leading blanks; trailing ones are dropped.
        QString coda = pos == 0 && tab < 0 ? resto : resto.mid(pos).trimmed();
        while (coda.endsWith(QLatin1Char(' ')))
            coda.chop(1);
        controllaTesto(coda);
        uscita += coda;
        larghezza += LarghezzaTesto(coda);
        if (uscita.count(QLatin1Char('~')) % 2 != 0)
            errore(QStringLiteral("a title without its closing ~"));
        // Text before a field is trimmed, so a row can lose the leading blank that kept such a
        // character from coming first.
        if (uscita.startsWith(QLatin1Char('[')) || uscita.startsWith(QLatin1Char(';')) || uscita == QLatin1String("###"))
            errore(QStringLiteral("a row the mask text would read as something else: ") + uscita);
        if (larghezza > LARGHEZZA_RIGA)
            errore(QStringLiteral("row %1 pixels wide, over %2: %3").arg(int(larghezza)).arg(int(LARGHEZZA_RIGA)).arg(uscita));
        m_pagine.last().righe << uscita;
    }

    // The layout's comments come first wherever they stood, then the pages numbered from 1, then
    // the "I" sections in the order of placement.
    QByteArray testo() const
    {
        QStringList out = m_testa;
        for (int i = 0; i < m_pagine.size(); ++i) {
            out << QStringLiteral("[Pagina %1]").arg(i + 1) << QStringLiteral("Titolo=") + m_pagine[i].titolo
                << QStringLiteral("###");
            out << m_pagine[i].righe;
        }
        for (long long i : m_usate) {
            const TColonna& c = m_colonne[size_t(i)];
            if (const int n = CaratteriVisibili(c))
                out << QStringLiteral("[I%1]").arg(c.IdMask) << QStringLiteral("MaxViewChar=%1").arg(n);
        }
        // The layout is UTF-8 and can hold characters the mask's encoding lacks. The encoder's
        // exception is turned into the layout error that callers catch.
        try {
            return Cp1252::encode(out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        } catch (...) {
            errore(QStringLiteral("text outside Windows-1252"));
        }
    }

    struct TPagina {
        QString titolo;
        QStringList righe;
    };
    QString m_layout;
    QString m_dati;
    QString m_nomeMsk;
    QStringList m_testa;
    std::vector<TColonna> m_colonne;
    std::vector<long long> m_usate;
    QVector<TPagina> m_pagine;
    // Not reset by a new page, so column order is enforced across the whole mask.
    int m_ultimaPosizione = 0;
    int m_riga = 0;
};

} // namespace

// Each call uses a new generator, so columns, pages and positions of one layout do not reach the
// next.
TMascheraGenerata GeneraMaschera(const QString& fileLayout, const QString& cartellaDati)
{
    return TGeneratore(fileLayout, cartellaDati).Genera();
}

QStringList FileLayout(const QString& cartellaLayout)
{
    QStringList r;
    const QDir d(cartellaLayout);
    // entryList gives bare names, so the folder is put back before each one.
    for (const QString& n : d.entryList({QStringLiteral("*.lay")}, QDir::Files, QDir::Name))
        r << d.filePath(n);
    return r;
}
