/*
 * Encodes UTF-16 text as UTF-8 into a caller-sized buffer, one unit or surrogate pair at a time,
 * optionally doubling each double quote, and returns the end of what it wrote.
 */
#include "TextEncoding.h"

#include <QChar>

namespace kestrel {

char *putUtf8(char *p, QStringView text, bool quote)
{
    const char16_t *s = text.utf16();
    const char16_t *const end = s + text.size();
    while (s < end) {
        char32_t c = *s++;
        if (c < 0x80) {
            if (quote && c == u'"')
                *p++ = '"';
            *p++ = char(c);
            continue;
        }
        // Two bytes here: U+00E9 gives 0xC3 0xA9.
        if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
            continue;
        }
        if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s)) {
            c = QChar::surrogateToUcs4(char16_t(c), *s++);
            *p++ = char(0xF0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3F));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
            continue;
        }
        // A lone surrogate, or a high one at the end of the text, is written as U+FFFD's three
        // bytes.
        if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;
        *p++ = char(0xE0 | (c >> 12));
        *p++ = char(0x80 | ((c >> 6) & 0x3F));
        *p++ = char(0x80 | (c & 0x3F));
    }
    return p;
}

} // namespace kestrel
