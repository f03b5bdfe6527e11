/*
 * Builds lineups and club summaries from a player table. bestEleven cuts the pool to each slot's
 * 11 best by slotPoints and negates the points into a cost matrix for assign, the Hungarian
 * solver; it then fills the depth chart and the bench from the players left over. rowsNamed and
 * rowsPassing produce pools. rowsNamed falls back from exact text to case-insensitive text to the
 * shared name matcher, and otherwise throws an error that quotes closestNames. clubSummaries
 * groups rows by club and runs bestEleven on each. sortClubs orders the summaries, and resultTable
 * and clubTable copy a lineup or summaries into new PlayerTables through a RowBuilder, one commit
 * per row.
 */
#include "Lineup.h"

#include "playertable/NameMatch.h"

#include "playertable/FilterExpression.h"
#include "similar/Similarity.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <numeric>

namespace kestrel::lineup {

namespace {

// Slot k takes the index of the k-th name in positionNames(), found by exact, case-sensitive text.
Formation named(const char *name, std::initializer_list<const char *> positions)
{
    Formation f;
    f.name = QString::fromLatin1(name);
    int k = 0;
    for (const char *p : positions) {
        const auto &names = positionNames();
        f.positions[size_t(k++)] = int(std::find(names.begin(), names.end(), QString::fromLatin1(p)) - names.begin());
    }
    return f;
}

// Hungarian method (shortest augmenting paths with potentials) for an n x m cost matrix, n <= m,
// minimising: returns for each row its column.
std::vector<int> assign(const std::vector<std::vector<qint64>> &cost)
{
    // Rows and columns are counted from 1 below, with index 0 a virtual start, so an empty matrix
    // gives n = m = 0 and an empty result. Every row must have m entries, and n must not exceed m.
    const int n = int(cost.size());
    const int m = n ? int(cost[0].size()) : 0;
    // A quarter of the maximum leaves room for adding potentials and costs to inf without
    // overflow.
    constexpr qint64 inf = std::numeric_limits<qint64>::max() / 4;
    // u and v are the row and column potentials. p[j] is the row holding column j (0 means free),
    // and way[j] is the column before j on the current search path.
    std::vector<qint64> u(size_t(n + 1), 0), v(size_t(m + 1), 0);
    std::vector<int> p(size_t(m + 1), 0), way(size_t(m + 1), 0);
    // Rows join one at a time; p[0] = i puts the new row on the virtual column 0, which is the
    // root of its search.
    for (int i = 1; i <= n; ++i) {
        p[0] = i;
        int j0 = 0;
        // minv[j] is the least reduced cost found so far to reach column j; used marks the columns
        // already in the search tree.
        std::vector<qint64> minv(size_t(m + 1), inf);
        std::vector<char> used(size_t(m + 1), 0);
        do {
            used[size_t(j0)] = 1;
            const int i0 = p[size_t(j0)];
            qint64 delta = inf;
            int j1 = 0;
            for (int j = 1; j <= m; ++j) {
                if (used[size_t(j)])
                    continue;
                // This is the reduced cost cost - u - v from the row at j0; a smaller one records
                // j0 as the way into j.
                const qint64 cur = cost[size_t(i0 - 1)][size_t(j - 1)] - u[size_t(i0)] - v[size_t(j)];
                if (cur < minv[size_t(j)]) {
                    minv[size_t(j)] = cur;
                    way[size_t(j)] = j0;
                }
                if (minv[size_t(j)] < delta) {
                    delta = minv[size_t(j)];
                    j1 = j;
                }
            }
            // Shifting the potentials by delta keeps reduced costs non-negative along the tree and
            // makes the cheapest column j1 tight, ready to be added next.
            for (int j = 0; j <= m; ++j) {
                if (used[size_t(j)]) {
                    u[size_t(p[size_t(j)])] += delta;
                    v[size_t(j)] -= delta;
                } else {
                    minv[size_t(j)] -= delta;
                }
            }
            j0 = j1;
        } while (p[size_t(j0)] != 0);
        // Walking back along way moves every row on the path one column on, so the new row gets a
        // column and each earlier row keeps one.
        do {
            const int j1 = way[size_t(j0)];
            p[size_t(j0)] = p[size_t(j1)];
            j0 = j1;
        } while (j0);
    }
    // Worked case: cost {{1, 2}, {3, 1}} gives row 0 column 0 and row 1 column 1, for a total of
    // 2. With n <= m every row ends with a column.
    std::vector<int> columnOf(size_t(n), -1);
    for (int j = 1; j <= m; ++j)
        if (p[size_t(j)])
            columnOf[size_t(p[size_t(j)] - 1)] = j - 1;
    return columnOf;
}

} // namespace

// Built once, on first use, as a function-local static.
const std::vector<Formation> &formations()
{
    static const std::vector<Formation> all = {
        named("4-4-2", {"GK", "DL", "DC", "DC", "DR", "ML", "MC", "MC", "MR", "ST", "ST"}),
        named("4-3-3", {"GK", "DL", "DC", "DC", "DR", "MC", "MC", "MC", "FL", "FR", "ST"}),
        named("4-2-3-1", {"GK", "DL", "DC", "DC", "DR", "DM", "DM", "FL", "AM", "FR", "ST"}),
        named("4-1-4-1", {"GK", "DL", "DC", "DC", "DR", "DM", "ML", "MC", "MC", "MR", "ST"}),
        named("3-5-2", {"GK", "DC", "DC", "DC", "WL", "MC", "MC", "WR", "AM", "ST", "ST"}),
        named("3-4-3", {"GK", "DC", "DC", "DC", "ML", "MC", "MC", "MR", "FL", "ST", "FR"}),
        named("5-3-2", {"GK", "WL", "DC", "DC", "DC", "WR", "MC", "MC", "MC", "ST", "ST"}),
    };
    return all;
}

Formation parseFormation(const QString &text)
{
    // A named formation is matched exactly after trimming; names gathers the known names for the
    // error message.
    const QString t = text.trimmed();
    QStringList names;
    for (const Formation &f : formations()) {
        if (f.name == t)
            return f;
        names << f.name;
    }
    // Anything else must be 11 comma-separated positions. For example, "4-4-3" gives one part and
    // throws, listing the named formations.
    const QStringList parts = t.split(u',');
    if (parts.size() != 11)
        throw LineupError(QStringLiteral("unknown formation \"%1\" (%2, or 11 position names separated by commas)")
                              .arg(text, names.join(QStringLiteral(", "))));
    Formation f;
    QStringList canonical;
    const auto &positions = positionNames();
    for (int k = 0; k < 11; ++k) {
        // Each part matches a position name in any case, and the formation's name is rebuilt from
        // the canonical spellings, so " gk, dl, …" becomes "GK,DL,…".
        const QString p = parts[k].trimmed();
        const auto it = std::find_if(positions.begin(), positions.end(),
                                     [&](const QString &n) { return n.compare(p, Qt::CaseInsensitive) == 0; });
        if (it == positions.end())
            throw LineupError(QStringLiteral("formation \"%1\": unknown position \"%2\" (%3)")
                                  .arg(text, p, QStringList(positions.begin(), positions.end()).join(u' ')));
        f.positions[size_t(k)] = int(it - positions.begin());
        canonical << *it;
    }
    f.name = canonical.join(u',');
    return f;
}

// For example, 1450.4 gives "1450.40".
QString scoreText(double score)
{
    return QString::number(score, 'f', 2);
}

Lineup bestEleven(const PlayerTable &table, const std::vector<int> &pool, const Formation &formation)
{
    Lineup lineup;
    lineup.formation = formation;
    // A column the table lacks (no ints or bytes) counts as 0, so such a player scores 0 in that
    // slot. Otherwise, CA 150 with rating 18 gives 2700 points, a score of 135.00.
    const ColumnData ca = table.columnData(field::CA);
    std::array<ColumnData, 11> rating;
    for (int s = 0; s < 11; ++s)
        rating[size_t(s)] = table.columnData(field::FirstPosition + formation.positions[size_t(s)]);
    auto ratingOf = [&](int s, int row) { return rating[size_t(s)].bytes ? int(rating[size_t(s)].bytes[row]) : 0; };
    auto points = [&](int s, int row) { return slotPoints(ca.ints ? ca.ints[row] : 0, ratingOf(s, row)); };
    // Ties go to the earlier pool entry, so the result does not depend on the sort's whims.
    auto better = [&](int s) {
        // The slot is captured by value, so each comparator stays tied to its own slot.
        return [&, s](int a, int b) {
            const qint64 pa = points(s, pool[size_t(a)]), pb = points(s, pool[size_t(b)]);
            return pa != pb ? pa > pb : a < b;
        };
    };

    // The cut: each slot's best 11 of the pool (pool indices).
    std::vector<int> cut;
    {
        // idx is refilled with iota for each slot, because nth_element leaves it permuted.
        std::vector<int> idx(pool.size());
        std::vector<char> taken(pool.size(), 0);
        for (int s = 0; s < 11; ++s) {
            std::iota(idx.begin(), idx.end(), 0);
            const size_t keep = std::min<size_t>(11, idx.size());
            // With the (keep-1)-th element as the pivot, nth_element leaves the slot's keep best
            // pool indices at the front, in no order; keep is 0 only for an empty pool.
            std::nth_element(idx.begin(), idx.begin() + qsizetype(keep) - (keep ? 1 : 0), idx.end(), better(s));
            // taken puts a player in the cut only once, even when he is among the best of several
            // slots, so the cut holds at most 121 entries.
            for (size_t i = 0; i < keep; ++i)
                if (!taken[size_t(idx[i])]) {
                    taken[size_t(idx[i])] = 1;
                    cut.push_back(idx[i]);
                }
        }
        // Sorting into pool order means the cost matrix columns, and assign's tie-breaking, do not
        // depend on which slot brought a player in.
        std::sort(cut.begin(), cut.end());
    }

    std::vector<int> slotPlayer(11, -1);   // pool index per slot
    const int m = int(cut.size());
    // A pool of 11 or more leaves at least 11 in the cut. Slots then become the rows (n = 11 <=
    // m), as assign needs, and each slot gets a player. Points are negated because assign
    // minimises.
    if (m >= 11) {
        std::vector<std::vector<qint64>> cost(11, std::vector<qint64>(size_t(m)));
        for (int s = 0; s < 11; ++s)
            for (int j = 0; j < m; ++j)
                cost[size_t(s)][size_t(j)] = -points(s, pool[size_t(cut[size_t(j)])]);
        const std::vector<int> col = assign(cost);
        for (int s = 0; s < 11; ++s)
            slotPlayer[size_t(s)] = cut[size_t(col[size_t(s)])];
    } else if (m > 0) {
        // With fewer than 11 players, players become the rows and slots the columns, so each
        // player gets a slot and the 11 - m slots left over keep -1.
        std::vector<std::vector<qint64>> cost(size_t(m), std::vector<qint64>(11));
        for (int j = 0; j < m; ++j)
            for (int s = 0; s < 11; ++s)
                cost[size_t(j)][size_t(s)] = -points(s, pool[size_t(cut[size_t(j)])]);
        const std::vector<int> col = assign(cost);
        for (int j = 0; j < m; ++j)
            slotPlayer[size_t(col[size_t(j)])] = cut[size_t(j)];
    }

    std::vector<char> inEleven(pool.size(), 0);
    // The eleven are pushed in slot order, skipping unfilled slots, and their points are summed
    // into the total.
    for (int s = 0; s < 11; ++s) {
        const int i = slotPlayer[size_t(s)];
        if (i < 0)
            continue;
        inEleven[size_t(i)] = 1;
        const int row = pool[size_t(i)];
        lineup.eleven.push_back({s, row, ratingOf(s, row), points(s, row)});
        lineup.points += points(s, row);
    }

    // Depth and bench from the rest of the pool.
    std::vector<Pick> rest;
    for (size_t i = 0; i < pool.size(); ++i) {
        if (inEleven[i])
            continue;
        const int row = pool[i];
        // best is the player's own best slot, the first slot on equal points because the test is
        // strict; it decides his bench place.
        Pick best;
        for (int s = 0; s < 11; ++s) {
            const qint64 p = points(s, row);
            if (best.slot < 0 || p > best.points)
                best = {s, row, ratingOf(s, row), p};
            // Each slot's depth pick starts as row -1 and is replaced only by strictly more
            // points, so ties keep the earlier pool entry.
            Pick &d = lineup.depth[size_t(s)];
            if (d.row < 0 || p > d.points)
                d = {s, row, ratingOf(s, row), p};
        }
        rest.push_back(best);
    }
    // The bench is the top seven by best-slot points, ties going to the lower table row; fewer
    // players left means a shorter bench.
    const size_t benchSize = std::min<size_t>(7, rest.size());
    std::partial_sort(rest.begin(), rest.begin() + qsizetype(benchSize), rest.end(), [&](const Pick &a, const Pick &b) {
        return a.points != b.points ? a.points > b.points : a.row < b.row;
    });
    lineup.bench.assign(rest.begin(), rest.begin() + qsizetype(benchSize));
    return lineup;
}

std::vector<int> rowsNamed(const PlayerTable &table, int field, const QString &name)
{
    // Three passes over every row: exact text, then case-insensitive text, then the name matcher
    // on the distinct values.
    const ColumnData c = table.columnData(field);
    const int rows = table.rowCount();
    std::vector<int> out;
    for (int r = 0; r < rows; ++r)
        if (c.text(r) == name)
            out.push_back(r);
    if (!out.empty())
        return out;
    for (int r = 0; r < rows; ++r)
        if (c.text(r).compare(name, Qt::CaseInsensitive) == 0)
            out.push_back(r);
    if (!out.empty())
        return out;
    // seen keeps one entry per distinct value, so values lists each value once, in table order.
    QHash<QStringView, int> seen;
    QStringList values;
    for (int r = 0; r < rows; ++r)
        if (!seen.contains(c.text(r))) {
            seen.insert(c.text(r), r);
            values << c.text(r).toString();
        }
    const QString what = field == field::Nation ? QStringLiteral("nation") : QStringLiteral("club");
    // Then the one name matcher (case, accents, full width, pinyin): one name found is taken.
    const NameQuery query(name);
    QStringList found;
    for (const QString &value : values)
        if (NameKeys(value).matches(query))
            found << value;
    // One match recurses with that exact value, which the first pass then finds.
    if (found.size() == 1)
        return rowsNamed(table, field, found.first());
    // Several matches throw, naming at most ten of them, sorted, with ", ..." added when there are
    // more.
    if (found.size() > 1) {
        found.sort();
        throw LineupError(QStringLiteral("\"%1\" names %2 %3s: %4; give one of them")
                              .arg(name)
                              .arg(found.size())
                              .arg(what, found.mid(0, 10).join(QStringLiteral(", "))
                                             + (found.size() > 10 ? QStringLiteral(", ...") : QString())));
    }
    // No match at all throws, adding up to three closest values when closestNames finds any.
    const QStringList closest = closestNames(values, name);
    throw LineupError(QStringLiteral("no %1 named \"%2\" in the save%3")
                          .arg(what, name,
                               closest.isEmpty() ? QString()
                                                 : QStringLiteral("; the closest: ") + closest.join(QStringLiteral(", "))));
}

std::vector<int> rowsPassing(const PlayerTable &table, const QString &filter)
{
    const auto expression = FilterExpression::parse(filter);
    // Starts from all rows in table order; the expression narrows the vector in place, so the
    // result keeps that order.
    std::vector<int> rows(size_t(table.rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    expression->narrow(rows, table.columnLookup());
    return rows;
}

QStringList closestNames(const QStringList &values, const QString &name, int count)
{
    // The edit distance of the names as case-folded, as the field suggestions count it; the
    // typed name compared by its start (kSuggestionLength).
    const QString folded = name.toCaseFolded();
    const QStringView wanted = QStringView(folded).first(std::min(folded.size(), kSuggestionLength));
    // The `count` closest so far, nearest first, ties in the order of `values`.
    std::vector<std::pair<int, qsizetype>> kept;
    // A count of 0 or less returns an empty list.
    for (qsizetype i = 0; i < values.size() && count > 0; ++i) {
        // Once `count` are kept, a value must come nearer than the last of them.
        const bool full = kept.size() == size_t(count);
        // If the worst kept name is already at distance 0, nothing can come nearer, so the scan
        // stops.
        if (full && kept.back().first == 0)
            break;
        // editDistance may give up beyond limit; a result over it means the value is not nearer
        // than the kept ones.
        const int limit = full ? kept.back().first - 1 : std::numeric_limits<int>::max() - 1;
        const int d = editDistance(wanted, values[i].toCaseFolded(), limit);
        if (d > limit)
            continue;
        // upper_bound places d after equal distances, keeping ties in the order of values. With
        // count 3 and kept distances 1, 2, 2, a value at 1 (limit 1) goes in after the 1, and the
        // last 2 is dropped.
        const auto at = std::upper_bound(kept.begin(), kept.end(), d,
                                         [](int distance, const auto &k) { return distance < k.first; });
        kept.insert(at, {d, i});
        if (kept.size() > size_t(count))
            kept.pop_back();
    }
    QStringList out;
    for (const auto &k : kept)
        out << values[k.second];
    return out;
}

const std::vector<FieldDef> &resultFields()
{
    static const std::vector<FieldDef> fields = [] {
        // The player fields come first, so Slot, Rating and Score land at kFieldCount, +1 and +2,
        // as lfield names them.
        std::vector<FieldDef> f(playerFields().begin(), playerFields().end());
        f.push_back({QStringLiteral("Slot"), FieldType::Text, 4, false});
        f.push_back({QStringLiteral("Rating"), FieldType::Integer, 0, false});
        f.push_back({QStringLiteral("Score"), FieldType::Text, 12, false, 2});
        return f;
    }();
    return fields;
}

std::unique_ptr<PlayerTable> resultTable(const PlayerTable &table, const Lineup &lineup, bool bench)
{
    auto result = std::make_unique<PlayerTable>(resultFields());
    result->create();
    PlayerTable::RowBuilder builder(*result);
    // Each row copies the first kFieldCount fields of the source row, then sets the three lineup
    // fields; commit ends the row.
    auto add = [&](const Pick &p, const QString &slot) {
        builder.copyFields(table, p.row, kFieldCount);
        builder.setText(lfield::Slot, slot);
        builder.setInt(lfield::Rating, p.rating);
        builder.setText(lfield::Score, scoreText(p.score()));
        builder.commit();
    };
    for (const Pick &p : lineup.eleven)
        add(p, positionNames()[size_t(lineup.formation.positions[size_t(p.slot)])]);
    if (bench)
        for (const Pick &p : lineup.bench)
            add(p, QStringLiteral("SUB"));
    return result;
}

std::vector<ClubSummary> clubSummaries(const PlayerTable &table, const std::vector<int> &rows, const Formation &formation,
                                       WorkSteps *steps)
{
    const ColumnData club = table.columnData(field::Club);
    const ColumnData age = table.columnData(field::Age);
    const ColumnData ca = table.columnData(field::CA);
    const ColumnData pa = table.columnData(field::PA);
    // index maps a club name to its entry in out, and members, kept parallel to out, collects that
    // club's rows.
    QHash<QStringView, int> index;
    std::vector<std::vector<int>> members;
    std::vector<ClubSummary> out;
    for (int r : rows) {
        const QStringView name = club.text(r);
        // Rows whose club is "None" join no entry.
        if (name == u"None")
            continue;
        auto it = index.find(name);
        if (it == index.end()) {
            it = index.insert(name, int(out.size()));
            out.push_back({});
            out.back().club = name.toString();
            members.emplace_back();
        }
        members[size_t(*it)].push_back(r);
    }
    // The phase is announced once the club count is known, and each club counts as one step.
    if (steps)
        steps->phase(QStringLiteral("计算俱乐部"), qint64(out.size()));
    for (size_t k = 0; k < out.size(); ++k) {
        if (steps)
            steps->stepOrStop(qint64(k));
        ClubSummary &s = out[k];
        const std::vector<int> &m = members[k];
        s.players = int(m.size());
        qint64 ages = 0, abilities = 0;
        for (int r : m) {
            ages += age.ints[r];
            abilities += ca.ints[r];
            // The young pick needs Age <= 21. Strict comparisons on PA, then CA, leave ties with
            // the row seen first.
            if (age.ints[r] <= kYoungAge) {
                if (s.youngRow < 0 || pa.ints[r] > pa.ints[s.youngRow] ||
                    (pa.ints[r] == pa.ints[s.youngRow] && ca.ints[r] > ca.ints[s.youngRow]))
                    s.youngRow = r;
            }
        }
        if (s.youngRow >= 0) {
            s.youngName = table.textValue(s.youngRow, field::Name);
            s.youngPA = pa.ints[s.youngRow];
        }
        // Every entry has at least the row that created it, so m is never empty here.
        s.meanAge = double(ages) / double(m.size());
        s.meanCA = double(abilities) / double(m.size());
        // The club's eleven uses only the club's own rows as the pool.
        s.elevenPoints = bestEleven(table, m, formation).points;
    }
    return out;
}

const std::vector<FieldDef> &clubFields()
{
    // The fields are listed in the order of the cfield constants, which clubTable and sortClubs
    // use as column indices.
    static const std::vector<FieldDef> fields = {
        {QStringLiteral("Club"), FieldType::Text, 40, false},
        {QStringLiteral("Players"), FieldType::Integer, 0, false},
        {QStringLiteral("MeanAge"), FieldType::Text, 8, false, 1},
        {QStringLiteral("MeanCA"), FieldType::Text, 8, false, 1},
        {QStringLiteral("Eleven"), FieldType::Text, 12, false, 2},
        {QStringLiteral("BestU21"), FieldType::Text, 24, false},
        {QStringLiteral("BestU21PA"), FieldType::Integer, 0, false},
    };
    return fields;
}

void sortClubs(std::vector<ClubSummary> &clubs, const std::vector<ClubSortKey> &keys)
{
    // The sort is stable, and each key compares three-way (-1, 0, 1): the first key that differs
    // decides, and descending flips it. With the key Eleven descending, 2700 points comes before
    // 2500; clubs equal on all keys fall back to club name ascending.
    std::stable_sort(clubs.begin(), clubs.end(), [&keys](const ClubSummary &a, const ClubSummary &b) {
        for (const ClubSortKey &k : keys) {
            // A key whose field matches none of the cases leaves c at 0, so it never decides.
            int c = 0;
            switch (k.field) {
            case cfield::Club: c = a.club.compare(b.club); break;
            case cfield::Players: c = (a.players > b.players) - (a.players < b.players); break;
            case cfield::MeanAge: c = (a.meanAge > b.meanAge) - (a.meanAge < b.meanAge); break;
            case cfield::MeanCA: c = (a.meanCA > b.meanCA) - (a.meanCA < b.meanCA); break;
            case cfield::Eleven: c = (a.elevenPoints > b.elevenPoints) - (a.elevenPoints < b.elevenPoints); break;
            case cfield::BestU21: c = a.youngName.compare(b.youngName); break;
            case cfield::BestU21PA: c = (a.youngPA > b.youngPA) - (a.youngPA < b.youngPA); break;
            }
            if (c != 0)
                return k.descending ? c > 0 : c < 0;
        }
        return a.club.compare(b.club) < 0;
    });
}

std::unique_ptr<PlayerTable> clubTable(const PlayerTable &, const std::vector<ClubSummary> &clubs)
{
    // The source table is not used; each summary becomes one row, in the given order.
    auto result = std::make_unique<PlayerTable>(clubFields());
    result->create();
    PlayerTable::RowBuilder builder(*result);
    for (const ClubSummary &s : clubs) {
        builder.setText(cfield::Club, s.club);
        builder.setInt(cfield::Players, s.players);
        builder.setText(cfield::MeanAge, QString::number(s.meanAge, 'f', 1));
        builder.setText(cfield::MeanCA, QString::number(s.meanCA, 'f', 1));
        // Eleven is shown as a score, which is the points divided by 20.
        builder.setText(cfield::Eleven, scoreText(pointsToScore(s.elevenPoints)));
        // With no young player, the two BestU21 cells are left unset.
        if (s.youngRow >= 0) {
            builder.setText(cfield::BestU21, s.youngName);
            builder.setInt(cfield::BestU21PA, s.youngPA);
        }
        builder.commit();
    }
    return result;
}

} // namespace kestrel::lineup
