/*
 * Builds an .xlsx workbook in memory through libxlsxwriter and puts it on disk when it is closed.
 * open() creates the workbook and its basic formats, addSheet() chooses the sheet that later cells
 * go to, and write() and writeText() turn a value into a cell of the matching kind. A cell written
 * before any addSheet() starts a sheet by itself, but a successful open() has to come first. The
 * sheet and the formats belong to the workbook, so the pointers kept between calls lose their
 * meaning once it is closed.
 */
#include "platform/XlsxWriter.h"

#include "platform/NumeriC.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTime>
#include <map>
#include <tuple>
#include <xlsxwriter.h>

// The workbook owns the sheet and every format, so these pointers are borrowed and are not freed
// one by one. A null workbook means that nothing is open, and a null sheet that the next write has
// to create one.
struct XlsxWriter::Impl {
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    lxw_format* bold = nullptr;
    lxw_format* date = nullptr;
    lxw_format* dateTime = nullptr;
    lxw_format* boldDate = nullptr;
    // one format per look, made on first use
    std::map<std::tuple<bool, int, int>, lxw_format*> stili;
};

namespace {
// The cell limit of the format: longer text is cut rather than lost whole.
constexpr qsizetype MAX_TEXT = 32767;

QString errorOf(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}
} // namespace

XlsxWriter::XlsxWriter() : d(std::make_unique<Impl>())
{
}

XlsxWriter::~XlsxWriter()
{
    // A workbook never closed is dropped without writing anything.
    if (d->workbook)
        lxw_workbook_free(d->workbook);
}

bool XlsxWriter::open(const QString& fileName)
{
    m_error.clear();
    const QByteArray name = QFile::encodeName(fileName);
    lxw_workbook_options options{};
    // With constant memory off the rows stay in memory and cells may be written in any order.
    // Switched on, a row is flushed as soon as a later one begins and could no longer be changed.
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    options.use_zip64 = LXW_TRUE;
    d->workbook = workbook_new_opt(name.constData(), &options);
    if (!d->workbook) {
        m_error = QStringLiteral("Impossibile creare il file: ") + fileName;
        return false;
    }
    d->bold = workbook_add_format(d->workbook);
    format_set_bold(d->bold);
    d->date = workbook_add_format(d->workbook);
    format_set_num_format(d->date, "dd/mm/yyyy");
    // A cell takes a single format, so a bold date needs one that combines both properties instead
    // of two applied together.
    d->boldDate = workbook_add_format(d->workbook);
    format_set_num_format(d->boldDate, "dd/mm/yyyy");
    format_set_bold(d->boldDate);
    d->dateTime = workbook_add_format(d->workbook);
    format_set_num_format(d->dateTime, "dd/mm/yyyy hh:mm:ss");
    return true;
}

bool XlsxWriter::addSheet(const QString& name)
{
    if (!d->workbook)
        return false;
    // Excel allows 31 characters in a sheet name. The cut comes before the conversion, so it
    // counts characters and not UTF-8 bytes. A null name lets the library choose its default one,
    // such as Sheet1.
    const QByteArray n = name.left(31).toUtf8();
    d->sheet = workbook_add_worksheet(d->workbook, n.isEmpty() ? nullptr : n.constData());
    if (!d->sheet) {
        // The library refuses a name already in use or one with characters such as "[" or "?".
        // After a refusal no sheet is current, so the next write() starts one with a default name.
        m_error = QStringLiteral("Nome del foglio non valido: ") + name;
        return false;
    }
    return true;
}

// The type held by the variant decides the kind of cell: the text "00123" stays text with its
// zeros, the integer 123 becomes a number. An invalid or null value leaves the cell alone and
// counts as success.
bool XlsxWriter::write(int row, int col, const QVariant& value, bool bold)
{
    if (!d->sheet && !addSheet(QString()))
        return false;
    lxw_format* fmt = bold ? d->bold : nullptr;
    lxw_error e = LXW_NO_ERROR;
    const auto r = lxw_row_t(row);
    const auto c = lxw_col_t(col);
    if (value.isNull() || !value.isValid())
        return true;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        // Cells hold numbers as doubles, which are exact for whole numbers up to 2^53.
        e = worksheet_write_number(d->sheet, r, c, value.toDouble(), fmt);
        break;
    case QMetaType::Bool:
        e = worksheet_write_boolean(d->sheet, r, c, value.toBool() ? 1 : 0, fmt);
        break;
    case QMetaType::QDate: {
        const QDate dt = value.toDate();
        lxw_datetime x{dt.year(), dt.month(), dt.day(), 0, 0, 0.0};
        e = worksheet_write_datetime(d->sheet, r, c, &x, bold ? d->boldDate : d->date);
        break;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // The milliseconds become the fraction of the seconds: 5 s and 250 ms give 5.25. The bold
        // flag plays no part here, because there is a single date-time format.
        lxw_datetime x{dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(),
                       dt.time().minute(), dt.time().second() + dt.time().msec() / 1000.0};
        e = worksheet_write_datetime(d->sheet, r, c, &x, d->dateTime);
        break;
    }
    default: {
        // Every other type goes in as its string form. An empty result writes no cell, while
        // writeText() writes a blank one to carry the look.
        const QString text = value.toString();
        if (text.isEmpty())
            return true;
        const QByteArray utf8 = text.left(MAX_TEXT).toUtf8();
        e = worksheet_write_string(d->sheet, r, c, utf8.constData(), fmt);
        break;
    }
    }
    if (e != LXW_NO_ERROR) {
        m_error = errorOf(e);
        return false;
    }
    return true;
}

bool XlsxWriter::writeText(int row, int col, const QString& text, const XlsxStile& stile)
{
    if (!d->sheet && !addSheet(QString()))
        return false;
    const auto chiave = std::make_tuple(stile.grassetto, int(stile.allineamento), stile.sfondo);
    // A reference into the map: a look not seen before gets a null entry here, and the assignment
    // below fills that same entry. Cells with the same bold, alignment and fill therefore share
    // one format.
    lxw_format*& fmt = d->stili[chiave];
    if (!fmt) {
        fmt = workbook_add_format(d->workbook);
        if (stile.grassetto)
            format_set_bold(fmt);
        switch (stile.allineamento) {
        case XlsxStile::Sinistra:
            format_set_align(fmt, LXW_ALIGN_LEFT);
            break;
        case XlsxStile::Destra:
            format_set_align(fmt, LXW_ALIGN_RIGHT);
            break;
        case XlsxStile::Centro:
            format_set_align(fmt, LXW_ALIGN_CENTER);
            break;
        case XlsxStile::Generale:
            break;
        }
        if (stile.sfondo >= 0) {
            // The fill colour shows only together with a pattern, so the solid pattern is set with
            // it.
            format_set_pattern(fmt, LXW_PATTERN_SOLID);
            format_set_bg_color(fmt, lxw_color_t(stile.sfondo));
        }
    }
    // The temporary UTF-8 text lives until the end of the whole expression, so its pointer stays
    // valid during the call. A blank cell stores just the format.
    const lxw_error e = text.isEmpty()
                            ? worksheet_write_blank(d->sheet, lxw_row_t(row), lxw_col_t(col), fmt)
                            : worksheet_write_string(d->sheet, lxw_row_t(row), lxw_col_t(col),
                                                     text.left(MAX_TEXT).toUtf8().constData(), fmt);
    if (e != LXW_NO_ERROR) {
        m_error = errorOf(e);
        return false;
    }
    return true;
}

void XlsxWriter::setColumnWidth(int col, double width)
{
    if (d->sheet)
        worksheet_set_column(d->sheet, lxw_col_t(col), lxw_col_t(col), width, nullptr);
}

bool XlsxWriter::close()
{
    if (!d->workbook)
        return false;
    if (!d->sheet)
        addSheet(QString());
    // numbers, widths and margins are printed here
    const TNumeriC numeriC;
    // workbook_close() releases the workbook even when writing fails. The pointers and the format
    // cache are therefore dropped before the result is looked at, or the destructor would free the
    // workbook again and a later workbook would get formats of this one.
    const lxw_error e = workbook_close(d->workbook);
    d->workbook = nullptr;
    d->sheet = nullptr;
    d->stili.clear();
    if (e != LXW_NO_ERROR) {
        m_error = errorOf(e);
        return false;
    }
    return true;
}
