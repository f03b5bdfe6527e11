// The kept files: where they live, their round trips, the version field, a damaged file set aside
// and reported (never emptied or overwritten), the views over a table, the shortlist against a
// save's table and the recent saves' order and cap.
#include "keep/KeptFile.h"
#include "keep/RecentSaves.h"
#include "keep/Shortlist.h"
#include "keep/Views.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrel;
using namespace kestrel::keep;

namespace {

// Every test gets a config folder of its own (XDG_CONFIG_HOME).
class KeepTest : public ::testing::Test
{
protected:
    // Runs before any keep call so that keptFolder(), and with it every keptPath(), resolves under
    // this test's own temporary folder; each SetUp sets the variable again, so no test reads
    // another's files.
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    // Writes bytes straight to a kept file's path, bypassing the keep writers, so a test can plant
    // damaged content; mkpath is needed because reading never creates the folder. The ASSERT_TRUE
    // returns from this helper only, not from the test.
    static void plant(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(keptFolder());
        QFile file(keptPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened reads as an empty QByteArray, the same as an empty file.
    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Only the set-aside copies match "*.damaged-*"; the kept files themselves never do.
    static QStringList setAsideFiles()
    {
        return QDir(keptFolder()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files);
    }

    // Removed with the fixture, so every test starts with no kept folder at all.
    QTemporaryDir m_config;
};

// A table of the 70 player fields holding {UID, Name, Club, CA, PA} rows.
struct P
{
    qint64 uid;
    const char *name;
    const char *club;
    int ca, pa;
};

// Rows keep the order given until a sort is set; Age is 20 in every row.
std::unique_ptr<PlayerTable> tableOf(std::initializer_list<P> players)
{
    auto table = std::make_unique<PlayerTable>();
    table->create();
    for (const P &p : players) {
        RowValues row;
        row[field::UID] = p.uid;
        row[field::Name] = QString::fromUtf8(p.name);
        row[field::Club] = QString::fromUtf8(p.club);
        row[field::CA] = qint64(p.ca);
        row[field::PA] = qint64(p.pa);
        row[field::Age] = qint64(20);
        table->appendRow(row);
    }
    return table;
}

} // namespace

TEST_F(KeepTest, FilesLiveInTheConfigFolderAndAreWrittenOnlyWhenAsked)
{
    // The folder is the config folder plus "/kestrel", so SetUp's variable decides where every
    // file lands.
    EXPECT_EQ(keptFolder(), m_config.path() + QStringLiteral("/kestrel"));
    // Collects what each read met; with no files there is nothing to report, so troubled() stays
    // false.
    KeptRead read;
    EXPECT_TRUE(readViews(&read).views.empty());
    EXPECT_TRUE(readShortlist().players.empty());
    EXPECT_TRUE(readRecentSaves().isEmpty());
    EXPECT_FALSE(read.troubled());
    // Reads with nothing on disk must leave the folder uncreated.
    EXPECT_FALSE(QFileInfo::exists(keptFolder())) << "reading wrote something";
}

TEST_F(KeepTest, EachFileRoundTripsWithItsVersion)
{
    ViewList views;
    views.put({QStringLiteral("年轻中卫"), {QStringLiteral("Name"), QStringLiteral("Age"), QStringLiteral("DC")},
               QStringLiteral("DC:D,Age:A"), QStringLiteral("Age < 21")});
    views.put({QStringLiteral("all"), {}, QString(), QString()});
    writeViews(views);
    EXPECT_EQ(readViews().views, views.views);

    Shortlist list;
    list.add({1038666, QStringLiteral("Zlatan de Ligt"), QStringLiteral("曼联"), 150, 180, QDate(2023, 7, 19)});
    // 9007199254740991 is 2^53 - 1, the largest integer a JSON number holds exactly; the empty
    // club and null date also have to survive the trip.
    list.add({9007199254740991LL, QStringLiteral("Wu Lei"), QString(), 1, 200, QDate()});
    writeShortlist(list);
    EXPECT_EQ(readShortlist().players, list.players);
    EXPECT_EQ(readShortlistFile(keptPath(kShortlistFile)).players, list.players);

    recordRecentSave(QStringLiteral("/saves/a.sav"));
    EXPECT_EQ(readRecentSaves(), QStringList{QStringLiteral("/saves/a.sav")});

    for (const QString &name : {kViewsFile, kShortlistFile, kRecentSavesFile}) {
        const QJsonObject object = QJsonDocument::fromJson(bytesOf(keptPath(name))).object();
        // toInt(-1) turns a missing or non-integer version into -1, so the check fails on either.
        EXPECT_EQ(object.value(QStringLiteral("version")).toInt(-1), 1) << name.toStdString();
    }
    EXPECT_TRUE(setAsideFiles().isEmpty());
}

// Each kind of damage, in each file: reported naming the file, set aside with every byte, and the
// next write starts a new file rather than replacing it.
TEST_F(KeepTest, ADamagedFileIsSetAsideAndReported)
{
    struct Case
    {
        QString file;
        QByteArray bytes;
        const char *why;
    };
    // Each case pairs planted bytes with a part of the damage text; the list covers broken syntax,
    // a wrong top level, version trouble and a bad field in each of the three files.
    const Case cases[] = {
        {kViewsFile, "{\"version\": 1, \"views\": [", "not JSON"},
        {kViewsFile, "[1, 2]", "not a JSON object"},
        {kViewsFile, "", "not JSON"},
        {kViewsFile, "{\"views\": []}", "no \"version\""},
        {kViewsFile, "{\"version\": 2, \"views\": []}", "version 2"},
        {kViewsFile, "{\"version\": \"1\", \"views\": []}", "version \"1\""},
        {kViewsFile, "{\"version\": 1, \"views\": {}}", "\"views\" is not an array"},
        {kViewsFile, "{\"version\": 1, \"views\": [{\"name\": 3, \"columns\": [], \"sort\": \"\", \"filter\": \"\"}]}",
         "views[0].name is not a text"},
        {kViewsFile, "{\"version\": 1, \"views\": [{\"name\": \"a\", \"columns\": [1], \"sort\": \"\", \"filter\": \"\"}]}",
         "views[0].columns holds"},
        {kShortlistFile, "{\"version\": 1, \"players\": [{\"uid\": \"7\", \"name\": \"\", \"club\": \"\", \"ca\": 1, "
                         "\"pa\": 1, \"markedOn\": \"\"}]}", "players[0].uid is not a whole number"},
        {kShortlistFile, "{\"version\": 1, \"players\": [{\"uid\": 7.5, \"name\": \"\", \"club\": \"\", \"ca\": 1, "
                         "\"pa\": 1, \"markedOn\": \"\"}]}", "players[0].uid is not a whole number"},
        {kShortlistFile, "{\"version\": 1, \"players\": [{\"uid\": 7, \"name\": \"\", \"club\": \"\", \"ca\": 1, "
                         "\"pa\": 1, \"markedOn\": \"2023-13-40\"}]}", "players[0].markedOn is not a date"},
        {kRecentSavesFile, "{\"version\": 1, \"saves\": [\"/a.sav\", 5]}", "not a path"},
        {kRecentSavesFile, "{\"version\": 1}", "\"saves\" is not an array"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString() + ": " + c.bytes.toStdString());
        // Starting each case from no folder makes the single set-aside file counted below belong
        // to this case alone.
        QDir(keptFolder()).removeRecursively();
        plant(c.file, c.bytes);
        KeptRead read;
        if (c.file == kViewsFile)
            EXPECT_TRUE(readViews(&read).views.empty());
        else if (c.file == kShortlistFile)
            EXPECT_TRUE(readShortlist(&read).players.empty());
        else
            EXPECT_TRUE(readRecentSaves(&read).isEmpty());
        // A damaged file gives no object, and the reader returns an empty result.
        EXPECT_FALSE(read.object);
        EXPECT_TRUE(read.damage.contains(QLatin1String(c.why))) << read.damage.toStdString();
        EXPECT_TRUE(read.message().contains(keptPath(c.file))) << read.message().toStdString();
        EXPECT_TRUE(read.chineseMessage().contains(read.setAsidePath));
        // After the read the damaged file is no longer at its own path; its bytes are only in the
        // set-aside copy.
        EXPECT_FALSE(QFileInfo::exists(keptPath(c.file)));
        ASSERT_EQ(setAsideFiles().size(), 1);
        EXPECT_EQ(read.setAsidePath, keptFolder() + u'/' + setAsideFiles().front());
        EXPECT_TRUE(setAsideFiles().front().startsWith(c.file + QStringLiteral(".damaged-")));
        // Every byte is kept, including the empty file's zero bytes.
        EXPECT_EQ(bytesOf(read.setAsidePath), c.bytes);
    }
}

// A write never replaces a damaged file, also without a read before it; a second damaged file of
// the same second gets a name of its own.
TEST_F(KeepTest, AWriteSetsADamagedFileAsideFirst)
{
    plant(kViewsFile, "not json 1");
    KeptRead read;
    readViews(&read);
    // This second damaged file is planted after the read, so only the write can set it aside.
    plant(kViewsFile, "not json 2");
    writeViews(ViewList{{{QStringLiteral("v"), {}, {}, {}}}});
    EXPECT_EQ(readViews().names(), QStringList{QStringLiteral("v")});
    QList<QByteArray> kept;
    for (const QString &name : setAsideFiles())
        kept << bytesOf(keptFolder() + u'/' + name);
    // Sorting the contents makes the check independent of the set-aside names and their order.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (QList<QByteArray>{"not json 1", "not json 2"}));
}

TEST_F(KeepTest, ViewListNamesAndApplies)
{
    ViewList list;
    list.put({QStringLiteral("a"), {QStringLiteral("Name")}, {}, {}});
    list.put({QStringLiteral("b"), {}, {}, {}});
    // put with an existing name replaces that view in its place, so "a" stays ahead of "b".
    list.put({QStringLiteral("a"), {QStringLiteral("PA")}, {}, {}});   // replaces
    EXPECT_EQ(list.names(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(list.find(QStringLiteral("a"))->columns, QStringList{QStringLiteral("PA")});
    // rename refuses a name already taken and a blank one.
    EXPECT_FALSE(list.rename(QStringLiteral("a"), QStringLiteral("b")));   // taken
    EXPECT_FALSE(list.rename(QStringLiteral("a"), QStringLiteral(" ")));
    EXPECT_TRUE(list.rename(QStringLiteral("a"), QStringLiteral("c")));
    EXPECT_TRUE(list.remove(QStringLiteral("b")));
    EXPECT_FALSE(list.remove(QStringLiteral("b")));
    EXPECT_EQ(list.names(), QStringList{QStringLiteral("c")});

    const auto table = tableOf({{1, "A", "X", 100, 150}, {2, "B", "X", 120, 140}, {3, "C", "Y", 120, 160}});
    const SavedView view{QStringLiteral("v"), {QStringLiteral("PA"), QStringLiteral("Name"), QStringLiteral("Nope")},
                         QStringLiteral("CA:D,PA:A"), {}};
    QStringList unknown;
    // Known columns come back in the view's order; "Nope" goes to unknown instead.
    EXPECT_EQ(columnsOf(*table, view, &unknown), (std::vector<int>{field::PA, field::Name}));
    EXPECT_EQ(unknown, QStringList{QStringLiteral("Nope")});
    // "CA:D,PA:A" sorts by CA descending, then PA ascending: UIDs 2 and 3 tie on CA 120 and 2 goes
    // first with PA 140 against 160, then UID 1 with CA 100.
    table->setSortKeys(sortKeysOf(*table, view.sort));
    std::vector<int> uids;
    for (int record = 0; record < table->recordCount(); ++record)
        uids.push_back(table->intValue(table->rowAt(record), field::UID));
    EXPECT_EQ(uids, (std::vector<int>{2, 3, 1}));
}

TEST_F(KeepTest, ShortlistAgainstALaterTable)
{
    const auto earlier = tableOf({{1, "A", "X", 100, 150}, {2, "B", "X", 120, 140}, {3, "C", "Y", 90, 130}});
    Shortlist list;
    // Rows 2 and 0 are UIDs 3 and 1, added in that order.
    for (int row : {2, 0})
        EXPECT_TRUE(list.add(entryOf(*earlier, row, QDate(2023, 7, 19))));
    // A UID already listed is refused, so the 2023 marking date is kept.
    EXPECT_FALSE(list.add(entryOf(*earlier, 0, QDate(2024, 7, 19))));   // the first marking stays
    list.add({9, QStringLiteral("Gone"), QStringLiteral("Z"), 50, 60, QDate(2023, 7, 19)});

    const auto later = tableOf({{2, "B", "X", 125, 140}, {1, "A", "W", 112, 148}, {3, "C", "Y", 97, 133}});
    // Rows follow the shortlist's order: 3, 1, then 9. UID 3's changes are 97 - 90 = 7 and 133 -
    // 130 = 3.
    const std::vector<ShortlistRow> rows = compareShortlist(list, *later);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].kept.uid, 3);
    EXPECT_EQ(rows[0].caChange(), 7);
    EXPECT_EQ(rows[0].paChange(), 3);
    EXPECT_FALSE(rows[0].clubChanged());
    EXPECT_EQ(rows[1].kept.uid, 1);
    // row is where UID 1 sits in the later table, index 1; his CA goes 100 to 112 (+12), PA 150 to
    // 148 (-2), club X to W.
    EXPECT_EQ(rows[1].row, 1);
    EXPECT_EQ(rows[1].caChange(), 12);
    EXPECT_EQ(rows[1].paChange(), -2);
    EXPECT_TRUE(rows[1].clubChanged());
    EXPECT_EQ(rows[1].club, QStringLiteral("W"));
    EXPECT_EQ(rows[1].kept.markedOn, QDate(2023, 7, 19));
    // UID 9 is missing from the later table, and a player not found counts as no club change.
    EXPECT_FALSE(rows[2].found());
    EXPECT_FALSE(rows[2].clubChanged());

    const auto table = shortlistTable(rows);
    ASSERT_EQ(table->recordCount(), 3);
    const int dCA = table->fieldByName(QStringLiteral("dCA")), found = table->fieldByName(QStringLiteral("Found"));
    EXPECT_EQ(table->valueText(1, dCA), QStringLiteral("12"));
    EXPECT_EQ(table->valueText(1, table->fieldByName(QStringLiteral("Club0"))), QStringLiteral("X"));
    // The missing player's dCA is null, not zero, and Found reads "no"; Club0 holds the club at
    // marking.
    EXPECT_TRUE(table->isNull(2, dCA));
    EXPECT_EQ(table->valueText(2, found), QStringLiteral("no"));

    later->setFilterText(shortlistFilter(list));
    later->setFiltered(true);
    // The filter keeps the listed UIDs 1 and 3 out of 2, 1 and 3.
    EXPECT_EQ(later->recordCount(), 2);
    later->setFilterText(shortlistFilter(Shortlist{}));
    // An empty shortlist's filter shows no records rather than all of them.
    EXPECT_EQ(later->recordCount(), 0);
}

TEST_F(KeepTest, RecentSavesMostRecentFirstAtMostTen)
{
    QStringList list;
    for (int i = 0; i < 12; ++i)
        list = withRecentSave(list, QStringLiteral("/s/%1.sav").arg(i));
    // Twelve saves with the cap of ten keep 11 down to 2; 0 and 1 drop off the end.
    ASSERT_EQ(list.size(), kRecentSaves);
    EXPECT_EQ(list.front(), QStringLiteral("/s/11.sav"));
    EXPECT_EQ(list.back(), QStringLiteral("/s/2.sav"));
    // The path is cleaned to "/s/5.sav", moved to the top and not duplicated, so the size stays at
    // the cap.
    list = withRecentSave(list, QStringLiteral("/s/./5.sav"));   // again: to the top, once
    EXPECT_EQ(list.front(), QStringLiteral("/s/5.sav"));
    EXPECT_EQ(list.count(QStringLiteral("/s/5.sav")), 1);
    EXPECT_EQ(list.size(), kRecentSaves);
    // A relative path is stored as absolute, against the current folder.
    EXPECT_EQ(withRecentSave({}, QStringLiteral("rel.sav")).front(), QDir::current().absoluteFilePath(QStringLiteral("rel.sav")));

    for (int i = 0; i < 3; ++i)
        recordRecentSave(QStringLiteral("/s/%1.sav").arg(i));
    // Recording 0 again moves it ahead of 2 and 1 instead of adding a second entry.
    recordRecentSave(QStringLiteral("/s/0.sav"));
    EXPECT_EQ(readRecentSaves(), (QStringList{QStringLiteral("/s/0.sav"), QStringLiteral("/s/2.sav"), QStringLiteral("/s/1.sav")}));
    clearRecentSaves();
    EXPECT_TRUE(readRecentSaves().isEmpty());
    // Nothing here was damaged, so nothing was set aside.
    EXPECT_TRUE(setAsideFiles().isEmpty());
}
