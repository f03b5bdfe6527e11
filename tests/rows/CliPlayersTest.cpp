// kestrel-cli players, end to end: exit codes, output shapes.
#include "CliRun.h"
#include "TestSaves.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kestrel::support;
namespace sg = kestrel::savegen;

namespace {

// Prepends the players subcommand, so each test passes only the save and its options.
CliRun cli(const QStringList &args)
{
    return kestrelCli(QStringList{u"players"_s} + args);
}

// Three players (UIDs 1..3, PA 120, 160, 140) and one non-player.
sg::SaveRecipe smallRecipe()
{
    // The six names give first and second names to three players; one club name holds a comma and
    // the other quotes, for the CSV quoting checks.
    sg::SaveRecipe recipe = smallWorld({"Ann", "Lee", "Bo", "Ma", "Cy", "Xu"}, {"Club, One", "Club \"Two\""});
    // Person i takes name-table entries 2i and 2i+1 (Ann Lee, Bo Ma, Cy Xu); with an empty
    // common-name index no common name applies.
    recipe.firstNameIndex = {0, 2, 4};
    recipe.secondNameIndex = {1, 3, 5};
    recipe.commonNameIndex = {};
    const int pa[] = {120, 160, 140};
    for (int i = 0; i < 3; ++i) {
        // CA is 100 + i, and PA comes from the array.
        recipe.players.push_back(sg::Player{}.ca(quint16(100 + i)).pa(quint16(pa[i])));
        // Birth day i of 2000 makes UID 2 born on 2000-01-02; UID 3's club id -1 prints as None.
        recipe.persons.push_back(sg::Person{}.uid(i + 1).firstNameId(i).secondNameId(i).birth(2000, quint16(i))
                                   .clubId(i == 2 ? -1 : i).playerIndex(i));
    }
    // A person with no player link, which yields no row: the JSON test expects exactly three rows.
    recipe.persons.push_back(sg::Person{}.uid(99));
    return recipe;
}

class CliPlayers : public ::testing::Test
{
protected:
    // Each test gets a fresh folder with the save written before it runs.
    void SetUp() override { save = dir.write(u"small.sav"_s, sg::writeSave(smallRecipe())); }
    SaveFolder dir;
    QString save;
};

TEST_F(CliPlayers, JsonHoldsEveryShownFieldInTheOrderGivenWithTypedValues)
{
    // Brithday and 适应 are field names exactly as the program spells them.
    const CliRun r = cli({save, u"--format"_s, u"json"_s, u"--columns"_s, u"PA,UID,Club,Brithday,适应"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QJsonParseError error;
    // On a parse error the raw stdout is printed.
    const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.constData();
    const QJsonArray rows = doc.array();
    ASSERT_EQ(rows.size(), 3);
    // Default sort PA:D: UIDs 2 (160), 3 (140), 1 (120).
    EXPECT_EQ(rows[0].toObject().value(u"UID"_s), QJsonValue(2));
    EXPECT_EQ(rows[1].toObject().value(u"UID"_s), QJsonValue(3));
    EXPECT_EQ(rows[2].toObject().value(u"UID"_s), QJsonValue(1));
    const QJsonObject first = rows[0].toObject();
    EXPECT_EQ(first.value(u"Club"_s), QJsonValue(u"Club \"Two\""_s));
    EXPECT_EQ(first.value(u"Brithday"_s), QJsonValue(u"2000-01-02"_s));
    EXPECT_EQ(first.value(u"PA"_s), QJsonValue(160));
    EXPECT_EQ(first.value(u"适应"_s), QJsonValue(0));
    // Keys come in the order --columns gave.
    const QByteArray firstLine = r.out.split('\n').value(1);
    EXPECT_EQ(firstLine, QByteArray(R"({"PA":160,"UID":2,"Club":"Club \"Two\"","Brithday":"2000-01-02","适应":0},)"))
        << firstLine.constData();
}

TEST_F(CliPlayers, CsvWithFilterSortAndQuoting)
{
    const CliRun r = cli({save, u"--filter"_s, u"PA < 150"_s, u"--sort"_s, u"UID:A"_s, u"--columns"_s, u"UID,Club,PA"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // PA < 150 keeps UIDs 1 (120) and 3 (140); lines end in CRLF, the comma club is quoted, and
    // club id -1 prints None.
    EXPECT_EQ(r.out, QByteArray("UID,Club,PA\r\n1,\"Club, One\",120\r\n3,None,140\r\n"));

    // Quoted cells (a comma, a quote) keep their quoting when the columns move.
    const CliRun reordered = cli({save, u"--sort"_s, u"UID:A"_s, u"--columns"_s, u"Club,PA,UID"_s});
    ASSERT_EQ(reordered.exitCode, 0) << reordered.err.constData();
    // The embedded quotes are doubled inside the quoted cell.
    EXPECT_EQ(reordered.out, QByteArray("Club,PA,UID\r\n\"Club, One\",120,1\r\n\"Club \"\"Two\"\"\",160,2\r\nNone,140,3\r\n"));

    // --no-title drops the header line; sorting CA ascending gives 100, 101, 102.
    const CliRun noTitle = cli({save, u"--no-title"_s, u"--columns"_s, u"CA"_s, u"--sort"_s, u"CA:A"_s});
    ASSERT_EQ(noTitle.exitCode, 0) << noTitle.err.constData();
    EXPECT_EQ(noTitle.out, QByteArray("100\r\n101\r\n102\r\n"));
}

TEST_F(CliPlayers, XlsWritesTheWorksheetFile)
{
    const QString out = dir.filePath(u"p.xls"_s);
    // The xls format needs --output, as the exit-code cases show.
    const CliRun r = cli({save, u"--format"_s, u"xls"_s, u"--output"_s, out, u"--columns"_s, u"PA"_s});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // BOF, four one-column rows (title + 3 records) of 14 or 15 bytes, EOF.
    EXPECT_EQ(bytes.size(), 12 + 14 + 3 * 15 + 4);
    // The file must start and end with these fixed records.
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("090808000000100000000000")));
    EXPECT_TRUE(bytes.endsWith(QByteArray::fromHex("0a000000")));
}

TEST_F(CliPlayers, ExitCodes)
{
    // The first 400 bytes of a valid save make a truncated one.
    const QString truncated = dir.write(u"cut.sav"_s, sg::writeSave(smallRecipe()).left(400));

    // An empty stderrPart matches any stderr.
    struct Case { const char *label; QStringList args; int code; const char *stderrPart; };
    // Exit codes by group: 0 for help, 1 for a save that cannot be read, 2 for a usage error, 3
    // for output that cannot be written.
    const Case cases[] = {
        {"help", {u"--help"_s}, 0, ""},
        {"missing file", {dir.filePath(u"none.sav"_s)}, 1, "none.sav"},
        {"truncated save", {truncated}, 1, "did not complete"},
        {"no save", {}, 2, "no save"},
        {"unknown option", {save, u"--bogus"_s}, 2, "--bogus"},
        {"bad filter", {save, u"--filter"_s, u"PA >>> 3"_s}, 2, ""},
        {"unknown filter field", {save, u"--filter"_s, u"Nope = 3"_s}, 2, "Nope"},
        {"unknown sort field", {save, u"--sort"_s, u"Nope:D"_s}, 2, "Nope"},
        {"unknown column", {save, u"--columns"_s, u"Name,Nope"_s}, 2, "Nope"},
        {"xls without output", {save, u"--format"_s, u"xls"_s}, 2, "--output"},
        {"unknown format", {save, u"--format"_s, u"pdf"_s}, 2, "pdf"},
        {"unwritable output", {save, u"--output"_s, u"/nonexistent-dir/x.csv"_s}, 3, "/nonexistent-dir/x.csv"},
    };
    for (const Case &c : cases) {
        // Labels any failure inside the loop with the case name.
        SCOPED_TRACE(c.label);
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.exitCode, c.code) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.stderrPart)) << r.err.constData();
        // The help text mentions --columns; every failing run writes nothing to stdout.
        if (c.code == 0)
            EXPECT_TRUE(r.out.contains("--columns"));
        else
            EXPECT_TRUE(r.out.isEmpty()) << r.out.constData();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The application object is created before any test, for the Qt code the tests use.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
