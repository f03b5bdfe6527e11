// The manager anchor search (both passes and their continuations) and the three index tables.
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace kestrel;
using namespace kestrel::test;

namespace {

QByteArray lengthPrefixed(const QByteArray &s)
{
    QByteArray b(4, 0);
    qToLittleEndian<qint32>(qint32(s.size()), b.data());
    return b + s;
}

// X, 8 bytes, Y, 8 bytes: the stored shape of the two names.
QByteArray anchor(const QByteArray &x, const QByteArray &y)
{
    return lengthPrefixed(x) + QByteArray(8, 0) + lengthPrefixed(y) + QByteArray(8, 0);
}

struct AnchorCase
{
    const char *name;
    std::function<void(sg::SaveRecipe &)> setup;
    std::function<qint64(const sg::SaveLayout &)> tables;   // A; -1: both passes fail
};

// Names the case in test listings instead of a byte dump.
void PrintTo(const AnchorCase &c, std::ostream *os) { *os << c.name; }

class AnchorSearch : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(AnchorSearch, FindsTheNamesAndReadsTheTablesAfterThem)
{
    const AnchorCase &c = GetParam();
    sg::SaveRecipe recipe = smallWorld();
    c.setup(recipe);
    sg::SaveLayout layout;
    const auto w = walk(sg::writeSave(recipe, &layout));
    const qint64 a = c.tables(layout);
    if (a < 0) {
        ASSERT_TRUE(w->error);
        EXPECT_TRUE(w->error->what_().startsWith(QStringLiteral("manager anchor"))) << w->error->what();
        EXPECT_TRUE(w->data.secondNameIndex.isEmpty());
        EXPECT_TRUE(w->log.lines().last().startsWith(QStringLiteral("国家")));
        return;
    }
    ASSERT_TRUE(w->complete()) << w->error->what();
    const QStringList &lines = w->log.lines();
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.at(lines.size() - 6), QStringLiteral("11  ") + hex(a));
    if (a == layout.tables) {
        EXPECT_EQ(lines.mid(lines.size() - 5, 4),
                  QStringList({hex(layout.tableEnds[0]), hex(layout.tableEnds[1]), hex(layout.tableEnds[2]),
                               hex(layout.tableEnds[2])}));
        EXPECT_EQ(w->data.secondNameIndex, recipe.secondNameIndex);
        EXPECT_EQ(w->data.firstNameIndex, recipe.firstNameIndex);
        EXPECT_EQ(w->data.commonNameIndex, recipe.commonNameIndex);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Anchor, AnchorSearch,
    ::testing::Values(
        AnchorCase{"FirstPass", [](sg::SaveRecipe &) {}, [](const sg::SaveLayout &l) { return l.tables; }},
        // Stored second name first: found by the second pass; the tables follow the first name.
        AnchorCase{"SecondPass", [](sg::SaveRecipe &s) { s.anchorSwapped = true; },
                   [](const sg::SaveLayout &l) { return l.tables; }},
        // X, then X again as the stored anchor begins: the i32 8 bytes after the first X is not |Y|,
        // so the pass goes on one byte past the byte after X and never sees the second X. A later
        // anchor is found.
        AnchorCase{"AfterAFailedLengthTheSearchGoesOnAtQPlus1",
                   [](sg::SaveRecipe &s) { s.beforeAnchor = lengthPrefixed("Li") + anchor("Li", "Wei") + QByteArray(30, char(0x90)); },
                   [](const sg::SaveLayout &l) { return l.tables; }},
        // ... and with nothing later, both passes fail.
        AnchorCase{"AfterAFailedLengthNothingLaterMatches",
                   [](sg::SaveRecipe &s) { s.beforeAnchor = lengthPrefixed("Li"); }, [](const sg::SaveLayout &) { return qint64(-1); }},
        // |Y| matches 8 bytes after X but Y's bytes do not: the pass goes on at q + 9, past an X
        // that begins inside those 8 bytes (its length's low byte is X's one byte, 0x03).
        AnchorCase{"AfterFailedBytesTheSearchGoesOnAtQPlus9",
                   [](sg::SaveRecipe &s) {
                       s.header = "FMM - \x03 abc";
                       s.managerFirst = "\x03";
                       s.managerSecond = "abc";
                       QByteArray decoy = lengthPrefixed("\x03") + QByteArray(4, char(0x7F)) + lengthPrefixed("\x03");
                       decoy += QByteArray(3, 0) + "xyz" + QByteArray(2, char(0x7F)) + lengthPrefixed("abc") + QByteArray(8, 0);
                       s.beforeAnchor = decoy + QByteArray(20, char(0x90));
                   },
                   [](const sg::SaveLayout &l) { return l.tables; }},
        // Without a "-" line both names are empty: the first p with zero i32s at p and p + 12.
        AnchorCase{"EmptyNames",
                   [](sg::SaveRecipe &s) {
                       s.header = "FMM2023 save";
                       s.writeAnchor = false;
                       s.secondNameIndex = s.firstNameIndex = s.commonNameIndex = {};
                   },
                   [](const sg::SaveLayout &l) { return l.tables + 24; }},
        // Candidates stop at S - 256: with p the anchor's first byte, S - p = 65 + trailer bytes.
        AnchorCase{"LastCandidateIsSMinus257",
                   [](sg::SaveRecipe &s) {
                       s.secondNameIndex = s.firstNameIndex = s.commonNameIndex = {};
                       s.trailerBytes = 192;
                   },
                   [](const sg::SaveLayout &l) { return l.tables; }},
        AnchorCase{"NoCandidateAtSMinus256",
                   [](sg::SaveRecipe &s) {
                       s.secondNameIndex = s.firstNameIndex = s.commonNameIndex = {};
                       s.trailerBytes = 191;
                   },
                   [](const sg::SaveLayout &) { return qint64(-1); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(IndexTables, NonPositiveCountsGiveEmptyTablesAndStillMove12Bytes)
{
    sg::SaveRecipe recipe = smallWorld();
    sg::SaveLayout layout;
    QByteArray bytes = sg::writeSave(recipe, &layout);
    bytes = withI32(bytes, layout.tables + 8, -5);
    const auto w = walk(bytes);
    ASSERT_TRUE(w->complete()) << w->error->what();
    EXPECT_TRUE(w->data.secondNameIndex.isEmpty());
    // The first table now ends 12 bytes after A, inside its old entries; the second table's count
    // is read from there.
    EXPECT_EQ(w->log.lines().at(w->log.lines().size() - 5), hex(layout.tables + 12));
}

} // namespace
