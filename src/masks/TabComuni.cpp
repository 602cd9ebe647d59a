/*
 * Reads the municipality rows from the shipped text file and serves them through one replaceable
 * source. LeggiComuni and CercaComune go through the std::function held by Sorgente(), which
 * starts as the file reader and is exchanged by SetSorgenteComuni. Nothing is cached: each read
 * asks the source again, so a new source takes effect at the next call.
 */
#include "masks/TabComuni.h"

#include "frame/LibFormati.h"
#include "frame/LibGlobals.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace {
const QStringList kIntestazione{QStringLiteral("key1"), QStringLiteral("comune"), QStringLiteral("prov"),
                                QStringLiteral("cap"), QStringLiteral("zonepostal"), QStringLiteral("cocre")};

bool LeggiFilePredefinito(TElencoComuni& elenco, QString& errore)
{
    return CaricaFileComuni(NomeFileComuni(), elenco, errore);
}

// A static inside the function is built at first use, so the source is ready even for a call made
// while other globals are still being set up.
TSorgenteComuni& Sorgente()
{
    static TSorgenteComuni sorgente = LeggiFilePredefinito;
    return sorgente;
}
} // namespace

bool CaricaFileComuni(const QString& nomeFile, TElencoComuni& elenco, QString& errore)
{
    elenco.clear();
    QFile f(nomeFile);
    if (!f.open(QIODevice::ReadOnly)) {
        errore = QStringLiteral("Impossibile leggere la tabella dei comuni: ") + QDir::toNativeSeparators(nomeFile);
        return false;
    }
    const QString testo = QString::fromUtf8(f.readAll());
    const QStringList righe = testo.split(QLatin1Char('\n'));
    int numero = 0;
    bool intestazione = true;
    for (QString riga : righe) {
        // Counts blank lines too, so the number in an error text is the line in the file.
        ++numero;
        if (riga.endsWith(QLatin1Char('\r')))
            riga.chop(1);
        if (riga.isEmpty())
            continue;
        const QStringList campi = riga.split(QLatin1Char(';'));
        if (intestazione) {
            intestazione = false;
            QStringList nomi;
            for (const QString& c : campi)
                nomi << c.trimmed().toLower();
            // Only the first four names are checked, in any case and with blanks around them; the
            // last two columns may be missing.
            if (nomi.mid(0, 4) != kIntestazione.mid(0, 4)) {
                errore = QStringLiteral("Tabella dei comuni non valida (intestazione): ")
                         + QDir::toNativeSeparators(nomeFile);
                elenco.clear();
                return false;
            }
            continue;
        }
        if (campi.size() < 4) {
            errore = QStringLiteral("Tabella dei comuni non valida alla riga %1: %2")
                         .arg(IntToStr(numero), QDir::toNativeSeparators(nomeFile));
            elenco.clear();
            return false;
        }
        TComuneCF c;
        c.Key1 = campi.value(0).trimmed();
        c.Comune = campi.value(1).trimmed();
        c.Prov = campi.value(2).trimmed();
        c.Cap = campi.value(3).trimmed();
        // value() gives an empty text past the end, so a row of four or five cells is valid.
        c.ZonePostal = campi.value(4).trimmed();
        c.CoCre = campi.value(5).trimmed();
        elenco.push_back(std::move(c));
    }
    // Still true when no line held any text. A header without rows is no error and gives an empty
    // list.
    if (intestazione) {
        errore = QStringLiteral("Tabella dei comuni vuota: ") + QDir::toNativeSeparators(nomeFile);
        return false;
    }
    return true;
}

QString NomeFileComuni()
{
    return QDir(PrgConf.Dirs.ImportaDati).filePath(QString::fromLatin1(TABELLA_COMUNI) + QStringLiteral(".csv"));
}

TSorgenteComuni SetSorgenteComuni(TSorgenteComuni sorgente)
{
    // The old source is moved out and the slot refilled at once. An empty function puts the file
    // reader back, so LeggiComuni always has something to call.
    TSorgenteComuni precedente = std::move(Sorgente());
    Sorgente() = sorgente ? std::move(sorgente) : TSorgenteComuni(LeggiFilePredefinito);
    return precedente;
}

void ResetSorgenteComuni()
{
    Sorgente() = LeggiFilePredefinito;
}

bool LeggiComuni(TElencoComuni& elenco, QString& errore)
{
    elenco.clear();
    errore.clear();
    return Sorgente()(elenco, errore);
}

// Reads the whole table at each call and searches it in order; for many codes, call LeggiComuni
// once instead. "h501" does not find "H501", and a failed read looks the same as an unknown code.
std::optional<TComuneCF> CercaComune(const QString& codiceCatastale)
{
    if (codiceCatastale.isEmpty())
        return std::nullopt;
    TElencoComuni elenco;
    QString errore;
    if (!LeggiComuni(elenco, errore))
        return std::nullopt;
    for (const TComuneCF& c : elenco)
        if (c.Key1 == codiceCatastale)
            return c;
    return std::nullopt;
}
