#include "PlayerTable.h"

#include "DateText.h"
#include "FilterExpression.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <limits>
#include <numeric>
#include <span>
#include <type_traits>

namespace kestrel {

namespace {

struct Column
{
    FieldType type = FieldType::Integer;
    int size = 0;
    std::vector<qint32> ints;
    std::vector<qint8> bytes;
    std::vector<QString> texts;
    std::vector<QDate> dates;
    std::vector<quint8> nulls;
    qsizetype nullCount = 0;

    void clear()
    {
        ints.clear();
        bytes.clear();
        texts.clear();
        dates.clear();
        nulls.clear();
        nullCount = 0;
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

// Nothing is stored before every value of the row has passed.
void checkRow(std::span<const FieldValue> values, const std::vector<FieldDef> &fields)
{
    if (values.size() != fields.size())
        throw TableError(QStringLiteral("A row of %1 values for a table of %2 fields")
                             .arg(qsizetype(values.size())).arg(qsizetype(fields.size())).toStdString());
    for (size_t i = 0; i < fields.size(); ++i) {
        const FieldDef &def = fields[i];
        const FieldValue &v = values[i];
        if (std::holds_alternative<std::monostate>(v))
            continue;
        switch (def.type) {
        case FieldType::Integer:
            if (const qint64 *n = std::get_if<qint64>(&v)) {
                if (*n < std::numeric_limits<qint32>::min()
                    || *n > std::numeric_limits<qint32>::max())
                    refuse(def, QStringLiteral("value %1 is out of range %2..%3")
                                    .arg(*n)
                                    .arg(std::numeric_limits<qint32>::min())
                                    .arg(std::numeric_limits<qint32>::max()));
                continue;
            }
            break;
        case FieldType::Byte:
            if (const qint64 *n = std::get_if<qint64>(&v)) {
                if (*n < -128 || *n > 127)
                    refuse(def, QStringLiteral("value %1 is out of range -128..127").arg(*n));
                continue;
            }
            break;
        case FieldType::Text:
            if (std::holds_alternative<QString>(v))
                continue;
            break;
        case FieldType::DateTime:
            if (std::holds_alternative<QDate>(v))
                continue;
            break;
        }
        refuse(def, QStringLiteral("needs %1 value").arg(QLatin1String(kindName(def.type))));
    }
}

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

    QString sortText;
    int sortField = -1;
    bool sortDescending = false;

    // The records, worked out when first needed after a change.
    mutable std::vector<int> view;
    mutable bool viewValid = false;
    int cursor = 0;     // index into the view
    bool eof = false;

    // Collation ranks of text columns for sorting, kept until the rows change.
    mutable std::vector<std::vector<qint32>> textRanks;
    mutable QString ranksLocale;
    mutable bool hasRanks = false;

    std::function<void()> listener;
    int suspended = 0;
    bool pending = false;

    explicit Impl(std::vector<FieldDef> defs)
        : fields(std::move(defs)), columns(fields.size()), textRanks(fields.size())
    {
        for (size_t i = 0; i < fields.size(); ++i) {
            columns[i].type = fields[i].type;
            columns[i].size = fields[i].size;
            byName.insert(fields[i].name, int(i));
        }
    }

    int fieldCount() const { return int(fields.size()); }

    void rowsChanged()
    {
        if (hasRanks) {
            for (auto &r : textRanks)
                r.clear();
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
        const Column &c = columns[field];
        ColumnData d;
        d.type = c.type;
        d.ints = c.ints.data();
        d.bytes = c.bytes.data();
        d.texts = c.texts.data();
        d.dates = c.dates.data();
        d.nulls = c.nullCount > 0 ? c.nulls.data() : nullptr;
        return d;
    }

    const std::vector<qint32> &ranksOf(int field) const
    {
        const QString locale = QLocale().name();
        if (locale != ranksLocale) {
            for (auto &r : textRanks)
                r.clear();
            ranksLocale = locale;
        }
        std::vector<qint32> &ranks = textRanks[field];
        if (ranks.size() == size_t(rowCount))
            return ranks;
        // Keys are made once per distinct text: clubs and nations repeat a lot.
        const Column &c = columns[field];
        QHash<QString, int> distinct;
        std::vector<int> textOf(static_cast<size_t>(rowCount));
        std::vector<const QString *> texts;
        for (int r = 0; r < rowCount; ++r) {
            auto it = distinct.constFind(c.texts[r]);
            if (it == distinct.constEnd()) {
                it = distinct.insert(c.texts[r], int(texts.size()));
                texts.push_back(&c.texts[r]);
            }
            textOf[r] = *it;
        }
        QCollator collator{QLocale()};
        std::vector<QCollatorSortKey> keys;
        keys.reserve(texts.size());
        for (const QString *t : texts)
            keys.push_back(collator.sortKey(*t));
        std::vector<int> order(texts.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&keys](int a, int b) { return keys[a].compare(keys[b]) < 0; });
        std::vector<qint32> rankOfText(texts.size());
        qint32 rank = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            if (i > 0 && keys[order[i - 1]].compare(keys[order[i]]) != 0)
                ++rank;
            rankOfText[order[i]] = rank;
        }
        hasRanks = true;
        ranks.resize(static_cast<size_t>(rowCount));
        for (int r = 0; r < rowCount; ++r)
            ranks[r] = rankOfText[textOf[r]];
        return ranks;
    }

    // Ties keep append order. Keys of a narrow range (ratings, ages, CA/PA, collation ranks)
    // go through a counting sort, which is stable; otherwise each row is packed with its key as
    // (key, row number) and the 64-bit numbers are sorted, which gives the same order as a
    // stable sort by key over the rows in append order.
    template <typename Key>
    void sortBy(std::vector<int> &rows, const Key *keys, const quint8 *nulls) const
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
                countingSort(rows, keys, low, high);
            else
                packedSort(rows, keys);
        }
        if (!nullRows.empty())
            rows.insert(sortDescending ? rows.end() : rows.begin(), nullRows.begin(),
                        nullRows.end());
    }

    template <typename Key>
    void countingSort(std::vector<int> &rows, const Key *keys, qint64 low, qint64 high) const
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

    template <typename Key>
    void packedSort(std::vector<int> &rows, const Key *keys) const
    {
        const quint32 flip = sortDescending ? 0xFFFFFFFFu : 0u;
        std::vector<quint64> packed(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const qint32 key = qint32(keys[rows[i]]);
            const quint32 ordered = (quint32(key) ^ 0x80000000u) ^ flip;
            packed[i] = (quint64(ordered) << 32) | quint32(rows[i]);
        }
        std::sort(packed.begin(), packed.end());
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = int(packed[i] & 0xFFFFFFFFu);
    }

    void sortRows(std::vector<int> &rows) const
    {
        const Column &c = columns[sortField];
        const quint8 *nulls = c.nullCount > 0 ? c.nulls.data() : nullptr;
        switch (c.type) {
        case FieldType::Integer:
            sortBy(rows, c.ints.data(), nulls);
            break;
        case FieldType::Byte:
            sortBy(rows, c.bytes.data(), nulls);
            break;
        case FieldType::Text:
            sortBy(rows, ranksOf(sortField).data(), nulls);
            break;
        case FieldType::DateTime: {
            // Every date of years 1..9999 fits; beyond that they tie at the ends.
            std::vector<qint32> days(static_cast<size_t>(rowCount));
            for (int r = 0; r < rowCount; ++r)
                days[r] = qint32(std::clamp<qint64>(c.dates[r].toJulianDay(),
                                                    std::numeric_limits<qint32>::min(),
                                                    std::numeric_limits<qint32>::max()));
            sortBy(rows, days.data(), nulls);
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
        if (sortField >= 0)
            sortRows(view);
        viewValid = true;
        return view;
    }

    template <typename Row>
    void append(Row &&values)
    {
        if (!open)
            throw TableError("The player table is closed: no row can be appended");
        checkRow(std::span<const FieldValue>(values.data(), values.size()), fields);
        for (size_t i = 0; i < columns.size(); ++i) {
            Column &c = columns[i];
            auto &v = values[i];
            const bool isNull = std::holds_alternative<std::monostate>(v)
                                || (c.type == FieldType::DateTime && !std::get<QDate>(v).isValid());
            if (isNull) {
                if (c.nulls.empty())
                    c.nulls.resize(size_t(rowCount), 0);
                c.nulls.push_back(1);
                ++c.nullCount;
            } else if (!c.nulls.empty()) {
                c.nulls.push_back(0);
            }
            switch (c.type) {
            case FieldType::Integer:
                c.ints.push_back(isNull ? 0 : qint32(std::get<qint64>(v)));
                break;
            case FieldType::Byte:
                c.bytes.push_back(isNull ? 0 : qint8(std::get<qint64>(v)));
                break;
            case FieldType::Text:
                if (isNull) {
                    c.texts.emplace_back();
                } else {
                    if constexpr (std::is_const_v<std::remove_reference_t<Row>>)
                        c.texts.push_back(std::get<QString>(v));
                    else
                        c.texts.push_back(std::move(std::get<QString>(v)));
                    if (c.texts.back().size() > c.size)
                        c.texts.back().truncate(c.size);
                }
                break;
            case FieldType::DateTime:
                c.dates.push_back(isNull ? QDate() : std::get<QDate>(v));
                break;
            }
        }
        ++rowCount;
        rowsChanged();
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
    for (Column &c : d->columns)
        c.clear();
    d->rowCount = 0;
    d->open = false;
    d->rowsChanged();
}

void PlayerTable::create()
{
    for (Column &c : d->columns)
        c.clear();
    d->rowCount = 0;
    d->open = true;
    d->filterText.clear();
    d->filter.reset();
    d->filtered = false;
    d->sortText.clear();
    d->sortField = -1;
    d->sortDescending = false;
    d->rowsChanged();
}

bool PlayerTable::isOpen() const
{
    return d->open;
}

void PlayerTable::appendRow(const RowValues &values)
{
    d->append(values);
}

void PlayerTable::appendRow(RowValues &&values)
{
    d->append(std::move(values));
}

void PlayerTable::appendRow(std::span<const FieldValue> values)
{
    d->append(values);
}

void PlayerTable::reserve(int rows)
{
    for (Column &c : d->columns) {
        switch (c.type) {
        case FieldType::Integer: c.ints.reserve(size_t(rows)); break;
        case FieldType::Byte: c.bytes.reserve(size_t(rows)); break;
        case FieldType::Text: c.texts.reserve(size_t(rows)); break;
        case FieldType::DateTime: c.dates.reserve(size_t(rows)); break;
        }
    }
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
    const Column &c = d->columns[field];
    return c.nullCount > 0 && c.nulls[row];
}

qint32 PlayerTable::intValue(int row, int field) const
{
    checkCell(row, d->rowCount, field, d->fieldCount());
    const Column &c = d->columns[field];
    switch (c.type) {
    case FieldType::Integer: return c.ints[row];
    case FieldType::Byte: return c.bytes[row];
    default:
        throw TableError(QStringLiteral("Field \"%1\" is not a number field")
                             .arg(d->fields[size_t(field)].name).toStdString());
    }
}

QString PlayerTable::textValue(int row, int field) const
{
    checkCell(row, d->rowCount, field, d->fieldCount());
    const Column &c = d->columns[field];
    if (c.type != FieldType::Text)
        throw TableError(QStringLiteral("Field \"%1\" is not a text field")
                             .arg(d->fields[size_t(field)].name).toStdString());
    return c.texts[row];
}

QStringView PlayerTable::textView(int row, int field) const
{
    checkCell(row, d->rowCount, field, d->fieldCount());
    const Column &c = d->columns[field];
    if (c.type != FieldType::Text)
        throw TableError(QStringLiteral("Field \"%1\" is not a text field")
                             .arg(d->fields[size_t(field)].name).toStdString());
    return c.texts[row];
}

QDate PlayerTable::dateValue(int row, int field) const
{
    checkCell(row, d->rowCount, field, d->fieldCount());
    const Column &c = d->columns[field];
    if (c.type != FieldType::DateTime)
        throw TableError(QStringLiteral("Field \"%1\" is not a date field")
                             .arg(d->fields[size_t(field)].name).toStdString());
    return c.dates[row];
}

QString PlayerTable::valueText(int row, int field) const
{
    if (isNull(row, field))
        return {};
    const Column &c = d->columns[field];
    switch (c.type) {
    case FieldType::Integer: return QString::number(c.ints[row]);
    case FieldType::Byte: return QString::number(c.bytes[row]);
    case FieldType::Text: return c.texts[row];
    case FieldType::DateTime: return shortDateText(c.dates[row]);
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

void PlayerTable::setSortText(const QString &text)
{
    const QString trimmed = text.trimmed();
    int sortField = -1;
    bool descending = false;
    if (!trimmed.isEmpty()) {
        QString name = trimmed;
        const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            const QString dir = trimmed.mid(colon + 1).trimmed();
            if (dir.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0)
                descending = true;
            else if (dir.compare(QLatin1String("A"), Qt::CaseInsensitive) != 0)
                throw TableError(QStringLiteral("Sort text \"%1\": unknown direction \"%2\" "
                                                "(D or A)").arg(text, dir).toStdString());
            name = trimmed.left(colon).trimmed();
        }
        sortField = fieldIndex(name);
        if (sortField < 0)
            throw TableError(QStringLiteral("Sort text \"%1\": field \"%2\" not found")
                                 .arg(text, name).toStdString());
    }
    d->sortText = text;
    d->sortField = sortField;
    d->sortDescending = descending;
    d->recordsChanged();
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
