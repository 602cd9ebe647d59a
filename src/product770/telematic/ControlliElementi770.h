#pragma once
// The values a 770 supply may carry in its D and I records, one set of rules for both
// directions: the writer checks every element against them right before writing it
// (a declaration with a value they refuse stays out of the file, named with the value
// and the reason), the import checks every element of a file against them before it
// writes anything. So a supply the program writes is one its import takes.
//
// The elements are known from the writer's own element maps (".DEF") and its list of
// ST and SV payment columns, each with the format its value is read back in.

#include <QHash>
#include <QList>
#include <QString>

namespace controlli770 {

// Formats of values read back beyond the writer's format codes.
inline const QString F_PERIODO = QStringLiteral("PERIODO"); // month, year, or month and year
inline const QString F_CF = QStringLiteral("CF");           // a codice fiscale or partita IVA

// The masks' limit, 9.999.999.999,00: what both engines' amount columns hold alike.
inline constexpr qint64 IMPORTO_MASSIMO_CENTESIMI = 999999999900LL;

// One line of a writer's element map: the element, the table column it comes from
// (1-based, in the table's column order), the format it is written in.
struct TVoceMappa {
    QString Codice;
    int Colonna = 0;
    QString Formato;
};

// The lines of a map (name without ".DEF"), where the writer finds it: its copy in the
// temporary folder, else the stored file. Raises when it is missing or empty.
QList<TVoceMappa> LeggiMappa(const QString& Nome);

// The maps of the sections the D and I records carry besides the ST and SV rows.
struct TMappe770 {
    QList<TVoceMappa> ST3, ST2, SX, SY, DI;
};
TMappe770 LeggiMappe770();

// Every element code the writer can put in a D or an I record, with its format.
class TFormatiElementi770 {
public:
    TFormatiElementi770() = default;
    explicit TFormatiElementi770(const TMappe770& Mappe);

    bool Conosce(const QString& Codice) const { return m_formati.contains(Codice); }
    QString Formato(const QString& Codice) const { return m_formati.value(Codice); }

private:
    QHash<QString, QString> m_formati;
};

// The amount formats ("VP", "VN", "NV", "QU", "Q").
bool IsFormatoImporto(const QString& Formato);

// Why a value (without its outer blanks, not empty) cannot be an element of the
// format; empty when it can. Virgola: amounts written without their decimal comma by
// other programs, the last two digits the cents.
QString ErroreValoreElemento770(const QString& Valore, const QString& Formato, bool Virgola = false);

// What record B would lack of the declarant's names, which it takes from the registry
// card (surname and name of a person, denomination of a company): empty when nothing.
// Scheda: the registry holds a card for the codice fiscale.
QString MancaAnagrafica770(const QString& CodiceFiscale, bool Scheda, const QString& Cognome, const QString& Nome);

} // namespace controlli770

// An amount written without its comma: "5" -> "0,05", "123456" -> "1234,56".
QString ConVirgolaDecimale(const QString& Valore);
