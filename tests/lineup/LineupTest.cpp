// The best eleven against an exhaustive search, the bench and depth, pools by name, the clubs table.
#include "lineup/Lineup.h"
#include "playertable/TableFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace kestrel;
using namespace kestrel::lineup;
using kestrel::testing::plainRow;

namespace {

// The greatest total over every way of putting distinct players of the pool in the positions (a slot
// may stay empty), by dynamic programming over the set of players used: exhaustive, not clever.
qint64 exhaustiveBest(const PlayerTable &t, const std::vector<int> &pool, const Formation &f)
{
    const int n = int(pool.size());
    // best[mask] is the highest total over the slots done so far using exactly the players in
    // mask, with -1 meaning unreachable. There are 2^n entries: 65536 for the 16-player pools used
    // here.
    std::vector<qint64> best(size_t(1) << n, -1);   // after the positions so far, by players used
    best[0] = 0;
    for (int s = 0; s < 11; ++s) {
        // Starting next as a copy of best lets each slot stay empty, which matters when the pool
        // has fewer than 11 players.
        std::vector<qint64> next = best;   // the slot left empty
        for (size_t mask = 0; mask < best.size(); ++mask) {
            if (best[mask] < 0)
                continue;
            for (int p = 0; p < n; ++p) {
                if (mask & (size_t(1) << p))
                    continue;
                const int row = pool[size_t(p)];
                // Player p takes slot s; the column is FirstPosition plus that slot's position
                // index.
                const qint64 v = best[mask] + slotPoints(t.intValue(row, field::CA),
                                                         t.intValue(row, field::FirstPosition + f.positions[size_t(s)]));
                next[mask | (size_t(1) << p)] = std::max(next[mask | (size_t(1) << p)], v);
            }
        }
        best = std::move(next);
    }
    // The maximum over every mask, because the best may use any number of players.
    return *std::max_element(best.begin(), best.end());
}

// Players good in several positions: each rated high in two or three random positions, low
// elsewhere, with ratings above 20 (clamped) and below 0 (count as 0) among them.
void fillRandom(PlayerTable &t, int players, unsigned seed)
{
    // The table is created empty, then filled; plainRow(100 + i) gives each row its own UID.
    t.create();
    std::mt19937 rng(seed);
    // pos spans the 15 position columns; low goes down to -3 and high up to 24, so both the zero
    // floor and the cap of 20 are exercised.
    std::uniform_int_distribution<int> pos(0, 14), low(-3, 8), high(12, 24), ca(60, 190);
    for (int i = 0; i < players; ++i) {
        RowValues row = plainRow(100 + i);
        row[field::Name] = QStringLiteral("P%1").arg(i);
        row[field::CA] = qint64(ca(rng));
        for (int p = 0; p < 15; ++p)
            row[field::FirstPosition + p] = qint64(low(rng));
        for (int k = 0; k < 3; ++k)
            row[field::FirstPosition + pos(rng)] = qint64(high(rng));
        t.appendRow(row);
    }
}

// Checks each pick: distinct, from the pool, its rating read from the table for its slot, and its
// points derived from CA and that rating. It also checks that picks are in slot order and that
// they sum to the lineup's points.
void expectValid(const PlayerTable &t, const Lineup &l, const std::vector<int> &pool)
{
    std::set<int> rows;
    qint64 sum = 0;
    for (const Pick &p : l.eleven) {
        EXPECT_TRUE(rows.insert(p.row).second) << "a player twice";
        EXPECT_NE(std::find(pool.begin(), pool.end(), p.row), pool.end());
        const int r = t.intValue(p.row, field::FirstPosition + l.formation.positions[size_t(p.slot)]);
        EXPECT_EQ(p.rating, r);
        EXPECT_EQ(p.points, slotPoints(t.intValue(p.row, field::CA), r));
        sum += p.points;
    }
    for (size_t i = 1; i < l.eleven.size(); ++i)
        EXPECT_LT(l.eleven[i - 1].slot, l.eleven[i].slot) << "positions in the formation's order";
    EXPECT_EQ(sum, l.points);
}

} // namespace

TEST(Lineup, MatchesExhaustiveSearchOnSmallPools)
{
    struct Case
    {
        int players;
        unsigned seed;
        const char *formation;
    };
    const std::vector<Case> cases = {
        {0, 1, "4-4-2"},   {1, 2, "4-3-3"},   {5, 3, "4-2-3-1"}, {10, 4, "3-5-2"},
        {11, 5, "4-1-4-1"}, {12, 6, "5-3-2"}, {14, 7, "3-4-3"},  {16, 8, "4-4-2"},
        {16, 9, "GK,ST,ST,ST,ST,ST,ST,ST,ST,ST,ST"},   // one position eleven times
        {15, 10, "4-3-3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.players) + " players, seed " + std::to_string(c.seed));
        PlayerTable t;
        // Three extra rows, 0 to 2, are kept out of the pool, so any pick of them fails the pool
        // check in expectValid.
        fillRandom(t, c.players + 3, c.seed);
        std::vector<int> pool;
        for (int r = 3; r < t.rowCount(); ++r)   // the pool is not the whole table
            pool.push_back(r);
        const Formation f = parseFormation(QString::fromLatin1(c.formation));
        const Lineup l = bestEleven(t, pool, f);
        // A pool of 11 or more fills every slot; a smaller pool places everyone, and 0 players
        // gives an empty eleven.
        EXPECT_EQ(int(l.eleven.size()), std::min(c.players, 11));
        expectValid(t, l, pool);
        EXPECT_EQ(l.points, exhaustiveBest(t, pool, f));
    }
}

TEST(Lineup, TheCutKeepsAPlayerWhoIsOnlyElevenDeepInHisBestSlot)
{
    // Twelve strikers who are fair keepers too, and one real keeper of low CA.
    PlayerTable t;
    t.create();
    for (int i = 0; i < 12; ++i) {
        RowValues row = plainRow(i + 1);
        // CA runs from 150 for row 0 down to 139 for row 11, so the eleventh striker (row 10) has
        // CA 140.
        row[field::CA] = qint64(150 - i);
        row[field::FirstPosition + 12] = qint64(20);   // ST
        row[field::FirstPosition + 0] = qint64(12);    // a fair keeper too
        t.appendRow(row);
    }
    RowValues keeper = plainRow(99);
    keeper[field::CA] = qint64(80);
    keeper[field::FirstPosition + 0] = qint64(20);
    t.appendRow(keeper);
    // The pool is all 13 rows: the twelve strikers and the keeper at row 12.
    const std::vector<int> pool = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Formation f = parseFormation(QStringLiteral("GK,ST,ST,ST,ST,ST,ST,ST,ST,ST,ST"));
    const Lineup l = bestEleven(t, pool, f);
    expectValid(t, l, pool);
    EXPECT_EQ(l.points, exhaustiveBest(t, pool, f));
    // At GK every striker (12 x 139..150) beats the keeper (20 x 80), so the keeper is cut; the
    // eleventh striker keeps goal (10 best up front + 12 x 140 beats 12 x 139 for the twelfth).
    EXPECT_EQ(l.eleven[0].row, 10);
}

TEST(Lineup, BenchIsTheSevenBestOfTheRestAndDepthEachSlotsNextBest)
{
    PlayerTable t;
    fillRandom(t, 30, 42);
    std::vector<int> pool(30);
    std::iota(pool.begin(), pool.end(), 0);
    const Formation f = parseFormation(QStringLiteral("4-4-2"));
    const Lineup l = bestEleven(t, pool, f);
    std::set<int> eleven;
    for (const Pick &p : l.eleven)
        eleven.insert(p.row);
    // A player's best points over the formation's eleven slots, never below 0.
    auto bestOf = [&](int row) {
        qint64 b = 0;
        for (int s = 0; s < 11; ++s)
            b = std::max(b, slotPoints(t.intValue(row, field::CA), t.intValue(row, field::FirstPosition + f.positions[size_t(s)])));
        return b;
    };
    std::vector<qint64> rest;
    for (int r : pool)
        if (!eleven.count(r))
            rest.push_back(bestOf(r));
    // The reverse iterators sort in descending order.
    std::sort(rest.rbegin(), rest.rend());
    ASSERT_EQ(l.bench.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        // Points are compared rather than rows, because equal points could come from different
        // players.
        EXPECT_EQ(l.bench[i].points, rest[i]);
        EXPECT_FALSE(eleven.count(l.bench[i].row));
    }
    // depth[s] must hold the best points for slot s among the players not in the eleven.
    for (int s = 0; s < 11; ++s) {
        qint64 b = -1;
        for (int r : pool)
            if (!eleven.count(r))
                b = std::max(b, slotPoints(t.intValue(r, field::CA), t.intValue(r, field::FirstPosition + f.positions[size_t(s)])));
        EXPECT_EQ(l.depth[size_t(s)].points, b);
        EXPECT_FALSE(eleven.count(l.depth[size_t(s)].row));
    }
    // Twelve players: a bench of one, every slot's depth is that one.
    const Lineup small = bestEleven(t, std::vector<int>(pool.begin(), pool.begin() + 12), f);
    ASSERT_EQ(small.bench.size(), 1u);
    for (const Pick &d : small.depth)
        EXPECT_EQ(d.row, small.bench[0].row);
}

TEST(Lineup, FormationsByNameOrList)
{
    // Seven formations are known by name.
    EXPECT_EQ(formations().size(), 7u);
    const Formation f = parseFormation(QStringLiteral("4-2-3-1"));
    QStringList names;
    for (int s : f.positions)
        names << positionNames()[size_t(s)];
    EXPECT_EQ(names.join(u' '), QStringLiteral("GK DL DC DC DR DM DM FL AM FR ST"));
    // A list of eleven position names is accepted regardless of case and comes back upper-case,
    // joined by commas.
    EXPECT_EQ(parseFormation(QStringLiteral("gk,dl,dc,dc,dr,ml,mc,mc,mr,st,sw")).name,
              QStringLiteral("GK,DL,DC,DC,DR,ML,MC,MC,MR,ST,SW"));
    // Rejected: a shape with twelve players, an empty text, too few positions, an unknown
    // position, and twelve positions.
    for (const char *bad : {"4-4-3", "", "GK,DL", "GK,DL,DC,DC,DR,ML,MC,MC,MR,ST,XX", "GK,DL,DC,DC,DR,ML,MC,MC,MR,ST,ST,ST"})
        EXPECT_THROW(parseFormation(QString::fromLatin1(bad)), LineupError) << bad;
    // The expected values fit points = CA × rating, with the rating capped at 20 and floored at 0,
    // and score = points / 20. Here 151 × 17 = 2567, and 2567 / 20 gives 128.35.
    EXPECT_EQ(scoreText(pointsToScore(slotPoints(151, 17))), QStringLiteral("128.35"));
    EXPECT_EQ(slotPoints(100, 25), 2000);
    EXPECT_EQ(slotPoints(100, -5), 0);
}

TEST(Lineup, PoolsByClubOrNation)
{
    PlayerTable t;
    t.create();
    const std::vector<std::pair<QString, QString>> people = {
        {QStringLiteral("AC Milan"), QStringLiteral("Italy")}, {QStringLiteral("ac milan"), QStringLiteral("Italy")},
        {QStringLiteral("Inter"), QStringLiteral("Brazil")}, {QStringLiteral("AC Milan"), QStringLiteral("Spain")}};
    for (size_t i = 0; i < people.size(); ++i) {
        RowValues row = plainRow(int(i) + 1);
        row[field::Club] = people[i].first;
        row[field::Nation] = people[i].second;
        t.appendRow(row);
    }
    // The expectations show that exact matches win when any exist: "AC Milan" gives rows 0 and 3
    // but not "ac milan". "AC MILAN" has no exact match, so it matches regardless of case and
    // gives 0, 1 and 3.
    EXPECT_EQ(rowsNamed(t, field::Club, QStringLiteral("AC Milan")), (std::vector<int>{0, 3}));
    EXPECT_EQ(rowsNamed(t, field::Club, QStringLiteral("AC MILAN")), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(rowsNamed(t, field::Nation, QStringLiteral("italy")), (std::vector<int>{0, 1}));
    try {
        // No club matches, so the error quotes the input and suggests the closest name.
        rowsNamed(t, field::Club, QStringLiteral("Intr"));
        ADD_FAILURE() << "no error";
    } catch (const LineupError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"Intr\""))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("closest: Inter"))) << e.message().toStdString();
    }
    // rowsPassing uses the filter language; an incomplete filter throws FilterError.
    EXPECT_EQ(rowsPassing(t, QStringLiteral("Nation = 'Italy'")), (std::vector<int>{0, 1}));
    EXPECT_THROW(rowsPassing(t, QStringLiteral("Nation =")), FilterError);
}

TEST(Lineup, ClubsTableSummarisesAndSortsNumbersAsNumbers)
{
    PlayerTable t;
    t.create();
    struct P
    {
        const char *club;
        int age, ca, pa;
    };
    // B: mean age (20 + 30) / 2 = 25, mean CA 100, two strikers giving (90 + 110) × 20 = 4000
    // points. A: mean age 21.5, 160 × 20 points. C has only a 25-year-old, so it has no under-21
    // player.
    const std::vector<P> people = {{"B", 20, 90, 170}, {"B", 30, 110, 120}, {"A", 22, 100, 180},
                                   {"None", 19, 150, 200}, {"A", 21, 60, 150}, {"C", 25, 5, 9}};
    for (size_t i = 0; i < people.size(); ++i) {
        RowValues row = plainRow(int(i) + 1);
        row[field::Name] = QStringLiteral("N%1").arg(i);
        row[field::Club] = QString::fromLatin1(people[i].club);
        row[field::Age] = qint64(people[i].age);
        row[field::CA] = qint64(people[i].ca);
        row[field::PA] = qint64(people[i].pa);
        row[field::FirstPosition + 12] = qint64(20);   // every one a striker
        t.appendRow(row);
    }
    std::vector<int> all(t.rowCount());
    std::iota(all.begin(), all.end(), 0);
    std::vector<ClubSummary> clubs = clubSummaries(t, all, parseFormation(QStringLiteral("4-4-2")));
    // B, A and C come back in the order they first appear in these rows; the "None" row is left
    // out.
    ASSERT_EQ(clubs.size(), 3u);   // "None" is no club
    EXPECT_EQ(clubs[0].club, QStringLiteral("B"));
    EXPECT_EQ(clubs[0].players, 2);
    EXPECT_DOUBLE_EQ(clubs[0].meanAge, 25.0);
    EXPECT_DOUBLE_EQ(clubs[0].meanCA, 100.0);
    EXPECT_EQ(clubs[0].elevenPoints, 200 * 20);   // both up front
    EXPECT_EQ(clubs[0].youngName, QStringLiteral("N0"));
    EXPECT_EQ(clubs[1].youngName, QStringLiteral("N4"));   // 21 is still under-21; 22 is not
    EXPECT_EQ(clubs[2].youngPA, -1);
    // Descending by Eleven. As texts, "5.00" would sort above "200.00".
    sortClubs(clubs, {{cfield::Eleven, true}});
    EXPECT_EQ(clubs[0].club, QStringLiteral("B"));
    EXPECT_EQ(clubs[2].club, QStringLiteral("C"));   // "5.00" after "200.00" and "160.00": numbers, not texts
    // Ascending by mean age: A at 21.5 comes first.
    sortClubs(clubs, {{cfield::MeanAge, false}});
    EXPECT_EQ(clubs[0].club, QStringLiteral("A"));
    // clubTable formats the sorted clubs: mean age with one decimal and Eleven with two.
    const auto table = clubTable(t, clubs);
    EXPECT_EQ(table->textValue(0, cfield::MeanAge), QStringLiteral("21.5"));
    EXPECT_EQ(table->textValue(0, cfield::Eleven), QStringLiteral("160.00"));
    // The club at row 2 has no player aged 21 or under, so its BestU21PA cell is null.
    EXPECT_TRUE(table->isNull(2, cfield::BestU21PA));
}
