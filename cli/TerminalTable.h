#pragma once

#include "export/ExportOptions.h"
#include "export/ProtectedFiles.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// --format table: the records as aligned columns for a person at a terminal, fitted to its width.
//
// - A cell's width is counted in terminal cells: a wide character (East Asian Wide or Fullwidth:
//   CJK, kana, Hangul, the fullwidth forms, emoji pictographs) takes two, a combining mark or a
//   format character none, every other character one.
// - Every cell is shown terminal-safe, as messages are (terminalSafe: control and bidirectional
//   characters escaped), before it is measured.
// - Columns are two cells apart; numbers (integer fields, and text fields that hold a number) are
//   aligned right, everything else left; no line ends in spaces.
// - When the columns at their widest would pass the width, the widest columns are cut first: every
//   column wider than a common cap is cut to it, the cap as high as the width allows (the cells
//   left over go one each to the cut columns, left to right), and a cell longer than its column
//   ends in "…". No column is cut below four cells (a narrower one keeps its width); when even
//   that does not fit, the lines are longer than the terminal.
namespace kestrel::cli {

// The terminal cells of one character (a code point), and of a text.
int charCells(char32_t c);
int cellWidth(QStringView text);
// `text` in at most `cells` cells: as it is when it fits, else cut and ended with "…".
QString cutToCells(QStringView text, int cells);

// The column widths of natural widths `natural` fitted into `width` cells with `gap` cells between
// neighbours, by the rule above.
std::vector<int> fitColumns(const std::vector<int> &natural, int width, int gap);

inline constexpr int kColumnGap = 2;
inline constexpr int kNarrowestCut = 4;

// The layout of one table: measured row by row, fitted once, then written line by line.
class TableLayout
{
public:
    // `titles` are measured too unless `withTitle` is false; `rightAligned` by column.
    TableLayout(QStringList titles, std::vector<bool> rightAligned, bool withTitle);
    void measure(const QStringList &cells);
    void fit(int width);
    const std::vector<int> &widths() const { return m_widths; }
    // One line, without its line end; the title line is line(titles).
    QString line(const QStringList &cells) const;
    const QStringList &titles() const { return m_titles; }

private:
    QStringList m_titles;
    std::vector<bool> m_right;
    std::vector<int> m_widths;
};

// The width a table is fitted to: the columns of the terminal standard output is on when the table
// goes there (`toStandardOutput`), else the environment's COLUMNS, else 80.
int tableWidth(bool toStandardOutput);

// Writes the written fields (writtenFields) of `table`'s records in its order as the aligned
// table, fitted to `width`, through export's OutputFile (refusing every file of `saves`), "\n"
// after each line. Dates are yyyy-MM-dd; options.writeTitle gives the title line; afterRecord
// runs twice a record: after it is measured and after it is written. Throws ExportError.
void writeAlignedTable(PlayerTable &table, const ExportOptions &options, int width, const QString &target,
                       const ProtectedFiles &saves);

} // namespace kestrel::cli
