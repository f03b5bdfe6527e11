// Appending rows to the player table: value rows, the cell-by-cell builder and column batches.
#include "TableImpl.h"

#include <cstring>

namespace kestrel {

using detail::kindName;
using detail::refuse;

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
    d->readyToAppend();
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

void PlayerTable::RowBuilder::copyFields(const PlayerTable &source, int row, int count)
{
    for (int f = 0; f < count; ++f) {
        if (source.isNull(row, f)) {
            setNull(f);
            continue;
        }
        switch (source.field(f).type) {
        case FieldType::Integer:
        case FieldType::Byte: setInt(f, source.intValue(row, f)); break;
        case FieldType::Text: setText(f, source.textView(row, f)); break;
        case FieldType::DateTime: setDate(f, source.dateValue(row, f)); break;
        }
    }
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
    t.readyToAppend();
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
    t.readyToAppend();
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

} // namespace kestrel
