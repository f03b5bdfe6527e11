#pragma once

#include "Columns.h"
#include "FilterFault.h"
#include "RowOrder.h"
#include "Schema.h"

#include <QDate>
#include <QString>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <variant>
#include <vector>

namespace kestrel {

// A table error: a value out of range for its field, an unknown field in a sort text, ...
class TableError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// A filter expression that does not parse or names an unknown field; the message says what is
// wrong and at which character position (counted from 1), and fault() says it as data.
class FilterError : public TableError
{
public:
    explicit FilterError(FilterFault fault);
    const FilterFault &fault() const { return *m_fault; }

private:
    std::shared_ptr<const FilterFault> m_fault;
};

// One value given to appendRow: none (null), an integer (integer and byte fields), a text, a date.
using FieldValue = std::variant<std::monostate, qint64, QString, QDate>;
using RowValues = std::array<FieldValue, kFieldCount>;

// The in-memory player table (the window's FDMemTable1): columnar storage for its fields (the
// 70 player fields unless another schema is given), an optional filter and a sort order, both
// kept as a view of row numbers.
//
// Rows are numbered 0..rowCount()-1 in append order. Records are the rows that pass the filter
// (all rows when filtering is off) in sort order; record k (0-based) is row rowAt(k).
class PlayerTable
{
public:
    PlayerTable();                                      // the 70 player fields
    explicit PlayerTable(std::vector<FieldDef> fields);  // any schema; names unique without case
    ~PlayerTable();
    PlayerTable(const PlayerTable &) = delete;
    PlayerTable &operator=(const PlayerTable &) = delete;

    // --- definitions and life cycle
    int fieldCount() const;
    const std::vector<FieldDef> &fields() const;
    const FieldDef &field(int i) const;
    int fieldIndex(const QString &name) const;   // -1 when no field has that name
    int fieldByName(const QString &name) const;  // throws TableError when no field has that name

    void close();          // drops every row; the table is closed
    void create();         // opens the table empty; filter text, filtering and sort text reset
    bool isOpen() const;

    // Appends one row; texts are cut to their field's size. A byte-field value outside -128..127
    // (or a value of the wrong kind) throws TableError naming the field and the range, and the
    // row is not stored.
    void appendRow(const RowValues &values);
    // Same with a moved row (the fast path of the row assembly).
    void appendRow(RowValues &&values);
    // Any schema: one value per field, in field order; a count other than fieldCount() throws.
    void appendRow(std::span<const FieldValue> values);
    void reserve(int rows);

    // Appends rows cell by cell: no variant and no string object per cell, the fast way to fill a
    // table of any schema. Set the cells of a row in any order (a cell not set is null), then
    // commit() appends it with exactly the rules of appendRow: texts cut to their field's size,
    // an invalid date stored as null, a value of the wrong kind or a byte outside -128..127
    // throws TableError naming the field (the first in field order) and nothing is stored.
    // The cells are cleared by commit() whether it throws or not; the builder serves many rows.
    //
    //     PlayerTable::RowBuilder row(table);
    //     for (...) { row.setInt(0, uid); row.setText(1, name); row.setDays(2, jd); row.commit(); }
    class RowBuilder
    {
    public:
        explicit RowBuilder(PlayerTable &table);
        ~RowBuilder();
        RowBuilder(const RowBuilder &) = delete;
        RowBuilder &operator=(const RowBuilder &) = delete;

        // Integer and byte fields.
        void setInt(int field, qint64 value) { set(field, Kind::Number, value); }
        // Text fields; the text is copied at once.
        void setText(int field, QStringView text)
        {
            Cell &c = set(field, Kind::Text, 0);
            c.textAt = quint32(m_chars.size());
            c.textSize = quint32(std::min<qsizetype>(text.size(), 0x7FFFFFFF));
            m_chars.insert(m_chars.end(), text.utf16(), text.utf16() + c.textSize);
        }
        // Date-time fields; an invalid date is stored as null.
        void setDate(int field, QDate date) { set(field, Kind::Date, date.toJulianDay()); }
        // The same as a Julian day number (QDate::toJulianDay()).
        void setDays(int field, qint64 julianDay) { set(field, Kind::Date, julianDay); }
        void setNull(int field) { set(field, Kind::Null, 0); }
        // Fields 0 .. count-1 from row `row` of `source`, whose first `count` fields have the
        // same types (a copy of rows, or a result table that starts with the player fields).
        void copyFields(const PlayerTable &source, int row, int count);
        void commit();

    private:
        enum class Kind : quint8 { Null, Number, Text, Date };
        struct Cell
        {
            qint64 value;
            quint32 textAt;
            quint32 textSize;
            Kind kind;
        };
        Cell &set(int field, Kind kind, qint64 value)
        {
            if (Q_UNLIKELY(size_t(field) >= m_cells.size()))
                badField(field);
            Cell &c = m_cells[size_t(field)];
            c.kind = kind;
            c.value = value;
            return c;
        }
        [[noreturn]] void badField(int field) const;
        [[noreturn]] void refuseRow() const;

        PlayerTable &m_table;
        std::vector<Cell> m_cells;
        std::vector<char16_t> m_chars;
    };

    // Appends a batch of rows column by column, so each column array is written in one sweep:
    // the fast way for a caller that has checked its values already. Fill every column of the
    // table for rows 0..rows-1 of the batch: ints()/bytes()/days() give the arrays to write by
    // index (an integer field takes any qint32, a byte field any qint8, a date field a valid
    // Julian day), appendText() takes each text column's rows in order (cut to the field's
    // size). commit() stores the batch; a batch never committed stores nothing. No cell is null.
    // fits() is false when the batch could take a text column past 4 Gi UTF-16 units: append
    // those rows with RowBuilder, which reports that.
    class ColumnBatch
    {
    public:
        ColumnBatch(PlayerTable &table, int rows);   // throws TableError when the table is closed
        ~ColumnBatch();
        ColumnBatch(const ColumnBatch &) = delete;
        ColumnBatch &operator=(const ColumnBatch &) = delete;

        bool fits() const { return m_fits; }
        qint32 *ints(int field);
        qint8 *bytes(int field);
        qint64 *days(int field);
        void appendText(int field, QStringView text)
        {
            TextSink &s = m_texts[size_t(field)];
            const auto n = std::min<size_t>(size_t(text.size()), s.size);
            s.chars->insert(s.chars->end(), text.utf16(), text.utf16() + n);
            s.offsets->push_back(quint32(s.chars->size()));
        }
        void commit();

    private:
        struct TextSink
        {
            std::vector<char16_t> *chars = nullptr;
            std::vector<quint32> *offsets = nullptr;
            size_t size = 0;
        };
        PlayerTable &m_table;
        int m_rows;
        bool m_fits = true;
        bool m_done = false;
        std::vector<TextSink> m_texts;
        std::vector<size_t> m_textStart;   // each text column's offsets size before the batch
    };

    // Appends `rows` rows to the open, empty table whose values `source` works out a column at a
    // time, when the column is first read (access, filter, sort, writers). Appending another row
    // builds every column first. Throws TableError when the table is closed or holds rows.
    void setLazyRows(int rows, std::shared_ptr<const ColumnSource> source);
    // Builds every column still with its source (then the source is let go).
    void buildColumns() const;
    // Builds those of `fields` still with the source, together: one pass over the rows' blocks
    // for all of them (the filter, the sort and the writers ask so).
    void buildColumns(std::span<const int> fields) const;
    // False while the column's rows are still with the source.
    bool columnBuilt(int field) const;
    // Builds those of `fields` still with the source, together, and lets the source go (with the
    // save's bytes behind it, once nothing else holds them). A column not built by then can no
    // longer be read: reading it throws TableError naming the field. The command line keeps just
    // the columns it reads this way; the window never does (a profile may read any field later).
    void buildColumnsAndRelease(std::span<const int> fields) const;

    int rowCount() const;

    // --- typed access by row number (0-based, append order)
    bool isNull(int row, int field) const;
    qint32 intValue(int row, int field) const;    // integer and byte fields
    QString textValue(int row, int field) const;  // text fields
    // The same without a copy; valid until the table changes (writers and the grid use it).
    QStringView textView(int row, int field) const;
    QDate dateValue(int row, int field) const;    // date-time fields
    // The value as text: decimal, the text, the date in the short date format; "" when null.
    QString valueText(int row, int field) const;

    // --- filter: the expression language of the filter panel
    void setFilterText(const QString &expression);   // throws FilterError; the old filter stays
    QString filterText() const;
    void setFiltered(bool on);
    bool filtered() const;

    // --- narrowing: a last step after the filter and the sort that keeps some of the records, in
    // their order (the find bar's names). It runs on the records the filter and the sort gave
    // whenever those change; setting or clearing it narrows them again without filtering or
    // sorting anew. Kept through close() and create(): it must take the rows of any table. An
    // empty function narrows nothing.
    using Narrowing = std::function<void(std::vector<int> &records)>;
    void setNarrowing(Narrowing narrowing);
    bool narrowed() const;

    // --- sort: by keys, the first key first; no key restores append order. Stable: rows equal
    // on every key keep append order.
    void setSortKeys(std::vector<SortKey> keys);     // throws TableError on a field out of range
    const std::vector<SortKey> &sortKeys() const;
    // The same as text, one key: "FIELD:D" or "FIELD:A" (a name alone sorts ascending); "" sorts
    // by no key. Throws TableError on an unknown field or direction.
    void setSortText(const QString &text);
    // The text given to setSortText, or the keys as "PA:D,Age:A" after setSortKeys.
    QString sortText() const;
    // The sort text of one key, and back; "" gives no key.
    QString sortKeyText(const SortKey &key) const;
    std::optional<SortKey> parseSortKey(const QString &text) const;

    // --- records: rows that pass the filter, in sort order
    int recordCount() const;
    int rowAt(int record) const;
    const std::vector<int> &records() const;

    // The storage of one column as the filter language reads it (FilterExpression::narrow):
    // lets a caller count another expression's rows without touching this table's filter.
    // Valid until the table changes.
    ColumnData columnData(int field) const;
    // The columns as FilterExpression::narrow reads them: a `like '%'` on a column that holds no
    // null reads nothing. Valid until the table changes.
    ColumnLookup columnLookup() const;

    // --- cursor over the records
    void first();
    void next();           // past the last record sets eof()
    bool eof() const;
    bool findNext();       // moves to the next record; false (and no move) when there is none
    int recNo() const;     // current record counted from 1; 0 when there are no records
    void setRecNo(int recNo);

    // --- notifications to a bound view. The listener runs after every change of the records
    // (create, close, append, filter, sort) unless suspended; resuming runs it once if anything
    // changed meanwhile.
    void setListener(std::function<void()> listener);
    // Exchanges the rows, filter and sort with `other`, a table of the same fields (each cursor
    // back on its first record). Each table keeps its listener, its narrowing and its
    // suspension, and each listener runs. A load goes into a table of its own and is taken over
    // only once it ends.
    void swapContents(PlayerTable &other);
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Suspends a table's bound controls for a scope and resumes them however the scope ends. On the
// normal path release() resumes them so that an error of the listener reaches the caller; while
// unwinding, the error already on its way is the one reported.
class SuspendedControls
{
public:
    explicit SuspendedControls(PlayerTable &table) : m_table(table) { m_table.disableControls(); }
    ~SuspendedControls()
    {
        if (m_active) {
            try {
                m_table.enableControls();
            } catch (...) {
            }
        }
    }
    void release()
    {
        m_active = false;
        m_table.enableControls();
    }
    SuspendedControls(const SuspendedControls &) = delete;
    SuspendedControls &operator=(const SuspendedControls &) = delete;

private:
    PlayerTable &m_table;
    bool m_active = true;
};

} // namespace kestrel
