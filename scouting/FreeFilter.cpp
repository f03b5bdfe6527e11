/*
 * Supports the free-text filter that sits beside the panel filter: joining the two expressions,
 * checking an expression and explaining its fault in Chinese, completing a field name at the
 * cursor, listing example filters, and counting matching rows. FilterCounter works out the rows
 * the panel expression lets through once, in its constructor; count() then narrows a copy of those
 * rows for each free expression, so repeated counts while the user types do not run the panel
 * filter again.
 */
#include "FreeFilter.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace kestrel::scouting {

QString combineFilters(const QString &panel, const QString &free)
{
    // A blank side leaves the other as it is; otherwise the free text is parenthesised so its own
    // or cannot bind with the panel's conditions: "CA > 100" and "A or B" give "CA > 100 and (A or
    // B)".
    if (free.trimmed().isEmpty())
        return panel;
    if (panel.trimmed().isEmpty())
        return free;
    return panel + QStringLiteral(" and (") + free + u')';
}

FilterCheck checkFilter(const QString &expression)
{
    return checkFilter(expression, playerFields());
}

FilterCheck checkFilter(const QString &expression, std::span<const FieldDef> fields)
{
    FilterCheck check;
    try {
        // The parse is run only to see whether it throws; its result is discarded, and a
        // successful parse leaves the check as constructed.
        FilterExpression::parse(expression, fields);
    } catch (const FilterError &e) {
        check.ok = false;
        check.fault = e.fault();
        check.position = check.fault.position;
        check.expected = englishExpected(check.fault.expected);
        check.message = e.message();
    }
    return check;
}

namespace {

QString typeZh(FieldType type)
{
    switch (type) {
    case FieldType::Integer: return QStringLiteral("整数");
    case FieldType::Byte: return QStringLiteral("字节");
    case FieldType::Text: return QStringLiteral("文本");
    case FieldType::DateTime: return QStringLiteral("日期");
    }
    return {};
}

QString expectedZh(FilterFault::Expected expected)
{
    using E = FilterFault::Expected;
    switch (expected) {
    case E::Nothing: return {};
    case E::FieldName: return QStringLiteral("字段名");
    case E::Operator: return QStringLiteral("比较运算符 (= <> < > <= >=)、like 或 matches");
    case E::Value: return QStringLiteral("值");
    case E::Number: return QStringLiteral("符号后的数字");
    case E::Pattern: return QStringLiteral("带引号的模式 '…'");
    case E::ClosingParenthesis: return QStringLiteral("')'");
    case E::AndOrEnd: return QStringLiteral("and、or 或结束");
    case E::ClosingQuote: return QStringLiteral("结束的单引号 '");
    case E::ClosingDoubleQuote: return QStringLiteral("结束的双引号 \"");
    case E::Condition: return QStringLiteral("条件");
    }
    return {};
}

QString unknownZh(const FilterFault::UnknownName &u)
{
    QString text = QStringLiteral("第 %1 个字符：未知字段 %2").arg(u.position).arg(u.name);
    if (!u.closest.isEmpty())
        text += QStringLiteral("（相近：%1）").arg(u.closest.join(QStringLiteral("、")));
    return text;
}

} // namespace

QString filterFaultText(const FilterFault &f)
{
    using R = FilterFault::Reason;
    // An unknown-field fault that lists names reports each one with its position and closest
    // matches, joined by "；", in place of a single reason.
    if (f.reason == R::UnknownField && !f.unknownFields.empty()) {
        QStringList each;
        for (const FilterFault::UnknownName &u : f.unknownFields)
            each << unknownZh(u);
        return each.join(QStringLiteral("；"));
    }
    // An empty found token means the parse ran off the end, shown as "表达式结尾".
    const QString found = f.found.isEmpty() ? QStringLiteral("表达式结尾") : f.found;
    QString reason;
    switch (f.reason) {
    case R::UnclosedString: reason = QStringLiteral("文本缺少结束的单引号 '"); break;
    case R::UnclosedName: reason = QStringLiteral("字段名缺少结束的双引号 \""); break;
    case R::EmptyName: reason = QStringLiteral("字段名为空"); break;
    case R::NumberTooLarge: reason = QStringLiteral("数字太大"); break;
    case R::MalformedNumber: reason = QStringLiteral("数字 %1 的写法有误").arg(f.found); break;
    case R::UnexpectedCharacter: reason = QStringLiteral("无法识别的字符 %1").arg(f.found); break;
    case R::ExtraAfterCondition: reason = QStringLiteral("条件已完整，多出 %1").arg(f.found); break;
    case R::TooDeep: reason = QStringLiteral("括号和 not 嵌套超过 %1 层").arg(kMaxFilterNesting); break;
    case R::UnclosedParenthesis:
        reason = QStringLiteral("缺少与第 %1 个字符的 '(' 配对的 ')'，此处是 %2").arg(f.openedAt).arg(found);
        break;
    case R::MissingCondition: reason = QStringLiteral("末尾缺少条件"); break;
    case R::ExpectedFieldName: reason = QStringLiteral("此处是 %1").arg(found); break;
    case R::UnknownField: reason = QStringLiteral("未知字段 %1").arg(f.field); break;
    case R::MissingPattern: reason = QStringLiteral("like 后缺少带引号的模式，此处是 %1").arg(found); break;
    case R::LikeNeedsText:
        reason = QStringLiteral("like 只用于文本字段，%1 是%2字段").arg(f.field, typeZh(f.fieldType));
        break;
    case R::ExpectedOperator: reason = QStringLiteral("%1 后面是 %2").arg(f.field, found); break;
    case R::MissingNumber: reason = QStringLiteral("符号后缺少数字，此处是 %1").arg(found); break;
    case R::NumberForNonNumber:
        reason = QStringLiteral("%1 是%2字段，不能与数字比较").arg(f.field, typeZh(f.fieldType));
        break;
    case R::TextForNonText:
        reason = QStringLiteral("%1 是%2字段，不能与文本比较").arg(f.field, typeZh(f.fieldType));
        break;
    case R::MissingValue: reason = QStringLiteral("\"%1\" 后缺少值，此处是 %2").arg(f.after, found); break;
    }
    QString text = QStringLiteral("第 %1 个字符：%2").arg(f.position).arg(reason);
    // The expected hint is added only when there is one, and never for an unknown field, whose
    // text already names it.
    if (const QString expected = expectedZh(f.expected); !expected.isEmpty() && f.reason != R::UnknownField)
        text += QStringLiteral("（应为：%1）").arg(expected);
    return text;
}

Completion completeField(const QString &text, int cursor)
{
    Completion c;
    // The cursor is clamped into the text; the word before it runs back over letters, digits,
    // underscores, marks and surrogate halves.
    cursor = std::clamp(cursor, 0, int(text.size()));
    int start = cursor;
    auto isWord = [](QChar ch) { return ch.isLetterOrNumber() || ch == u'_' || ch.isSurrogate() || ch.isMark(); };
    while (start > 0 && isWord(text[start - 1]))
        --start;
    // No completion when nothing word-like precedes the cursor or when the cursor sits inside a
    // word. For "CA > 1 and Ag" with the cursor at the end, start is 11 and prefix "Ag", offering
    // every field name starting with it case-insensitively except one equal to the prefix exactly.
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
        // Sorted so the rows are in ascending order, as the full-table path below produces them.
        m_panelRows = table.records();
        std::sort(m_panelRows.begin(), m_panelRows.end());
        return;
    }
    m_panelRows.resize(size_t(table.rowCount()));
    std::iota(m_panelRows.begin(), m_panelRows.end(), 0);
    try {
        // Narrowing keeps only the rows the panel expression matches.
        FilterExpression::parse(panelExpression)->narrow(m_panelRows, m_table.columnLookup());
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
        // -1 marks a free text that does not parse, apart from a valid filter that matches 0 rows.
        return -1;
    }
    // Each count starts from a fresh copy of the panel rows, so one free expression's narrowing
    // never carries into the next.
    m_scratch = m_panelRows;
    expression->narrow(m_scratch, m_table.columnLookup());
    return int(m_scratch.size());
}

} // namespace kestrel::scouting
