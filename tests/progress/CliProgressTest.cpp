// kestrel-cli progress end to end on a pair that savegen writes: output, order, exit codes.
#include "CliRun.h"
#include "TestSaves.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kestrel::support;

namespace {

// Prepends the progress subcommand, so each test passes only the saves and options; the returned
// CliRun holds the exit code, stdout and stderr.
CliRun cli(const QStringList &args)
{
    return kestrelCli(QStringList{QStringLiteral("progress")} + args);
}

class CliProgress : public ::testing::Test
{
protected:
    // The saves are written once for the whole suite: b.sav is a later season made from a.sav, and
    // cut.sav is a.sav cut to half its bytes, a file that exists but is incomplete.
    static void SetUpTestSuite()
    {
        dir = new SaveFolder;
        const QByteArray earlier = demoSave();
        dir->write(QStringLiteral("a.sav"), earlier);
        dir->write(QStringLiteral("b.sav"), laterSeason(earlier));
        dir->write(QStringLiteral("cut.sav"), earlier.left(earlier.size() / 2));
    }
    static void TearDownTestSuite() { delete dir; }
    // Valid only between SetUpTestSuite and TearDownTestSuite, while dir exists.
    static QString path(const char *name) { return dir->filePath(QString::fromUtf8(name)); }
    static inline SaveFolder *dir = nullptr;
};

} // namespace

TEST_F(CliProgress, YoungRisersAsJsonInEitherOrder)
{
    const QStringList options{QStringLiteral("--filter"), QStringLiteral("dCA >= 10 and Age <= 21"),
                              QStringLiteral("--columns"), QStringLiteral("uid,Age,dCA,status"),
                              QStringLiteral("--format"), QStringLiteral("json")};
    // With no --status option, new and gone players drop out anyway because their empty dCA passes
    // no comparison, so every row must read "both".
    const CliRun run = cli(QStringList{path("a.sav"), path("b.sav")} + options);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonArray rows = QJsonDocument::fromJson(run.out).array();
    ASSERT_GT(rows.size(), 10);
    // Starts high so the first row is not checked against a real dCA.
    int previous = 1000;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        // The columns were asked for as uid and status but come out as UID and Status, in the
        // table's spelling, which these lookups rely on.
        EXPECT_EQ(row.keys().size(), 4);
        EXPECT_EQ(row.value(QStringLiteral("Status")).toString(), QStringLiteral("both"));
        EXPECT_GE(row.value(QStringLiteral("dCA")).toInt(), 10);
        EXPECT_LE(row.value(QStringLiteral("Age")).toInt(), 21);
        EXPECT_LE(row.value(QStringLiteral("dCA")).toInt(), previous);   // dCA descending
        previous = row.value(QStringLiteral("dCA")).toInt();
    }
    EXPECT_TRUE(run.out.startsWith("[\n{\"UID\":"));   // fields in table order

    // Swapping the two saves must give byte-identical output, with only a warning on stderr.
    const CliRun swapped = cli(QStringList{path("b.sav"), path("a.sav")} + options);
    EXPECT_EQ(swapped.exitCode, 0);
    EXPECT_EQ(swapped.out, run.out);
    EXPECT_TRUE(swapped.err.contains("wrong order"));
}

TEST_F(CliProgress, StatusCsvAndExitCodes)
{
    const CliRun gone = cli({path("a.sav"), path("b.sav"), QStringLiteral("--status"), QStringLiteral("gone"),
                             QStringLiteral("--columns"), QStringLiteral("Status,Club0,dCA")});
    ASSERT_EQ(gone.exitCode, 0) << gone.err.constData();
    // CSV lines end in CRLF, so splitting on '\n' leaves a '\r' at the end of each line.
    const QList<QByteArray> lines = gone.out.split('\n');
    EXPECT_EQ(lines.first(), "Status,Club0,dCA\r");
    ASSERT_GT(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith("gone,"));
    // A gone player has no later value, so his dCA cell is empty and the line ends in a comma.
    EXPECT_TRUE(lines[1].endsWith(",\r"));                // an empty change

    struct Case
    {
        QStringList args;
        int exitCode;
    };
    // Exit code 1 for a save that cannot be read (cut or missing), 2 for bad usage (one save, an
    // unknown status, an unknown field in the filter or columns), 3 for an output path that cannot
    // be written.
    const Case cases[] = {
        {{path("a.sav"), path("cut.sav")}, 1},
        {{path("a.sav"), path("missing.sav")}, 1},
        {{path("a.sav")}, 2},
        {{path("a.sav"), path("b.sav"), QStringLiteral("--status"), QStringLiteral("old")}, 2},
        {{path("a.sav"), path("b.sav"), QStringLiteral("--filter"), QStringLiteral("dXY > 1")}, 2},
        {{path("a.sav"), path("b.sav"), QStringLiteral("--columns"), QStringLiteral("Name,CA1")}, 2},
        {{path("a.sav"), path("b.sav"), QStringLiteral("-o"), dir->filePath(QStringLiteral("no/such/dir/x.csv"))}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        EXPECT_EQ(cli(c.args).exitCode, c.exitCode);
    }
}

// Several sort keys, as the players command takes them: by age, and within an age the biggest
// risers first (the second key has to matter for at least one age).
TEST_F(CliProgress, SortsByTwoKeys)
{
    const CliRun run = cli({path("a.sav"), path("b.sav"), QStringLiteral("--status"), QStringLiteral("both"),
                            QStringLiteral("--sort"), QStringLiteral("age:asc,dCA:desc"), QStringLiteral("--columns"),
                            QStringLiteral("dCA,Age,Status")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    QList<QByteArray> lines = run.out.split('\n');
    ASSERT_EQ(lines.first(), "dCA,Age,Status\r");
    lines.removeFirst();
    // The trailing newline leaves an empty last element, dropped so it is not read as a row.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    ASSERT_GT(lines.size(), 10);
    // previousAge of -1 makes the first row open a new age group.
    int previousAge = -1, previousChange = 0, tiesOrdered = 0;
    for (const QByteArray &line : lines) {
        const QList<QByteArray> cells = line.trimmed().split(',');
        ASSERT_EQ(cells.size(), 3) << line.constData();
        EXPECT_EQ(cells[2], "both");
        const int change = cells[0].toInt(), age = cells[1].toInt();
        ASSERT_GE(age, previousAge) << line.constData();
        if (age == previousAge) {
            EXPECT_LE(change, previousChange) << line.constData();
            // Adding the bool counts 1 only when the second key actually ordered two different
            // changes within one age.
            tiesOrdered += change < previousChange;
        }
        previousAge = age;
        previousChange = change;
    }
    // Without this, a sort that ignored dCA could pass if every age happened to have equal
    // changes.
    EXPECT_GT(tiesOrdered, 0);

    // An unknown field in the sort keys or an empty trailing key is a usage error.
    EXPECT_EQ(cli({path("a.sav"), path("b.sav"), QStringLiteral("--sort"), QStringLiteral("Age,dXY:desc")}).exitCode, 2);
    EXPECT_EQ(cli({path("a.sav"), path("b.sav"), QStringLiteral("--sort"), QStringLiteral("Age,")}).exitCode, 2);
}
