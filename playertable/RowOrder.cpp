#include "RowOrder.h"

#include <QCollator>
#include <QHash>
#include <algorithm>
#include <limits>
#include <numeric>

namespace kestrel {

namespace {

template <typename Key>
void countingSort(std::vector<int> &rows, const Key *keys, qint64 low, qint64 high, bool sortDescending)
{
    const auto bucket = [&](int r) {
        return size_t(sortDescending ? high - qint64(keys[r]) : qint64(keys[r]) - low);
    };
    std::vector<int> start(size_t(high - low + 2), 0);
    for (int r : rows)
        ++start[bucket(r) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<int> sorted(rows.size());
    for (int r : rows)
        sorted[size_t(start[bucket(r)]++)] = r;
    rows.swap(sorted);
}

// Packs each key with the row's place in `rows` (not its number), so ties keep the order
// they come in: a sort by several keys is one such pass per key, the last key first.
template <typename Key>
void packedSort(std::vector<int> &rows, const Key *keys, bool sortDescending)
{
    const quint32 flip = sortDescending ? 0xFFFFFFFFu : 0u;
    std::vector<quint64> packed(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const qint32 key = qint32(keys[rows[i]]);
        const quint32 ordered = (quint32(key) ^ 0x80000000u) ^ flip;
        packed[i] = (quint64(ordered) << 32) | quint32(i);
    }
    std::sort(packed.begin(), packed.end());
    std::vector<int> sorted(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        sorted[i] = rows[size_t(packed[i] & 0xFFFFFFFFu)];
    rows.swap(sorted);
}

// Ties keep append order. Keys of a narrow range (ratings, ages, CA/PA, collation ranks)
// go through a counting sort, which is stable; otherwise each row is packed with its key as
// (key, row number) and the 64-bit numbers are sorted, which gives the same order as a
// stable sort by key over the rows in append order.
template <typename Key>
void sortBy(std::vector<int> &rows, const Key *keys, const quint8 *nulls, bool sortDescending)
{
    // Nulls come before every value ascending and after every value descending.
    std::vector<int> nullRows;
    if (nulls) {
        std::vector<int> valued;
        valued.reserve(rows.size());
        for (int r : rows)
            (nulls[r] ? nullRows : valued).push_back(r);
        rows.swap(valued);
    }
    if (!rows.empty()) {
        qint64 low = keys[rows.front()], high = low;
        for (int r : rows) {
            low = std::min<qint64>(low, keys[r]);
            high = std::max<qint64>(high, keys[r]);
        }
        const qint64 range = high - low + 1;
        if (range <= std::max<qint64>(qint64(rows.size()) * 2, 1 << 16))
            countingSort(rows, keys, low, high, sortDescending);
        else
            packedSort(rows, keys, sortDescending);
    }
    if (!nullRows.empty())
        rows.insert(sortDescending ? rows.end() : rows.begin(), nullRows.begin(),
                    nullRows.end());
}

} // namespace

void RowOrder::rowsChanged()
{
    if (hasRanks) {
        for (auto &r : textRanks)
            r = TextOrder();
        hasRanks = false;
    }
}

// Collation ranks of the text column `field` for the rows `rows`: equal texts and texts the
// collation holds equal share a rank. Returned per row number; only `rows` are filled.
const std::vector<qint32> &RowOrder::ranksOf(const std::vector<Column> &columns, int rowCount, int field,
                                            const std::vector<int> &rows) const
{
    const QLocale locale;
    if (locale.name() != ranksLocale) {
        for (auto &r : textRanks)
            r = TextOrder();
        ranksLocale = locale.name();
    }
    hasRanks = true;
    TextOrder &o = textRanks[size_t(field)];
    const Column &c = columns[size_t(field)];
    if (o.textOf.size() != size_t(rowCount)) {
        QHash<QStringView, qint32> distinct;
        distinct.reserve(std::min(rowCount, 1 << 16));
        o.textOf.resize(size_t(rowCount));
        for (int r = 0; r < rowCount; ++r) {
            const QStringView text = c.text(r);
            auto it = distinct.constFind(text);
            if (it == distinct.constEnd()) {
                it = distinct.insert(text, qint32(o.texts.size()));
                o.texts.push_back(text);
            }
            o.textOf[size_t(r)] = *it;
        }
        o.keys.assign(o.texts.size(), std::nullopt);
        o.rankOf.assign(o.texts.size(), -1);
    }
    bool missing = false;
    for (int r : rows)
        missing |= o.rankOf[size_t(o.textOf[size_t(r)])] < 0;
    if (missing)
        rank(o, rows, locale);
    o.rowRanks.resize(size_t(rowCount));
    for (int r : rows)
        o.rowRanks[size_t(r)] = o.rankOf[size_t(o.textOf[size_t(r)])];
    return o.rowRanks;
}

// Ranks every text ranked before and those of `rows` together.
void RowOrder::rank(TextOrder &o, const std::vector<int> &rows, const QLocale &locale)
{
    std::vector<qint32> ranked;
    for (size_t t = 0; t < o.rankOf.size(); ++t) {
        if (o.rankOf[t] >= 0)
            ranked.push_back(qint32(t));
    }
    for (int r : rows) {
        qint32 &slot = o.rankOf[size_t(o.textOf[size_t(r)])];
        if (slot < 0) {
            slot = 0;
            ranked.push_back(o.textOf[size_t(r)]);
        }
    }
    // The C locale's collation orders by code point (its keys are the UTF-8 bytes): compared
    // directly, no key is needed. Surrogates (where a lone one becomes '?' in the key) take
    // the keys' way.
    const auto hasSurrogate = [&o](qint32 t) {
        const QStringView text = o.texts[size_t(t)];
        return std::any_of(text.begin(), text.end(), [](QChar ch) { return ch.isSurrogate(); });
    };
    if (locale.language() == QLocale::C && std::none_of(ranked.begin(), ranked.end(), hasSurrogate)) {
        std::sort(ranked.begin(), ranked.end(), [&o](qint32 a, qint32 b) {
            return codePointCompare(o.texts[size_t(a)], o.texts[size_t(b)]) < 0;
        });
        for (size_t i = 0; i < ranked.size(); ++i)
            o.rankOf[size_t(ranked[i])] = qint32(i);
        return;
    }
    QCollator collator{locale};
    for (qint32 t : ranked) {
        if (!o.keys[size_t(t)])
            o.keys[size_t(t)] = collator.sortKey(o.texts[size_t(t)].toString());
    }
    const auto key = [&o](qint32 t) -> const QCollatorSortKey & { return *o.keys[size_t(t)]; };
    std::sort(ranked.begin(), ranked.end(), [&key](qint32 a, qint32 b) { return key(a).compare(key(b)) < 0; });
    qint32 next = 0;
    for (size_t i = 0; i < ranked.size(); ++i) {
        if (i > 0 && key(ranked[i - 1]).compare(key(ranked[i])) != 0)
            ++next;
        o.rankOf[size_t(ranked[i])] = next;
    }
}

// UTF-16 texts in code point order: a surrogate sorts after every other unit from U+E000 on.
int RowOrder::codePointCompare(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *p = a.utf16(), *q = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = p[i], y = q[i];
        if (x == y)
            continue;
        if (x >= 0xD800 && y >= 0xD800) {
            x = x >= 0xE000 ? char16_t(x - 0x800) : char16_t(x + 0x2000);
            y = y >= 0xE000 ? char16_t(y - 0x800) : char16_t(y + 0x2000);
        }
        return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

void RowOrder::sortRowsBy(std::vector<int> &rows, const std::vector<Column> &columns, int rowCount, int field,
                          bool sortDescending) const
{
    const Column &c = columns[size_t(field)];
    const quint8 *nulls = c.nullCount > 0 ? c.nulls.data() : nullptr;
    switch (c.type) {
    case FieldType::Integer:
        sortBy(rows, c.ints.data(), nulls, sortDescending);
        break;
    case FieldType::Byte:
        sortBy(rows, c.bytes.data(), nulls, sortDescending);
        break;
    case FieldType::Text:
        sortBy(rows, ranksOf(columns, rowCount, field, rows).data(), nulls, sortDescending);
        break;
    case FieldType::DateTime: {
        // Every date of years 1..9999 fits; beyond that they tie at the ends.
        std::vector<qint32> days(static_cast<size_t>(rowCount));
        for (int r = 0; r < rowCount; ++r)
            days[r] = qint32(std::clamp<qint64>(c.days[size_t(r)],
                                                std::numeric_limits<qint32>::min(),
                                                std::numeric_limits<qint32>::max()));
        sortBy(rows, days.data(), nulls, sortDescending);
        break;
    }
    }
}

} // namespace kestrel
