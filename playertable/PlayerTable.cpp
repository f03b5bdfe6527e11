/*
 * Gives PlayerTable's public interface over the Impl object held in d. That object holds the field
 * definitions, one column per field with its null marks, the row count, the filter, the sort keys,
 * the narrowing, the cursor and the listener. The records are row numbers taken from d->records(),
 * and the cursor methods first, next, eof, recNo and setRecNo step through them. The filter, sort
 * and narrowing setters validate their input before storing it, then have d recompute or notify.
 * disableControls and enableControls keep a nesting count that holds back the listener. A bad row,
 * field, type or name throws TableError with the offending value in its message.
 */
#include "TableImpl.h"

namespace kestrel {

// With no definitions given, the table takes a copy of playerFields().
PlayerTable::PlayerTable()
    : PlayerTable(std::vector<FieldDef>(playerFields().begin(), playerFields().end()))
{
}

PlayerTable::PlayerTable(std::vector<FieldDef> fields) : d(std::make_unique<Impl>(std::move(fields)))
{
    // create leaves the table open with no rows and no filter or sort.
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
    // For 40 fields, i = 40 gives "Field number 40 out of range 0..39".
    if (i < 0 || i >= d->fieldCount())
        throw TableError(QStringLiteral("Field number %1 out of range 0..%2")
                             .arg(i).arg(d->fieldCount() - 1).toStdString());
    return d->fields[size_t(i)];
}

int PlayerTable::fieldIndex(const QString &name) const
{
    // Returns -1 for an unknown name, while fieldByName throws TableError instead.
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
    // Unlike create, close keeps the filter and sort settings and only empties the data and marks
    // the table closed.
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

int PlayerTable::rowCount() const
{
    return d->rowCount;
}

namespace {

// The row is checked before the field, so when both are bad the row message is thrown. An empty
// table rejects every row with the range "0..-1".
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
    const Column &c = d->column(field);
    // The nulls vector is only read when the column has a null, so a column with no nulls never
    // has to consult it.
    return c.nullCount > 0 && c.nulls[size_t(row)];
}

qint32 PlayerTable::intValue(int row, int field) const
{
    checkCell(row, d->rowCount, field, d->fieldCount());
    const Column &c = d->column(field);
    switch (c.type) {
    case FieldType::Integer: return c.ints[size_t(row)];
    // A Byte value is widened to qint32, and Text or DateTime throws.
    case FieldType::Byte: return c.bytes[size_t(row)];
    default:
        throw TableError(QStringLiteral("Field \"%1\" is not a number field")
                             .arg(d->fields[size_t(field)].name).toStdString());
    }
}

QString PlayerTable::textValue(int row, int field) const
{
    checkCell(row, d->rowCount, field, d->fieldCount());
    const Column &c = d->column(field);
    if (c.type != FieldType::Text)
        throw TableError(QStringLiteral("Field \"%1\" is not a text field")
                             .arg(d->fields[size_t(field)].name).toStdString());
    // A null cell gives a null QString. textView makes no null test and returns c.text(row) as it
    // is.
    if (c.nullCount > 0 && c.nulls[size_t(row)])
        return QString();
    return c.text(row).toString();
}

QStringView PlayerTable::textView(int row, int field) const
{
    checkCell(row, d->rowCount, field, d->fieldCount());
    const Column &c = d->column(field);
    if (c.type != FieldType::Text)
        throw TableError(QStringLiteral("Field \"%1\" is not a text field")
                             .arg(d->fields[size_t(field)].name).toStdString());
    return c.text(row);
}

QDate PlayerTable::dateValue(int row, int field) const
{
    checkCell(row, d->rowCount, field, d->fieldCount());
    const Column &c = d->column(field);
    if (c.type != FieldType::DateTime)
        throw TableError(QStringLiteral("Field \"%1\" is not a date field")
                             .arg(d->fields[size_t(field)].name).toStdString());
    if (c.nullCount > 0 && c.nulls[size_t(row)])
        return QDate();
    // Dates are held as Julian day numbers, and a null cell gives an invalid QDate.
    return QDate::fromJulianDay(c.days[size_t(row)]);
}

QString PlayerTable::valueText(int row, int field) const
{
    // isNull does the range checks, so a bad cell throws here too. A null cell gives empty text
    // whatever its type.
    if (isNull(row, field))
        return {};
    const Column &c = d->column(field);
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
    // The new filter is applied at once only while filtering is on. Otherwise it waits for
    // setFiltered(true).
    if (d->filtered)
        d->recordsChanged();
}

QString PlayerTable::filterText() const
{
    return d->filterText;
}

void PlayerTable::setFiltered(bool on)
{
    // Setting the same state again sends no notification.
    if (d->filtered == on)
        return;
    d->filtered = on;
    d->recordsChanged();
}

bool PlayerTable::filtered() const
{
    return d->filtered;
}

void PlayerTable::setNarrowing(Narrowing narrowing)
{
    // Clearing when there is no narrowing is silent. Setting one always notifies, even if it
    // equals the current one.
    if (!narrowing && !d->narrowing)
        return;
    d->narrowing = std::move(narrowing);
    // The filtered and sorted records stay: only the narrowing runs again.
    d->viewValid = false;
    d->cursor = 0;
    d->eof = false;
    d->notify();
}

bool PlayerTable::narrowed() const
{
    return bool(d->narrowing);
}

// "Name:d" gives Name descending, "Age" gives ascending, "Age:X" throws, and blank text gives
// nullopt. Only the last colon is taken as the direction separator.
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
    // The reverse of parseSortKey: a descending key on Name gives "Name:D". field() throws for a
    // bad index.
    return field(key.field).name + (key.descending ? QStringLiteral(":D") : QStringLiteral(":A"));
}

void PlayerTable::setSortText(const QString &text)
{
    // The text is parsed before anything is stored, so a failure leaves the old sort in place.
    // Blank text clears the keys but keeps the text as given.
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
        // Every key is checked before anything is stored, so one bad key leaves the previous sort
        // untouched.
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

void PlayerTable::setLazyRows(int rows, std::shared_ptr<const ColumnSource> source)
{
    if (!d->open)
        throw TableError("The player table is closed: no row can be appended");
    if (d->rowCount != 0)
        throw TableError("Lazily built rows go only into an empty table");
    // For zero or negative rows, nothing is stored and the source is not kept.
    if (rows <= 0)
        return;
    d->clearColumns();
    d->rowCount = rows;
    d->capacity = size_t(rows);
    d->source = std::move(source);
    // Every column starts unbuilt. The buildColumns calls fill them from the source and clear
    // their marks.
    d->unbuilt.assign(d->columns.size(), 1);
    d->unbuiltCount = d->fieldCount();
    d->rowsChanged();
}

void PlayerTable::buildColumns() const
{
    d->buildAll();
}

void PlayerTable::buildColumns(std::span<const int> fields) const
{
    d->buildColumns(fields);
}

void PlayerTable::buildColumnsAndRelease(std::span<const int> fields) const
{
    d->buildAndRelease(fields);
}

bool PlayerTable::columnBuilt(int field) const
{
    // An out-of-range field gives false here rather than throwing.
    return field >= 0 && field < d->fieldCount() && !d->unbuilt[size_t(field)];
}

ColumnData PlayerTable::columnData(int field) const
{
    if (field < 0 || field >= d->fieldCount())
        throw TableError(QStringLiteral("No field number %1").arg(field).toStdString());
    return d->columnData(field);
}

ColumnLookup PlayerTable::columnLookup() const
{
    return d->lookup();
}

const std::vector<int> &PlayerTable::records() const
{
    return d->records();
}

void PlayerTable::first()
{
    d->cursor = 0;
    // eof is true at once when there are no records.
    d->eof = recordCount() == 0;
}

void PlayerTable::next()
{
    // At the last record, next sets eof and leaves the cursor where it is.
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
    // At the last record, findNext returns false and leaves eof unchanged.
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
    // The cursor is clamped to the current records and shown 1-based: with 5 records and the
    // cursor at 7, recNo gives 5.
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

void PlayerTable::swapContents(PlayerTable &other)
{
    if (this == &other)
        return;
    // Swapping d moves all the contents. The next four swaps give back the listener, narrowing,
    // suspension count and pending flag, so each table keeps its own, and both tables are then
    // notified.
    std::swap(d, other.d);
    std::swap(d->listener, other.d->listener);
    std::swap(d->narrowing, other.d->narrowing);
    std::swap(d->suspended, other.d->suspended);
    std::swap(d->pending, other.d->pending);
    d->recordsChanged();
    other.d->recordsChanged();
}

void PlayerTable::disableControls()
{
    // Calls nest, and each one needs a matching enableControls.
    ++d->suspended;
}

void PlayerTable::enableControls()
{
    // An extra enableControls with no matching disable is ignored.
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
