// kestrel-cli similar, lineup and clubs end to end on the demo save: a table of options, errors
// and exit codes, then each command's output against the core computed here over the same save.
#include "CliRun.h"
#include "TestSaves.h"
#include "lineup/Lineup.h"
#include "playertable/LoadPath.h"
#include "similar/Similarity.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace kestrel;
using namespace kestrel::support;

namespace {

// The suite writes the demo save once and also loads it in-process into a PlayerTable. Tests can
// then compute the expected results with the core functions and compare them with the CLI's output
// for the same save.
class CliLineup : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = new SaveFolder;
        demo = dir->write(u"demo.sav"_s, demoSave());
        table = new PlayerTable;
        SaveData data;
        RunLog log;
        // Only the table is kept; the save data and log are discarded at the end of this scope.
        loadPlayers(demo, data, *table, log);
    }
    static void TearDownTestSuite()
    {
        delete table;
        delete dir;
    }
    // A name that several players share, and a club with at least 18 players.
    static QString sharedName()
    {
        // Names are compared exactly, and the first name seen a second time is returned. The
        // result is empty if no name repeats, which the tests assert against.
        QHash<QString, int> seen;
        for (int r = 0; r < table->rowCount(); ++r)
            if (++seen[table->textValue(r, field::Name)] == 2)
                return table->textValue(r, field::Name);
        return {};
    }
    static QString uniqueName()
    {
        QHash<QString, int> seen;
        // Counts are case-insensitive, so the name stays unique even when a case passes it
        // upper-cased.
        for (int r = 0; r < table->rowCount(); ++r)
            ++seen[table->textValue(r, field::Name).toUpper()];
        for (int r = 0; r < table->rowCount(); ++r)
            if (seen[table->textValue(r, field::Name).toUpper()] == 1)
                return table->textValue(r, field::Name);
        return {};
    }
    static QString bigClub()
    {
        QHash<QString, int> count;
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->textValue(r, field::Club) != u"None" && ++count[table->textValue(r, field::Club)] == 18)
                return table->textValue(r, field::Club);
        return {};
    }
    static inline SaveFolder *dir = nullptr;
    static inline QString demo;
    static inline PlayerTable *table = nullptr;
};

} // namespace

TEST_F(CliLineup, OptionsErrorsAndExitCodes)
{
    const QString shared = sharedName();
    ASSERT_FALSE(shared.isEmpty());
    const QString club = bigClub();
    ASSERT_FALSE(club.isEmpty());
    // The UID of row 0, a player that certainly exists, is used where a valid player is needed.
    const QString uid = QString::number(table->intValue(0, field::UID));
    // A path in the folder that is never written, for the cases that fail to load a save (exit
    // code 1).
    const QString missing = dir->filePath(u"missing.sav"_s);
    struct Case
    {
        QStringList args;
        int code;
        QString inError;   // a piece of standard error ("" when it does not matter)
    };
    // Code 0 is success and 2 is a usage error, each shown with the piece of its message. A save
    // that fails to load gives 1, and -o naming the input save itself gives 3. The cases also show
    // that a name is found regardless of case, a shared name lists the names, and a misspelt club
    // suggests the closest one.
    const std::vector<Case> cases = {
        {{u"similar"_s, demo, uid}, 0, {}},
        {{u"similar"_s, demo, uniqueName().toUpper()}, 0, {}},
        {{u"similar"_s, demo, shared}, 2, u"names "_s},
        {{u"similar"_s, demo, u"Nobody At All"_s}, 2, u"no player with the UID or name \"Nobody At All\""_s},
        {{u"similar"_s, demo}, 2, u"give the save and the player"_s},
        {{u"similar"_s, demo, uid, u"--by"_s, u"feet"_s}, 2, u"--by: unknown basis feet"_s},
        {{u"similar"_s, demo, uid, u"--top"_s, u"0"_s}, 2, u"--top"_s},
        {{u"similar"_s, demo, uid, u"--columns"_s, u"Name,Distanse"_s}, 2, u"unknown field \"Distanse\""_s},
        {{u"similar"_s, demo, uid, u"--filter"_s, u"Agee < 3"_s}, 2, u"did you mean Age"_s},
        {{u"similar"_s, missing, uid}, 1, u"did not complete"_s},
        {{u"similar"_s, demo, uid, u"-o"_s, demo}, 3, {}},
        {{u"similar"_s, demo, uid, u"--format"_s, u"xlsx"_s}, 2, u"needs --output"_s},
        {{u"lineup"_s, demo}, 2, u"give the pool"_s},
        {{u"lineup"_s, demo, u"--club"_s, club}, 0, u"formation 4-4-2, total "_s},
        {{u"lineup"_s, demo, u"--club"_s, club.toUpper(), u"--formation"_s, u"3-5-2"_s}, 0, u"formation 3-5-2"_s},
        {{u"lineup"_s, demo, u"--club"_s, club + u"x"_s}, 2, u"the closest: "_s + club},
        {{u"lineup"_s, demo, u"--nation"_s, u"Atlantis"_s}, 2, u"no nation named \"Atlantis\""_s},
        {{u"lineup"_s, demo, u"--club"_s, club, u"--nation"_s, u"x"_s}, 2, u"not both"_s},
        {{u"lineup"_s, demo, u"--filter"_s, u"Age <= 21"_s, u"--formation"_s, u"4-5-1"_s}, 2, u"unknown formation"_s},
        {{u"lineup"_s, demo, u"--filter"_s, u"Age <="_s}, 2, u"--filter"_s},
        {{u"lineup"_s, missing, u"--club"_s, club}, 1, u"did not complete"_s},
        {{u"clubs"_s, demo}, 0, {}},
        {{u"clubs"_s, demo, u"--sort"_s, u"Size"_s}, 2, u"unknown field \"Size\""_s},
        {{u"clubs"_s, demo, u"--columns"_s, u"Club,Nope"_s}, 2, u"unknown field \"Nope\""_s},
        {{u"clubs"_s, demo, u"--formation"_s, u"GK,DC"_s}, 2, u"--formation"_s},
        {{u"clubs"_s, missing}, 1, {}},
        {{u"help"_s, u"clubs"_s}, 0, {}},
        {{u"lineup"_s, u"--help"_s}, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliRun run = kestrelCli(c.args);
        EXPECT_EQ(run.exitCode, c.code) << run.errText().toStdString();
        EXPECT_TRUE(run.errText().contains(c.inError)) << run.errText().toStdString();
    }
    const CliRun help = kestrelCli({u"help"_s});
    // The general help must show the usage line of each of the three commands.
    for (const char *command : {"similar SAVE PLAYER", "lineup SAVE", "clubs SAVE"})
        EXPECT_TRUE(help.out.contains(command)) << command;
}

TEST_F(CliLineup, SimilarWritesTheCoresRankingAndListsSharedNames)
{
    // Row 5 is the player that the core and the CLI both search around.
    const int target = 5;
    const QString uid = QString::number(table->intValue(target, field::UID));
    const similar::Spread spread(*table, similar::Basis::Both);
    // The core ranking uses the same basis, filter and top count as the command line below, so the
    // two must agree row by row.
    const auto matches = similar::findSimilar(*table, spread, {target, u"Age <= 23"_s, 7});
    const CliRun run = kestrelCli({u"similar"_s, demo, uid, u"--by"_s, u"both"_s, u"--filter"_s, u"Age <= 23"_s,
                                   u"--top"_s, u"7"_s, u"--columns"_s, u"UID,Distance,similarity"_s, u"--explain"_s});
    ASSERT_EQ(run.exitCode, 0) << run.errText().toStdString();
    const QList<QByteArray> lines = csvLines(run.out);
    // One title line plus one line per match.
    ASSERT_EQ(lines.size(), qsizetype(matches.size()) + 1);
    EXPECT_EQ(lines[0], "UID,Distance,Similarity,Above,Below");
    for (size_t i = 0; i < matches.size(); ++i) {
        // Splitting on commas is enough because these cells hold only UIDs and formatted numbers.
        const QList<QByteArray> cells = lines[qsizetype(i) + 1].split(',');
        EXPECT_EQ(cells[0].toInt(), table->intValue(matches[i].row, field::UID));
        EXPECT_EQ(QString::fromUtf8(cells[1]), similar::distanceText(matches[i].distance));
        EXPECT_EQ(QString::fromUtf8(cells[2]), similar::similarityText(matches[i].similarity));
        // The filter applies to the candidates, so every match is at most 23.
        EXPECT_LE(table->intValue(matches[i].row, field::Age), 23);
    }
    // A shared name lists every holder by UID.
    const QString shared = sharedName();
    const CliRun ambiguous = kestrelCli({u"similar"_s, demo, shared});
    // Every row that findPlayer returns for the shared name must appear by UID in the error text.
    for (int r : similar::findPlayer(*table, shared))
        EXPECT_TRUE(ambiguous.errText().contains(QString::number(table->intValue(r, field::UID))));
}

TEST_F(CliLineup, LineupRowsTotalBenchAndFormatsByFileName)
{
    const QString club = bigClub();
    // The expected lineup comes from the core, for the same club and formation 4-3-3.
    const lineup::Lineup best = lineup::bestEleven(*table, lineup::rowsNamed(*table, field::Club, club),
                                                   lineup::parseFormation(u"4-3-3"_s));
    const QString json = dir->filePath(u"xi.json"_s);
    // The .json ending alone selects JSON output; --bench adds the substitutes.
    const CliRun run = kestrelCli({u"lineup"_s, demo, u"--club"_s, club, u"--formation"_s, u"4-3-3"_s, u"--bench"_s,
                                   u"-o"_s, json});
    ASSERT_EQ(run.exitCode, 0) << run.errText().toStdString();
    // The total goes to standard error, leaving the output file as pure rows.
    EXPECT_TRUE(run.errText().contains(u"total "_s + lineup::scoreText(best.total())));
    QFile f(json);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(f.readAll()).array();
    // Eleven starters plus a bench of seven.
    ASSERT_EQ(rows.size(), 18);
    // The 4-3-3 slots in formation order; the rows after the eleventh are labelled SUB.
    const QStringList slotNames = {u"GK"_s, u"DL"_s, u"DC"_s, u"DC"_s, u"DR"_s, u"MC"_s, u"MC"_s, u"MC"_s, u"FL"_s, u"FR"_s, u"ST"_s};
    double sum = 0;
    for (int i = 0; i < 18; ++i) {
        const QJsonObject o = rows[i].toObject();
        EXPECT_EQ(o.value(u"Slot"_s).toString(), i < 11 ? slotNames[i] : u"SUB"_s);
        EXPECT_EQ(o.value(u"Club"_s).toString(), club);
        EXPECT_TRUE(o.value(u"Score"_s).isDouble()) << "Score is a JSON number";
        if (i < 11)
            sum += o.value(u"Score"_s).toDouble();
        EXPECT_EQ(o.keys().size(), 9);
    }
    // Each score in the file is rounded to two decimals, so the sum of the 11 can differ from the
    // total by up to 0.005 per starter.
    EXPECT_NEAR(sum, best.total(), 0.005 * 11);

    const QString xlsx = dir->filePath(u"xi.xlsx"_s);
    // The .xlsx ending selects a workbook. This pool comes from a filter instead of a club, and
    // there is no --bench.
    ASSERT_EQ(kestrelCli({u"lineup"_s, demo, u"--filter"_s, u"Age <= 21"_s, u"-o"_s, xlsx}).exitCode, 0);
    // Read back by openpyxl: Score is a number cell shown with two decimals.
    const CliRun cells = runProgram(QStringLiteral(KESTREL_PYTHON3),
        {u"-c"_s, u"import sys, openpyxl\n"
                   "rows = list(openpyxl.load_workbook(sys.argv[1]).worksheets[0].iter_rows())\n"
                   "i = [c.value for c in rows[0]].index('Score')\n"
                   "for r in rows[1:]:\n"
                   "    c = r[i]\n"
                   "    print(type(c.value).__name__ in ('int', 'float'), c.number_format)\n"_s,
         xlsx});
    ASSERT_EQ(cells.exitCode, 0) << cells.err.constData();
    const QStringList lines = QString::fromUtf8(cells.out).trimmed().split(u'\n');
    // Exactly 11 data rows: without --bench only the eleven are written.
    EXPECT_EQ(lines.size(), 11);
    for (const QString &line : lines)
        EXPECT_EQ(line, u"True 0.00"_s);
}

TEST_F(CliLineup, ClubsSortNumbersAsNumbers)
{
    // Players is sorted in descending order, with ties broken by club name.
    const CliRun run = kestrelCli({u"clubs"_s, demo, u"--sort"_s, u"Players:desc,Club"_s, u"--columns"_s,
                                   u"Club,Players,Eleven"_s});
    ASSERT_EQ(run.exitCode, 0) << run.errText().toStdString();
    const QList<QByteArray> lines = csvLines(run.out);
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines[0], "Club,Players,Eleven");
    // The scan starts at 2 to skip the title line, and each data row is compared with the one
    // before it as integers.
    for (qsizetype i = 2; i < lines.size(); ++i)
        EXPECT_GE(lines[i - 1].split(',')[1].toInt(), lines[i].split(',')[1].toInt());
    // With no --sort, the Eleven column must come out in descending numeric order.
    const CliRun byEleven = kestrelCli({u"clubs"_s, demo, u"--columns"_s, u"Eleven"_s, u"--no-title"_s});
    const QList<QByteArray> totals = csvLines(byEleven.out);
    for (qsizetype i = 1; i < totals.size(); ++i)
        EXPECT_GE(totals[i - 1].toDouble(), totals[i].toDouble());
    // Each club's Eleven is the club's lineup total.
    const QList<QByteArray> first = csvLines(kestrelCli({u"clubs"_s, demo, u"--no-title"_s}).out);
    // The first club in the default listing; its fifth default column (index 4) is compared with
    // the core's total for the first formation.
    const QString club = QString::fromUtf8(first[0].split(',')[0]);
    const lineup::Lineup best = lineup::bestEleven(*table, lineup::rowsNamed(*table, field::Club, club),
                                                   lineup::formations().front());
    EXPECT_EQ(QString::fromUtf8(first[0].split(',')[4]), lineup::scoreText(best.total()));
}
