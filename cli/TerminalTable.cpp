/*
 * Measures text in terminal cells, fits column widths into a terminal's width, and writes a
 * table's records as aligned columns. writeAlignedTable reads every record twice: first it feeds
 * each record's cells to TableLayout::measure, which keeps the widest safe text per column; then
 * fit() runs once; then line() renders each record with the fitted widths. Lines are gathered into
 * chunks of about 1 MiB before going to OutputFile, which is committed only after the last chunk.
 * cutToCells and fitColumns are the pure rules that TableLayout applies.
 */
#include "TerminalTable.h"

#include "export/CommandLine.h"
#include "export/OutputFile.h"

#include <QChar>
#include <algorithm>
#include <numeric>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrel::cli {

namespace {

// The East Asian Wide and Fullwidth ranges (Unicode's EastAsianWidth W and F) that names, clubs
// and nations hold: CJK, kana, Hangul, the fullwidth forms and the emoji pictographs.
constexpr std::pair<char32_t, char32_t> kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// cutToCells keeps one cell free for this mark when it cuts.
const QString kEllipsis = QStringLiteral("…");

// Calls `each` with every code point of `text` and the code units it takes (a lone surrogate as
// itself); stops when `each` returns false.
template <typename Each>
void forEachCodePoint(QStringView text, Each &&each)
{
    for (qsizetype i = 0; i < text.size();) {
        // A pair is formed only when a high surrogate is followed by a low one; a lone surrogate
        // goes through as one unit and is counted as one code point.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        if (!each(c, text.mid(i, pair ? 2 : 1)))
            return;
        i += pair ? 2 : 1;
    }
}

} // namespace

int charCells(char32_t c)
{
    // Non-spacing marks, enclosing marks and format characters take no cell, whatever range they
    // fall in.
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return 0;
    default:
        break;
    }
    // kWide is sorted by its starts and its ranges do not overlap, so only the range just before
    // the first start above c can hold c. A code point below the first start leaves after at begin
    // and counts 1.
    const auto after = std::upper_bound(std::begin(kWide), std::end(kWide), c,
                                        [](char32_t v, const auto &range) { return v < range.first; });
    return after != std::begin(kWide) && c <= std::prev(after)->second ? 2 : 1;
}

int cellWidth(QStringView text)
{
    int cells = 0;
    forEachCodePoint(text, [&cells](char32_t c, QStringView) {
        cells += charCells(c);
        return true;
    });
    return cells;
}

QString cutToCells(QStringView text, int cells)
{
    // A text exactly as wide as the limit is returned whole, with no ellipsis.
    if (cellWidth(text) <= cells)
        return text.toString();
    // With no room even the ellipsis is left out.
    if (cells <= 0)
        return {};
    QString cut;
    int used = 0;
    forEachCodePoint(text, [&](char32_t c, QStringView units) {
        const int w = charCells(c);
        // cells - 1 leaves room for the ellipsis. A wide character that would need that last cell
        // is dropped, so the result can be one cell short: four CJK characters (8 cells) cut to 4
        // cells keep one character plus "…", 3 cells.
        if (used + w > cells - 1)
            return false;
        used += w;
        cut += units;
        return true;
    });
    return cut + kEllipsis;
}

std::vector<int> fitColumns(const std::vector<int> &natural, int width, int gap)
{
    if (natural.empty())
        return {};
    const int gaps = gap * int(natural.size() - 1);
    // When the natural widths plus the gaps fit, nothing is cut.
    if (std::accumulate(natural.begin(), natural.end(), 0) + gaps <= width)
        return natural;
    const int budget = width - gaps;
    const auto sized = [&natural](int cap) {
        std::vector<int> widths;
        for (int n : natural)
            widths.push_back(std::max(std::min(n, kNarrowestCut), std::min(n, cap)));
        return widths;
    };
    const auto sum = [](const std::vector<int> &v) { return std::accumulate(v.begin(), v.end(), 0); };
    // The highest cap that fits: the sum grows with the cap.
    int low = kNarrowestCut, high = *std::max_element(natural.begin(), natural.end());
    // If even the narrowest cap overflows, the columns are returned at that cap and the lines run
    // past the width.
    if (sum(sized(low)) > budget)
        return sized(low);
    while (low < high) {
        // Rounding mid up makes low = mid always advance, so the search ends.
        const int mid = low + (high - low + 1) / 2;
        if (sum(sized(mid)) <= budget)
            low = mid;
        else
            high = mid - 1;
    }
    std::vector<int> widths = sized(low);
    // Leftover cells go one each to the cut columns. Since cap low + 1 did not fit, fewer cells
    // are left than there are cut columns, so one pass is enough. Example: natural {10,30,20},
    // width 41, gap 2 gives budget 37 and cap 13 (sum 36); the single leftover cell goes to the
    // 30-wide column, giving {10,14,13}.
    int left = budget - sum(widths);
    for (size_t i = 0; i < widths.size() && left > 0; ++i)
        if (natural[i] > low) {
            ++widths[i];
            --left;
        }
    return widths;
}

TableLayout::TableLayout(QStringList titles, std::vector<bool> rightAligned, bool withTitle)
    : m_titles(std::move(titles)), m_right(std::move(rightAligned)), m_widths(size_t(m_titles.size()), 0)
{
    // Columns without an alignment flag are aligned left.
    m_right.resize(size_t(m_titles.size()), false);
    // Without the title line the titles do not widen any column.
    if (withTitle)
        measure(m_titles);
}

void TableLayout::measure(const QStringList &cells)
{
    for (qsizetype i = 0; i < cells.size() && i < qsizetype(m_widths.size()); ++i)
        m_widths[size_t(i)] = std::max(m_widths[size_t(i)], cellWidth(terminalSafe(cells[i])));
}

void TableLayout::fit(int width)
{
    m_widths = fitColumns(m_widths, width, kColumnGap);
}

QString TableLayout::line(const QStringList &cells) const
{
    QString text;
    for (size_t i = 0; i < m_widths.size(); ++i) {
        // A row with fewer cells than titles gets blank cells.
        const QString cell = cutToCells(terminalSafe(i < size_t(cells.size()) ? cells[qsizetype(i)] : QString()),
                                        m_widths[i]);
        // The padding is taken from the cut text, which fills the gap a dropped wide character
        // leaves.
        const QString pad(m_widths[i] - cellWidth(cell), u' ');
        if (i > 0)
            text += QString(kColumnGap, u' ');
        text += m_right[i] ? pad + cell : cell + pad;
    }
    qsizetype end = text.size();
    // Trailing spaces from left padding or blank last cells are removed.
    while (end > 0 && text[end - 1] == u' ')
        --end;
    text.truncate(end);
    return text;
}

int tableWidth(bool toStandardOutput)
{
    winsize size{};
    // The terminal's width is used only when the table goes to standard output and ioctl reports a
    // positive column count.
    if (toStandardOutput && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    bool ok = false;
    const int columns = qEnvironmentVariable("COLUMNS").toInt(&ok);
    return ok && columns > 0 ? columns : 80;
}

void writeAlignedTable(PlayerTable &table, const ExportOptions &options, int width, const QString &target,
                       const ProtectedFiles &saves)
{
    const std::vector<int> fields = writtenFields(table, options);
    QStringList titles;
    std::vector<bool> right;
    for (int f : fields) {
        const FieldDef &def = table.field(f);
        titles << def.name;
        // Integer and byte fields, and fields with decimals, are aligned right.
        right.push_back(def.type == FieldType::Integer || def.type == FieldType::Byte || def.decimals > 0);
    }
    const auto cellsOf = [&](int row) {
        QStringList cells;
        for (int f : fields) {
            // A null value is a blank cell; dates go out as ISO dates.
            if (table.isNull(row, f))
                cells << QString();
            else if (table.field(f).type == FieldType::DateTime)
                cells << table.dateValue(row, f).toString(Qt::ISODate);
            else
                cells << table.valueText(row, f);
        }
        return cells;
    };

    OutputFile out(target, saves);
    const std::vector<int> records = table.records();
    TableLayout layout(titles, right, options.writeTitle);
    for (int row : records) {
        layout.measure(cellsOf(row));
        if (options.afterRecord)
            options.afterRecord();
    }
    // Fitted once, after every record is measured, so every line uses the same widths.
    layout.fit(width);

    constexpr qsizetype kChunk = 1 << 20;
    QByteArray chunk;
    if (options.writeTitle)
        chunk += layout.line(titles).toUtf8() + '\n';
    for (int row : records) {
        chunk += layout.line(cellsOf(row)).toUtf8() + '\n';
        if (chunk.size() >= kChunk) {
            out.write(chunk);
            chunk.clear();
        }
        if (options.afterRecord)
            options.afterRecord();
    }
    // The final, possibly partial, chunk is written before commit.
    out.write(chunk);
    out.commit();
}

} // namespace kestrel::cli
