// Similarity against a brute-force computation written straight from the definition.
#include "similar/Similarity.h"
#include "playertable/TableFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace kestrel;
using namespace kestrel::similar;
using kestrel::testing::plainRow;

namespace {

// One expected match: the table row, its distance to the target and the UID that breaks ties.
struct Brute
{
    int row;
    double distance;
    int uid;
};

// z = (v - mean) / sd over all rows (population), values of deviation 0 left out, Euclidean
// distance, ascending distance then UID, the target left out, then the filter's rows kept.
std::vector<Brute> bruteForce(const PlayerTable &t, int target, Basis basis, const std::vector<bool> &keep,
                              int *used = nullptr)
{
    const int rows = t.rowCount();
    // z[r] holds row r's standardised values in basis order, only for the fields that vary.
    std::vector<std::vector<double>> z(static_cast<size_t>(rows));
    int n = 0;
    for (int f : basisFields(basis)) {
        double mean = 0;
        for (int r = 0; r < rows; ++r)
            mean += t.intValue(r, f);
        mean /= rows;
        double var = 0;
        for (int r = 0; r < rows; ++r)
            var += (t.intValue(r, f) - mean) * (t.intValue(r, f) - mean);
        // The deviation is population-based, dividing by rows and not by rows - 1.
        const double sd = std::sqrt(var / rows);
        // Fields with no spread are skipped, so n counts the values actually compared and must
        // equal Spread::valueCount.
        if (sd == 0)
            continue;
        ++n;
        for (int r = 0; r < rows; ++r)
            z[size_t(r)].push_back((t.intValue(r, f) - mean) / sd);
    }
    if (used)
        *used = n;
    std::vector<Brute> out;
    for (int r = 0; r < rows; ++r) {
        // z was computed over every row before this check, so the filter narrows the candidates
        // but never changes the spread.
        if (r == target || !keep[size_t(r)])
            continue;
        double s = 0;
        for (int k = 0; k < n; ++k)
            s += (z[size_t(r)][size_t(k)] - z[size_t(target)][size_t(k)]) *
                 (z[size_t(r)][size_t(k)] - z[size_t(target)][size_t(k)]);
        out.push_back({r, std::sqrt(s), t.intValue(r, field::UID)});
    }
    std::sort(out.begin(), out.end(), [](const Brute &a, const Brute &b) {
        // Distances within 1e-9 count as equal, so rounding noise cannot split exact copies, which
        // then order by UID.
        if (std::abs(a.distance - b.distance) > 1e-9)
            return a.distance < b.distance;
        return a.uid < b.uid;
    });
    return out;
}

// 60 players with random attributes and ratings, 传中 the same for all (deviation 0), and rows
// 50..53 copies of row 7 under smaller and larger UIDs (exact ties).
void fillTable(PlayerTable &t)
{
    t.create();
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> value(1, 20), age(16, 35);
    std::vector<RowValues> rows;
    for (int i = 0; i < 60; ++i) {
        // 37 and 60 share no factor, so (i * 37) % 60 takes each of 0 to 59 once. That gives 60
        // distinct UIDs from 1000 to 1059, out of row order.
        RowValues row = plainRow(1000 + ((i * 37) % 60));   // UIDs not in row order
        row[field::Name] = QStringLiteral("Player %1").arg(i);
        row[field::Age] = qint64(age(rng));
        row[field::CA] = qint64(100 + i);
        // This covers the attributes and the 15 position ratings.
        for (int f = field::FirstAttribute; f < field::FirstPosition + 15; ++f)
            row[f] = qint64(value(rng));
        // The first attribute, 传中, is overwritten to 10 in every row, giving it zero deviation.
        row[field::FirstAttribute] = qint64(10);
        rows.push_back(row);
    }
    for (int i = 50; i < 54; ++i) {
        RowValues copy = rows[7];
        // Odd rows 51 and 53 get UIDs 5051 and 5053, and even rows 50 and 52 get 60 and 62. Row 7
        // itself has UID 1019, so two copies sort before it and two after.
        copy[field::UID] = qint64(i % 2 ? 5000 + i : 10 + i);
        copy[field::Name] = QStringLiteral("Copy %1").arg(i);
        rows[size_t(i)] = copy;
    }
    for (const RowValues &r : rows)
        t.appendRow(r);
}

// Marks which rows pass the filter by filtering the table, reading its record rows and switching
// filtering off again.
std::vector<bool> passing(const PlayerTable &t, const QString &filter)
{
    PlayerTable &table = const_cast<PlayerTable &>(t);
    table.setFilterText(filter);
    table.setFiltered(true);
    std::vector<bool> keep(size_t(t.rowCount()), false);
    for (int r : t.records())
        keep[size_t(r)] = true;
    table.setFiltered(false);
    return keep;
}

} // namespace

TEST(Similarity, RanksAsTheBruteForceDoesForEveryBasisAndFilter)
{
    PlayerTable t;
    fillTable(t);
    struct Case
    {
        Basis basis;
        int target;
        QString filter;
        int expectedValues;
    };
    const std::vector<Case> cases = {
        {Basis::Attributes, 3, {}, 33},          // 传中 never varies: left out
        {Basis::Positions, 3, {}, 15},
        {Basis::Both, 7, {}, 48},                // row 7 and its four copies: distance 0, by UID
        {Basis::Both, 12, QStringLiteral("Age <= 23 and CA >= 110"), 48},
        {Basis::Attributes, 50, QStringLiteral("Age > 30"), 33},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter.toStdString() + " target " + std::to_string(c.target));
        // One Spread per case, built from the whole table for that basis.
        const Spread spread(t, c.basis);
        EXPECT_EQ(spread.valueCount(), c.expectedValues);
        int used = 0;
        const std::vector<Brute> expected =
            bruteForce(t, c.target, c.basis,
                       c.filter.isEmpty() ? std::vector<bool>(60, true) : passing(t, c.filter), &used);
        ASSERT_EQ(used, c.expectedValues);
        // A top of 0 returns every candidate, so the count matches the brute force exactly.
        const std::vector<Match> got = findSimilar(t, spread, {c.target, c.filter, 0});
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].row, expected[i].row) << "rank " << i;
            EXPECT_NEAR(got[i].distance, expected[i].distance, 1e-9);
            // Similarity is 100 / (1 + d / √n): 100 at distance 0, falling as the distance grows
            // relative to the number of values compared.
            EXPECT_NEAR(got[i].similarity, 100.0 / (1.0 + expected[i].distance / std::sqrt(double(used))), 1e-9);
        }
        // --top keeps the head of the same ranking.
        const std::vector<Match> top = findSimilar(t, spread, {c.target, c.filter, 5});
        ASSERT_EQ(top.size(), std::min<size_t>(5, expected.size()));
        for (size_t i = 0; i < top.size(); ++i)
            EXPECT_EQ(top[i].row, expected[i].row);
    }
}

TEST(Similarity, ExactTiesGoByAscendingUidAndTheTargetIsLeftOut)
{
    PlayerTable t;
    fillTable(t);
    const Spread spread(t, Basis::Both);
    // The top four from row 7 are exactly its four copies.
    const std::vector<Match> got = findSimilar(t, spread, {7, {}, 4});
    ASSERT_EQ(got.size(), 4u);
    std::vector<int> uids;
    for (const Match &m : got) {
        EXPECT_NE(m.row, 7);
        EXPECT_EQ(m.distance, 0.0);
        EXPECT_EQ(similarityText(m.similarity), QStringLiteral("100.0"));
        uids.push_back(t.intValue(m.row, field::UID));
    }
    // The copies come in ascending UID order, and row 7's own UID 1019 is absent.
    EXPECT_EQ(uids, (std::vector<int>{60, 62, 5051, 5053}));
}

TEST(Similarity, TheFilterPicksCandidatesButTheSpreadIsTheWholeTable)
{
    // Three rows; the filter keeps rows 1 and 2. Over all rows 头球 varies (0, 2, 4: sd 1.633);
    // over the two kept rows alone it would be (2, 4: sd 1). Distances must use the first.
    PlayerTable t;
    t.create();
    for (int i = 0; i < 3; ++i) {
        RowValues row = plainRow(i + 1);
        row[field::Age] = qint64(20 + i);
        row[22] = qint64(2 * i);   // 头球
        t.appendRow(row);
    }
    const Spread spread(t, Basis::Attributes);
    ASSERT_EQ(spread.valueCount(), 1);
    // Values 0, 2, 4 have mean 2 and population variance 8/3.
    EXPECT_NEAR(spread.deviation(0), std::sqrt(8.0 / 3.0), 1e-12);
    const std::vector<Match> got = findSimilar(t, spread, {1, QStringLiteral("Age >= 21"), 0});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].row, 2);
    // Row 1 has 2 and row 2 has 4, so d = 2 / 1.633 = 1.2247, written "1.225". Similarity is 100 /
    // 2.2247 = 44.95, written "44.9". Row 0 fails Age >= 21.
    EXPECT_NEAR(got[0].distance, 2.0 / std::sqrt(8.0 / 3.0), 1e-12);
    EXPECT_EQ(distanceText(got[0].distance), QStringLiteral("1.225"));
    EXPECT_EQ(similarityText(got[0].similarity), QStringLiteral("44.9"));
    // A malformed filter throws FilterError. Target row 3 in a three-row table throws TableError.
    EXPECT_THROW(findSimilar(t, spread, {1, QStringLiteral("Age >="), 0}), FilterError);
    EXPECT_THROW(findSimilar(t, spread, {3, {}, 0}), TableError);
}

TEST(Similarity, DifferencesAreTheThreeFurthestAboveAndBelowInStandardUnits)
{
    // 射门 varies widely, 头球 narrowly: +2 in 头球 is further than +4 in 射门.
    PlayerTable t;
    t.create();
    const std::vector<std::vector<int>> values = {
        // 传中 带球 抢断 射门 远射 头球
        {10, 10, 10, 10, 10, 10},
        {14, 12, 11, 14, 6, 12},
        {6, 8, 9, 1, 14, 9},
        {10, 10, 10, 19, 10, 10},
    };
    for (int i = 0; i < 4; ++i) {
        RowValues row = plainRow(i + 1);
        for (int k = 0; k < 6; ++k)
            row[field::FirstAttribute + k] = qint64(values[size_t(i)][size_t(k)]);
        t.appendRow(row);
    }
    // Row 1 against row 0: 传中 +4 (sd 2.83), 带球 +2 (sd 1.41) and 抢断 +1 (sd 0.71) each come to z
    // 1.41. 射门 +4 of sd 6.6 is 0.61 and 头球 +2 of sd 1.09 is 1.84. 远射 -4 is the only one below.
    const Spread spread(t, Basis::Attributes);
    const std::vector<Match> got = findSimilar(t, spread, {0, {}, 0});
    const auto it = std::find_if(got.begin(), got.end(), [](const Match &m) { return m.row == 1; });
    ASSERT_NE(it, got.end());
    std::vector<int> above, below;
    for (const Difference &d : it->above) {
        EXPECT_GT(d.z, 0);
        above.push_back(d.field);
    }
    for (const Difference &d : it->below)
        below.push_back(d.field);
    ASSERT_EQ(above.size(), 3u);   // five values above: 射门 (+4 of a wide spread) is the least
    EXPECT_EQ(above[0], field::FirstAttribute + 5);   // 头球 +2 of a narrow spread is the most
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0], field::FirstAttribute + 4);
    for (size_t i = 1; i < it->above.size(); ++i)
        EXPECT_GE(it->above[i - 1].z, it->above[i].z);
    EXPECT_EQ(std::find(above.begin(), above.end(), field::FirstAttribute + 3), above.end());
    // The text gives the name, the signed raw difference and the two values, with the target's
    // value first.
    EXPECT_TRUE(differencesText(t, it->below).startsWith(QStringLiteral("远射 -4 (10→6)")));
}

TEST(Similarity, FindPlayerByUidThenExactNameThenWithoutCase)
{
    PlayerTable t;
    t.create();
    const std::vector<std::pair<int, QString>> people = {
        {5, QStringLiteral("Ann Lee")}, {6, QStringLiteral("ann lee")}, {7, QStringLiteral("Bo Ma")},
        {8, QStringLiteral("Bo Ma")}, {9, QStringLiteral("42")}};
    for (const auto &[uid, name] : people) {
        RowValues row = plainRow(uid);
        row[field::Name] = name;
        t.appendRow(row);
    }
    // Text naming an existing UID takes that row alone.
    EXPECT_EQ(findPlayer(t, QStringLiteral("7")), (std::vector<int>{2}));
    EXPECT_EQ(findPlayer(t, QStringLiteral("Ann Lee")), (std::vector<int>{0}));
    // No name equals "ANN LEE" exactly, so the caseless match finds both spellings. "Ann Lee"
    // above matched exactly and found only row 0.
    EXPECT_EQ(findPlayer(t, QStringLiteral("ANN LEE")), (std::vector<int>{0, 1}));
    // Duplicate names are all returned, in row order.
    EXPECT_EQ(findPlayer(t, QStringLiteral("Bo Ma")), (std::vector<int>{2, 3}));
    EXPECT_EQ(findPlayer(t, QStringLiteral("42")), (std::vector<int>{4}));   // no UID 42: a name
    EXPECT_TRUE(findPlayer(t, QStringLiteral("Nobody")).empty());
}

TEST(Similarity, ResultTableKeepsRankOrderAndWritesTheDecimals)
{
    PlayerTable t;
    fillTable(t);
    const Spread spread(t, Basis::Both);
    const std::vector<Match> got = findSimilar(t, spread, {12, {}, 10});
    const auto result = resultTable(t, got);
    ASSERT_EQ(result->rowCount(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(result->intValue(i, field::UID), t.intValue(got[size_t(i)].row, field::UID));
        EXPECT_EQ(result->textValue(i, sfield::Distance), distanceText(got[size_t(i)].distance));
        // Distances are written with three decimals and similarities with one.
        EXPECT_EQ(result->textValue(i, sfield::Distance).section(u'.', 1).size(), 3);
        EXPECT_EQ(result->textValue(i, sfield::Similarity).section(u'.', 1).size(), 1);
    }
}
