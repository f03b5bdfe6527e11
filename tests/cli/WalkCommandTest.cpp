// kestrel-cli walk, end to end: the run log on stdout, the summary and reason on stderr, exit codes.
#include "CliRun.h"
#include "TestSaves.h"

#include <gtest/gtest.h>

using namespace kestrel::support;
namespace sg = kestrel::savegen;

namespace {

// The walk's run: the run log's lines and the messages as text.
struct WalkRun
{
    // Stays at -1 until a run fills it, so a value of -1 in a failure message means no run result
    // was copied in.
    int exitCode = -1;
    QStringList out;
    QString err;
};

WalkRun walkCommand(const QStringList &args)
{
    const CliRun run = kestrelCli(QStringList{QStringLiteral("walk")} + args);
    // Standard output arrives as separate lines so the run log can be checked line by line;
    // standard error is kept as one text for substring and newline checks.
    return {run.exitCode, run.outLines(), run.errText()};
}

class WalkCommand : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes) { return m_dir.write(name, bytes); }

    // A minimal save with one person, player, club, competition and nation, plus two names; these
    // counts are the ones the summary check on standard error expects.
    static QByteArray save()
    {
        sg::SaveRecipe recipe;
        recipe.names = {"Li", "Wei"};
        recipe.persons.push_back(sg::Person{}.firstNameId(0).secondNameId(0).playerIndex(0));
        recipe.players.push_back(sg::Player{});
        sg::Club club;
        club.name = "Beijing";
        recipe.clubs.push_back(club);
        recipe.competitions.push_back(sg::Competition{});
        sg::Nation nation;
        nation.name = "中国";
        recipe.nations.push_back(nation);
        recipe.secondNameIndex = {1};
        recipe.firstNameIndex = {0};
        return sg::writeSave(recipe);
    }

    SaveFolder m_dir;
};

TEST_F(WalkCommand, CompleteSavePrintsTheRunLogAndExitsZero)
{
    const WalkRun run = walkCommand({write(QStringLiteral("ok.sav"), save())});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // ASSERT rather than EXPECT, because the checks below index lines up to 18 and would read out
    // of range on a shorter log.
    ASSERT_EQ(run.out.size(), 19) << run.out.join(u'\n').toStdString();
    bool number = false;
    // The first log line must parse as an integer; only that it parses is checked, not its value.
    run.out.at(0).toInt(&number);
    EXPECT_TRUE(number) << run.out.at(0).toStdString();
    EXPECT_TRUE(run.out.at(1).startsWith(QStringLiteral("打开文件 ")));
    EXPECT_EQ(run.out.at(2), QStringLiteral("AllName 0x127"));
    EXPECT_TRUE(run.out.at(18).startsWith(QStringLiteral("加载名字 ")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("persons 1, players 1, clubs 1, nations 1, names 2")))
        << run.err.toStdString();
    // Exactly one newline means the summary is a single line ending in a newline.
    EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
}

TEST_F(WalkCommand, DamagedFilesExitOneWithTheReason)
{
    const QByteArray good = save();
    QByteArray garbage(100000, Qt::Uninitialized);
    for (qsizetype i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    struct Case { const char *name; QByteArray bytes; const char *reason; };
    // Cut and empty files must name the exact offset, field path and file size of the failed read;
    // for garbage only the "at 0x" prefix of a reported offset is required.
    for (const Case &c : {Case{"cut.sav", good.left(300), "at 0x12B: name 0: length: read of 4 bytes past the end of the file (size 300)"},
                          Case{"empty.sav", QByteArray(), "at 0x111: game date: day count: read of 2 bytes past the end of the file (size 0)"},
                          Case{"garbage.sav", garbage, "at 0x"}}) {
        const WalkRun run = walkCommand({write(QString::fromUtf8(c.name), c.bytes)});
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.err.contains(QStringLiteral("stopped early"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.reason))) << run.err.toStdString();
    }
}

TEST_F(WalkCommand, UsageErrorsExitTwoAndUnopenableFilesExitOne)
{
    struct Case { QStringList args; int code; };
    // No path or two paths are usage errors (exit 2); a missing file or the folder itself cannot
    // be opened (exit 1).
    for (const Case &c : {Case{{}, 2}, Case{{QStringLiteral("a"), QStringLiteral("b")}, 2},
                          Case{{m_dir.filePath(QStringLiteral("missing.sav"))}, 1}, Case{{m_dir.path()}, 1}}) {
        const WalkRun run = walkCommand(c.args);
        EXPECT_EQ(run.exitCode, c.code) << c.args.join(u' ').toStdString();
        // Every failure, usage or open, must explain itself on standard error.
        EXPECT_FALSE(run.err.isEmpty());
    }
}

} // namespace
