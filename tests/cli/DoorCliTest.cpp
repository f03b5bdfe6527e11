// kestrel-cli's one door out, end to end: every command that writes, against the save it reads
// under each of its names and through standard output; the format of a file name; saves from
// streams; a zeroed file; a closed pipe; the file size limit; names that are not text; standard
// output and standard error never on a save; messages safe on a terminal; savegen's way out.
#include "CliRun.h"
#include "TestSaves.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace kestrel::support;
namespace sg = kestrel::savegen;

namespace {

CliRun shell(const QString &script, const QStringList &args = {})
{
    return runProgram(u"/bin/bash"_s, QStringList{u"-c"_s, script, kestrelCliPath()} + args);
}

class CliDoor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bytes = demoSave();
        save = dir.write(u"career.sav"_s, bytes);
        other = dir.write(u"other.sav"_s, bytes);
    }
    SaveFolder dir;
    QByteArray bytes;
    QString save, other;
};

// Every command that writes, with -o naming a save it reads (the path itself, a symlink, a hard
// link) and with standard output on it (>>, 1<>): exit 3, both saves byte for byte as they were.
TEST_F(CliDoor, EveryOutputOfEveryCommandRefusesTheSaves)
{
    struct Command
    {
        const char *label;
        QStringList args;   // the output is appended
        QString protectedSave;
    };
    const Command commands[] = {
        {"players csv", {u"players"_s, save}, save},
        {"players json", {u"players"_s, save, u"--format=json"_s}, save},
        {"players xlsx", {u"players"_s, save, u"--format=xlsx"_s}, save},
        {"players xls", {u"players"_s, save, u"--format=xls"_s}, save},
        {"walk", {u"walk"_s, save}, save},
        {"progress onto the earlier", {u"progress"_s, save, other}, save},
        {"progress onto the later", {u"progress"_s, other, save}, save},
        {"progress xlsx onto the later", {u"progress"_s, other, save, u"--format=xlsx"_s}, save},
        {"similar", {u"similar"_s, save, u"1052166"_s}, save},
        {"lineup json", {u"lineup"_s, save, u"--filter=Age=20"_s, u"--format=json"_s}, save},
        {"clubs xlsx", {u"clubs"_s, save, u"--format=xlsx"_s}, save},
    };
    const QString link = dir.filePath(u"link.out"_s), hard = dir.filePath(u"hard.out"_s);
    for (const Command &c : commands) {
        QFile::remove(link);
        QFile::remove(hard);
        ASSERT_TRUE(QFile::link(c.protectedSave, link));
        ASSERT_EQ(::link(QFile::encodeName(c.protectedSave).constData(), QFile::encodeName(hard).constData()), 0);
        for (const QString &name : {c.protectedSave, link, hard}) {
            SCOPED_TRACE(std::string(c.label) + " -o " + name.toStdString());
            const CliRun r = kestrelCli(c.args + QStringList{u"-o"_s, name});
            EXPECT_EQ(r.exitCode, 3) << r.err.constData();
            EXPECT_TRUE(r.errText().contains(u"loaded save"_s)) << r.err.constData();
        }
        for (const char *redirect : {">>", "1<>"}) {
            SCOPED_TRACE(std::string(c.label) + " " + redirect);
            const QString args = c.args.mid(1).join(u' ') + u" -o -"_s;
            const CliRun r = shell(u"exec \"$0\" %1 %2 %3 \"$1\""_s.arg(c.args.first(), args, QLatin1String(redirect)),
                                   {c.protectedSave});
            EXPECT_EQ(r.exitCode, 3) << r.err.constData();
            EXPECT_TRUE(r.errText().contains(u"standard output"_s)) << r.err.constData();
        }
        EXPECT_EQ(readFile(save), bytes);
        EXPECT_EQ(readFile(other), bytes);
    }
    // A save read from standard input is protected as well.
    const CliRun r = shell(u"exec \"$0\" players - <\"$1\" >>\"$1\""_s, {save});
    EXPECT_EQ(r.exitCode, 3) << r.err.constData();
    EXPECT_EQ(readFile(save), bytes);
}

// -o NAME.csv|.json|.xlsx|.xls writes that format; an explicit --format wins.
TEST_F(CliDoor, TheFileNameSaysTheFormat)
{
    const QString json = dir.filePath(u"out.json"_s), xlsx = dir.filePath(u"out.xlsx"_s),
                  xls = dir.filePath(u"out.xls"_s), forced = dir.filePath(u"forced.json"_s);
    for (const QString &out : {json, xlsx, xls})
        EXPECT_EQ(kestrelCli({u"players"_s, save, u"-o"_s, out}).exitCode, 0);
    EXPECT_EQ(kestrelCli({u"progress"_s, other, save, u"-o"_s, dir.filePath(u"p.json"_s)}).exitCode, 0);
    EXPECT_EQ(kestrelCli({u"players"_s, save, u"--format"_s, u"csv"_s, u"-o"_s, forced}).exitCode, 0);

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(readFile(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_TRUE(doc.isArray() && !doc.array().isEmpty());
    EXPECT_TRUE(QJsonDocument::fromJson(readFile(dir.filePath(u"p.json"_s))).isArray());
    EXPECT_TRUE(readFile(forced).startsWith("Name,Nation,Age,Club,Position,CA,PA\r\n"));
    EXPECT_TRUE(readFile(xls).startsWith(QByteArray("\x09\x08\x08\x00", 4)));
    const CliRun py = runProgram(QStringLiteral(KESTREL_PYTHON3),
                                 {u"-c"_s, u"import openpyxl, sys; ws = openpyxl.load_workbook(sys.argv[1]).active; "
                                           "print([c.value for c in ws[1]])"_s, xlsx});
    EXPECT_EQ(py.exitCode, 0) << py.err.constData();
    EXPECT_EQ(py.out.trimmed(), "['Name', 'Nation', 'Age', 'Club', 'Position', 'CA', 'PA']");
}

// A save from a pipe, a process substitution or standard input reads as the file does.
TEST_F(CliDoor, ASaveFromAStream)
{
    const CliRun file = kestrelCli({u"players"_s, save});
    ASSERT_EQ(file.exitCode, 0);
    for (const QString &script : {u"exec \"$0\" players - <\"$1\""_s, u"cat \"$1\" | \"$0\" players -"_s,
                                  u"exec \"$0\" players <(cat \"$1\")"_s}) {
        SCOPED_TRACE(script.toStdString());
        const CliRun r = shell(script, {save});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_EQ(r.out, file.out);
    }
    const CliRun walk = shell(u"cat \"$1\" | \"$0\" walk -"_s, {save});
    EXPECT_EQ(walk.exitCode, 0) << walk.err.constData();
    const CliRun empty = shell(u"exec \"$0\" players - </dev/null"_s);
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_TRUE(empty.errText().contains(u"the file is empty"_s)) << empty.err.constData();
}

// A zeroed file, or one of a header's size, is not a save (exit 1), human message first.
TEST_F(CliDoor, AZeroedFileIsNotASave)
{
    for (int size : {1000, 430, 200000}) {   // 430: just past the header and the empty sections
        SCOPED_TRACE(size);
        const QString zeros = dir.write(u"zeros.sav"_s, QByteArray(size, '\0'));
        const CliRun players = kestrelCli({u"players"_s, zeros});
        EXPECT_EQ(players.exitCode, 1);
        EXPECT_TRUE(players.errText().contains(u"not a save file of the 2023 edition"_s)) << players.err.constData();
        const CliRun walk = kestrelCli({u"walk"_s, zeros});
        EXPECT_EQ(walk.exitCode, 1);
        const QStringList lines = walk.errText().split(u'\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2) << walk.err.constData();
        EXPECT_TRUE(lines.first().contains(u"not a save file of the 2023 edition"_s)) << walk.err.constData();
        EXPECT_FALSE(lines.first().contains(u"0x"_s)) << walk.err.constData();
    }
}

// The reader of standard output is gone (closed before the command starts, so the first write
// meets it whatever the timing): quiet, exit 141. The file size limit: exit 3 with the reason, no
// temporary file left.
TEST_F(CliDoor, ClosedPipeIsQuietAndTheSizeLimitLeavesNoFile)
{
    const QString cli = kestrelCliPath(), savegen = savegenPath();
    const struct
    {
        QString program;
        QStringList args;
    } writers[] = {
        {cli, {u"players"_s, save, u"--columns"_s, u"all"_s}},
        {cli, {u"walk"_s, save}},   // its run log, line by line
        {cli, {u"players"_s, save, u"--help"_s}},
        {cli, {u"fields"_s}},
        {savegen, {u"demo"_s, u"-"_s}},
    };
    for (const auto &w : writers) {
        SCOPED_TRACE(w.args.join(u' ').toStdString());
        const CliRun r = runIntoClosedPipe(w.program, w.args);
        EXPECT_EQ(r.exitCode, 141) << r.err.constData();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
    }
    const QString out = dir.filePath(u"limited/out.csv"_s);
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"limited"_s));
    const CliRun r = shell(u"ulimit -f 8; exec \"$0\" players \"$1\" --columns all -o \"$2\""_s, {save, out});
    EXPECT_EQ(r.exitCode, 3) << r.err.constData();
    EXPECT_TRUE(r.errText().contains(u"File too large"_s)) << r.err.constData();
    EXPECT_TRUE(QDir(dir.filePath(u"limited"_s)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// A name of bytes that are not text is refused (exit 2); the file its U+FFFD form names is untouched.
TEST_F(CliDoor, ANameThatIsNotTextIsRefused)
{
    const QString lookalike = dir.filePath(u"r\uFFFD.csv"_s);
    dir.write(u"r\uFFFD.csv"_s, "keep");
    const CliRun out = shell(u"cd \"$2\" && exec \"$0\" players \"$1\" -o $'r\\xfe.csv'"_s, {save, dir.path()});
    EXPECT_EQ(out.exitCode, 2) << out.err.constData();
    EXPECT_EQ(readFile(lookalike), QByteArray("keep"));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"r\\xfe.csv"_s)));
    const CliRun in = shell(u"cd \"$1\" && exec \"$0\" players $'s\\xff.sav'"_s, {dir.path()});
    EXPECT_EQ(in.exitCode, 2) << in.err.constData();
}

} // namespace

namespace {

// Every unknown field of a list is named at once, each with its closest fields.
TEST_F(CliDoor, EveryUnknownFieldIsNamedAtOnce)
{
    const struct
    {
        QStringList args;
        QStringList parts;
    } cases[] = {
        {{u"players"_s, save, u"--columns"_s, u"Name,Agee,PAA"_s}, {u"\"Agee\""_s, u"did you mean Age"_s, u"\"PAA\""_s, u"did you mean PA"_s}},
        {{u"players"_s, save, u"--sort"_s, u"Agee:desc,Nmae"_s}, {u"\"Agee\""_s, u"\"Nmae\""_s, u"did you mean Name"_s}},
        {{u"progress"_s, save, other, u"--columns"_s, u"Name,dCAA,Agee"_s}, {u"dCAA"_s, u"did you mean dCA"_s, u"Agee"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun r = kestrelCli(c.args);
        EXPECT_EQ(r.exitCode, 2);
        for (const QString &part : c.parts)
            EXPECT_TRUE(r.errText().contains(part)) << r.err.constData();
    }
}


// Help, version, usage errors, messages and summaries never land on a save the command names:
// standard output or standard error on one is exit 3 and the saves keep every byte. Until the
// arguments parse, every argument naming a file counts; after, only the command's saves.
TEST_F(CliDoor, StandardStreamsNeverLandOnASave)
{
    const QString kept = dir.filePath(u"kept.csv"_s);
    struct Case
    {
        const char *label;
        const char *script;   // $0 kestrel-cli, $1 the save, $2 the other save, $3 kept.csv, $4 savegen
        int code;
        const char *stderrPart;   // standard error when it is not the save
    };
    const Case cases[] = {
        {"lineup's summary", R"(exec "$0" lineup "$1" --club AC米兰 -o "$3" 2<>"$1")", 3, ""},
        {"a usage error", R"(exec "$0" players "$1" --filter BAD 2>>"$1")", 3, ""},
        {"help", R"(exec "$0" players "$1" --help 1<>"$1")", 3, "standard output"},
        {"version", R"(exec "$0" players "$1" --version >>"$1")", 3, "standard output"},
        {"walk's summary", R"(exec "$0" walk "$1" -o /dev/null 2>>"$1")", 3, ""},
        {"progress's notes on the later save", R"(exec "$0" progress "$2" "$1" -o /dev/null 2>>"$1")", 3, ""},
        {"similar's error", R"(exec "$0" similar "$1" "nobody at all" 2>>"$1")", 3, ""},
        {"a command's parse fails", R"(exec "$0" players "$1" --bogus 2>>"$1")", 3, ""},
        {"the command line's parse fails", R"(exec "$0" --bogus "$1" 2>>"$1")", 3, ""},
        {"a save from standard input", R"(exec "$0" players - --filter BAD <"$1" 2>>"$1")", 3, ""},
        {"savegen's summary", R"(exec "$4" progress "$1" /dev/null 2>>"$1")", 3, ""},
        {"savegen's help", R"(exec "$4" progress "$1" "$3" --help 1<>"$1")", 3, "standard output"},
        // Parsed: kept.csv is an output, not a save, and takes the message.
        {"a file that is no save", R"(exec "$0" players "$1" -o "$3" --filter BAD 2>>"$3")", 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(sg::writeFile(kept, "kept\n"));
        const CliRun r = runProgram(u"/bin/bash"_s, {u"-c"_s, QString::fromUtf8(c.script), kestrelCliPath(),
                                                     save, other, kept, savegenPath()});
        EXPECT_EQ(r.exitCode, c.code) << r.err.constData();
        EXPECT_TRUE(r.errText().contains(QString::fromUtf8(c.stderrPart))) << r.err.constData();
        EXPECT_TRUE(readFile(save) == bytes) << "the save changed";
        EXPECT_TRUE(readFile(other) == bytes) << "the other save changed";
        if (c.code == 3) {
            EXPECT_EQ(readFile(kept).left(100), QByteArray("kept\n"));   // the command stopped at once
        }
    }
    EXPECT_TRUE(readFile(kept).contains("unknown field \"BAD\"")) << readFile(kept).constData();
}

// Control and bidirectional characters from the arguments or the save are escaped in every message
// and summary; a long argument is shortened in the middle; data outputs keep their bytes.
TEST_F(CliDoor, MessagesAreSafeOnATerminal)
{
    const QByteArray evilClub = "Evil\x1b[31m\xe2\x80\xae";
    sg::SaveRecipe recipe = sg::demoRecipe();
    recipe.clubs[0].name = evilClub;
    // Two players of one name that holds an escape sequence and a right-to-left override.
    std::vector<sg::Person *> players;
    for (sg::Person &p : recipe.persons)
        if (qFromLittleEndian<qint32>(p.block.data() + 60) >= 0)
            players.push_back(&p);
    ASSERT_GE(players.size(), 2u);
    std::copy(players[0]->block.begin() + 8, players[0]->block.begin() + 20, players[1]->block.begin() + 8);   // name ids
    const qint32 first = qFromLittleEndian<qint32>(players[0]->block.data() + 8);
    const qint32 common = qFromLittleEndian<qint32>(players[0]->block.data() + 16);
    const bool hasCommon = common >= 0 && common < recipe.commonNameIndex.size();
    recipe.names[hasCommon ? recipe.commonNameIndex[common] : recipe.firstNameIndex[first]] = "Twin\x1b]0;x\x07\xe2\x80\xae";
    const QString evil = dir.write(u"evil.sav"_s, sg::writeSave(recipe));
    const qint32 uid = qFromLittleEndian<qint32>(players[0]->block.data() + 4);
    const CliRun named = kestrelCli({u"players"_s, evil, u"--filter"_s, u"UID = %1"_s.arg(uid), u"--columns"_s,
                                     u"Name"_s, u"--format=json"_s});
    ASSERT_EQ(named.exitCode, 0) << named.err.constData();
    const QString twin = QJsonDocument::fromJson(named.out).array().at(0).toObject().value(u"Name"_s).toString();
    ASSERT_TRUE(twin.contains(u"\x1b]0;x\a\u202e"_s)) << named.out.constData();

    const auto hasControls = [](const QByteArray &err) {
        for (const QChar c : QString::fromUtf8(err)) {
            const char16_t u = c.unicode();
            if ((u < 0x20 && u != u'\n') || (u >= 0x7F && u <= 0x9F) || u == 0x200E || u == 0x200F
                || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x061C)
                return true;
        }
        return false;
    };
    const QString longFilter = QStringList(6000, u"Age >= 0"_s).join(u" and "_s);   // 77 KB
    const QString longName = QString(5000, u'x');
    const struct
    {
        QStringList args;
        int code;
        QStringList parts;
        int maxLines = 3;
    } cases[] = {
        {{u"players"_s, evil, u"--columns"_s, u"Na\x1bme\tX"_s}, 2, {u"\"Na\\x1bme\\x09X\""_s}},
        {{u"walk"_s, dir.filePath(u"no\x1b[2J.sav"_s)}, 1, {u"no\\x1b[2J.sav: the file could not be read"_s}},
        {{u"lineup"_s, evil, u"--club"_s, u"\u202eNobody\u0085"_s}, 2, {u"\"\\u202eNobody\\u0085\""_s}},
        {{u"lineup"_s, evil, u"--club"_s, QString::fromUtf8(evilClub), u"-o"_s, u"/dev/null"_s}, 0,
         {u"Evil\\x1b[31m\\u202e: formation 4-4-2"_s}},
        {{u"similar"_s, evil, twin}, 2, {u"Twin\\x1b]0;x\\x07\\u202e"_s, u"give one of their UIDs:\n  "_s}, 5},
        {{u"lineup"_s, evil, u"--filter"_s, longFilter, u"-o"_s, u"/dev/null"_s}, 0,
         {u"Age >= 0 and Age >= 0 and"_s, u"…(%1 characters left out)…"_s.arg(longFilter.size() - 200)}},
        {{u"players"_s, evil, u"--filter"_s, longName + u" > 1"_s}, 2, {u"…(4800 characters left out)…"_s}},
        {{u"players"_s, evil, u"--sort"_s, longName}, 2, {u"…(4800 characters left out)…"_s, u"did you mean"_s}},
        {{u"players"_s, evil, u"--format=x"_s + longName}, 2, {u"…(4801 characters left out)…"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').left(120).toStdString());
        const CliRun r = kestrelCli(c.args);
        EXPECT_EQ(r.exitCode, c.code) << r.err.constData();
        for (const QString &part : c.parts)
            EXPECT_TRUE(r.errText().contains(part)) << r.err.constData();
        EXPECT_FALSE(hasControls(r.err)) << r.err.constData();
        EXPECT_LE(r.err.count('\n'), c.maxLines) << r.err.constData();
        EXPECT_LT(r.err.size(), 1200) << r.err.left(300).constData();
    }
    // A name that is not text is shown by its bytes.
    const CliRun notText = shell(u"cd \"$1\" && exec \"$0\" players $'s\\x1b\\xff.sav'"_s, {dir.path()});
    EXPECT_EQ(notText.exitCode, 2);
    EXPECT_TRUE(notText.errText().contains(u"\"s\\x1b\\xff.sav\""_s)) << notText.err.constData();
    // The data keeps its bytes.
    const CliRun csv = kestrelCli({u"players"_s, evil, u"--filter"_s, u"UID = %1"_s.arg(uid), u"--columns"_s,
                                   u"Name,Club"_s, u"--no-title"_s});
    ASSERT_EQ(csv.exitCode, 0) << csv.err.constData();
    EXPECT_TRUE(csv.out.contains("Twin\x1b]0;x\x07\xe2\x80\xae")) << csv.out.toHex().constData();
}

// savegen writes as kestrel-cli does: never over the save it reads (under any name, standard
// output included), complete or not at all, and a name that is not text is refused.
TEST_F(CliDoor, SavegenWritesThroughTheSameDoor)
{
    const QString link = dir.filePath(u"link.sav"_s), hard = dir.filePath(u"hard.sav"_s);
    ASSERT_TRUE(QFile::link(save, link));
    ASSERT_EQ(::link(QFile::encodeName(save).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"limited"_s));
    const QString limited = dir.filePath(u"limited"_s), old = dir.filePath(u"limited/old.sav"_s);
    const struct
    {
        const char *script;   // $0 savegen, $1 the save, $2 a link to it, $3 a hard link, $4 limited/
        int code;
        const char *stderrPart;
    } cases[] = {
        {R"(exec "$0" progress "$1" "$1")", 3, "loaded save"},
        {R"(exec "$0" progress "$1" "$2")", 3, "loaded save"},
        {R"(exec "$0" progress "$3" "$1")", 3, "loaded save"},
        {R"(exec "$0" progress "$1" - >>"$1")", 3, "standard output"},
        {R"(exec "$0" progress - - <"$1" 1<>"$3")", 3, "standard output"},
        {R"(ulimit -f 10; exec "$0" demo "$4/new.sav")", 3, "File too large"},
        {R"(ulimit -f 10; exec "$0" progress "$1" "$4/old.sav")", 3, "File too large"},
        {R"(cd "$4" && exec "$0" demo $'g\xfe.sav')", 2, "\"g\\xfe.sav\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(sg::writeFile(old, "old"));
        const CliRun r = runProgram(u"/bin/bash"_s, {u"-c"_s, QString::fromUtf8(c.script), savegenPath(),
                                                     save, link, hard, limited});
        EXPECT_EQ(r.exitCode, c.code) << r.err.constData();
        EXPECT_TRUE(r.errText().contains(QString::fromUtf8(c.stderrPart))) << r.err.constData();
        EXPECT_TRUE(readFile(save) == bytes) << "the save changed";
        EXPECT_EQ(readFile(old), QByteArray("old"));
        EXPECT_EQ(QDir(limited).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{u"old.sav"_s});
    }
}

} // namespace
