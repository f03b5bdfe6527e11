/*
 * Builds side-by-side player comparisons from a PlayerTable. compare() keeps the valid requested
 * rows, reads each field of comparedFields() for them, marks the best values per field and
 * averages each rating group. comparisonCsv() and comparisonTable() turn that result into CSV text
 * or a table for the exports. ComparisonList holds up to kMaxCompared UIDs and maps them back to
 * rows after the table is filtered, sorted or reloaded.
 */
#include "Comparison.h"

#include "Profile.h"

#include <QStringList>
#include <algorithm>

namespace kestrel::scouting {

namespace {

// The one compared field that is ranked lowest-first; see lowerIsBetter below.
constexpr int kInjuryProneness = 34;   // "伤病"

int intAt(const PlayerTable &table, int row, int field)
{
    // A null cell counts as 0, both in the listed values and in the group averages.
    return table.isNull(row, field) ? 0 : table.intValue(row, field);
}

QString csvField(const QString &text)
{
    // Only text holding a comma, a double quote or a line break is quoted; inner quotes are
    // doubled, so a"b becomes "a""b".
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

const std::vector<int> &comparedFields()
{
    // Built once on first call: age, CA, PA, the fields of every rating group in group order, the
    // 15 position fields from FirstPosition on, then the two feet.
    static const std::vector<int> fields = [] {
        std::vector<int> f{field::Age, field::CA, field::PA};
        for (const FieldGroup &g : ratingGroups())
            f.insert(f.end(), g.fields.begin(), g.fields.end());
        for (int i = 0; i < 15; ++i)
            f.push_back(field::FirstPosition + i);
        f.push_back(field::LFoot);
        f.push_back(field::RFoot);
        return f;
    }();
    return fields;
}

Comparison compare(const PlayerTable &table, const std::vector<int> &rows)
{
    Comparison c;
    // Out-of-range rows are dropped without notice, so names and values follow the surviving rows
    // in their given order.
    for (int row : rows)
        if (row >= 0 && row < table.rowCount())
            c.rows.push_back(row);
    for (int row : c.rows)
        c.names.push_back(table.valueText(row, field::Name));

    for (int f : comparedFields()) {
        ComparisonRow r;
        r.field = f;
        r.name = table.field(f).name;
        // Age has no better direction; it is listed but never highlighted.
        const bool ranked = f != field::Age;
        r.lowerIsBetter = f == kInjuryProneness;
        for (int row : c.rows)
            r.values.push_back(intAt(table, row, f));
        r.best.assign(r.values.size(), false);
        if (ranked && !r.values.empty()) {
            const auto [lo, hi] = std::minmax_element(r.values.begin(), r.values.end());
            // When all values are equal nobody is marked; otherwise every player at the target is,
            // so values 12, 15, 15 mark the last two.
            if (*lo != *hi) {
                const int target = r.lowerIsBetter ? *lo : *hi;
                for (size_t i = 0; i < r.values.size(); ++i)
                    r.best[i] = r.values[i] == target;
            }
        }
        c.fields.push_back(std::move(r));
    }

    for (const FieldGroup &g : ratingGroups()) {
        GroupAverages avg{g.title, {}};
        for (int row : c.rows) {
            double sum = 0;
            for (int f : g.fields)
                sum += intAt(table, row, f);
            // An empty group averages to 0 instead of dividing by zero; fields of 10, 14 and 15
            // average to 13.
            avg.averages.push_back(g.fields.empty() ? 0.0 : sum / double(g.fields.size()));
        }
        c.groups.push_back(std::move(avg));
    }
    return c;
}

QString comparisonCsv(const Comparison &c)
{
    QStringList lines;
    QStringList title{QStringLiteral("字段")};
    for (const QString &name : c.names)
        title << csvField(name);
    lines << title.join(u',');
    for (const ComparisonRow &r : c.fields) {
        QStringList line{csvField(r.name)};
        for (int v : r.values)
            line << QString::number(v);
        lines << line.join(u',');
    }
    // Every line, the last included, ends with CRLF.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

std::unique_ptr<PlayerTable> comparisonTable(const Comparison &c)
{
    std::vector<FieldDef> fields;
    // The name column is at least 2 characters wide and as wide as the longest compared field's
    // name.
    int widest = 2;
    for (const ComparisonRow &r : c.fields)
        widest = std::max(widest, int(r.name.size()));
    fields.push_back({QStringLiteral("字段"), FieldType::Text, widest, false});
    for (size_t i = 0; i < c.names.size(); ++i) {
        QString name = c.names[i];
        auto taken = [&](const QString &n) {
            return std::any_of(fields.begin(), fields.end(),
                               [&](const FieldDef &f) { return f.name.compare(n, Qt::CaseInsensitive) == 0; });
        };
        // Names are checked case-insensitively against every column so far, "字段" included; a
        // second "Smith" at index 1 becomes "Smith (2)", and an empty name becomes "(2)" once
        // trimmed.
        if (name.isEmpty() || taken(name))
            name = QStringLiteral("%1 (%2)").arg(name).arg(i + 1).trimmed();
        fields.push_back({name, FieldType::Integer, 0, false});
    }
    auto table = std::make_unique<PlayerTable>(std::move(fields));
    PlayerTable::RowBuilder row(*table);
    for (const ComparisonRow &r : c.fields) {
        row.setText(0, r.name);
        // Values beyond the named columns are not written.
        for (size_t i = 0; i < r.values.size() && i < c.names.size(); ++i)
            row.setInt(int(i) + 1, r.values[i]);
        row.commit();
    }
    return table;
}

bool ComparisonList::add(int uid)
{
    // A duplicate UID or an add to a full list is refused and leaves the list unchanged.
    if (full() || std::find(m_uids.begin(), m_uids.end(), uid) != m_uids.end())
        return false;
    m_uids.push_back(uid);
    return true;
}

void ComparisonList::remove(int uid)
{
    m_uids.erase(std::remove(m_uids.begin(), m_uids.end(), uid), m_uids.end());
}

std::vector<int> ComparisonList::rowsIn(const PlayerTable &table) const
{
    std::vector<int> rows(m_uids.size(), -1);
    size_t found = 0;
    // Scanning stops once every UID has a row; the first row holding a UID wins, and UIDs left at
    // -1 are removed from the result.
    for (int row = 0; row < table.rowCount() && found < m_uids.size(); ++row) {
        if (table.isNull(row, field::UID))
            continue;
        const int uid = table.intValue(row, field::UID);
        for (size_t i = 0; i < m_uids.size(); ++i)
            if (m_uids[i] == uid && rows[i] < 0) {
                rows[i] = row;
                ++found;
            }
    }
    rows.erase(std::remove(rows.begin(), rows.end(), -1), rows.end());
    return rows;
}

std::vector<int> ComparisonList::keepIn(const PlayerTable &table)
{
    std::vector<bool> found(m_uids.size(), false);
    // Unlike rowsIn, the whole table is scanned, since every UID's presence is needed; kept UIDs
    // keep their list order.
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.isNull(row, field::UID))
            continue;
        const int uid = table.intValue(row, field::UID);
        for (size_t i = 0; i < m_uids.size(); ++i)
            if (m_uids[i] == uid)
                found[i] = true;
    }
    std::vector<int> kept, dropped;
    for (size_t i = 0; i < m_uids.size(); ++i)
        (found[i] ? kept : dropped).push_back(m_uids[i]);
    m_uids = std::move(kept);
    return dropped;
}

} // namespace kestrel::scouting
