/*
 * Checks Italian tax codes (codice fiscale) and VAT numbers (partita IVA), and builds tax codes
 * from personal data. Both tax code checks run the first 15 characters through Scandisci, which
 * adds up the check sum and notes omocodia letters; Decodifica then restores the digits so that
 * the date can be read. One check gives a verdict only, the other also fills in sex, birth date
 * and town code. Only A-Z count as letters, so codes and names must arrive in capitals, except in
 * CreaCodiceFiscale, which converts them itself.
 */
#include "masks/LibCodiceFiscale.h"

#include "frame/LibMessaggi.h"

#include <QDate>
#include <QStringList>

namespace {

const QString kTitolo = QStringLiteral("Attenzione");
const QString kVocali = QStringLiteral("AEIOU");
// The index plus 1 is the month: A is January, E is May, H is June, T is December.
const QString kMesi = QStringLiteral("ABCDEHLMPRST");
// The index is the digit a letter replaces: L is 0, M is 1, V is 9. The order must not change,
// since Decodifica relies on it.
const QString kOmocodia = QStringLiteral("LMNPQRSTUV");

// Published values of the letters A-Z at odd positions; at even positions a letter
// is worth its index.
const int kValoriDispari[26] = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18,
                                20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};

bool IsMaiuscola(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }
bool IsCifra(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// 1-based positions that hold digits (or their omocodia letters).
bool IsPosizioneCifra(int posizione)
{
    switch (posizione) {
    case 7: case 8: case 10: case 11: case 13: case 14: case 15: return true;
    default: return false;
    }
}

// Returns -1 for anything but a capital letter. Digits are turned into A-J by the callers first:
// '5' becomes 'F', worth 13 at an odd position and 5 at an even one.
int ValoreLettera(QChar c, bool dispari)
{
    if (!IsMaiuscola(c))
        return -1;
    const int i = c.unicode() - 'A';
    return dispari ? kValoriDispari[i] : i;
}

// When carattereErrato is set the scan has stopped early and somma is incomplete, so callers test
// that flag before the others.
struct TScansione {
    bool carattereErrato = false; // a character that is neither a digit nor an omocodia letter
    QChar carattere;
    bool omocodico = false;
    bool senzaValore = false; // a letter position without a capital letter
    int somma = 0;
};

// Positions 1-15 of a 16-character code, as the check character adds them up.
TScansione Scandisci(const QString& c)
{
    TScansione s;
    // Needs at least 15 characters, which the callers make sure of. Positions count from 1, as odd
    // and even are meant in that way.
    for (int p = 1; p <= 15; ++p) {
        const QChar ch = c.at(p - 1);
        const bool dispari = (p % 2) == 1;
        int valore;
        if (IsPosizioneCifra(p)) {
            if (IsCifra(ch)) {
                valore = ValoreLettera(QChar('A' + (ch.unicode() - '0')), dispari);
            } else if (kOmocodia.contains(ch)) {
                // An omocodia letter counts with its own value, not that of the digit it replaces:
                // at an odd position 'L' adds 4, while '0' would add 1. That is why the sum is
                // taken before decoding.
                s.omocodico = true;
                valore = ValoreLettera(ch, dispari);
            } else {
                s.carattereErrato = true;
                s.carattere = ch;
                return s;
            }
        } else {
            valore = ValoreLettera(ch, dispari);
        }
        // The -1 must not enter the sum; the flag alone makes CarattereControlloGiusto fail.
        if (valore < 0)
            s.senzaValore = true;
        else
            s.somma += valore;
    }
    return s;
}

// The code with omocodia letters at digit positions turned back into digits.
QString Decodifica(const QString& c)
{
    QString r = c;
    for (int p = 1; p <= qMin(15, int(r.size())); ++p) {
        const int i = kOmocodia.indexOf(r.at(p - 1));
        // The position test matters because the same letters are ordinary elsewhere: 'L' at
        // position 7 becomes '0', but at position 9 it means July and stays.
        if (IsPosizioneCifra(p) && i >= 0)
            r[p - 1] = QChar('0' + i);
    }
    return r;
}

// Needs all 16 characters. A sum of 107 leaves 3 when divided by 26, so the last character must be
// 'D'.
bool CarattereControlloGiusto(const QString& c, const TScansione& s)
{
    return !s.senzaValore && c.at(15) == QChar('A' + s.somma % 26);
}

// Positions 10 and 11, still with the 40 added for women; -1 when they are not two digits.
// GiornoValido turns -1 down, so callers need no separate test.
int GiornoDaCodice(const QString& decodificato)
{
    const QString g = decodificato.mid(9, 2);
    if (g.size() != 2 || !IsCifra(g.at(0)) || !IsCifra(g.at(1)))
        return -1;
    return g.toInt();
}

// The values 32 to 40 belong to neither sex: men use 1 to 31, women 41 to 71.
bool GiornoValido(int g) { return (g >= 1 && g <= 31) || (g >= 41 && g <= 71); }

// The birth date the decoded code holds exists: the day (less 40 for women) in its
// month, in 19yy or in 20yy, since two digits do not say which (29 February 00).
bool DataEsistente(const QString& decodificato)
{
    // "00B69" shows the steps: 69 - 40 is day 29, B is month 2, and 29 February does not exist in
    // 1900 but does in 2000, so the date is accepted. "80D31" fails in both centuries.
    const int giorno = GiornoDaCodice(decodificato);
    const int mese = kMesi.indexOf(decodificato.at(8)) + 1;
    const QString aa = decodificato.mid(6, 2);
    if (!GiornoValido(giorno) || mese <= 0 || aa.size() != 2 || !IsCifra(aa.at(0)) || !IsCifra(aa.at(1)))
        return false;
    const int g = giorno > 40 ? giorno - 40 : giorno;
    const int anno = aa.toInt();
    return QDate::isValid(1900 + anno, mese, g) || QDate::isValid(2000 + anno, mese, g);
}

void Messaggio(bool mostra, const QStringList& righe, const QString& titolo = kTitolo)
{
    if (mostra)
        ViewMessaggio(righe, titolo, MSG_KIND_ERRORE);
}

// Steps shared by both checks: surname, then name (only after a surname that passed).
bool ControllaCognomeNome(const QString& c, const QString& cognome, const QString& nome, bool mostra)
{
    // Without a surname the check passes at once, and the name is not looked at either.
    if (cognome.isEmpty())
        return true;
    if (LettereCognomeNome(cognome, false) != c.mid(0, 3)) {
        Messaggio(mostra, {QStringLiteral("Controllo codice fiscale: cognome errato")});
        return false;
    }
    if (!nome.isEmpty() && LettereCognomeNome(nome, true) != c.mid(3, 3)) {
        Messaggio(mostra, {QStringLiteral("Controllo codice fiscale: nome errato")});
        return false;
    }
    return true;
}

// Keeps the last two digits and pads with zero: 7 gives "07", 123 gives "23".
QString DueCifre(int n)
{
    return QString(QChar('0' + (n / 10) % 10)) + QChar('0' + n % 10);
}

} // namespace

// Takes consonants first, then vowels, then X as filler: "ROSSI" gives "RSS", "AIELLO" gives
// "LLA", "FO" gives "FOX". A first name with four or more consonants uses the first, third and
// fourth: "GIANFRANCO" gives "GFR". Characters other than A-Z are skipped, and with none left the
// result is empty, not "XXX".
QString LettereCognomeNome(const QString& testo, bool nome)
{
    QString consonanti, vocali;
    for (const QChar ch : testo) {
        if (!IsMaiuscola(ch))
            continue;
        (kVocali.contains(ch) ? vocali : consonanti) += ch;
    }
    if (consonanti.isEmpty() && vocali.isEmpty())
        return QString();
    if (nome && consonanti.size() >= 4)
        return QString(consonanti.at(0)) + consonanti.at(2) + consonanti.at(3);
    QString r = (consonanti + vocali).left(3);
    while (r.size() < 3)
        r += QLatin1Char('X');
    return r;
}

// Adds up like Scandisci but takes digits and letters at any position. Returns a null QChar when
// there are fewer than 15 characters or one has no value.
QChar CarattereControlloCF(const QString& primi15)
{
    if (primi15.size() < 15)
        return QChar();
    int somma = 0;
    for (int p = 1; p <= 15; ++p) {
        QChar ch = primi15.at(p - 1);
        if (IsCifra(ch))
            ch = QChar('A' + (ch.unicode() - '0'));
        const int v = ValoreLettera(ch, p % 2 == 1);
        if (v < 0)
            return QChar();
        somma += v;
    }
    return QChar('A' + somma % 26);
}

int AnnoNascitaDaDueCifre(int dueCifre)
{
    // A person cannot be born after today: the century is the latest one that does
    // not put the year in the future.
    const int oggi = QDate::currentDate().year();
    // With the current year 2024 the base is 2000: 24 gives 2024, while 25 would be in the future
    // and becomes 1925.
    const int secolo = oggi / 100 * 100;
    return secolo + dueCifre <= oggi ? secolo + dueCifre : secolo - 100 + dueCifre;
}

// An empty result means that no error was found, and so does an empty code. The tests run from
// length to digits, check digit, serial number and office, and the first that fails gives the
// reason.
QString MotivoPartitaIvaErrata(const QString& codice)
{
    if (codice.isEmpty())
        return QString();
    if (codice.size() < 11)
        return QStringLiteral("lunghezza errata (la partita IVA ha 11 cifre)");
    int totale = 0;
    for (int p = 1; p <= 11; ++p) {
        const QChar ch = codice.at(p - 1);
        if (!IsCifra(ch))
            return QStringLiteral("la partita IVA è fatta di sole cifre");
        if (p == 11)
            break;
        // Digits at even positions are doubled and the two digits of the product added: 6 gives
        // 12, which counts as 1 + 2 = 3.
        const int d = ch.unicode() - '0';
        if (p % 2 == 1)
            totale += d;
        else
            totale += (2 * d) / 10 + (2 * d) % 10;
    }
    // A total of 37 asks for 3. The outer % 10 is for totals such as 40, where 10 - 0 would not be
    // a single digit.
    const int controllo = (10 - totale % 10) % 10;
    if (codice.at(10).unicode() - '0' != controllo)
        return QStringLiteral("cifra di controllo errata");
    // The agency never assigns serial number 0000000 nor office codes outside these.
    if (codice.left(7) == QLatin1String("0000000"))
        return QStringLiteral("numero di matricola 0000000, che l'Agenzia delle Entrate non assegna");
    const int ufficio = codice.mid(7, 3).toInt();
    const bool ufficioAssegnato = (ufficio >= 1 && ufficio <= 100) || ufficio == 120 || ufficio == 121
                                  || ufficio == 888 || ufficio == 999;
    if (!ufficioAssegnato)
        return QStringLiteral("codice ufficio %1 (cifre 8-10), che l'Agenzia delle Entrate non assegna: "
                              "ammessi da 001 a 100, 120, 121, 888 e 999")
            .arg(codice.mid(7, 3));
    return QString();
}

bool ControllaPartitaIva(const QString& codice, bool silenzioso)
{
    if (codice.isEmpty())
        return true;
    if (codice.size() < 11) {
        Messaggio(!silenzioso, {QStringLiteral("Errore lunghezza (Partita Iva = 11 caratteri)")}, QString());
        return false;
    }
    if (!MotivoPartitaIvaErrata(codice).isEmpty()) {
        Messaggio(!silenzioso, {QStringLiteral("Partita IVA: errata")});
        return false;
    }
    return true;
}

// An empty code, or one starting with '#', passes without any check, and 11 characters are treated
// as a VAT number. The exact length of 16 is what allows the fixed positions to be read further
// down.
bool ControllaCodiceFiscale(const QString& codice, const QString& cognome, const QString& nome, bool silenzioso)
{
    const bool mostra = !silenzioso;
    try {
        if (codice.isEmpty() || codice.startsWith(QLatin1Char('#')))
            return true;
        if (codice.size() != 16 && codice.size() != 11) {
            Messaggio(mostra, {QStringLiteral("Controllo codice fiscale: lunghezza errata")});
            return false;
        }
        if (codice.size() == 11)
            return ControllaPartitaIva(codice, silenzioso);

        const TScansione s = Scandisci(codice);
        if (s.carattereErrato) {
            Messaggio(mostra, {QStringLiteral("Codice fiscale errato: Omocodice non valido."),
                               QStringLiteral("Carattere: ") + s.carattere});
            return false;
        }
        // DataEsistente would refuse a wrong month as well, but with the message about the day;
        // testing it first names the real cause.
        if (!kMesi.contains(codice.at(8))) {
            Messaggio(mostra, {QStringLiteral("Codice fiscale errato: Mese non valido.")});
            return false;
        }
        if (!DataEsistente(Decodifica(codice))) {
            Messaggio(mostra, {QStringLiteral("Codice fiscale errato: Giorno non valido.")});
            return false;
        }
        if (!CarattereControlloGiusto(codice, s)) {
            Messaggio(mostra, {s.omocodico ? QStringLiteral("Codice fiscale errato: Verificare Omocodice.")
                                           : QStringLiteral("Codice fiscale errato.")});
            return false;
        }
        return ControllaCognomeNome(codice, cognome, nome, mostra);
    } catch (...) {
        Messaggio(mostra, {QStringLiteral("Codice fiscale errato")});
        return false;
    }
}

// Unlike ControllaCodiceFiscale it refuses an empty code, shows its messages without a silent mode
// and reads only the first 16 characters of a longer code. The output arguments are written once
// every check has passed; for an 11-character code they are left as they were.
bool ControllaCodiceFiscaleDatiNascita(const QString& codice, const QString& cognome, const QString& nome,
                                       QString& codiceCatastale, QString& sesso, QString& dataNascita)
{
    try {
        if (codice.size() == 11)
            return ControllaPartitaIva(codice, false);
        if (codice.isEmpty())
            return false;
        if (codice.size() < 16) {
            Messaggio(true, {QStringLiteral("Errore lunghezza (Codice fiscale / Partita Iva)")}, QString());
            return false;
        }
        const QString c = codice.left(16);
        const TScansione s = Scandisci(c);
        if (s.carattereErrato) {
            Messaggio(true, {QStringLiteral("Codice fiscale errato: Omocodice non valido."),
                             QStringLiteral("Carattere: ") + s.carattere});
            return false;
        }
        if (!CarattereControlloGiusto(c, s)) {
            QStringList righe{QStringLiteral("Controllo codice fiscale: caratteri inseriti (AAA AAA NN A NN A NNN A)")};
            if (s.omocodico)
                righe << QStringLiteral("Trovato omocodice");
            Messaggio(true, righe);
            return false;
        }
        const QString d = Decodifica(c);

        // The given date is compared digit by digit; an empty one is built instead.
        const bool dataData = !dataNascita.trimmed().isEmpty();
        QString cifre;
        for (const QChar ch : dataNascita)
            if (IsCifra(ch))
                cifre += ch;
        // "05/03/1980" gives the digits "05031980", whose year part is "80". Any other number of
        // digits leaves annoDato empty, so the year comparison below refuses the date.
        const QString annoDato = cifre.size() == 8 ? cifre.mid(6, 2) : QString();

        const QString anno = d.mid(6, 2);
        if (dataData && anno != annoDato) {
            Messaggio(true, {QStringLiteral("Controllo codice fiscale: anno nascita errato")});
            return false;
        }

        int giorno = GiornoDaCodice(d);
        if (!GiornoValido(giorno)) {
            Messaggio(true, {QStringLiteral("Codice fiscale errato: Giorno non valido.")});
            return false;
        }
        const QString sessoLetto = giorno > 40 ? QStringLiteral("F") : QStringLiteral("M");
        // sessoLetto had to be read first, because after this the day no longer shows the 40.
        if (giorno > 40)
            giorno -= 40;
        if (dataData && DueCifre(giorno) != cifre.mid(0, 2)) {
            Messaggio(true, {QStringLiteral("Controllo codice fiscale: giorno nascita errato")});
            return false;
        }

        const int mese = kMesi.indexOf(d.at(8)) + 1;
        if (mese <= 0) {
            Messaggio(true, {QStringLiteral("Codice fiscale errato: Mese non valido.")});
            return false;
        }
        if (!DataEsistente(d)) {
            Messaggio(true, {QStringLiteral("Codice fiscale errato: Giorno non valido.")});
            return false;
        }
        if (dataData && DueCifre(mese) != cifre.mid(2, 2)) {
            Messaggio(true, {QStringLiteral("Controllo codice fiscale: mese nascita errato")});
            return false;
        }

        if (!ControllaCognomeNome(c, cognome, nome, true))
            return false;

        // The comparisons so far used two digits of the year. 29/02/1900 matches a code with year
        // 00, which DataEsistente accepted thanks to 2000; only the full year shows that the day
        // does not exist.
        if (dataData && !QDate::isValid(cifre.mid(4, 4).toInt(), mese, giorno)) {
            // the given date has the code's digits but does not exist in its century
            Messaggio(true, {QStringLiteral("Controllo codice fiscale: giorno nascita errato")});
            return false;
        }
        if (!dataData) {
            int annoCompleto = AnnoNascitaDaDueCifre(anno.toInt());
            // 29 February of a year that was not leap in the chosen century: the other one
            if (!QDate::isValid(annoCompleto, mese, giorno))
                annoCompleto += annoCompleto >= 2000 ? -100 : 100;
            dataNascita = DueCifre(giorno) + QLatin1Char('/') + DueCifre(mese) + QLatin1Char('/')
                          + DueCifre(annoCompleto / 100) + DueCifre(annoCompleto % 100);
        }
        sesso = sessoLetto;
        // Taken from the decoded code, so the town code has its letter and three digits even if
        // the code was written with omocodia letters.
        codiceCatastale = d.mid(11, 4);
        return true;
    } catch (...) {
        Messaggio(true, {QStringLiteral("Verificare il formato del Codice Fiscale")});
        return false;
    }
}

// With parziale a part that is missing or malformed is left out and the rest still joined; without
// it the first such part ends the work with an empty result.
QString CreaCodiceFiscale(const QString& cognome, const QString& nome, const QString& sesso,
                          const QString& dataNascita, const QString& codiceComune, bool parziale)
{
    // Declared outside the try so that the catch can return the parts already joined.
    QString r;
    auto soloLettere = [](const QString& t) {
        if (t.isEmpty())
            return false;
        for (const QChar ch : t)
            if (!IsMaiuscola(ch))
                return false;
        return true;
    };
    // Spaces inside a name go too, so "De Luca" becomes "DELUCA" and passes soloLettere, which a
    // name with an apostrophe does not.
    auto senzaSpazi = [](const QString& t) {
        QString s;
        for (const QChar ch : t.trimmed().toUpper())
            if (!ch.isSpace())
                s += ch;
        return s;
    };
    const QString cogn = senzaSpazi(cognome);
    const QString nom = senzaSpazi(nome);
    const QString sx = sesso.trimmed().toUpper();
    const QString data = dataNascita.trimmed();
    const QString comune = codiceComune.trimmed().toUpper();
    try {
        if (soloLettere(cogn))
            r += LettereCognomeNome(cogn, false);
        else if (!parziale)
            return QString();

        if (soloLettere(nom))
            r += LettereCognomeNome(nom, true);
        else if (!parziale)
            return QString();

        const bool maschio = sx.startsWith(QLatin1Char('M'));
        if (!maschio && !sx.startsWith(QLatin1Char('F')) && !parziale)
            return QString();

        // The form must be dd/mm/yyyy. The length is tested first, and the && in the loop then
        // keeps data.at() from being reached on a shorter text.
        bool dataValida = data.size() == 10 && data.at(2) == QLatin1Char('/') && data.at(5) == QLatin1Char('/');
        for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
            dataValida = dataValida && IsCifra(data.at(i));
        if (dataValida)
            dataValida = QDate(data.mid(6, 4).toInt(), data.mid(3, 2).toInt(), data.mid(0, 2).toInt()).isValid();
        if (dataValida) {
            const int giorno = data.mid(0, 2).toInt();
            // For 05/03/1980 this adds "80C05" for a man and "80C45" for a woman, whose day is
            // raised by 40.
            r += data.mid(8, 2) + kMesi.at(data.mid(3, 2).toInt() - 1)
                 + (maschio ? data.mid(0, 2) : DueCifre(giorno + 40));
        } else if (!parziale) {
            return QString();
        }

        // A letter and three digits: anything longer would push the check character out.
        bool comuneValido = comune.size() == 4 && IsMaiuscola(comune.at(0));
        for (int i = 1; comuneValido && i < 4; ++i)
            comuneValido = IsCifra(comune.at(i));
        if (comuneValido)
            r += comune;
        else if (!parziale)
            return QString();

        // 3 + 3 + 5 + 4 characters make 15 only when no part is missing, so a partial code never
        // gets a check character.
        if (r.size() == 15)
            r += CarattereControlloCF(r);
        return r;
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("CreaCodiceFiscale"),
                              {QStringLiteral("Cognome: ") + cognome, QStringLiteral("Nome: ") + nome,
                               QStringLiteral("Sesso: ") + sesso, QStringLiteral("Data: ") + dataNascita,
                               QStringLiteral("Codice comune: ") + codiceComune});
        return r;
    }
}
