/*
 * Keeps a workbook as a list of sheets, each a sparse map from packed position to cell, and moves
 * it between memory and files. load looks at the first bytes and hands over to the zip and XML
 * path or to the child process path; both fill a local list and replace m_sheets as their last
 * step, so a failed load leaves the old sheets in place. loadXls and WorkbookWriteXlsCells are the
 * two ends of one line protocol, one in the calling process and one in the reader, and must change
 * together. Failures go through fail, which stores the text that errorText returns.
 */
#include "platform/Workbook.h"

#include "platform/NumeriC.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QXmlStreamReader>
#include <freexl.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

// No member of a workbook needs more; deflated data never inflates to more than 1032
// times its size.
constexpr zip_uint64_t kMembroMassimo = 256ull * 1024 * 1024;
constexpr zip_uint64_t kRapportoMassimo = 1032;

// Missing and unreadable are kept apart because loadXlsx accepts an archive without shared strings
// but refuses one whose shared strings cannot be read. dati is filled for Letto alone.
struct Membro {
    enum Esito { Letto, Mancante, Illeggibile };
    Esito esito = Mancante;
    QByteArray dati;
};

// One member of a zip archive. The size it declares is believed only as far as its
// compressed data could hold it: a few bytes must not ask for gigabytes.
Membro leggiMembro(zip_t* archivio, const QString& nome)
{
    const QByteArray n = nome.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    // The lookup ignores case. When it fails, the default Membro goes back, and its esito is
    // Mancante.
    if (zip_stat(archivio, n.constData(), ZIP_FL_NOCASE, &st) != 0)
        return {};
    // Both sizes must be known before memory is reserved. With 100 compressed bytes the member may
    // declare up to 100 * 1032 + 1024 = 104224 bytes; the added 1024 leaves some slack for very
    // small members.
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE) || st.size > kMembroMassimo
        || st.size > st.comp_size * kRapportoMassimo + 1024)
        return {Membro::Illeggibile, {}};
    zip_file_t* f = zip_fopen(archivio, n.constData(), ZIP_FL_NOCASE);
    if (!f)
        return {Membro::Illeggibile, {}};
    QByteArray dati;
    dati.resize(qsizetype(st.size));
    // A member of size zero is not read at all and still counts as Letto, with empty data. For the
    // others a short read is as bad as a failed one, since the buffer already has the full
    // declared size and its tail would hold no file data.
    const zip_int64_t letti = st.size ? zip_fread(f, dati.data(), st.size) : 0;
    zip_fclose(f);
    if (letti < 0 || zip_uint64_t(letti) != st.size)
        return {Membro::Illeggibile, {}};
    return {Membro::Letto, dati};
}

// "BC12" -> row 11, column 54; false for anything else, a cell beyond the format's
// limits included.
bool cellaDaRiferimento(QStringView rif, int& riga, int& colonna)
{
    // Letters form a base 26 number whose digits run from 1 to 26, with no zero. For "BC12", B
    // gives 2, then C gives 2 * 26 + 3 = 55, so the column is 54 counted from 0.
    qsizetype i = 0;
    int c = 0;
    while (i < rif.size() && rif[i].isLetter()) {
        // isLetter also accepts letters outside A to Z, such as accented ones; the range test
        // below turns those away.
        const int lettera = rif[i].toUpper().unicode() - 'A' + 1;
        if (lettera < 1 || lettera > 26)
            return false;
        c = c * 26 + lettera;
        // Testing inside the loop keeps c small, so a long run of letters cannot overflow the int.
        // The last accepted column is "XFD": 24 * 676 + 6 * 26 + 4 = 16384.
        if (c > Workbook::MAX_COLS)
            return false;
        ++i;
    }
    // Letters alone or digits alone are no reference.
    if (i == 0 || i == rif.size())
        return false;
    bool ok = false;
    const int r = rif.mid(i).toInt(&ok);
    if (!ok || r < 1 || r > Workbook::MAX_ROWS)
        return false;
    // The outputs are written after the last check, so the caller's values survive a false answer.
    riga = r - 1;
    colonna = c - 1;
    return true;
}

// The comparison uses the local name, without the namespace prefix, so "id" finds "r:id" but not
// "sheetId". A missing attribute gives a null string, which callers see as empty.
QString attributo(const QXmlStreamAttributes& attributi, QLatin1String nome)
{
    for (const QXmlStreamAttribute& a : attributi)
        if (a.name() == nome)
            return a.value().toString();
    return QString();
}

// The text of a shared string or inline string item: its own <t> and those of its
// runs, without the phonetic guides.
QString testoElemento(QXmlStreamReader& xml)
{
    // The reader must stand on the opening tag of the item. Its name is remembered so that the
    // loop stops at the matching end tag, whether the item is an "si" or an "is".
    const QString fine = xml.name().toString();
    QString testo;
    // Counts the open phonetic elements; a <t> met while it is above zero is not added. Broken XML
    // ends the loop through atEnd, and the text gathered so far is returned.
    int fonetica = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++fonetica;
            else if (xml.name() == QLatin1String("t") && fonetica == 0)
                testo += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --fonetica;
            else if (xml.name() == fine)
                break;
        }
    }
    return testo;
}

// The ".xls" reader's answer, one line each, fields split by tabs, texts in UTF-8 with
// "\\", tab, line feed and carriage return escaped:
//   DZXLS1                       first line
//   F <name>                     a sheet; the cells below are its own
//   N <row> <col> <16 hex>       a number, the bits of the double
//   T <row> <col> <text>         a text
//   X <what> [<n> <m>]           the file was read but refused (see loadXls)
//   FINE                         last line: the answer is whole
constexpr char kXlsIntestazione[] = "DZXLS1";
constexpr char kXlsFine[] = "FINE";
constexpr qsizetype kXlsRispostaMassima = 256 * 1024 * 1024;

// These two settings belong to the whole process, not to one workbook: a change applies to the
// later .xls loads of every Workbook. Nothing locks them, so set them before loads run in other
// threads.
QString xlsReaderProgram;
int xlsReaderTimeoutMs = Workbook::XLS_READER_TIMEOUT_MS;

// Once escaped, a text holds no raw tab or line feed, which lets the receiving side split lines
// and fields byte by byte. UTF-8 needs no extra care, as the bytes of its multibyte characters are
// all above 127. The backslash is escaped too, so a text that really contains a backslash and a
// "t" does not come back as a tab.
QByteArray xlsEscape(const QString& testo)
{
    const QByteArray u = testo.toUtf8();
    QByteArray r;
    r.reserve(u.size());
    for (const char ch : u) {
        if (ch == '\\')
            r += "\\\\";
        else if (ch == '\t')
            r += "\\t";
        else if (ch == '\n')
            r += "\\n";
        else if (ch == '\r')
            r += "\\r";
        else
            r += ch;
    }
    return r;
}

// The inverse of xlsEscape, and strict: an unknown escape makes the whole field invalid. testo is
// changed only on success.
bool xlsUnescape(QByteArrayView campo, QString& testo)
{
    QByteArray u;
    u.reserve(campo.size());
    for (qsizetype i = 0; i < campo.size(); ++i) {
        if (campo[i] != '\\') {
            u += campo[i];
            continue;
        }
        // A backslash at the very end of the field yields a zero byte here, which matches no
        // escape and is refused.
        const char segue = ++i < campo.size() ? campo[i] : '\0';
        if (segue == '\\')
            u += '\\';
        else if (segue == 't')
            u += '\t';
        else if (segue == 'n')
            u += '\n';
        else if (segue == 'r')
            u += '\r';
        else
            return false;
    }
    testo = QString::fromUtf8(u);
    return true;
}

// A decimal number of at most 9 digits below limite.
bool xlsNumero(QByteArrayView campo, int limite, int& n)
{
    if (campo.isEmpty() || campo.size() > 9)
        return false;
    // Nine digits reach at most 999999999, which fits an int, so the sum needs no overflow test.
    // Signs and blanks are refused. On a false answer n may hold a partial or too large value and
    // must not be used.
    n = 0;
    for (const char ch : campo) {
        if (ch < '0' || ch > '9')
            return false;
        n = n * 10 + (ch - '0');
    }
    return n < limite;
}

// The fields are views into the caller's bytes and must not outlive them.
std::vector<QByteArrayView> xlsCampi(QByteArrayView riga)
{
    std::vector<QByteArrayView> campi;
    qsizetype inizio = 0;
    // The loop runs one step past the end to close the last field. An empty line therefore gives
    // one empty field, and the result has at least one element, which loadXls relies on when it
    // reads campi[0].
    for (qsizetype i = 0; i <= riga.size(); ++i) {
        if (i == riga.size() || riga[i] == '\t') {
            campi.push_back(riga.sliced(inizio, i - inizio));
            inizio = i + 1;
        }
    }
    return campi;
}

} // namespace

void Workbook::setXlsReader(const QString& program, int timeoutMs)
{
    xlsReaderProgram = program;
    xlsReaderTimeoutMs = timeoutMs;
}

Workbook::Workbook()
{
    m_sheets.push_back(Sheet{QStringLiteral("Foglio1"), {}});
}

// The false result lets callers store the text and leave in one statement.
bool Workbook::fail(const QString& text)
{
    m_error = text;
    return false;
}

QString Workbook::sheetName(int sheet) const
{
    return sheet >= 0 && sheet < m_sheets.size() ? m_sheets[sheet].name : QString();
}

int Workbook::sheetIndex(const QString& name) const
{
    for (int i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Workbook::addSheet()
{
    // The search starts at the sheet count plus one, not at 1. With "Foglio1" and "Foglio3"
    // present it tries 3, finds it taken and settles on "Foglio4"; the gap at 2 stays open.
    int n = int(m_sheets.size()) + 1;
    while (sheetIndex(QStringLiteral("Foglio%1").arg(n)) >= 0)
        ++n;
    m_sheets.push_back(Sheet{QStringLiteral("Foglio%1").arg(n), {}});
    return int(m_sheets.size()) - 1;
}

int Workbook::rowCount(int sheet) const
{
    if (sheet < 0 || sheet >= m_sheets.size() || m_sheets[sheet].cells.isEmpty())
        return 0;
    // keys are ordered by row first
    return int(m_sheets[sheet].cells.lastKey() >> 16) + 1;
}

int Workbook::colCount(int sheet) const
{
    if (sheet < 0 || sheet >= m_sheets.size())
        return 0;
    int massimo = 0;
    // Keys are sorted by row, so the last one says nothing about the widest column. The low 16
    // bits of every key are looked at, and the cost grows with the number of stored cells.
    for (auto it = m_sheets[sheet].cells.keyBegin(); it != m_sheets[sheet].cells.keyEnd(); ++it)
        massimo = qMax(massimo, int(*it & 0xFFFF) + 1);
    return massimo;
}

WorkbookCell Workbook::cell(int sheet, int row, int col) const
{
    // Negative values and wide columns are stopped before key packs them: a column of 65536 or
    // more would spill into the row bits and fetch another row's cell. A row past the limit needs
    // no test, as no cell is stored there and the lookup gives an Empty one.
    if (sheet < 0 || sheet >= m_sheets.size() || row < 0 || col < 0 || col >= MAX_COLS)
        return WorkbookCell();
    return m_sheets[sheet].cells.value(key(row, col));
}

// A successful call does not clear an older errorText, so judge by the returned value.
bool Workbook::setCell(int sheet, int row, int col, const WorkbookCell& value)
{
    if (sheet < 0 || sheet >= m_sheets.size())
        return fail(QStringLiteral("Foglio inesistente: %1").arg(sheet + 1));
    if (row < 0 || row >= MAX_ROWS || col < 0 || col >= MAX_COLS)
        return fail(QStringLiteral("Cella fuori dai limiti del foglio: riga %1, colonna %2").arg(row + 1).arg(col + 1));
    // Storing an Empty cell without formula means erasing it, so rowCount and colCount shrink when
    // the outermost cells are cleared. An Empty cell that has a formula is kept.
    if (value.type == WorkbookCell::Empty && value.formula.isEmpty())
        m_sheets[sheet].cells.remove(key(row, col));
    else
        m_sheets[sheet].cells.insert(key(row, col), value);
    return true;
}

bool Workbook::load(const QString& fileName)
{
    m_error.clear();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Impossibile aprire il file: ") + fileName);
    // The file is closed again before the loaders open it by name. An empty or very short file
    // matches neither signature and ends in the last failure below.
    const QByteArray firma = f.read(8);
    f.close();
    // A file that needs more memory than there is is one the program cannot read, not
    // a failure of the program: the workbook stays as it was.
    try {
        if (firma.startsWith("PK"))
            return loadXlsx(fileName);
        if (firma.startsWith("\xD0\xCF\x11\xE0"))
            return loadXls(fileName);
    } catch (...) {
        return fail(QStringLiteral("Il file non è una cartella di lavoro leggibile: ") + fileName);
    }
    return fail(QStringLiteral("Il file non è una cartella di lavoro: ") + fileName);
}

bool Workbook::loadXlsx(const QString& fileName)
{
    int errore = 0;
    const QByteArray nome = QFile::encodeName(fileName);
    // The archive is only read, so it is discarded and not closed with a write. The deleter does
    // this on each early return and when a later step throws.
    std::unique_ptr<zip_t, void (*)(zip_t*)> archivio(zip_open(nome.constData(), ZIP_RDONLY, &errore),
                                                     [](zip_t* z) { zip_discard(z); });
    if (!archivio)
        return fail(QStringLiteral("Il file non è una cartella di lavoro leggibile: ") + fileName);

    // Both members are needed: the first lists the sheets by name and relationship id, the second
    // says which member each id points to.
    const Membro workbook = leggiMembro(archivio.get(), QStringLiteral("xl/workbook.xml"));
    const Membro relazioni = leggiMembro(archivio.get(), QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (workbook.esito != Membro::Letto || relazioni.esito != Membro::Letto)
        return fail(QStringLiteral("Il file non è una cartella di lavoro leggibile: ") + fileName);

    QHash<QString, QString> destinazioni; // relationship id -> member
    {
        QXmlStreamReader xml(relazioni.dati);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
                QString target = attributo(xml.attributes(), QLatin1String("Target"));
                // A target with a leading slash counts from the archive's root, any other from the
                // "xl" folder. "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both become
                // "xl/worksheets/sheet1.xml".
                target = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
                destinazioni.insert(attributo(xml.attributes(), QLatin1String("Id")), target);
            }
        }
    }

    QVector<QPair<QString, QString>> fogli; // name, member
    {
        QXmlStreamReader xml(workbook.dati);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("sheet"))
                fogli.push_back({attributo(xml.attributes(), QLatin1String("name")),
                                 destinazioni.value(attributo(xml.attributes(), QLatin1String("id")))});
        }
        // Malformed or cut XML also makes atEnd true, so the loop alone cannot tell a finished
        // document from a broken one.
        if (xml.hasError())
            return fail(QStringLiteral("Cartella di lavoro danneggiata: ") + fileName);
    }
    if (fogli.isEmpty())
        return fail(QStringLiteral("La cartella di lavoro non ha fogli: ") + fileName);

    QStringList condivise;
    const Membro sst = leggiMembro(archivio.get(), QStringLiteral("xl/sharedStrings.xml"));
    // The shared strings may be absent, as when a workbook has no shared text, and the list then
    // stays empty. If they exist but cannot be read, loading on would lose the text of the cells
    // that point to them.
    if (sst.esito == Membro::Illeggibile)
        return fail(QStringLiteral("Il file non è una cartella di lavoro leggibile: ") + fileName);
    if (sst.esito == Membro::Letto) {
        QXmlStreamReader xml(sst.dati);
        while (!xml.atEnd()) {
            xml.readNext();
            // Cells refer to these strings by position, so each item adds one entry, even when its
            // text is empty.
            if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                condivise << testoElemento(xml);
        }
    }

    QVector<Sheet> letti;
    for (const auto& [nomeFoglio, membro] : fogli) {
        Sheet foglio{nomeFoglio, {}};
        const Membro dati = leggiMembro(archivio.get(), membro);
        if (dati.esito == Membro::Illeggibile)
            return fail(QStringLiteral("Il file non è una cartella di lavoro leggibile: ") + fileName);
        if (dati.esito == Membro::Mancante)
            return fail(QStringLiteral("Foglio \"%1\" mancante nel file: %2").arg(nomeFoglio, fileName));
        QXmlStreamReader xml(dati.dati);
        // The position of the last row and cell read, from 0; -1 means none yet. Rows and cells
        // that do not state their place are counted on from here.
        int riga = -1;
        int colonna = -1;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("row")) {
                const QString numero = attributo(xml.attributes(), QLatin1String("r"));
                bool ok = true;
                // r counts from 1 and riga from 0, hence the 2: before the first row riga is -1
                // and r becomes 1; after row 5 riga is 4 and r becomes 6.
                const int r = numero.isEmpty() ? riga + 2 : numero.toInt(&ok);
                if (!ok || r < 1 || r > MAX_ROWS)
                    return fail(QStringLiteral("Riga non valida \"%1\" nel file: %2")
                                    .arg(numero.isEmpty() ? QString::number(r) : numero, fileName));
                riga = r - 1;
                colonna = -1;
                continue;
            }
            if (xml.name() != QLatin1String("c"))
                continue;
            // The defaults are the current row and the next column; a reference in the cell
            // overrides both. Without one, a cell that comes before any row has r = -1, and a cell
            // after column 16383 has c = 16384; the test below refuses both.
            int r = riga;
            int c = colonna + 1;
            const QString rif = attributo(xml.attributes(), QLatin1String("r"));
            if (!rif.isEmpty() && !cellaDaRiferimento(rif, r, c))
                return fail(QStringLiteral("Riferimento di cella non valido \"%1\" nel file: %2").arg(rif, fileName));
            // a cell without reference follows the one before: it may not leave the sheet
            if (r < 0 || c >= MAX_COLS)
                return fail(QStringLiteral("Cella oltre i limiti del foglio (riga %1, colonna %2) nel file: %3")
                                .arg(r + 1)
                                .arg(c + 1)
                                .arg(fileName));
            riga = r;
            colonna = c;
            const QString tipo = attributo(xml.attributes(), QLatin1String("t"));
            WorkbookCell cella;
            QString valore;
            // Tells a value element that is present but empty from one that is absent: in a "str"
            // cell the first gives a Text cell with no characters, the second an Empty cell.
            bool haValore = false;
            // Reads up to the cell's end tag, taking value and formula in whichever order they
            // come. If the XML breaks off here, the half-read cell is still stored in foglio, but
            // the error test after the outer loop drops the whole sheet.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                    break;
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == QLatin1String("v")) {
                    valore = xml.readElementText();
                    haValore = true;
                } else if (xml.name() == QLatin1String("f")) {
                    cella.formula = xml.readElementText();
                } else if (xml.name() == QLatin1String("is")) {
                    valore = testoElemento(xml);
                    haValore = true;
                }
            }
            if (tipo == QLatin1String("s")) {
                const int i = valore.toInt();
                cella.type = WorkbookCell::Text;
                // An index past the end of the list gives an empty text and does not fail the
                // load.
                cella.text = i >= 0 && i < condivise.size() ? condivise[i] : QString();
            } else if (tipo == QLatin1String("str") || tipo == QLatin1String("inlineStr") || tipo == QLatin1String("d")) {
                cella.type = haValore ? WorkbookCell::Text : WorkbookCell::Empty;
                cella.text = valore;
            } else if (tipo == QLatin1String("b")) {
                cella.type = WorkbookCell::Boolean;
                cella.number = valore.trimmed() == QLatin1String("1") ? 1 : 0;
            } else if (tipo == QLatin1String("e")) {
                cella.type = WorkbookCell::Error;
                cella.text = valore;
            } else if (haValore && !valore.isEmpty()) {
                bool ok = false;
                cella.number = valore.toDouble(&ok);
                cella.type = ok ? WorkbookCell::Number : WorkbookCell::Text;
                if (!ok)
                    cella.text = valore;
            }
            // Cells with neither value nor formula, such as those that carry just a style, are not
            // stored. If a position occurs twice, the later cell wins.
            if (cella.type != WorkbookCell::Empty || !cella.formula.isEmpty())
                foglio.cells.insert(key(r, c), cella);
        }
        if (xml.hasError())
            return fail(QStringLiteral("Foglio \"%1\" danneggiato nel file: %2").arg(nomeFoglio, fileName));
        letti.push_back(foglio);
    }
    m_sheets = letti;
    return true;
}

bool Workbook::loadXls(const QString& fileName)
{
    // One message serves for each way the reader itself can fail: absent, not started, too slow,
    // crashed or out of form. Refusals that the reader reports in good order get their own texts
    // below.
    const QString illeggibile = fileName + QStringLiteral(": file non leggibile");
    QString programma = xlsReaderProgram;
    // The program's folder is known only once a QCoreApplication exists. Without one, and with no
    // program set, the load fails at the next test.
    if (programma.isEmpty() && QCoreApplication::instance())
        programma = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(XLS_READER_NAME));
    if (programma.isEmpty() || !QFileInfo(programma).isExecutable())
        return fail(illeggibile);

    QProcess lettore;
    lettore.setProgram(programma);
    lettore.setArguments({fileName});
    // With no input the reader cannot sit waiting for any, and its error output is thrown away so
    // that it does not pile up in this process.
    lettore.setStandardInputFile(QProcess::nullDevice());
    lettore.setStandardErrorFile(QProcess::nullDevice());
    lettore.start();
    QByteArray risposta;
    // One deadline covers the start, the reading and the exit, as every wait gets what is left of
    // it. If the start takes 2000 of 60000 ms, 58000 remain for the rest.
    const QDeadlineTimer scadenza(xlsReaderTimeoutMs);
    if (!lettore.waitForStarted(qMax(0, int(scadenza.remainingTime()))))
        return fail(illeggibile);
    while (lettore.state() != QProcess::NotRunning) {
        lettore.waitForReadyRead(qMax(0, int(scadenza.remainingTime())));
        risposta += lettore.readAllStandardOutput();
        // The size is tested after every read, so a reader that never stops writing is cut off
        // before it fills the memory.
        if (risposta.size() > kXlsRispostaMassima || scadenza.hasExpired()) {
            lettore.kill();
            // Waits for the killed process to be gone before the QProcess object is destroyed.
            lettore.waitForFinished();
            return fail(illeggibile);
        }
    }
    // Picks up the bytes that came in between the last read in the loop and the process's end.
    risposta += lettore.readAllStandardOutput();
    if (lettore.exitStatus() != QProcess::NormalExit || lettore.exitCode() != 0)
        return fail(illeggibile);

    // Whatever the answer holds, it is believed only when every line of it is in order.
    const QByteArray intestazione = QByteArray(kXlsIntestazione) + '\n';
    const QByteArray fine = '\n' + QByteArray(kXlsFine) + '\n';
    const qsizetype inizio = intestazione.size();
    // The body runs from after the first line up to and including the line feed before the last
    // line. For a header, one sheet line of 4 bytes and the end line, 7 + 4 + 5 = 16 bytes,
    // termine is 16 - 6 + 1 = 11 and the body is bytes 7 to 10. With no body, the header's line
    // feed serves as the one before the end line, and termine equals inizio.
    const qsizetype termine = risposta.size() - fine.size() + 1; // the last line keeps its line feed
    if (!risposta.startsWith(intestazione) || !risposta.endsWith(fine) || termine < inizio)
        return fail(illeggibile);
    const QByteArrayView corpo = QByteArrayView(risposta).sliced(inizio, termine - inizio);
    QVector<Sheet> letti;
    std::optional<QString> rifiuto;
    for (qsizetype pos = 0; pos < corpo.size();) {
        // A body that is not empty ends with a line feed, so the search finds one for each line.
        const qsizetype a = corpo.indexOf('\n', pos);
        const std::vector<QByteArrayView> campi = xlsCampi(corpo.sliced(pos, a - pos));
        pos = a + 1;
        if (rifiuto)
            return fail(illeggibile); // nothing may follow a refusal
        const QByteArrayView tipo = campi[0];
        // The number of fields is part of each test, so a known letter with a missing or extra
        // field falls through to the final refusal. Cell lines also need a sheet line before them,
        // because they go into the last sheet.
        if (tipo == "F" && campi.size() == 2) {
            Sheet foglio;
            if (!xlsUnescape(campi[1], foglio.name))
                return fail(illeggibile);
            letti.push_back(foglio);
        } else if ((tipo == "N" || tipo == "T") && campi.size() == 4 && !letti.isEmpty()) {
            int r = 0;
            int c = 0;
            if (!xlsNumero(campi[1], MAX_ROWS, r) || !xlsNumero(campi[2], MAX_COLS, c))
                return fail(illeggibile);
            WorkbookCell cella;
            if (tipo == "N") {
                // Exactly 16 digits are asked for, as the writer pads to that width: 1.5 travels
                // as 3ff8000000000000. Sending the bits avoids any rounding or locale effect of
                // decimal text.
                bool ok = campi[3].size() == 16;
                const quint64 bit = ok ? campi[3].toULongLong(&ok, 16) : 0;
                if (!ok)
                    return fail(illeggibile);
                cella.type = WorkbookCell::Number;
                cella.number = std::bit_cast<double>(bit);
            } else {
                cella.type = WorkbookCell::Text;
                if (!xlsUnescape(campi[3], cella.text))
                    return fail(illeggibile);
            }
            letti.last().cells.insert(key(r, c), cella);
        } else if (tipo == "X" && campi.size() == 2 && campi[1] == "apertura") {
            // A refusal is remembered and not returned at once, so that the rest of the body is
            // still checked. Sheets received before it are dropped with letti.
            rifiuto = QStringLiteral("Il file non è una cartella di lavoro leggibile: ") + fileName;
        } else if (tipo == "X" && campi.size() == 2 && campi[1] == "password") {
            rifiuto = QStringLiteral("La cartella di lavoro è protetta da password: ") + fileName;
        } else if (tipo == "X" && campi.size() == 2 && campi[1] == "fogli") {
            rifiuto = QStringLiteral("La cartella di lavoro non ha fogli: ") + fileName;
        } else if (tipo == "X" && campi.size() == 3 && campi[1] == "foglio") {
            int n = 0;
            // The writer counts sheets in an unsigned short, so an index is below 65536; the
            // message counts from 1.
            if (!xlsNumero(campi[2], 65536, n))
                return fail(illeggibile);
            rifiuto = QStringLiteral("Foglio %1 illeggibile nel file: %2").arg(n + 1).arg(fileName);
        } else if (tipo == "X" && campi.size() == 4 && campi[1] == "cella") {
            int r = 0;
            int c = 0;
            if (!xlsNumero(campi[2], MAX_ROWS, r) || !xlsNumero(campi[3], MAX_COLS, c))
                return fail(illeggibile);
            rifiuto = QStringLiteral("Cella illeggibile (riga %1, colonna %2) nel file: %3")
                          .arg(r + 1)
                          .arg(c + 1)
                          .arg(fileName);
        } else {
            return fail(illeggibile);
        }
    }
    if (rifiuto)
        return fail(*rifiuto);
    // A well-formed answer without sheets is refused too: the writer reports a file with no sheets
    // as "fogli", and m_sheets is not to be replaced by an empty list.
    if (letti.isEmpty())
        return fail(illeggibile);
    m_sheets = letti;
    return true;
}

// A refusal is a complete answer too: it ends with the closing line and gives 0 if it was written.
// The exit code therefore speaks of the writing alone, and the "X" line of the file.
int WorkbookWriteXlsCells(const QString& fileName, std::FILE* out)
{
    const auto riga = [out](const QByteArray& testo) {
        std::fwrite(testo.constData(), 1, size_t(testo.size()), out);
        std::fputc('\n', out);
    };
    const auto fine = [&](const QByteArray& rifiuto) {
        if (!rifiuto.isEmpty())
            riga("X\t" + rifiuto);
        riga(kXlsFine);
        // The stream's error mark stays set after a failed write, so this one test covers all the
        // earlier lines and riga need not check its own.
        return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
    };
    riga(kXlsIntestazione);

    const void* h = nullptr;
    const QByteArray nome = QFile::encodeName(fileName);
    if (freexl_open(nome.constData(), &h) != FREEXL_OK) {
        // A failed open may still have set the handle, and the guard below does not exist yet, so
        // it is closed by hand.
        if (h)
            freexl_close(h);
        return fine("apertura");
    }
    std::unique_ptr<const void, void (*)(const void*)> guardia(h, [](const void* p) { freexl_close(p); });
    unsigned int protetto = 0;
    if (freexl_get_info(h, FREEXL_BIFF_PASSWORD, &protetto) == FREEXL_OK && protetto == FREEXL_BIFF_OBFUSCATED)
        return fine("password");
    unsigned int numeroFogli = 0;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &numeroFogli) != FREEXL_OK || numeroFogli == 0)
        return fine("fogli");

    for (unsigned short i = 0; i < numeroFogli; ++i) {
        const char* nomeFoglio = nullptr;
        unsigned int righe = 0;
        unsigned short colonne = 0;
        // The sheet must be selected before its size and cells are asked for, since those calls
        // work on the active sheet. The "F" line is written after all three calls succeed, so a
        // sheet that fails here is reported without having been announced.
        if (freexl_get_worksheet_name(h, i, &nomeFoglio) != FREEXL_OK || freexl_select_active_worksheet(h, i) != FREEXL_OK
            || freexl_worksheet_dimensions(h, &righe, &colonne) != FREEXL_OK)
            return fine("foglio\t" + QByteArray::number(i));
        riga("F\t" + xlsEscape(QString::fromUtf8(nomeFoglio)));
        // Rows and columns stop at the limits that loadXls checks; a single position beyond them
        // would make it refuse the whole answer.
        for (unsigned int r = 0; r < righe && r < unsigned(Workbook::MAX_ROWS); ++r) {
            for (unsigned short c = 0; c < colonne && c < Workbook::MAX_COLS; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK)
                    return fine("cella\t" + QByteArray::number(r) + '\t' + QByteArray::number(c));
                const QByteArray posizione = QByteArray::number(r) + '\t' + QByteArray::number(c) + '\t';
                switch (v.type) {
                case FREEXL_CELL_INT:
                case FREEXL_CELL_DOUBLE: {
                    // Whole numbers are widened to double, which holds any 32-bit integer exactly,
                    // so the protocol needs one kind of number line.
                    const double n = v.type == FREEXL_CELL_INT ? double(v.value.int_value) : v.value.double_value;
                    // Leading zeros are put back because the conversion drops them: 0.0 would
                    // otherwise be sent as a single "0" and refused for its length.
                    riga("N\t" + posizione + QByteArray::number(std::bit_cast<quint64>(n), 16).rightJustified(16, '0'));
                    break;
                }
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                // FreeXL hands dates and times over as text, so they arrive in the workbook as
                // Text cells and not as serial numbers.
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    riga("T\t" + posizione + xlsEscape(QString::fromUtf8(v.value.text_value)));
                    break;
                // Empty cells send no line; on the other side a position with nothing stored reads
                // as Empty.
                default:
                    break;
                }
            }
        }
    }
    return fine({});
}

bool Workbook::save(const QString& fileName)
{
    m_error.clear();
    // The library creates the file when the workbook is closed, so without this test a missing
    // folder would show up only after all the cells had been handed over.
    if (!QFileInfo(fileName).dir().exists())
        return fail(QStringLiteral("Impossibile creare il file: %1 (cartella inesistente)").arg(fileName));
    const QByteArray nome = QFile::encodeName(fileName);
    const TNumeriC numeriC; // the library prints numbers, widths and margins
    lxw_workbook_options opzioni{};
    opzioni.use_zip64 = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(nome.constData(), &opzioni);
    if (!wb)
        return fail(QStringLiteral("Impossibile creare il file: ") + fileName);
    for (const Sheet& foglio : m_sheets) {
        const QByteArray n = foglio.name.toUtf8();
        // With a null name the library picks a default one. It returns null for a name it does not
        // accept, such as one that is too long or already used.
        lxw_worksheet* ws = workbook_add_worksheet(wb, n.isEmpty() ? nullptr : n.constData());
        if (!ws) {
            // Frees the workbook without writing it, so a failure before workbook_close does not
            // touch an existing file of that name.
            lxw_workbook_free(wb);
            return fail(QStringLiteral("Nome del foglio non valido: ") + foglio.name);
        }
        for (auto it = foglio.cells.cbegin(); it != foglio.cells.cend(); ++it) {
            const auto r = lxw_row_t(it.key() >> 16);
            const auto c = lxw_col_t(it.key() & 0xFFFF);
            const WorkbookCell& cella = it.value();
            const QByteArray testo = cella.text.toUtf8();
            lxw_error e = LXW_NO_ERROR;
            if (!cella.formula.isEmpty()) {
                const QByteArray formula = cella.formula.toUtf8();
                // The last known result is stored beside the formula, so a program that does not
                // recalculate still has something to show.
                if (cella.type == WorkbookCell::Text)
                    e = worksheet_write_formula_str(ws, r, c, formula.constData(), nullptr, testo.constData());
                else
                    e = worksheet_write_formula_num(ws, r, c, formula.constData(), nullptr, cella.number);
            } else {
                switch (cella.type) {
                case WorkbookCell::Text:
                case WorkbookCell::Error:
                    // Empty text is skipped, which leaves that position out of the saved file.
                    // Error values are written as ordinary strings.
                    e = testo.isEmpty() ? LXW_NO_ERROR : worksheet_write_string(ws, r, c, testo.constData(), nullptr);
                    break;
                case WorkbookCell::Number:
                    e = worksheet_write_number(ws, r, c, cella.number, nullptr);
                    break;
                case WorkbookCell::Boolean:
                    e = worksheet_write_boolean(ws, r, c, cella.number != 0 ? 1 : 0, nullptr);
                    break;
                case WorkbookCell::Empty:
                    break;
                }
            }
            if (e != LXW_NO_ERROR) {
                lxw_workbook_free(wb);
                return fail(QStringLiteral("Cella (riga %1, colonna %2) non scritta: %3")
                                .arg(r + 1).arg(c + 1).arg(QString::fromUtf8(lxw_strerror(e))));
            }
        }
    }
    // This writes the file and frees the workbook whether or not it succeeds, so wb must not be
    // used or freed afterwards.
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR)
        return fail(QStringLiteral("Impossibile scrivere il file: %1 (%2)").arg(fileName, QString::fromUtf8(lxw_strerror(e))));
    return true;
}

QDate WorkbookSerialToDate(double serial)
{
    // The fraction is the time of day and is dropped: 1.75 gives the same date as 1.
    const double giorni = std::floor(serial);
    // Written as a negated comparison so that NaN, which fails every comparison, is refused too.
    // The upper bound also stops infinity and huge values before the conversion to an integer.
    if (!(giorni >= 1) || giorni > 2958465)
        return QDate();
    // serial 60 is the 29 February 1900 that never was; later serials count it
    const QDate base(1899, 12, giorni < 60 ? 31 : 30);
    return base.addDays(qint64(giorni));
}
