// kestrel-cli's one door out, end to end: every command that writes, against the save it reads
// under each of its names and through standard output; the format of a file name; saves from
// streams; a zeroed file; a closed pipe; the file size limit; names that are not text.
#include "CliRun.h"
#include "SaveGen.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace Qt::StringLiterals;
namespace sg = kestrel::savegen;

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

CliRun shell(const QString &script, const QStringList &args = {})
{
    return runProgram(u"/bin/bash"_s, QStringList{u"-c"_s, script, QStringLiteral(KESTREL_CLI)} + args);
}

class CliDoor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        bytes = sg::writeSave(sg::demoRecipe());
        save = dir.filePath(u"career.sav"_s);
        other = dir.filePath(u"other.sav"_s);
        ASSERT_TRUE(sg::writeFile(save, bytes));
        ASSERT_TRUE(sg::writeFile(other, bytes));
    }
    QTemporaryDir dir;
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
        EXPECT_EQ(readBytes(save), bytes);
        EXPECT_EQ(readBytes(other), bytes);
    }
    // A save read from standard input is protected as well.
    const CliRun r = shell(u"exec \"$0\" players - <\"$1\" >>\"$1\""_s, {save});
    EXPECT_EQ(r.exitCode, 3) << r.err.constData();
    EXPECT_EQ(readBytes(save), bytes);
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
    const QJsonDocument doc = QJsonDocument::fromJson(readBytes(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_TRUE(doc.isArray() && !doc.array().isEmpty());
    EXPECT_TRUE(QJsonDocument::fromJson(readBytes(dir.filePath(u"p.json"_s))).isArray());
    EXPECT_TRUE(readBytes(forced).startsWith("Name,Nation,Age,Club,Position,CA,PA\r\n"));
    EXPECT_TRUE(readBytes(xls).startsWith(QByteArray("\x09\x08\x08\x00", 4)));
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
        const QString zeros = dir.filePath(u"zeros.sav"_s);
        ASSERT_TRUE(sg::writeFile(zeros, QByteArray(size, '\0')));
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

// The reader of standard output goes away: quiet, exit 141. The file size limit: exit 3 with the
// reason, no temporary file left.
TEST_F(CliDoor, ClosedPipeIsQuietAndTheSizeLimitLeavesNoFile)
{
    for (const QString &command : {u"players \"$1\" --columns all"_s, u"walk \"$1\""_s}) {
        SCOPED_TRACE(command.toStdString());
        const CliRun r = shell(u"set -o pipefail; \"$0\" %1 | head -c 1 >/dev/null"_s.arg(command), {save});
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
    ASSERT_TRUE(sg::writeFile(lookalike, "keep"));
    const CliRun out = shell(u"cd \"$2\" && exec \"$0\" players \"$1\" -o $'r\\xfe.csv'"_s, {save, dir.path()});
    EXPECT_EQ(out.exitCode, 2) << out.err.constData();
    EXPECT_EQ(readBytes(lookalike), QByteArray("keep"));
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

} // namespace
