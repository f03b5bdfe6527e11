// What kestrel-cli shows a person at a terminal, in process: the progress line driven by a clock of
// the test's own (no time passes), and the aligned table's cell widths, cuts and column fitting.
#include "cli/TerminalProgress.h"
#include "cli/TerminalTable.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;
using namespace kestrel::cli;

namespace {

// A terminal and a clock of the test's own.
struct Fake
{
    qint64 now = 0;
    QByteArray shown;
};

QByteArray drawn(const char *line)
{
    return "\r" + QByteArray(line) + "\x1b[K";
}

const QByteArray kErased = "\r\x1b[K";

TEST(TerminalProgress, ShowsLongWorkOnATerminalOnly)
{
    using Script = std::function<void(TerminalProgress &, Fake &)>;
    const struct
    {
        const char *label;
        bool terminal;
        Script script;
        QByteArray expected;   // everything the terminal got, the end included
        int width = 0;
    } cases[] = {
        {"not a terminal: nothing, however long", false,
         [](TerminalProgress &p, Fake &f) {
             p.phase(u"loading"_s);
             f.now = 5000;
             p.phase(u"writing"_s, 100);
             for (int i = 0; i < 100; ++i)
                 p.step();
             p.erase();
         },
         ""},
        {"work under a second: nothing", true,
         [](TerminalProgress &p, Fake &f) {
             p.phase(u"loading"_s);
             f.now = 999;
             p.phase(u"writing"_s, 10);
             for (int i = 0; i < 10; ++i)
                 p.step();
         },
         ""},
        {"a phase once the work is a second old: drawn at once, erased at the end", true,
         [](TerminalProgress &p, Fake &f) {
             p.phase(u"loading"_s);
             f.now = 1000;
             p.phase(u"sorting"_s);
         },
         drawn("k: sorting") + kErased},
        {"the counts at most every 0.2 s: percentage and rows per second of the phase", true,
         [](TerminalProgress &p, Fake &f) {
             f.now = 1000;
             p.phase(u"writing"_s, 1000);
             f.now = 1100;
             for (int i = 0; i < 100; ++i)
                 p.step();   // 0.1 s after the last drawing: not drawn
             f.now = 1200;
             p.step();       // 101 in 0.2 s
             f.now = 1399;
             p.step();
             f.now = 1400;
             p.step();       // 103 in 0.4 s
         },
         drawn("k: writing 0%") + drawn("k: writing 10%, 505 rows/s") + drawn("k: writing 10%, 257 rows/s") + kErased},
        {"no rate before the first percent of the phase", true,
         [](TerminalProgress &p, Fake &f) {
             f.now = 1000;
             p.phase(u"writing"_s, 1000);
             f.now = 1300;
             for (int i = 0; i < 9; ++i)
                 p.step();
             f.now = 1500;
             p.step();
         },
         drawn("k: writing 0%") + drawn("k: writing 0%") + drawn("k: writing 1%, 20 rows/s") + kErased},
        {"a row of two steps: the rate counts rows", true,
         [](TerminalProgress &p, Fake &f) {
             f.now = 1000;
             p.phase(u"writing"_s, 200, 2);
             f.now = 1200;
             for (int i = 0; i < 99; ++i)
                 p.step();
             f.now = 1500;
             p.step();   // 100 steps, 50 rows, in 0.5 s
         },
         drawn("k: writing 0%") + drawn("k: writing 0%") + drawn("k: writing 50%, 100 rows/s") + kErased},
        {"a message erases the line once; a later step draws it again", true,
         [](TerminalProgress &p, Fake &f) {
             f.now = 1000;
             p.phase(u"writing"_s, 10);
             p.erase();
             p.erase();
             f.now = 1200;
             p.step();
         },
         drawn("k: writing 0%") + kErased + drawn("k: writing 10%, 5 rows/s") + kErased},
        {"stopped before the output goes to the terminal: nothing more", true,
         [](TerminalProgress &p, Fake &f) {
             f.now = 1000;
             p.phase(u"loading"_s);
             p.stop();
             f.now = 3000;
             p.phase(u"writing"_s, 10);
             for (int i = 0; i < 10; ++i)
                 p.step();
         },
         drawn("k: loading") + kErased},
        {"a line never as wide as the terminal", true,
         [](TerminalProgress &p, Fake &f) {
             f.now = 1000;
             p.phase(u"writing"_s, 10);
         },
         drawn("k: writing") + kErased, 11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Fake fake;
        {
            TerminalProgress progress(TerminalProgress::Settings{
                .shown = c.terminal,
                .prefix = u"k: "_s,
                .width = c.width,
                .clock = [&fake] { return fake.now; },
                .write = [&fake](const QByteArray &bytes) { fake.shown += bytes; },
            });
            c.script(progress, fake);
        }
        EXPECT_EQ(fake.shown, c.expected);
    }
}

TEST(TerminalTable, CellsCountWideCharactersTwice)
{
    const struct
    {
        QString text;
        int cells;
    } cases[] = {
        {u"Name"_s, 4},
        {u"何鹏飞"_s, 6},
        {u"AC米兰"_s, 6},
        {u"한국"_s, 4},
        {u"にほん"_s, 6},
        {u"Ａ１"_s, 4},             // fullwidth forms
        {u"ｶ"_s, 1},                // halfwidth katakana
        {u"e\u0301"_s, 1},          // a combining accent takes no cell
        {u"a\u200bb"_s, 2},         // nor a format character
        {u"\U0001F600"_s, 2},       // a pictograph outside the first plane
        {u"…"_s, 1},
        {u"\\x1b[31m"_s, 8},        // an escaped control: its characters
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(cellWidth(c.text), c.cells);
    }
}

TEST(TerminalTable, ALongCellIsCutWithAnEllipsis)
{
    const struct
    {
        QString text;
        int cells;
        QString cut;
    } cases[] = {
        {u"Zlatan de Ligt"_s, 20, u"Zlatan de Ligt"_s},
        {u"Zlatan de Ligt"_s, 14, u"Zlatan de Ligt"_s},
        {u"Zlatan de Ligt"_s, 13, u"Zlatan de Li…"_s},
        {u"何鹏飞鹏"_s, 5, u"何鹏…"_s},
        {u"何鹏飞鹏"_s, 4, u"何…"_s},   // a wide character never half shown: one cell stays empty
        {u"e\u0301e\u0301e\u0301"_s, 2, u"e\u0301…"_s},
        {u"\U0001F600\U0001F600"_s, 3, u"\U0001F600…"_s},
        {u"ab"_s, 1, u"…"_s},
        {u"ab"_s, 0, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 in %2").arg(c.text).arg(c.cells).toStdString());
        EXPECT_EQ(cutToCells(c.text, c.cells), c.cut);
        EXPECT_LE(cellWidth(cutToCells(c.text, c.cells)), c.cells);
    }
}

// The widest columns give way first, down to a common cap; the cells left over go to the cut
// columns from the left; no column goes below four cells.
TEST(TerminalTable, TheWidestColumnsAreCutFirst)
{
    const struct
    {
        std::vector<int> natural;
        int width;
        std::vector<int> fitted;
    } cases[] = {
        {{5, 3, 10}, 30, {5, 3, 10}},       // fits: as they are
        {{10, 10}, 22, {10, 10}},           // fits exactly
        {{30, 3, 20}, 40, {17, 3, 16}},     // both wide ones to 16, the one cell left to the first
        {{50, 3, 4}, 30, {19, 3, 4}},       // only the widest gives way
        {{3, 30, 3, 30}, 30, {3, 9, 3, 9}},
        {{2, 30}, 10, {2, 6}},
        {{10, 10, 10}, 10, {4, 4, 4}},      // no narrower than four: longer than the width
        {{3, 10}, 5, {3, 4}},               // a column narrower than four keeps its width
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.natural) + " in " + std::to_string(c.width));
        EXPECT_EQ(fitColumns(c.natural, c.width, kColumnGap), c.fitted);
    }
}

// Columns line up by cells (a wide name takes two a character), numbers to the right, control
// characters escaped as messages escape them; fitted to a width, the wide columns are cut.
TEST(TerminalTable, LinesAlignByCells)
{
    const QStringList titles{u"Name"_s, u"Club"_s, u"CA"_s};
    const QList<QStringList> rows{{u"何鹏飞"_s, u"AC米兰"_s, u"190"_s},
                                  {u"Zlatan de Ligt"_s, u"Evil\x1b[31m"_s, u"7"_s}};
    TableLayout wide(titles, {false, false, true}, true);
    for (const QStringList &row : rows)
        wide.measure(row);
    wide.fit(80);
    EXPECT_EQ(wide.widths(), (std::vector<int>{14, 12, 3}));
    EXPECT_EQ(wide.line(titles), u"Name            Club           CA"_s);
    EXPECT_EQ(wide.line(rows[0]), u"何鹏飞          AC米兰        190"_s);
    EXPECT_EQ(wide.line(rows[1]), u"Zlatan de Ligt  Evil\\x1b[31m    7"_s);

    TableLayout narrow(titles, {false, false, true}, true);
    for (const QStringList &row : rows)
        narrow.measure(row);
    narrow.fit(26);
    EXPECT_EQ(narrow.widths(), (std::vector<int>{10, 9, 3}));
    EXPECT_EQ(narrow.line(rows[0]), u"何鹏飞      AC米兰     190"_s);
    EXPECT_EQ(narrow.line(rows[1]), u"Zlatan de…  Evil\\x1b…    7"_s);

    // Without the title, the title does not widen a column.
    TableLayout untitled(titles, {false, false, true}, false);
    untitled.measure({u"x"_s, u"y"_s, u"1"_s});
    untitled.fit(80);
    EXPECT_EQ(untitled.widths(), (std::vector<int>{1, 1, 1}));
}

} // namespace
