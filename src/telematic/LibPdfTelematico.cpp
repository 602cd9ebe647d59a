/*
 * Fills one page of a PDF form with the values found in a declarant's trace files.
 * GeneraPdfDaTelematico reads a field map, opens the page through LibPdf, and for each field of
 * the map fetches the raw text by its source: LeggiID, LeggiPosizionale or FiltroCostruzione.
 * scriviCampo then formats the text by field type and draws it. The output must already be started
 * when a page is generated, and it is closed and merged elsewhere in the LibPdf sequence. The page
 * counter is shared by successive calls, and failures are logged here instead of reaching the
 * caller.
 */
#include "telematic/LibPdfTelematico.h"

#include "database/definitions/LibFileTabelle.h"
#include "database/schema/LibStatoQuadri.h"
#include "frame/LibConfig.h"
#include "frame/LibGlobals.h"
#include "frame/LibMessaggi.h"
#include "platform/Cp1252.h"
#include "platform/IniFile.h"
#include "telematic/CreaTelematico.h"
#include "telematic/LibPdf.h"

#include <QFile>
#include <QFileInfo>

// Number of the last page kept, carried from one call to the next. GeneraPdfDaTelematico raises it
// before opening a page and takes it back when the page turns out to hold no data.
int ContatorePagine = 0;

namespace {

// An empty folder stays empty: a bar added to it would turn a plain file name into a path from the
// root.
QString conBarra(const QString& cartella)
{
    if (cartella.isEmpty() || cartella.endsWith(QLatin1Char('/')) || cartella.endsWith(QLatin1Char('\\')))
        return cartella;
    return cartella + QLatin1Char('/');
}

QString traccia(const QString& codiceFiscale, const QString& tipoRecord)
{
    return NomeFileTraccia(codiceFiscale, tipoRecord);
}

// The lines of an element trace; empty when it is missing.
QStringList righeTraccia(const QString& codiceFiscale, const QString& tipoRecord)
{
    QFile f(traccia(codiceFiscale, tipoRecord));
    // A missing trace is a normal case and gives no lines, while one that exists but cannot be
    // opened raises an exception, which the public readers log.
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        GeneraEccezione(QStringLiteral("Lettura non riuscita: ") + f.fileName());
    // A final line feed leaves one empty last line; callers skip it because it has no "|".
    QStringList righe = Cp1252::decode(f.readAll()).split(QLatin1Char('\n'));
    // Carriage returns must go, since LeggiID drops the last character of a line as its closing
    // bar.
    for (QString& r : righe)
        while (r.endsWith(QLatin1Char('\r')))
            r.chop(1);
    return righe;
}

// "ddmmyyyy" with a separator between the parts.
QString data8(const QString& v, const QString& separatore)
{
    // Needs exactly eight characters, which callers check first: "31122024" with "/" gives
    // "31/12/2024".
    return v.left(2) + separatore + v.mid(2, 2) + separatore + v.mid(4, 4);
}

// Text made only of zeros comes back empty, so callers use it to recognise a value that is not
// worth drawing.
QString senzaZeri(const QString& v)
{
    QString r;
    TogliZeriIniziali(v, r);
    return r;
}

// Leading blanks removed; a date of zeros is no date.
QString dataPulita(const QString& v)
{
    qsizetype i = 0;
    while (i < v.size() && v[i] == QLatin1Char(' '))
        ++i;
    const QString r = v.mid(i);
    return r == QLatin1String("00000000") ? QString() : r;
}

// Draws one value by its field type; an unknown type draws nothing. The separate boxes flag (Spazi
// above 0) is honoured only by types 0, 1 and 6.
void scriviCampo(const TFilpdf& c, const QString& grezzo)
{
    QString valore = grezzo;
    const bool spaziato = c.Spazi > 0;
    switch (c.TipoCampo) {
    case 0: {
        // the writer puts blanks before a number: the zeros come after them
        valore = senzaZeri(valore.trimmed()).trimmed();
        // Removing the zeros also takes the units digit of an amount below one: "000,50" becomes
        // ",50" and is restored to "0,50". A plain "000" ends up empty and is not drawn.
        if (valore.startsWith(QLatin1Char(',')))
            valore.prepend(QLatin1Char('0'));
        if (!valore.isEmpty())
            FastScrivodatopdf(c.NomeCampoPdf, valore, spaziato, 2, 10, true, 0);
        break;
    }
    case 1:
    case 6: {
        // Only the first "<" is replaced, by a blank, so the length that selects the alignment
        // below does not change.
        const qsizetype minore = valore.indexOf(QLatin1Char('<'));
        if (minore >= 0)
            valore[minore] = QLatin1Char(' ');
        // Zeros are removed for the test alone: "007" is drawn whole, "000" not at all. Up to two
        // characters use alignment 1, longer text uses 0.
        if (!senzaZeri(valore).isEmpty())
            FastScrivodatopdf(c.NomeCampoPdf, valore, spaziato, valore.size() > 2 ? 0 : 1, c.TipoCampo == 1 ? 10 : 8,
                              true, 0);
        break;
    }
    case 2:
        if (valore.size() == 8)
            valore = data8(valore, QStringLiteral(" "));
        if (!senzaZeri(valore).isEmpty())
            FastScrivodatopdf(c.NomeCampoPdf, valore, false, 1, 12, true, 0);
        break;
    case 3:
        // Every pair is tried, with no stop at the first hit: the value "12" marks both the box
        // sought by "1" and the one sought by "2". The test for an empty text is essential,
        // because every string contains the empty one and all unused pairs would match.
        for (int n = 1; n <= 20; ++n) {
            const QString& cercato = c.Confronto.Valore[size_t(n)];
            if (!cercato.isEmpty() && valore.contains(cercato))
                FastScrivodatopdf(c.Confronto.NomeCampoPdf[size_t(n)],
                                  c.Confronto.Tipo == 0 ? QStringLiteral("X") : valore, false, 2, 10, false, 0);
        }
        break;
    case 4: {
        const QString v = valore.trimmed();
        if (v == QLatin1String("1") || v == QLatin1String("2") || v == QLatin1String("3"))
            FastScrivodatopdf(c.NomeCampoPdf, QStringLiteral("X"), false, 2, 10, false, 0);
        break;
    }
    case 8: {
        // a period "mmaaaa": month and year centred in their two boxes ("Nome Campo PDF" and
        // "Nome Campo PDF 1"), as the ST page prints them; the writer's blanks before it
        // would shrink it to nothing
        const QString v = valore.trimmed();
        // Five characters are the least that leave a month before the four of the year: "12024"
        // gives "01" and "2024", "122024" gives "12" and "2024".
        if (v.size() >= 5 && !senzaZeri(v).isEmpty()) {
            QString mese = v.left(v.size() - 4);
            if (mese.size() == 1)
                mese.prepend(QLatin1Char('0'));
            FastScrivodatopdf(c.NomeCampoPdf, mese, false, 1, 10, true, 0);
            FastScrivodatopdf(c.Confronto.NomeCampoPdf[1], v.right(4), false, 1, 10, true, 0);
        }
        break;
    }
    case 5:
    case 7: {
        // Cleaning comes before the length test, or leading blanks would make a good date look too
        // long. A date of zeros becomes empty and fails the same test.
        valore = dataPulita(valore);
        if (valore.size() == 8)
            FastScrivodatopdf(c.NomeCampoPdf, data8(valore, c.TipoCampo == 5 ? QStringLiteral(" ") : QStringLiteral("/")),
                              false, 1, c.TipoCampo == 5 ? 12 : 10, true, 0);
        break;
    }
    default:
        break;
    }
}

} // namespace

// Turns each section of the map into one field, in the order the INI reader lists them. Absent
// keys become 0 or empty text, so a section without "Tipo Record" is read through LeggiID and one
// without "Tipo Campo" is drawn as a number.
std::vector<TFilpdf> LeggiMappaCampiPdf(const QString& testo)
{
    IniFile ini;
    ini.loadFromText(testo);
    std::vector<TFilpdf> campi;
    for (const QString& s : ini.sections()) {
        TFilpdf c;
        // The section name is also data: LeggiID looks it up as the element code, and
        // FiltroCostruzione takes it as the name of the value to build.
        c.Nome = s;
        c.TipoRecord = ini.readInteger(s, QStringLiteral("Tipo Record"), 0);
        c.PosTipo = ini.readString(s, QStringLiteral("Pos Tipo"));
        c.TipoCampo = ini.readInteger(s, QStringLiteral("Tipo Campo"), 0);
        c.PosStart = ini.readInteger(s, QStringLiteral("Pos Start"), 0);
        c.PosLen = ini.readInteger(s, QStringLiteral("Pos Len"), 0);
        c.Spazi = ini.readInteger(s, QStringLiteral("Spazi"), 0);
        c.NomeCampoPdf = ini.readString(s, QStringLiteral("Nome Campo PDF"));
        c.Filtro = ini.readString(s, QStringLiteral("Filtro"));
        // Any text in "Test" sets the flag, even "0"; only an empty or absent key leaves the field
        // counting as page data.
        c.NonTestareSeCompilato = !ini.readString(s, QStringLiteral("Test")).isEmpty();
        c.Confronto.Tipo = ini.readInteger(s, QStringLiteral("Tipo"), 0);
        // Slots run from 1 to match the key names. Slot 1 of the box names also serves period
        // fields, as the box of the year.
        for (int n = 1; n <= 20; ++n) {
            c.Confronto.Valore[size_t(n)] = ini.readString(s, QStringLiteral("Val ") + QString::number(n));
            c.Confronto.NomeCampoPdf[size_t(n)] = ini.readString(s, QStringLiteral("Nome Campo PDF ") + QString::number(n));
        }
        campi.push_back(c);
    }
    return campi;
}

// Produces one page for one module. It returns nothing and lets no ordinary failure out, so a
// caller learns of a problem only from the log.
void GeneraPdfDaTelematico(const QString& CodiceFiscale, const QString& NomeMappa, const QString& NomeModello,
                           const QString& FilePdf, const QString& PiePagina, int Modulo)
{
    // True only between a successful fastInitpagepdf and the end of FastDonePagePdf, so the
    // handler drops a page only when there is one open.
    bool paginaAperta = false;
    try {
        // the traces carry the real code, the verified mark sits on the declarant's stored key
        const QString chiave = CodiceFiscale == PrgConf.CurrDich.CodFiscReale && !PrgConf.CurrDich.CodFiscEsteso.isEmpty()
                                   ? PrgConf.CurrDich.CodFiscEsteso
                                   : CodiceFiscale;
        const bool verificata = IsDichiarazioneVerificata(chiave);
        const QString temp = conBarra(GetDirectoryTemp());
        const QString fileMappa = NomeMappa + QStringLiteral(".DPD");
        const QString modello = NomeModello + QStringLiteral(".PDF");
        // A copy already in the temporary folder is used as it is; the table is consulted only
        // when the file is absent. A changed map or template in the table therefore has no effect
        // while an old copy remains there.
        if (!QFile::exists(temp + fileMappa) && EsisteFileTabella(fileMappa))
            FileTabellaToFile(fileMappa, temp);
        if (!QFile::exists(temp + modello) && EsisteFileTabella(modello))
            FileTabellaToFile(modello, temp);
        // Checked again after the extraction, since the file may be in neither place.
        if (!QFile::exists(temp + fileMappa))
            GeneraEccezione(QStringLiteral("File non trovato... ") + fileMappa);
        if (!QFile::exists(temp + modello))
            GeneraEccezione(QStringLiteral("File non trovato... ") + modello);
        QFile f(temp + fileMappa);
        if (!f.open(QIODevice::ReadOnly))
            GeneraEccezione(QStringLiteral("File non trovato... ") + fileMappa);
        const std::vector<TFilpdf> campi = LeggiMappaCampiPdf(Cp1252::decode(f.readAll()));
        if (campi.empty())
            GeneraEccezione(QStringLiteral("Sezioni non trovate... ") + fileMappa);

        // Raised before the page is opened because the opening and the closing call must receive
        // the same number.
        ++ContatorePagine;
        fastInitpagepdf(modello, PiePagina, ContatorePagine, verificata);
        paginaAperta = true;

        // Tells whether at least one field that counts as data has a value; it decides the fate of
        // the page below.
        bool conDati = false;
        for (const TFilpdf& c : campi) {
            QString valore;
            switch (c.TipoRecord) {
            case 0:
                LeggiID(CodiceFiscale, c.PosTipo, c.Nome, Modulo, valore);
                break;
            case 1:
                LeggiPosizionale(CodiceFiscale, c.PosTipo, c.PosStart, c.PosLen, valore);
                break;
            case 2:
                FiltroCostruzione(CodiceFiscale, c.Nome, Modulo, valore);
                break;
            default:
                // an unknown source has no value: the previous field's must not reappear here
                ScriviLog({QStringLiteral("Generazione PDF da telematico: tipo record ") +
                               QString::number(c.TipoRecord) + QStringLiteral(" sconosciuto nel campo ") + c.Nome,
                           QStringLiteral("Mappa: ") + fileMappa});
                break;
            }
            if (valore.isEmpty())
                continue;
            // Fields marked with "Test" are still drawn, but they do not make the page count as
            // filled. This lets a heading value such as the tax code appear without keeping an
            // otherwise empty page.
            if (!c.NonTestareSeCompilato)
                conDati = true;
            // The same string is passed as input and as result, so a filter must finish reading
            // Valore before it writes Risultato.
            if (!c.Filtro.isEmpty())
                FiltroOutput(c.Filtro, valore, valore);
            scriviCampo(c, valore);
        }
        FastDonePagePdf(FilePdf, ContatorePagine, !conDati);
        paginaAperta = false;
        // Must follow FastDonePagePdf, which needs the page's own number. With the counter at 3,
        // an empty page is closed as 4, the counter returns to 3 and the next page is 4 again.
        if (!conDati)
            --ContatorePagine;
    } catch (...) {
        if (paginaAperta)
            FastScartaPaginaPdf();
        LogEccezioneParametri(QStringLiteral("Generazione PDF da telematico"),
                              {QStringLiteral("Codice fiscale: ") + CodiceFiscale, QStringLiteral("Mappa: ") + NomeMappa,
                               QStringLiteral("Modello: ") + NomeModello, QStringLiteral("Modulo: ") + QString::number(Modulo)});
    }
}

// Highest module number in an element trace, whatever the order of its lines: modules 1, 3 and 2
// give 3. A prefix that is not a number counts as 0, and 0 is also the result for a missing or
// unreadable trace.
int MaxModello(const QString& CodiceFiscale, const QString& TipoRecord)
{
    int massimo = 0;
    try {
        for (const QString& r : righeTraccia(CodiceFiscale, TipoRecord)) {
            const qsizetype barra = r.indexOf(QLatin1Char('|'));
            if (barra < 0)
                continue;
            massimo = std::max(massimo, r.left(barra).trimmed().toInt());
        }
    } catch (...) {
        LogEccezioneParametri(QStringLiteral("MaxModello"),
                              {QStringLiteral("Codice fiscale: ") + CodiceFiscale, QStringLiteral("Tipo record: ") + TipoRecord});
    }
    return massimo;
}

// Reads a field by position from the first record of a trace, counting from 1. A missing file, a
// range outside the record or a failure all give empty text.
void LeggiPosizionale(const QString& CodiceFiscale, const QString& TipoRecord, int Inizio, int Lunghezza,
                      QString& Valore)
{
    Valore.clear();
    try {
        QFile f(traccia(CodiceFiscale, TipoRecord));
        if (!f.exists())
            return;
        if (!f.open(QIODevice::ReadOnly))
            GeneraEccezione(QStringLiteral("Lettura non riuscita: ") + f.fileName());
        const QByteArray record = f.read(LUNGHEZZA_RECORD_TELEMATICO);
        // a range outside the record (or a short trace) reads only what is there
        if (Inizio < 1 || Lunghezza <= 0 || Inizio > record.size())
            return;
        // The cut is made on bytes, before decoding, so positions stay those of the record: start
        // 116 and length 24 take byte offsets 115 to 138. A range that runs past the end is
        // shortened.
        Valore = Cp1252::decode(record.mid(Inizio - 1, Lunghezza));
        // Only trailing blanks go, so an all-blank field becomes empty and the page skips it.
        // Leading blanks remain and are left to the caller or to scriviCampo.
        while (!Valore.isEmpty() && Valore.back() == QLatin1Char(' '))
            Valore.chop(1);
    } catch (...) {
        Valore.clear();
        LogEccezioneParametri(QStringLiteral("LeggiPosizionale"),
                              {QStringLiteral("Codice fiscale: ") + CodiceFiscale, QStringLiteral("Tipo record: ") + TipoRecord});
    }
}

// Joins, in file order, all the pieces that a module holds for one element code. Each line is the
// module number, a bar, the code at fixed width, the piece and a closing bar.
void LeggiID(const QString& CodiceFiscale, const QString& TipoRecord, const QString& Codice, int Modulo,
             QString& Valore)
{
    Valore.clear();
    try {
        const QString modulo = QString::number(Modulo);
        for (const QString& r : righeTraccia(CodiceFiscale, TipoRecord)) {
            const qsizetype barra = r.indexOf(QLatin1Char('|'));
            // The module is compared as text, so "01" does not match module 1, although MaxModello
            // would read it as 1.
            if (barra < 0 || r.left(barra) != modulo)
                continue;
            const QString resto = r.mid(barra + 1);
            // Codice must have the full fixed width, including any padding, to match a complete
            // line.
            if (resto.left(LUNGHEZZA_CODICE_ELEMENTO) != Codice)
                continue;
            QString pezzo = resto.mid(LUNGHEZZA_CODICE_ELEMENTO);
            pezzo.chop(1); // the closing "|"
            // One leading "+" is dropped from each piece before joining: pieces "ABC" and "+DEF"
            // give "ABCDEF".
            if (pezzo.startsWith(QLatin1Char('+')))
                pezzo.remove(0, 1);
            Valore += pezzo;
        }
    } catch (...) {
        Valore.clear();
        LogEccezioneParametri(QStringLiteral("LeggiID"),
                              {QStringLiteral("Codice fiscale: ") + CodiceFiscale,
                               QStringLiteral("Tipo record: ") + TipoRecord, QStringLiteral("Codice: ") + Codice});
    }
}

// Builds values that are not single elements of a trace. The name is matched without regard to
// case, and an unknown one leaves Valore empty, so the field is skipped.
void FiltroCostruzione(const QString& CodiceFiscale, const QString& Filtro, int Modulo, QString& Valore)
{
    Valore.clear();
    const QString f = Filtro.toUpper();
    // Accepts the bare name or the name with one digit from 2 to 9, so that several sections can
    // print the same value: "CF", "CF2" and "CF9" match, "CF1" and "CF10" do not.
    auto numerato = [&f](const QString& base) {
        if (f == base)
            return true;
        return f.size() == base.size() + 1 && f.startsWith(base) && f.back() >= QLatin1Char('2') &&
               f.back() <= QLatin1Char('9');
    };
    auto posizione = [&CodiceFiscale](int inizio, int lunghezza) {
        QString v;
        LeggiPosizionale(CodiceFiscale, QStringLiteral("B"), inizio, lunghezza, v);
        return v;
    };
    if (numerato(QStringLiteral("CF"))) {
        Valore = CodiceFiscale;
    } else if (numerato(QStringLiteral("NMOD"))) {
        // two digits, as the ST pages number themselves ("01")
        Valore = QString::number(Modulo);
        if (Valore.size() == 1)
            Valore.prepend(QLatin1Char('0'));
    } else if (f == QLatin1String("COGNOMEIVA")) {
        // record B: surname 116, first name 140, a company's name 160
        const QString nome = posizione(140, 20).trimmed();
        // A blank first name is taken as the sign of a company, and the name is then read from the
        // company's range.
        const QString cognome = nome.isEmpty() ? posizione(160, 60) : posizione(116, 24);
        Valore = cognome.trimmed() + QLatin1Char(' ') + nome;
    } else if (f == QLatin1String("BENI_SOCI_CODICE_STATO_ESTERO_DICHIARANTE_PF")) {
        if (!posizione(118, 24).trimmed().isEmpty())
            Valore = posizione(315, 3).trimmed();
    } else if (f == QLatin1String("BENI_SOCI_CODICE_STATO_ESTERO_DICHIARANTE_PNF")) {
        // Both state fields read the same three characters at 315; each is filled only when its
        // own range of the record is not blank.
        if (!posizione(213, 60).trimmed().isEmpty())
            Valore = posizione(315, 3).trimmed();
    }
}

void FiltroOutput(const QString& Filtro, const QString& Valore, QString& Risultato)
{
    Q_UNUSED(Filtro);
    Risultato = Valore;
}

// Stops at the first character that is not "0", blanks included: "0012" gives "12", " 012" stays
// unchanged and "000" gives empty text. Callers with padded numbers must trim first.
void TogliZeriIniziali(const QString& Valore, QString& Risultato)
{
    qsizetype i = 0;
    while (i < Valore.size() && Valore[i] == QLatin1Char('0'))
        ++i;
    Risultato = Valore.mid(i);
}
