/*
 * Draws the printable 770 forms and writes, beside each PDF, a box map (.ini) and, for forms that
 * have one, a field map (.DPD). Genera builds one Modello per form: most from a section's .res
 * file through leggiRes, celle and sezioneElementi, the others from tables held in the code. A
 * Modello carries pages of boxes, texts and lines together with its list of fields; disegna,
 * mappaBox and mappaCampi each turn it into the bytes of one output. The three outputs fit
 * together through box keys and coordinates, so a box that is moved or renamed has to change in
 * the Modello, never in one writer alone. Output must be the same from run to run, which is why
 * PdfSenzaData blanks the parts of a PDF that vary.
 */
#include "ModuliStampa.h"

#include <QBuffer>
#include <QFile>
#include <QFont>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace moduli {
namespace {

// Page measures in points, A4 being 595 by 842. They hold because disegna sets the writer to 72
// dots per inch with no margins, so one drawing unit is one point from the top left corner.
const int LARGHEZZA = 595;
const int ALTEZZA = 842;
const int MARGINE = 30;
// Lowest edge a line of boxes may reach. A line takes 24 points from its y (caption, then a box 16
// high starting at y + 8), so y = 776 is the last that fits; with a first line at 104 and a step
// of 28 that makes 25 lines to a page.
const int FONDO = 800;
const QString CRLF = QStringLiteral("\r\n");

// Kinds of field of the field map.
// Dates are kind 5: the writer right-aligns them, and that kind drops the blanks.
// A period (month and year, "mmaaaa") is kind 8: month and year in two boxes.
enum Tipo { NUMERO = 0, TESTO = 1, CASELLA = 4, DATA = 5, PERIODO = 8 };

// A rectangle to be filled in on the form. Its key must equal the name a Campo carries, since
// mappaBox writes the key and mappaCampi refers to it as "Nome Campo PDF".
struct Box {
    QString chiave;    // the key in the box map
    QString etichetta; // the number the form gives the box
    // In points from the top left of the page; the same numbers are drawn and written to the box
    // map.
    QRect r;
};

// A fixed text of the form. The point is the left end of the baseline, not the top of the letters,
// so captions are placed a little above the box they belong to.
struct Scritta {
    QPoint p;
    QString testo;
    double dimensione = 7;
    // Makes the text one point larger; see carattere, which keeps to a single face.
    bool grassetto = false;
};

// The order in which items are added within a list matters little to the look: disegna paints
// lines first, then boxes, then texts, so that the fill of a box can't cover a caption.
struct Pagina {
    std::vector<Box> box;
    std::vector<Scritta> scritte;
    std::vector<QLine> linee;
};

// One section of the field map.
struct Campo {
    // Serves both as the section name in the field map and as the key of the box that receives the
    // value.
    QString nome;
    int origine = 0; // 0 element, 1 record B position, 2 filter
    // Written as "Pos Tipo", and left out when empty, as it is for CF and NMOD.
    QString tipoRecord;
    int tipo = TESTO;
    // Start and length are written for origin 1 alone; fields of the other origins leave them at
    // 0.
    int inizio = 0;
    int lunghezza = 0;
    // Adds "Test=1" to the section. It is set on the head fields CF and NMOD.
    bool nonConta = false;
};

// Everything needed to write one form. The boxes live in the pages and the fields in one list for
// the whole form, so a box repeated on each page, such as CF, still has a single field.
struct Modello {
    QString nomePdf; // file name of the template; the box map takes its base name
    QString nomeDpd; // base name of the field map, empty when there is none
    std::vector<Pagina> pagine;
    std::vector<Campo> campi;
};

// One cell of a section: its element code, row, column and kind.
struct Cella {
    // Section in capitals, then row and column on three digits each: section "sf", row 4, column 1
    // gives SF004001.
    QString codice;
    int riga = 0;
    int colonna = 0;
    int tipo = TESTO;
    int lunghezza = 16; // the longest value the box must hold, in characters
};

// Content of a definition file: the title from its "globale" section, and every other section as a
// column with its keys, in file order.
struct Res {
    QString titolo;
    std::vector<std::pair<QString, QMap<QString, QString>>> colonne;
};

// Reads a definition file line by line, remembering the section it is in. On a file that can't be
// opened it returns false and sets the message, so errore must not be null here; Genera sees to
// that.
bool leggiRes(const QString& file, Res& res, QString* errore)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *errore = QStringLiteral("Lettura non riuscita: ") + file;
        return false;
    }
    // Empty until the first header. Keys found before it are dropped, because there is no column
    // yet to hold them.
    QString sezione;
    for (const QByteArray& grezza : f.readAll().split('\n')) {
        // Splitting on the line feed leaves a carriage return at the end of each line; trimming
        // removes it, and without that the test for the closing bracket would fail.
        const QString riga = QString::fromLatin1(grezza).trimmed();
        if (riga.startsWith(QLatin1Char('[')) && riga.endsWith(QLatin1Char(']'))) {
            sezione = riga.mid(1, riga.size() - 2);
            // The global section opens no column. Its name is compared without regard to case both
            // here and below, where the keys are sorted out.
            if (sezione.compare(QStringLiteral("globale"), Qt::CaseInsensitive) != 0)
                res.colonne.push_back({sezione, {}});
            continue;
        }
        const qsizetype uguale = riga.indexOf(QLatin1Char('='));
        // Skips lines with no equals sign (-1) and lines with an empty key (0). Only the first
        // sign splits, so "a=b=c" gives key "a" and value "b=c".
        if (uguale <= 0)
            continue;
        const QString chiave = riga.left(uguale);
        const QString valore = riga.mid(uguale + 1);
        if (sezione.compare(QStringLiteral("globale"), Qt::CaseInsensitive) == 0) {
            if (chiave == QLatin1String("Titolo"))
                res.titolo = valore;
        } else if (!res.colonne.empty()) {
            // The key belongs to the column opened by the latest header; a key repeated within a
            // section keeps its last value.
            res.colonne.back().second.insert(chiave, valore);
        }
    }
    return true;
}

// Derives the kind of a box from the column's keys. TipoInput 12 wins over whatever TipoCampo
// says, and an absent or unlisted TipoCampo gives text. PERIODO is never returned: period columns
// are told apart by their name, in celle.
int tipoColonna(const QMap<QString, QString>& c)
{
    if (c.value(QStringLiteral("TipoInput")) == QLatin1String("12"))
        return CASELLA;
    const QString t = c.value(QStringLiteral("TipoCampo"));
    if (t == QLatin1String("D"))
        return DATA;
    if (t == QLatin1String("N") || t == QLatin1String("S") || t == QLatin1String("$") || t == QLatin1String("E"))
        return NUMERO;
    return TESTO;
}

// Cells the element writers fill from the registry, beyond the columns of the table: the
// blocks of the codici fiscali the rows name (first and last column, on one row), and the
// module head of SY, whose second cell comes from a column named otherwise.
struct Blocco {
    // Compared without regard to case with the section being built; both end columns belong to the
    // block.
    const char* sezione;
    int riga;
    int da;
    int a;
};
// The width of an entry decides how celle treats it. Ten columns or more make a full block with a
// date of birth, exactly three make code, surname or company name, and name, and any other width
// gives plain texts of 40 characters.
const Blocco BLOCCHI[] = {
    {"sf", 3, 3, 5},   {"sf", 4, 1, 12},  {"sf", 4, 21, 31}, {"sf", 5, 1, 12},  {"sf", 5, 21, 31}, {"sf", 6, 1, 12},
    {"sf", 6, 21, 31}, {"sf", 7, 1, 12},  {"sf", 7, 21, 31}, {"sf", 8, 1, 12},  {"sf", 8, 21, 31}, {"sg", 2, 1, 10},
    {"sg", 3, 1, 10},  {"sg", 4, 1, 10},  {"sg", 5, 1, 10},  {"sg", 6, 1, 10},  {"sg", 7, 1, 10},  {"sg", 8, 1, 10},
    {"sg", 9, 1, 10},  {"sg", 10, 1, 10}, {"sh", 2, 3, 5},   {"si", 2, 3, 5},   {"sk", 3, 3, 7},   {"sk", 4, 3, 5},
    {"sk", 5, 1, 12},  {"sk", 5, 13, 23}, {"sk", 6, 1, 12},  {"sk", 6, 13, 23}, {"sk", 7, 1, 12},  {"sk", 7, 13, 23},
    {"sl", 3, 3, 5},   {"sl", 4, 1, 12},  {"sl", 5, 1, 12},  {"sl", 6, 1, 12},  {"sl", 7, 1, 12},  {"sl", 8, 1, 12},
    {"sl", 9, 1, 12},  {"sl", 10, 1, 12}, {"sl", 11, 1, 12}, {"sl", 12, 1, 12}, {"sm", 2, 3, 5},   {"so", 2, 4, 5},
    {"so", 3, 1, 12},  {"so", 3, 22, 32}, {"so", 4, 1, 12},  {"so", 4, 22, 32}, {"so", 5, 1, 12},  {"so", 5, 22, 32},
    {"so", 6, 1, 12},  {"so", 6, 22, 32}, {"sp", 20, 2, 5},  {"sp", 21, 2, 12}, {"sq", 2, 3, 5},   {"sy", 1, 1, 2},
};

// The cells of a section from the columns named section, row and column; a period split
// in "a" and "b" is one element. Columns missing between two of a row are boxes too, and
// so are the registry blocks the element writer adds.
std::vector<Cella> celle(const QString& sezione, const Res& res)
{
    // Only names made of the section, three digits of row, three of column and an optional "a" or
    // "b" count as cells; other sections of the file are passed over. SF004001 is read as row 4,
    // column 1.
    const QRegularExpression re(QStringLiteral("^") + sezione + QStringLiteral("(\\d{3})(\\d{3})([ab]?)$"),
                                QRegularExpression::CaseInsensitiveOption);
    // Ordered by row and then column. The gap filling below needs neighbours to be adjacent, and
    // sezioneElementi needs the cells of a row to arrive together.
    std::map<std::pair<int, int>, int> trovate;
    std::map<std::pair<int, int>, int> lunghezze;
    for (const auto& [nome, chiavi] : res.colonne) {
        const auto m = re.match(nome);
        if (!m.hasMatch())
            continue;
        const std::pair<int, int> rc{m.captured(1).toInt(), m.captured(2).toInt()};
        // The "a" and "b" halves of a period share row and column, so they land on the same entry
        // and become one text cell of length 6.
        const int tipo = m.captured(3).isEmpty() ? tipoColonna(chiavi) : int(TESTO);
        trovate[rc] = tipo;
        // a period is month and year; an amount up to 16 characters with its separators
        const int len = chiavi.value(QStringLiteral("LenCampo")).toInt();
        // LenCampo counts for text columns only. If it is absent or not a number, toInt gives 0
        // and the length falls back to 16.
        lunghezze[rc] = !m.captured(3).isEmpty() ? 6 : tipo == NUMERO ? 16 : tipo == DATA ? 10 : tipo == CASELLA ? 1
                        : len > 0                ? len
                                                 : 16;
    }
    // the registry texts of a block: code, surname or name of a company, name, sex, date
    // of birth, place, province, municipality, province, address, state, foreign code
    static const int blocco[] = {16, 60, 20, 1, 10, 40, 2, 40, 2, 35, 3, 24};
    // Adds the registry blocks after the table's own columns. Since try_emplace leaves an existing
    // entry alone, a column that the table defines keeps its kind and length even inside a block.
    for (const Blocco& b : BLOCCHI)
        if (sezione.compare(QLatin1String(b.sezione), Qt::CaseInsensitive) == 0)
            for (int c = b.da; c <= b.a; ++c) {
                // the date of birth is the fifth cell of a full block (SP021 lacks its first)
                const int inizio = b.a - b.da < 9 ? b.da : b.da == 2 ? 1 : b.da;
                // For a block from 21 to 31 the date falls on column 25; for SP021, counted from
                // column 1 though it begins at 2, on column 5. Narrow blocks get 0, which matches
                // no column.
                const int data = b.a - b.da < 9 ? 0 : inizio + 4;
                trovate.try_emplace({b.riga, c}, c == data ? int(DATA) : int(TESTO));
                // Three columns take the first three lengths: 16, 60 and 20. In SP021, column 2
                // has index 1 (60) and column 12 has index 11 (24). The cap at 11 keeps the index
                // inside the array should a wider block be added.
                lunghezze.try_emplace({b.riga, c}, b.a - b.da < 9 && b.a - b.da != 2 ? 40 : blocco[std::min(c - inizio, 11)]);
            }
    std::vector<Cella> risultato;
    // Walks the known cells and also emits the columns between one and the next of the same row.
    // With columns 3 and 6 known in a row, the step for 3 yields 3, 4 and 5, the last two as text
    // of length 16. Nothing is added before the first known column of a row or after its last.
    for (auto it = trovate.begin(); it != trovate.end(); ++it) {
        const auto prossima = std::next(it);
        // At the end of a row the range is just the cell itself, so the filling never runs on into
        // the next row.
        const int fine = prossima != trovate.end() && prossima->first.first == it->first.first ? prossima->first.second
                                                                                             : it->first.second + 1;
        for (int c = it->first.second; c < fine; ++c) {
            const QString codice = sezione.toUpper() + QStringLiteral("%1%2")
                                                           .arg(it->first.first, 3, 10, QLatin1Char('0'))
                                                           .arg(c, 3, 10, QLatin1Char('0'));
            const auto l = lunghezze.find({it->first.first, c});
            risultato.push_back({codice, it->first.first, c, c == it->first.second ? it->second : int(TESTO),
                                 l != lunghezze.end() ? l->second : 16});
        }
    }
    return risultato;
}

QString testoNumero(int n)
{
    return QString::number(n);
}

// The head of every page: form, section, codice fiscale and module boxes.
Pagina nuovaPagina(const QString& quadro, const QString& titolo, bool modulo)
{
    // The head ends with a rule at y = 94, and callers start their content at 104. CF and NMOD
    // come back under the same keys on every page; this works because the box map has a section
    // for each page.
    Pagina p;
    p.scritte.push_back({{MARGINE, 34}, QStringLiteral("MODELLO 770/2025"), 14, true});
    p.scritte.push_back({{LARGHEZZA - MARGINE - 150, 34}, quadro, 14, true});
    p.scritte.push_back({{MARGINE, 50}, titolo, 8, false});
    p.scritte.push_back({{MARGINE, 66}, QStringLiteral("Codice fiscale"), 6, false});
    p.box.push_back({QStringLiteral("CF"), QString(), QRect(MARGINE, 69, 200, 16)});
    if (modulo) {
        p.scritte.push_back({{LARGHEZZA - MARGINE - 70, 66}, QStringLiteral("Mod. N."), 6, false});
        p.box.push_back({QStringLiteral("NMOD"), QString(), QRect(LARGHEZZA - MARGINE - 70, 69, 70, 16)});
    }
    p.linee.push_back(QLine(MARGINE, 94, LARGHEZZA - MARGINE, 94));
    return p;
}

// Declares the fields for the two head boxes that nuovaPagina draws when asked for the module
// number. Call it once for a form, not once for each page.
void campiTesta(Modello& m)
{
    m.campi.push_back({QStringLiteral("CF"), 2, QString(), TESTO, 0, 0, true});
    m.campi.push_back({QStringLiteral("NMOD"), 2, QString(), TESTO, 0, 0, true});
}

// A section filled from the element traces: one line of boxes per row (more when the
// row has more than five columns), each box labelled with its column.
Modello sezioneElementi(const QString& sezione, const QString& nomeFile, const QString& tipoRecord,
                        const QString& titolo, const std::vector<Cella>& cs)
{
    // Lays the cells out from left to right, breaking lines and pages as it goes, and adds a field
    // for each cell. The cells must come grouped by row, because a change of row is what starts a
    // new line and prints the row label.
    Modello m;
    m.nomePdf = nomeFile + QStringLiteral(".PDF");
    m.nomeDpd = nomeFile;
    campiTesta(m);
    const QString quadro = QStringLiteral("QUADRO ") + sezione.toUpper();
    m.pagine.push_back(nuovaPagina(quadro, titolo, true));
    // each box as wide as its longest value at the size it is printed in (texts and
    // amounts 10 points, dates 12), within the line; the print shrinks what is longer
    const int inizioLinea = 70;
    const int fineLinea = LARGHEZZA - MARGINE;
    // Points per character times the length, plus 8, held between 40 and the 495 points of the
    // line. A code of 16 characters gets 107 + 8 = 115, an amount of 16 gets 89 + 8 = 97, a date
    // of 10 gets 67 + 8 = 75.
    auto larghezza = [&](const Cella& c) {
        const double carattere = c.tipo == DATA ? 6.7 : c.tipo == NUMERO ? 5.6 : 6.7;
        const int w = c.tipo == CASELLA ? 28 : int(c.lunghezza * carattere) + 8;
        return std::clamp(w, 40, fineLinea - inizioLinea);
    };
    int y = 104;
    int x = inizioLinea;
    // No row has this number, so the first cell opens a line and gets its label, while the test
    // below keeps y at 104 for it.
    int rigaCorrente = -1;
    for (const Cella& c : cs) {
        // a period: its month and its year in boxes of their own, as the ST page has them
        const int w = c.tipo == PERIODO ? 30 + 4 + 44 : larghezza(c);
        // A line ends when the row changes or when the box would pass the right margin at 565.
        if (c.riga != rigaCorrente || x + w > fineLinea) {
            if (rigaCorrente >= 0)
                y += 28;
            // Tested after moving down and before anything of the new line is drawn, so that a
            // caption and its box stay on one page.
            if (y + 24 > FONDO) {
                m.pagine.push_back(nuovaPagina(quadro, titolo, true));
                y = 104;
            }
            // Only a new row is labelled; a line that continues a row, even at the top of a new
            // page, has no label.
            if (c.riga != rigaCorrente)
                m.pagine.back().scritte.push_back(
                    {{MARGINE, y + 18}, sezione.toUpper() + testoNumero(c.riga), 9, true});
            rigaCorrente = c.riga;
            x = inizioLinea;
        }
        m.pagine.back().scritte.push_back({{x, y + 6}, testoNumero(c.colonna), 6, false});
        // A period has two boxes but one field. The month's box has the plain code and the year's
        // box the code with "A" added, the name mappaCampi writes for the second box. The year
        // starts at x + 34 and is 44 wide, which ends at the 78 points reserved above.
        if (c.tipo == PERIODO) {
            m.pagine.back().scritte.push_back({{x + 10, y + 6}, QStringLiteral("mese"), 5, false});
            m.pagine.back().scritte.push_back({{x + 34, y + 6}, QStringLiteral("anno"), 5, false});
            m.pagine.back().box.push_back({c.codice, testoNumero(c.colonna), QRect(x, y + 8, 30, 16)});
            m.pagine.back().box.push_back({c.codice + QLatin1Char('A'), QString(), QRect(x + 34, y + 8, 44, 16)});
            m.campi.push_back({c.codice, 0, tipoRecord, c.tipo, 0, 0, false});
        } else {
            m.pagine.back().box.push_back({c.codice, testoNumero(c.colonna), QRect(x, y + 8, w, 16)});
            m.campi.push_back({c.codice, 0, tipoRecord, c.tipo, 0, 0, false});
        }
        // Six points between boxes. After a box that fills the whole line, the next cell always
        // goes to a new line.
        x += w + 6;
    }
    return m;
}

// The frontispiece, from fixed positions of record B.
Modello frontespizio()
{
    // One field of record B: where its value lies in the record, its kind, and the width of its
    // box in points. The width is chosen by hand and isn't derived from the length.
    struct Posizione {
        const char* nome;
        const char* etichetta;
        int inizio;
        int lunghezza;
        int tipo;
        int larghezza;
    };
    // The order here is the order on the page, not that of the record: SESSO at 270 comes before
    // DATANASCITA at 262. Moving an entry changes the layout only. Names must stay unique across
    // this table and the later one, while captions may repeat.
    const Posizione posizioni[] = {
        {"COGNOME", "Cognome", 116, 24, TESTO, 240},
        {"NOME", "Nome", 140, 20, TESTO, 200},
        {"DENOMINAZIONE", "Denominazione", 160, 60, TESTO, 440},
        {"SESSO", "Sesso", 270, 1, TESTO, 30},
        {"DATANASCITA", "Data di nascita", 262, 8, DATA, 110},
        {"COMUNENASCITA", "Comune di nascita", 220, 40, TESTO, 250},
        {"PROVNASCITA", "Prov.", 260, 2, TESTO, 40},
        {"CORRETTIVA", "Correttiva", 114, 1, CASELLA, 30},
        {"INTEGRATIVA", "Integrativa", 115, 1, CASELLA, 30},
        {"EVENTI", "Eventi eccezionali", 276, 2, NUMERO, 70},
        {"CASIPART", "Casi particolari", 278, 1, TESTO, 60},
        {"CODATTIVITA", "Codice attivita'", 279, 6, TESTO, 80},
        {"EMAIL", "Indirizzo di posta elettronica", 285, 100, TESTO, 300},
        {"TELEFONO", "Telefono", 385, 12, TESTO, 120},
        {"STATOESTERO", "Codice stato estero", 476, 3, NUMERO, 50},
        {"CFESTERO", "Codice fiscale estero", 479, 24, TESTO, 220},
        {"STATO", "Stato", 503, 1, NUMERO, 30},
        {"NATURA", "Natura giuridica", 504, 2, NUMERO, 40},
        {"SITUAZIONE", "Situazione", 506, 1, NUMERO, 30},
        {"CFDICASTERO", "C.F. dicastero", 507, 11, TESTO, 140},
        {"CFFIRMATARIO", "Codice fiscale del firmatario", 797, 16, TESTO, 200},
        {"CODCARICA", "Codice carica", 813, 2, NUMERO, 40},
        {"DATACARICA", "Data carica", 815, 8, DATA, 110},
        {"COGNOMEFIRMATARIO", "Cognome del firmatario", 894, 24, TESTO, 240},
        {"NOMEFIRMATARIO", "Nome del firmatario", 918, 20, TESTO, 200},
        {"DATAFALLIMENTO", "Data apertura fallimento", 1087, 8, DATA, 110},
        {"CFSOCIETA", "C.F. societa' o ente dichiarante", 1095, 11, TESTO, 140},
        {"TIPOINVIO", "Tipo di invio", 1130, 1, NUMERO, 30},
    };
    Modello m;
    m.nomePdf = QStringLiteral("qrt-2025-fro.PDF");
    m.nomeDpd = QStringLiteral("QRT-2025-fro");
    // Only CF is declared, not the pair from campiTesta, because these pages are made without the
    // module box.
    m.campi.push_back({QStringLiteral("CF"), 2, QString(), TESTO, 0, 0, true});
    m.pagine.push_back(nuovaPagina(QStringLiteral("FRONTESPIZIO"),
                                   QStringLiteral("Dati del sostituto d'imposta, del firmatario e dell'invio"), false));
    // Refers to an element of the vector, so it is good only until another page is added. It is
    // used for the first table and the row of section boxes, and not after that.
    Pagina& p = m.pagine.back();
    int x = MARGINE;
    int y = 104;
    // Boxes flow from left to right and wrap at the margin. There is no page test in this loop:
    // with these widths the last line lies at y = 314. Entries added here push down everything
    // that follows.
    for (const Posizione& d : posizioni) {
        if (x + d.larghezza > LARGHEZZA - MARGINE) {
            x = MARGINE;
            y += 30;
        }
        const QString nome = QString::fromLatin1(d.nome);
        p.scritte.push_back({{x, y + 6}, QString::fromLatin1(d.etichetta), 6, false});
        p.box.push_back({nome, QString(), QRect(x, y + 8, d.larghezza, 16)});
        m.campi.push_back({nome, 1, QStringLiteral("B"), d.tipo, d.inizio, d.lunghezza, false});
        x += d.larghezza + 8;
    }
    y += 40;
    // Matched by index with the positions below, and the loop's count of 16 must match both. The
    // order is that of printing, so SS and DI (1145 and 1146) stand before ST (1141).
    const char* quadri[] = {"SF", "SG", "SH", "SI", "SK", "SL", "SM", "SO", "SP", "SQ",
                            "SS", "DI", "ST", "SV", "SX", "SY"};
    const int posizioniQuadri[] = {1131, 1132, 1133, 1134, 1135, 1136, 1137, 1138, 1139, 1140,
                                   1145, 1146, 1141, 1142, 1143, 1144};
    p.scritte.push_back({{MARGINE, y}, QStringLiteral("Quadri compilati"), 8, true});
    y += 6;
    for (int i = 0; i < 16; ++i) {
        // A step of 33 for boxes 28 wide puts the last one at 30 + 15 * 33 = 525, ending at 553,
        // inside the margin at 565.
        const int xq = MARGINE + i * 33;
        const QString nome = QStringLiteral("QUADRO") + QLatin1String(quadri[i]);
        p.scritte.push_back({{xq, y + 6}, QLatin1String(quadri[i]), 6, false});
        p.box.push_back({nome, QString(), QRect(xq, y + 8, 28, 16)});
        m.campi.push_back({nome, 1, QStringLiteral("B"), CASELLA, posizioniQuadri[i], 1, false});
    }
    // the rest of record B: the signer's details, the kinds of income, the separate
    // submissions, the revision blocks, the commitment to submit and the signatures
    const Posizione altre[] = {
        {"PROTOCOLLO", "Protocollo della dichiarazione da correggere o integrare", 91, 23, TESTO, 250},
        {"SESSOFIRMATARIO", "Sesso del firmatario", 938, 1, TESTO, 30},
        {"DATANASCITAFIRMATARIO", "Data di nascita del firmatario", 939, 8, DATA, 110},
        {"COMUNENASCITAFIRMATARIO", "Comune di nascita del firmatario", 947, 40, TESTO, 250},
        {"PROVNASCITAFIRMATARIO", "Prov.", 987, 2, TESTO, 40},
        {"STATOESTEROFIRMATARIO", "Stato estero", 989, 3, NUMERO, 50},
        {"CONTEAFIRMATARIO", "Stato federato, provincia, contea", 992, 24, TESTO, 220},
        {"LOCALITAFIRMATARIO", "Localita' di residenza estera", 1016, 24, TESTO, 220},
        {"INDIRIZZOFIRMATARIO", "Indirizzo estero del firmatario", 1040, 35, TESTO, 300},
        {"TELEFONOFIRMATARIO", "Telefono del firmatario", 1075, 12, TESTO, 120},
        {"REDDITIDIPENDENTE", "Lavoro dipendente", 1147, 1, CASELLA, 30},
        {"REDDITIAUTONOMO", "Lavoro autonomo", 1148, 1, CASELLA, 30},
        {"REDDITICAPITALI", "Capitali", 1149, 1, CASELLA, 30},
        {"REDDITILOCBREVI", "Locazioni brevi", 1150, 1, CASELLA, 30},
        {"REDDITIALTRE", "Altre ritenute", 1151, 1, CASELLA, 30},
        {"SEPCF1", "Invio separato 1: codice fiscale", 1152, 16, TESTO, 200},
        {"SEPSOST1", "Sost.", 1168, 1, CASELLA, 30},
        {"SEPDIP1", "Dip.", 1169, 1, CASELLA, 30},
        {"SEPAUT1", "Aut.", 1170, 1, CASELLA, 30},
        {"SEPCAP1", "Cap.", 1171, 1, CASELLA, 30},
        {"SEPLOCBREVI1", "Loc.", 1172, 1, CASELLA, 30},
        {"SEPALTRE1", "Altre", 1173, 1, CASELLA, 30},
        {"SEPCF2", "Invio separato 2: codice fiscale", 1174, 16, TESTO, 200},
        {"SEPSOST2", "Sost.", 1190, 1, CASELLA, 30},
        {"SEPDIP2", "Dip.", 1191, 1, CASELLA, 30},
        {"SEPAUT2", "Aut.", 1192, 1, CASELLA, 30},
        {"SEPCAP2", "Cap.", 1193, 1, CASELLA, 30},
        {"SEPLOCBREVI2", "Loc.", 1194, 1, CASELLA, 30},
        {"SEPALTRE2", "Altre", 1195, 1, CASELLA, 30},
        {"INCARSEPAR", "Incaricato invio separato", 1196, 1, CASELLA, 30},
        {"NOPROSPETTI", "Nessun prospetto", 1197, 1, NUMERO, 30},
        {"REV1", "Revisione 1", 1198, 1, CASELLA, 30},
        {"REVCF1", "Codice fiscale", 1199, 16, TESTO, 200},
        {"REVCOD1", "Codice", 1215, 1, NUMERO, 30},
        {"REV2", "Revisione 2", 1216, 1, CASELLA, 30},
        {"REVCF2", "Codice fiscale", 1217, 16, TESTO, 200},
        {"REVCOD2", "Codice", 1233, 1, NUMERO, 30},
        {"REV3", "Revisione 3", 1234, 1, CASELLA, 30},
        {"REVCF3", "Codice fiscale", 1235, 16, TESTO, 200},
        {"REVCOD3", "Codice", 1251, 1, NUMERO, 30},
        {"REV4", "Revisione 4", 1252, 1, CASELLA, 30},
        {"REVCF4", "Codice fiscale", 1253, 16, TESTO, 200},
        {"REVCOD4", "Codice", 1269, 1, NUMERO, 30},
        {"REV5", "Revisione 5", 1270, 1, CASELLA, 30},
        {"REVCF5", "Codice fiscale", 1271, 16, TESTO, 200},
        {"REVCOD5", "Codice", 1287, 1, NUMERO, 30},
        {"REVISIONE74", "Col. 74", 1288, 1, CASELLA, 30},
        {"REVISIONE59", "Col. 59", 1289, 1, CASELLA, 30},
        {"SITPARTICOLARI", "Situazioni particolari", 1497, 2, NUMERO, 40},
        {"FIRMA", "Firma del dichiarante", 1713, 1, CASELLA, 30},
        {"IMPEGNO", "Impegno", 1714, 1, CASELLA, 30},
        {"CFINTERMEDIARIO", "Codice fiscale dell'intermediario", 1715, 16, TESTO, 200},
        {"IMPEGNOTIPO", "Impegno a presentare", 1736, 1, NUMERO, 30},
        {"DATAIMPEGNO", "Data dell'impegno", 1737, 8, DATA, 110},
        {"FIRMAINTERMEDIARIO", "Firma dell'intermediario", 1745, 1, CASELLA, 30},
        {"CFRESPCAF", "Codice fiscale del responsabile del CAF", 1746, 16, TESTO, 200},
        {"CAF", "Numero di iscrizione del CAF", 1762, 11, TESTO, 140},
        {"CFPROFESSIONISTA", "Codice fiscale del professionista", 1773, 16, TESTO, 200},
        {"FIRMAVISTO", "Firma del visto", 1789, 1, CASELLA, 30},
    };
    x = MARGINE;
    y += 40;
    // Same flow as the first table, with two additions: room for captions wider than their box,
    // and a page break, since this list is longer than the space left on the first page.
    for (const Posizione& d : altre) {
        // Reserves about 3 points per caption character when that is more than the box.
        // "Incaricato invio separato" has 25 characters, so 75 points are kept while its box stays
        // 30 wide; otherwise the next caption would print over it.
        const int occupato = std::max(d.larghezza, int(QString::fromLatin1(d.etichetta).size()) * 3);
        if (x + occupato > LARGHEZZA - MARGINE) {
            x = MARGINE;
            y += 30;
        }
        if (y + 24 > FONDO) {
            m.pagine.push_back(nuovaPagina(QStringLiteral("FRONTESPIZIO"),
                                           QStringLiteral("Dati del sostituto d'imposta, del firmatario e dell'invio"), false));
            y = 104;
        }
        // Taken anew on each turn, after the possible page break, because adding a page can move
        // the vector's elements.
        Pagina& corrente = m.pagine.back();
        const QString nome = QString::fromLatin1(d.nome);
        corrente.scritte.push_back({{x, y + 6}, QString::fromLatin1(d.etichetta), 6, false});
        corrente.box.push_back({nome, QString(), QRect(x, y + 8, d.larghezza, 16)});
        m.campi.push_back({nome, 1, QStringLiteral("B"), d.tipo, d.inizio, d.lunghezza, false});
        x += occupato + 8;
    }
    return m;
}

// The SV payments: the module head and form rows 2 to 13.
Modello quadroSV(const QString& titolo)
{
    // The cells are listed here instead of coming from celle, so columns 3 to 5 and 13 stay out
    // and aren't filled in as gaps. This is also the one form that uses PERIODO.
    std::vector<Cella> cs{{QStringLiteral("SV001001"), 1, 1, TESTO, 16}, {QStringLiteral("SV001002"), 1, 2, TESTO, 2}};
    // column, kind, longest value
    const std::tuple<int, int, int> colonne[] = {{1, PERIODO, 6}, {2, NUMERO, 16}, {6, NUMERO, 16}, {7, NUMERO, 16},
                                                 {8, NUMERO, 16}, {9, CASELLA, 1}, {10, TESTO, 1},  {11, TESTO, 4},
                                                 {12, CASELLA, 1}, {14, DATA, 10}, {15, TESTO, 2},  {16, NUMERO, 16}};
    // Twelve rows of twelve columns, in rising row order as sezioneElementi expects. The first
    // cell of row 2 is SV002001, and its year box becomes SV002001A.
    for (int r = 2; r <= 13; ++r)
        for (const auto& [c, tipo, lunghezza] : colonne)
            cs.push_back({QStringLiteral("SV%1%2").arg(r, 3, 10, QLatin1Char('0')).arg(c, 3, 10, QLatin1Char('0')), r,
                          c, tipo, lunghezza});
    return sezioneElementi(QStringLiteral("sv"), QStringLiteral("QRT-2025-SV2"), QStringLiteral("D"), titolo, cs);
}

// The ST page, filled by coordinates: its boxes are numbered fields.
Modello quadroST()
{
    // Builds a single page with every position given by hand. The base name of a field map is left
    // empty, so Genera writes only the PDF and the box map for this form.
    Modello m;
    m.nomePdf = QStringLiteral("qrt-2025-ST.pdf");
    Pagina p;
    p.scritte.push_back({{MARGINE, 30}, QStringLiteral("MODELLO 770/2025"), 14, true});
    p.scritte.push_back({{LARGHEZZA - MARGINE - 150, 30}, QStringLiteral("PROSPETTO ST"), 14, true});
    p.scritte.push_back({{MARGINE, 44}, QStringLiteral("Codice fiscale"), 6, false});
    p.box.push_back({QStringLiteral("1"), QString(), QRect(MARGINE, 46, 280, 14)});
    p.scritte.push_back({{LARGHEZZA - MARGINE - 60, 44}, QStringLiteral("Mod. N."), 6, false});
    p.box.push_back({QStringLiteral("2"), QString(), QRect(LARGHEZZA - MARGINE - 60, 46, 60, 14)});
    p.scritte.push_back({{MARGINE, 78}, QStringLiteral("ST1"), 9, true});
    p.scritte.push_back({{70, 68}, QStringLiteral("1 Codice fiscale del soggetto estinto"), 6, false});
    p.box.push_back({QStringLiteral("3"), QString(), QRect(70, 70, 200, 12)});
    p.scritte.push_back({{290, 68}, QStringLiteral("2 Eventi"), 6, false});
    p.box.push_back({QStringLiteral("4"), QString(), QRect(290, 70, 40, 12)});

    // A column of the payment rows. An empty caption marks the second box of column 1, which has
    // two boxes side by side.
    struct Colonna {
        const char* etichetta;
        int larghezza;
        // numbered apart, after every other field of the page, so that the numbers the
        // page had before it keep their boxes
        bool aParte = false;
    };
    // Thirteen boxes to a row, twelve numbered in sequence and column 12 apart. Starting at 52
    // with gaps of 2 they end at 558, so only 7 points remain before the margin.
    const Colonna righeIeII[] = {{"1", 20},  {"", 30},   {"2", 52},  {"6", 52},        {"7", 52},  {"8", 52}, {"9", 18},
                                 {"10", 18}, {"11", 32}, {"12", 18, true}, {"14", 68}, {"15", 18}, {"16", 52}};
    const Colonna righeIII[] = {{"1", 20}, {"", 30}, {"2", 52}, {"6", 52}, {"7", 52},
                                {"8", 52}, {"9", 18}, {"10", 18}, {"11", 32}, {"14", 68}};
    const Colonna righeIV[] = {{"1", 20}, {"", 30}, {"2", 52}, {"3", 52}, {"4", 52}, {"6", 52},
                               {"7", 52}, {"8", 52}, {"9", 18}, {"10", 18}, {"11", 32}, {"14", 68}};
    const int x0 = 52;
    // Distance between rows; the boxes are 10 high, which leaves 2 points between them.
    const int passo = 12;

    // A caption line with the code and page boxes repeated, then the column numbers.
    auto testata = [&](int y, const QString& testo, int campoCf) {
        p.linee.push_back(QLine(MARGINE, y - 10, LARGHEZZA - MARGINE, y - 10));
        p.scritte.push_back({{MARGINE, y}, testo, 8, true});
        // The first section passes 0 and gets no repeated boxes, the page head being just above
        // it. The others take two numbers, campoCf and the one after.
        if (campoCf > 0) {
            p.box.push_back({testoNumero(campoCf), QString(), QRect(330, y - 9, 150, 11)});
            p.box.push_back({testoNumero(campoCf + 1), QString(), QRect(LARGHEZZA - MARGINE - 60, y - 9, 60, 11)});
        }
    };
    // Advances by the same width plus 2 as righe does, from the same x0; the two must stay alike
    // or the numbers drift away from their columns.
    auto numeriColonne = [&](int y, const auto& colonne) {
        int x = x0;
        for (const Colonna& c : colonne) {
            p.scritte.push_back({{x, y}, QLatin1String(c.etichetta), 6, false});
            x += c.larghezza + 2;
        }
    };
    // Numbers the boxes row by row from primoCampo. perRiga must equal the count of columns that
    // aren't numbered apart, or rows would overlap or skip numbers. In section I, ST2 has fields 5
    // to 16 and ST3 has 17 to 28.
    auto righe = [&](int y, int primaRiga, int quante, int primoCampo, const auto& colonne, int perRiga,
                     int primoAParte = 0) {
        for (int i = 0; i < quante; ++i) {
            const int yr = y + i * passo;
            p.scritte.push_back({{MARGINE, yr + 9}, QStringLiteral("ST") + testoNumero(primaRiga + i), 7, true});
            int x = x0;
            int campo = primoCampo + i * perRiga;
            for (const Colonna& c : colonne) {
                // A column set apart takes its number from its own series, one for each row, and
                // leaves the running number alone: column 12 of ST2 is 551, that of ST3 is 552.
                const int numero = c.aParte ? primoAParte + i : campo++;
                p.box.push_back({testoNumero(numero), QString(), QRect(x, yr, c.larghezza, 10)});
                x += c.larghezza + 2;
            }
        }
    };
    // a registry line: code, flag, codice fiscale, name, foreign state
    auto anagrafica = [&](int y, int riga, int primoCampo) {
        // Uses five consecutive numbers beginning at primoCampo, one for each part.
        const std::pair<const char*, int> parti[] = {{"1", 40}, {"2", 40}, {"3 Codice fiscale", 110},
                                                     {"4 Cognome o denominazione", 240}, {"5 Stato estero", 40}};
        p.scritte.push_back({{MARGINE, y + 9}, QStringLiteral("ST") + testoNumero(riga), 7, true});
        int x = x0;
        for (const auto& [etichetta, larghezza] : parti) {
            p.scritte.push_back({{x, y - 2}, QLatin1String(etichetta), 6, false});
            p.box.push_back({testoNumero(primoCampo++), QString(), QRect(x, y, larghezza, 11)});
            x += larghezza + 4;
        }
    };

    testata(100, QStringLiteral("Sezione I - Erario"), 0);
    numeriColonne(108, righeIeII);
    // column 12 ("Tesoreria") of sections I and II: fields 551 to 562 and 563 to 574
    righe(110, 2, 12, 5, righeIeII, 12, 551);
    testata(266, QStringLiteral("Sezione II - Addizionale regionale"), 149);
    numeriColonne(274, righeIeII);
    righe(276, 14, 12, 151, righeIeII, 12, 563);
    testata(434, QStringLiteral("Sezione III"), 295);
    anagrafica(446, 26, 297);
    numeriColonne(468, righeIII);
    righe(470, 27, 11, 302, righeIII, 10);
    testata(614, QStringLiteral("Sezione IV"), 412);
    anagrafica(626, 38, 414);
    numeriColonne(648, righeIV);
    righe(650, 39, 11, 419, righeIV, 12);
    m.pagine.push_back(p);
    return m;
}

QString coordinata(int v)
{
    return QString::number(v);
}

// One section per page, counted from 1, and one line per box with x, y, width and height, each
// followed by a semicolon. The codice fiscale box of an ordinary page comes out as
// "CF=30;69;200;16;".
QByteArray mappaBox(const Modello& m)
{
    QString t;
    for (size_t i = 0; i < m.pagine.size(); ++i) {
        t += QStringLiteral("[Pagina %1]").arg(i + 1) + CRLF;
        for (const Box& b : m.pagine[i].box)
            t += b.chiave + QLatin1Char('=') + coordinata(b.r.x()) + QLatin1Char(';') + coordinata(b.r.y()) +
                 QLatin1Char(';') + coordinata(b.r.width()) + QLatin1Char(';') + coordinata(b.r.height()) +
                 QLatin1Char(';') + CRLF;
        t += CRLF;
    }
    return t.toLatin1();
}

// One section per field. COGNOME, for example, gives Tipo Record=1, Pos Tipo=B, Tipo Campo=1, Pos
// Start=116, Pos Len=24 and Nome Campo PDF=COGNOME.
QByteArray mappaCampi(const Modello& m)
{
    QString t;
    for (const Campo& c : m.campi) {
        t += QLatin1Char('[') + c.nome + QLatin1Char(']') + CRLF;
        t += QStringLiteral("Tipo Record=") + testoNumero(c.origine) + CRLF;
        if (!c.tipoRecord.isEmpty())
            t += QStringLiteral("Pos Tipo=") + c.tipoRecord + CRLF;
        t += QStringLiteral("Tipo Campo=") + testoNumero(c.tipo) + CRLF;
        if (c.origine == 1) {
            t += QStringLiteral("Pos Start=") + testoNumero(c.inizio) + CRLF;
            t += QStringLiteral("Pos Len=") + testoNumero(c.lunghezza) + CRLF;
        }
        // Must match a key of the box map exactly; this name is the only link between a field and
        // its place on the page.
        t += QStringLiteral("Nome Campo PDF=") + c.nome + CRLF;
        // a period's year goes into the box beside its month's
        if (c.tipo == PERIODO)
            t += QStringLiteral("Nome Campo PDF 1=") + c.nome + QLatin1Char('A') + CRLF;
        if (c.nonConta)
            t += QStringLiteral("Test=1") + CRLF;
        t += CRLF;
    }
    return t.toLatin1();
}

// One face only: the writer embeds each face as an object, in an order that changes
// from run to run, and the committed files must come out the same every time.
QFont carattere(double dimensione, bool grassetto)
{
    // The face has to be installed where the forms are generated: Qt silently substitutes another
    // when it isn't found, and the PDFs would then differ from one machine to the next.
    QFont f(QStringLiteral("Liberation Sans"));
    // Emphasis comes from size, not weight: a heading of 14 is printed at 15.
    f.setPointSizeF(grassetto ? dimensione + 1 : dimensione);
    return f;
}

// Paints all the pages into the byte array. The painter is declared after the writer, and the
// writer after the buffer, so an early return destroys them in the order they depend on each
// other.
bool disegna(const Modello& m, QByteArray& pdf)
{
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Makes a drawing unit one point. At another resolution the drawn boxes would no longer agree
    // with the coordinates in the box map.
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Dazaderuvuved 770"));
    writer.setTitle(m.nomePdf);
    // Without margins the origin is the corner of the sheet; a margin would shift the drawing away
    // from the box map.
    if (!writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                          QPageLayout::Point)))
        return false;
    QPainter p;
    if (!p.begin(&writer))
        return false;
    for (size_t i = 0; i < m.pagine.size(); ++i) {
        // Starting the painter already opens the first page, so a new one is asked for only from
        // the second on.
        if (i > 0 && !writer.newPage())
            return false;
        const Pagina& pg = m.pagine[i];
        p.setPen(QPen(QColor(90, 90, 90), 0.6));
        for (const QLine& l : pg.linee)
            p.drawLine(l);
        p.setPen(QPen(QColor(40, 60, 120), 0.5));
        p.setBrush(QColor(236, 241, 250));
        for (const Box& b : pg.box)
            p.drawRect(b.r);
        p.setBrush(Qt::NoBrush);
        p.setPen(Qt::black);
        // Texts come last so that they lie over the filled boxes.
        for (const Scritta& s : pg.scritte) {
            p.setFont(carattere(s.dimensione, s.grassetto));
            p.drawText(s.p, s.testo);
        }
        // Forms of a single page carry no page number.
        if (m.pagine.size() > 1) {
            p.setFont(carattere(6, false));
            p.drawText(QPoint(LARGHEZZA - MARGINE - 40, ALTEZZA - 20),
                       QStringLiteral("Pagina %1 di %2").arg(i + 1).arg(m.pagine.size()));
        }
    }
    // Ending the painter is what completes the PDF; until then the byte array holds an unfinished
    // document.
    return p.end();
}

// Replaces the file if it exists. A write that takes fewer bytes than given counts as a failure,
// and whatever was written by then stays on disk.
bool scrivi(const QString& nome, const QByteArray& dati, QString* errore)
{
    QFile f(nome);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(dati) != dati.size()) {
        *errore = QStringLiteral("Scrittura non riuscita: ") + nome;
        return false;
    }
    return true;
}

} // namespace

// Returns the names of the files written, without folder, in the order of writing, or an empty
// list with the message set. Every form is built before the first file is written, so a definition
// that can't be read leaves the output folder untouched; a failure later on leaves the files
// already written.
QStringList Genera(const QString& cartellaRes, const QString& cartellaUscita, QString* errore)
{
    // Takes the message when the caller passes no place for it, so that the functions below can
    // write through the pointer without testing it.
    QString scarto;
    if (!errore)
        errore = &scarto;
    struct Sezione {
        // The code gives both the name of the .res file and the prefix of the cells, the file name
        // the base of the PDF and field map, and the record type goes into each element field.
        const char* codice;
        const char* file;
        const char* tipoRecord;
    };
    // the name of a section's files, as the printing asks for them
    const Sezione sezioni[] = {
        {"sf", "QRT-2025-SF", "E"}, {"sg", "QRT-2025-SG", "E"}, {"sh", "QRT-2025-SH", "E"}, {"si", "QRT-2025-SI", "E"},
        {"sk", "QRT-2025-SK", "E"}, {"sl", "QRT-2025-SL", "E"}, {"sm", "QRT-2025-SM", "E"}, {"so", "QRT-2025-SO", "E"},
        {"sp", "QRT-2025-SP", "E"}, {"sq", "QRT-2025-SQ", "E"}, {"sx", "QRT-2025-SX", "D"}, {"di", "QRT-2025-DI", "D"},
        {"sy", "QRT-2025-SY", "I"}, {"ss", "QRT-2025-SS", "J"},
    };
    std::vector<Modello> modelli;
    modelli.push_back(frontespizio());
    for (const Sezione& s : sezioni) {
        Res res;
        const QString codice = QLatin1String(s.codice);
        if (!leggiRes(cartellaRes + QStringLiteral("/qrt-2025-") + codice + QStringLiteral(".res"), res, errore))
            return {};
        modelli.push_back(sezioneElementi(codice, QLatin1String(s.file), QLatin1String(s.tipoRecord), res.titolo,
                                          celle(codice, res)));
    }
    // Only the title is taken from this file; quadroSV has its own list of columns.
    Res sv;
    if (!leggiRes(cartellaRes + QStringLiteral("/qrt-2025-sv.res"), sv, errore))
        return {};
    modelli.push_back(quadroSV(sv.titolo));
    modelli.push_back(quadroST());

    QStringList scritti;
    for (const Modello& m : modelli) {
        QByteArray pdf;
        if (!disegna(m, pdf)) {
            *errore = QStringLiteral("Disegno non riuscito: ") + m.nomePdf;
            return {};
        }
        // The .ini keeps the letter case of the PDF's name, while the .DPD takes its own from
        // nomeDpd: the frontispiece gives qrt-2025-fro.PDF, qrt-2025-fro.ini and QRT-2025-fro.DPD.
        const QString base = m.nomePdf.left(m.nomePdf.lastIndexOf(QLatin1Char('.')));
        const QString ini = base + QStringLiteral(".ini");
        // The PDF goes through PdfSenzaData on its way to disk, so that two runs over the same
        // definitions don't differ by their creation time or identifier.
        if (!scrivi(cartellaUscita + QLatin1Char('/') + m.nomePdf, PdfSenzaData(pdf), errore) ||
            !scrivi(cartellaUscita + QLatin1Char('/') + ini, mappaBox(m), errore))
            return {};
        scritti << m.nomePdf << ini;
        if (!m.nomeDpd.isEmpty()) {
            const QString dpd = m.nomeDpd + QStringLiteral(".DPD");
            if (!scrivi(cartellaUscita + QLatin1Char('/') + dpd, mappaCampi(m), errore))
                return {};
            scritti << dpd;
        }
    }
    return scritti;
}

// Overwrites the creation date and both halves of the document identifier with zeros and leaves
// all other bytes as they were. A PDF in which neither pattern is found comes back unchanged.
QByteArray PdfSenzaData(const QByteArray& pdf)
{
    QByteArray r = pdf;
    // same length replacements: the cross-reference offsets stay valid
    static const QRegularExpression data(QStringLiteral("/CreationDate \\(D:([^)]*)\\)"));
    static const QRegularExpression id(QStringLiteral("/ID \\[<([0-9a-fA-F]*)> <([0-9a-fA-F]*)>\\]"));
    // Latin-1 maps every byte to one character and back, so binary streams survive the round trip
    // and a position in the text equals an offset in the file.
    QString testo = QString::fromLatin1(r);
    for (const QRegularExpression* re : {&data, &id}) {
        auto it = re->globalMatch(testo);
        while (it.hasNext()) {
            const auto m = it.next();
            // Only the captured parts are replaced, not the names and brackets around them: 32
            // hexadecimal digits become 32 zeros. As no length changes, the positions of the
            // matches still to come remain right although the text is altered during the loop.
            for (int g = 1; g <= re->captureCount(); ++g)
                testo.replace(m.capturedStart(g), m.capturedLength(g), QString(m.capturedLength(g), QLatin1Char('0')));
        }
    }
    return testo.toLatin1();
}

} // namespace moduli
