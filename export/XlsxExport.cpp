#include "XlsxExport.h"

#include "OutputFile.h"
#include "TextEncoding.h"
#include "ZipStream.h"

#include <charconv>
#include <cstring>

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

// Excel's own calendar: 1900-01-01 to 9999-12-31. A date outside it stays text.
bool excelDate(const QDate &date)
{
    return date.isValid() && date >= QDate(1900, 1, 1) && date <= QDate(9999, 12, 31);
}

// Excel's day number of a date: days since 30 December 1899, one less before 1 March 1900 (its
// calendar counts a 29 February 1900).
qint64 excelSerial(const QDate &date)
{
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    static const qint64 march1900 = QDate(1900, 3, 1).toJulianDay();
    const qint64 day = date.toJulianDay();
    return day - epoch - (day < march1900 ? 1 : 0);
}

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

// The XML of one part, made in a buffer and handed to the archive a MiB at a time.
class XmlOut
{
public:
    explicit XmlOut(ZipStream &zip) : m_zip(zip), m_bytes(kChunk + kChunk / 4, Qt::Uninitialized) {}

    // A pointer to at least n writable bytes; advance() then says how many were used.
    char *room(qsizetype n)
    {
        if (m_used + n > m_bytes.size()) {
            flush();
            if (n > m_bytes.size())
                m_bytes.resize(n);
        }
        return m_bytes.data() + m_used;
    }
    void advance(const char *end)
    {
        m_used = end - m_bytes.constData();
        if (m_used >= kChunk)
            flush();
    }
    void append(const char *text, qsizetype n)
    {
        std::memcpy(room(n), text, size_t(n));
        advance(m_bytes.constData() + m_used + n);
    }
    void append(const char *text) { append(text, qsizetype(std::strlen(text))); }
    void append(const QByteArray &text) { append(text.constData(), text.size()); }
    void number(qint64 v)
    {
        char *p = room(24);
        advance(std::to_chars(p, p + 24, v).ptr);
    }
    void flush()
    {
        if (m_used > 0)
            m_zip.write(m_bytes.constData(), m_used);
        m_used = 0;
    }

private:
    static constexpr qsizetype kChunk = qsizetype(1) << 20;
    ZipStream &m_zip;
    QByteArray m_bytes;
    qsizetype m_used = 0;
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

// A text cell's content, escaped, as UTF-8.
void putText(XmlOut &out, QStringView text)
{
    qsizetype start = 0;
    auto plain = [&](qsizetype end) {
        if (end > start) {
            char *p = out.room((end - start) * 3);
            out.advance(putUtf8(p, text.mid(start, end - start)));
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!needsEscape(c))
            continue;
        if (c == u'_' && !looksLikeEscape(text, i))
            continue;
        plain(i);
        start = i + 1;
        switch (c) {
        case u'&': out.append("&amp;"); break;
        case u'<': out.append("&lt;"); break;
        case u'>': out.append("&gt;"); break;
        case u'_': out.append("_x005F_"); break;
        case 0xFFFE:
        case 0xFFFF: out.append("\xEF\xBF\xBD"); break;   // not characters: U+FFFD
        default: {
            char escape[8];
            std::snprintf(escape, sizeof escape, "_x%04X_", unsigned(c));
            out.append(escape, 7);
        }
        }
    }
    plain(text.size());
}

void textCell(XmlOut &out, QStringView text, Style style = Plain)
{
    const bool spaces = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    out.append(style == Bold ? "<c t=\"inlineStr\" s=\"1\"><is><t" : "<c t=\"inlineStr\"><is><t");
    out.append(spaces ? " xml:space=\"preserve\">" : ">");
    putText(out, text);
    out.append("</t></is></c>");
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
                   const ZipStream::Sink &sink)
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

    // The widths come before the cells in the worksheet: one pass over the values first.
    std::vector<int> widths(fields.size(), 0);
    if (title)
        for (size_t i = 0; i < fields.size(); ++i)
            widths[i] = displayWidth(table.field(fields[i]).name) + 2;   // the autofilter's button
    for (size_t i = 0; i < fields.size(); ++i) {
        const ColumnData &c = data[i];
        int &w = widths[i];
        for (int r : records) {
            if (c.nulls && c.nulls[r])
                continue;
            switch (c.type) {
            case FieldType::Integer: w = std::max(w, digitCount(c.ints[r])); break;
            case FieldType::Byte: w = std::max(w, digitCount(c.bytes[r])); break;
            case FieldType::Text: {
                const QStringView text = c.text(r);
                if (text.size() > w / 2)   // a text of n units is at most 2n wide
                    w = std::max(w, displayWidth(text));
                break;
            }
            case FieldType::DateTime: {
                const QDate date = QDate::fromJulianDay(c.days[r]);
                w = std::max(w, excelDate(date) ? kDateWidth : displayWidth(table.valueText(r, fields[i])));
                break;
            }
            }
        }
    }

    ZipStream zip(sink);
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
        SuspendedControls controls(table);
        table.first();
        while (!table.eof()) {
            const int r = table.rowAt(table.recNo() - 1);
            beginRow();
            for (size_t i = 0; i < fields.size(); ++i) {
                const ColumnData &c = data[i];
                if (c.nulls && c.nulls[r]) {
                    out.append("<c/>");
                    continue;
                }
                switch (c.type) {
                case FieldType::Integer:
                case FieldType::Byte: {
                    char *p = out.room(32);
                    std::memcpy(p, "<c><v>", 6);
                    p = std::to_chars(p + 6, p + 20, c.type == FieldType::Integer ? c.ints[r] : qint32(c.bytes[r])).ptr;
                    std::memcpy(p, "</v></c>", 8);
                    out.advance(p + 8);
                    break;
                }
                case FieldType::Text: {
                    const QStringView text = c.text(r);
                    double number = 0;
                    if (decimalStyle[i] >= 0 && decimalNumber(text, number)) {
                        char *p = out.room(64);
                        std::memcpy(p, "<c s=\"", 6);
                        p = std::to_chars(p + 6, p + 16, decimalStyle[i]).ptr;
                        std::memcpy(p, "\"><v>", 5);
                        p = std::to_chars(p + 5, p + 40, number).ptr;
                        std::memcpy(p, "</v></c>", 8);
                        out.advance(p + 8);
                    } else {
                        textCell(out, text);
                    }
                    break;
                }
                case FieldType::DateTime: {
                    const QDate date = QDate::fromJulianDay(c.days[r]);
                    if (excelDate(date)) {
                        char *p = out.room(40);
                        std::memcpy(p, "<c s=\"2\"><v>", 12);
                        p = std::to_chars(p + 12, p + 32, excelSerial(date)).ptr;
                        std::memcpy(p, "</v></c>", 8);
                        out.advance(p + 8);
                    } else {
                        textCell(out, table.valueText(r, fields[i]));
                    }
                    break;
                }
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
    out.flush();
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
    writeWorkbook(table, options, fields, [&out](const char *data, qsizetype size) { out.write(data, size); });
    out.commit();
}

} // namespace kestrel
