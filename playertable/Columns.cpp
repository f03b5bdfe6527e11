#include "Columns.h"

#include <limits>
#include <stdexcept>
#include <string>

namespace kestrel {

namespace {

// The spans of a placed column of no rows: its ColumnData still says that its texts are placed.
constexpr quint64 kNoSpans[1] = {0};
// The characters of a column whose texts are all empty: a reader never gets a null pointer, so
// no memcpy or hash of zero units is handed one.
constexpr char16_t kNoChars[1] = {0};

} // namespace

ColumnData Column::view() const
{
    ColumnData d;
    d.type = type;
    d.ints = ints.data();
    d.bytes = bytes.data();
    if (placed()) {
        d.chars = sharedChars ? sharedChars.get() : kNoChars;
        d.spans = spans.empty() ? kNoSpans : spans.data();
    } else {
        d.chars = chars.empty() ? kNoChars : chars.data();
        d.offsets = offsets.data();
    }
    d.days = days.data();
    d.nulls = nullCount > 0 ? nulls.data() : nullptr;
    return d;
}

void Column::placeTexts(std::shared_ptr<const char16_t> placedChars, size_t charCount, std::vector<quint64> placedSpans)
{
    if (offsets.size() > 1)
        throw std::logic_error("Column::placeTexts: the column holds texts already");
    const quint64 longest = quint64(std::max(size, 0));
    for (size_t r = 0; r < placedSpans.size(); ++r) {
        quint64 &s = placedSpans[r];
        const quint64 start = quint32(s), length = std::min(s >> 32, longest);
        if (start + length > charCount)
            throw std::out_of_range("Column::placeTexts: the text of row " + std::to_string(r) + " ends at "
                                    + std::to_string(start + length) + ", past the " + std::to_string(charCount)
                                    + " shared characters");
        s = span(quint32(start), quint32(length));
    }
    std::vector<char16_t>().swap(chars);
    std::vector<quint32>().swap(offsets);
    spans = std::move(placedSpans);
    sharedChars = std::move(placedChars);
}

void Column::ownTexts()
{
    if (!placed())
        return;
    size_t units = 0;
    for (const quint64 s : spans)
        units += size_t(s >> 32);
    if (units > std::numeric_limits<quint32>::max())
        throw std::length_error("Column::ownTexts: the column's texts exceed 4 Gi UTF-16 units");
    std::vector<char16_t> own;
    own.reserve(units);
    std::vector<quint32> ends;
    ends.reserve(spans.size() + 1);
    ends.push_back(0);
    const char16_t *const from = sharedChars.get();
    for (const quint64 s : spans) {
        if (s >> 32)
            own.insert(own.end(), from + quint32(s), from + quint32(s) + (s >> 32));
        ends.push_back(quint32(own.size()));
    }
    chars.swap(own);
    offsets.swap(ends);
    std::vector<quint64>().swap(spans);
    sharedChars.reset();
}

} // namespace kestrel
