// Every input that fuzzing turned up, run through the same harness as the fuzzers: the whole
// load path of `kestrel-cli players` for save bytes, the parser and evaluator for filter texts.
// The harness aborts on a broken invariant, and the sanitizer build in CI reports memory faults.
#include "FilterHarness.h"
#include "LoadHarness.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace kestrel::fuzz;

namespace {

struct RegressCase
{
    std::string kind;       // "load" or "filter"
    std::string file;       // relative to this folder
    std::string expected;   // outcome name, or "FilterError"
    int rows = -1;          // -1: not checked
    int records = -1;
    std::string why;
};

// Test names carry the file; the parameter prints as it too, not as a dump of its bytes.
void PrintTo(const RegressCase &c, std::ostream *os)
{
    *os << c.file;
}

QByteArray readInput(const std::string &file)
{
    QFile f(QStringLiteral(KESTREL_FUZZREGRESS_DIR "/") + QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("cannot open ") + QByteArray::fromStdString(file);
    return f.readAll();
}

std::vector<RegressCase> readCases()
{
    std::vector<RegressCase> cases;
    const QByteArray text = readInput("cases.txt");
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype hash = line.indexOf(" #");
        const QList<QByteArray> words = (hash < 0 ? line : line.left(hash)).simplified().split(' ');
        RegressCase c;
        c.kind = words.value(0).toStdString();
        c.file = words.value(1).toStdString();
        c.expected = words.value(2).toStdString();
        for (qsizetype i = 3; i < words.size(); ++i) {
            if (words[i].startsWith("rows="))
                c.rows = words[i].mid(5).toInt();
            else if (words[i].startsWith("records="))
                c.records = words[i].mid(8).toInt();
        }
        if (hash >= 0)
            c.why = line.mid(hash + 2).trimmed().toStdString();
        cases.push_back(c);
    }
    return cases;
}

class FuzzFinding : public ::testing::TestWithParam<RegressCase> {};

TEST_P(FuzzFinding, RunsToItsExpectedEnd)
{
    const RegressCase &c = GetParam();
    SCOPED_TRACE(c.file + ": " + c.why);
    const QByteArray input = readInput(c.file);
    if (c.kind == "load") {
        const LoadRun run = runLoadPath(input);
        EXPECT_EQ(outcomeName(run.outcome), c.expected) << run.message.toStdString();
        if (c.rows >= 0)
            EXPECT_EQ(run.rows, c.rows);
        if (c.records >= 0)
            EXPECT_EQ(run.records, c.records);
    } else {
        ASSERT_EQ(c.kind, "filter");
        const FilterRun run = runFilter(QString::fromUtf8(input));
        if (c.expected == "FilterError") {
            EXPECT_FALSE(run.parsed);
            EXPECT_FALSE(run.message.isEmpty());
        } else {
            EXPECT_TRUE(run.parsed) << run.message.toStdString();
        }
        if (c.records >= 0)
            EXPECT_EQ(run.records, c.records);
    }
}

std::string caseName(const ::testing::TestParamInfo<RegressCase> &info)
{
    std::string name = info.param.kind + "_" + info.param.file;
    for (char &ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzFinding, ::testing::ValuesIn(readCases()), caseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzFinding);

// Nesting as deep as a command line allows: the parser and the evaluator recurse once per level,
// so without a depth limit these overflow the stack instead of giving a FilterError.
struct NestingCase
{
    const char *name;
    QString text;
};

void PrintTo(const NestingCase &c, std::ostream *os)
{
    *os << c.name;
}

class DeepFilterNesting : public ::testing::TestWithParam<NestingCase> {};

TEST_P(DeepFilterNesting, IsAFilterErrorNotACrash)
{
    const FilterRun run = runFilter(GetParam().text);
    EXPECT_FALSE(run.parsed);
    EXPECT_FALSE(run.message.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Filter, DeepFilterNesting,
    ::testing::Values(
        NestingCase{"Parentheses", QString(100000, QLatin1Char('(')) + QStringLiteral("PA >= 1")
                                       + QString(100000, QLatin1Char(')'))},
        NestingCase{"Nots", QStringLiteral("not ").repeated(100000) + QStringLiteral("PA >= 1")},
        NestingCase{"Unclosed", QString(100000, QLatin1Char('('))}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
