// kestrel-cli for a person at a terminal, end to end on pseudo-terminals: the progress line (only
// on a terminal, erased before every message and at the end, silenced by --quiet), an interrupted
// write that leaves no file, CSV dates whatever the locale, and the aligned table (the default on
// a terminal, fitted to its width, wide characters counted twice, controls escaped) while
// redirected output stays CSV.
#include "CliRun.h"
#include "TestSaves.h"
#include "cli/TerminalTable.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace kestrel::support;
namespace sg = kestrel::savegen;

namespace {

// The test aid that shows the progress line from the first moment of the work.
const QString kAtOnce = u"KESTREL_PROGRESS_AFTER_MS=0"_s;
const QByteArray kErase = "\r\x1b[K";

class CliTerminal : public DemoPairSuite
{
protected:
    static CliRun onTerminal(const QStringList &args, const Terminal &terminal)
    {
        return runOnTerminal(kestrelCliPath(), args, terminal);
    }
    // The lines of a text output, without their ends.
    static QStringList lines(const QByteArray &text) { return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts); }
    static int widest(const QStringList &lines)
    {
        int cells = 0;
        for (const QString &l : lines)
            cells = std::max(cells, kestrel::cli::cellWidth(l));
        return cells;
    }
};

// On a terminal, long work shows one line in place, ended by its erasure; --quiet and any other
// standard error show nothing; the output is the same either way.
TEST_F(CliTerminal, TheProgressLineShowsOnATerminalOnly)
{
    const QString reference = dir->filePath(u"reference.csv"_s), out = dir->filePath(u"out.csv"_s);
    ASSERT_EQ(kestrelCli({u"players"_s, demo, u"-o"_s, reference}).exitCode, 0);
    const struct
    {
        const char *label;
        bool terminal;
        QStringList options;
        bool shown;
    } cases[] = {
        {"a terminal", true, {}, true},
        {"a terminal, --quiet", true, {u"--quiet"_s}, false},
        {"a terminal, -q", true, {u"-q"_s}, false},
        {"a pipe", false, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(out);
        const QStringList args = QStringList{u"players"_s, demo, u"-o"_s, out} + c.options;
        const CliRun run = c.terminal ? onTerminal(args, {.environment = {kAtOnce}}) : kestrelCliWith({kAtOnce}, args);
        EXPECT_EQ(run.exitCode, 0) << run.err.constData() << run.terminal.constData();
        EXPECT_EQ(readFile(out), readFile(reference));
        const QByteArray shown = c.terminal ? run.terminal : run.err;
        if (!c.shown) {
            EXPECT_TRUE(shown.isEmpty()) << shown.constData();
            continue;
        }
        for (const char *line : {"\rkestrel-cli players: loading\x1b[K", "\rkestrel-cli players: writing 0%\x1b[K"})
            EXPECT_TRUE(shown.contains(line)) << shown.constData();
        EXPECT_TRUE(shown.endsWith(kErase)) << shown.constData();
        EXPECT_FALSE(shown.contains('\n')) << "one line, rewritten in place";
    }
}

// Every message on the terminal comes after the line's erasure, at the start of a clean line.
TEST_F(CliTerminal, TheLineIsErasedBeforeEveryMessage)
{
    const QString cut = dir->write(u"cut.sav"_s, readFile(demo).left(300000));
    const struct
    {
        QStringList args;
        int code;
        QByteArray message;
    } cases[] = {
        {{u"lineup"_s, demo, u"--filter"_s, u"Age <= 21"_s, u"-o"_s, u"/dev/null"_s}, 0,
         "kestrel-cli lineup: Age <= 21: formation 4-4-2"},
        {{u"players"_s, cut}, 1, "kestrel-cli players: the load of"},
        {{u"similar"_s, demo, u"Nobody At All"_s}, 2, "kestrel-cli similar: no player with the UID or name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun run = onTerminal(c.args, {.environment = {kAtOnce}});
        EXPECT_EQ(run.exitCode, c.code) << run.terminal.constData();
        EXPECT_TRUE(run.terminal.contains("\x1b[K")) << "no progress line was drawn: " << run.terminal.constData();
        EXPECT_TRUE(run.terminal.contains(kErase + c.message)) << run.terminal.constData();
        EXPECT_FALSE(run.terminal.endsWith("\x1b[K") && !run.terminal.endsWith(kErase)) << "a line left drawn";
    }
}

// Ctrl-C in the middle of a write to -o FILE (the signal sent when the write's first record is
// counted, the program stopped there) leaves no file behind: a new file does not appear, an old
// one keeps its bytes, no temporary file stays.
TEST_F(CliTerminal, AnInterruptedWriteLeavesNoFile)
{
    const struct
    {
        const char *name;
        QByteArray old;   // empty: no file before
    } cases[] = {
        {"players.csv", {}},
        {"players.xlsx", "the old workbook"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir->filePath(u"interrupted-"_s + QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + u'/' + QString::fromLatin1(c.name);
        if (!c.old.isEmpty()) {
            ASSERT_TRUE(sg::writeFile(target, c.old));
        }
        const CliRun run = onTerminal({u"players"_s, demo, u"--columns"_s, u"all"_s, u"-o"_s, target},
                                      {.environment = {kAtOnce, u"KESTREL_PROGRESS_STOP_IN=writing"_s},
                                       .signalWhenStopped = SIGINT});
        EXPECT_EQ(run.signal, SIGINT) << "exit " << run.exitCode << ": " << run.terminal.constData();
        EXPECT_TRUE(run.terminal.contains("writing")) << run.terminal.constData();
        const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (c.old.isEmpty()) {
            EXPECT_TRUE(left.isEmpty()) << left.join(u", "_s).toStdString();
        } else {
            EXPECT_EQ(left, QStringList{QString::fromLatin1(c.name)});
            EXPECT_EQ(readFile(target), c.old);
        }
    }
}

// Every CSV the command line writes has its dates as yyyy-MM-dd, whatever the locale says.
TEST_F(CliTerminal, CsvDatesAreIsoWhateverTheLocale)
{
    const QStringList commands[] = {
        {u"players"_s, demo, u"--columns"_s, u"Name,Brithday"_s, u"--sort"_s, u"UID"_s},
        {u"progress"_s, demo, later, u"--columns"_s, u"Name,Brithday"_s, u"--sort"_s, u"UID"_s},
    };
    // Qt takes the locale from LANG and LC_ALL with locale data of its own, so both exist for it
    // even where the system has only C.UTF-8; a locale Qt does not know is left out.
    QStringList locales{u"C.UTF-8"_s};
    if (QLocale(u"zh_CN"_s).language() == QLocale::Chinese)
        locales << u"zh_CN.UTF-8"_s;
    static const QRegularExpression iso(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    for (const QStringList &command : commands) {
        QByteArray first;
        for (const QString &locale : locales) {
            SCOPED_TRACE((command.first() + u" under "_s + locale).toStdString());
            const CliRun run = kestrelCliWith({u"LANG="_s + locale, u"LC_ALL="_s + locale, u"LANGUAGE"_s}, command);
            ASSERT_EQ(run.exitCode, 0) << run.err.constData();
            const QList<QByteArray> rows = csvLines(run.out);
            ASSERT_GT(rows.size(), 100);
            EXPECT_EQ(rows.first(), QByteArray("Name,Brithday"));
            int dates = 0;
            for (const QByteArray &row : rows.mid(1)) {
                const QString date = QString::fromUtf8(row.mid(row.lastIndexOf(',') + 1));
                if (date.isEmpty())
                    continue;   // a player gone from the later save
                EXPECT_TRUE(iso.match(date).hasMatch()) << row.constData();
                ++dates;
            }
            EXPECT_GT(dates, 100);
            if (first.isEmpty())
                first = run.out;
            EXPECT_EQ(run.out, first) << "the locale changed the output";
        }
    }
}

// Standard output on a terminal gets the aligned table; redirected, the same command writes the
// CSV it always wrote, byte for byte; a format, --bom or an output file's extension wins.
TEST_F(CliTerminal, ATerminalGetsTheTableRedirectedOutputStaysCsv)
{
    const QStringList players{u"players"_s, demo, u"--quiet"_s};
    const CliRun csv = kestrelCli(players + QStringList{u"--format"_s, u"csv"_s});
    ASSERT_EQ(csv.exitCode, 0);
    ASSERT_TRUE(csv.out.startsWith("Name,Nation,Age,Club,Position,CA,PA\r\n"));
    EXPECT_EQ(kestrelCliWith({u"COLUMNS=100"_s}, players).out, csv.out);

    static const QRegularExpression title(u"^Name +Nation +Age +Club +Position +CA +PA$"_s);
    const struct
    {
        const char *label;
        QStringList options;
        bool table;
    } cases[] = {
        {"the default", {}, true},
        {"-o -", {u"-o"_s, u"-"_s}, true},
        {"--format table", {u"--format=table"_s}, true},
        {"--format csv", {u"--format=csv"_s}, false},
        {"--bom", {u"--bom"_s}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const CliRun run = onTerminal(players + c.options, {.columns = 100, .standardOutput = true});
        ASSERT_EQ(run.exitCode, 0) << run.terminal.constData();
        if (!c.table) {
            EXPECT_TRUE(run.terminal.endsWith(csv.out)) << run.terminal.left(200).constData();
            continue;
        }
        const QStringList shown = lines(run.terminal);
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(title.match(shown.first()).hasMatch()) << shown.first().toStdString();
        EXPECT_EQ(shown.size(), csvLines(csv.out).size());
        EXPECT_LE(widest(shown), 100);
        EXPECT_FALSE(run.terminal.contains(','));
    }
}

// Each column starts at the same cell on every line, a wide (CJK) character taking two, and holds
// the CSV's value; numbers stand right.
TEST_F(CliTerminal, TableColumnsAlignWithWideCharacters)
{
    const QStringList args{u"players"_s, demo, u"--columns"_s, u"Name,Nation,Club,Brithday,CA"_s, u"--sort"_s, u"UID"_s};
    const CliRun table = kestrelCliWith({u"COLUMNS=300"_s}, args + QStringList{u"--format=table"_s});
    const CliRun csv = kestrelCli(args);
    ASSERT_EQ(table.exitCode, 0) << table.err.constData();
    const QStringList shown = lines(table.out);
    const QList<QByteArray> values = csvLines(csv.out);
    ASSERT_EQ(shown.size(), values.size());

    // Where each column starts, from the title line (the titles are ASCII); CA, a number, stands
    // right in the last three cells.
    std::vector<int> starts;
    for (const QString &t : {u"Name"_s, u"Nation"_s, u"Club"_s, u"Brithday"_s})
        starts.push_back(int(shown.first().indexOf(t)));
    const int lineEnd = kestrel::cli::cellWidth(shown.first());
    // The text between two cell positions of a line.
    const auto between = [](const QString &line, int from, int to) {
        QString text;
        int cell = 0;
        for (const QChar ch : line) {   // the demo save's text is all in the first plane
            if (cell >= from && cell < to)
                text += ch;
            cell += kestrel::cli::cellWidth(QString(ch));
        }
        return text.trimmed();
    };
    int wide = 0;
    for (qsizetype i = 1; i < shown.size(); ++i) {
        SCOPED_TRACE(shown[i].toStdString());
        const QList<QByteArray> cells = values[i].split(',');   // the demo save's names hold no commas
        ASSERT_EQ(cells.size(), 5);
        EXPECT_EQ(kestrel::cli::cellWidth(shown[i]), lineEnd) << "CA, a number, ends every line at one cell";
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(between(shown[i], starts[col], col < 3 ? starts[col + 1] : lineEnd - 3), QString::fromUtf8(cells[col]))
                << "column " << col;
        EXPECT_EQ(between(shown[i], lineEnd - 3, lineEnd), QString::fromUtf8(cells[4]));
        for (int col = 0; col < 3; ++col)
            wide += kestrel::cli::cellWidth(QString::fromUtf8(cells[col])) > QString::fromUtf8(cells[col]).size();
    }
    EXPECT_GT(wide, 100) << "the test needs names, nations or clubs of wide characters";
}

// The table is fitted to the terminal's width (TIOCGWINSZ), else COLUMNS, else 80: every line
// exactly that wide (the last column, PA, stands right), the widest cells cut with "…".
TEST_F(CliTerminal, TheTableFitsTheWidth)
{
    const QStringList players{u"players"_s, demo, u"--quiet"_s, u"--format=table"_s};
    const int natural = widest(lines(kestrelCliWith({u"COLUMNS=1000"_s}, players).out));
    ASSERT_GT(natural, 80) << "the default columns must be wider than the widths tried";
    const struct
    {
        const char *label;
        bool terminal;
        QStringList environment;
        int width;
    } cases[] = {
        {"COLUMNS", false, {u"COLUMNS=50"_s}, 50},
        {"neither", false, {u"COLUMNS"_s}, 80},
        {"the terminal's width before COLUMNS", true, {u"COLUMNS=200"_s}, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const CliRun run = c.terminal ? onTerminal(players, {.columns = 60, .standardOutput = true, .environment = c.environment})
                                      : kestrelCliWith(c.environment, players);
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        const QStringList shown = lines(c.terminal ? run.terminal : run.out);
        ASSERT_GT(shown.size(), 100);
        for (const QString &line : shown)
            ASSERT_EQ(kestrel::cli::cellWidth(line), c.width) << line.toStdString();
        EXPECT_TRUE(shown.join(u'\n').contains(u"…"_s));
    }
}

// Control and bidirectional characters of a save are shown escaped in the table, as in messages.
TEST_F(CliTerminal, TheTableEscapesControlCharacters)
{
    sg::SaveRecipe recipe = sg::demoRecipe();
    recipe.clubs[0].name = "Evil\x1b[31m\xe2\x80\xae";
    const QString evil = dir->write(u"evil.sav"_s, sg::writeSave(recipe));
    const CliRun run = kestrelCliWith({u"COLUMNS=200"_s}, {u"players"_s, evil, u"--format=table"_s, u"--columns"_s,
                                                           u"Club,Name"_s, u"--filter"_s, u"Club like 'Evil%'"_s});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.out.contains("\nEvil\\x1b[31m\\u202e  ")) << run.out.constData();
    EXPECT_FALSE(run.out.contains('\x1b'));
    EXPECT_FALSE(run.out.contains("\xe2\x80\xae"));
}

} // namespace
