// kestrel-cli history end to end on a four-season career written by savegen: the rows in UID
// then date order, the summary, the picks, and the refusals with their exit codes.
#include "CliRun.h"
#include "TestSaves.h"

#include "playertable/NameMatch.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace kestrel::support;
using namespace Qt::StringLiterals;

namespace {

// The CSV's lines without their CR LF.
QStringList linesOf(const CliRun &run)
{
    QStringList lines = run.outLines();
    for (QString &line : lines)
        line = line.trimmed();
    return lines;
}

class HistoryCli : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new SaveFolder;
        ASSERT_EQ(savegen({u"career"_s, folder->path(), u"--seasons"_s, u"4"_s}).exitCode, 0);
    }
    static void TearDownTestSuite() { delete std::exchange(folder, nullptr); }
    static QString season(int year)
    {
        const QStringList names{u"career-2023-07-20.sav"_s, u"career-2024-07-19.sav"_s, u"career-2025-07-19.sav"_s,
                                u"career-2026-07-19.sav"_s};
        return folder->filePath(names[year - 2023]);
    }
    static inline SaveFolder *folder = nullptr;
};

// One row per player per save, ordered by UID then date; the same from the folder or the files in
// any order.
TEST_F(HistoryCli, RowsByUidThenDate)
{
    const CliRun fromFolder = kestrelCli({u"history"_s, folder->path()});
    ASSERT_EQ(fromFolder.exitCode, 0) << fromFolder.errText().toStdString();
    const QStringList lines = linesOf(fromFolder);
    ASSERT_GT(lines.size(), 100);
    EXPECT_EQ(lines[0], u"UID,Date,Name,Club,Age,CA,PA"_s);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList a = lines[i - 1].split(u','), b = lines[i].split(u',');
        const qint64 uidA = a[0].toLongLong(), uidB = b[0].toLongLong();
        ASSERT_TRUE(uidA < uidB || (uidA == uidB && a[1] < b[1])) << lines[i - 1].toStdString() << " / "
                                                                    << lines[i].toStdString();
    }
    const CliRun fromFiles = kestrelCli({u"history"_s, season(2026), season(2023), season(2025), season(2024)});
    EXPECT_EQ(fromFiles.out, fromFolder.out);
}

// The summary sorted by dCA, and the picks: --filter on the latest row, --uid, both together.
TEST_F(HistoryCli, SummaryAndPicks)
{
    const CliRun summary = kestrelCli({u"history"_s, folder->path(), u"--summary"_s, u"--sort"_s, u"dCA:desc"_s});
    ASSERT_EQ(summary.exitCode, 0) << summary.errText().toStdString();
    const QStringList lines = linesOf(summary);
    EXPECT_EQ(lines[0], u"UID,Name,First,Last,Seasons,Clubs,CA_First,CA_Last,dCA,PA_Last"_s);
    const QStringList top = lines[1].split(u',');
    EXPECT_EQ(top[8].toInt(), top[7].toInt() - top[6].toInt());
    EXPECT_GE(top[8].toInt(), lines[2].split(u',')[8].toInt());

    const QString uid = top[0];
    const CliRun one = kestrelCli({u"history"_s, folder->path(), u"--uid"_s, uid});
    ASSERT_EQ(one.exitCode, 0);
    EXPECT_EQ(linesOf(one).size(), 1 + top[4].toInt());   // the title and a row per season seen
    for (const QString &line : linesOf(one).mid(1))
        EXPECT_TRUE(line.startsWith(uid + u',')) << line.toStdString();

    // The filter reads the latest row: every player it keeps is 21 or younger there, and all his
    // rows are written.
    const CliRun young = kestrelCli({u"history"_s, folder->path(), u"--filter"_s, u"Age <= 18"_s,
                                     u"--columns"_s, u"Age"_s});
    ASSERT_EQ(young.exitCode, 0) << young.errText().toStdString();
    QString last;
    int lastAge = 0;
    int players = 0;
    for (const QString &line : linesOf(young).mid(1)) {
        const QStringList cells = line.split(u',');
        if (cells[0] != last && !last.isEmpty()) {
            EXPECT_LE(lastAge, 18) << last.toStdString();
        }
        players += cells[0] != last;
        last = cells[0];
        lastAge = cells[2].toInt();
    }
    EXPECT_LE(lastAge, 18);
    EXPECT_GT(players, 0);
}

// Notes and refusals: files that are no saves and copies are named; two saves of one date are an
// error naming both (exit 1); --sort without --summary and a bad --uid are usage errors.
TEST_F(HistoryCli, NotesAndRefusals)
{
    SaveFolder mixed;
    QFile::copy(season(2023), mixed.filePath(u"a.sav"_s));
    QFile::copy(season(2024), mixed.filePath(u"b.sav"_s));
    QFile::copy(season(2024), mixed.filePath(u"b-copy.sav"_s));
    mixed.write(u"alldata.csv"_s, "UID,Name\r\n1,x\r\n");
    const CliRun notes = kestrelCli({u"history"_s, mixed.path(), u"--summary"_s});
    EXPECT_EQ(notes.exitCode, 0);
    EXPECT_TRUE(notes.errText().contains(u"alldata.csv"_s)) << notes.errText().toStdString();
    EXPECT_TRUE(notes.errText().contains(u"b-copy.sav"_s) || notes.errText().contains(u"b.sav is a copy"_s))
        << notes.errText().toStdString();

    const CliRun missing = kestrelCli({u"history"_s, season(2024), folder->filePath(u"nothing-here"_s)});
    EXPECT_EQ(missing.exitCode, 1);

    SaveFolder twins;
    // Two different saves of one game date: the second season of two careers of other seeds.
    ASSERT_EQ(savegen({u"career"_s, twins.filePath(u"x"_s), u"--seasons"_s, u"2"_s, u"--seed"_s, u"8"_s}).exitCode, 0);
    const QString other = twins.filePath(u"x/career-2024-07-19.sav"_s);
    const CliRun both = kestrelCli({u"history"_s, season(2024), other});
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_TRUE(both.errText().contains(season(2024)) && both.errText().contains(other)) << both.errText().toStdString();

    const struct
    {
        QStringList args;
        int exit;
    } usage[] = {
        {{u"history"_s}, 2},
        {{u"history"_s, folder->path(), u"--sort"_s, u"dCA"_s}, 2},
        {{u"history"_s, folder->path(), u"--uid"_s, u"abc"_s}, 2},
        {{u"history"_s, folder->path(), u"--columns"_s, u"Nmae"_s}, 2},
    };
    for (const auto &u : usage) {
        const CliRun run = kestrelCli(u.args);
        EXPECT_EQ(run.exitCode, u.exit) << u.args.join(u' ').toStdString() << ": " << run.errText().toStdString();
    }
}

// players --name and history --name find names by the one matcher: a quote in the text stays
// text, and a Chinese name is found by its initials.
TEST_F(HistoryCli, NamesAreFoundByTheOneMatcher)
{
    const CliRun all = kestrelCli({u"players"_s, season(2023), u"--columns"_s, u"Name"_s, u"--no-title"_s});
    ASSERT_EQ(all.exitCode, 0);
    QString chinese, quoted;
    for (const QString &line : linesOf(all)) {
        if (chinese.isEmpty() && line.size() == 3 && line[0].unicode() >= 0x4E00)
            chinese = line;
        if (quoted.isEmpty() && line.contains(u'\''))
            quoted = line;
    }
    ASSERT_FALSE(chinese.isEmpty());
    const QString initials = kestrel::NameKeys(chinese).initials();
    ASSERT_EQ(initials.size(), 3);
    const CliRun found = kestrelCli({u"players"_s, season(2023), u"--name"_s, initials.toUpper(), u"--columns"_s, u"Name"_s});
    ASSERT_EQ(found.exitCode, 0) << found.errText().toStdString();
    EXPECT_TRUE(linesOf(found).contains(chinese)) << chinese.toStdString();
    for (const QString &name : linesOf(found).mid(1))
        EXPECT_TRUE(kestrel::NameKeys(name).matches(kestrel::NameQuery(initials))) << name.toStdString();
    if (!quoted.isEmpty()) {
        const CliRun withQuote = kestrelCli({u"players"_s, season(2023), u"--name"_s, quoted.toLower(), u"--columns"_s, u"Name"_s});
        ASSERT_EQ(withQuote.exitCode, 0) << withQuote.errText().toStdString();
        EXPECT_TRUE(linesOf(withQuote).contains(quoted));
    }
    const CliRun history = kestrelCli({u"history"_s, folder->path(), u"--name"_s, initials, u"--summary"_s});
    ASSERT_EQ(history.exitCode, 0);
    EXPECT_GE(linesOf(history).size(), 2);

    // The lookups of similar and lineup: exact, then without regard to case, then the matcher;
    // one hit taken, several listed (exit 2), none answered with the closest names.
    const CliRun byInitials = kestrelCli({u"similar"_s, season(2023), initials, u"--top"_s, u"1"_s});
    const int sameInitials = int(linesOf(found).size()) - 1;
    EXPECT_EQ(byInitials.exitCode, sameInitials == 1 ? 0 : 2) << byInitials.errText().toStdString();
    const CliRun typo = kestrelCli({u"similar"_s, season(2023), u"Zlatn de Ligt"_s});
    EXPECT_EQ(typo.exitCode, 2);
    EXPECT_TRUE(typo.errText().contains(u"the closest: Zlatan de Ligt"_s)) << typo.errText().toStdString();
    const CliRun clubs = kestrelCli({u"lineup"_s, season(2023), u"--club"_s, u"曼"_s});
    EXPECT_EQ(clubs.exitCode, 2);
    EXPECT_TRUE(clubs.errText().contains(u"曼城"_s) && clubs.errText().contains(u"曼联"_s)) << clubs.errText().toStdString();
    const CliRun club = kestrelCli({u"lineup"_s, season(2023), u"--club"_s, u"manlian"_s, u"--columns"_s, u"Club"_s});
    EXPECT_EQ(club.exitCode, 0) << club.errText().toStdString();
    EXPECT_TRUE(linesOf(club).mid(1).contains(u"曼联"_s));
}

} // namespace
