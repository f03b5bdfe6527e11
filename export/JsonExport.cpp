/*
 * Writes records as a JSON array with one object per record, keyed by the escaped field names. The
 * output either stays in one QByteArray or is handed to a sink in chunks of about 1 MiB. For each
 * record, jsonInto grows the buffer by a worst-case size, writes through a raw pointer with
 * writeJsonString and writeIsoDate, then trims the buffer to the written end. The record list is
 * copied before the walk, so an afterRecord handler cannot change which rows are written.
 */
#include "JsonExport.h"

#include <charconv>
#include <cstring>

namespace kestrel {

namespace {

// "YYYY-MM-DD" without a temporary string; a year past 9999 (a birth year of 9999 plus a large
// birth day) keeps all its digits.
char *writeIsoDate(char *p, const QDate &date)
{
    int y = date.year();
    const int m = date.month(), d = date.day();
    *p++ = '"';
    if (y < 0) {
        *p++ = '-';
        y = -y;
    }
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, y).ptr;
    // Pads the year to at least four digits. For example, year 987 gives "0987", year -44 gives
    // "-0044", and 12345 keeps all five digits.
    for (ptrdiff_t pad = 4 - (end - digits); pad > 0; --pad)
        *p++ = '0';
    for (const char *c = digits; c < end; ++c)
        *p++ = *c;
    *p++ = '-';
    *p++ = char('0' + m / 10);
    *p++ = char('0' + m % 10);
    *p++ = '-';
    *p++ = char('0' + d / 10);
    *p++ = char('0' + d % 10);
    *p++ = '"';
    return p;
}

// "-12.345", "0.5", "128": what a decimal field holds, and a valid JSON number as it stands.
bool isPlainDecimal(QStringView text)
{
    // Accepts an optional minus, then integer digits with no leading zero unless there is just one
    // digit, then an optional dot that must be followed by digits. For example, "-0.5" and "128"
    // pass, while "007", "1.", ".5" and "1e3" fail.
    qsizetype i = text.startsWith(u'-') ? 1 : 0;
    const qsizetype intStart = i;
    while (i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9')
        ++i;
    const qsizetype intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && text[intStart] == u'0'))
        return false;
    if (i == text.size())
        return true;
    if (text[i] != u'.' || ++i == text.size())
        return false;
    while (i < text.size() && text[i].unicode() >= '0' && text[i].unicode() <= '9')
        ++i;
    return i == text.size();
}

// Writes `text` as a JSON string at `p` (room for 2 + 6 * size bytes) and returns the end.
char *writeJsonString(char *p, QStringView text)
{
    *p++ = '"';
    const char16_t *s = text.utf16();
    const char16_t *const end = s + text.size();
    static const char hex[] = "0123456789abcdef";
    while (s < end) {
        const char16_t u = *s++;
        if (u < 0x80) {
            if (u == u'"' || u == u'\\') {
                *p++ = '\\';
                *p++ = char(u);
            } else if (u >= 0x20) {
                *p++ = char(u);
            } else if (u == u'\n') {
                *p++ = '\\'; *p++ = 'n';
            } else if (u == u'\r') {
                *p++ = '\\'; *p++ = 'r';
            } else if (u == u'\t') {
                *p++ = '\\'; *p++ = 't';
            } else {
                *p++ = '\\'; *p++ = 'u'; *p++ = '0'; *p++ = '0';
                *p++ = hex[u >> 4]; *p++ = hex[u & 0xF];
            }
        } else if (u < 0x800) {
            *p++ = char(0xC0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF && s < end && *s >= 0xDC00 && *s <= 0xDFFF) {
            // Combines the surrogate pair. For example, D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            const char32_t c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(*s++) - 0xDC00);
            *p++ = char(0xF0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3F));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        } else {
            // A lone surrogate (a name cut inside a pair) becomes U+FFFD.
            const char16_t c = (u >= 0xD800 && u <= 0xDFFF) ? char16_t(0xFFFD) : u;
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    *p++ = '"';
    return p;
}

} // namespace

void appendJsonString(QByteArray &out, QStringView text)
{
    const qsizetype start = out.size();
    // Grows the buffer to the worst case, writes into it, then shrinks it to the real end.
    out.resize(start + 2 + 6 * text.size());
    char *end = writeJsonString(out.data() + start, text);
    out.resize(end - out.data());
}

namespace {

// The JSON into `out`; with `put`, handed on in chunks of about a MiB as they are made.
// `afterRecord` (when set) runs after each record is in `out`.
void jsonInto(const PlayerTable &table, std::span<const int> fields, const std::function<void()> &afterRecord,
              QByteArray &out, const JsonChunkSink &put)
{
    constexpr qsizetype kChunk = 1 << 20;
    std::vector<QByteArray> keys;
    std::vector<FieldDef> defs;
    std::vector<ColumnData> columns;
    for (int f : fields) {
        defs.push_back(table.field(f));
        QByteArray key;
        appendJsonString(key, defs.back().name);
        keys.push_back(key + ':');
        columns.push_back(table.columnData(f));
    }
    // The records as they are now: a handler run by afterRecord may change the table's.
    const std::vector<int> records = table.records();
    // Every field, text included, gets 32 spare bytes beyond its key and comma, and this also
    // covers a text's two quotes. For example, the keys "id": (5 bytes) and "born": (7 bytes) give
    // 4 + 38 + 40 = 82.
    qsizetype fixed = 4;   // ",\n{" and "}"
    for (const QByteArray &key : keys)
        fixed += key.size() + 1 + 32;   // key, comma, the longest number, date or null
    // Reserves only when the whole output is kept. Half the fixed size per record is an estimate,
    // not a bound.
    if (!put)
        out.reserve(qsizetype(records.size()) * (fixed / 2) + 4);
    out += '[';
    bool firstRecord = true;
    for (int row : records) {
        // Room for the whole record, then written through a pointer.
        qsizetype need = fixed;
        for (size_t k = 0; k < fields.size(); ++k) {
            const ColumnData &c = columns[k];
            if (c.type == FieldType::Text && !(c.nulls && c.nulls[row]))
                need += 6 * c.textSize(row);
        }
        const qsizetype start = out.size();
        out.resize(start + need);
        char *p = out.data() + start;
        if (!firstRecord)
            *p++ = ',';
        *p++ = '\n';
        *p++ = '{';
        firstRecord = false;
        for (size_t k = 0; k < fields.size(); ++k) {
            const ColumnData &c = columns[k];
            if (k)
                *p++ = ',';
            std::memcpy(p, keys[k].constData(), size_t(keys[k].size()));
            p += keys[k].size();
            // A null cell is written as JSON null whatever the field's type.
            if (c.nulls && c.nulls[row]) {
                std::memcpy(p, "null", 4);
                p += 4;
                continue;
            }
            switch (c.type) {
            case FieldType::Integer:
                p = std::to_chars(p, p + 16, c.ints[row]).ptr;
                break;
            case FieldType::Byte:
                p = std::to_chars(p, p + 16, c.bytes[row]).ptr;
                break;
            case FieldType::Text: {
                const QStringView text = c.text(row);
                // A bare number is written only when the text is a plain decimal, which is all
                // ASCII, so copying the units as bytes is exact. Any other text in a decimal field
                // stays a string.
                if (defs[k].decimals > 0 && isPlainDecimal(text)) {
                    for (QChar ch : text)
                        *p++ = char(ch.unicode());
                } else {
                    p = writeJsonString(p, text);
                }
                break;
            }
            case FieldType::DateTime:
                p = writeIsoDate(p, QDate::fromJulianDay(c.days[row]));
                break;
            }
        }
        *p++ = '}';
        out.resize(p - out.data());
        // With a sink, each chunk is handed on once it reaches 1 MiB. afterRecord may therefore
        // run after the record's bytes have already been passed on.
        if (put && out.size() >= kChunk) {
            put(out.constData(), out.size());
            out.resize(0);
        }
        if (afterRecord)
            afterRecord();
    }
    // An empty record list gives "[]\n". Otherwise the closing bracket goes on its own line after
    // the last object.
    out += firstRecord ? "]\n" : "\n]\n";
    // Hands on the remainder, at least the closing bracket, even when it is smaller than a chunk.
    if (put) {
        put(out.constData(), out.size());
        out.resize(0);
    }
}

} // namespace

// Takes the fields exactly as given, without going through writtenFields and without running an
// afterRecord.
QByteArray jsonBytes(const PlayerTable &table, std::span<const int> fields)
{
    QByteArray out;
    jsonInto(table, fields, {}, out, {});
    return out;
}

// Goes through writtenFields, so a bad `order` throws ExportError before any byte is written.
QByteArray jsonBytes(const PlayerTable &table, const ExportOptions &options)
{
    QByteArray out;
    jsonInto(table, writtenFields(table, options), options.afterRecord, out, {});
    return out;
}

// The result reaches only `put`. The local buffer holds at most about one chunk at a time.
void writeJson(const PlayerTable &table, const ExportOptions &options, const JsonChunkSink &put)
{
    QByteArray out;
    jsonInto(table, writtenFields(table, options), options.afterRecord, out, put);
}

} // namespace kestrel
