// The club and nation sections: records found again by the bounded resync searches, and the club
// section's own failure rule.
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace kestrel;
using namespace kestrel::test;

namespace {

// A club record that starts where the resync search left the walk: read as club "Fake" when the
// search finds nothing. Its id never matches.
QByteArray fakeClub()
{
    QByteArray b;
    auto i32 = [&b](qint32 v) { b.append(QByteArray(4, 0)); qToLittleEndian<qint32>(v, b.data() + b.size() - 4); };
    i32(qint32(0x80808080));
    i32(0);
    i32(4);
    b.append("Fake", 4).append('\0');
    i32(0);
    b.append('\0');
    i32(0);
    i32(0);
    b.append(QByteArray(336, 0));
    return b;
}

QByteArray fakeNation()
{
    QByteArray b("\x80\x80", 2);
    for (const char *s : {"Fake", "N", "N"}) {
        b.append(QByteArray(4, 0));
        qToLittleEndian<qint32>(qint32(qstrlen(s)), b.data() + b.size() - 4);
        b.append(s).append('\0');
    }
    return b;
}

// A near-copy of the start of club 1 (id 1, then two strings) that fails exactly one shape
// condition of the club resync search. It stands in club 0's trailer, before the real club 1,
// so a search that skips that condition takes it for club 1.
enum class Flaw { None, FirstLength0, FirstLength255, FirstLastByteZero, FirstTerminator,
                  SecondLength0, SecondLength255, SecondLastByteZero, SecondTerminator, ByteAfterSecond };

QByteArray clubDecoy(Flaw flaw)
{
    QByteArray b;
    auto i32 = [&b](qint32 v) { b.append(QByteArray(4, 0)); qToLittleEndian<qint32>(v, b.data() + b.size() - 4); };
    auto string = [&](QByteArray text, bool first) {
        const bool zeroLength = flaw == (first ? Flaw::FirstLength0 : Flaw::SecondLength0);
        const bool longLength = flaw == (first ? Flaw::FirstLength255 : Flaw::SecondLength255);
        if (longLength)
            text = QByteArray(255, 'q');
        if (flaw == (first ? Flaw::FirstLastByteZero : Flaw::SecondLastByteZero))
            text.back() = '\0';
        i32(zeroLength ? 0 : qint32(text.size()));
        if (!zeroLength)
            b.append(text);
        b.append(flaw == (first ? Flaw::FirstTerminator : Flaw::SecondTerminator) ? 'x' : '\0');
    };
    i32(1);
    i32(0);
    string("Dec", true);    // the terminator is followed by the second length's first byte
    string("oy", false);
    b.append(flaw == Flaw::ByteAfterSecond ? '\0' : '\x7f');
    b.append(QByteArray(40, char(0x91)));
    return b;
}

// First byte of club 1 in smallWorld when club 0 has no trailer.
qint64 secondClub(const sg::SaveLayout &l) { return l.clubSection + 12 + 8 + 4 + 10 + 1 + 4 + 1 + 1 + 4 + 1 + 4 + 336; }

struct ClubCase
{
    const char *name;
    std::function<void(sg::SaveRecipe &)> damage;
    std::function<QByteArray(QByteArray, const sg::SaveLayout &)> patch;   // bytes savegen cannot write
    QStringList clubs;
    const char *sectionEnd;                                   // part of the reason; empty: every club read
    std::function<qint64(const sg::SaveLayout &)> competitions;  // M, where the walk goes on
};

// Names the case in test listings instead of a byte dump.
void PrintTo(const ClubCase &c, std::ostream *os) { *os << c.name; }

class ClubSection : public ::testing::TestWithParam<ClubCase> {};

TEST_P(ClubSection, ReadsClubsAndGoesOnWithTheCompetitions)
{
    const ClubCase &c = GetParam();
    sg::SaveRecipe recipe = smallWorld();
    c.damage(recipe);
    sg::SaveLayout layout;
    QByteArray bytes = sg::writeSave(recipe, &layout);
    if (c.patch)
        bytes = c.patch(bytes, layout);
    const auto w = walk(bytes);
    EXPECT_EQ(w->data.clubs.toStringList(), c.clubs);
    if (*c.sectionEnd)
        EXPECT_TRUE(w->data.clubSectionEnd.contains(QString::fromUtf8(c.sectionEnd))) << w->data.clubSectionEnd.toStdString();
    else
        EXPECT_TRUE(w->data.clubSectionEnd.isEmpty()) << w->data.clubSectionEnd.toStdString();
    // A failure inside the club records never ends the walk: the competition section is logged.
    EXPECT_TRUE(w->log.lines().contains(QStringLiteral("所有比赛 0x") + hex(quint32(c.competitions(layout)))))
        << w->log.lines().join(u'|').toStdString();
}

const QStringList kAllClubs{"Beijing FC", "Shanghai", "Guangzhou"};

INSTANTIATE_TEST_SUITE_P(
    Clubs, ClubSection,
    ::testing::Values(
        // The next record's name length lies within the 3001 candidates: 2992 bytes after s at most.
        ClubCase{"TrailerOf2992BytesIsSteppedOver", [](sg::SaveRecipe &s) { s.clubs[0].trailer = QByteArray(2992, char(0x91)); },
                 {}, kAllClubs, "", [](const sg::SaveLayout &l) { return l.competitionSection; }},
        // One byte more and nothing matches: the next club is read at s, inside the trailer.
        ClubCase{"TrailerOf2993BytesIsNotFound", [](sg::SaveRecipe &s) { s.clubs[0].trailer = QByteArray(2993, char(0x91)); },
                 {}, {"Beijing FC"}, "club 1: name length -1852730991 is outside 0 to 255",
                 [](const sg::SaveLayout &l) { return secondClub(l) + 12; }},
        ClubCase{"NoMatchReadsTheNextClubAtS",
                 [](sg::SaveRecipe &s) {
                     s.clubs[0].trailer = fakeClub();
                     s.clubs[1].id = 7;
                 },
                 {}, {"Beijing FC", "Fake", "Guangzhou"}, "", [](const sg::SaveLayout &l) { return l.competitionSection; }},
        // The club search accepts zero bytes inside the strings; the club text ends at the first.
        ClubCase{"ZeroInsideTheNextNameStillMatches",
                 [](sg::SaveRecipe &s) { s.clubs[1].name = QByteArray("Sh\0ai", 5); },
                 {}, {"Beijing FC", "Sh", "Guangzhou"}, "", [](const sg::SaveLayout &l) { return l.competitionSection; }},
        ClubCase{"NameLength256EndsOnlyTheClubSection",
                 [](sg::SaveRecipe &s) {
                     s.clubs[0].trailer.clear();
                     s.clubs[1].nameLength = 256;
                 },
                 {}, {"Beijing FC"}, "club 1: name length 256 is outside 0 to 255",
                 [](const sg::SaveLayout &l) { return secondClub(l) + 12; }},
        ClubCase{"ClubCount2To31Minus1EndsTheSectionAtOnce",
                 [](sg::SaveRecipe &s) { s.clubCountOverride = 0x7FFFFFFF; }, {}, {}, "club count 2147483647",
                 [](const sg::SaveLayout &l) { return l.clubSection + 12; }},
        // The file ends inside the last club's fourth length (the first club's long trailer keeps
        // the three records' minimal size within what is left).
        ClubCase{"ReadPastTheEndEndsTheSection",
                 [](sg::SaveRecipe &s) {
                     s.clubs[0].trailer = QByteArray(1000, char(0x91));
                     s.clubs[2].trailer.clear();
                 },
                 [](QByteArray b, const sg::SaveLayout &l) { return b.left(l.competitionSection - 338); },
                 {"Beijing FC", "Shanghai", "Guangzhou"}, "club 2: fourth string length: read of 4 bytes past the end",
                 [](const sg::SaveLayout &l) { return l.competitionSection - 340; }},
        // A fourth length far below zero sends s before the file: no candidate, no progress.
        ClubCase{"RecordThatDoesNotMoveForwardEndsTheSection",
                 [](sg::SaveRecipe &s) { s.clubs[0].trailer.clear(); },
                 [](QByteArray b, const sg::SaveLayout &l) { return withI32(b, l.clubSection + 12 + 34, -100000); },
                 {"Beijing FC"}, "club 0: the record starting here ends at",
                 [](const sg::SaveLayout &l) { return l.clubSection + 12 + 34 + 4 - 100000 + 336; }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClubSection, DecoyFailingOneShapeConditionIsSteppedOver)
{
    const struct { const char *name; Flaw flaw; } cases[] = {
        {"first length 0", Flaw::FirstLength0},
        {"first length 255", Flaw::FirstLength255},
        {"first string's last byte zero", Flaw::FirstLastByteZero},
        {"first terminator not zero", Flaw::FirstTerminator},
        {"second length 0", Flaw::SecondLength0},
        {"second length 255", Flaw::SecondLength255},
        {"second string's last byte zero", Flaw::SecondLastByteZero},
        {"second terminator not zero", Flaw::SecondTerminator},
        {"byte after the second terminator zero", Flaw::ByteAfterSecond},
    };
    for (const auto &c : cases) {
        sg::SaveRecipe recipe = smallWorld();
        recipe.clubs[0].trailer = clubDecoy(c.flaw);
        const auto w = walk(sg::writeSave(recipe));
        EXPECT_EQ(w->data.clubs.toStringList(), kAllClubs) << c.name;
        EXPECT_TRUE(w->data.clubSectionEnd.isEmpty()) << c.name << ": " << w->data.clubSectionEnd.toStdString();
    }
    // The same decoy without a flaw is club 1.
    sg::SaveRecipe recipe = smallWorld();
    recipe.clubs[0].trailer = clubDecoy(Flaw::None);
    const auto w = walk(sg::writeSave(recipe));
    ASSERT_GE(w->data.clubs.size(), 2);
    EXPECT_EQ(w->data.clubs[1].toString(), u"Dec");
}

struct NationCase
{
    const char *name;
    std::function<void(sg::SaveRecipe &)> damage;
    QStringList nations;
    const char *error;   // part of the reason the walk ended; empty: the walk completes
};

// Names the case in test listings instead of a byte dump.
void PrintTo(const NationCase &c, std::ostream *os) { *os << c.name; }

class NationSection : public ::testing::TestWithParam<NationCase> {};

TEST_P(NationSection, ReadsNations)
{
    const NationCase &c = GetParam();
    sg::SaveRecipe recipe = smallWorld();
    c.damage(recipe);
    const auto w = walk(sg::writeSave(recipe));
    EXPECT_EQ(w->data.nations.toStringList(), c.nations);
    if (*c.error) {
        ASSERT_TRUE(w->error);
        EXPECT_TRUE(w->error->what_().contains(QString::fromUtf8(c.error))) << w->error->what();
    } else {
        EXPECT_TRUE(w->complete()) << w->error->what();
    }
}

const QString k127(127, QLatin1Char('n'));
const QString k200(200, QLatin1Char('n'));

INSTANTIATE_TEST_SUITE_P(
    Nations, NationSection,
    ::testing::Values(
        // 513 candidates: the next record may start 512 bytes after s at most.
        NationCase{"TrailerOf512BytesIsSteppedOver", [](sg::SaveRecipe &s) { s.nations[0].trailer = QByteArray(512, char(0xA3)); },
                   {"China", "España", "Brasil"}, ""},
        NationCase{"TrailerOf513BytesIsNotFound", [](sg::SaveRecipe &s) { s.nations[0].trailer = QByteArray(513, char(0xA3)); },
                   {"China"}, "nation 1: name length"},
        NationCase{"NoMatchReadsTheNextNationAtS",
                   [](sg::SaveRecipe &s) {
                       s.nations[0].trailer = fakeNation();
                       s.nations[1].id = 7;
                   },
                   {"China", "Fake", "Brasil"}, ""},
        NationCase{"NameOf127BytesMatches",
                   [](sg::SaveRecipe &s) { s.nations[1].name = QByteArray(127, 'n'); }, {"China", k127, "Brasil"}, ""},
        // A longer name is never matched, so the walk reads the next nation at s, in the trailer.
        NationCase{"NameOf128BytesNeverMatches",
                   [](sg::SaveRecipe &s) { s.nations[1].name = QByteArray(128, 'n'); }, {"China"}, "nation 1: name length"},
        // ... but read where the walk stands, a name over 127 bytes is kept.
        NationCase{"NameOver127BytesIsKept",
                   [](sg::SaveRecipe &s) {
                       s.nations[0].trailer.clear();
                       s.nations[1].name = QByteArray(200, 'n');
                   },
                   {"China", k200, "Brasil"}, ""},
        // Unlike the club search, the nation text must be exactly n bytes up to its first zero.
        NationCase{"ZeroInsideTheNextNameNeverMatches",
                   [](sg::SaveRecipe &s) { s.nations[1].name = QByteArray("Es\0pa", 5); }, {"China"}, "nation 1: name length"},
        NationCase{"NoNations",
                   [](sg::SaveRecipe &s) { s.nations.clear(); }, {}, ""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
