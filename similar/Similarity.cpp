/*
 * Ranks the other players of a table by how close their standardised values are to one target
 * player. Spread runs one pass over every row to find the mean and population deviation of each
 * value of a basis, and drops values that never vary. findSimilar takes that Spread, builds the
 * candidate rows, sums weighted squared differences one column at a time, orders them with a
 * partial sort and fills the few biggest differences on each side. findPlayer turns a user's text
 * into rows, and resultTable with the text helpers writes matches as a table of resultFields().
 */
#include "Similarity.h"

#include "playertable/NameMatch.h"

#include "playertable/FilterExpression.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace kestrel::similar {

bool parseBasis(const QString &text, Basis &out)
{
    // Trimmed and lowercased, so " Both " parses; on false, `out` is left as it was.
    const QString t = text.trimmed().toLower();
    if (t == u"attributes")
        out = Basis::Attributes;
    else if (t == u"positions")
        out = Basis::Positions;
    else if (t == u"both")
        out = Basis::Both;
    else
        return false;
    return true;
}

std::vector<int> basisFields(Basis basis)
{
    std::vector<int> fields;
    // Attributes lie in 34 consecutive fields and positions in 15, so Both gives 49 fields,
    // attributes first.
    if (basis != Basis::Positions)
        for (int f = field::FirstAttribute; f < field::FirstAttribute + 34; ++f)
            fields.push_back(f);
    if (basis != Basis::Attributes)
        for (int f = field::FirstPosition; f < field::FirstPosition + 15; ++f)
            fields.push_back(f);
    return fields;
}

namespace {

// The value of a byte column as the table shows it (a null counts as 0).
inline int byteAt(const ColumnData &c, int row)
{
    // A column with no byte storage reads as 0 on every row.
    return c.bytes ? int(c.bytes[row]) : 0;
}

} // namespace

Spread::Spread(const PlayerTable &table, Basis basis) : m_basis(basis), m_rows(table.rowCount())
{
    // An empty table leaves no fields, so valueCount() is 0.
    if (m_rows == 0)
        return;
    for (int f : basisFields(basis)) {
        const ColumnData c = table.columnData(f);
        // Whole-number sums are exact, so a value that never varies has a deviation of exactly 0.
        qint64 sum = 0, squares = 0;
        // Without bytes, sum and squares stay 0, the numerator is 0 and the field is dropped
        // below.
        if (c.bytes) {
            const qint8 *bytes = c.bytes;
            for (int r = 0; r < m_rows; ++r) {
                const qint64 v = bytes[r];
                sum += v;
                squares += v * v;
            }
        }
        const qint64 n = m_rows;
        // n·Σv² − (Σv)² equals n² times the population variance. Example: values 10, 12, 14 give n
        // 3, sum 36, squares 440, numerator 1320 − 1296 = 24, deviation sqrt(24)/3 ≈ 1.633, mean
        // 12.
        const long double numerator = (long double)n * (long double)squares - (long double)sum * (long double)sum;
        // Zero only when every row holds the same value; dropping those fields keeps every stored
        // deviation above 0, which later divisions rely on.
        if (numerator <= 0)
            continue;
        m_fields.push_back(f);
        m_mean.push_back(double(sum) / double(n));
        m_sd.push_back(double(std::sqrt(numerator) / (long double)n));
    }
}

std::vector<Match> findSimilar(const PlayerTable &table, const Spread &spread, const Query &query, WorkSteps *steps)
{
    const int rows = table.rowCount();
    // The range is checked before any column is read.
    if (query.targetRow < 0 || query.targetRow >= rows)
        throw TableError("the player's row " + std::to_string(query.targetRow) + " is not in the table");
    const std::unique_ptr<FilterExpression> filter = FilterExpression::parse(query.filter);

    // Candidates start as every row in order; the filter only narrows them when its text is not
    // blank, and the target is then removed wherever it is.
    std::vector<int> candidates(size_t(rows), 0);
    std::iota(candidates.begin(), candidates.end(), 0);
    if (!query.filter.trimmed().isEmpty())
        filter->narrow(candidates, table.columnLookup());
    std::erase(candidates, query.targetRow);

    const int n = spread.valueCount();
    auto compared = [steps](int k) {
        if (steps)
            steps->stepOrStop(k);
    };
    // One step per value compared, reported after its column is done through compared(k + 1).
    if (steps)
        steps->phase(QStringLiteral("比较球员"), n);
    std::vector<ColumnData> columns;
    std::vector<double> weight;   // 1 / variance: (dv / sd)^2 = dv^2 * weight
    std::vector<int> target;
    for (int k = 0; k < n; ++k) {
        columns.push_back(table.columnData(spread.fields()[size_t(k)]));
        // Example: deviation 2 gives weight 0.25, so a difference of 4 adds 16 × 0.25 = 4, the
        // same as (4/2)².
        weight.push_back(1.0 / (spread.deviation(k) * spread.deviation(k)));
        target.push_back(byteAt(columns.back(), query.targetRow));
    }

    // Squared distances, value by value over the candidates (one column at a time). Without a
    // filter the candidates are every row but one: the columns are then read straight through
    // (the same sums in the same order, so the same distances) and the target's entry dropped.
    std::vector<double> squared;
    // True only when the candidates are exactly every row except the target, whether there was no
    // filter or the filter kept every other row.
    const bool everyRow = candidates.size() + 1 == size_t(rows);
    if (everyRow) {
        squared.assign(size_t(rows), 0.0);
        for (int k = 0; k < n; ++k) {
            const qint8 *bytes = columns[size_t(k)].bytes;
            // A missing column would add a difference of 0 on every row, since both sides read as
            // 0, so skipping it leaves the sums unchanged.
            if (!bytes)
                continue;
            const int t = target[size_t(k)];
            const double w = weight[size_t(k)];
            double *out = squared.data();
            for (int r = 0; r < rows; ++r) {
                const double d = double(int(bytes[r]) - t);
                out[r] += d * d * w;
            }
            compared(k + 1);
        }
        // Removing the target's entry leaves one sum per candidate, the same count as
        // `candidates`.
        squared.erase(squared.begin() + query.targetRow);
    } else {
        squared.assign(candidates.size(), 0.0);
        for (int k = 0; k < n; ++k) {
            const ColumnData &c = columns[size_t(k)];
            const int t = target[size_t(k)];
            const double w = weight[size_t(k)];
            for (size_t i = 0; i < candidates.size(); ++i) {
                const double d = double(byteAt(c, candidates[i]) - t);
                squared[i] += d * d * w;
            }
            compared(k + 1);
        }
    }

    const ColumnData uids = table.columnData(field::UID);
    std::vector<int> order(candidates.size());
    std::iota(order.begin(), order.end(), 0);
    // Smaller squared distance first; equal distances fall back to the smaller UID, so the order
    // does not depend on the sort.
    auto before = [&](int a, int b) {
        if (squared[size_t(a)] != squared[size_t(b)])
            return squared[size_t(a)] < squared[size_t(b)];
        return uids.ints[candidates[size_t(a)]] < uids.ints[candidates[size_t(b)]];
    };
    // Example: top 20 with 5 candidates gives 5; top 0 or below keeps every candidate.
    const size_t count = query.top > 0 ? std::min(size_t(query.top), order.size()) : order.size();
    std::partial_sort(order.begin(), order.begin() + qsizetype(count), order.end(), before);

    std::vector<Match> matches;
    matches.reserve(count);
    // With no values used the divisor is 1, every distance is 0 and every similarity 100.
    const double root = n > 0 ? std::sqrt(double(n)) : 1.0;
    for (size_t i = 0; i < count; ++i) {
        const int idx = order[i];
        Match m;
        m.row = candidates[size_t(idx)];
        m.distance = std::sqrt(squared[size_t(idx)]);
        // Example: n 49 gives root 7, so a distance of 7 scores 100 / 2 = 50 and a distance of 0
        // scores 100.
        m.similarity = 100.0 / (1.0 + m.distance / root);
        std::vector<Difference> diffs;
        for (int k = 0; k < n; ++k) {
            Difference d;
            d.field = spread.fields()[size_t(k)];
            d.value = byteAt(columns[size_t(k)], m.row);
            d.targetValue = target[size_t(k)];
            // Example: candidate 18, target 14, deviation 2 gives z = 2; values equal to the
            // target give 0 and are left out.
            d.z = double(d.value - d.targetValue) / spread.deviation(k);
            if (d.z != 0)
                diffs.push_back(d);
        }
        // Furthest first; equal ones in field order.
        std::stable_sort(diffs.begin(), diffs.end(), [](const Difference &a, const Difference &b) {
            return std::abs(a.z) > std::abs(b.z);
        });
        for (const Difference &d : diffs) {
            // Positive z goes above, negative below; after the sort the first three on each side
            // are the three furthest.
            std::vector<Difference> &side = d.z > 0 ? m.above : m.below;
            if (side.size() < 3)
                side.push_back(d);
        }
        matches.push_back(std::move(m));
    }
    return matches;
}

QString distanceText(double distance)
{
    // Example: 2.5 is written "2.500".
    return QString::number(distance, 'f', 3);
}

QString similarityText(double similarity)
{
    // Example: 87.46 is written "87.5".
    return QString::number(similarity, 'f', 1);
}

QString differencesText(const PlayerTable &table, const std::vector<Difference> &differences)
{
    QStringList parts;
    for (const Difference &d : differences) {
        // A plus sign is added only for rises; a fall carries its own minus, as in "-3 (12→9)".
        const int change = d.value - d.targetValue;
        parts << QStringLiteral("%1 %2%3 (%4→%5)")
                     .arg(table.field(d.field).name, change > 0 ? QStringLiteral("+") : QString())
                     .arg(change)
                     .arg(d.targetValue)
                     .arg(d.value);
    }
    return parts.join(QStringLiteral("; "));
}

std::vector<int> findPlayer(const PlayerTable &table, const QString &player)
{
    std::vector<int> rows;
    const QString text = player.trimmed();
    bool isNumber = false;
    // isNumber is false for text such as "12a", which goes straight to the name stages.
    const qint64 uid = text.toLongLong(&isNumber);
    const int count = table.rowCount();
    if (isNumber) {
        const ColumnData uids = table.columnData(field::UID);
        for (int r = 0; r < count; ++r)
            if (qint64(uids.ints[r]) == uid)
                rows.push_back(r);
        // A number that matches no UID is tried as a name below.
        if (!rows.empty())
            return rows;
    }
    const ColumnData names = table.columnData(field::Name);
    for (int r = 0; r < count; ++r)
        if (names.text(r) == text)
            rows.push_back(r);
    if (!rows.empty())
        return rows;
    for (int r = 0; r < count; ++r)
        if (names.text(r).compare(text, Qt::CaseInsensitive) == 0)
            rows.push_back(r);
    if (!rows.empty())
        return rows;
    // Then the one name matcher (case, accents, full width, pinyin and initials).
    rows.resize(size_t(count));
    std::iota(rows.begin(), rows.end(), 0);
    NameIndex(table, field::Name).narrow(rows, NameQuery(text));
    return rows;
}

const std::vector<FieldDef> &resultFields()
{
    // Built once on first use: the player fields, then the four result columns in the order the
    // sfield numbers give them.
    static const std::vector<FieldDef> fields = [] {
        std::vector<FieldDef> f(playerFields().begin(), playerFields().end());
        f.push_back({QStringLiteral("Distance"), FieldType::Text, 16, false, 3});
        f.push_back({QStringLiteral("Similarity"), FieldType::Text, 8, false, 1});
        f.push_back({QStringLiteral("Above"), FieldType::Text, 120, false});
        f.push_back({QStringLiteral("Below"), FieldType::Text, 120, false});
        return f;
    }();
    return fields;
}

std::unique_ptr<PlayerTable> resultTable(const PlayerTable &table, const std::vector<Match> &matches)
{
    auto result = std::make_unique<PlayerTable>(resultFields());
    // Rows are appended through one builder, one commit per match, so row r is match r.
    result->create();
    result->reserve(int(matches.size()));
    PlayerTable::RowBuilder builder(*result);
    for (const Match &m : matches) {
        // Copies the source row's first kFieldCount fields; the four result columns are set as
        // text after it.
        builder.copyFields(table, m.row, kFieldCount);
        builder.setText(sfield::Distance, distanceText(m.distance));
        builder.setText(sfield::Similarity, similarityText(m.similarity));
        builder.setText(sfield::Above, differencesText(table, m.above));
        builder.setText(sfield::Below, differencesText(table, m.below));
        builder.commit();
    }
    return result;
}

} // namespace kestrel::similar
