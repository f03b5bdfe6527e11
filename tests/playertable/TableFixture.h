#pragma once

#include "playertable/PlayerTable.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace kestrel::testing {

// A row with every field set to a plain value; tests override what they look at.
inline RowValues plainRow(qint64 uid)
{
    RowValues row;
    const auto &fields = playerFields();
    for (int i = 0; i < kFieldCount; ++i) {
        switch (fields[i].type) {
        case FieldType::Integer:
        case FieldType::Byte: row[i] = qint64(0); break;
        case FieldType::Text: row[i] = QString(); break;
        case FieldType::DateTime: row[i] = QDate(2000, 1, 1); break;
        }
    }
    row[field::UID] = uid;
    return row;
}

struct PlayerRow
{
    qint64 uid;
    QString name;
    FieldValue nation;
    qint64 age;
    QString club;
    qint64 ca;
    qint64 pa;
    std::vector<std::pair<int, qint64>> bytes;   // byte field -> value
};

inline RowValues rowOf(const PlayerRow &s)
{
    RowValues row = plainRow(s.uid);
    row[field::Name] = s.name;
    row[field::Nation] = s.nation;
    row[field::Age] = s.age;
    row[field::Club] = s.club;
    row[field::CA] = s.ca;
    row[field::PA] = s.pa;
    for (const auto &[f, v] : s.bytes)
        row[f] = v;
    return row;
}

// The UIDs of the records, in record order.
inline std::vector<int> recordUids(const PlayerTable &table)
{
    std::vector<int> uids;
    for (int row : table.records())
        uids.push_back(table.intValue(row, field::UID));
    return uids;
}

// Sets the default locale for one test and restores the previous one.
class ScopedLocale
{
public:
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

} // namespace kestrel::testing
