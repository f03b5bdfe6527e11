// savegen career end to end: the seasons of one career in a folder, named after their game dates,
// each the one before a year on as progress makes it; a career continued beside its first save;
// and the ways a career is refused.

#include "CliRun.h"
#include "TestSaves.h"
#include "playertable/LoadPath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

using namespace kestrel;
using namespace kestrel::support;
using namespace Qt::StringLiterals;

namespace {

QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name); }

// What a season says of each player, by UID, through the load path the window takes.
struct Season
{
    QDate date;
    std::map<qint64, std::pair<int, QString>> players;   // UID: age, club
};

Season loaded(const QString &path)
{
    SaveData data;
    PlayerTable table;
    RunLog log([] { return 0u; });
    Season season;
    EXPECT_NO_THROW(loadPlayers(path, data, table, log)) << path.toStdString();
    season.date = data.gameDate;
    for (int r = 0; r < table.rowCount(); ++r)
        season.players[table.intValue(r, field::UID)] = {table.intValue(r, field::Age), table.textValue(r, field::Club)};
    return season;
}

class SaveGenCareer : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    SaveFolder dir;
};

TEST_F(SaveGenCareer, SeasonsOfOneCareerAYearApart)
{
    const QString folder = path(u"made/career"_s);   // made with its parent
    ASSERT_EQ(support::savegen({u"career"_s, folder, u"--seasons"_s, u"4"_s}).exitCode, 0);
    const QStringList names = filesIn(folder);
    ASSERT_EQ(names, (QStringList{u"career-2023-07-20.sav"_s, u"career-2024-07-19.sav"_s, u"career-2025-07-19.sav"_s,
                                  u"career-2026-07-19.sav"_s}));

    // Season 1 is the demo save; each next one is the demo save progressed, as `savegen progress`
    // makes it with the same seed.
    const QByteArray demo = demoSave();
    std::vector<QByteArray> bytes;
    for (int s = 0; s < 4; ++s) {
        bytes.push_back(readFile(QDir(folder).filePath(names[s])));
        EXPECT_EQ(bytes.back(), s == 0 ? demo : laterSeason(demo, s)) << s;
    }

    std::vector<Season> seasons;
    for (const QString &name : names)
        seasons.push_back(loaded(QDir(folder).filePath(name)));
    for (size_t s = 0; s < seasons.size(); ++s) {
        SCOPED_TRACE(names[int(s)].toStdString());
        ASSERT_GT(seasons[s].players.size(), 2500u);
        EXPECT_TRUE(names[int(s)].contains(seasons[s].date.toString(Qt::ISODate)));   // the name tells the date
        if (s == 0)
            continue;
        EXPECT_EQ(seasons[s].date, seasons[s - 1].date.addDays(365));   // the game's year: 365 days
        int gone = 0, moved = 0, kept = 0;
        for (const auto &[uid, earlier] : seasons[s - 1].players) {
            const auto later = seasons[s].players.find(uid);
            if (later == seasons[s].players.end()) {
                ++gone;
                continue;
            }
            EXPECT_EQ(later->second.first, earlier.first + 1) << "UID " << uid;   // a year older
            ++kept;
            moved += later->second.second != earlier.second;
        }
        int arrived = 0;
        for (const auto &entry : seasons[s].players)
            arrived += !seasons[s - 1].players.contains(entry.first);
        EXPECT_GT(gone, 20);      // retired
        EXPECT_GT(arrived, 50);   // youth intake
        EXPECT_GT(moved, 50);     // club moves
        EXPECT_GT(kept, 2000);
    }

    // The same seed, the same bytes, also over the files already there; another seed, another career.
    ASSERT_EQ(support::savegen({u"career"_s, folder, u"--seasons=4"_s, u"--seed"_s, u"7"_s}).exitCode, 0);
    EXPECT_EQ(filesIn(folder), names);
    const QString other = path(u"other"_s);
    ASSERT_EQ(support::savegen({u"career"_s, other, u"--seasons"_s, u"4"_s, u"--seed=8"_s}).exitCode, 0);
    ASSERT_EQ(filesIn(other), names);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(readFile(QDir(folder).filePath(names[s])), bytes[size_t(s)]) << s;
        EXPECT_EQ(readFile(QDir(other).filePath(names[s])) == bytes[size_t(s)], s == 0) << s;
    }
}

// A save in FOLDER stays season 1 under its own name, and the seasons after it take its name; a
// save elsewhere is copied in as season 1. Either way the career is the demo career.
TEST_F(SaveGenCareer, ContinuesASaveUnderItsName)
{
    const QByteArray demo = demoSave();
    dir.write(u"demo.sav"_s, demo);
    ASSERT_EQ(support::savegen({u"career"_s, dir.path(), u"--seasons=3"_s, u"--from"_s, path(u"demo.sav"_s)}).exitCode, 0);
    EXPECT_EQ(filesIn(dir.path()), (QStringList{u"demo-2024-07-19.sav"_s, u"demo-2025-07-19.sav"_s, u"demo.sav"_s}));
    EXPECT_EQ(readFile(path(u"demo.sav"_s)), demo);
    EXPECT_EQ(readFile(path(u"demo-2025-07-19.sav"_s)), laterSeason(demo, 2));

    // Continued from one of its seasons elsewhere: the career keeps its name.
    const QString elsewhere = path(u"elsewhere"_s);
    const QString second = path(u"demo-2024-07-19.sav"_s);
    ASSERT_EQ(support::savegen({u"career"_s, elsewhere, u"--seasons"_s, u"2"_s, u"--from"_s, second}).exitCode, 0);
    EXPECT_EQ(filesIn(elsewhere), (QStringList{u"demo-2024-07-19.sav"_s, u"demo-2025-07-19.sav"_s}));
    EXPECT_EQ(readFile(QDir(elsewhere).filePath(u"demo-2024-07-19.sav"_s)), readFile(second));
}

TEST_F(SaveGenCareer, RefusedCareers)
{
    dir.write(u"file"_s, "not a folder");
    const QByteArray demo = demoSave();
    dir.write(u"demo.sav"_s, demo);
    // A save whose game date can move on only one more season (the year count stops at 255).
    QByteArray late = demo;
    late[275] = char(254);
    dir.write(u"late.sav"_s, late);
    // A season's name that is the save read, under another name.
    ASSERT_TRUE(QDir().mkpath(path(u"linked"_s)));
    ASSERT_TRUE(QFile::link(path(u"demo.sav"_s), path(u"linked/demo-2024-07-19.sav"_s)));

    const QString out = path(u"out"_s);
    struct Case
    {
        const char *label;
        QStringList args;
        int code;
        const char *stderrPart;
        QString untouched;   // a folder that must stay as it was (missing, or its files)
    };
    const Case cases[] = {
        {"no seasons", {u"career"_s, out, u"--seasons=0"_s}, 2, "from 1 to 100", out},
        {"seasons not a number", {u"career"_s, out, u"--seasons"_s, u"four"_s}, 2, "\"four\"", out},
        {"seasons missing", {u"career"_s, out}, 2, "--seasons N", out},
        {"standard output", {u"career"_s, u"-"_s, u"--seasons"_s, u"2"_s}, 2, "FOLDER", {}},
        // The folder cannot be written, as an output that cannot be written: 3, before any load.
        {"folder is a file", {u"career"_s, path(u"file"_s), u"--seasons"_s, u"2"_s}, 3, "not a folder", {}},
        {"save missing", {u"career"_s, out, u"--seasons=2"_s, u"--from"_s, path(u"none.sav"_s)}, 1, "none.sav", out},
        {"date at its end", {u"career"_s, out, u"--seasons=3"_s, u"--from"_s, path(u"late.sav"_s)}, 2, "at most 1", out},
        {"season is the save", {u"career"_s, path(u"linked"_s), u"--seasons=3"_s, u"--from"_s, path(u"demo.sav"_s)}, 3,
         "demo-2024-07-19.sav", path(u"linked"_s)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const CliRun run = support::savegen(c.args);
        EXPECT_EQ(run.exitCode, c.code);
        EXPECT_TRUE(run.errText().contains(QString::fromUtf8(c.stderrPart))) << run.err.toStdString();
        if (c.untouched == out) {
            EXPECT_FALSE(QFileInfo::exists(out));
        } else if (!c.untouched.isEmpty()) {
            EXPECT_EQ(filesIn(c.untouched), QStringList{u"demo-2024-07-19.sav"_s});
        }
    }
    EXPECT_EQ(readFile(path(u"file"_s)), "not a folder");
}

TEST(SaveGenHelp, ListsEveryKind)
{
    const CliRun run = support::savegen({u"--help"_s});
    ASSERT_EQ(run.exitCode, 0);
    for (const char *kind : {"demo", "large", "progress", "career"})
        EXPECT_TRUE(run.out.contains(QByteArray("\n  ") + kind + ' ')) << kind;
}

} // namespace
