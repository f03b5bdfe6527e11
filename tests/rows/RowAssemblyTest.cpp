// The row phase of a load, over saves written by savegen in-process and read by the real reader.
#include "playertable/LoadPath.h"
#include "playertable/RowAssembly.h"
#include "savefile/SaveError.h"
#include "SaveGen.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include <ostream>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

using namespace kestrel;
using namespace Qt::StringLiterals;
namespace sg = kestrel::savegen;

namespace {

// A small world: names, three clubs, three nations; persons and players are added per test.
// Name table: 0 Alpha, 1 Beta, 2 Gamma, 3 Delta, 4 Common, 5 "" (empty).
// First-name index: 0 -> Alpha, 1 -> Beta, 2 -> 99 (no such name).
// Second-name index: 0 -> Gamma, 1 -> Delta, 2 -> -1 (no such name).
// Common-name index: 0 -> Common, 1 -> "" (empty), 2 -> 99.
struct World
{
    // Persons and players are appended by each test through addPlayerPerson or directly.
    sg::SaveRecipe recipe;

    World()
    {
        // RowDates checks that these two fields read back as game date 2022-06-30.
        recipe.dateDays = 180;     // 30 June 2022
        recipe.dateYears = 0;
        // Index 5 is an empty name, used by the common-name fallback case.
        recipe.names = {"Alpha", "Beta", "Gamma", "Delta", "Common", ""};
        // 99 and -1 point outside the six-entry name table, so those lookups yield an empty part.
        recipe.firstNameIndex = {0, 1, 99};
        recipe.secondNameIndex = {2, 3, -1};
        recipe.commonNameIndex = {4, 5, 99};
        // Three clubs make ids 0 to 2 valid and 3 out of range.
        for (const char *name : {"Club A", "Club B", "Club C"}) {
            sg::Club club;
            club.name = name;
            recipe.clubs.push_back(club);
        }
        recipe.competitions.push_back(sg::Competition{});
        // Three nations, so nation id 3 equals the count and ends the load in RowLoadEnds.
        for (const char *name : {"Nation0", "Nation1", "Nation2"}) {
            sg::Nation nation;
            nation.name = name;
            recipe.nations.push_back(nation);
        }
        // Unparsed bytes before the anchor, as in a real save.
        recipe.beforeAnchor = QByteArray(640, char(0xC5));
    }

    // A player person with valid defaults; returns it for further setting.
    sg::Person &addPlayerPerson(qint32 uid)
    {
        // Each player person gets its own new block, with CA 100 and PA 150.
        recipe.players.push_back(sg::Player{}.ca(100).pa(150));
        sg::Person p;
        // Name ids 0 and 0 give "Alpha Gamma"; no common name id is set.
        p.uid(uid).firstNameId(0).secondNameId(0).birth(2000, 0).nationId(0).clubId(0);
        // Links the person to the block just pushed.
        p.playerIndex(qint32(recipe.players.size() - 1));
        recipe.persons.push_back(p);
        // Returns a reference into persons so chained setters change the recipe; the next
        // push_back can invalidate it.
        return recipe.persons.back();
    }
};

struct Loaded
{
    SaveData data;
    PlayerTable table;
    // A clock that always returns 0 keeps the log lines fixed.
    RunLog log{[] { return quint32(0); }};
    // Filled by writeSave with each block's offset, for checking offset texts and error messages.
    sg::SaveLayout layout;
    // Empty after a load that completed.
    std::optional<std::string> error;     // what() of an error that ended the load
    // Tells which of the two caught exception types ended the load.
    bool rowError = false, tableError = false;

    QString text(int row, int f) const { return table.textValue(row, f); }
    qint32 number(int row, int f) const { return table.intValue(row, f); }
    bool logged(const QString &prefix) const
    {
        for (const QString &line : log.lines())
            if (line.startsWith(prefix))
                return true;
        return false;
    }
};

// Only RowError and TableError are caught; any other exception reaches gtest and fails the test.
std::unique_ptr<Loaded> load(const sg::SaveRecipe &recipe, const LoadHooks &hooks = {})
{
    auto loaded = std::make_unique<Loaded>();
    const QByteArray bytes = sg::writeSave(recipe, &loaded->layout);
    try {
        loadPlayersFromBytes(bytes, loaded->data, loaded->table, loaded->log, hooks);
    } catch (const RowError &e) {
        loaded->error = e.what();
        loaded->rowError = true;
    } catch (const TableError &e) {
        loaded->error = e.what();
        loaded->tableError = true;
    }
    return loaded;
}

// Eight upper-case hex digits, zero-padded: 0x1A2B gives "00001A2B".
QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper(); }

// ---------------------------------------------------------------------------------------------

struct NameCase
{
    const char *label;
    qint32 first, second, common;
    const char *expected;
};

TEST(RowNames, FullNameRules)
{
    // For example, case 0/1/1: common id 1 names the empty entry 5, so the name falls back to
    // first 0 (Alpha) and second 1 (Delta).
    const NameCase cases[] = {
        {"65535 uses first and second", 0, 0, 65535, "Alpha Gamma"},
        {"65535 ignores a common-table entry at 65535", 1, 1, 65535, "Beta Delta"},
        {"valid common name alone", 0, 0, 0, "Common"},
        {"empty common name falls back", 0, 1, 1, "Alpha Delta"},
        {"common id == table size falls back", 1, 0, 65536, "Beta Gamma"},
        {"common id -1 (all bits) falls back", 0, 0, -1, "Alpha Gamma"},
        {"common name-table index invalid falls back", 0, 0, 2, "Alpha Gamma"},
        {"first-name table value invalid: leading space", 2, 0, 65535, " Gamma"},
        {"second-name table value invalid: trailing space", 0, 2, 65535, "Alpha "},
        {"first id out of range", 3, 1, 65535, " Delta"},
        {"negative ids: both empty", -5, -1, 65535, " "},
    };
    World w;
    // Entry 65535 of the common table names a real text, which 65535 must never reach.
    w.recipe.commonNameIndex.resize(65537, 99);
    w.recipe.commonNameIndex[65535] = 4;
    // One person per case, all with UID 1, so rows follow the order of cases.
    for (const NameCase &c : cases)
        w.addPlayerPerson(1).firstNameId(c.first).secondNameId(c.second).commonNameId(c.common);
    auto l = load(w.recipe);
    ASSERT_FALSE(l->error) << *l->error;
    ASSERT_EQ(l->table.rowCount(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(l->text(int(i), field::Name), QString::fromUtf8(cases[i].expected)) << cases[i].label;
}

TEST(RowClubs, NoneForNegativeAndOutOfRange)
{
    // 3 equals the club count, and 65536 is far past it.
    const std::pair<qint32, const char *> cases[] = {
        {-1, "None"}, {-7, "None"}, {3, "None"}, {2, "Club C"}, {0, "Club A"}, {65536, "None"}};
    World w;
    for (const auto &[id, _] : cases)
        w.addPlayerPerson(1).clubId(id);
    auto l = load(w.recipe);
    ASSERT_FALSE(l->error) << *l->error;
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(l->text(int(i), field::Club), QString::fromUtf8(cases[i].second)) << "club id " << cases[i].first;
}

TEST(RowDates, BirthdayAddsDaysToFirstOfJanuary)
{
    World w;
    // Day 59 after 1 January is 29 February in leap 2000 and 1 March in 2001.
    w.addPlayerPerson(1).birth(2000, 59);
    w.addPlayerPerson(2).birth(2001, 59);
    w.addPlayerPerson(3).birth(1990, 180);    // 30 June 1990
    w.addPlayerPerson(4).birth(2023, 181);    // 1 July 2023: 366 days after the game date
    w.addPlayerPerson(5).birth(1, 400);       // a birth day past the year's end is not limited
    auto l = load(w.recipe);
    ASSERT_FALSE(l->error) << *l->error;
    ASSERT_EQ(l->data.gameDate, QDate(2022, 6, 30));
    EXPECT_EQ(l->table.dateValue(0, field::Brithday), QDate(2000, 2, 29));
    EXPECT_EQ(l->table.dateValue(1, field::Brithday), QDate(2001, 3, 1));
    EXPECT_EQ(l->table.dateValue(2, field::Brithday), QDate(1990, 6, 30));
    // 1990-06-30 to 2022-06-30 is 11688 days, which is 32 × 365.25.
    EXPECT_EQ(l->number(2, field::Age), 32);
    EXPECT_EQ(l->table.dateValue(3, field::Brithday), QDate(2023, 7, 1));
    // 366 days after the game date, taken as an absolute difference, gives age 1.
    EXPECT_EQ(l->number(3, field::Age), 1);
    // 400 days after 1 January of year 1 is 365 days to year 2, then 35 more to 5 February.
    EXPECT_EQ(l->table.dateValue(4, field::Brithday), QDate(2, 2, 5));
}

TEST(RowDates, AgeIsWholeJulianYearsOfTheAbsoluteDifference)
{
    struct Case { QDate born, game; int age; };
    // For example, 7670 / 365.25 = 20.999 is truncated to 20, and 365 days gives 0.
    const Case cases[] = {
        {{2001, 1, 1}, {2022, 1, 1}, 20},    // 7670 days: 20.999, not 21
        {{2003, 1, 1}, {2023, 1, 1}, 20},    // 7305 days: exactly 20 * 365.25
        {{1990, 6, 30}, {2022, 6, 30}, 32},  // 11688 days
        {{2023, 7, 1}, {2022, 6, 30}, 1},    // 366 days after the game date counts the same
        {{2021, 6, 29}, {2022, 6, 30}, 1},   // as 366 days before it
        {{2023, 6, 30}, {2022, 6, 30}, 0},   // a calendar year of 365 days is not 365.25
        {{2022, 7, 1}, {2022, 6, 30}, 0},
        {{2021, 7, 1}, {2022, 6, 30}, 0},    // 364 days
        {{1899, 12, 30}, {1899, 12, 30}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ageAt(c.born, c.game), c.age) << c.born.toString(Qt::ISODate).toStdString();
}

TEST(RowLinks, PlayersNonPlayersAndSharedBlocks)
{
    World w;
    w.addPlayerPerson(10);                               // player 0
    sg::Person nonPlayer;
    // A birth year of 0 would end the load for a player person, but this person has no player
    // link, so its fields are not checked.
    nonPlayer.uid(11).birth(0, 0).nationId(999);         // invalid everything: never looked at
    w.recipe.persons.push_back(nonPlayer);
    w.addPlayerPerson(12).personality({1, 2, 3, 4, 5, 6, 7, 8});   // player 1
    // UID 13 has its own all-zero personality, so its row reads 0 there while sharing player 1's
    // attributes.
    w.recipe.persons.push_back(sg::Person{}.uid(13).birth(1999, 3).playerIndex(1));   // shares player 1
    w.recipe.players.push_back(sg::Player{}.ca(77));       // player 2: named by nobody
    // Set on block 1, so it shows in the rows of both UID 12 and UID 13.
    w.recipe.players[1].attribute(5, 42);

    // The links as the rows were built from them: a person's player block, the shared all-zero
    // block for a non-player.
    std::vector<const quint8 *> linked, players;
    LoadHooks hooks;
    // Runs once the rows are built and records, per person, the block its row was built from.
    hooks.rowsBuilt = [&](const SaveData &d) {
        for (size_t i = 0; i < d.personCount(); ++i) {
            const std::optional<PlayerBlock> player = d.playerOf(d.person(i));
            // The checks below expect the shared zero block for the non-player, not a null
            // pointer.
            linked.push_back(player ? player->b : nullptr);
        }
        for (size_t i = 0; i < d.playerCount(); ++i)
            players.push_back(d.player(i).b);
    };
    auto l = load(w.recipe, hooks);
    ASSERT_FALSE(l->error) << *l->error;
    // Three rows: the non-player gives none, and the rest follow person order.
    ASSERT_EQ(l->table.rowCount(), 3);
    EXPECT_EQ(l->number(0, field::UID), 10);
    EXPECT_EQ(l->number(1, field::UID), 12);
    EXPECT_EQ(l->number(2, field::UID), 13);
    // The same block gives the same offset text.
    EXPECT_EQ(l->text(1, field::PlayerOffset), l->text(2, field::PlayerOffset));
    EXPECT_EQ(l->number(2, field::FirstAttribute + 5), 42);
    EXPECT_EQ(l->number(1, field::FirstPersonality), 1);
    EXPECT_EQ(l->number(2, field::FirstPersonality), 0);   // person data stays the person's own

    ASSERT_EQ(linked.size(), 4u);
    ASSERT_EQ(players.size(), 3u);
    EXPECT_EQ(linked[0], players[0]);
    EXPECT_EQ(linked[1], PlayerBlock::zero().b);
    EXPECT_EQ(linked[2], players[1]);
    EXPECT_EQ(linked[3], players[1]);
    const PlayerBlock zero = PlayerBlock::zero();
    EXPECT_EQ(zero.fileOffset, 0u);
    EXPECT_TRUE(std::all_of(zero.b, zero.b + kPlayerBlockSize, [](quint8 b) { return b == 0; }));
    // Past the players, or negative but not -1: no link.
    SaveData data;
    // A bare person block with only the player index written, little-endian, at byte 60.
    const QByteArray block(kPersonBlockSize, '\0');
    for (qint32 index : {3, -2, std::numeric_limits<qint32>::min()}) {
        QByteArray bytes = block;
        qToLittleEndian<qint32>(index, bytes.data() + 60);
        // Three offsets make the player count 3, so index 3 is one past the end.
        data.playerOffsets = {0, 0, 0};
        EXPECT_FALSE(data.playerOf(PersonBlock{reinterpret_cast<const quint8 *>(bytes.constData()), 0})) << index;
    }
}

TEST(RowOffsets, UpperCaseHexOfTheBlockOffsets)
{
    World w;
    // A non-player at person 0 makes row 0 come from person 1, showing that offsets index persons
    // and not rows.
    w.recipe.persons.push_back(sg::Person{});              // a non-player first
    w.addPlayerPerson(1);
    w.addPlayerPerson(2);
    // Player blocks that no person names push the offsets past 0xFFFF.
    w.recipe.players.insert(w.recipe.players.begin(), 1000, sg::Player{});
    w.recipe.persons[1].playerIndex(1000);
    w.recipe.persons[2].playerIndex(1001);
    auto l = load(w.recipe);
    ASSERT_FALSE(l->error) << *l->error;
    ASSERT_EQ(l->table.rowCount(), 2);
    EXPECT_EQ(l->text(0, field::PersonOffset), hex8(l->layout.personOffsets[1]));
    EXPECT_EQ(l->text(0, field::PlayerOffset), hex8(l->layout.playerOffsets[1000]));
    EXPECT_EQ(l->text(1, field::PersonOffset), hex8(l->layout.personOffsets[2]));
    EXPECT_EQ(l->text(1, field::PlayerOffset), hex8(l->layout.playerOffsets[1001]));
    // Pins where the writer places the first person block relative to the person count.
    EXPECT_EQ(l->layout.personOffsets[0], quint32(l->layout.personCount + 5));
    EXPECT_EQ(offsetText(0x1A2B), u"00001A2B");
    // The largest 32-bit offset still fits in eight digits.
    EXPECT_EQ(offsetText(0xFFFFFFFFu), u"FFFFFFFF");
    EXPECT_EQ(offsetText(0xABCDEF), u"00ABCDEF");
}

TEST(RowValuesOfOnePlayer, AllSeventyFields)
{
    World w;
    w.recipe.players.push_back(
        sg::Player{}
            .ca(100)
            .pa(180)
            .attributes({50, 0, 128, 127, 200, 250, 3, 60, 90, 10, 11, 12, 13, 14, 15, 16, 17,
                         18, 19, 20, 21, 255, 30, 40, 70, 1, 2, 100, 110, 129, 20, 25, 35, 45})
            .positions({1, 1, 12, 20, 18, 18, 5, 16, 5, 3, 15, 3, 200, 10, 16})
            .feet(20, 7));
    sg::Person p;
    // Common id 65535 makes the name come from first 0 (Alpha) and second 1 (Delta).
    p.uid(123456).firstNameId(0).secondNameId(1).commonNameId(65535).birth(1990, 180).nationId(1)
        .clubId(2).personality({127, 0, 5, 10, 15, 20, 1, 2}).playerIndex(0);
    w.recipe.persons.push_back(p);

    auto l = load(w.recipe);
    ASSERT_FALSE(l->error) << *l->error;
    ASSERT_EQ(l->table.rowCount(), 1);

    // Hand-computed: scaled attributes with CA 100 (s = 14.5 + 0.1 r, y = (x + x^2/20) / 3),
    // stored ones and position ratings as signed bytes.
    const std::array<qint64, kFieldCount> numbers{
        123456, 0, 0, 0, 32, 0, 0, 100, 180,
        127, 0, 5, 10, 15, 20, 1, 2,
        13, 9, 1, 22, 5, -6, 3, 14, 18, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, -1,
        11, 12, 15, 1, 2, 19, 20, -127, 11, 11, 12, 13,
        1, 1, 12, 20, 18, 18, 5, 16, 5, 3, 15, 3, -56, 10, 16,
        20, 7, 0, 0};
    // The six text fields in field order: name, nation 1, club 2, the position list, then the two
    // offsets.
    const QStringList texts{u"Alpha Delta"_s, u"Nation1"_s, u"Club C"_s, u"ST/DC/DR/DM/MC/WR"_s,
                            hex8(l->layout.personOffsets[0]), hex8(l->layout.playerOffsets[0])};
    int textIndex = 0;
    for (int f = 0; f < kFieldCount; ++f) {
        SCOPED_TRACE(playerFields()[f].name.toStdString());
        ASSERT_FALSE(l->table.isNull(0, f));
        switch (playerFields()[f].type) {
        case FieldType::Text: EXPECT_EQ(l->text(0, f), texts[textIndex++]); break;
        case FieldType::DateTime: EXPECT_EQ(l->table.dateValue(0, f), QDate(1990, 6, 30)); break;
        default: EXPECT_EQ(l->number(0, f), numbers[size_t(f)]); break;
        }
    }
    // Confirms that all six texts were consumed, so the text field count matches.
    EXPECT_EQ(textIndex, texts.size());
}

// ---------------------------------------------------------------------------------------------
// An error at a person ends the load there: the rows before it stay, the controls are resumed,
// and "加载数据库" is not written.

struct FailCase
{
    const char *label;
    // Applied to person or player 1, the second of three, so exactly one row stays.
    std::function<void(World &)> breakSecondPerson;   // the second of three players
    // True when a TableError, not a RowError, is the expected exception.
    bool tableError;
    // An empty part matches any message.
    const char *messagePart;
};

// Names the case in test listings instead of a byte dump.
void PrintTo(const FailCase &c, std::ostream *os) { *os << c.label; }

class RowLoadEnds : public ::testing::TestWithParam<FailCase>
{
};

TEST_P(RowLoadEnds, AtTheFailingPerson)
{
    World w;
    w.addPlayerPerson(1);
    w.addPlayerPerson(2);
    w.addPlayerPerson(3);
    // Breaks the second of the three players added above.
    GetParam().breakSecondPerson(w);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"s.sav"_s);

    // Over bytes and from a path: after the file read both run the same load (blocks read in
    // place, rows stored in batches).
    for (bool fromPath : {false, true}) {
        SCOPED_TRACE(fromPath ? "from a path" : "over bytes");
        auto l = std::make_unique<Loaded>();
        // The layout is refilled on each pass; the bytes are the same for both.
        const QByteArray bytes = sg::writeSave(w.recipe, &l->layout);
        ASSERT_TRUE(sg::writeFile(path, bytes));
        int notified = 0;
        // Counts table notifications; at least one must fire even when the load fails.
        l->table.setListener([&] { ++notified; });
        try {
            if (fromPath)
                loadPlayers(path, l->data, l->table, l->log);
            else
                loadPlayersFromBytes(bytes, l->data, l->table, l->log);
            // Reached only if no exception was thrown.
            FAIL() << "the load completed";
        } catch (const RowError &e) {
            EXPECT_FALSE(GetParam().tableError) << e.what();
            l->error = e.what();
        } catch (const TableError &e) {
            EXPECT_TRUE(GetParam().tableError) << e.what();
            l->error = e.what();
        }
        // Only the row of the first person, UID 1, is kept.
        ASSERT_EQ(l->table.rowCount(), 1);
        EXPECT_EQ(l->number(0, field::UID), 1);
        EXPECT_FALSE(l->table.controlsDisabled());
        EXPECT_GT(notified, 0);
        EXPECT_TRUE(l->logged(u"初始化数据库 "_s));
        EXPECT_FALSE(l->logged(u"加载数据库 "_s));
        // The message names the person and where its block is.
        const QString message = QString::fromStdString(*l->error);
        EXPECT_TRUE(message.contains(u"person 1 "_s)) << *l->error;
        EXPECT_TRUE(message.contains(RunLog::hex(l->layout.personOffsets[1]))) << *l->error;
        EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().messagePart))) << *l->error;
    }
}

// Personality byte 200 and right foot 128 fail as TableError with no message part checked; the
// others are RowErrors naming the bad value.
INSTANTIATE_TEST_SUITE_P(
    Errors, RowLoadEnds,
    ::testing::Values(
        FailCase{"nation id == nation count", [](World &w) { w.recipe.persons[1].nationId(3); }, false, "nation id 3"},
        FailCase{"player index == player count", [](World &w) { w.recipe.persons[1].playerIndex(3); }, false, "player index 3"},
        FailCase{"player index -2", [](World &w) { w.recipe.persons[1].playerIndex(-2); }, false, "player index -2"},
        FailCase{"birth year 0", [](World &w) { w.recipe.persons[1].birth(0, 5); }, false, "birth year 0"},
        FailCase{"birth year 10000", [](World &w) { w.recipe.persons[1].birth(10000, 5); }, false, "birth year 10000"},
        FailCase{"personality byte 200", [](World &w) { w.recipe.persons[1].personality({1, 1, 1, 200, 1, 1, 1, 1}); }, true, ""},
        FailCase{"right foot 128", [](World &w) { w.recipe.players[1].feet(10, 128); }, true, ""}),
    [](const auto &info) {
        // gtest parameter names allow only letters, digits and underscores, so other characters in
        // the label become '_'.
        std::string name;
        for (char c : std::string(info.param.label))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(RowPhase, RecreatesTheTableAndLogsBothTimings)
{
    World w;
    w.addPlayerPerson(1);
    w.addPlayerPerson(2);
    // A non-player third person, which gives no row.
    w.recipe.persons.push_back(sg::Person{});
    const QByteArray first = sg::writeSave(w.recipe);
    // Removes the non-player and UID 2's person; player block 1 stays but is unreferenced, so the
    // second save has one row.
    w.recipe.persons.pop_back();
    w.recipe.persons.pop_back();
    const QByteArray second = sg::writeSave(w.recipe);

    SaveData data;
    PlayerTable table;
    RunLog log([] { return quint32(0); });
    loadPlayersFromBytes(first, data, table, log);
    ASSERT_EQ(table.rowCount(), 2);
    // Set on the first table; the second load recreates the table, so the sort comes back empty.
    table.setSortText(u"UID:D"_s);

    int rowsSeenByHook = -1;
    LoadHooks hooks;
    // The hook still sees the first load's two rows, before the table is recreated.
    hooks.beforeRecreate = [&] { rowsSeenByHook = table.rowCount(); };
    loadPlayersFromBytes(second, data, table, log, hooks);
    EXPECT_EQ(rowsSeenByHook, 2);
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.sortText(), QString());
    EXPECT_FALSE(table.controlsDisabled());
    const QStringList &lines = log.lines();
    ASSERT_GE(lines.size(), 2);
    // The last two lines are the init timing followed by the load timing.
    EXPECT_TRUE(lines[lines.size() - 2].startsWith(u"初始化数据库 "_s));
    EXPECT_TRUE(lines.last().startsWith(u"加载数据库 "_s));
}

TEST(RowPhase, AllNonPlayersGiveAnEmptyTable)
{
    World w;
    // Five non-players and one unreferenced player: no rows, yet the load completes and logs its
    // load line.
    w.recipe.persons.assign(5, sg::Person{});
    w.recipe.players.push_back(sg::Player{});
    auto l = load(w.recipe);
    ASSERT_FALSE(l->error) << *l->error;
    EXPECT_EQ(l->table.rowCount(), 0);
    EXPECT_TRUE(l->logged(u"加载数据库 "_s));
}

} // namespace

// The load's rows, built cell by cell into the columns, equal the rows of buildRow() appended as
// values, cell for cell, on a world of many names, clubs and nations.
TEST(RowAssemblyDifferential, ColumnRowsEqualValueRows)
{
    const QByteArray bytes = sg::writeSave(sg::largeRecipe(6000, 3000, 7));
    SaveData data;
    PlayerTable fast;
    RunLog log([] { return quint32(0); });
    PlayerTable plain;
    // The hook rebuilds each row through buildRow and appendRow into plain, as the reference.
    LoadHooks hooks;
    hooks.rowsBuilt = [&](const SaveData &d) {
        for (size_t i = 0; i < d.personCount(); ++i) {
            const PersonBlock person = d.person(i);
            if (person.playerIndex() >= 0)
                plain.appendRow(buildRow(person, *d.playerOf(person), d));
        }
    };
    loadPlayersFromBytes(bytes, data, fast, log, hooks);
    ASSERT_EQ(fast.rowCount(), plain.rowCount());
    ASSERT_GT(fast.rowCount(), 2900);
    for (int r = 0; r < fast.rowCount(); ++r) {
        for (int f = 0; f < kFieldCount; ++f) {
            ASSERT_EQ(fast.isNull(r, f), plain.isNull(r, f)) << r << ' ' << f;
            ASSERT_EQ(fast.valueText(r, f), plain.valueText(r, f)) << r << ' ' << f;
            // Beyond valueText, compares the typed accessor for each field's type.
            switch (playerFields()[f].type) {
            case FieldType::Text: ASSERT_EQ(fast.textView(r, f), plain.textView(r, f)); break;
            case FieldType::DateTime: ASSERT_EQ(fast.dateValue(r, f), plain.dateValue(r, f)); break;
            default: ASSERT_EQ(fast.intValue(r, f), plain.intValue(r, f)); break;
            }
        }
    }
}

namespace {

// Null flag and text of every cell, used by the bytes-versus-path test.
void expectSameCells(const PlayerTable &a, const PlayerTable &b)
{
    ASSERT_EQ(a.rowCount(), b.rowCount());
    for (int r = 0; r < a.rowCount(); ++r)
        for (int f = 0; f < kFieldCount; ++f) {
            ASSERT_EQ(a.isNull(r, f), b.isNull(r, f)) << r << ' ' << f;
            ASSERT_EQ(a.valueText(r, f), b.valueText(r, f)) << r << ' ' << f;
        }
}

} // namespace

// The load from a path and the load over bytes read the blocks in place and free the save
// afterwards: the same rows, run log and error, also when a person is bad.
TEST(RowAssemblyDifferential, BytesLoadEqualsPathLoad)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    sg::SaveRecipe good = sg::largeRecipe(4000, 2000, 11);
    sg::SaveRecipe bad = good;
    // Finds the 1500th person with a non-negative player index, reading it little-endian from
    // block bytes 60 to 63, and gives it nation 60000 so the load fails there.
    for (size_t i = 0, players = 0; i < bad.persons.size(); ++i) {
        sg::Person &p = bad.persons[i];
        const qint32 index = qint32(quint32(p.block[60]) | quint32(p.block[61]) << 8 | quint32(p.block[62]) << 16
                                    | quint32(p.block[63]) << 24);
        if (index >= 0 && ++players == 1500) {
            p.nationId(60000);
            break;
        }
    }
    for (const sg::SaveRecipe *recipe : {&good, &bad}) {
        const QByteArray bytes = sg::writeSave(*recipe);
        const QString path = dir.filePath(QStringLiteral("s.sav"));
        ASSERT_TRUE(sg::writeFile(path, bytes));
        SaveData fromBytesData, inPlace;
        PlayerTable fromBytes, fromPath;
        // Fixed clocks keep the two logs comparable line by line.
        RunLog bytesLog([] { return quint32(0); }), pathLog([] { return quint32(0); });
        std::string bytesError, pathError;
        try {
            loadPlayersFromBytes(bytes, fromBytesData, fromBytes, bytesLog);
        } catch (const std::exception &e) {
            bytesError = e.what();
        }
        try {
            loadPlayers(path, inPlace, fromPath, pathLog);
        } catch (const std::exception &e) {
            pathError = e.what();
        }
        EXPECT_EQ(bytesError, pathError);
        // Only the bad recipe makes the load fail.
        EXPECT_EQ(recipe == &bad, !pathError.empty());
        EXPECT_EQ(bytesLog.lines(), pathLog.lines().mid(1));   // the path load logs its start first
        expectSameCells(fromBytes, fromPath);
        EXPECT_EQ(fromBytesData.gameDate, inPlace.gameDate);
        for (const SaveData *d : {&fromBytesData, &inPlace}) {
            // A complete load lets the save go; one that ended early keeps what it walked.
            EXPECT_EQ(d->buffer.isNull(), pathError.empty());
            EXPECT_EQ(d->names.isEmpty(), pathError.empty());
            EXPECT_EQ(d->personOffsets.empty(), pathError.empty());
        }
        // Only the failing run keeps the buffer, so only there can its address be compared with
        // the caller's bytes.
        if (!pathError.empty())
            EXPECT_EQ(fromBytesData.buffer.constData(), bytes.constData());   // handed over, not copied
    }
}
