// The history of a career over small saves written here: matching across seasons, the order of
// the saves, copies, files that are not saves, another career's save, the summary and the picks.
#include "history/History.h"
#include "history/HistoryStore.h"
#include "Progress.h"
#include "SaveGen.h"
#include "RecordedSteps.h"
#include "TestSaves.h"
#include "progress/ProgressTable.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace kestrel;
using namespace kestrel::history;
namespace sg = kestrel::savegen;

namespace {

// A player of a small save: UID, name id (0..4: "Ann Lee", "Bo Ma", "Cy Xu", "Di Yi", "Ed Zo"),
// birth year, club (0..2, or -1 for none), CA, PA.
struct P
{
    qint32 uid;
    int name = 0;
    quint16 born = 2000;
    int club = 0;
    quint16 ca = 100;
    quint16 pa = 150;
};

const char *const kNames[] = {"Ann Lee", "Bo Ma", "Cy Xu", "Di Yi", "Ed Zo"};

// A save of `season` (the game date a year on per season) holding `players` in this order.
QByteArray saveBytes(int season, const std::vector<P> &players)
{
    sg::SaveRecipe recipe = support::smallWorld({"Ann", "Bo", "Cy", "Di", "Ed", "Lee", "Ma", "Xu", "Yi", "Zo"},
                                                {"Alpha", "Beta", "Gamma"}, "China");
    recipe.firstNameIndex = {0, 1, 2, 3, 4};
    recipe.secondNameIndex = {5, 6, 7, 8, 9};
    recipe.dateYears = quint8(1 + season);
    for (size_t i = 0; i < players.size(); ++i) {
        const P &p = players[i];
        recipe.players.push_back(sg::Player{}.ca(p.ca).pa(p.pa));
        recipe.persons.push_back(sg::Person{}.uid(p.uid).firstNameId(p.name).secondNameId(p.name).birth(p.born, 40)
                                     .clubId(p.club).playerIndex(qint32(i)));
    }
    return sg::writeSave(recipe);
}

QDate seasonDate(int season) { return QDate(2022, 1, 1).addDays(365 * (1 + season)); }

class HistoryTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(sg::writeFile(path, bytes));
        return path;
    }
    HistoryOptions options(std::vector<int> fields = defaultFields()) const
    {
        HistoryOptions o;
        o.fields = std::move(fields);
        o.releaseSaves = GetParam();
        return o;
    }
    QString path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
};

INSTANTIATE_TEST_SUITE_P(TablesKeptOrLetGo, HistoryTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Released" : "Kept"; });

std::vector<Appearance> rowsOf(const History &h, int player)
{
    const auto a = h.appearances(player);
    return std::vector<Appearance>(a.begin(), a.end());
}

std::vector<qint64> uidsOf(const History &h, const std::vector<int> &players)
{
    std::vector<qint64> out;
    for (int p : players)
        out.push_back(h.uid(p));
    return out;
}

} // namespace

// Four seasons written under names out of date order; players leave and come back, UID 6 is held
// by two rows of one save.
TEST_P(HistoryTest, MatchesPlayersAcrossSeasonsWithGaps)
{
    write("c.sav", saveBytes(2, {{2}, {4}, {1, 0, 2000, 0, 130}, {5}, {6}}));
    write("a.sav", saveBytes(3, {{5}, {2}}));
    write("b.sav", saveBytes(0, {{1, 0, 2000, 0, 110}, {2}, {3}}));
    write("d.sav", saveBytes(1, {{3}, {1, 0, 2000, 0, 120}, {4}, {6}, {6}}));
    const History h = loadHistory({dir.path()}, options());

    ASSERT_EQ(h.saves.size(), 4u);
    const char *const order[] = {"b.sav", "d.sav", "c.sav", "a.sav"};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(QFileInfo(h.saves[size_t(s)].path).fileName(), QString::fromLatin1(order[s]));
        EXPECT_EQ(h.saves[size_t(s)].gameDate, seasonDate(s));
    }
    struct Expected
    {
        qint64 uid;
        std::vector<Appearance> rows;
    };
    const std::vector<Expected> expected{
        {1, {{0, 0}, {1, 1}, {2, 2}}},
        {2, {{0, 1}, {2, 0}, {3, 1}}},   // away in season 1
        {3, {{0, 2}, {1, 0}}},
        {4, {{1, 2}, {2, 1}}},
        {5, {{2, 3}, {3, 0}}},
        {6, {{1, 3}, {2, 4}}},           // the first of UID 6 continues, as the progress pairs them
        {6, {{1, 4}}},
    };
    ASSERT_EQ(h.playerCount(), int(expected.size()));
    for (int p = 0; p < h.playerCount(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(h.uid(p), expected[size_t(p)].uid);
        EXPECT_EQ(rowsOf(h, p), expected[size_t(p)].rows);
    }
    EXPECT_EQ(h.repeatedUids, 1);
    EXPECT_TRUE(h.copies.empty() && h.skipped.empty() && h.otherCareers.empty());
    EXPECT_EQ(h.value(1, 1, field::CA), FieldValue(qint64(120)));
    EXPECT_EQ(h.value(Appearance{2, 2}, field::CA), FieldValue(qint64(130)));
    EXPECT_EQ(h.value(0, 0, field::Name), FieldValue(QStringLiteral("Ann Lee")));

    // The history table: UID, Date and the asked fields, a row per player per save, by UID then date.
    const std::unique_ptr<PlayerTable> t = historyTable(h, h.allPlayers());
    QStringList names;
    for (const FieldDef &f : t->fields())
        names << f.name;
    EXPECT_EQ(names, QStringList({"UID", "Date", "Name", "Club", "Age", "CA", "PA"}));
    ASSERT_EQ(t->rowCount(), 15);
    const qint64 uids[] = {1, 1, 1, 2, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6};
    const int seasons[] = {0, 1, 2, 0, 2, 3, 0, 1, 1, 2, 2, 3, 1, 2, 1};
    for (int r = 0; r < t->rowCount(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(t->intValue(r, 0), uids[r]);
        EXPECT_EQ(t->dateValue(r, 1), seasonDate(seasons[r]));
    }
    EXPECT_EQ(t->valueText(1, t->fieldByName("CA")), QStringLiteral("120"));
    EXPECT_EQ(t->textValue(0, t->fieldByName("Club")), QStringLiteral("Alpha"));
}

TEST_P(HistoryTest, SavesOfOneGameDateAreRefusedNamingBoth)
{
    const QString a = write("a.sav", saveBytes(0, {{1}, {2}}));
    const QString b = write("b.sav", saveBytes(4, {{1}, {2}, {3}}));
    const QString c = write("c.sav", saveBytes(4, {{1}, {2}}));
    try {
        loadHistory({a, b, c}, options());
        FAIL() << "no error";
    } catch (const HistoryError &e) {
        EXPECT_EQ(e.kind(), HistoryError::Kind::SameDate);
        EXPECT_EQ(e.paths(), QStringList({b, c}));
        EXPECT_EQ(e.date(), seasonDate(4));
        EXPECT_TRUE(e.message().contains(b) && e.message().contains(c)) << e.message().toStdString();
    }
}

// A save of another career is named and left out; the next save is checked against the one kept
// before it, not against the one left out.
TEST_P(HistoryTest, AnotherCareersSaveIsNamedAndLeftOut)
{
    const std::vector<P> career{{1}, {2}, {3}, {4}};
    const std::vector<P> reborn{{1, 0, 1990}, {2, 0, 1990}, {3, 0, 1990}, {4, 0, 1990}};   // same UIDs, other people
    const QString a = write("a.sav", saveBytes(0, career));
    const QString b = write("b.sav", saveBytes(1, reborn));
    const QString c = write("c.sav", saveBytes(2, career));
    const History h = loadHistory({c, b, a}, options());
    ASSERT_EQ(h.saves.size(), 2u);
    EXPECT_EQ(h.saves[0].path, a);
    EXPECT_EQ(h.saves[1].path, c);
    ASSERT_EQ(h.otherCareers.size(), 1u);
    EXPECT_EQ(h.otherCareers[0].path, b);
    EXPECT_EQ(h.otherCareers[0].keptBefore, a);
    EXPECT_EQ(h.otherCareers[0].gameDate, seasonDate(1));
    EXPECT_DOUBLE_EQ(h.otherCareers[0].sharedShare, 0.0);
    ASSERT_EQ(h.playerCount(), 4);
    EXPECT_EQ(rowsOf(h, 3), (std::vector<Appearance>{{0, 3}, {1, 3}}));
    const QStringList notes = historyNotes(h);
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].contains(b) && notes[0].contains(a));
}

// The rule's edge: half of the smaller save's players shared is the same career.
TEST_P(HistoryTest, SameCareerRuleAtItsEdge)
{
    struct Case
    {
        const char *what;
        std::vector<qint32> laterUids;
        bool kept;
    };
    const Case cases[] = {
        {"half of the smaller save", {1, 2, 8, 9}, true},
        {"under half", {1, 7, 8, 9}, false},
        {"half of a smaller later save", {1, 9}, true},
        {"under half of the smaller save", {1, 7, 8}, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<P> later;
        for (qint32 uid : c.laterUids)
            later.push_back(P{uid});
        const QString a = write(QStringLiteral("edge%1/a.sav").arg(n), saveBytes(0, {{1}, {2}, {3}, {4}}));
        const QString b = write(QStringLiteral("edge%1/b.sav").arg(n++), saveBytes(1, later));
        const History h = loadHistory({a, b}, options());
        EXPECT_EQ(h.saves.size(), c.kept ? 2u : 1u);
        EXPECT_EQ(h.otherCareers.size(), c.kept ? 0u : 1u);
    }
}

// The same bytes count once, under another name and given twice; a save of the same size with
// other bytes is a save of its own.
TEST_P(HistoryTest, CopiesCountOnce)
{
    const QByteArray first = saveBytes(0, {{1}, {2}, {3}});
    const QByteArray second = saveBytes(1, {{1}, {2}, {3}});
    ASSERT_EQ(first.size(), second.size());
    const QString s0 = write("saves/s0.sav", first);
    const QString s1 = write("saves/s1.sav", second);
    const QString copy = write("saves/t0-copy.sav", first);
    const History h = loadHistory({path("saves"), s0}, options());
    ASSERT_EQ(h.saves.size(), 2u);
    EXPECT_EQ(h.saves[0].path, s0);
    EXPECT_EQ(h.saves[1].path, s1);
    ASSERT_EQ(h.copies.size(), 2u);
    EXPECT_EQ(h.copies[0].path, copy);
    EXPECT_EQ(h.copies[0].copyOf, s0);
    EXPECT_EQ(h.copies[1].path, s0);
    EXPECT_EQ(h.copies[1].copyOf, s0);
    EXPECT_EQ(h.playerCount(), 3);
    EXPECT_EQ(h.appearances(0).size(), 2u);
}

// In a folder, files that do not load are skipped and named (not its subfolders, FIFOs or
// sockets); given by their path they are errors with the load's reason.
TEST_P(HistoryTest, FilesThatAreNoSavesAreSkippedInAFolderAndRefusedByPath)
{
    const QByteArray s1 = saveBytes(1, {{1}, {2}});
    write("f/s0.sav", saveBytes(0, {{1}, {2}}));
    write("f/s1.sav", s1);
    const QString csv = write("f/alldata.csv", "UID,Name\r\n1,Ann Lee\r\n");
    const QString cut = write("f/cut.sav", s1.left(s1.size() / 2));
    const QString empty = write("f/empty.sav", QByteArray());
    write("f/old/s2.sav", saveBytes(2, {{1}, {2}}));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("f/pipe")).constData(), 0600), 0);

    const History h = loadHistory({path("f")}, options());
    EXPECT_EQ(h.saves.size(), 2u);
    ASSERT_EQ(h.skipped.size(), 3u);
    const QString skipped[] = {csv, cut, empty};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(h.skipped[i].path, skipped[i]);
        try {
            progress::loadSave(skipped[i]);
            ADD_FAILURE() << "loads";
        } catch (const progress::ProgressLoadError &e) {
            EXPECT_EQ(h.skipped[i].reason, e.message());
        }
    }
    const QStringList notes = historyNotes(h);
    ASSERT_EQ(notes.size(), 1);   // one notice for all of them
    for (const QString &p : skipped)
        EXPECT_TRUE(notes[0].contains(p));

    try {
        loadHistory({path("f/s0.sav"), cut}, options());
        FAIL() << "no error";
    } catch (const HistoryError &e) {
        EXPECT_EQ(e.kind(), HistoryError::Kind::Load);
        EXPECT_EQ(e.paths(), QStringList{cut});
        EXPECT_TRUE(e.message().startsWith(cut + QStringLiteral(": ")));
        EXPECT_TRUE(e.message().endsWith(h.skipped[1].reason));
    }
    const QString noSaves = write("g/alldata.csv", "UID\r\n");
    try {
        loadHistory({path("g")}, options());
        FAIL() << "no error";
    } catch (const HistoryError &e) {
        EXPECT_EQ(e.kind(), HistoryError::Kind::NoSave);
        ASSERT_EQ(e.skipped().size(), 1u);
        EXPECT_EQ(e.skipped()[0].path, noSaves);
    }
}

// The summary and the history table against the saves loaded one by one, over four seasons of
// the demo career (retirements, club moves, youth intake).
TEST_P(HistoryTest, SummaryAndTableAgreeWithTheSavesLoadedOneByOne)
{
    QStringList paths;
    sg::SaveRecipe recipe = sg::recipeFromBytes(sg::writeSave(sg::demoRecipe()));
    for (int season = 0; season < 4; ++season) {
        if (season > 0)
            recipe = sg::progressRecipe(recipe, 1, quint32(season));
        paths.prepend(write(QStringLiteral("demo%1.sav").arg(season), sg::writeSave(recipe)));
    }
    const History h = loadHistory(paths, options());
    ASSERT_EQ(h.saves.size(), 4u);

    // Plain recomputation: every save loaded alone, each UID's rows in date order.
    std::vector<progress::LoadedSave> saves;
    for (const HistorySave &s : h.saves)
        saves.push_back(progress::loadSave(s.path));
    std::map<qint64, std::vector<std::pair<int, int>>> rowsByUid;   // (save, row)
    for (int s = 0; s < int(saves.size()); ++s)
        for (int r = 0; r < saves[size_t(s)].table->rowCount(); ++r)
            rowsByUid[saves[size_t(s)].table->intValue(r, field::UID)].emplace_back(s, r);

    const std::vector<PlayerSummary> summary = historySummary(h, h.allPlayers());
    const std::unique_ptr<PlayerTable> table = historySummaryTable(h, h.allPlayers());
    ASSERT_EQ(summary.size(), rowsByUid.size());
    ASSERT_EQ(table->rowCount(), int(rowsByUid.size()));
    int moved = 0, gaps = 0;
    size_t i = 0;
    for (const auto &[uid, rows] : rowsByUid) {
        SCOPED_TRACE(uid);
        const PlayerSummary &s = summary[i];
        const auto &[lastSave, lastRow] = rows.back();
        const PlayerTable &first = *saves[size_t(rows.front().first)].table;
        const PlayerTable &last = *saves[size_t(lastSave)].table;
        QSet<QString> clubs;
        for (const auto &[save, row] : rows)
            if (const QString club = saves[size_t(save)].table->textValue(row, field::Club); club != u"None")
                clubs.insert(club);
        const qint32 caFirst = first.intValue(rows.front().second, field::CA), caLast = last.intValue(lastRow, field::CA);
        EXPECT_EQ(s.uid, uid);
        EXPECT_EQ(s.name, last.textValue(lastRow, field::Name));
        EXPECT_EQ(s.first, h.saves[size_t(rows.front().first)].gameDate);
        EXPECT_EQ(s.last, h.saves[size_t(lastSave)].gameDate);
        EXPECT_EQ(s.seasons, int(rows.size()));
        EXPECT_EQ(s.clubs, int(clubs.size()));
        EXPECT_EQ(s.caFirst, caFirst);
        EXPECT_EQ(s.caLast, caLast);
        EXPECT_EQ(s.dCA, caLast - caFirst);
        EXPECT_EQ(s.paLast, last.intValue(lastRow, field::PA));
        // The table holds the same figures.
        const int r = int(i);
        EXPECT_EQ(table->intValue(r, sfield::UID), uid);
        EXPECT_EQ(table->textValue(r, sfield::Name), s.name);
        EXPECT_EQ(table->dateValue(r, sfield::First), s.first);
        EXPECT_EQ(table->dateValue(r, sfield::Last), s.last);
        EXPECT_EQ(table->intValue(r, sfield::Seasons), s.seasons);
        EXPECT_EQ(table->intValue(r, sfield::Clubs), s.clubs);
        EXPECT_EQ(table->intValue(r, sfield::CA_First), caFirst);
        EXPECT_EQ(table->intValue(r, sfield::CA_Last), caLast);
        EXPECT_EQ(table->intValue(r, sfield::dCA), caLast - caFirst);
        EXPECT_EQ(table->intValue(r, sfield::PA_Last), *s.paLast);
        moved += s.clubs > 1;
        gaps += rows.size() > 1 && rows.back().first - rows.front().first + 1 != int(rows.size());
        ++i;
        if (HasFailure())
            break;
    }
    EXPECT_GT(moved, 10);   // the figures are worth checking: clubs change
    EXPECT_EQ(gaps, 0);     // a savegen career has no player who leaves and comes back

    // Every row of the history table is the row of that UID in that save.
    const std::unique_ptr<PlayerTable> rows = historyTable(h, h.allPlayers());
    std::vector<QHash<qint64, int>> rowOfUid(saves.size());
    for (size_t s = 0; s < saves.size(); ++s)
        for (int r = 0; r < saves[s].table->rowCount(); ++r)
            rowOfUid[s].insert(saves[s].table->intValue(r, field::UID), r);
    qint64 lastUid = std::numeric_limits<qint64>::min();
    QDate lastDate;
    for (int r = 0; r < rows->rowCount(); ++r) {
        const qint64 uid = rows->intValue(r, 0);
        const QDate date = rows->dateValue(r, 1);
        ASSERT_TRUE(uid > lastUid || (uid == lastUid && date > lastDate)) << r;
        lastUid = uid;
        lastDate = date;
        const auto save = std::find_if(h.saves.begin(), h.saves.end(), [&](const HistorySave &s) { return s.gameDate == date; });
        ASSERT_NE(save, h.saves.end());
        const size_t s = size_t(save - h.saves.begin());
        const int sourceRow = rowOfUid[s].value(uid, -1);
        ASSERT_GE(sourceRow, 0);
        for (int f = 2; f < rows->fieldCount(); ++f)
            ASSERT_EQ(rows->valueText(r, f), saves[s].table->valueText(sourceRow, h.fields()[size_t(f - 2)])) << r << " " << f;
    }
}

// Players are picked by their row in the latest save that holds them: X fell below 150, Y rose
// above it, Z left after a season of 170, W changed his name.
TEST_P(HistoryTest, PicksByTheLatestRowByUidAndByName)
{
    const QString a = write("a.sav", saveBytes(0, {{1, 0, 2000, 0, 160}, {2, 1, 2000, 0, 140}, {3, 2, 2000, 0, 170}, {4, 3, 2000, 0, 100}}));
    const QString b = write("b.sav", saveBytes(1, {{1, 0, 2000, 0, 140}, {2, 1, 2000, 0, 155}, {3, 2, 2000, 0, 170}, {4, 3, 2000, 0, 100}}));
    const QString c = write("c.sav", saveBytes(2, {{4, 4, 2000, 0, 100}, {2, 1, 2000, 0, 155}, {1, 0, 2000, 0, 140}}));
    const History h = loadHistory({a, b, c}, options());
    ASSERT_EQ(h.playerCount(), 4);

    EXPECT_EQ(uidsOf(h, pickByLatestRow(h, QStringLiteral("CA >= 150"))), (std::vector<qint64>{2, 3}));
    EXPECT_EQ(uidsOf(h, pickByLatestRow(h, QStringLiteral("CA >= 150 and Name like 'C%'"))), (std::vector<qint64>{3}));
    const auto ca = [&](int save, int row) { return std::get<qint64>(h.value(save, row, field::CA)); };
    EXPECT_EQ(uidsOf(h, pickByLatestRow(h, [&](int save, int row) { return ca(save, row) < 150; })),
              (std::vector<qint64>{1, 4}));
    EXPECT_EQ(uidsOf(h, pickByUids(h, std::vector<qint64>{99, 3, 4})), (std::vector<qint64>{3, 4}));
    EXPECT_EQ(uidsOf(h, pickByName(h, [](QStringView n) { return n == u"Ed Zo"; })), (std::vector<qint64>{4}));
    EXPECT_TRUE(pickByName(h, [](QStringView n) { return n == u"Di Yi"; }).empty());   // his earlier name
    const std::vector<PlayerSummary> w = historySummary(h, pickByUids(h, std::vector<qint64>{4}));
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].name, QStringLiteral("Ed Zo"));   // the summary's name is the latest too

    // A filter reads the saves' tables: with them let go, only the kept fields.
    if (GetParam())
        EXPECT_THROW(pickByLatestRow(h, QStringLiteral("Position = 'ST'")), FilterError);
    else
        EXPECT_EQ(pickByLatestRow(h, QStringLiteral("Position = 'ST'")).size(), 0u);
    EXPECT_THROW(pickByLatestRow(h, QStringLiteral("CA >=")), FilterError);
    // With the filter's fields kept, saves let go are picked by it too.
    const QString filter = QStringLiteral("not (Position like '%') or 决心 > 9 and Club <> 'Beta' or CA > 1");
    EXPECT_EQ(filterFields(filter), (std::vector<int>{field::Club, field::Position, field::CA, field::FirstPersonality + 2}));
    HistoryOptions withFilter = options();
    for (int f : filterFields(filter))
        withFilter.fields.push_back(f);
    EXPECT_EQ(pickByLatestRow(loadHistory({a, b, c}, withFilter), filter).size(), 4u);
}

// Only the asked fields (with UID and Brithday) are built and kept.
TEST_P(HistoryTest, KeepsOnlyTheAskedFields)
{
    const QString a = write("a.sav", saveBytes(0, {{1}, {2}}));
    const QString b = write("b.sav", saveBytes(1, {{2}, {1}}));
    const History h = loadHistory({a, b}, options({field::CA, field::UID, field::CA}));
    EXPECT_EQ(h.fields(), std::vector<int>{field::CA});
    EXPECT_TRUE(h.keeps(field::UID) && h.keeps(field::Brithday) && h.keeps(field::CA));
    EXPECT_FALSE(h.keeps(field::Name));
    EXPECT_THROW(h.value(0, 0, field::Name), TableError);
    EXPECT_THROW(historySummary(h, h.allPlayers()), TableError);
    QStringList names;
    for (const FieldDef &f : historyFields(h))
        names << f.name;
    EXPECT_EQ(names, QStringList({"UID", "Date", "CA"}));

    const std::shared_ptr<const PlayerTable> save = h.saveTable(1);
    ASSERT_EQ(save->rowCount(), 2);
    if (GetParam()) {
        ASSERT_EQ(h.saveFields().size(), 3u);
        EXPECT_EQ(h.saveFields()[1].name, QStringLiteral("Brithday"));
        EXPECT_EQ(save->intValue(0, 0), 2);
    } else {
        // The save's own table: the kept fields built, the others still with the save.
        EXPECT_EQ(h.saveFields().size(), size_t(kFieldCount));
        for (int f : {field::UID, field::Brithday, field::CA})
            EXPECT_TRUE(save->columnBuilt(f)) << f;
        for (int f : {field::Name, field::Club, field::Position, field::PA})
            EXPECT_FALSE(save->columnBuilt(f)) << f;
    }
    EXPECT_THROW(loadHistory({a}, options({kFieldCount})), TableError);
}

using support::RecordedSteps;

// A phase per file, the files read so far stepped between them; a stop between two files or after
// the last one ends the history with WorkCancelled.
TEST_P(HistoryTest, ReportsEachFileAndStopsWhenAsked)
{
    write("a.sav", saveBytes(0, {{1}, {2}}));
    write("b.sav", saveBytes(1, {{2}, {1}}));
    write("c.sav", saveBytes(2, {{1}}));

    RecordedSteps all;
    const History h = loadHistory({dir.path()}, options(), &all);
    EXPECT_EQ(h.saves.size(), 3u);
    EXPECT_EQ(all.phases, QStringList({"reading 1/3: a.sav of 3", "reading 2/3: b.sav of 3", "reading 3/3: c.sav of 3"}));
    EXPECT_EQ(all.steps, (std::vector<qint64>{0, 1, 2, 3}));

    struct Case
    {
        qint64 stopAt;
        int phasesSeen;
    };
    for (const Case c : {Case{1, 2}, Case{3, 3}}) {
        SCOPED_TRACE(c.stopAt);
        RecordedSteps stopping(c.stopAt);
        EXPECT_THROW(loadHistory({dir.path()}, options(), &stopping), WorkCancelled);
        EXPECT_EQ(stopping.phases.size(), c.phasesSeen);
        EXPECT_EQ(stopping.steps.back(), c.stopAt);
    }
}

// Saves loaded several at once make the history they make one after the other: the saves, the
// skipped files, the copies (also of a file that did not load), the players, every kept value and
// the numbering of the texts; the same phases and steps; the same error for the first of two
// files given by path that do not load. So do loads that take turns to hold their files (a load
// that fails gives its turn back: else the next one would wait for good).
TEST_P(HistoryTest, LoadsAtOnceAsOneAfterTheOther)
{
    sg::SaveRecipe recipe = sg::recipeFromBytes(sg::writeSave(sg::demoRecipe()));
    QByteArray last;
    for (int season = 0; season < 4; ++season) {
        if (season > 0)
            recipe = sg::progressRecipe(recipe, 1, quint32(season));
        last = sg::writeSave(recipe);
        write(QStringLiteral("f/demo%1.sav").arg(3 - season), last);
    }
    write("f/demo9-copy.sav", last);
    const QString cut = write("f/cut.sav", last.left(last.size() / 2));
    write("f/cut-copy.sav", last.left(last.size() / 2));
    write("f/other.sav", saveBytes(9, {{1}, {2}}));

    const auto loaded = [&](int parallel, int files, WorkSteps *steps = nullptr) {
        HistoryOptions o = options({field::Name, field::Club, field::CA, field::Nation, field::Position, field::LFoot});
        o.parallelLoads = parallel;
        o.filesAtOnce = files;
        return loadHistory({path("f")}, o, steps);
    };
    RecordedSteps oneByOne;
    const History one = loaded(1, 0, &oneByOne);
    ASSERT_EQ(one.saves.size(), 4u);
    ASSERT_EQ(one.skipped.size(), 2u);
    ASSERT_EQ(one.copies.size(), 1u);
    ASSERT_EQ(one.otherCareers.size(), 1u);
    for (const auto &[parallel, files] : {std::pair{2, 0}, {3, 0}, {0, 0}, {2, 1}, {3, 1}, {3, 2}}) {
        SCOPED_TRACE(testing::Message() << parallel << " loads, " << files << " files");
        RecordedSteps atOnce;
        const History h = loaded(parallel, files, &atOnce);
        EXPECT_EQ(atOnce.phases, oneByOne.phases);
        EXPECT_EQ(atOnce.steps, oneByOne.steps);
        ASSERT_EQ(h.saves.size(), one.saves.size());
        for (size_t s = 0; s < h.saves.size(); ++s) {
            EXPECT_EQ(h.saves[s].path, one.saves[s].path);
            EXPECT_EQ(h.saves[s].gameDate, one.saves[s].gameDate);
            EXPECT_EQ(h.saves[s].players, one.saves[s].players);
        }
        ASSERT_EQ(h.skipped.size(), one.skipped.size());
        for (size_t i = 0; i < h.skipped.size(); ++i) {
            EXPECT_EQ(h.skipped[i].path, one.skipped[i].path);
            EXPECT_EQ(h.skipped[i].reason, one.skipped[i].reason);
        }
        ASSERT_EQ(h.copies.size(), one.copies.size());
        EXPECT_EQ(h.copies[0].path, one.copies[0].path);
        EXPECT_EQ(h.copies[0].copyOf, one.copies[0].copyOf);
        EXPECT_EQ(h.otherCareers[0].path, one.otherCareers[0].path);
        ASSERT_EQ(h.playerCount(), one.playerCount());
        EXPECT_EQ(*h.allAppearances(), *one.allAppearances());
        for (int p = 0; p < h.playerCount(); ++p)
            ASSERT_EQ(h.uid(p), one.uid(p));
        const HistoryStore &a = *h.store(), &b = *one.store();
        ASSERT_EQ(a.kept, b.kept);
        for (size_t k = 0; k < a.kept.size(); ++k) {
            ASSERT_EQ(a.pools[k].size(), b.pools[k].size());
            for (qint32 t = 0; t < a.pools[k].size(); ++t)
                ASSERT_EQ(a.pools[k].text(t), b.pools[k].text(t));
            for (size_t s = 0; s < a.saves.size(); ++s) {
                ASSERT_EQ(a.saves[s].columns[k].values, b.saves[s].columns[k].values);
                ASSERT_EQ(a.saves[s].columns[k].nulls, b.saves[s].columns[k].nulls);
            }
        }
        for (size_t s = 0; s < h.saves.size(); ++s)
            EXPECT_EQ(h.saveTable(int(s))->rowCount(), one.saveTable(int(s))->rowCount());
    }

    // Two files given by path that do not load: the first one is the error, at once or not.
    const QString empty = write("g/empty.sav", QByteArray());
    for (const auto &[parallel, files] : {std::pair{1, 0}, {2, 0}, {2, 1}}) {
        SCOPED_TRACE(testing::Message() << parallel << " loads, " << files << " files");
        HistoryOptions o = options();
        o.parallelLoads = parallel;
        o.filesAtOnce = files;
        try {
            loadHistory({path("f/demo0.sav"), cut, empty, path("f/demo1.sav")}, o);
            FAIL() << "no error";
        } catch (const HistoryError &e) {
            EXPECT_EQ(e.kind(), HistoryError::Kind::Load);
            EXPECT_EQ(e.paths(), QStringList{cut});
            EXPECT_TRUE(e.message().startsWith(cut + QStringLiteral(": ")));
            EXPECT_TRUE(e.message().endsWith(one.skipped[1].reason));
        }
    }
}

// Each kept column in as few bytes a row as its range needs, every value read back as it was; the
// null rows left out of the range.
TEST(HistoryStoreTest, PackedValuesKeepEveryValueInTheFewestBytes)
{
    constexpr qint32 kMin = std::numeric_limits<qint32>::min(), kMax = std::numeric_limits<qint32>::max();
    struct Case
    {
        std::vector<qint32> values;
        std::vector<quint8> nulls;   // empty: none
        int width;
    };
    const Case cases[] = {
        {{}, {}, 1},
        {{7, 7, 7}, {}, 1},
        {{0, 255, 17}, {}, 1},
        {{-100, 155, 0}, {}, 1},
        {{0, 256}, {}, 2},
        {{-70000, -4465}, {}, 2},
        {{0, 65536}, {}, 4},
        {{kMin, kMax, 0, -1}, {}, 4},
        {{kMin, 3, 200, kMax}, {1, 0, 0, 1}, 1},   // the nulls' values do not widen the range
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.values));
        const PackedValues packed(c.values, c.nulls.empty() ? nullptr : c.nulls.data());
        ASSERT_EQ(packed.size(), c.values.size());
        EXPECT_EQ(packed.width(), c.width);
        for (size_t r = 0; r < c.values.size(); ++r) {
            if (c.nulls.empty() || !c.nulls[r]) {
                EXPECT_EQ(packed[r], c.values[r]) << r;
            }
        }
        if (c.nulls.empty()) {
            EXPECT_EQ(packed.unpacked(), c.values);
            EXPECT_EQ(packed, PackedValues(c.values, nullptr));
        }
    }
    EXPECT_FALSE(PackedValues(std::vector<qint32>{1, 2}, nullptr) == PackedValues(std::vector<qint32>{1, 3}, nullptr));
    EXPECT_FALSE(PackedValues(std::vector<qint32>{1}, nullptr) == PackedValues(std::vector<qint32>{1, 1}, nullptr));
}

// A text is numbered once, in the order first met, through every growth of the pool, and a text
// of one pool is found in another by the hash it carries.
TEST(HistoryStoreTest, TextPoolNumbersEachTextOnce)
{
    TextPool pool;
    std::vector<QString> texts{QString(), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("曼联"),
                               QStringLiteral("Zlatan de Ligt"), QStringLiteral("Zlatan de Ligu")};
    for (int i = 0; i < 5000; ++i)
        texts.push_back(QStringLiteral("player %1").arg(i));
    for (size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(pool.intern(texts[i]), qint32(i)) << texts[i].toStdString();
    ASSERT_EQ(pool.size(), int(texts.size()));
    TextPool other;
    other.reserve(3, 10);
    for (size_t i = texts.size(); i-- > 0;) {
        ASSERT_EQ(pool.intern(texts[i]), qint32(i));
        ASSERT_EQ(pool.text(qint32(i)), texts[i]);
        ASSERT_EQ(other.intern(pool.text(qint32(i)), pool.hashOf(qint32(i))), qint32(texts.size() - 1 - i));
    }
    EXPECT_EQ(pool.size(), int(texts.size()));
    EXPECT_EQ(other.intern(QStringLiteral("player 0")), other.size() - 7);

    // In a batch, growing from nothing through many rehashes: the numbers of one by one, the
    // skipped rows untouched, and each text's place in the shared characters its text.
    std::vector<QString> rows;
    std::vector<quint8> skip;
    for (int i = 0; i < 12000; ++i) {
        rows.push_back(i % 3 == 0 ? texts[size_t(i) % texts.size()] : QStringLiteral("row %1").arg(i % 7000));
        skip.push_back(i % 11 == 5);
    }
    std::vector<quint32> hashes;
    for (const QString &t : rows)
        hashes.push_back(TextPool::hash(t));
    TextPool batch, single;
    std::vector<qint32> ids(rows.size(), -7);
    batch.internEach(rows.size(), [&rows](size_t i) { return QStringView(rows[i]); }, hashes.data(), skip.data(),
                     ids.data());
    const std::shared_ptr<const char16_t> chars = batch.sharedChars();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (skip[i]) {
            EXPECT_EQ(ids[i], -7);
            continue;
        }
        ASSERT_EQ(ids[i], single.intern(rows[i])) << i;
        const quint64 place = batch.placeOf(ids[i]);
        EXPECT_EQ(QStringView(chars.get() + quint32(place), qsizetype(place >> 32)), rows[i]);
    }
    EXPECT_EQ(batch.size(), single.size());
}
