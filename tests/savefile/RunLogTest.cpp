// The run log: timing lines against one wrapping 32-bit mark, offset-line hex, the sink.
#include "savefile/RunLog.h"

#include <gtest/gtest.h>

#include <ostream>
#include <memory>
#include <vector>

using kestrel::RunLog;

namespace {

// A tick counter that returns the given readings in turn.
RunLog::TickSource readings(std::vector<quint32> ticks)
{
    auto shared = std::make_shared<std::vector<quint32>>(std::move(ticks));
    auto next = std::make_shared<size_t>(0);
    return [shared, next] {
        const quint32 tick = shared->at(std::min(*next, shared->size() - 1));
        ++*next;
        return tick;
    };
}

struct TimingCase
{
    const char *name;
    std::vector<quint32> ticks;   // readings: line 1, mark 1, line 2, mark 2
    const char *second;           // the second timing line
};

// Names the case in test listings instead of a byte dump.
void PrintTo(const TimingCase &c, std::ostream *os) { *os << c.name; }

class TimingLine : public ::testing::TestWithParam<TimingCase> {};

TEST_P(TimingLine, ReportsTheSignedWrappedDifferenceSinceTheMark)
{
    const TimingCase &c = GetParam();
    RunLog log(readings(c.ticks));
    log.timing(QStringLiteral("%d"));
    log.timing(QStringLiteral("打开文件 %d"));
    // Before any timing line the mark is 0, so the first line reports the counter itself, read
    // as a signed number.
    EXPECT_EQ(log.lines().at(0), QString::number(qint32(c.ticks[0])));
    EXPECT_EQ(log.lines().at(1), QString::fromUtf8(c.second));
    EXPECT_EQ(log.mark(), c.ticks[3]);
}

INSTANTIATE_TEST_SUITE_P(
    RunLog, TimingLine,
    ::testing::Values(
        TimingCase{"Plain", {1000, 1004, 1250, 1251}, "打开文件 246"},
        // The mark is read again after the line is appended: time spent appending is not counted.
        TimingCase{"MarkTakenAfterAppend", {10, 500, 520, 530}, "打开文件 20"},
        TimingCase{"CounterWrapped", {0xFFFFFFF0u, 0xFFFFFFF8u, 0x10, 0x11}, "打开文件 24"},
        TimingCase{"DifferenceOf2To31PrintsNegative", {0, 0, 0x80000000u, 0x80000000u}, "打开文件 -2147483648"},
        TimingCase{"CounterBehindMarkPrintsNegative", {0, 100, 99, 99}, "打开文件 -1"},
        TimingCase{"FirstTickAbove2To31IsNegative", {0x80000005u, 0x80000005u, 0x80000006u, 0x80000006u},
                   "打开文件 1"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RunLog, OffsetLinesLeaveTheMarkAloneAndEveryLineReachesTheSinkInOrder)
{
    RunLog log(readings({7, 8, 30, 31}));
    QStringList seen;
    log.setSink([&seen](const QString &line) { seen << line; });
    log.timing(QStringLiteral("%d"));
    log.append(QStringLiteral("AllName 0x127"));
    EXPECT_EQ(log.mark(), 8u);
    log.timing(QStringLiteral("加载名字 %d"));
    const QStringList expected{QStringLiteral("7"), QStringLiteral("AllName 0x127"), QStringLiteral("加载名字 22")};
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(seen, expected);
}

TEST(RunLog, HexIsUpperCaseWithoutLeadingZeros)
{
    EXPECT_EQ(RunLog::hex(0), QStringLiteral("0"));
    EXPECT_EQ(RunLog::hex(0x127), QStringLiteral("127"));
    EXPECT_EQ(RunLog::hex(0x0ABCDEF), QStringLiteral("ABCDEF"));
    EXPECT_EQ(RunLog::hex(0xFFFFFFFFu), QStringLiteral("FFFFFFFF"));
}

} // namespace
