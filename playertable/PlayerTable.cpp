#include "PlayerTable.h"

#include "DateText.h"
#include "FilterExpression.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <type_traits>

namespace kestrel {

namespace {

// One column, stored by its type: integers and bytes in flat arrays, texts in one pool of UTF-16
// code units with an offset per row (text r is chars[offsets[r]] .. chars[offsets[r + 1]]),
// dates as Julian day numbers. Nulls are a byte per row, kept only once a null arrives.
struct Column
{
    FieldType type = FieldType::Integer;
    int size = 0;
    std::vector<qint32> ints;
    std::vector<qint8> bytes;
    std::vector<char16_t> chars;
    std::vector<quint32> offsets{0};
    std::vector<qint64> days;
    std::vector<quint8> nulls;
    qsizetype nullCount = 0;

    void clear()
    {
        // The memory goes too: a large table should not stay allocated behind a smaller one.
        std::vector<qint32>().swap(ints);
        std::vector<qint8>().swap(bytes);
        std::vector<char16_t>().swap(chars);
        std::vector<quint32>{0}.swap(offsets);
        std::vector<qint64>().swap(days);
        std::vector<quint8>().swap(nulls);
        nullCount = 0;
    }

    QStringView text(int row) const
    {
        const quint32 at = offsets[size_t(row)];
        return QStringView(chars.data() + at, qsizetype(offsets[size_t(row) + 1] - at));
    }
};

const char *kindName(FieldType type)
{
    switch (type) {
    case FieldType::Integer: return "an integer";
    case FieldType::Byte: return "an integer";
    case FieldType::Text: return "a text";
    case FieldType::DateTime: return "a date";
    }
    return "";
}

[[noreturn]] void refuse(const FieldDef &def, const QString &what)
{
    throw TableError(QStringLiteral("Field \"%1\": %2").arg(def.name, what).toStdString());
}

} // namespace

namespace {

} // namespace

struct PlayerTable::Impl
{
    std::vector<FieldDef> fields;
    QHash<QString, int> byName;
    std::vector<Column> columns;
    int rowCount = 0;
    bool open = false;

    QString filterText;
    std::unique_ptr<FilterExpression> filter;
    bool filtered = false;

    QString sortText;                 // as given to setSortText, or printed from the keys
    std::vector<SortKey> sortKeys;

    // The records, worked out when first needed after a change.
    mutable std::vector<int> view;
    mutable bool viewValid = false;
    int cursor = 0;     // index into the view
    bool eof = false;

    // The collation order of a text column's distinct texts, kept until the rows change (or the
    // locale does). Keys are made once per distinct text, and only for texts of rows that a sort
    // has needed: clubs and nations repeat a lot, and a filtered view sorts a part of the rows.
    struct TextOrder
    {
        std::vector<qint32> textOf;                   // row -> distinct text
        std::vector<QStringView> texts;               // distinct texts in first-seen order
        std::vector<std::optional<QCollatorSortKey>> keys;
        std::vector<qint32> rankOf;                   // distinct text -> rank; -1 not yet ranked
        std::vector<qint32> rowRanks;                 // scratch: rank per row of the sorted rows
    };
    mutable std::vector<TextOrder> textRanks;
    mutable QString ranksLocale;
    mutable bool hasRanks = false;

    std::function<void()> listener;
    int suspended = 0;
    bool pending = false;

    // What a builder cell of each field must hold to pass: its kind (as RowBuilder::Kind) and,
    // for numbers, the range; a row is checked against these in one pass.
    std::vector<quint8> expectedKind;
    std::vector<qint64> low, high;
    // Fields by type, for appending a row type by type.
    std::vector<int> intFields, byteFields, textFields, dateFields;
    // The integer, byte and date arrays are sized ahead (rows up to `capacity` are written by
    // index); only the first rowCount entries hold rows.
    size_t capacity = 0;
    bool anyNulls = false;     // some column keeps a null array

    void growFixed(size_t rows)
    {
        if (rows <= capacity)
            return;
        for (Column &c : columns) {
            switch (c.type) {
            case FieldType::Integer: c.ints.resize(rows); break;
            case FieldType::Byte: c.bytes.resize(rows); break;
            case FieldType::DateTime: c.days.resize(rows); break;
            case FieldType::Text: break;
            }
        }
        capacity = rows;
    }

    void clearColumns()
    {
        for (Column &c : columns)
            c.clear();
        capacity = 0;
        anyNulls = false;
    }

    explicit Impl(std::vector<FieldDef> defs)
        : fields(std::move(defs)), columns(fields.size()), textRanks(fields.size())
    {
        for (size_t i = 0; i < fields.size(); ++i) {
            columns[i].type = fields[i].type;
            columns[i].size = fields[i].size;
            byName.insert(fields[i].name, int(i));
            const FieldType t = fields[i].type;
            (t == FieldType::Integer ? intFields : t == FieldType::Byte ? byteFields
             : t == FieldType::Text  ? textFields : dateFields).push_back(int(i));
            expectedKind.push_back(t == FieldType::Text ? 2 : t == FieldType::DateTime ? 3 : 1);
            low.push_back(t == FieldType::Byte      ? -128
                          : t == FieldType::Integer ? std::numeric_limits<qint32>::min()
                                                    : std::numeric_limits<qint64>::min());
            high.push_back(t == FieldType::Byte      ? 127
                           : t == FieldType::Integer ? std::numeric_limits<qint32>::max()
                                                     : std::numeric_limits<qint64>::max());
        }
    }

    int fieldCount() const { return int(fields.size()); }

    void rowsChanged()
    {
        if (hasRanks) {
            for (auto &r : textRanks)
                r = TextOrder();
            hasRanks = false;
        }
        recordsChanged();
    }

    // The records are different: the cursor returns to the first record.
    void recordsChanged()
    {
        viewValid = false;
        cursor = 0;
        eof = false;
        notify();
    }

    void notify()
    {
        if (suspended > 0)
            pending = true;
        else if (listener)
            listener();
    }

    ColumnData columnData(int field) const
    {
        const Column &c = columns[size_t(field)];
        ColumnData d;
        d.type = c.type;
        d.ints = c.ints.data();
        d.bytes = c.bytes.data();
        d.chars = c.chars.data();
        d.offsets = c.offsets.data();
        d.days = c.days.data();
        d.nulls = c.nullCount > 0 ? c.nulls.data() : nullptr;
        return d;
    }

    // Collation ranks of the text column `field` for the rows `rows`: equal texts and texts the
    // collation holds equal share a rank. Returned per row number; only `rows` are filled.
    const std::vector<qint32> &ranksOf(int field, const std::vector<int> &rows) const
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
    static void rank(TextOrder &o, const std::vector<int> &rows, const QLocale &locale)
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
    static int codePointCompare(QStringView a, QStringView b)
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

    // Ties keep append order. Keys of a narrow range (ratings, ages, CA/PA, collation ranks)
    // go through a counting sort, which is stable; otherwise each row is packed with its key as
    // (key, row number) and the 64-bit numbers are sorted, which gives the same order as a
    // stable sort by key over the rows in append order.
    template <typename Key>
    static void sortBy(std::vector<int> &rows, const Key *keys, const quint8 *nulls, bool sortDescending)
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

    template <typename Key>
    static void countingSort(std::vector<int> &rows, const Key *keys, qint64 low, qint64 high, bool sortDescending)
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
    static void packedSort(std::vector<int> &rows, const Key *keys, bool sortDescending)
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

    // Orders `rows` by the keys, the first key first; rows equal on every key keep the order
    // they come in (ascending row numbers: the load order).
    void sortRows(std::vector<int> &rows) const
    {
        for (auto key = sortKeys.rbegin(); key != sortKeys.rend(); ++key)
            sortRowsBy(rows, key->field, key->descending);
    }

    void sortRowsBy(std::vector<int> &rows, int field, bool sortDescending) const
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
            sortBy(rows, ranksOf(field, rows).data(), nulls, sortDescending);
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

    const std::vector<int> &records() const
    {
        if (viewValid)
            return view;
        view.resize(size_t(rowCount));
        std::iota(view.begin(), view.end(), 0);
        if (filtered && filter)
            filter->narrow(view, [this](int f) { return columnData(f); });
        if (!sortKeys.empty())
            sortRows(view);
        viewValid = true;
        return view;
    }

};

PlayerTable::PlayerTable()
    : PlayerTable(std::vector<FieldDef>(playerFields().begin(), playerFields().end()))
{
}

PlayerTable::PlayerTable(std::vector<FieldDef> fields) : d(std::make_unique<Impl>(std::move(fields)))
{
    create();
}

int PlayerTable::fieldCount() const
{
    return d->fieldCount();
}

const std::vector<FieldDef> &PlayerTable::fields() const
{
    return d->fields;
}

PlayerTable::~PlayerTable() = default;

const FieldDef &PlayerTable::field(int i) const
{
    if (i < 0 || i >= d->fieldCount())
        throw TableError(QStringLiteral("Field number %1 out of range 0..%2")
                             .arg(i).arg(d->fieldCount() - 1).toStdString());
    return d->fields[size_t(i)];
}

int PlayerTable::fieldIndex(const QString &name) const
{
    return d->byName.value(name, -1);
}

int PlayerTable::fieldByName(const QString &name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw TableError(QStringLiteral("Field \"%1\" not found").arg(name).toStdString());
    return i;
}

void PlayerTable::close()
{
    d->clearColumns();
    d->rowCount = 0;
    d->open = false;
    d->rowsChanged();
}

void PlayerTable::create()
{
    d->clearColumns();
    d->rowCount = 0;
    d->open = true;
    d->filterText.clear();
    d->filter.reset();
    d->filtered = false;
    d->sortText.clear();
    d->sortKeys.clear();
    d->rowsChanged();
}

bool PlayerTable::isOpen() const
{
    return d->open;
}

void PlayerTable::appendRow(const RowValues &values)
{
    appendRow(std::span<const FieldValue>(values));
}

void PlayerTable::appendRow(RowValues &&values)
{
    appendRow(std::span<const FieldValue>(values));
}

void PlayerTable::appendRow(std::span<const FieldValue> values)
{
    if (!d->open)
        throw TableError("The player table is closed: no row can be appended");
    if (values.size() != d->fields.size())
        throw TableError(QStringLiteral("A row of %1 values for a table of %2 fields")
                             .arg(qsizetype(values.size())).arg(qsizetype(d->fields.size())).toStdString());
    RowBuilder row(*this);
    for (size_t i = 0; i < values.size(); ++i) {
        const int f = int(i);
        const FieldValue &v = values[i];
        if (const qint64 *n = std::get_if<qint64>(&v))
            row.setInt(f, *n);
        else if (const QString *t = std::get_if<QString>(&v))
            row.setText(f, *t);
        else if (const QDate *date = std::get_if<QDate>(&v))
            row.setDate(f, *date);
    }
    row.commit();
}

void PlayerTable::reserve(int rows)
{
    if (rows <= 0)
        return;
    d->growFixed(size_t(rows));
    for (int f : d->textFields)
        d->columns[size_t(f)].offsets.reserve(size_t(rows) + 1);
}

PlayerTable::RowBuilder::RowBuilder(PlayerTable &table)
    : m_table(table), m_cells(table.d->fields.size(), Cell{0, 0, 0, Kind::Null})
{
}

PlayerTable::RowBuilder::~RowBuilder() = default;

void PlayerTable::RowBuilder::badField(int field) const
{
    throw TableError(QStringLiteral("Field number %1 out of range 0..%2")
                         .arg(field).arg(qsizetype(m_cells.size()) - 1).toStdString());
}

// The first cell in field order that does not pass, with the words appendRow always used.
void PlayerTable::RowBuilder::refuseRow() const
{
    const auto &fields = m_table.d->fields;
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef &def = fields[i];
        const Cell &c = m_cells[i];
        if (c.kind == Kind::Null)
            continue;
        switch (def.type) {
        case FieldType::Integer:
            if (c.kind == Kind::Number) {
                if (c.value < std::numeric_limits<qint32>::min() || c.value > std::numeric_limits<qint32>::max())
                    refuse(def, QStringLiteral("value %1 is out of range %2..%3")
                                    .arg(c.value)
                                    .arg(std::numeric_limits<qint32>::min())
                                    .arg(std::numeric_limits<qint32>::max()));
                continue;
            }
            break;
        case FieldType::Byte:
            if (c.kind == Kind::Number) {
                if (c.value < -128 || c.value > 127)
                    refuse(def, QStringLiteral("value %1 is out of range -128..127").arg(c.value));
                continue;
            }
            break;
        case FieldType::Text:
            if (c.kind == Kind::Text)
                continue;
            break;
        case FieldType::DateTime:
            if (c.kind == Kind::Date)
                continue;
            break;
        }
        refuse(def, QStringLiteral("needs %1 value").arg(QLatin1String(kindName(def.type))));
    }
    throw TableError("The row does not fit the table");
}

void PlayerTable::RowBuilder::commit()
{
    struct Clear
    {
        RowBuilder &b;
        ~Clear()
        {
            for (Cell &c : b.m_cells)
                c.kind = Kind::Null;
            b.m_chars.clear();
        }
    } clear{*this};

    Impl &t = *m_table.d;
    if (!t.open)
        throw TableError("The player table is closed: no row can be appended");
    // Nothing is stored before every cell has passed.
    const size_t count = m_cells.size();
    bool bad = false;
    for (size_t i = 0; i < count; ++i) {
        const Cell &c = m_cells[i];
        bad |= c.kind != Kind::Null
               && (quint8(c.kind) != t.expectedKind[i] || c.value < t.low[i] || c.value > t.high[i]);
    }
    if (Q_UNLIKELY(bad))
        refuseRow();
    for (size_t i = 0; i < count; ++i) {
        if (m_cells[i].kind == Kind::Text
            && t.columns[i].chars.size() + m_cells[i].textSize > std::numeric_limits<quint32>::max())
            throw TableError(QStringLiteral("Field \"%1\": the column's texts exceed 4 Gi UTF-16 units")
                                 .arg(t.fields[i].name).toStdString());
    }

    const auto row = size_t(t.rowCount);
    if (row == t.capacity)
        t.growFixed(std::max<size_t>(1024, t.capacity * 2));
    bool nulls = t.anyNulls;
    for (size_t i = 0; i < count; ++i) {
        const Cell &c = m_cells[i];
        // A date that forms no valid QDate is stored as null, as an invalid QDate always was.
        nulls |= c.kind == Kind::Null || (c.kind == Kind::Date && !QDate::fromJulianDay(c.value).isValid());
    }
    if (Q_UNLIKELY(nulls)) {
        for (size_t i = 0; i < count; ++i) {
            Column &col = t.columns[i];
            const Cell &c = m_cells[i];
            const bool isNull = c.kind == Kind::Null
                                || (c.kind == Kind::Date && !QDate::fromJulianDay(c.value).isValid());
            if (isNull) {
                if (col.nulls.empty())
                    col.nulls.resize(row, 0);
                col.nulls.push_back(1);
                ++col.nullCount;
                t.anyNulls = true;
                // The value a null cell holds in its array.
                m_cells[i].value = col.type == FieldType::DateTime ? QDate().toJulianDay() : 0;
                m_cells[i].textSize = 0;
            } else if (!col.nulls.empty()) {
                col.nulls.push_back(0);
            }
        }
    }
    for (int f : t.intFields)
        t.columns[size_t(f)].ints[row] = qint32(m_cells[size_t(f)].value);
    for (int f : t.byteFields)
        t.columns[size_t(f)].bytes[row] = qint8(m_cells[size_t(f)].value);
    for (int f : t.dateFields)
        t.columns[size_t(f)].days[row] = m_cells[size_t(f)].value;
    for (int f : t.textFields) {
        Column &col = t.columns[size_t(f)];
        const Cell &c = m_cells[size_t(f)];
        const quint32 size = c.kind == Kind::Text ? std::min<quint32>(c.textSize, quint32(std::max(col.size, 0))) : 0;
        if (size > 0) {
            const size_t at = col.chars.size();
            if (col.chars.capacity() < at + size)
                col.chars.reserve(std::max<size_t>(at + size, col.chars.capacity() * 2));
            col.chars.resize(at + size);
            std::memcpy(col.chars.data() + at, m_chars.data() + c.textAt, size * sizeof(char16_t));
        }
        col.offsets.push_back(quint32(col.chars.size()));
    }
    ++t.rowCount;
    t.rowsChanged();
}

PlayerTable::ColumnBatch::ColumnBatch(PlayerTable &table, int rows)
    : m_table(table), m_rows(std::max(rows, 0)), m_texts(table.d->fields.size()),
      m_textStart(table.d->fields.size(), 0)
{
    Impl &t = *table.d;
    if (!t.open)
        throw TableError("The player table is closed: no row can be appended");
    const size_t end = size_t(t.rowCount) + size_t(m_rows);
    if (end > t.capacity)
        t.growFixed(std::max(end, t.capacity * 2));
    for (int f : t.textFields) {
        Column &c = t.columns[size_t(f)];
        const size_t size = size_t(std::max(c.size, 0));
        m_fits &= c.chars.size() + size * size_t(m_rows) <= std::numeric_limits<quint32>::max();
        m_texts[size_t(f)] = TextSink{&c.chars, &c.offsets, size};
        m_textStart[size_t(f)] = c.offsets.size();
    }
}

// A batch not committed takes its texts back out, so that nothing of it stays.
PlayerTable::ColumnBatch::~ColumnBatch()
{
    if (m_done)
        return;
    Impl &t = *m_table.d;
    for (int f : t.textFields) {
        Column &c = t.columns[size_t(f)];
        c.offsets.resize(m_textStart[size_t(f)]);
        c.chars.resize(c.offsets.back());
    }
}

qint32 *PlayerTable::ColumnBatch::ints(int field)
{
    Column &c = m_table.d->columns.at(size_t(field));
    if (c.type != FieldType::Integer)
        throw TableError("ColumnBatch::ints: not an integer field");
    return c.ints.data() + m_table.d->rowCount;
}

qint8 *PlayerTable::ColumnBatch::bytes(int field)
{
    Column &c = m_table.d->columns.at(size_t(field));
    if (c.type != FieldType::Byte)
        throw TableError("ColumnBatch::bytes: not a byte field");
    return c.bytes.data() + m_table.d->rowCount;
}

qint64 *PlayerTable::ColumnBatch::days(int field)
{
    Column &c = m_table.d->columns.at(size_t(field));
    if (c.type != FieldType::DateTime)
        throw TableError("ColumnBatch::days: not a date field");
    return c.days.data() + m_table.d->rowCount;
}

void PlayerTable::ColumnBatch::commit()
{
    Impl &t = *m_table.d;
    for (int f : t.textFields) {
        if (t.columns[size_t(f)].offsets.size() != m_textStart[size_t(f)] + size_t(m_rows))
            throw TableError(QStringLiteral("Field \"%1\": a batch of %2 rows got another number of texts")
                                 .arg(t.fields[size_t(f)].name).arg(m_rows).toStdString());
    }
    const size_t end = size_t(t.rowCount) + size_t(m_rows);
    for (Column &c : t.columns) {
        if (!c.nulls.empty())
            c.nulls.resize(end, 0);
    }
    m_done = true;
    if (m_rows == 0)
        return;
    t.rowCount = int(end);
    t.rowsChanged();
}

int PlayerTable::rowCount() const
{
    return d->rowCount;
}

namespace {

void checkCell(int row, int rowCount, int field, int fieldCount)
{
    if (row < 0 || row >= rowCount)
        throw TableError(QStringLiteral("Row %1 out of range 0..%2")
                             .arg(row).arg(rowCount - 1).toStdString());
    if (field < 0 || field >= fieldCount)
        throw TableError(QStringLiteral("Field number %1 out of range 0..%2")
                             .arg(field).arg(fieldCount - 1).toStdString());
}

} // namespace

bool PlayerTable::isNull(int row, int field) const
{
    checkCell(row, d->rowCount, field, d->fieldCount());
    const Column &c = d->columns[size_t(field)];
    return c.nullCount > 0 && c.nulls[size_t(row)];
}

qint32 PlayerTable::intValue(int row, int field) const
{
    checkCell(row, d->rowCount, field, d->fieldCount());
    const Column &c = d->columns[size_t(field)];
    switch (c.type) {
    case FieldType::Integer: return c.ints[size_t(row)];
    case FieldType::Byte: return c.bytes[size_t(row)];
    default:
        throw TableError(QStringLiteral("Field \"%1\" is not a number field")
                             .arg(d->fields[size_t(field)].name).toStdString());
    }
}

QString PlayerTable::textValue(int row, int field) const
{
    checkCell(row, d->rowCount, field, d->fieldCount());
    const Column &c = d->columns[size_t(field)];
    if (c.type != FieldType::Text)
        throw TableError(QStringLiteral("Field \"%1\" is not a text field")
                             .arg(d->fields[size_t(field)].name).toStdString());
    if (c.nullCount > 0 && c.nulls[size_t(row)])
        return QString();
    return c.text(row).toString();
}

QStringView PlayerTable::textView(int row, int field) const
{
    checkCell(row, d->rowCount, field, d->fieldCount());
    const Column &c = d->columns[size_t(field)];
    if (c.type != FieldType::Text)
        throw TableError(QStringLiteral("Field \"%1\" is not a text field")
                             .arg(d->fields[size_t(field)].name).toStdString());
    return c.text(row);
}

QDate PlayerTable::dateValue(int row, int field) const
{
    checkCell(row, d->rowCount, field, d->fieldCount());
    const Column &c = d->columns[size_t(field)];
    if (c.type != FieldType::DateTime)
        throw TableError(QStringLiteral("Field \"%1\" is not a date field")
                             .arg(d->fields[size_t(field)].name).toStdString());
    if (c.nullCount > 0 && c.nulls[size_t(row)])
        return QDate();
    return QDate::fromJulianDay(c.days[size_t(row)]);
}

QString PlayerTable::valueText(int row, int field) const
{
    if (isNull(row, field))
        return {};
    const Column &c = d->columns[size_t(field)];
    switch (c.type) {
    case FieldType::Integer: return QString::number(c.ints[size_t(row)]);
    case FieldType::Byte: return QString::number(c.bytes[size_t(row)]);
    case FieldType::Text: return c.text(row).toString();
    case FieldType::DateTime: return shortDateText(QDate::fromJulianDay(c.days[size_t(row)]));
    }
    return {};
}

void PlayerTable::setFilterText(const QString &expression)
{
    auto parsed = FilterExpression::parse(expression, d->fields);   // throws; nothing changed yet
    d->filterText = expression;
    d->filter = std::move(parsed);
    if (d->filtered)
        d->recordsChanged();
}

QString PlayerTable::filterText() const
{
    return d->filterText;
}

void PlayerTable::setFiltered(bool on)
{
    if (d->filtered == on)
        return;
    d->filtered = on;
    d->recordsChanged();
}

bool PlayerTable::filtered() const
{
    return d->filtered;
}

std::optional<SortKey> PlayerTable::parseSortKey(const QString &text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    SortKey key;
    QString name = trimmed;
    const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QString dir = trimmed.mid(colon + 1).trimmed();
        if (dir.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0)
            key.descending = true;
        else if (dir.compare(QLatin1String("A"), Qt::CaseInsensitive) != 0)
            throw TableError(QStringLiteral("Sort text \"%1\": unknown direction \"%2\" "
                                            "(D or A)").arg(text, dir).toStdString());
        name = trimmed.left(colon).trimmed();
    }
    key.field = fieldIndex(name);
    if (key.field < 0)
        throw TableError(QStringLiteral("Sort text \"%1\": field \"%2\" not found")
                             .arg(text, name).toStdString());
    return key;
}

QString PlayerTable::sortKeyText(const SortKey &key) const
{
    return field(key.field).name + (key.descending ? QStringLiteral(":D") : QStringLiteral(":A"));
}

void PlayerTable::setSortText(const QString &text)
{
    const std::optional<SortKey> key = parseSortKey(text);
    d->sortText = text;
    d->sortKeys.clear();
    if (key)
        d->sortKeys.push_back(*key);
    d->recordsChanged();
}

void PlayerTable::setSortKeys(std::vector<SortKey> keys)
{
    QStringList texts;
    for (const SortKey &key : keys) {
        if (key.field < 0 || key.field >= fieldCount())
            throw TableError(QStringLiteral("Sort key: no field %1 (the table has %2)")
                                 .arg(key.field).arg(fieldCount()).toStdString());
        texts << sortKeyText(key);
    }
    d->sortText = texts.join(QLatin1Char(','));
    d->sortKeys = std::move(keys);
    d->recordsChanged();
}

const std::vector<SortKey> &PlayerTable::sortKeys() const
{
    return d->sortKeys;
}

QString PlayerTable::sortText() const
{
    return d->sortText;
}

int PlayerTable::recordCount() const
{
    return int(d->records().size());
}

int PlayerTable::rowAt(int record) const
{
    const auto &v = d->records();
    if (record < 0 || size_t(record) >= v.size())
        throw TableError(QStringLiteral("Record %1 out of range 0..%2")
                             .arg(record).arg(qsizetype(v.size()) - 1).toStdString());
    return v[size_t(record)];
}

ColumnData PlayerTable::columnData(int field) const
{
    if (field < 0 || field >= d->fieldCount())
        throw TableError(QStringLiteral("No field number %1").arg(field).toStdString());
    return d->columnData(field);
}

const std::vector<int> &PlayerTable::records() const
{
    return d->records();
}

void PlayerTable::first()
{
    d->cursor = 0;
    d->eof = recordCount() == 0;
}

void PlayerTable::next()
{
    if (d->cursor + 1 < recordCount())
        ++d->cursor;
    else
        d->eof = true;
}

bool PlayerTable::eof() const
{
    return d->eof || recordCount() == 0;
}

bool PlayerTable::findNext()
{
    if (d->cursor + 1 >= recordCount())
        return false;
    ++d->cursor;
    d->eof = false;
    return true;
}

int PlayerTable::recNo() const
{
    const int count = recordCount();
    if (count == 0)
        return 0;
    return std::min(d->cursor, count - 1) + 1;
}

void PlayerTable::setRecNo(int recNo)
{
    const int count = recordCount();
    if (recNo < 1 || recNo > count)
        throw TableError(QStringLiteral("Record number %1 out of range 1..%2")
                             .arg(recNo).arg(count).toStdString());
    d->cursor = recNo - 1;
    d->eof = false;
}

void PlayerTable::setListener(std::function<void()> listener)
{
    d->listener = std::move(listener);
}

void PlayerTable::disableControls()
{
    ++d->suspended;
}

void PlayerTable::enableControls()
{
    if (d->suspended == 0)
        return;
    if (--d->suspended == 0 && d->pending) {
        d->pending = false;
        if (d->listener)
            d->listener();
    }
}

bool PlayerTable::controlsDisabled() const
{
    return d->suspended > 0;
}

} // namespace kestrel
