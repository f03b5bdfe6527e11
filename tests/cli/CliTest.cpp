// kestrel-cli and savegen end to end: one exit-code table over every command, help and version,
// the field-name rule, column order, several sort keys, and the filter language's documented
// examples against the demo save.
#include "CliRun.h"
#include "TestSaves.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kestrel::support;

namespace {

// Decodes the whole file as UTF-8; the version file and the two docs pages are read this way and
// searched as text.
QString readText(const QString &path)
{
    return QString::fromUtf8(readFile(path));
}

// The demo save, written once for every test of this file.
class Cli : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so every test shares one folder and one demo
    // save; demoSave also fills the static layout, whose firstPlayer offset ExitCodeTable uses to
    // cut the save.
    static void SetUpTestSuite()
    {
        dir = new SaveFolder;
        demo = dir->write(u"demo.sav"_s, demoSave(&layout));
    }
    // Runs once after the last test and resets the pointer, so the folder outlives every test that
    // reads demo or writes beside it.
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    // Returns the path of the written file, so a test can pass it straight to the program under
    // test.
    static QString write(const QString &name, const QByteArray &bytes) { return dir->write(name, bytes); }
    // Reads the demo save back from disk on each call, so tests compare against the bytes actually
    // written rather than a kept copy.
    static QByteArray demoBytes() { return readFile(demo); }
    // Static inline members let the static SetUpTestSuite set them without a definition elsewhere;
    // dir is null outside the suite's lifetime.
    static inline SaveFolder *dir = nullptr;
    static inline QString demo;
    static inline kestrel::savegen::SaveLayout layout;
};

TEST_F(Cli, ExitCodeTable)
{
    // Keeps the demo save only up to 1000 bytes past the first player record's offset, so reading
    // stops inside the player section; the case expects the message naming that section.
    const QString cut = write(u"cut.sav"_s, demoBytes().left(int(layout.firstPlayer) + 1000));
    const QString empty = write(u"empty.sav"_s, QByteArray());
    // Every byte is overwritten by the loop below, so the uninitialized allocation never reaches
    // the file.
    QByteArray garbage(50000, Qt::Uninitialized);
    // A fixed formula rather than random bytes keeps the file the same on every run; each value is
    // below 251, for example i = 0 gives 13 and i = 1 gives 7932 % 251 = 151.
    for (qsizetype i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) % 251);
    const QString foreign = write(u"foreign.bin"_s, garbage);
    // Built from the folder but never written, so the path names a file that does not exist.
    const QString missing = dir->filePath(u"none.sav"_s);
    const QString savegen = savegenPath();
    const QString cli = kestrelCliPath();
    const QString full = u"/dev/full"_s;   // standard output only: never an --output target

    // One row of the exit-code table: which program to run, its arguments, the expected exit code,
    // a piece of text standard error must contain, and optionally a file that takes standard
    // output.
    struct Case
    {
        const char *label;
        QString program;
        QStringList args;
        int code;
        const char *stderrPart;
        // Empty means standard output stays a pipe and is captured; set to /dev/full, every write
        // to standard output fails with no space left.
        QString stdoutFile = {};
    };
    // Grouped by exit code 0 to 3; an empty stderrPart is contained in any text, so those rows
    // check only the code and the stream rules below.
    const Case cases[] = {
        // 0: success, help and version on standard output
        {"help", cli, {u"--help"_s}, 0, ""},
        {"help command", cli, {u"help"_s, u"players"_s}, 0, ""},
        {"command --help", cli, {u"walk"_s, u"--help"_s}, 0, ""},
        {"fields --help", cli, {u"fields"_s, u"-h"_s}, 0, ""},
        {"version", cli, {u"--version"_s}, 0, ""},
        {"walk", cli, {u"walk"_s, demo}, 0, "the walk read the index tables and ended"},
        {"players", cli, {u"players"_s, demo, u"-o"_s, u"-"_s}, 0, ""},
        {"players json", cli, {u"players"_s, demo, u"--format=json"_s}, 0, ""},
        {"fields", cli, {u"fields"_s}, 0, ""},
        {"fields json", cli, {u"fields"_s, u"--format"_s, u"json"_s}, 0, ""},
        {"savegen help", savegen, {u"--help"_s}, 0, ""},
        {"savegen version", savegen, {u"--version"_s}, 0, ""},
        {"savegen to stdout", savegen, {u"demo"_s, u"-"_s}, 0, "persons"},
        // 1: the file could not be read or is not a complete save
        {"walk missing", cli, {u"walk"_s, missing}, 1, "the file could not be read"},
        {"players missing", cli, {u"players"_s, missing}, 1, "the file could not be read"},
        {"walk directory", cli, {u"walk"_s, dir->path()}, 1, "could not be read"},
        {"players empty", cli, {u"players"_s, empty}, 1, "the file is empty"},
        {"walk empty", cli, {u"walk"_s, empty}, 1, "the file is empty"},
        {"players cut short", cli, {u"players"_s, cut}, 1, "the file is cut short in the player section"},
        {"walk foreign", cli, {u"walk"_s, foreign}, 1, "not a save file of the 2023 edition"},
        // 2: usage errors
        {"no command", cli, {}, 2, "no command"},
        {"unknown command", cli, {u"list"_s}, 2, "unknown command \"list\""},
        {"help unknown", cli, {u"help"_s, u"list"_s}, 2, "list"},
        {"walk no save", cli, {u"walk"_s}, 2, "no save"},
        {"walk two saves", cli, {u"walk"_s, demo, demo}, 2, "unexpected argument"},
        {"players no save", cli, {u"players"_s}, 2, "no save"},
        {"unknown option", cli, {u"players"_s, demo, u"--bogus"_s}, 2, "unknown option --bogus"},
        {"missing value", cli, {u"players"_s, demo, u"--sort"_s}, 2, "sort"},
        {"empty columns", cli, {u"players"_s, demo, u"--columns="_s}, 2, "no field given"},
        {"unknown column", cli, {u"players"_s, demo, u"--columns"_s, u"Name,Nmae"_s}, 2, "did you mean Name"},
        {"column twice", cli, {u"players"_s, demo, u"--columns"_s, u"Name,name"_s}, 2, "twice"},
        {"unknown sort field", cli, {u"players"_s, demo, u"--sort"_s, u"Pa:desc,Agee"_s}, 2, "did you mean Age"},
        {"bad direction", cli, {u"players"_s, demo, u"--sort"_s, u"PA:up"_s}, 2, "\"up\""},
        {"bad filter", cli, {u"players"_s, demo, u"--filter"_s, u"PA >>> 3"_s}, 2, "position"},
        {"unknown filter field", cli, {u"players"_s, demo, u"--filter"_s, u"Nmae like 'a%'"_s}, 2, "did you mean Name"},
        {"unknown columns", cli, {u"players"_s, demo, u"--columns"_s, u"Nmae,Age,Clbu"_s}, 2,
         "--columns: unknown fields \"Nmae\" (did you mean Name?), \"Clbu\" (did you mean Club?)"},
        {"unknown sort fields", cli, {u"players"_s, demo, u"--sort"_s, u"Agee:desc,Nmae"_s}, 2,
         "--sort: unknown fields \"Agee\" (did you mean Age?), \"Nmae\" (did you mean Name?)"},
        {"unknown filter fields", cli, {u"players"_s, demo, u"--filter"_s, u"Nmae like 'a%' and Agee > 3"_s}, 2,
         "unknown fields \"Nmae\" at position 1 (did you mean Name?), \"Agee\" at position 20 (did you mean Age?)"},
        {"sort key twice", cli, {u"players"_s, demo, u"--sort"_s, u"PA:desc,Age,pa"_s}, 2, "--sort: pa is given twice"},
        {"progress sort key twice", cli, {u"progress"_s, demo, demo, u"--sort"_s, u"dCA,Age:desc,dca:asc"_s}, 2,
         "--sort: dca is given twice"},
        {"clubs sort key twice", cli, {u"clubs"_s, demo, u"--sort"_s, u"Eleven,eleven:asc"_s}, 2, "--sort: eleven is given twice"},
        {"standard input as both saves", cli, {u"progress"_s, u"-"_s, u"-"_s}, 2, "standard input (-) can be only one"},
        {"unknown format", cli, {u"players"_s, demo, u"--format"_s, u"pdf"_s}, 2, "pdf"},
        {"xls without output", cli, {u"players"_s, demo, u"--format"_s, u"xls"_s}, 2, "--output"},
        {"fields bad format", cli, {u"fields"_s, u"--format=xml"_s}, 2, "xml"},
        {"savegen no args", savegen, {}, 2, "KIND and OUT"},
        {"savegen bad kind", savegen, {u"huge"_s, u"-"_s}, 2, "huge"},
        {"savegen bad count", savegen, {u"large"_s, u"-"_s, u"--persons=lots"_s}, 2, "lots"},
        // 3: the output could not be written
        {"walk to a full disk", cli, {u"walk"_s, demo}, 3, "No space left on device", full},
        {"players to a full disk", cli, {u"players"_s, demo}, 3, "No space left on device", full},
        {"fields to a full disk", cli, {u"fields"_s}, 3, "No space left on device", full},
        {"help to a full disk", cli, {u"--help"_s}, 3, "No space left on device", full},
        {"savegen to a full disk", savegen, {u"demo"_s, u"-"_s}, 3, "No space left on device", full},
        {"unwritable directory", cli, {u"players"_s, demo, u"-o"_s, u"/nonexistent-dir/x.csv"_s}, 3,
         "/nonexistent-dir/x.csv"},
    };
    // Each case runs its own process; SCOPED_TRACE puts the label on every failure inside the
    // loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const CliRun r = runProgram(c.program, c.args, c.stdoutFile);
        // Standard error is printed on failure, since it usually says why the code differs.
        EXPECT_EQ(r.exitCode, c.code) << r.err.constData();
        EXPECT_TRUE(r.errText().contains(QString::fromUtf8(c.stderrPart))) << r.err.constData();
        // Success with a captured standard output must have written something; when output goes to
        // a file, out stays empty and is not checked.
        if (c.code == 0 && c.stdoutFile.isEmpty()) {
            EXPECT_FALSE(r.out.isEmpty());
        }
        // A usage error writes nothing to standard output, so a half-written result never appears
        // before the program rejects its arguments.
        if (c.code == 2) {
            EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
        }
        // Every failing code, 1 to 3, must give a reason on standard error.
        if (c.code != 0) {
            EXPECT_FALSE(r.err.isEmpty());
        }
    }
}

// The loaded save is never an output: exit 3, and the save keeps its bytes.
TEST_F(Cli, NeverOverwritesTheSave)
{
    // A copy, so a failed guard can only damage this file and not the shared demo save.
    const QString saveCopy = write(u"copy.sav"_s, demoBytes());
    // The save named as output three ways: -o with a table, --output= with JSON, and -o for walk.
    for (const QStringList &args : {QStringList{u"players"_s, saveCopy, u"-o"_s, saveCopy},
                                    QStringList{u"players"_s, saveCopy, u"--format=json"_s, u"--output="_s + saveCopy},
                                    QStringList{u"walk"_s, saveCopy, u"-o"_s, saveCopy}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const CliRun r = kestrelCli(args);
        EXPECT_EQ(r.exitCode, 3) << r.err.constData();
        // The message must name the file it refused to overwrite.
        EXPECT_TRUE(r.errText().contains(u"copy.sav"_s)) << r.err.constData();
        QFile copy(saveCopy);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        // The copy still equals the demo bytes, so the refusal happened before anything was
        // written.
        EXPECT_EQ(copy.readAll(), demoBytes());
    }
}

// A closed standard output is a write error (exit 3 with the system's reason); a reader that
// goes away early ends the command quietly with 141, as the shell reports SIGPIPE.
TEST_F(Cli, ClosedStandardOutputExitsThreeAndBrokenPipe141)
{
    // bash's exec replaces the shell with kestrel-cli, passed as $0 with the save as $1; the >&-
    // redirection closes descriptor 1, so the program starts with no standard output at all.
    const CliRun closed = runProgram(u"/bin/bash"_s, {u"-c"_s, u"exec \"$0\" walk \"$1\" >&-"_s, kestrelCliPath(), demo});
    EXPECT_EQ(closed.exitCode, 3) << closed.err.constData();
    // The system's reason text for a write to a closed descriptor is expected in the message.
    EXPECT_TRUE(closed.errText().contains(u"Bad file descriptor"_s)) << closed.err.constData();

    // The reader is gone before the command starts: its first write meets the closed end.
    const CliRun piped = runIntoClosedPipe(kestrelCliPath(), {u"players"_s, demo, u"--columns"_s, u"all"_s});
    // finished() gives -1 for a process that did not exit normally, so 141 here means the program
    // itself exits with 128 plus SIGPIPE's number 13 rather than being killed by the signal.
    EXPECT_EQ(piped.exitCode, 141) << piped.err.constData();
    // A broken pipe is not reported: standard error stays empty.
    EXPECT_TRUE(piped.err.isEmpty()) << piped.err.constData();
}

TEST_F(Cli, HelpAndVersion)
{
    // The version comes from the source tree's VERSION file, trimmed of its newline, so the test
    // follows that file.
    const QString version = readText(QStringLiteral(KESTREL_SOURCE_DIR "/VERSION")).trimmed();
    ASSERT_FALSE(version.isEmpty());
    // Exact bytes: program name, one space, the version and a newline; --version after a command
    // gives the same line, and savegen also takes -v.
    EXPECT_EQ(kestrelCli({u"--version"_s}).out, QStringLiteral("kestrel-cli %1\n").arg(version).toUtf8());
    EXPECT_EQ(kestrelCli({u"players"_s, u"--version"_s}).out, QStringLiteral("kestrel-cli %1\n").arg(version).toUtf8());
    EXPECT_EQ(runProgram(savegenPath(), {u"-v"_s}).out, QStringLiteral("savegen %1\n").arg(version).toUtf8());

    const QString help = QString::fromUtf8(kestrelCli({u"--help"_s}).out);
    // The help command with no argument prints the same text as --help.
    EXPECT_EQ(QString::fromUtf8(kestrelCli({u"help"_s}).out), help);
    // The general help lists each command, the meaning of each exit code and the two docs pages.
    for (const char *part : {"walk SAVE", "players SAVE", "fields", "help [COMMAND]", "0  success",
                             "1  the file could not be read or is not a complete save", "2  usage error",
                             "3  the output could not be written", "docs/filter-language.md", "docs/fields.md"})
        EXPECT_TRUE(help.contains(QString::fromUtf8(part))) << part;

    // For each command, its own --help and help COMMAND must match byte for byte and begin with
    // its usage line.
    for (const QString &command : {u"walk"_s, u"players"_s, u"fields"_s}) {
        SCOPED_TRACE(command.toStdString());
        const QByteArray own = kestrelCli({command, u"--help"_s}).out;
        EXPECT_EQ(kestrelCli({u"help"_s, command}).out, own);
        EXPECT_TRUE(own.startsWith(("Usage: kestrel-cli " + command + " ").toUtf8())) << own.constData();
        // Each command's help also lists the exit codes, checked by the text of code 3.
        EXPECT_TRUE(own.contains("3  the output could not be written"));
    }
    // Options and the default sort shown only in the players help.
    const QByteArray players = kestrelCli({u"players"_s, u"--help"_s}).out;
    for (const char *part : {"-o, --output <FILE>", "--sort <KEYS>", "Default: PA:desc", "ascending", "--bom",
                             "--no-title", "xlsx"})
        EXPECT_TRUE(players.contains(part)) << part;
}

// One rule for field names: any case in, the canonical spelling out, the same in all three options.
TEST_F(Cli, FieldNamesMatchWithoutRegardToCase)
{
    // The canonical spellings across all three options; both filter terms must hold, and the Club
    // pattern matches names containing that text anywhere.
    const CliRun canonical = kestrelCli({u"players"_s, demo, u"--filter"_s, u"PA >= 150 and Club like '%米兰%'"_s,
                                         u"--sort"_s, u"CA:desc"_s, u"--columns"_s, u"Name,CA,传中"_s});
    // Same query with field names in other cases, a one-letter direction D and spaces around a
    // column name; the output must equal the canonical run byte for byte.
    const CliRun anyCase = kestrelCli({u"players"_s, demo, u"--filter"_s, u"pa >= 150 and CLUB like '%米兰%'"_s,
                                       u"--sort"_s, u"ca:D"_s, u"--columns"_s, u"nAME , ca,传中"_s});
    ASSERT_EQ(canonical.exitCode, 0) << canonical.err.constData();
    ASSERT_EQ(anyCase.exitCode, 0) << anyCase.err.constData();
    // More than two lines, the title plus at least two rows, so the comparison covers real data.
    EXPECT_GT(csvLines(canonical.out).size(), 2);
    EXPECT_EQ(anyCase.out, canonical.out);
    // The title uses the canonical spellings whatever case was typed, and CSV lines end in CRLF.
    EXPECT_TRUE(canonical.out.startsWith("Name,CA,传中\r\n"));
}

TEST_F(Cli, ColumnsComeInTheOrderGiven)
{
    // Sorting by UID and keeping UIDs below 1000500 gives both runs the same rows in the same
    // order, so lines can be compared by index.
    const QStringList base{u"players"_s, demo, u"--sort"_s, u"UID"_s, u"--filter"_s, u"UID < 1000500"_s};
    const CliRun inOrder = kestrelCli(base + QStringList{u"--columns"_s, u"UID,Name,Age,球员信息"_s});
    const CliRun given = kestrelCli(base + QStringList{u"--columns"_s, u"球员信息,Age,UID,Name"_s});
    ASSERT_EQ(given.exitCode, 0) << given.err.constData();
    const auto a = csvLines(inOrder.out), b = csvLines(given.out);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 3);
    EXPECT_EQ(b[0], QByteArray("球员信息,Age,UID,Name"));
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Names hold no commas or quotes in the demo save.
        const QList<QByteArray> x = a[i].split(','), y = b[i].split(',');
        ASSERT_EQ(x.size(), 4);
        // The given order 球员信息,Age,UID,Name picks columns 3, 2, 0, 1 of the in-order run
        // UID,Name,Age,球员信息.
        EXPECT_EQ(y, (QList<QByteArray>{x[3], x[2], x[0], x[1]}));
    }

    // With a byte-order mark first, the title still comes in the order given.
    const CliRun bom = kestrelCli(base + QStringList{u"--columns"_s, u"Age,UID"_s, u"--bom"_s});
    // EF BB BF is the UTF-8 byte-order mark; the title must come right after it.
    EXPECT_TRUE(bom.out.startsWith("\xEF\xBB\xBF" "Age,UID\r\n")) << bom.out.left(20).toHex().constData();

    const CliRun json = kestrelCli(base + QStringList{u"--columns"_s, u"Age,UID"_s, u"--format"_s, u"json"_s});
    // JSON output is an array with one object per line, and the first key of the first object is
    // the first column given.
    EXPECT_TRUE(json.out.startsWith("[\n{\"Age\":")) << json.out.left(40).constData();

    // The worksheet's cells: the title row's LABEL records name the columns in the order given.
    const QString xls = dir->filePath(u"order.xls"_s);
    const CliRun biff = kestrelCli(base + QStringList{u"--columns"_s, u"PA,Name"_s, u"--format=xls"_s, u"-o"_s, xls});
    ASSERT_EQ(biff.exitCode, 0) << biff.err.constData();
    QFile f(xls);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QMap<int, QByteArray> title;
    // Walks the file as a chain of records, each a 4-byte header of little-endian id and length
    // followed by len bytes; the loop stops when no full header is left.
    for (qsizetype at = 0; at + 4 <= bytes.size();) {
        const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
        const quint16 id = qFromLittleEndian<quint16>(p), len = qFromLittleEndian<quint16>(p + 2);
        // Only LABEL records whose row, read at offset 4, is 0, so only the title row is
        // collected; the column is read at offset 6, the text length at offset 10, and the text
        // starts at offset 12.
        if (id == 0x0204 && qFromLittleEndian<quint16>(p + 4) == 0)
            title[qFromLittleEndian<quint16>(p + 6)] = bytes.mid(at + 12, qFromLittleEndian<quint16>(p + 10));
        // Skips the header and the record body to reach the next record.
        at += 4 + len;
    }
    EXPECT_EQ(title.value(0), QByteArray("PA"));
    EXPECT_EQ(title.value(1), QByteArray("Name"));

    // The workbook, read by openpyxl: the title row and the records' cells in the order given,
    // the same cells as the CSV.
    const QString xlsx = dir->filePath(u"order.xlsx"_s);
    const QStringList xlsxColumns{u"--columns"_s, u"球员信息,Age,UID,Name"_s};
    const CliRun book = kestrelCli(base + xlsxColumns + QStringList{u"--format=xlsx"_s, u"-o"_s, xlsx});
    ASSERT_EQ(book.exitCode, 0) << book.err.constData();
    // The Python script prints each worksheet row as comma-joined values with CRLF endings, empty
    // cells as nothing, so its lines can be compared with the CSV lines.
    const CliRun rows = runProgram(QStringLiteral(KESTREL_PYTHON3),
        {u"-c"_s, u"import sys, openpyxl\n"
                   "for row in openpyxl.load_workbook(sys.argv[1]).worksheets[0].iter_rows(values_only=True):\n"
                   "    sys.stdout.buffer.write((','.join('' if v is None else str(v) for v in row) + '\\r\\n').encode())\n"_s,
         xlsx});
    ASSERT_EQ(rows.exitCode, 0) << rows.err.constData();
    // b is the CSV of the same columns, rows and order, so the workbook must hold the same cells.
    EXPECT_EQ(csvLines(rows.out), b);
}

// Several keys give the lexicographic order: the first key decides, the next breaks its ties, and
// rows equal on every key keep the save's order.
TEST_F(Cli, SeveralSortKeysOrderLexicographically)
{
    const QStringList base{u"players"_s, demo, u"--columns"_s, u"UID,PA,Age,Nation"_s, u"--no-title"_s};
    const CliRun r = kestrelCli(base + QStringList{u"--sort"_s, u"PA:desc,Age:asc,Nation"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The --sort= form with lower-case names and one-letter directions must give the same output;
    // the last key has no direction and, by the checks below, sorts ascending.
    EXPECT_EQ(kestrelCli(base + QStringList{u"--sort=pa:D,age:A,nation:a"_s}).out, r.out);

    // The save's order is the order of the person records: their file offsets ascending.
    const auto saveOrder = csvLines(kestrelCli({u"players"_s, demo, u"--columns"_s, u"UID"_s, u"--no-title"_s,
                                                u"--sort"_s, u"球员信息:A"_s}).out);
    // Maps each UID to its index in the save's order, used to check that fully tied rows keep it.
    QHash<QByteArray, int> place;
    for (qsizetype i = 0; i < saveOrder.size(); ++i)
        place.insert(saveOrder[i], int(i));

    struct Row { QByteArray uid; int pa, age; QString nation; };
    std::vector<Row> rows;
    for (const QByteArray &line : csvLines(r.out)) {
        const QList<QByteArray> c = line.split(',');
        rows.push_back({c[0], c[1].toInt(), c[2].toInt(), QString::fromUtf8(c[3])});
    }
    // Enough rows to make the order checks meaningful, and far more than the filtered tests above.
    ASSERT_GT(rows.size(), 1000u);
    // Nations are compared with the default locale's collation, so the check assumes the program
    // orders text by that collation too.
    QCollator collator{QLocale()};
    int ties = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        const Row &a = rows[i - 1], &b = rows[i];
        SCOPED_TRACE(i);
        // PA descending decides first; only equal PA falls through to age, and only equal age
        // falls through to nation.
        ASSERT_GE(a.pa, b.pa);
        if (a.pa != b.pa)
            continue;
        ASSERT_LE(a.age, b.age);
        if (a.age != b.age)
            continue;
        const int c = collator.compare(a.nation, b.nation);
        ASSERT_LE(c, 0);
        if (c == 0) {
            ++ties;
            // Rows equal on all three keys must appear in the save's order, so the sort is stable.
            ASSERT_LT(place.value(a.uid), place.value(b.uid));
        }
    }
    EXPECT_GT(ties, 10);   // the tie rule was exercised

    // Sorting by the keys one after another would leave the last key's order: not this one.
    EXPECT_NE(kestrelCli(base + QStringList{u"--sort"_s, u"Nation"_s}).out, r.out);
}

TEST_F(Cli, FieldsListsTheSeventyFieldsInOrder)
{
    const CliRun json = kestrelCli({u"fields"_s, u"--format"_s, u"json"_s});
    ASSERT_EQ(json.exitCode, 0);
    const QJsonArray fields = QJsonDocument::fromJson(json.out).array();
    // Exactly 70 fields; the checks below pin the first name, one width, one type, the meaning of
    // field 17 and the last name.
    ASSERT_EQ(fields.size(), 70);
    EXPECT_EQ(fields[0].toObject().value(u"name"_s).toString(), u"UID"_s);
    EXPECT_EQ(fields[1].toObject().value(u"width"_s).toInt(), 24);
    EXPECT_EQ(fields[3].toObject().value(u"type"_s).toString(), u"date"_s);
    EXPECT_TRUE(fields[17].toObject().value(u"meaning"_s).toString().contains(u"crossing (传中)"_s));
    EXPECT_EQ(fields[69].toObject().value(u"name"_s).toString(), u"球员属性"_s);

    const QString text = QString::fromUtf8(kestrelCli({u"fields"_s}).out);
    const QString docs = readText(QStringLiteral(KESTREL_SOURCE_DIR "/docs/fields.md"));
    qsizetype textAt = 0, docsAt = 0;
    for (const QJsonValue &v : fields) {
        const QString name = v.toObject().value(u"name"_s).toString();
        SCOPED_TRACE(name.toStdString());
        // Each search starts where the previous name was found, so the text listing must name the
        // fields in the JSON order; spaces on both sides keep a name from matching inside a longer
        // one.
        textAt = text.indexOf(u' ' + name + u' ', textAt);
        EXPECT_GE(textAt, 0);
        // docs/fields.md has a table row for every field, in the same order.
        docsAt = docs.indexOf(u"| `"_s + name + u"` |"_s, docsAt);
        EXPECT_GE(docsAt, 0);
    }
}

// Every example in docs/filter-language.md runs against the demo save: the examples under
// "Examples" succeed, those under "Errors" are usage errors with the documented message.
TEST_F(Cli, FilterLanguageExamplesRun)
{
    const QString docs = readText(QStringLiteral(KESTREL_SOURCE_DIR "/docs/filter-language.md"));
    ASSERT_FALSE(docs.isEmpty());
    // Group 1 is the filter expression in double quotes; group 3 is the message after an optional
    // "# exit 2:" trailer, which marks an example that must fail.
    static const QRegularExpression example(u"kestrel-cli players demo/demo.sav --filter \"([^\"]+)\"( *# *exit 2: (.*))?"_s);
    int good = 0, bad = 0;
    for (auto it = example.globalMatch(docs); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString expression = m.captured(1);
        SCOPED_TRACE(expression.toStdString());
        const CliRun r = kestrelCli({u"players"_s, demo, u"--filter"_s, expression});
        // No trailer means the example must succeed and find at least one player: more than one
        // CSV line, title plus a row.
        if (m.captured(3).isEmpty()) {
            EXPECT_EQ(r.exitCode, 0) << r.err.constData();
            EXPECT_GT(csvLines(r.out).size(), 1) << "the example finds no player in the demo save";
            ++good;
        } else {
            EXPECT_EQ(r.exitCode, 2);
            // The documented message is trimmed of trailing spaces before it is looked for in
            // standard error.
            EXPECT_TRUE(r.errText().contains(m.captured(3).trimmed())) << r.err.constData();
            ++bad;
        }
    }
    // Lower bounds on both kinds stop the test from passing when the regular expression no longer
    // matches the page's examples.
    EXPECT_GE(good, 8);
    EXPECT_GE(bad, 4);
}

} // namespace
