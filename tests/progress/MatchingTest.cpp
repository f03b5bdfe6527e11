// Matching two saves' players by UID, and the later save savegen writes from an earlier one.
#include "progress/Matching.h"
#include "Progress.h"
#include "savefile/RunLog.h"
#include "savefile/SaveData.h"
#include "savefile/SaveReader.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::progress;

namespace {

struct Expected
{
    int later, earlier;
};

void expectPairs(const Matching &m, const std::vector<Expected> &expected)
{
    ASSERT_EQ(m.pairs.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m.pairs[i].later, expected[i].later) << "pair " << i;
        EXPECT_EQ(m.pairs[i].earlier, expected[i].earlier) << "pair " << i;
    }
}

} // namespace

TEST(Matching, BothNewAndGoneByUid)
{
    const std::vector<qint64> earlier{10, 20, 30, 40};
    const std::vector<qint64> later{40, 50, 10};   // 20 and 30 gone, 50 new, order of the later save
    const Matching m = matchByUid(earlier, later);
    expectPairs(m, {{0, 3}, {1, -1}, {2, 0}, {-1, 1}, {-1, 2}});
    EXPECT_EQ(m.both, 2);
    EXPECT_EQ(m.added, 1);
    EXPECT_EQ(m.gone, 2);
    EXPECT_EQ(m.pairs[1].status(), Status::New);
    EXPECT_EQ(m.pairs[3].status(), Status::Gone);
    EXPECT_EQ(statusText(m.pairs[0].status()), QStringLiteral("both"));
}

TEST(Matching, RepeatedUidsPairInRowOrderAndEveryRowAppearsOnce)
{
    // UID 7 three times earlier, twice later; an empty UID never pairs.
    const std::vector<qint64> earlier{7, 1, 7, 7, kNoUid};
    const std::vector<qint64> later{7, kNoUid, 7, 1};
    const Matching m = matchByUid(earlier, later);
    expectPairs(m, {{0, 0}, {1, -1}, {2, 2}, {3, 1}, {-1, 3}, {-1, 4}});
    EXPECT_EQ(m.earlierRepeatedUids, 1);
    EXPECT_EQ(m.laterRepeatedUids, 1);
    // Three times in the later save too: still one repeated UID in each.
    const Matching thrice = matchByUid(earlier, std::vector<qint64>{7, 7, 7});
    expectPairs(thrice, {{0, 0}, {1, 2}, {2, 3}, {-1, 1}, {-1, 4}});
    EXPECT_EQ(thrice.earlierRepeatedUids, 1);
    EXPECT_EQ(thrice.laterRepeatedUids, 1);
}

// Against the plain rule, pair by pair: the n-th earlier row of a UID continues as its n-th later
// row. UIDs over the whole signed range (negative ones, neighbours, far apart, repeated) in any
// order, so every pass of the ordering by UID counts.
TEST(Matching, PairsAsTheRuleSaysForAnyUids)
{
    const auto byRule = [](const std::vector<qint64> &earlier, const std::vector<qint64> &later) {
        std::map<qint64, std::vector<int>> rowsOf;
        for (int row = 0; row < int(earlier.size()); ++row)
            if (earlier[size_t(row)] != kNoUid)
                rowsOf[earlier[size_t(row)]].push_back(row);
        std::map<qint64, size_t> used;
        std::vector<bool> taken(earlier.size(), false);
        std::vector<Expected> out;
        for (int row = 0; row < int(later.size()); ++row) {
            int e = -1;
            const qint64 uid = later[size_t(row)];
            if (uid != kNoUid && used[uid] < rowsOf[uid].size()) {
                e = rowsOf[uid][used[uid]++];
                taken[size_t(e)] = true;
            }
            out.push_back({row, e});
        }
        for (int row = 0; row < int(earlier.size()); ++row)
            if (!taken[size_t(row)])
                out.push_back({-1, row});
        return out;
    };
    std::mt19937_64 random(7);
    const std::vector<qint64> pool{std::numeric_limits<qint64>::max(), kNoUid + 1, -1, 0, 1, 2, 2047, 2048, 4095,
                                   qint64(1) << 40, -(qint64(1) << 33), 1038666, kNoUid};
    for (int round = 0; round < 40; ++round) {
        std::vector<qint64> earlier, later;
        const auto draw = [&] {
            return random() % 3 == 0 ? pool[random() % pool.size()] : qint64(random() >> (random() % 64));
        };
        for (int i = int(random() % 300); i > 0; --i)
            earlier.push_back(draw());
        for (int i = int(random() % 300); i > 0; --i)
            later.push_back(random() % 2 && !earlier.empty() ? earlier[random() % earlier.size()] : draw());
        if (round == 0)
            std::sort(later.begin(), later.end());   // already in UID order
        const Matching m = matchByUid(earlier, later);
        expectPairs(m, byRule(earlier, later));
        const auto repeated = [](std::vector<qint64> uids) {
            std::sort(uids.begin(), uids.end());
            int n = 0;
            for (size_t i = 1; i < uids.size(); ++i)
                n += uids[i] != kNoUid && uids[i] == uids[i - 1] && (i < 2 || uids[i - 2] != uids[i]);
            return n;
        };
        EXPECT_EQ(m.earlierRepeatedUids, repeated(earlier));
        EXPECT_EQ(m.laterRepeatedUids, repeated(later));
        EXPECT_EQ(m.both + m.added, int(later.size()));
        EXPECT_EQ(m.both + m.gone, int(earlier.size()));
    }
}

TEST(Matching, PairReportNotes)
{
    PairReport r;
    r.earlierDate = QDate(2023, 7, 20);
    r.laterDate = QDate(2024, 7, 19);
    EXPECT_TRUE(r.notes().isEmpty());
    r.swapped = true;
    r.otherCareer = true;
    r.sharedShare = 0.1;
    const QStringList notes = r.notes();
    ASSERT_EQ(notes.size(), 2);
    EXPECT_TRUE(notes[0].contains(QStringLiteral("wrong order")));
    EXPECT_TRUE(notes[1].contains(QStringLiteral("10%")));
    EXPECT_EQ(r.notesZh().size(), 2);
    EXPECT_DOUBLE_EQ(sharedShare(3, 10, 4), 0.75);
    EXPECT_DOUBLE_EQ(sharedShare(0, 0, 4), 0.0);
}

// savegen progress: the later save of the demo world loads, keeps the UIDs of most players, is a
// season on, retires some players and brings new ones.
TEST(SaveGenProgress, LaterSaveOfTheSameCareer)
{
    SaveData earlierData;
    RunLog log;
    earlierData.buffer = savegen::writeSave(savegen::demoRecipe());
    walkBuffer(earlierData, log);
    const savegen::SaveRecipe later = savegen::progressRecipe(savegen::recipeFromSave(earlierData), 2);
    SaveData laterData;
    laterData.buffer = savegen::writeSave(later);
    walkBuffer(laterData, log);
    EXPECT_EQ(laterData.gameDate, earlierData.gameDate.addDays(2 * 365));
    EXPECT_EQ(laterData.clubs, earlierData.clubs);
    EXPECT_EQ(laterData.nations, earlierData.nations);
    EXPECT_EQ(laterData.names, earlierData.names);

    auto playerUids = [](const SaveData &d) {
        QSet<qint32> uids;
        for (size_t i = 0; i < d.personCount(); ++i) {
            const PersonBlock p = d.person(i);
            if (p.playerIndex() >= 0 && size_t(p.playerIndex()) < d.playerCount())
                uids.insert(p.uid());
        }
        return uids;
    };
    const QSet<qint32> before = playerUids(earlierData), after = playerUids(laterData);
    const qsizetype kept = QSet<qint32>(before).intersect(after).size();
    EXPECT_GT(kept, before.size() * 7 / 10);   // two seasons of retirements
    EXPECT_LT(kept, before.size());              // some retired
    EXPECT_GT(after.size() - kept, 100);          // youth intake
}
