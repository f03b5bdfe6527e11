#pragma once

// The player table's state, shared by its files: PlayerTable.cpp (access, filter, sort, cursor,
// notifications) and RowAppend.cpp (appending rows). Not for use outside playertable/.
#include "PlayerTable.h"

#include "DateText.h"
#include "FilterExpression.h"
#include "RowOrder.h"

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

namespace detail {

inline const char *kindName(FieldType type)
{
    switch (type) {
    case FieldType::Integer: return "an integer";
    case FieldType::Byte: return "an integer";
    case FieldType::Text: return "a text";
    case FieldType::DateTime: return "a date";
    }
    return "";
}

[[noreturn]] inline void refuse(const FieldDef &def, const QString &what)
{
    throw TableError(QStringLiteral("Field \"%1\": %2").arg(def.name, what).toStdString());
}

} // namespace detail

struct PlayerTable::Impl
{
    std::vector<FieldDef> fields;
    QHash<QString, int> byName;
    // Mutable: a column of lazily built rows fills in when it is first read.
    mutable std::vector<Column> columns;
    int rowCount = 0;
    // The source of the columns not built yet (setLazyRows), and which those are.
    mutable std::shared_ptr<const ColumnSource> source;
    mutable std::vector<quint8> unbuilt;
    mutable int unbuiltCount = 0;
    bool open = false;

    QString filterText;
    std::unique_ptr<FilterExpression> filter;
    bool filtered = false;

    QString sortText;                 // as given to setSortText, or printed from the keys
    std::vector<SortKey> sortKeys;

    Narrowing narrowing;

    // The records, worked out when first needed after a change; `filteredView` holds them before
    // the narrowing, while one is set.
    mutable std::vector<int> view;
    mutable bool viewValid = false;
    mutable std::vector<int> filteredView;
    mutable bool filteredValid = false;
    int cursor = 0;     // index into the view
    bool eof = false;

    RowOrder order;   // the sort: its collation ranks are kept until the rows change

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
    mutable bool anyNulls = false;     // some column keeps a null array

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
        source.reset();
        unbuilt.assign(columns.size(), 0);
        unbuiltCount = 0;
    }

    // Column `field`, built first when its rows are still with the source.
    const Column &column(int field) const
    {
        if (Q_UNLIKELY(unbuiltCount > 0) && unbuilt[size_t(field)])
            buildColumns(std::span<const int>(&field, 1));
        return columns[size_t(field)];
    }

    // Builds those of `fields` still with the source, together; `last`: no column is built after.
    void buildColumns(std::span<const int> fields, bool last = false) const
    {
        std::vector<int> todo;
        std::vector<Column *> cols;
        for (int f : fields) {
            if (f < 0 || f >= fieldCount() || !unbuilt[size_t(f)]
                || std::find(todo.begin(), todo.end(), f) != todo.end())
                continue;   // once: a field named twice is built once
            if (Q_UNLIKELY(!source))
                notKept(f);
            todo.push_back(f);
            Column &c = columns[size_t(f)];
            c.clear();
            cols.push_back(&c);
        }
        if (todo.empty())
            return;
        // A source that throws (a progress table over a column its save did not keep) leaves the
        // columns unbuilt.
        try {
            if (last)
                source->buildLast(todo, cols, rowCount);
            else
                source->build(todo, cols, rowCount);
        } catch (...) {
            for (Column *c : cols)
                c->clear();
            throw;
        }
        for (int f : todo)
            unbuilt[size_t(f)] = 0;
        for (Column *c : cols)
            anyNulls |= c->nullCount > 0;
        unbuiltCount -= int(todo.size());
        // Once every column is built, the source and the save bytes behind it go.
        if (unbuiltCount == 0)
            source.reset();
    }

    // Builds those of `fields` still with the source, then lets the source go.
    void buildAndRelease(std::span<const int> fields) const
    {
        buildColumns(fields, true);
        source.reset();
    }

    [[noreturn]] Q_DECL_COLD_FUNCTION void notKept(int field) const
    {
        throw TableError(QStringLiteral("Field \"%1\": its column was not built before the save's bytes were "
                                        "released").arg(fields[size_t(field)].name).toStdString());
    }

    void buildAll() const
    {
        if (unbuiltCount == 0)
            return;
        std::vector<int> all(static_cast<size_t>(fieldCount()));
        std::iota(all.begin(), all.end(), 0);
        buildColumns(all);
    }

    // Every column built and every text column back to back, as rows are appended to them: a
    // source may have placed a column's texts in characters it shares.
    void readyToAppend()
    {
        buildAll();
        for (int f : textFields)
            columns[size_t(f)].ownTexts();
    }

    explicit Impl(std::vector<FieldDef> defs)
        : fields(std::move(defs)), columns(fields.size()), unbuilt(fields.size(), 0), order(fields.size())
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
        order.rowsChanged();
        recordsChanged();
    }

    // The records are different: the cursor returns to the first record.
    void recordsChanged()
    {
        viewValid = false;
        filteredValid = false;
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

    ColumnData columnData(int field) const { return column(field).view(); }

    bool mayHoldNull(int field) const
    {
        if (unbuiltCount > 0 && unbuilt[size_t(field)])
            return !source || source->mayHoldNull(field);
        return columns[size_t(field)].nullCount > 0;
    }

    ColumnLookup lookup() const
    {
        return ColumnLookup([this](int f) { return columnData(f); }, [this](int f) { return mayHoldNull(f); });
    }

    const std::vector<int> &records() const
    {
        if (viewValid)
            return view;
        if (!narrowing) {
            if (filteredValid)   // the narrowing was just cleared
                view.swap(filteredView);
            else
                filteredRecords(view);
            filteredView = {};
            filteredValid = false;
        } else {
            if (!filteredValid) {
                filteredRecords(filteredView);
                filteredValid = true;
            }
            view = filteredView;
            narrowing(view);
        }
        viewValid = true;
        return view;
    }

    // The rows that pass the filter, in sort order.
    void filteredRecords(std::vector<int> &rows) const
    {
        rows.resize(size_t(rowCount));
        std::iota(rows.begin(), rows.end(), 0);
        if (unbuiltCount > 0) {
            // The columns the filter and the sort read, built together.
            std::vector<int> needed;
            if (filtered && filter)
                needed = filter->fieldsRead(lookup());
            for (const SortKey &key : sortKeys)
                needed.push_back(key.field);
            buildColumns(needed);
        }
        if (filtered && filter)
            filter->narrow(rows, lookup());
        for (const SortKey &key : sortKeys)
            column(key.field);
        if (!sortKeys.empty())
            order.sort(rows, sortKeys, columns, rowCount);
    }

};

} // namespace kestrel
