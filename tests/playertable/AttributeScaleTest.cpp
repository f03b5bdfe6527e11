/*
 * Checks scaleAttribute, which maps a signed raw byte and a 16-bit CA to a small signed value. It
 * is checked three ways: against referenceScale, a separate long-double rewrite of the same steps;
 * against hand-worked cases; and over whole input ranges. It also checks positionSummary on
 * fifteen position ratings, once from a bare array and once from the same bytes placed in a player
 * block. The sweeps count every mismatch but print only the first five, so one wrong formula does
 * not flood the log.
 */
#include "playertable/AttributeScale.h"
#include "savefile/SaveData.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

using namespace kestrel;

namespace {

// The steps as the game carries them out: extended precision, x rounded to single precision,
// constants the extended-precision numbers nearest to 0.05 and 1/3, ties to even.
int referenceScale(quint8 rawByte, quint16 caWord)
{
    // Both inputs are read as signed. A CA word of 40000 counts as 40000 - 65536 = -25536, and a
    // raw byte of 200 counts as -56.
    const long double c = static_cast<long double>(qint16(caWord));
    const long double r = static_cast<long double>(qint8(rawByte));
    // Worked for CA 100 and raw 50: s = (150 + 100) * 0.05 + 7 = 19.5.
    const long double s = (1.5L * c + 2.0L * r) * 0.05L + 7.0L;
    // Rounding s to float and widening it back keeps only single precision. For 19.5 nothing
    // changes, but for a value such as -5.8 the float error carries into t.
    const long double x = static_cast<float>(s);
    // For x = 19.5: (380.25 * 0.05 + 19.5) / 3 + 0.5 = 13.3375, which rounds to 13, the first
    // worked example.
    const long double t = (x * x * 0.05L + x) * (1.0L / 3.0L) + 0.5L;
    // nearbyintl uses the current rounding mode, by default to nearest with ties to even. So t =
    // 5.5 (CA 0, raw 30) gives 6, and t = 0.5 (CA 0, raw 186) gives 0. llrint then only converts a
    // value that is already whole.
    const long long n = std::llrint(std::nearbyintl(t));
    // Only the low byte is kept and read as signed, so a result outside -128..127 wraps rather
    // than clamps.
    return qint8(quint8(n & 0xFF));
}

struct ScaleCase
{
    int ca;
    int rawByte;
    int expected;
};

class AttributeScaleExamples : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(AttributeScaleExamples, GivesTheWorkedResult)
{
    const ScaleCase c = GetParam();
    EXPECT_EQ(scaleAttribute(qint8(quint8(c.rawByte)), quint16(c.ca)), c.expected)
        << "CA " << c.ca << ", raw byte " << c.rawByte;
}

// For CA 0 and raw 128 (-128): s = -12.8 + 7 = -5.8 and t is about -0.87, which rounds to -1. CA 0
// with raw 0 and CA 200 with raw 127 give the 4 and 32 that bound the game range.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, AttributeScaleExamples,
    ::testing::Values(ScaleCase{100, 50, 13}, ScaleCase{150, 80, 21}, ScaleCase{120, 60, 16},
                      ScaleCase{200, 0, 16}, ScaleCase{0, 0, 4},
                      ScaleCase{0, 30, 6},     // tie, to even
                      ScaleCase{0, 186, 0},    // -70: tie, to even
                      ScaleCase{0, 128, -1},   // -128
                      ScaleCase{200, 127, 32}));

// Compares scaleAttribute with referenceScale for every raw byte 0..255 at each given CA. Because
// of the short-circuit, mismatches grows only on a disagreement, and only the first five get a
// message.
int countMismatches(const std::vector<int> &cas)
{
    int mismatches = 0;
    for (int ca : cas) {
        for (int raw = 0; raw <= 255; ++raw) {
            const int got = scaleAttribute(qint8(quint8(raw)), quint16(ca));
            const int want = referenceScale(quint8(raw), quint16(ca));
            if (got != want && ++mismatches <= 5)
                ADD_FAILURE() << "CA " << qint16(ca) << ", raw byte " << raw << ": got " << got
                              << ", want " << want;
        }
    }
    return mismatches;
}

TEST(AttributeScale, MatchesTheExtendedPrecisionStepsForEveryCaOfTheGameAndEveryRawByte)
{
    // CAs 0..200, the range named in the test.
    std::vector<int> cas(201);
    std::iota(cas.begin(), cas.end(), 0);
    EXPECT_EQ(countMismatches(cas), 0);
}

TEST(AttributeScale, FollowsTheSameStepsOutsideTheGameRange)
{
    // A stored CA above 32767 counts as negative. A sample of the 16-bit range with its edges
    // (the whole range agrees too, but takes seconds).
    std::vector<int> cas{201, 32767, 32768, 65535};
    // A step of 97 spreads the samples over the whole word without evaluating all 65536 * 256
    // pairs.
    for (int ca = 0; ca <= 0xFFFF; ca += 97)
        cas.push_back(ca);
    EXPECT_EQ(countMismatches(cas), 0);
}

TEST(AttributeScale, TheTableGivesTheStepsForEveryCaAndEveryRawByte)
{
    int mismatches = 0;
    // Unlike the reference sweeps, this compares two library functions with each other over all
    // 65536 CA words and all 256 signed raw values.
    for (int ca = 0; ca <= 0xFFFF; ++ca) {
        for (int raw = -128; raw <= 127; ++raw) {
            const int got = scaleAttribute(qint8(raw), quint16(ca));
            const int want = scaleAttributeSteps(qint8(raw), quint16(ca));
            if (got != want && ++mismatches <= 5)
                ADD_FAILURE() << "CA " << ca << ", raw " << raw << ": got " << got << ", want " << want;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(AttributeScale, NonNegativeRawGivesFourToThirtyTwoOverTheGameRange)
{
    // Both bounds start outside any possible result, so the first value sets them both.
    int low = 1000, high = -1000;
    for (int ca = 0; ca <= 200; ++ca) {
        for (int raw = 0; raw <= 127; ++raw) {
            const int v = scaleAttribute(qint8(raw), quint16(ca));
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    EXPECT_EQ(low, 4);
    EXPECT_EQ(high, 32);
}

struct SummaryCase
{
    const char *label;
    std::array<quint8, 15> ratings;
    const char *expected;
};

// Names the case in test listings instead of a byte dump.
void PrintTo(const SummaryCase &c, std::ostream *os) { *os << c.label; }

class PositionSummaryExamples : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(PositionSummaryExamples, ListsPositionsRatedSixteenOrMoreBestFirst)
{
    const SummaryCase &c = GetParam();
    // positionSummary takes a plain array, so the std::array is copied into one.
    quint8 ratings[15];
    std::copy(c.ratings.begin(), c.ratings.end(), ratings);
    EXPECT_EQ(positionSummary(ratings), QString::fromLatin1(c.expected));

    // The player block reads the same ratings at block bytes 42..56
    std::array<quint8, kPlayerBlockSize> block{};
    // The block is zero-filled, so only these fifteen bytes carry ratings.
    std::copy(c.ratings.begin(), c.ratings.end(), block.begin() + 42);
    EXPECT_EQ(positionSummary(PlayerBlock{block.data(), 0}), QString::fromLatin1(c.expected));
}

// In TiesGoToTheLowerIndex, DR and DM both at 18 come out in index order, as do MC and WR at 16.
// In RatingsReadUnsigned, 200 in ST's place sorts above DC's 20, so that byte is not taken as -56.
INSTANTIATE_TEST_SUITE_P(
    Examples, PositionSummaryExamples,
    ::testing::Values(
        SummaryCase{"TiesGoToTheLowerIndex",
                    {1, 1, 12, 20, 18, 18, 5, 16, 5, 3, 15, 3, 2, 10, 16}, "DC/DR/DM/MC/WR"},
        SummaryCase{"AllTwenty",
                    {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20},
                    "GK/SW/DL/DC/DR/DM/ML/MC/MR/FL/AM/FR/ST/WL/WR"},
        SummaryCase{"FifteenIsNeverListed",
                    {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15}, ""},
        SummaryCase{"SingleSixteen", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16}, "WR"},
        SummaryCase{"RatingsReadUnsigned",
                    {1, 2, 3, 20, 4, 5, 6, 7, 8, 9, 10, 11, 200, 13, 14}, "ST/DC"}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
