#include "JsonExport.h"

#include <charconv>

namespace kestrel {

namespace {

// "YYYY-MM-DD" without a temporary string; a year past 9999 (a birth year of 9999 plus a large
// birth day) keeps all its digits.
void appendIsoDate(QByteArray &out, const QDate &date)
{
    char text[32];
    int y = date.year(), m = date.month(), d = date.day();
    char *p = text;
    if (y < 0) {
        *p++ = '-';
        y = -y;
    }
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, y).ptr;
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
    out += '"';
    out.append(text, p - text);
    out += '"';
}

} // namespace

void appendJsonString(QByteArray &out, QStringView text)
{
    // At most 6 bytes per UTF-16 unit ("\u001f"); reserve once, write through a pointer.
    const qsizetype start = out.size();
    out.resize(start + 2 + 6 * text.size());
    char *p = out.data() + start;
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
    out.resize(p - out.data());
}

QByteArray jsonBytes(const PlayerTable &table, std::span<const int> fields)
{
    std::vector<QByteArray> keys;
    for (int f : fields) {
        QByteArray key;
        appendJsonString(key, table.field(f).name);
        keys.push_back(key + ':');
    }
    const std::vector<int> &records = table.records();
    QByteArray out;
    out.reserve(qsizetype(records.size()) * (16 + 24 * qsizetype(fields.size())) + 4);
    out += '[';
    bool firstRecord = true;
    for (int row : records) {
        out += firstRecord ? "\n{" : ",\n{";
        firstRecord = false;
        for (size_t k = 0; k < fields.size(); ++k) {
            const int f = fields[k];
            if (k)
                out += ',';
            out += keys[k];
            if (table.isNull(row, f)) {
                out += "null";
                continue;
            }
            switch (table.field(f).type) {
            case FieldType::Integer:
            case FieldType::Byte: {
                char digits[16];
                const auto end = std::to_chars(digits, digits + sizeof digits, table.intValue(row, f)).ptr;
                out.append(digits, end - digits);
                break;
            }
            case FieldType::Text:
                appendJsonString(out, table.textView(row, f));
                break;
            case FieldType::DateTime:
                appendIsoDate(out, table.dateValue(row, f));
                break;
            }
        }
        out += '}';
    }
    out += firstRecord ? "]\n" : "\n]\n";
    return out;
}

} // namespace kestrel
