// The save writer: offsets of hand-computed layouts, the knobs that make damaged files, and the
// demo and large worlds (deterministic, plausible, and walked completely by the reader).

#include "Abilities.h"
#include "SaveGen.h"
#include "Progress.h"
#include "playertable/AttributeScale.h"
#include "playertable/LoadPath.h"
#include "savefile/SaveReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace kestrel;
using namespace kestrel::savegen;

namespace {

// Copies four bytes into an aligned quint32 with memcpy and reads them in host byte order, so an
// odd offset is fine. The caller must keep o + 4 within the buffer, because nothing checks the
// bounds.
qint32 i32At(const QByteArray &b, qint64 o)
{
    quint32 v = 0;
    std::memcpy(&v, b.constData() + o, 4);
    return qint32(v);
}
// Builds the value little-endian from two bytes, so the result does not depend on the host. The
// caller must keep o + 1 within the buffer.
quint16 u16At(const QByteArray &b, qint64 o) { return quint16(quint8(b[o]) | (quint8(b[o + 1]) << 8)); }

// A default club with only its name set; the tests then change single fields to shape the record.
Club club(const QByteArray &name)
{
    Club c;
    c.name = name;
    return c;
}
Nation nation(const QByteArray &name)
{
    Nation n;
    n.name = name;
    return n;
}

// Two names (3 and 0 bytes), a person without a tail and one with n = 2, m = 1, one player.
SaveRecipe tinyRecipe()
{
    SaveRecipe s;
    s.names = {"abc", ""};
    s.persons.resize(2);
    s.persons[1].tailTriples = 2;
    s.persons[1].tailEights = 1;
    s.players.resize(1);
    return s;
}

// tinyRecipe with a date and with counts for the five unknown sections, so every offset up to the
// competition section can be checked against hand sums.
TEST(SaveGenLayout, WorkedPositionsOfTheFrontSections)
{
    SaveRecipe s = tinyRecipe();
    s.dateDays = 0x1234;
    s.dateYears = 3;
    s.unknownCounts = {1, 2, 0, 0, 1};
    SaveLayout l;
    const QByteArray b = writeSave(s, &l);

    // The header runs from offset 0 to the first NUL; this is the recipe's default, since
    // tinyRecipe sets none.
    EXPECT_EQ(b.left(b.indexOf('\0')), QByteArray("FMM2023 save - Li Wei"));
    // The game date is a 16-bit day at 273, followed by a one-byte year at 275.
    EXPECT_EQ(u16At(b, 273), 0x1234);
    EXPECT_EQ(quint8(b[275]), 3);
    // The name list starts at 295 with its count (2). Each name follows as a 4-byte length and its
    // bytes with no terminator: 3 at 299, "abc" at 303 to 305, then the empty name's length 0 at
    // 306.
    EXPECT_EQ(i32At(b, 295), 2);
    EXPECT_EQ(i32At(b, 299), 3);
    EXPECT_EQ(b.mid(303, 3), QByteArray("abc"));
    EXPECT_EQ(i32At(b, 306), 0);

    // SaveLayout records where the person count sits, 0x13E = 318. This is 8 bytes past the end of
    // the last name at 310.
    EXPECT_EQ(l.personCount, 0x13E);
    EXPECT_EQ(i32At(b, 318), 2);
    ASSERT_EQ(l.personOffsets.size(), 2u);
    // The first person starts one byte past its count's four bytes: 318 + 4 + 1 = 323.
    EXPECT_EQ(l.personOffsets[0], 323u);
    // The person without a tail takes 85 + 3 = 88 bytes, so the second person starts at 411.
    EXPECT_EQ(l.personOffsets[1], 323u + 85 + 3);
    const qint64 f = l.personOffsets[1] + 102;   // 85 + 1 + 6 + 2 + 8
    // The player count (1) sits 8 bytes into the block that follows the last person, and the first
    // player starts 4 bytes after it.
    EXPECT_EQ(i32At(b, f + 8), 1);
    EXPECT_EQ(l.firstPlayer, f + 12);
    ASSERT_EQ(l.playerOffsets.size(), 1u);
    EXPECT_EQ(l.playerOffsets[0], quint32(f + 12));

    // A player record is 78 bytes, so the first unknown section starts right after the only
    // player.
    const qint64 u1 = f + 12 + 78;
    // Every unknown section has a 12-byte head. With counts {1, 2, 0, 0, 1}, section 0 holds 39
    // bytes, section 1 holds 14 bytes for its two elements, and the two empty sections take 12
    // bytes each.
    EXPECT_EQ(l.unknown, (std::array<qint64, 5>{u1, u1 + 12 + 39, u1 + 12 + 39 + 12 + 14, u1 + 12 + 39 + 12 + 14 + 12,
                                                 u1 + 12 + 39 + 12 + 14 + 24}));
    // Section 4 holds one element of 99 bytes; t is where the three-string section begins.
    const qint64 t = l.unknown[4] + 12 + 99;
    // The empty three-string section is 12 bytes, and the club section starts two bytes before its
    // end: t + 12 - 2 = t + 10.
    EXPECT_EQ(l.clubSection, t + 10);   // no three-string elements
    // The club count sits 8 bytes into the club section. With no clubs, the competition section
    // follows the section's 12 bytes directly.
    EXPECT_EQ(i32At(b, l.clubSection + 8), 0);
    EXPECT_EQ(l.competitionSection, l.clubSection + 12);
}

// Fills every section between the unknown ones and the anchor, so the record sizes of clubs,
// competitions and nations are checked byte by byte. These include UTF-8 names, a non-empty fourth
// string and trailers.
TEST(SaveGenLayout, ClubSectionStartsTwoBytesBeforeTheEndOfTheThreeStrings)
{
    SaveRecipe s = tinyRecipe();
    s.threeStrings = {{"ab", "", "xyz"}};
    s.clubs = {club("FC"), club("上港")};
    s.clubs[0].fourth = "4444";
    s.clubs[0].trailer = "\x90\x91";
    s.clubs[1].id = 7;
    s.competitions = {Competition{}};
    s.nations = {nation("中国"), nation("英格兰")};
    s.nations[0].trailer = "\xA0";
    SaveLayout l;
    const QByteArray b = writeSave(s, &l);

    const qint64 t = l.unknown[4] + 12;
    // The unknown counts are left at zero here, so t is just past section 4's head. The three
    // strings of the one element take 4 + 2 + 1, 4 + 0 + 1 and 4 + 3 + 3 bytes after 12 + 4 bytes
    // of head.
    const qint64 end = t + 12 + 4 + (4 + 2 + 1) + (4 + 0 + 1) + (4 + 3 + 3);
    // The club section overlaps the last two bytes of the three-string section, as in the empty
    // case above.
    EXPECT_EQ(l.clubSection, end - 2);
    EXPECT_EQ(i32At(b, l.clubSection + 8), 2);

    // Club records begin after the section's 12 bytes. Each one starts with its id (the default is
    // 0), and the name length sits 8 bytes in.
    qint64 r = l.clubSection + 12;
    EXPECT_EQ(i32At(b, r), 0);
    EXPECT_EQ(i32At(b, r + 8), 2);
    // The name bytes are followed by a NUL that the stored length (2) does not count.
    EXPECT_EQ(b.mid(r + 12, 3), QByteArray("FC\0", 3));
    // Skips the first club: 8 bytes of head, the name, two more strings, the fourth "4444" as 4 +
    // 4, 336 fixed bytes and the 2-byte trailer.
    r += 8 + (4 + 2 + 1) + (4 + 1 + 1) + (4 + 1) + (4 + 4) + 336 + 2;
    EXPECT_EQ(i32At(b, r), 7);
    // "上港" is 6 bytes in UTF-8, which is why the name span is 6 and not 2.
    EXPECT_EQ(b.mid(r + 12, 6), QByteArray("上港"));
    // The second club has an empty fourth, which takes only its 4-byte length, and no trailer.
    r += 8 + (4 + 6 + 1) + (4 + 1 + 1) + (4 + 1) + 4 + 336;
    EXPECT_EQ(l.competitionSection, r);
    EXPECT_EQ(i32At(b, r), 1);

    // The single default competition takes its count, 4 bytes, three strings of 8, 6 and 8 bytes,
    // and then 13 + 4 + 23 fixed bytes before the nation section.
    const qint64 n = r + 4 + 4 + (4 + 3 + 1) + (4 + 1 + 1) + (4 + 3 + 1) + 13 + 4 + 23;
    EXPECT_EQ(l.nationSection, n);
    // The nation count is 16-bit at offset 6. The first record begins at n + 12 with a 16-bit
    // value (0 here), and its name length (6 for "中国") follows at n + 14.
    EXPECT_EQ(u16At(b, n + 6), 2);
    EXPECT_EQ(u16At(b, n + 12), 0);
    EXPECT_EQ(i32At(b, n + 14), 6);
    // The first nation ends after its three strings and its one-byte trailer; the second record
    // opens with the 16-bit value 1.
    const qint64 second = n + 12 + 2 + (4 + 6 + 1) + (4 + 1 + 1) + (4 + 1 + 1) + 1;
    EXPECT_EQ(u16At(b, second), 1);
    // The name sits 6 bytes into the record: 9 UTF-8 bytes and the NUL.
    EXPECT_EQ(b.mid(second + 6, 10), QByteArray("英格兰\0", 10));
}

// A write order for the manager's two names and the order in which the file must then hold them.
struct AnchorCase
{
    bool swapped;
    QByteArray stored1, stored2;
};

class SaveGenAnchor : public testing::TestWithParam<AnchorCase>
{
};

// The anchor holds the manager's names behind beforeAnchor, followed by the three name-index
// tables. Each table has a 12-byte head and 16 bytes per entry.
TEST_P(SaveGenAnchor, NamesThenThreeTablesOfSixteenByteEntries)
{
    SaveRecipe s = tinyRecipe();
    s.managerFirst = "Li";
    s.managerSecond = "Wei";
    s.anchorSwapped = GetParam().swapped;
    s.beforeAnchor = QByteArray(5, '\x99');
    s.secondNameIndex = {1, 0};
    s.firstNameIndex = {0};
    s.commonNameIndex = {};
    s.trailerBytes = 300;
    SaveLayout l;
    const QByteArray b = writeSave(s, &l);

    // tinyRecipe has no nations, so the nation section is just its 12-byte head, followed by the 5
    // bytes of beforeAnchor.
    const qint64 p = l.nationSection + 12 + 5;
    ASSERT_EQ(l.anchorNames, p);
    const QByteArray x = GetParam().stored1, y = GetParam().stored2;
    EXPECT_EQ(i32At(b, p), x.size());
    EXPECT_EQ(b.mid(p + 4, x.size()), x);
    // Each stored name is followed by 8 bytes. With a 2-byte first name, the second name's length
    // sits at r = p + 14.
    const qint64 r = p + 4 + x.size() + 8;
    EXPECT_EQ(i32At(b, r), y.size());
    EXPECT_EQ(b.mid(r + 4, y.size()), y);

    // The tables start 8 bytes after the second name's bytes, at r + 4 + size + 8.
    const qint64 a = r + 12 + y.size();
    EXPECT_EQ(l.tables, a);
    // The first table holds the second-name index. Its count is 2, and the entries are 16 bytes
    // apart: 1 at a + 12 and 0 at a + 28.
    EXPECT_EQ(i32At(b, a + 8), 2);
    EXPECT_EQ(i32At(b, a + 12), 1);
    EXPECT_EQ(i32At(b, a + 28), 0);
    // The three tables have 2, 1 and 0 entries, so they end at 12 + 32, then + 28, then + 12.
    EXPECT_EQ(l.tableEnds, (std::array<qint64, 3>{a + 44, a + 44 + 28, a + 44 + 28 + 12}));
    // The trailer is written after the last table and makes up the rest of the file.
    EXPECT_EQ(b.size(), l.tableEnds[2] + 300);
}

// Runs once with the names in order and once with the anchor swapped, which stores the second name
// first.
INSTANTIATE_TEST_SUITE_P(Order, SaveGenAnchor,
                         testing::Values(AnchorCase{false, "Li", "Wei"}, AnchorCase{true, "Wei", "Li"}));

// Every override writes its number in place of the true count or length. The bytes themselves are
// still written at their true size, so the offsets that follow do not move.
TEST(SaveGenKnobs, OverridesAreWrittenInsteadOfTheTrueValues)
{
    SaveRecipe s = tinyRecipe();
    s.header = "custom - A B";
    s.nameLengthOverrides = {std::nullopt, 300};
    s.personCountOverride = -1;
    s.playerCountOverride = 99;
    s.unknownCounts = {-3, 0, 0, 0, 0};
    s.clubs = {club("X")};
    s.clubs[0].nameLength = 256;
    s.clubCountOverride = 5;
    s.nations = {nation("N")};
    s.nations[0].nameLength = -2;
    s.nationCountOverride = 65535;
    s.writeAnchor = false;
    SaveLayout l;
    const QByteArray b = writeSave(s, &l);

    EXPECT_TRUE(b.startsWith("custom - A B\0"));
    // The second name is empty but is given the length 300; its record still takes only the 4-byte
    // length.
    EXPECT_EQ(i32At(b, 306), 300);
    EXPECT_EQ(i32At(b, l.personCount), -1);
    // The player count sits just before the first player.
    EXPECT_EQ(i32At(b, l.firstPlayer - 4), 99);
    EXPECT_EQ(i32At(b, l.unknown[0] + 8), -3);
    EXPECT_EQ(l.unknown[1], l.unknown[0] + 12);   // nothing written for a negative count
    EXPECT_EQ(i32At(b, l.clubSection + 8), 5);
    // The only club's name length sits at clubSection + 12 + 8; 256 is written although "X" is one
    // byte.
    EXPECT_EQ(i32At(b, l.clubSection + 20), 256);
    EXPECT_EQ(u16At(b, l.nationSection + 6), 65535);
    // The nation keeps its true bytes but stores the length -2.
    EXPECT_EQ(i32At(b, l.nationSection + 14), -2);
    EXPECT_EQ(l.anchorNames, -1);
    // Without the anchor, the tables follow straight after the nation record: the 12-byte head,
    // its 16-bit value and three strings of 6 bytes each.
    EXPECT_EQ(l.tables, l.nationSection + 12 + 2 + 3 * (4 + 1 + 1));
}

// The same recipe or seed gives identical bytes, and a different seed gives different ones.
TEST(SaveGenWorlds, AreDeterministicPerSeed)
{
    EXPECT_EQ(writeSave(demoRecipe()), writeSave(demoRecipe()));
    const QByteArray a = writeSave(largeRecipe(3000, 1500, 7));
    EXPECT_EQ(a, writeSave(largeRecipe(3000, 1500, 7)));
    EXPECT_NE(a, writeSave(largeRecipe(3000, 1500, 8)));
}

// What a reader must find in a world: everything written, and names, nations and players that
// resolve for every person.
void expectWalksCompletely(const SaveRecipe &desc)
{
    // Writes the recipe into the reader's own buffer and then walks that buffer.
    SaveLayout layout;
    SaveData data;
    data.buffer = writeSave(desc, &layout);
    RunLog log([] { return 0u; });
    ASSERT_NO_THROW(walkBuffer(data, log));

    EXPECT_EQ(data.personCount(), desc.persons.size());
    EXPECT_EQ(data.playerCount(), desc.players.size());
    EXPECT_EQ(data.names.size(), desc.names.size());
    EXPECT_EQ(data.commonNameIndex.size(), desc.commonNameIndex.size());
    // Every club and nation record was found by its resync search, none read from a false start.
    QStringList clubs, nations;
    for (const Club &c : desc.clubs)
        clubs.push_back(QString::fromUtf8(c.name));
    for (const Nation &n : desc.nations)
        nations.push_back(QString::fromUtf8(n.name));
    // Order matters, because the reader lists clubs and nations in the order it meets them in the
    // file.
    EXPECT_EQ(data.clubs.toStringList(), clubs);
    EXPECT_EQ(data.nations.toStringList(), nations);
    // The walk must log the offsets of the tables and of the nation section in hex as SaveLayout
    // placed them, which ties the reader's positions to the writer's.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("11  %1").arg(RunLog::hex(quint64(layout.tables)))));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("国家 0x%1").arg(RunLog::hex(quint64(layout.nationSection)))));
}

TEST(SaveGenWorlds, DemoIsWalkedCompletely) { expectWalksCompletely(demoRecipe()); }
TEST(SaveGenWorlds, LargeIsWalkedCompletely) { expectWalksCompletely(largeRecipe(20000, 10000, 3)); }

// Checks the recipe itself before any writing: counts, resolvable ids and plausible values for
// every person who plays.
TEST(SaveGenWorlds, DemoLooksLikeALeague)
{
    const SaveRecipe s = demoRecipe();
    ASSERT_EQ(s.persons.size(), 6000u);
    ASSERT_EQ(s.players.size(), 3000u);
    EXPECT_EQ(s.clubs.size(), 60u);
    EXPECT_EQ(s.nations.size(), 40u);

    // Gives an empty name for an id outside the table. The emptiness checks below therefore fail
    // both on bad ids and on empty names.
    auto nameOf = [&](const QList<qint32> &table, qint32 id) {
        return id >= 0 && id < table.size() ? s.names.value(table[id]) : QByteArray();
    };
    std::vector<int> namedPlayers(s.players.size());
    for (const Person &p : s.persons) {
        const PersonBlock item{p.block.data(), 0};
        ASSERT_FALSE(nameOf(s.firstNameIndex, item.firstNameId()).isEmpty());
        ASSERT_FALSE(nameOf(s.secondNameIndex, item.secondNameId()).isEmpty());
        // 65535 marks a person without a common name, so that name is checked only when it is set.
        if (item.commonNameId() != 65535) {
            ASSERT_FALSE(nameOf(s.commonNameIndex, item.commonNameId()).isEmpty());
        }
        ASSERT_LT(item.nationId(), s.nations.size());
        ASSERT_LT(item.clubId(), qint32(s.clubs.size()));
        if (item.playerIndex() < 0)
            continue;
        // at() throws on a player index beyond the player list. The counts also show that no
        // player is shared by two persons.
        ++namedPlayers.at(size_t(item.playerIndex()));
        // Whole 365.25-day years from the birthday to the game date, 20 July 2023.
        const qint64 days = QDate(item.birthYear(), 1, 1).addDays(item.birthDay()).daysTo(QDate(2023, 7, 20));
        // 1461 is four years of days. For example, 9131 days gives 36524 / 1461 = 24, because 25
        // full years would need 36525.
        const qint64 age = days * 4 / 1461;
        EXPECT_TRUE(age >= 16 && age <= 38) << age;

        const Player &player = s.players[size_t(item.playerIndex())];
        const PlayerBlock pl{player.block.data(), 0};
        EXPECT_TRUE(pl.ca() >= 40 && pl.ca() <= 190 && pl.pa() >= pl.ca() && pl.pa() <= 200);
        // Shown as a real save shows them: 1 to 20, a world-class player a little above on the scale.
        for (int i = 0; i < kAttributeCount; ++i) {
            const int shown = shownAttribute(player, i);
            // Only scaled attributes may go above 20, by at most 2, and only from CA 170 up.
            EXPECT_TRUE(shown >= 1 && shown <= (isScaledAttribute(i) && pl.ca() >= 170 ? 22 : 20)) << i << ' ' << shown;
        }
        int strong = 0, best = 0;
        for (int i = 0; i < kPositionCount; ++i) {
            EXPECT_TRUE(pl.positionRating(i) >= 1 && pl.positionRating(i) <= 20);
            strong += pl.positionRating(i) >= 16;   // listed in the position summary
            best = std::max<int>(best, pl.positionRating(i));
        }
        EXPECT_TRUE(strong >= 1 && strong <= 4) << strong;
        // Every player is rated 20 in at least one position.
        EXPECT_EQ(best, 20);
        EXPECT_TRUE(std::max(pl.leftFoot(), pl.rightFoot()) >= 15 && std::min(pl.leftFoot(), pl.rightFoot()) >= 1);
    }
    // Every player is referenced by exactly one person.
    EXPECT_TRUE(std::all_of(namedPlayers.begin(), namedPlayers.end(), [](int n) { return n == 1; }));
}

// Every person's name is of one script, and a Chinese one reads family name first without a
// space ("林一帆"): in the demo, in the large world and in their later seasons with the youth they
// take in (named from names the save holds).
TEST(SaveGenWorlds, NamesAreOfOneScriptChineseFamilyNameFirst)
{
    // The Han range covers CJK Extension A and the Unified Ideographs. "Latin" here means any
    // letter below 0x3000.
    auto han = [](QChar c) { return c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF; };
    auto latin = [](QChar c) { return c.isLetter() && c.unicode() < 0x3000; };
    const SaveRecipe demo = demoRecipe(), large = largeRecipe(3000, 1500, 5);
    for (const SaveRecipe &s : {demo, progressRecipe(demo, 3), large, progressRecipe(large, 2)}) {
        // Through the load path: the Name field as every window and export shows it.
        SaveData data;
        PlayerTable table;
        RunLog log([] { return 0u; });
        // Loads through the same path the application uses, so the Name column is checked as it is
        // displayed.
        ASSERT_NO_THROW(loadPlayersFromBytes(writeSave(s), data, table, log));
        int chinese = 0;
        for (int r = 0; r < table.rowCount(); ++r) {
            const QString name = table.textValue(r, field::Name);
            const bool hasHan = std::any_of(name.begin(), name.end(), han);
            const bool hasLatin = std::any_of(name.begin(), name.end(), latin);
            EXPECT_FALSE(hasHan && hasLatin) << name.toStdString();
            if (hasHan)
                EXPECT_FALSE(name.contains(u' ')) << name.toStdString();
            chinese += hasHan;
        }
        // Chinese names must make up more than a fifth of the rows, so the Han checks are not
        // vacuous.
        EXPECT_GT(chinese, table.rowCount() / 5);
        // Family name first: a Chinese person's common name is his second name, then his first.
        auto nameOf = [&](const QList<qint32> &index, qint32 id) {
            return id >= 0 && id < index.size() ? s.names.value(index[id]) : QByteArray();
        };
        for (const Person &p : s.persons) {
            const PersonBlock item{p.block.data(), 0};
            const QByteArray first = nameOf(s.firstNameIndex, item.firstNameId());
            if (!first.isEmpty() && han(QString::fromUtf8(first).front()))
                ASSERT_EQ(nameOf(s.commonNameIndex, item.commonNameId()), nameOf(s.secondNameIndex, item.secondNameId()) + first);
        }
    }
}

// Picking the byte for a shown value inverts the attribute scale: every value the scale reaches
// at a CA comes back exactly, and one out of reach gives the nearest end.
TEST(SaveGenAbilities, RawBytesShowTheWantedValue)
{
    // The seed keeps any random choice inside rawForShown the same on every run.
    Rng rng(5);
    for (int ca = 0; ca <= 200; ca += 1) {
        // The lowest and highest shown values that any raw byte can reach at this CA.
        const int low = scaleAttribute(qint8(-128), quint16(ca)), high = scaleAttribute(qint8(127), quint16(ca));
        for (int shown = -2; shown <= 34; ++shown) {
            const int got = scaleAttribute(qint8(rawForShown(shown, ca, rng)), quint16(ca));
            // Targets outside the reachable range, such as -2 or 34, must come back clamped to its
            // nearest end.
            ASSERT_EQ(got, std::clamp(shown, low, high)) << "CA " << ca << " shown " << shown;
        }
    }
}

// The demo as the table shows it, group by group (min, median and max within what a real save
// shows), and the roles: keepers keep, strikers finish, defenders tackle; left-footed players
// and players good in several positions in realistic shares; the later save of the pair alike.
TEST(SaveGenAbilities, DemoShowsTheValuesOfARealSave)
{
    // Builds two tables from the demo: the save as written, and one season on. The later save is
    // made from a recipe read back from the earlier bytes.
    SaveData earlierData;
    PlayerTable demo;
    RunLog log([] { return 0u; });
    const QByteArray earlier = writeSave(demoRecipe());
    loadPlayersFromBytes(earlier, earlierData, demo, log);
    SaveData laterData;
    PlayerTable later;
    loadPlayersFromBytes(writeSave(progressRecipe(recipeFromBytes(earlier), 1)), laterData, later, log);

    auto fieldsFrom = [](int first, int count) {
        std::vector<int> f(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            f[size_t(i)] = first + i;
        return f;
    };
    std::vector<int> scaled, stored;
    for (int i = 0; i < kAttributeCount; ++i)
        (isScaledAttribute(i) ? scaled : stored).push_back(field::FirstAttribute + i);
    // The 34 attributes split into 16 that the scale changes and 18 that are shown as stored.
    ASSERT_EQ(scaled.size(), 16u);
    ASSERT_EQ(stored.size(), 18u);

    struct Group
    {
        const char *name;
        std::vector<int> fields;
        int minLo, minHi, medianLo, medianHi, maxLo, maxHi;
        double inOneToTwenty;   // the least share of values from 1 to 20
    };
    // Bounds hold for both saves: the later one adds youths from 14 and veterans below CA 40.
    const Group groups[] = {
        {"stored attributes", stored, 1, 1, 7, 12, 20, 20, 1.0},
        {"scaled attributes", scaled, 1, 4, 4, 11, 20, 22, 0.995},
        {"personality", fieldsFrom(field::FirstPersonality, 8), 1, 1, 9, 13, 20, 20, 1.0},
        {"feet", {field::LFoot, field::RFoot}, 1, 1, 12, 20, 20, 20, 1.0},
        {"position ratings", fieldsFrom(field::FirstPosition, 15), 1, 1, 2, 7, 20, 20, 1.0},
        {"CA", {field::CA}, 30, 45, 80, 115, 170, 190, 0.0},
        {"PA", {field::PA}, 55, 80, 105, 140, 190, 200, 0.0},
        {"Age", {field::Age}, 14, 16, 25, 29, 38, 38, 0.0},
    };
    // Every group's bounds are checked against both tables.
    for (const PlayerTable *table : {&demo, &later}) {
        ASSERT_GT(table->rowCount(), 2500);
        for (const Group &g : groups) {
            SCOPED_TRACE(std::string(g.name) + (table == &later ? " (a season on)" : ""));
            std::vector<int> v;
            for (int f : g.fields)
                for (int r = 0; r < table->rowCount(); ++r)
                    v.push_back(table->intValue(r, f));
            std::sort(v.begin(), v.end());
            // For an even count this takes the upper of the two middle values.
            const int median = v[v.size() / 2];
            EXPECT_GE(v.front(), g.minLo);
            EXPECT_LE(v.front(), g.minHi);
            EXPECT_GE(median, g.medianLo);
            EXPECT_LE(median, g.medianHi);
            EXPECT_GE(v.back(), g.maxLo);
            EXPECT_LE(v.back(), g.maxHi);
            const auto inRange = std::count_if(v.begin(), v.end(), [](int x) { return x >= 1 && x <= 20; });
            // Only the scaled group may have values outside 1 to 20, and at most half a percent of
            // them.
            EXPECT_GE(double(inRange), g.inOneToTwenty * double(v.size()));
        }
    }

    // Roles by the position rated 20; each comparison of medians with the least margin.
    const int gk = field::FirstPosition + 0, dc = field::FirstPosition + 3, st = field::FirstPosition + 12;
    // Finds a column by its name, so each lead below can name its attribute as the table does; -1
    // means no such column.
    auto fieldNamed = [](const char16_t *name) {
        for (int f = 0; f < kFieldCount; ++f)
            if (playerFields()[size_t(f)].name == QStringView(name))
                return f;
        return -1;
    };
    using Who = std::function<bool(const PlayerTable &, int)>;
    // A role is read from a rating of 20 in that position's column, and a player may belong to
    // several roles.
    const Who keepers = [&](const PlayerTable &t, int r) { return t.intValue(r, gk) == 20; };
    const Who outfield = [&](const PlayerTable &t, int r) { return t.intValue(r, gk) < 20; };
    const Who strikers = [&](const PlayerTable &t, int r) { return t.intValue(r, st) == 20; };
    const Who defenders = [&](const PlayerTable &t, int r) { return t.intValue(r, dc) == 20; };
    struct Lead
    {
        const char16_t *attribute;
        const char *who;
        Who better;
        const char *than;
        Who worse;
        int margin;
    };
    const Lead leads[] = {
        {u"手型", "keepers", keepers, "outfield players", outfield, 6},
        {u"反应", "keepers", keepers, "outfield players", outfield, 6},
        {u"射门", "strikers", strikers, "centre-backs", defenders, 5},
        {u"跑位", "strikers", strikers, "centre-backs", defenders, 4},
        {u"抢断", "centre-backs", defenders, "strikers", strikers, 5},
        {u"头球", "centre-backs", defenders, "keepers", keepers, 4},
        {u"GK", "keepers", keepers, "outfield players", outfield, 15},
        {u"DC", "centre-backs", defenders, "strikers", strikers, 10},
    };
    auto median = [](const PlayerTable &t, int f, const Who &who) {
        std::vector<int> v;
        for (int r = 0; r < t.rowCount(); ++r)
            if (who(t, r))
                v.push_back(t.intValue(r, f));
        std::sort(v.begin(), v.end());
        // -100 makes a group of fewer than 50 players fail both checks below, whether it sits on
        // the better or the worse side.
        return v.size() < 50 ? -100 : v[v.size() / 2];   // too few to tell
    };
    for (const PlayerTable *table : {&demo, &later}) {
        for (const Lead &l : leads) {
            const int f = fieldNamed(l.attribute);
            ASSERT_GE(f, 0);
            SCOPED_TRACE(QString::fromUtf16(l.attribute).toStdString() + ": " + l.who + " over " + l.than);
            const int a = median(*table, f, l.better), b = median(*table, f, l.worse);
            // The better group's median must lead by at least the margin.
            EXPECT_GE(a, b + l.margin) << a << " vs " << b;
            EXPECT_GE(b, 1);
        }
        // Every player plays somewhere (20), a fair share well in more than one place, and left
        // feet as often as in real squads.
        int leftFooted = 0, versatile = 0;
        for (int r = 0; r < table->rowCount(); ++r) {
            int best = 0, good = 0;
            for (int p = 0; p < kPositionCount; ++p) {
                best = std::max(best, int(table->intValue(r, field::FirstPosition + p)));
                good += table->intValue(r, field::FirstPosition + p) >= 15;
            }
            EXPECT_EQ(best, 20);
            // A player counts as versatile when he is rated 15 or more in at least two positions.
            versatile += good >= 2;
            // Equal feet count as right-footed, because the comparison is strict.
            leftFooted += table->intValue(r, field::LFoot) > table->intValue(r, field::RFoot);
        }
        // Integer shares of the row count: with 3000 rows the bounds are 450 and 960 left-footed
        // players.
        EXPECT_GE(leftFooted, table->rowCount() * 15 / 100);
        EXPECT_LE(leftFooted, table->rowCount() * 32 / 100);
        EXPECT_GE(versatile, table->rowCount() * 20 / 100);
        EXPECT_LE(versatile, table->rowCount() * 60 / 100);
    }
}

} // namespace
