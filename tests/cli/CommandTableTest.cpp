// kestrel-cli's command table: what every command gets from it alike. The same output options
// for every command that writes a table, the closest name for a mistyped command or option, one
// usage-error text, and `help` listing every command of the table.
#include "CliRun.h"
#include "TestSaves.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kestrel::support;

namespace {

class CommandTable : public DemoPairSuite
{
protected:
    // Every command that writes a table, with the arguments of a valid run.
    static std::vector<QStringList> tableCommands()
    {
        return {{u"players"_s, demo},
                {u"progress"_s, demo, later},
                {u"similar"_s, demo, u"1052166"_s},
                {u"lineup"_s, demo, u"--filter"_s, u"Age <= 21"_s},
                {u"clubs"_s, demo}};
    }
};

// -o, --format, --no-title and --bom mean the same for every command that writes a table: a CSV
// with the mark and without its title line is the plain CSV's records after the mark, the
// file's extension says the format, and the same combinations are refused.
TEST_F(CommandTable, EveryTableCommandTakesTheSameOutputOptions)
{
    for (const QStringList &command : tableCommands()) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        const CliRun plain = kestrelCli(command);
        ASSERT_EQ(plain.exitCode, 0) << plain.err.constData();
        const qsizetype titleEnd = plain.out.indexOf("\r\n");
        ASSERT_GT(titleEnd, 0);
        ASSERT_GT(plain.out.size(), titleEnd + 2) << "no records";

        const QString csv = dir->filePath(command.first() + u".csv"_s);
        const CliRun marked = kestrelCli(command + QStringList{u"--no-title"_s, u"--bom"_s, u"--format=csv"_s, u"-o"_s, csv});
        ASSERT_EQ(marked.exitCode, 0) << marked.err.constData();
        EXPECT_EQ(readFile(csv), "\xEF\xBB\xBF" + plain.out.mid(titleEnd + 2));

        const QString json = dir->filePath(command.first() + u".json"_s);
        ASSERT_EQ(kestrelCli(command + QStringList{u"--output"_s, json}).exitCode, 0);
        EXPECT_TRUE(readFile(json).startsWith("[\n{\"")) << readFile(json).left(40).constData();

        const struct
        {
            QStringList options;
            const char *message;
        } refused[] = {
            {{u"--format"_s, u"json"_s, u"--bom"_s}, "--bom is for --format csv"},
            {{u"--format"_s, u"xlsx"_s}, "--format xlsx needs --output FILE"},
            {{u"--format"_s, u"pdf"_s}, "--format: unknown format pdf"},
            {{u"-o"_s, u""_s}, "--output: an empty file name"},
        };
        for (const auto &r : refused) {
            SCOPED_TRACE(r.options.join(u' ').toStdString());
            const CliRun run = kestrelCli(command + r.options);
            EXPECT_EQ(run.exitCode, 2) << run.err.constData();
            EXPECT_TRUE(run.err.contains(r.message)) << run.err.constData();
            EXPECT_TRUE(run.out.isEmpty());
        }

        const QByteArray help = kestrelCli({command.first(), u"--help"_s}).out;
        for (const char *option : {"-o, --output <FILE>", "--format <FORMAT>", "--no-title", "--bom"})
            EXPECT_TRUE(help.contains(option)) << option;
    }
}

// A mistyped command or option is answered with the closest name (the field suggestions' own
// matcher); a name far from every one is answered without a guess.
TEST_F(CommandTable, MistypedNamesGetTheClosest)
{
    const struct
    {
        QStringList args;
        QString message;   // the first line of standard error
    } cases[] = {
        {{u"player"_s, demo}, u"kestrel-cli: unknown command \"player\"; did you mean players?"_s},
        {{u"progres"_s}, u"kestrel-cli: unknown command \"progres\"; did you mean progress?"_s},
        {{u"cl"_s}, u"kestrel-cli: unknown command \"cl\"; did you mean clubs?"_s},
        {{u"list"_s}, u"kestrel-cli: unknown command \"list\""_s},
        {{u"help"_s, u"simlar"_s}, u"kestrel-cli help: unknown command \"simlar\"; did you mean similar?"_s},
        {{u"--hlep"_s}, u"kestrel-cli: unknown option --hlep; did you mean --help?"_s},
        {{u"players"_s, demo, u"--colums"_s, u"Name"_s}, u"kestrel-cli players: unknown option --colums; did you mean --columns?"_s},
        {{u"lineup"_s, demo, u"--fromation=4-4-2"_s}, u"kestrel-cli lineup: unknown option --fromation; did you mean --formation?"_s},
        {{u"progress"_s, demo, later, u"--out"_s, u"x.csv"_s}, u"kestrel-cli progress: unknown option --out; did you mean --output?"_s},
        {{u"walk"_s, demo, u"--bogus"_s}, u"kestrel-cli walk: unknown option --bogus"_s},
        {{u"clubs"_s, demo, u"-x"_s}, u"kestrel-cli clubs: unknown option -x"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun run = kestrelCli(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_EQ(run.errText().section(u'\n', 0, 0), c.message);
    }
}

// Every usage error, of the command line or of any command, before or after the load, is its
// message and then where the help is, in one form.
TEST_F(CommandTable, EveryUsageErrorSaysWhereTheHelpIs)
{
    const struct
    {
        QStringList args;
        const char *command;   // "" for the command line itself
    } cases[] = {
        {{}, ""},
        {{u"--bogus"_s}, ""},
        {{u"walk"_s}, "walk"},
        {{u"players"_s, demo, u"--columns"_s, u"Name,,Age"_s}, "players"},
        {{u"fields"_s, u"--format=xml"_s}, "fields"},
        {{u"progress"_s, demo, later, u"--filter"_s, u"dXY > 1"_s}, "progress"},
        {{u"similar"_s, demo, u"Nobody At All"_s}, "similar"},   // found after the load
        {{u"lineup"_s, demo, u"--club"_s, u"Atlantis"_s}, "lineup"},   // found after the load
        {{u"clubs"_s, demo, u"--sort"_s, u"Elevn"_s}, "clubs"},
        {{u"help"_s, u"a"_s, u"b"_s}, "help"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun run = kestrelCli(c.args);
        EXPECT_EQ(run.exitCode, 2);
        const QString prefix = c.command[0] ? u"kestrel-cli %1: "_s.arg(QLatin1String(c.command)) : u"kestrel-cli: "_s;
        const QString program = c.command[0] ? u"kestrel-cli %1"_s.arg(QLatin1String(c.command)) : u"kestrel-cli"_s;
        const QStringList lines = run.errText().split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2) << run.err.constData();
        EXPECT_TRUE(lines[0].startsWith(prefix)) << run.err.constData();
        EXPECT_EQ(lines[1], prefix + u"see "_s + program + u" --help"_s);
    }
}

// `kestrel-cli help` lists every command of the table once, in the COMMAND argument and in the
// command list, and each listed command answers --help as `help COMMAND` does and takes --quiet.
TEST_F(CommandTable, HelpListsEveryCommand)
{
    const QString help = QString::fromUtf8(kestrelCli({u"help"_s}).out);
    const QRegularExpressionMatch argument = QRegularExpression(u"COMMAND +([a-z, ]+) or ([a-z]+)\\."_s)
                                                 .match(QString(help).replace(QRegularExpression(u"\\s+"_s), u" "_s));
    ASSERT_TRUE(argument.hasMatch()) << help.toStdString();
    const QStringList named = argument.captured(1).split(u", "_s) << argument.captured(2);
    const QString list = help.section(u"Commands:\n"_s, 1).section(u"\n\n"_s, 0, 0);
    QStringList listed;
    for (const QString &line : list.split(u'\n'))
        if (const auto m = QRegularExpression(u"^  ([a-z]+)"_s).match(line); m.hasMatch())
            listed << m.captured(1);
    EXPECT_EQ(listed, named);
    for (const char *command : {"walk", "players", "fields", "progress", "similar", "lineup", "clubs", "help"})
        EXPECT_TRUE(named.contains(QLatin1String(command))) << command;
    for (const QString &command : named) {
        SCOPED_TRACE(command.toStdString());
        const CliRun own = kestrelCli({command, u"--help"_s});
        EXPECT_EQ(own.exitCode, 0);
        EXPECT_TRUE(own.out.startsWith(("Usage: kestrel-cli " + command + " [options]").toUtf8())) << own.out.constData();
        EXPECT_TRUE(own.out.contains("-q, --quiet")) << own.out.constData();
        EXPECT_EQ(kestrelCli({u"help"_s, command}).out, own.out);
    }
}

} // namespace
