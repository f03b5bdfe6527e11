#include "XlsxExport.h"

#include "OutputFile.h"
#include "TextEncoding.h"
#include "ZipStream.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace kestrel {

namespace {

// Columns wider than Excel's limit are cut to it.
constexpr double kMaxColumnWidth = 255;
// A worksheet of more cells than this is written with zip64 sizes (its XML may pass 4 GiB).
constexpr qint64 kLargeSheetCells = 10'000'000;

// Display width in Excel's character units: East Asian wide and full-width characters take two.
int displayWidth(QStringView text)
{
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x1100) {
            ++width;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F)
                          || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF)
                          || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
                          || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF)
                          || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

int digitCount(qint32 v)
{
    int n = v < 0 ? 2 : 1;
    for (qint64 a = v < 0 ? -qint64(v) : v; a >= 10; a /= 10)
        ++n;
    return n;
}

// The date cell's format: ISO order, which no reader mistakes for day-month or month-day.
constexpr int kDateWidth = 10;

// Excel's own calendar: 1900-01-01 to 9999-12-31, as Julian day numbers. A date outside it stays text.
struct ExcelCalendar
{
    qint64 first = QDate(1900, 1, 1).toJulianDay();
    qint64 last = QDate(9999, 12, 31).toJulianDay();
    qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    qint64 march1900 = QDate(1900, 3, 1).toJulianDay();

    bool holds(qint64 day) const { return day >= first && day <= last; }
    // Excel's day number of a date: days since 30 December 1899, one less before 1 March 1900
    // (its calendar counts a 29 February 1900).
    qint64 serial(qint64 day) const { return day - epoch - (day < march1900 ? 1 : 0); }
};

// "A", "B", ..., "Z", "AA", ...: the column's letters.
QByteArray columnName(qint64 column)
{
    QByteArray name;
    for (qint64 n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

// Cell styles, by their place in styles.xml's cellXfs.
enum Style { Plain = 0, Bold = 1, DateStyle = 2, FirstDecimal = 3 };

// The XML of one part, written in place into the archive's pieces.
class XmlOut
{
public:
    explicit XmlOut(ZipStream &zip) : m_zip(zip) {}

    // A pointer to at least n writable bytes; advance() then says how many were used.
    char *room(qsizetype n) { return m_at = m_zip.room(n); }
    void advance(const char *end) { m_zip.wrote(end - m_at); }
    void append(const char *text, qsizetype n)
    {
        std::memcpy(room(n), text, size_t(n));
        advance(m_at + n);
    }
    void append(const char *text) { append(text, qsizetype(std::strlen(text))); }
    void append(const QByteArray &text) { append(text.constData(), text.size()); }
    void number(qint64 v)
    {
        char *p = room(24);
        advance(std::to_chars(p, p + 24, v).ptr);
    }

private:
    ZipStream &m_zip;
    char *m_at = nullptr;
};

// The characters a text cell cannot hold as they are: XML's markup characters, the control
// characters XML does not allow (written as Excel's _xHHHH_), and a "_x" that would read as such
// an escape.
bool needsEscape(char16_t c)
{
    return c == u'&' || c == u'<' || c == u'>' || c == u'_' || (c < 0x20 && c != u'\t' && c != u'\n') || c >= 0xFFFE;
}

bool looksLikeEscape(QStringView text, qsizetype at)
{
    if (at + 7 > text.size() || text[at + 1] != u'x' || text[at + 6] != u'_')
        return false;
    for (qsizetype k = at + 2; k < at + 6; ++k)
        if (!isxdigit(text[k].unicode() < 0x80 ? int(text[k].unicode()) : 0))
            return false;
    return true;
}

template <size_t N>
char *put(char *p, const char (&literal)[N])
{
    std::memcpy(p, literal, N - 1);
    return p + N - 1;
}

// A text cell's content, escaped, as UTF-8, at `p` (room for 7 bytes per UTF-16 unit). Returns the end.
char *putText(char *p, QStringView text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!needsEscape(c))
            continue;
        if (c == u'_' && !looksLikeEscape(text, i))
            continue;
        p = putUtf8(p, text.mid(start, i - start));
        start = i + 1;
        switch (c) {
        case u'&': p = put(p, "&amp;"); break;
        case u'<': p = put(p, "&lt;"); break;
        case u'>': p = put(p, "&gt;"); break;
        case u'_': p = put(p, "_x005F_"); break;
        case 0xFFFE:
        case 0xFFFF: p = put(p, "\xEF\xBF\xBD"); break;   // not characters: U+FFFD
        default: {
            static const char hex[] = "0123456789ABCDEF";
            p = put(p, "_x00");
            *p++ = hex[(c >> 4) & 0xF];
            *p++ = hex[c & 0xF];
            *p++ = '_';
        }
        }
    }
    return putUtf8(p, text.mid(start));
}

void textCell(XmlOut &out, QStringView text, Style style = Plain)
{
    const bool spaces = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    char *p = out.room(64 + 7 * text.size());
    p = style == Bold ? put(p, "<c t=\"inlineStr\" s=\"1\"><is><t") : put(p, "<c t=\"inlineStr\"><is><t");
    p = spaces ? put(p, " xml:space=\"preserve\">") : put(p, ">");
    p = putText(p, text);
    out.advance(put(p, "</t></is></c>"));
}

void whole(ZipStream &zip, const char *name, const QByteArray &xml)
{
    zip.beginEntry(name);
    zip.write(xml);
}

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelations[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Everything but the worksheet: content types, relations, the workbook (the autofilter's range
// named as Excel names it) and the styles (plain, bold, date, one per decimal count).
void writeParts(ZipStream &zip, const QByteArray &range, const std::vector<int> &decimalCounts)
{
    const QByteArray head(kXmlHead);
    whole(zip, "[Content_Types].xml",
          head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                 "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                 "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
                 "</Types>");
    whole(zip, "_rels/.rels",
          head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" Type=\"" + kRelations + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                 "</Relationships>");
    QByteArray workbook = head + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelations + "\">"
                          "<sheets><sheet name=\"球员数据\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
    if (!range.isEmpty())
        workbook += "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">"
                    "'球员数据'!" + range + "</definedName></definedNames>";
    whole(zip, "xl/workbook.xml", workbook + "</workbook>");
    whole(zip, "xl/_rels/workbook.xml.rels",
          head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" Type=\"" + kRelations + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                 "<Relationship Id=\"rId2\" Type=\"" + kRelations + "/styles\" Target=\"styles.xml\"/>"
                 "</Relationships>");

    QByteArray formats = "<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>";
    QByteArray xfs = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                     "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
                     "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    for (size_t k = 0; k < decimalCounts.size(); ++k) {
        const QByteArray id = QByteArray::number(165 + qsizetype(k));
        formats += "<numFmt numFmtId=\"" + id + "\" formatCode=\"0." + QByteArray(decimalCounts[k], '0') + "\"/>";
        xfs += "<xf numFmtId=\"" + id + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    }
    whole(zip, "xl/styles.xml",
          head + "<styleSheet xmlns=\"" + kMain + "\">"
                 "<numFmts count=\"" + QByteArray::number(1 + qsizetype(decimalCounts.size())) + "\">" + formats + "</numFmts>"
                 "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
                 "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
                 "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
                 "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
                 "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                 "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                 "<cellXfs count=\"" + QByteArray::number(3 + qsizetype(decimalCounts.size())) + "\">" + xfs + "</cellXfs>"
                 "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
                 "</styleSheet>");
}

// The cell of a decimal text field: a number with the field's decimals when the text is one.
bool decimalNumber(QStringView text, double &number)
{
    bool ok = false;
    number = text.toDouble(&ok);
    return ok && std::isfinite(number);
}

// The workbook of `fields` of every record, in the table's order, as zip bytes to `sink`.
void writeWorkbook(PlayerTable &table, const ExportOptions &options, const std::vector<int> &fields,
                   const ZipStream::Sink &sink, qsizetype pieceBytes)
{
    const qsizetype columns = qsizetype(fields.size());
    const qint64 recordCount = table.recordCount();
    const qint64 rows = columns > 0 ? recordCount + (options.writeTitle ? 1 : 0) : 0;
    const bool title = options.writeTitle && columns > 0;

    // A decimal field's cells are numbers shown with its decimals ("0.00"): one style per count.
    std::vector<int> decimalCounts;
    std::vector<int> decimalStyle(fields.size(), -1);
    for (size_t i = 0; i < fields.size(); ++i) {
        const int decimals = std::min(table.field(fields[i]).decimals, 10);
        if (decimals <= 0)
            continue;
        auto at = std::find(decimalCounts.begin(), decimalCounts.end(), decimals);
        if (at == decimalCounts.end())
            at = decimalCounts.insert(decimalCounts.end(), decimals);
        decimalStyle[i] = FirstDecimal + int(at - decimalCounts.begin());
    }

    // The columns read straight from their arrays: the rows are the table's own, so no cell
    // needs the checks of the per-cell accessors.
    std::vector<ColumnData> data;
    for (int f : fields)
        data.push_back(table.columnData(f));
    const std::vector<int> records = table.records();

    // The widths come before the cells in the worksheet: one pass over the values first, a
    // column at a time.
    const ExcelCalendar calendar;
    std::vector<int> widths(fields.size(), 0);
    if (title)
        for (size_t i = 0; i < fields.size(); ++i)
            widths[i] = displayWidth(table.field(fields[i]).name) + 2;   // the autofilter's button
    for (size_t i = 0; i < fields.size(); ++i) {
        const ColumnData &c = data[i];
        int &w = widths[i];
        // The widest number is the smallest or the largest.
        qint32 low = 0, high = 0;
        bool any = false;
        for (int r : records) {
            if (c.nulls && c.nulls[r])
                continue;
            switch (c.type) {
            case FieldType::Integer:
            case FieldType::Byte: {
                const qint32 v = c.type == FieldType::Integer ? c.ints[r] : qint32(c.bytes[r]);
                low = any ? std::min(low, v) : v;
                high = any ? std::max(high, v) : v;
                any = true;
                break;
            }
            case FieldType::Text: {
                const QStringView text = c.text(r);
                if (text.size() > w / 2)   // a text of n units is at most 2n wide
                    w = std::max(w, displayWidth(text));
                break;
            }
            case FieldType::DateTime:
                w = std::max(w, calendar.holds(c.days[r]) ? kDateWidth : displayWidth(table.valueText(r, fields[i])));
                break;
            }
        }
        if (any)
            w = std::max({w, digitCount(low), digitCount(high)});
    }

    ZipStream zip(sink, 1, pieceBytes);
    const QByteArray lastCell = columnName(std::max<qsizetype>(columns, 1) - 1) + QByteArray::number(std::max<qint64>(rows, 1));
    const QByteArray range = title ? "$A$1:$" + columnName(columns - 1) + "$" + QByteArray::number(rows) : QByteArray();
    writeParts(zip, range, decimalCounts);

    zip.beginEntry("xl/worksheets/sheet1.xml", rows * std::max<qsizetype>(columns, 1) > kLargeSheetCells);
    XmlOut out(zip);
    out.append(kXmlHead);
    out.append(QByteArray("<worksheet xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelations + "\">");
    out.append("<dimension ref=\"A1:" + lastCell + "\"/>");
    out.append("<sheetViews><sheetView workbookViewId=\"0\">");
    if (title)
        out.append("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
                   "<selection pane=\"bottomLeft\"/>");
    out.append("</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>");
    if (columns > 0) {
        out.append("<cols>");
        for (qsizetype i = 0; i < columns; ++i) {
            const double width = std::min(kMaxColumnWidth, widths[size_t(i)] + 1.0);
            out.append("<col min=\"" + QByteArray::number(i + 1) + "\" max=\"" + QByteArray::number(i + 1)
                       + "\" width=\"" + QByteArray::number(width) + "\" customWidth=\"1\"/>");
        }
        out.append("</cols>");
    }
    out.append("<sheetData>");

    // Cells carry no reference: each is the next column of its row, and an empty value is an
    // empty cell, so every value stays under its title.
    qint64 row = 0;
    auto beginRow = [&] {
        out.append("<row r=\"");
        out.number(++row);
        out.append("\">");
    };
    if (title) {
        beginRow();
        for (int f : fields)
            textCell(out, table.field(f).name, Bold);
        out.append("</row>");
    }
    if (columns > 0) {
        // The cells of a batch of records are read a column at a time into a column of the
        // batch (the reads of a column, which the table's order scatters over it, go ahead
        // together), then written a row at a time. A cell is kNullCell (empty), its number,
        // a text's place in its column's characters (the start in the low 32 bits, the length
        // above them: written from there, or as a decimal's number) or kOtherCell (a date
        // outside Excel's calendar, written as its text). The batch is read again from the
        // cursor on whenever the cursor's record is not the batch's next one (afterRecord may
        // re-sort the table: the values are always those of the record the cursor is on).
        constexpr qint64 kNullCell = std::numeric_limits<qint64>::min(), kOtherCell = kNullCell + 1;
        constexpr qsizetype kAhead = 4;   // the rows whose texts are fetched ahead of their writing
        const qsizetype capacity = std::clamp<qsizetype>(qsizetype(records.size()), 1, 2048);
        const qsizetype stride = capacity + 8;   // a batch column's cells; no power of two, for the cache's sets
        std::vector<qint64> batch(static_cast<size_t>(stride * columns));
        std::vector<int> batchRows(static_cast<size_t>(capacity));
        std::vector<qsizetype> textColumns;
        for (qsizetype i = 0; i < columns; ++i)
            if (data[size_t(i)].type == FieldType::Text)
                textColumns.push_back(i);
        qsizetype batchSize = 0, batchNext = 0;
        SuspendedControls controls(table);
        table.first();
        while (!table.eof()) {
            const int r = table.rowAt(table.recNo() - 1);
            if (batchNext == batchSize || batchRows[size_t(batchNext)] != r) {
                const std::vector<int> &order = table.records();
                const qsizetype at = table.recNo() - 1;
                batchSize = std::min<qsizetype>(capacity, qsizetype(order.size()) - at);
                std::copy_n(order.begin() + at, batchSize, batchRows.begin());
                batchNext = 0;
                for (qsizetype i = 0; i < columns; ++i) {
                    const ColumnData &c = data[size_t(i)];
                    qint64 *cell = batch.data() + i * stride;
                    if (c.type == FieldType::Text) {
                        // A text cell is its (start | length << 32) into the column's characters.
                        c.withSpans([&](auto spanOf) {
                            for (qsizetype k = 0; k < batchSize; ++k) {
                                const int row = batchRows[size_t(k)];
                                cell[k] = c.nulls && c.nulls[row] ? kNullCell : qint64(spanOf(row));
                            }
                        });
                        continue;
                    }
                    for (qsizetype k = 0; k < batchSize; ++k, ++cell) {
                        const int row = batchRows[size_t(k)];
                        if (c.nulls && c.nulls[row]) {
                            *cell = kNullCell;
                            continue;
                        }
                        switch (c.type) {
                        case FieldType::Integer: *cell = c.ints[row]; break;
                        case FieldType::Byte: *cell = c.bytes[row]; break;
                        case FieldType::Text: break;   // above
                        case FieldType::DateTime:
                            *cell = calendar.holds(c.days[row]) ? calendar.serial(c.days[row]) : kOtherCell;
                            break;
                        }
                    }
                }
            }
            if (batchNext + kAhead < batchSize)
                for (qsizetype i : textColumns)
                    if (const qint64 v = batch[size_t(i * stride + batchNext + kAhead)]; v != kNullCell)
                        __builtin_prefetch(data[size_t(i)].chars + quint32(v));
            beginRow();
            const qint64 *cell = batch.data() + batchNext;
            ++batchNext;
            for (qsizetype i = 0; i < columns; ++i) {
                const qint64 v = cell[i * stride];
                const ColumnData &c = data[size_t(i)];
                if (v == kNullCell) {
                    out.append("<c/>", 4);
                } else if (c.type == FieldType::Text) {
                    const QStringView text(c.chars + quint32(v), qsizetype(v >> 32));
                    double number = 0;
                    if (decimalStyle[size_t(i)] >= 0 && decimalNumber(text, number)) {
                        char *p = out.room(64);
                        p = put(p, "<c s=\"");
                        p = std::to_chars(p, p + 10, decimalStyle[size_t(i)]).ptr;
                        p = put(p, "\"><v>");
                        p = std::to_chars(p, p + 40, number).ptr;
                        out.advance(put(p, "</v></c>"));
                    } else {
                        textCell(out, text);
                    }
                } else if (v != kOtherCell) {
                    char *p = out.room(48);
                    p = c.type == FieldType::DateTime ? put(p, "<c s=\"2\"><v>") : put(p, "<c><v>");
                    p = std::to_chars(p, p + 24, v).ptr;
                    out.advance(put(p, "</v></c>"));
                } else {
                    textCell(out, table.valueText(r, fields[size_t(i)]));
                }
            }
            out.append("</row>");
            table.next();
            if (options.afterRecord)
                options.afterRecord();
        }
        controls.release();
    }
    out.append("</sheetData>");
    if (title)
        out.append("<autoFilter ref=\"A1:" + columnName(columns - 1) + QByteArray::number(rows) + "\"/>");
    out.append("</worksheet>");
    zip.finish();
}

} // namespace

void exportXlsx(PlayerTable &table, const QString &target, const ExportOptions &options)
{
    exportXlsx(table, target, options, ProtectedSaves::current());
}

void exportXlsx(PlayerTable &table, const QString &target, const ExportOptions &options,
                const ProtectedFiles &protectedFiles)
{
    exportXlsx(table, target, options, protectedFiles, ZipStream::kPieceBytes);
}

void exportXlsx(PlayerTable &table, const QString &target, const ExportOptions &options,
                const ProtectedFiles &protectedFiles, qsizetype pieceBytes)
{
    const std::vector<int> fields = writtenFields(table, options);
    const bool anyField = !fields.empty();
    const qint64 rows = qint64(table.recordCount()) + (options.writeTitle ? 1 : 0);
    if (anyField && rows > kXlsxMaxRows)
        throw ExportError(ExportErrorKind::Limit,
                          QStringLiteral("a worksheet holds at most %1 rows including the title; %2 records%3 need %4")
                              .arg(kXlsxMaxRows)
                              .arg(table.recordCount())
                              .arg(options.writeTitle ? QStringLiteral(" and the title") : QString())
                              .arg(rows));

    // The archive is written front to back straight through the door, like every other format.
    OutputFile out(target, protectedFiles);
    writeWorkbook(table, options, fields, [&out](const char *data, qsizetype size) { out.write(data, size); }, pieceBytes);
    out.commit();
}

} // namespace kestrel
