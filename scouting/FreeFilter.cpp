#include "FreeFilter.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <numeric>

namespace kestrel::scouting {

QString combineFilters(const QString &panel, const QString &free)
{
    if (free.trimmed().isEmpty())
        return panel;
    if (panel.trimmed().isEmpty())
        return free;
    return panel + QStringLiteral(" and (") + free + u')';
}

FilterCheck checkFilter(const QString &expression)
{
    FilterCheck check;
    try {
        FilterExpression::parse(expression);
        return check;
    } catch (const FilterError &e) {
        check.ok = false;
        check.message = e.message();
    }
    static const QRegularExpression at(QStringLiteral(" at position (\\d+)$"));
    const QRegularExpressionMatch m = at.match(check.message);
    check.position = m.hasMatch() ? m.captured(1).toInt() : 1;
    // The parser's messages read "expected X, found Y", "missing X after ...", "unknown field X".
    static const QRegularExpression expected(QStringLiteral("(?<![a-z])expected (.+?)(?:, found | after | to close |$| at position)"));
    static const QRegularExpression missing(QStringLiteral("missing (.+?)(?: after | at the end|, found | at position)"));
    if (const auto e = expected.match(check.message); e.hasMatch())
        check.expected = e.captured(1);
    else if (const auto mi = missing.match(check.message); mi.hasMatch())
        check.expected = mi.captured(1);
    else if (check.message.contains(QStringLiteral("after a complete condition")))
        check.expected = QStringLiteral("and, or or the end");
    else if (check.message.contains(QStringLiteral("unclosed string")))
        check.expected = QStringLiteral("a closing '");
    else if (check.message.contains(QStringLiteral("unknown field")))
        check.expected = QStringLiteral("a field name");
    return check;
}

Completion completeField(const QString &text, int cursor)
{
    Completion c;
    cursor = std::clamp(cursor, 0, int(text.size()));
    int start = cursor;
    auto isWord = [](QChar ch) { return ch.isLetterOrNumber() || ch == u'_' || ch.isSurrogate() || ch.isMark(); };
    while (start > 0 && isWord(text[start - 1]))
        --start;
    if (start == cursor || (cursor < text.size() && isWord(text[cursor])))
        return c;
    c.start = start;
    c.prefix = text.mid(start, cursor - start);
    for (const FieldDef &f : playerFields())
        if (f.name.startsWith(c.prefix, Qt::CaseInsensitive) && f.name != c.prefix)
            c.fields << f.name;
    return c;
}

const std::vector<ExampleFilter> &exampleFilters()
{
    // Each label names every condition with its bound; each condition narrows the demo save.
    static const std::vector<ExampleFilter> examples{
        {QStringLiteral("年轻左脚中后卫: DC≥16, 左脚≥15, 未满21岁, PA>140, 决心≥12"),
         QStringLiteral("DC >= 16 and LFoot >= 15 and Age < 21 and PA > 140 and 决心 >= 12")},
        {QStringLiteral("年轻高潜力: 未满21岁, PA≥150"), QStringLiteral("Age < 21 and PA >= 150")},
        {QStringLiteral("自由球员: 俱乐部为 None"), QStringLiteral("Club = 'None'")},
        {QStringLiteral("强力左脚: 左脚≥18, CA≥120"), QStringLiteral("LFoot >= 18 and CA >= 120")},
        {QStringLiteral("快速前锋: ST≥16, 速度≥16"), QStringLiteral("ST >= 16 and 速度 >= 16")},
        {QStringLiteral("出球门将: GK≥16, 传球≥11"), QStringLiteral("GK >= 16 and 传球 >= 11")},
    };
    return examples;
}

FilterCounter::FilterCounter(const PlayerTable &table, const QString &panelExpression)
    : m_table(table)
{
    // The table already filters by exactly the panel's text (no free filter is active): its
    // records are the rows, and the panel's text columns need not be copied.
    if (table.filtered() && table.filterText() == panelExpression) {
        m_panelRows = table.records();
        std::sort(m_panelRows.begin(), m_panelRows.end());
        return;
    }
    m_panelRows.resize(size_t(table.rowCount()));
    std::iota(m_panelRows.begin(), m_panelRows.end(), 0);
    try {
        FilterExpression::parse(panelExpression)->narrow(m_panelRows, [this](int f) { return m_table.columnData(f); });
    } catch (const FilterError &) {
        m_panelRows.clear();   // a panel text the table refuses lets nothing through
    }
}

FilterCounter::~FilterCounter() = default;

int FilterCounter::count(const QString &free)
{
    std::unique_ptr<FilterExpression> expression;
    try {
        expression = FilterExpression::parse(free);
    } catch (const FilterError &) {
        return -1;
    }
    m_scratch = m_panelRows;
    expression->narrow(m_scratch, [this](int f) { return m_table.columnData(f); });
    return int(m_scratch.size());
}

} // namespace kestrel::scouting
