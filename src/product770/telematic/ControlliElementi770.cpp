#include "product770/telematic/ControlliElementi770.h"

#include "database/definitions/LibFileTabelle.h"
#include "frame/LibCentesimi.h"
#include "frame/LibConfig.h"
#include "frame/LibUtils.h"
#include "masks/LibCodiceFiscale.h"
#include "platform/Cp1252.h"
#include "platform/Exceptions.h"
#include "product770/telematic/Elementi770.h"
#include "product770/telematic/Elementi770Comune.h"
#include "telematic/CreaTelematico.h"

#include <QDate>
#include <QFile>
#include <QStringList>

namespace controlli770 {

namespace {

bool MeseValido(const QString& cifre)
{
    const int m = cifre.toInt();
    return m >= 1 && m <= 12;
}

} // namespace

bool IsFormatoImporto(const QString& f)
{
    return f == QLatin1String("VP") || f == QLatin1String("VN") || f == QLatin1String("NV") ||
           f == QLatin1String("QU") || f == QLatin1String("Q");
}

QList<TVoceMappa> LeggiMappa(const QString& Nome)
{
    QList<TVoceMappa> voci;
    QString testo;
    QFile copia(GetDirectoryTemp() + Nome + QStringLiteral(".DEF"));
    if (copia.open(QIODevice::ReadOnly))
        testo = Cp1252::decode(copia.readAll());
    else
        testo = FileTabellaToString(Nome + QStringLiteral(".DEF"));
    for (const QString& riga : testo.split(QLatin1Char('\n'))) {
        const QStringList p = riga.trimmed().split(QLatin1Char('|'));
        if (p.size() < 3)
            continue;
        bool ok = false;
        const int colonna = p[1].trimmed().toInt(&ok);
        if (ok && colonna > 0)
            voci << TVoceMappa{p[0].trimmed(), colonna, p[2].trimmed()};
    }
    if (voci.isEmpty())
        throw Exception(QStringLiteral("Mappa degli elementi mancante: ") + Nome + QStringLiteral(".DEF"));
    return voci;
}

TMappe770 LeggiMappe770()
{
    return {LeggiMappa(QStringLiteral("QRT-2025-ST3")), LeggiMappa(QStringLiteral("QRT-2025-ST2")),
            LeggiMappa(QStringLiteral("QRT-2025-SX")), LeggiMappa(QStringLiteral("QRT-2025-SY")),
            LeggiMappa(QStringLiteral("QRT-2025-DI"))};
}

TFormatiElementi770::TFormatiElementi770(const TMappe770& Mappe)
{
    for (const QString& s : {QStringLiteral("ST"), QStringLiteral("SV")}) {
        m_formati.insert(s + QStringLiteral("001001"), F_CF);
        m_formati.insert(s + QStringLiteral("001002"), QStringLiteral("N1"));
        const int ultima = s == QLatin1String("ST") ? 25 : 13;
        for (int rr = 2; rr <= ultima; ++rr)
            for (const TColonnaVersamento770& c : ColonneVersamento770())
                m_formati.insert(elementi770::Codice(s, rr, c.Colonna),
                                 c.Colonna == 1 ? F_PERIODO : QString::fromLatin1(c.Formato));
    }
    for (const auto& [mappa, rigaCf] : {std::pair{&Mappe.ST3, 26}, std::pair{&Mappe.ST2, 38}}) {
        for (const TVoceMappa& v : *mappa)
            m_formati.insert(v.Codice, v.Formato);
        // the registry block of the row's person (code, name, country) and the periods
        m_formati.insert(elementi770::Codice(QStringLiteral("ST"), rigaCf, 3), QStringLiteral("AN"));
        m_formati.insert(elementi770::Codice(QStringLiteral("ST"), rigaCf, 4), QStringLiteral("AN"));
        m_formati.insert(elementi770::Codice(QStringLiteral("ST"), rigaCf, 5), QStringLiteral("N3"));
        for (int k = 1; k <= 11; ++k)
            m_formati.insert(elementi770::Codice(QStringLiteral("ST"), rigaCf + k, 1), F_PERIODO);
    }
    for (const QList<TVoceMappa>* mappa : {&Mappe.SX, &Mappe.SY, &Mappe.DI})
        for (const TVoceMappa& v : *mappa)
            m_formati.insert(v.Codice, v.Formato);
}

QString ErroreValoreElemento770(const QString& v, const QString& formato, bool virgola)
{
    if (IsFormatoImporto(formato)) {
        QString cifre = v;
        const bool negativo = cifre.startsWith(QLatin1Char('-'));
        if (negativo) {
            if (formato == QLatin1String("VP") || formato == QLatin1String("QU") || formato == QLatin1String("Q"))
                return QStringLiteral("importo negativo non ammesso");
            cifre.remove(0, 1);
        }
        const qsizetype virgolaIn = cifre.indexOf(QLatin1Char(','));
        const QString interi = virgolaIn < 0 ? cifre : cifre.left(virgolaIn);
        const QString decimali = virgolaIn < 0 ? QString() : cifre.mid(virgolaIn + 1);
        // with the decimal-comma option a value that has its comma is taken as it is
        const bool forma = IsNumerico(interi) && (virgolaIn < 0 || (IsNumerico(decimali) && decimali.size() <= 2));
        if (!forma)
            return virgola ? QStringLiteral("importo non valido (atteso un numero di sole cifre, gli ultimi due "
                                            "decimali)")
                           : QStringLiteral("importo non valido (atteso un numero con la virgola decimale, es. "
                                            "1234,56)");
        qint64 centesimi = 0;
        const QString testo = virgola && virgolaIn < 0 ? ConVirgolaDecimale(cifre) : cifre;
        if (!centesimi::DaTesto(testo, 2, centesimi) || centesimi > IMPORTO_MASSIMO_CENTESIMI)
            return QStringLiteral("importo oltre il limite di 9.999.999.999,00");
        return QString();
    }
    if (formato == QLatin1String("D") || formato == QLatin1String("DT")) {
        if (v == QLatin1String("00000000"))
            return QString();
        if (v.size() != 8 || !IsNumerico(v) ||
            !QDate(v.mid(4, 4).toInt(), v.mid(2, 2).toInt(), v.left(2).toInt()).isValid())
            return QStringLiteral("data non valida (attesa nella forma ggmmaaaa)");
        return QString();
    }
    if (formato == QLatin1String("CB"))
        return v == QLatin1String("1") ? QString() : QStringLiteral("casella non valida (atteso 1)");
    if (formato == F_PERIODO) {
        const bool forma = IsNumerico(v) && (((v.size() == 1 || v.size() == 2) && MeseValido(v)) || v.size() == 4 ||
                                             (v.size() == 6 && MeseValido(v.left(2))));
        return forma ? QString() : QStringLiteral("periodo non valido (atteso mmaaaa)");
    }
    if (formato == F_CF) {
        if (v.size() != 11 && v.size() != 16)
            return QStringLiteral("codice fiscale di lunghezza errata");
        if (v.size() == 11)
            if (const QString motivo = MotivoPartitaIvaErrata(v); !motivo.isEmpty())
                return QStringLiteral("codice fiscale non valido (partita IVA: %1)").arg(motivo);
        if (v != v.toUpper() || v.startsWith(QLatin1Char('#')) ||
            !ControllaCodiceFiscale(v, QString(), QString(), true))
            return QStringLiteral("codice fiscale non valido");
        return QString();
    }
    if (formato == QLatin1String("N") || formato == QLatin1String("NU") || formato == QLatin1String("NP"))
        return IsNumerico(v) ? QString() : QStringLiteral("numero non valido");
    if (const int cifre = CifreTipoN(formato); cifre > 0)
        return IsNumerico(v) && v.size() <= cifre
                   ? QString()
                   : QStringLiteral("numero non valido (al massimo %1 cifre)").arg(cifre);
    return QString();
}

QString MancaAnagrafica770(const QString& CodiceFiscale, bool Scheda, const QString& Cognome, const QString& Nome)
{
    if (!Scheda)
        return QStringLiteral("manca l'anagrafica unica del dichiarante");
    const bool cognome = !Cognome.trimmed().isEmpty(), nome = !Nome.trimmed().isEmpty();
    // the writer lays out a person when the card has a name; a 16-character code is a person's
    if (nome || CodiceFiscale.trimmed().size() == 16) {
        if (!cognome && !nome)
            return QStringLiteral("mancano il cognome e il nome del dichiarante nell'anagrafica unica");
        if (!cognome)
            return QStringLiteral("manca il cognome del dichiarante nell'anagrafica unica");
        if (!nome)
            return QStringLiteral("manca il nome del dichiarante nell'anagrafica unica");
        return QString();
    }
    return cognome ? QString() : QStringLiteral("manca la denominazione del dichiarante nell'anagrafica unica");
}

} // namespace controlli770

QString ConVirgolaDecimale(const QString& Valore)
{
    QString v = Valore.trimmed();
    if (v.isEmpty() || v.contains(QLatin1Char(',')))
        return v;
    QString segno;
    if (v.startsWith(QLatin1Char('-'))) {
        segno = QStringLiteral("-");
        v.remove(0, 1);
    }
    // cents: "5" is 0,05
    if (v.size() < 3)
        v = QString(3 - v.size(), QLatin1Char('0')) + v;
    return segno + v.left(v.size() - 2) + QLatin1Char(',') + v.right(2);
}
