// The walk over whole saves: what it keeps, where every section starts, where it ends early.
#include "Fixtures.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <ostream>

using namespace kestrel;
using namespace kestrel::test;

namespace {

TEST(Walk, CompleteSaveKeepsEveryListAndLogsEverySection)
{
    const sg::SaveRecipe recipe = smallWorld();
    sg::SaveLayout layout;
    const QByteArray bytes = sg::writeSave(recipe, &layout);
    // The layout filled in by writeSave holds where the writer put each section, so the offsets
    // the walk records are checked against the writer's own positions rather than fixed numbers.
    const auto w = walk(bytes);
    // The streamed message is built only when the assertion fails, so error is dereferenced only
    // when the walk did not complete.
    ASSERT_TRUE(w->complete()) << w->error->what();

    const SaveData &d = w->data;
    EXPECT_EQ(d.names.toStringList(), QStringList({"Li", "Wei", "Zhang", "San", "Müller", "Ma"}));
    EXPECT_EQ(d.personOffsets, layout.personOffsets);
    ASSERT_EQ(d.personCount(), recipe.persons.size());
    // Each person is checked twice: its block byte for byte against the recipe, and its fileOffset
    // against where the writer placed it.
    for (size_t i = 0; i < d.personCount(); ++i) {
        EXPECT_EQ(blockBytes(d.person(i)), recipe.persons[i].block) << i;
        EXPECT_EQ(d.person(i).fileOffset, layout.personOffsets[i]) << i;
    }
    EXPECT_EQ(d.playerOffsets, layout.playerOffsets);
    ASSERT_EQ(d.playerCount(), recipe.players.size());
    for (size_t i = 0; i < d.playerCount(); ++i) {
        EXPECT_EQ(blockBytes(d.player(i)), recipe.players[i].block) << i;
        EXPECT_EQ(d.player(i).fileOffset, layout.playerOffsets[i]) << i;
    }
    // The blocks are read where they lie in the walked buffer, not copied.
    EXPECT_EQ(d.buffer.constData(), bytes.constData());
    // The block pointer is the buffer's start plus the block's offset, which holds only if the
    // data points into the walked bytes.
    EXPECT_EQ(d.person(0).b, reinterpret_cast<const quint8 *>(bytes.constData()) + layout.personOffsets[0]);
    EXPECT_EQ(d.clubs.toStringList(), QStringList({"Beijing FC", "Shanghai", "Guangzhou"}));
    EXPECT_TRUE(d.clubSectionEnd.isEmpty()) << d.clubSectionEnd.toStdString();
    EXPECT_EQ(d.nations.toStringList(), QStringList({"China", "España", "Brasil"}));
    EXPECT_EQ(d.secondNameIndex, recipe.secondNameIndex);
    EXPECT_EQ(d.firstNameIndex, recipe.firstNameIndex);
    EXPECT_EQ(d.commonNameIndex, recipe.commonNameIndex);
    // 2022 is not a leap year, so this is 2023-01-01, the date FileCut expects once the year count
    // has been read.
    EXPECT_EQ(d.gameDate, QDate(2022, 1, 1).addDays(365));
    // A complete walk stops exactly at the end of the third index table.
    EXPECT_EQ(d.position, layout.tableEnds[2]);

    // Two timing lines around the offset lines; the game date is set before "打开文件 %d".
    QStringList expected{QStringLiteral("打开文件 0")};
    // The 2 is smallWorld's player count, the same argument DemoWorldWalksToTheEnd passes as the
    // recipe's player count.
    expected << offsetLines(layout, 2) << QStringLiteral("加载名字 0");
    EXPECT_EQ(w->log.lines(), expected);
    // The date is set once, while the log is still empty, so it comes before the first timing
    // line.
    EXPECT_EQ(w->dateCalls, 1);
    EXPECT_EQ(w->linesAtDate, 0);
}

TEST(Walk, DemoWorldWalksToTheEnd)
{
    sg::SaveLayout layout;
    const sg::SaveRecipe recipe = sg::demoRecipe();
    const auto w = walk(sg::writeSave(recipe, &layout));
    ASSERT_TRUE(w->complete()) << w->error->what();
    // Index 0 is the opening timing line, so the offset lines start at index 1.
    EXPECT_EQ(w->log.lines().mid(1, 16), offsetLines(layout, qint32(recipe.players.size())));
    EXPECT_EQ(w->data.personCount(), recipe.persons.size());
    EXPECT_EQ(w->data.clubs.size(), qsizetype(recipe.clubs.size()));
    EXPECT_EQ(w->data.nations.size(), qsizetype(recipe.nations.size()));
}

// The name count ends at 299; each name is a 4-byte length and its bytes, so "abc" ends at 306 and
// "" at 310, and 8 further bytes reach 318, which is 0x13E.
TEST(Walk, WorkedPositionsOfTheNameTable)
{
    sg::SaveRecipe recipe = smallWorld();
    recipe.names = {"abc", ""};
    const auto w = walk(sg::writeSave(recipe));
    ASSERT_TRUE(w->complete()) << w->error->what();
    EXPECT_EQ(w->data.names.toStringList(), QStringList({"abc", ""}));
    EXPECT_EQ(w->log.lines().at(2), QStringLiteral("PeopleList 0x13E"));
    // The first person block starts 5 bytes after the logged PeopleList position: 318 + 5 = 323.
    EXPECT_EQ(w->data.personOffsets.at(0), 323u);

    recipe.names.clear();
    const auto empty = walk(sg::writeSave(recipe));
    // With no names the same 8 bytes follow the count directly: 299 + 8 = 307.
    EXPECT_EQ(empty->log.lines().at(2), QStringLiteral("PeopleList 0x") + hex(307));
}

TEST(Walk, PersonTailsAreSkippedAsUnsignedCounts)
{
    sg::SaveRecipe recipe = smallWorld();
    recipe.persons.resize(4);
    recipe.persons[0].tailTriples = 2;
    recipe.persons[0].tailEights = 1;
    recipe.persons[1].tailTriples = 0;
    recipe.persons[1].tailEights = 0;
    recipe.persons[2].tailTriples = 200;      // read as i8 it would move backward
    recipe.persons[2].tailEights = 40000;     // read as i16 likewise
    sg::SaveLayout layout;
    const auto w = walk(sg::writeSave(recipe, &layout));
    ASSERT_TRUE(w->complete()) << w->error->what();
    const std::vector<quint32> &at = w->data.personOffsets;
    ASSERT_EQ(at.size(), 4u);
    // Each entry is an 85-byte block, a 1-byte triple count and a 2-byte eight count, 88 bytes in
    // all; person 0 adds 2 × 3 + 1 × 8 = 14, giving 102.
    EXPECT_EQ(at[1] - at[0], 102u);
    EXPECT_EQ(at[2] - at[1], 88u);
    // 200 triples add 600 bytes and 40000 eights add 320000, which only unsigned reads of the
    // counts produce.
    EXPECT_EQ(at[3] - at[2], 85u + 1 + 600 + 2 + 320000);
}

TEST(Walk, ReadFailingInsideAnEntryKeepsTheBlocksBeforeIt)
{
    sg::SaveRecipe recipe = smallWorld();
    recipe.persons[0].tailEights = 40;   // room enough for three minimal entries before the cut
    sg::SaveLayout layout;
    const QByteArray bytes = sg::writeSave(recipe, &layout);
    const qint64 second = layout.personOffsets[1];
    // A cut after the second block ends at its tail; a cut inside it, at the block itself.
    struct Cut { qint64 at, offset; const char *reason; size_t kept; };
    for (const Cut &c : {Cut{second + 85, second + 85, "person 1: tail count n", 2},
                         Cut{second + 40, second, "person 1: block", 1}}) {
        SCOPED_TRACE(c.reason);
        const auto w = walk(bytes.left(c.at));
        ASSERT_TRUE(w->error);
        EXPECT_EQ(w->error->offset(), c.offset);
        EXPECT_TRUE(w->error->what_().startsWith(QString::fromUtf8(c.reason))) << w->error->what();
        // An entry's offset is kept once its block has been read, so the cut at the tail count
        // keeps two offsets and the cut inside the block keeps one.
        const std::vector<quint32> kept(layout.personOffsets.begin(), layout.personOffsets.begin() + c.kept);
        EXPECT_EQ(w->data.personOffsets, kept);
        // Every block that was kept still matches the recipe, so a failed entry corrupts none of
        // those before it.
        for (size_t i = 0; i < w->data.personCount(); ++i)
            EXPECT_EQ(blockBytes(w->data.person(i)), recipe.persons[i].block);
    }
}

TEST(Walk, NameWithZeroByteEndsItsTextButNotItsEntry)
{
    sg::SaveRecipe recipe = smallWorld();
    recipe.names = {QByteArray("ab\0cd", 5), "Wei", QByteArray(255, 'x')};
    const auto w = walk(sg::writeSave(recipe));
    ASSERT_TRUE(w->complete()) << w->error->what();
    // "Wei" is read correctly after "ab\0cd", so the entry's full 5 bytes were skipped, even
    // though its text stopped at the zero byte; 255 bytes, the longest length allowed, is kept
    // whole.
    EXPECT_EQ(w->data.names.toStringList(), QStringList({"ab", "Wei", QString(255, QLatin1Char('x'))}));
}

struct EndCase
{
    const char *name;
    std::function<void(sg::SaveRecipe &)> damage;
    std::function<qint64(const sg::SaveLayout &)> offset;   // the SaveError's offset
    const char *reason;                                     // part of its message
    // The number of names, persons and players the walk must still hold after it ends.
    size_t names, persons, players;                         // what stays kept
};

// Names the case in test listings instead of a byte dump.
void PrintTo(const EndCase &c, std::ostream *os) { *os << c.name; }

class WalkEndsEarly : public ::testing::TestWithParam<EndCase> {};

TEST_P(WalkEndsEarly, AtTheRightPlaceKeepingWhatCameBefore)
{
    const EndCase &c = GetParam();
    sg::SaveRecipe recipe = smallWorld();
    c.damage(recipe);
    sg::SaveLayout layout;
    const auto w = walk(sg::writeSave(recipe, &layout));
    ASSERT_TRUE(w->error);
    EXPECT_EQ(w->error->offset(), c.offset(layout)) << w->error->what();
    EXPECT_TRUE(w->error->what_().contains(QString::fromUtf8(c.reason))) << w->error->what();
    EXPECT_EQ(size_t(w->data.names.size()), c.names);
    EXPECT_EQ(w->data.personCount(), c.persons);
    EXPECT_EQ(w->data.playerCount(), c.players);
    // A complete walk writes the "加载名字" timing line last, so it must not be the last line here.
    EXPECT_FALSE(w->log.lines().last().startsWith(QStringLiteral("加载名字")));
}

// The length field of the second entry of smallWorld's name table (after "Li").
qint64 secondNameLength(const sg::SaveLayout &) { return 299 + 4 + 2; }

// Kept counts of 6, 3 and 2 are all of smallWorld's names, persons and players, so a case that
// ends in a later section keeps each earlier list whole.
INSTANTIATE_TEST_SUITE_P(
    Walk, WalkEndsEarly,
    ::testing::Values(
        EndCase{"NameLength256", [](sg::SaveRecipe &s) { s.nameLengthOverrides = {std::nullopt, 256}; },
                secondNameLength, "name 1: length 256 is outside 0 to 255", 1, 0, 0},
        EndCase{"NegativeNameLength", [](sg::SaveRecipe &s) { s.nameLengthOverrides = {std::nullopt, -1}; },
                secondNameLength, "name 1: length -1 is outside 0 to 255", 1, 0, 0},
        // Hostile counts end the walk before their loop, at once.
        EndCase{"PersonCount2To31Minus1", [](sg::SaveRecipe &s) { s.personCountOverride = 0x7FFFFFFF; },
                [](const sg::SaveLayout &l) { return l.personCount + 5; }, "person count 2147483647", 6, 0, 0},
        EndCase{"PlayerCount2To31Minus1", [](sg::SaveRecipe &s) { s.playerCountOverride = 0x7FFFFFFF; },
                [](const sg::SaveLayout &l) { return l.firstPlayer; }, "player count 2147483647", 6, 3, 0},
        EndCase{"NationCountBeyondTheFile", [](sg::SaveRecipe &s) { s.nationCountOverride = 65535; },
                [](const sg::SaveLayout &l) { return l.nationSection + 12; }, "nation count 65535", 6, 3, 2},
        EndCase{"NationNameLength256",
                [](sg::SaveRecipe &s) {
                    // Clearing nation 0's trailer keeps the expected offset below a sum of field
                    // widths with no trailer bytes in it.
                    s.nations[0].trailer.clear();
                    s.nations[1].nameLength = 256;
                },
                [](const sg::SaveLayout &l) { return l.nationSection + 12 + 2 + 4 + 5 + 1 + 6 + 6 + 2; },
                "nation 1: name length 256 is outside 0 to 255", 6, 3, 2},
        // A record whose lengths add up to no progress ends the walk instead of looping in place.
        EndCase{"CompetitionThatMovesBackward", [](sg::SaveRecipe &s) { s.competitions[0].m = -100; },
                [](const sg::SaveLayout &l) { return l.competitionSection + 4; },
                "competition 0: the record starting here ends at", 6, 3, 2},
        EndCase{"AnchorMissing",
                [](sg::SaveRecipe &s) {
                    s.writeAnchor = false;
                    s.nations.back().trailer.clear();
                },
                [](const sg::SaveLayout &l) { return l.tables - 40; },
                "manager anchor: the manager's names \"Li\" and \"Wei\" were not found", 6, 3, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Walk, NameLongerThan256BytesEndsTheWalkBeforeTheSearch)
{
    sg::SaveRecipe recipe = smallWorld();
    // 256 bytes is the longest first name the walk accepts; the header carries the names the
    // anchor search looks for.
    recipe.managerFirst = QByteArray(256, 'L');
    recipe.header = "- " + recipe.managerFirst + " Wei";
    const auto ok = walk(sg::writeSave(recipe));
    EXPECT_TRUE(ok->complete()) << ok->error->what();

    recipe.managerFirst = QByteArray(257, 'L');
    recipe.header = "- " + recipe.managerFirst + " Wei";
    const auto w = walk(sg::writeSave(recipe));
    ASSERT_TRUE(w->error);
    // At 257 bytes the walk refuses the name and ends without searching.
    EXPECT_TRUE(w->error->what_().contains(QStringLiteral("257 bytes long"))) << w->error->what();
}

TEST(Walk, NegativeCountsMoveThePositionBackward)
{
    sg::SaveRecipe recipe = smallWorld();
    // Only the second of the five unknown sections gets a negative count.
    recipe.unknownCounts = {0, -2, 0, 0, 0};
    sg::SaveLayout layout;
    const auto w = walk(sg::writeSave(recipe, &layout));
    // Unknown section 2 ends 14 bytes before its own count's end; section 3 starts there.
    EXPECT_EQ(w->log.lines().at(6), QStringLiteral("未知3 0x") + hex(layout.unknown[1] + 12 - 14));
}

TEST(Walk, PositionBeforeTheFilePrintsAs32BitInTheLog)
{
    sg::SaveRecipe recipe = smallWorld();
    recipe.unknownCounts = {-100000, 0, 0, 0, 0};
    sg::SaveLayout layout;
    const auto w = walk(sg::writeSave(recipe, &layout));
    ASSERT_TRUE(w->error);
    // A count of -100000 moves the walk 3900000 bytes back from the end of section 1's count, to
    // before the file's start.
    const qint64 position = layout.unknown[0] + 12 - 3900000;
    // The negative 64-bit position is logged as its low 32 bits, so it prints as a large hex
    // number.
    EXPECT_EQ(w->log.lines().last(), QStringLiteral("未知2 0x") + hex(quint32(position)));
    // The final position lies 8 bytes past the logged section start, the same gap as when the file
    // ends at unknown section 1.
    EXPECT_EQ(w->data.position, position + 8);
}

TEST(Walk, HostileCountsInsideHandMadeSectionsFinishAtOnce)
{
    sg::SaveRecipe recipe = smallWorld();
    sg::SaveLayout layout;
    const QByteArray bytes = sg::writeSave(recipe, &layout);
    const qint64 threeStringCount = layout.unknown[4] + 12 + 99 + 8;
    const qint64 competitionCount = layout.competitionSection;
    const qint64 firstTableCount = layout.tables + 8;

    const auto three = walk(withI32(bytes, threeStringCount, 0x7FFFFFFF));
    ASSERT_TRUE(three->error);
    EXPECT_TRUE(three->error->what_().startsWith(QStringLiteral("three-string element count 2147483647")));

    const auto unknown = walk(withI32(bytes, layout.unknown[4] + 8, 0x7FFFFFFF));
    ASSERT_TRUE(unknown->error);
    // The jump is computed in 64 bits: 99 × 2147483647 bytes lands far past the file, and the walk
    // fails there without looping; the qint64 cast keeps the expectation from overflowing.
    EXPECT_EQ(unknown->error->offset(), layout.unknown[4] + 12 + 99 * qint64(0x7FFFFFFF) + 8);

    const auto competitions = walk(withI32(bytes, competitionCount, 0x7FFFFFFF));
    ASSERT_TRUE(competitions->error);
    EXPECT_TRUE(competitions->error->what_().startsWith(QStringLiteral("competition count 2147483647")));
    // The competition count comes after the clubs, so all three clubs are kept.
    EXPECT_EQ(competitions->data.clubs.size(), 3);

    // The index tables have no such guard: their loop stops at the end of the file, keeping the
    // entries read up to there.
    const auto table = walk(withI32(bytes, firstTableCount, 0x7FFFFFFF));
    ASSERT_TRUE(table->error);
    EXPECT_TRUE(table->error->what_().contains(QStringLiteral("second-name index table: entry")));
    // The real entries come first and are kept intact before the loop runs out of bytes.
    EXPECT_EQ(table->data.secondNameIndex.mid(0, 2), recipe.secondNameIndex);
    EXPECT_EQ(table->data.secondNameIndex.size(), (bytes.size() - (layout.tables + 12) + 12) / 16);
}

TEST(Walk, ThreeStringElementThatDoesNotMoveForwardEndsTheWalk)
{
    sg::SaveRecipe recipe = smallWorld();
    sg::SaveLayout layout;
    const QByteArray bytes = sg::writeSave(recipe, &layout);
    const qint64 element = layout.unknown[4] + 12 + 99 + 12;
    // The first length moves the walk 21 bytes back; the next two lengths are read from the
    // zeros of unknown section 5, so the element ends before its start.
    const auto w = walk(withI32(bytes, element + 4, -30));
    ASSERT_TRUE(w->error);
    // The error is reported at the element's start, not at the point where its lengths took the
    // walk.
    EXPECT_EQ(w->error->offset(), element);
    EXPECT_TRUE(w->error->what_().contains(QStringLiteral("three-string element 0"))) << w->error->what();
}

struct CutCase
{
    qint64 size;
    qint64 offset;            // where the walk ends
    const char *reason;
    bool dateSet;
    // Counts lines in the walk's log at the moment it stopped.
    int logLines;             // lines written by walkBuffer before it ended
};

// Names the case in test listings instead of a byte dump.
void PrintTo(const CutCase &c, std::ostream *os) { *os << "size " << c.size; }

class FileCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(FileCut, EndsAtTheFirstReadPastTheEnd)
{
    const CutCase &c = GetParam();
    const QByteArray bytes = sg::writeSave(smallWorld()).left(c.size);
    const auto w = walk(bytes);
    ASSERT_TRUE(w->error);
    EXPECT_EQ(w->error->offset(), c.offset) << w->error->what();
    EXPECT_TRUE(w->error->what_().contains(QString::fromUtf8(c.reason))) << w->error->what();
    // Every error message names the size of the buffer the walk was given.
    EXPECT_TRUE(w->error->what_().contains(QStringLiteral("(size %1)").arg(c.size))) << w->error->what();
    EXPECT_EQ(w->dateCalls, c.dateSet ? 1 : 0);
    // Until the year count has been read, the date stays at zeroDate.
    EXPECT_EQ(w->data.gameDate, c.dateSet ? QDate(2023, 1, 1) : SaveData::zeroDate());
    EXPECT_EQ(w->log.lines().size(), c.logLines);
    // The walk's position is left at the read that failed, the same offset the error reports.
    EXPECT_EQ(w->data.position, c.offset);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, FileCut,
    ::testing::Values(CutCase{0, 273, "game date: day count", false, 0},
                      CutCase{274, 273, "game date: day count", false, 0},
                      CutCase{275, 275, "game date: year count", false, 0},
                      CutCase{276, 295, "name count", true, 2},
                      CutCase{298, 295, "name count", true, 2},
                      CutCase{299, 299, "name 0: length", true, 2},
                      CutCase{304, 303, "name 0: text", true, 2}),
    [](const auto &info) { return "Size" + std::to_string(info.param.size); });

TEST(Walk, FileEndingAfterTheLastPlayerStillLogsUnknownOne)
{
    sg::SaveLayout layout;
    const QByteArray bytes = sg::writeSave(smallWorld(), &layout);
    const auto w = walk(bytes.left(layout.unknown[0]));
    ASSERT_TRUE(w->error);
    // The section's log line is written before its read, which fails 8 bytes further on.
    EXPECT_EQ(w->log.lines().last(), QStringLiteral("未知1 0x") + hex(layout.unknown[0]));
    EXPECT_EQ(w->error->offset(), layout.unknown[0] + 8);
    // Both of smallWorld's players were read before the cut, so both are kept.
    EXPECT_EQ(w->data.playerCount(), 2u);
}

// Damaged bytes anywhere must end the walk cleanly, never crash or hang.
TEST(Walk, RandomDamageNeverCrashes)
{
    const QByteArray clean = sg::writeSave(smallWorld());
    // A fixed seed makes each run damage the same bytes, so any failure can be repeated.
    QRandomGenerator rng(20230);
    int completed = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray bytes = clean;
        const int flips = 1 + int(rng.bounded(8));
        for (int k = 0; k < flips; ++k)
            bytes[qsizetype(rng.bounded(quint32(bytes.size())))] = char(rng.bounded(256));
        if (round % 5 == 0)
            bytes.truncate(qsizetype(rng.bounded(quint32(bytes.size()))));
        const auto w = walk(bytes);
        completed += w->complete() ? 1 : 0;
    }
    // At least one damaged save must still walk to the end, so the test cannot pass by the walk
    // rejecting every input.
    EXPECT_GT(completed, 0);
}

} // namespace
