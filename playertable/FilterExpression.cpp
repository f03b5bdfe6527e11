/*
 * Turns a filter text into a tree of conditions and narrows a list of row numbers by it. tokenize
 * cuts the text into tokens with positions counted from 1. Parser builds the tree by recursive
 * descent (or over and, and over not, not over a single condition), checking each field name and
 * type against the given FieldDefs. It collects unknown names so that they are all reported
 * together. Every fault is thrown as a FilterError that carries a FilterFault and an English
 * message. Node::narrow then filters the rows in place, column by column, through a ColumnLookup;
 * Or and Not need the rows in ascending order, because they merge and subtract sorted lists.
 */
#include "FilterExpression.h"

#include "NameMatch.h"
#include "PlayerTable.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace kestrel {

namespace {

// The keywords and, or, not, like and matches are found case-insensitively among identifiers.
// Every comparison operator is the one kind Compare, with its Cmp held beside it.
enum class Tok { End, Ident, QuotedIdent, String, Number, Compare, LParen, RParen, Plus, Minus,
                 And, Or, Not, Like, Matches };
enum class Cmp { Le, Ge, Lt, Gt, Eq, Ne };

// The End token is always last. Its pos is the text's length plus one, so a fault "at the end"
// points just past the last character.
struct Token
{
    Tok kind = Tok::End;
    QString text;        // identifier, string value, or the operator as written
    qint64 number = 0;
    Cmp cmp = Cmp::Eq;
    int pos = 1;         // character position, from 1
};

using Reason = FilterFault::Reason;
using Expected = FilterFault::Expected;

// Every fault leaves the tokenizer and the parser through this throw, so neither returns a partial
// result.
[[noreturn]] void fail(FilterFault fault)
{
    throw FilterError(std::move(fault));
}

// Only the common parts are set here; callers fill field, fieldType, openedAt, after or
// unknownFields where the reason needs them.
FilterFault fault(Reason reason, int pos, Expected expected = Expected::Nothing, const QString &found = {})
{
    FilterFault f;
    f.reason = reason;
    f.position = pos;
    f.expected = expected;
    f.found = found;
    return f;
}

// A surrogate half is accepted, so a name may hold a character outside the Basic Multilingual
// Plane, both of its halves passing.
bool isIdentStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c.isSurrogate();
}

// Digits and combining marks are allowed after the first character. The number scanner also uses
// this to reject a number run straight into letters.
bool isIdentPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isSurrogate() || c.isMark();
}

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Scans once, left to right, and stops at the first bad character. For example, "CA >= 150" gives
// Ident at 1, Compare Ge at 4, Number 150 at 7 and End at 10.
std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (true) {
        while (i < n && s[i].isSpace())
            ++i;
        Token t;
        t.pos = int(i) + 1;
        if (i >= n) {
            out.push_back(t);
            return out;
        }
        const QChar c = s[i];
        // Example: 'O''Neil' yields the string O'Neil. The same doubling works for double quotes
        // in a quoted field name.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // '' (or "" in a quoted name) inside stands for one quote character
            const bool isString = c == QLatin1Char('\'');
            qsizetype j = i + 1;
            QString value;
            bool closed = false;
            while (j < n) {
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        value += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                value += s[j++];
            }
            // The fault points at the opening quote, not at the end of the text.
            if (!closed)
                fail(isString ? fault(Reason::UnclosedString, t.pos, Expected::ClosingQuote)
                              : fault(Reason::UnclosedName, t.pos, Expected::ClosingDoubleQuote));
            // An empty quoted name is rejected, but an empty string literal is allowed and
            // compares as an empty text.
            if (!isString && value.isEmpty())
                fail(fault(Reason::EmptyName, t.pos, Expected::FieldName));
            t.kind = isString ? Tok::String : Tok::QuotedIdent;
            t.text = value;
            i = j;
        } else if (c.isDigit() && c.unicode() < 128) {
            qsizetype j = i;
            qint64 v = 0;
            while (j < n && s[j].unicode() >= '0' && s[j].unicode() <= '9') {
                const int d = s[j].unicode() - '0';
                // This tests v * 10 + d > max without overflowing. For 9223372036854775808, v is
                // 922337203685477580 when d is 8, which is above (max - 8) / 10 =
                // 922337203685477579, so it fails.
                if (v > (std::numeric_limits<qint64>::max() - d) / 10)
                    fail(fault(Reason::NumberTooLarge, t.pos));
                v = v * 10 + d;
                ++j;
            }
            // "12abc" is rejected rather than split. The fault quotes the digits and the first
            // offending character: "12a".
            if (j < n && isIdentPart(s[j]))
                fail(fault(Reason::MalformedNumber, t.pos, Expected::Nothing, quoted(s.mid(i, j + 1 - i))));
            t.kind = Tok::Number;
            t.number = v;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (isIdentStart(c)) {
            qsizetype j = i + 1;
            while (j < n && isIdentPart(s[j]))
                ++j;
            t.text = s.mid(i, j - i);
            // A QuotedIdent never becomes a keyword, so a field named like a keyword can still be
            // written in double quotes.
            const QString lower = t.text.toLower();
            if (lower == QLatin1String("and"))
                t.kind = Tok::And;
            else if (lower == QLatin1String("or"))
                t.kind = Tok::Or;
            else if (lower == QLatin1String("not"))
                t.kind = Tok::Not;
            else if (lower == QLatin1String("like"))
                t.kind = Tok::Like;
            else if (lower == QLatin1String("matches"))
                t.kind = Tok::Matches;
            else
                t.kind = Tok::Ident;
            i = j;
        } else {
            // Two-character operators are tried before one-character ones, so "<=" is not read as
            // "<" followed by "=".
            auto two = [&](const char *op) {
                return i + 1 < n && s[i] == QLatin1Char(op[0]) && s[i + 1] == QLatin1Char(op[1]);
            };
            int len = 1;
            t.kind = Tok::Compare;
            if (two("<=")) {
                t.cmp = Cmp::Le;
                len = 2;
            } else if (two(">=")) {
                t.cmp = Cmp::Ge;
                len = 2;
            } else if (two("<>") || two("!=")) {
                t.cmp = Cmp::Ne;
                len = 2;
            } else if (c == QLatin1Char('<')) {
                t.cmp = Cmp::Lt;
            } else if (c == QLatin1Char('>')) {
                t.cmp = Cmp::Gt;
            } else if (c == QLatin1Char('=')) {
                t.cmp = Cmp::Eq;
            } else if (c == QLatin1Char('(')) {
                t.kind = Tok::LParen;
            } else if (c == QLatin1Char(')')) {
                t.kind = Tok::RParen;
            } else if (c == QLatin1Char('+')) {
                t.kind = Tok::Plus;
            } else if (c == QLatin1Char('-')) {
                t.kind = Tok::Minus;
            } else {
                // The character is shown between single quotes in the message.
                fail(fault(Reason::UnexpectedCharacter, t.pos, Expected::Nothing, QLatin1Char('\'') + c + QLatin1Char('\'')));
            }
            // Keeping the operator as written lets a MissingValue fault name it, for example
            // "missing value after \">=\"".
            t.text = s.mid(i, len);
            i += len;
        }
        out.push_back(t);
    }
}

// A like pattern: '%' is any run of characters, the empty run included; nothing else is a
// wildcard. Case-sensitive.
class LikePattern
{
public:
    // Example: "Ro%al%do" gives prefix "Ro", suffix "do" and one middle piece "al". "%%" splits
    // into three empty parts: the empty middle is skipped, so it matches all.
    explicit LikePattern(const QString &pattern)
    {
        const QStringList parts = pattern.split(QLatin1Char('%'));
        // With no '%' at all the whole pattern is compared for equality.
        if (parts.size() == 1) {
            m_exact = true;
            m_prefix = pattern;
            return;
        }
        m_prefix = parts.first();
        m_suffix = parts.last();
        for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
            if (!parts[i].isEmpty())
                m_middle.emplace_back(parts[i], Qt::CaseSensitive);
        }
        m_matchesAll = m_prefix.isEmpty() && m_suffix.isEmpty() && m_middle.empty();
    }

    bool matchesAll() const { return m_matchesAll; }

    // Checks the prefix and suffix, then finds the middle pieces left to right, each at its
    // earliest place after the previous one. Taking the earliest place is enough for fixed pieces.
    bool matches(QStringView s) const
    {
        if (m_exact)
            return s == m_prefix;
        const qsizetype size = s.size();
        // This keeps the prefix and suffix from overlapping. "ab%ba" against "aba" fails here,
        // although "aba" both starts with "ab" and ends with "ba".
        if (size < m_prefix.size() + m_suffix.size())
            return false;
        if (!m_prefix.isEmpty() && !s.startsWith(m_prefix))
            return false;
        if (!m_suffix.isEmpty() && !s.endsWith(m_suffix))
            return false;
        // Example: "Ronaldo" against "Ro%al%do": pos is 2 and end is 5. "al" is found at 3, and 3
        // + 2 = 5 does not pass end, so it matches.
        qsizetype pos = m_prefix.size();
        const qsizetype end = size - m_suffix.size();
        for (const QStringMatcher &m : m_middle) {
            const qsizetype at = m.indexIn(s, pos);
            // A piece that reaches into the suffix region does not count, even though indexIn
            // found it.
            if (at < 0 || at + m.pattern().size() > end)
                return false;
            pos = at + m.pattern().size();
        }
        return true;
    }

private:
    bool m_exact = false;
    bool m_matchesAll = false;
    QString m_prefix, m_suffix;
    std::vector<QStringMatcher> m_middle;
};

// Texts compare case-sensitively, in the order QStringView gives them.
template <typename T>
bool compareValues(Cmp op, const T &a, const T &b)
{
    switch (op) {
    case Cmp::Le: return a <= b;
    case Cmp::Ge: return a >= b;
    case Cmp::Lt: return a < b;
    case Cmp::Gt: return a > b;
    case Cmp::Eq: return a == b;
    case Cmp::Ne: return a != b;
    }
    return false;
}

// Keeps the rows whose value passes `keep`; a null value never passes.
template <typename Data, typename Keep>
void keepIf(std::vector<int> &rows, const Data &data, const quint8 *nulls, Keep keep)
{
    // Compacts the rows in place and keeps their order. Each row is written at out, and out moves
    // on only when the row is kept. Example: rows [2,5,7] with only 5 kept ends as [5].
    int *out = rows.data();
    const int *in = rows.data();
    const int *end = in + rows.size();
    // The choice of branch for nulls is made once, outside the loop, not per row.
    if (nulls) {
        for (; in != end; ++in) {
            const int r = *in;
            *out = r;
            out += (!nulls[r] && keep(data[r])) ? 1 : 0;
        }
    } else {
        for (; in != end; ++in) {
            const int r = *in;
            *out = r;
            out += keep(data[r]) ? 1 : 0;
        }
    }
    rows.resize(size_t(out - rows.data()));
}

// Values are widened to qint64 before comparing, so a byte column compared with 300 or -200 gets
// the true answer. A lambda is chosen per operator, so the loop holds no switch.
template <typename T>
void keepCompared(std::vector<int> &rows, const T *data, const quint8 *nulls, Cmp op, qint64 v)
{
    switch (op) {
    case Cmp::Le: keepIf(rows, data, nulls, [v](T x) { return qint64(x) <= v; }); break;
    case Cmp::Ge: keepIf(rows, data, nulls, [v](T x) { return qint64(x) >= v; }); break;
    case Cmp::Lt: keepIf(rows, data, nulls, [v](T x) { return qint64(x) < v; }); break;
    case Cmp::Gt: keepIf(rows, data, nulls, [v](T x) { return qint64(x) > v; }); break;
    case Cmp::Eq: keepIf(rows, data, nulls, [v](T x) { return qint64(x) == v; }); break;
    case Cmp::Ne: keepIf(rows, data, nulls, [v](T x) { return qint64(x) != v; }); break;
    }
}

// A text column read by row number, as keepIf reads an array.
struct TextColumn
{
    // It holds a reference, so it must not outlive the ColumnData it reads.
    const ColumnData &column;
    QStringView operator[](int row) const { return column.text(row); }
};

// Used where a condition passes every text, so only nulls need dropping.
void removeNulls(std::vector<int> &rows, const quint8 *nulls)
{
    if (!nulls)
        return;
    std::erase_if(rows, [nulls](int r) { return nulls[r] != 0; });
}

// The folded names of the text columns `matches` has read, kept for the next expression over the
// same table: the window's live count parses the expression anew at every key. Found by the
// column's storage; NameIndex::update re-checks every row's text, so a column that changed, or
// a new one where an old one was, is never answered from stale names.
class MatchedColumns
{
public:
    // The entry's own mutex serialises update and narrow when two filters read the same column at
    // once.
    struct Entry
    {
        const void *storage = nullptr;
        std::mutex mutex;
        NameIndex index;
    };

    // A most-recently-used list of at most four entries. A hit moves to the front; a miss evicts
    // the last one. An evicted entry still held by a caller stays alive through its shared_ptr.
    static std::shared_ptr<Entry> entryFor(const ColumnData &column)
    {
        static std::mutex mutex;
        static std::vector<std::shared_ptr<Entry>> entries;   // the most recently used first
        constexpr size_t kKept = 4;
        // This lock guards only the list. The entry's index is guarded by its own mutex, which
        // keepMatched takes.
        const std::lock_guard lock(mutex);
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const auto &e) { return e->storage == column.textStorage(); });
        std::shared_ptr<Entry> entry;
        if (it != entries.end()) {
            entry = *it;
            entries.erase(it);
        } else {
            entry = std::make_shared<Entry>();
            entry->storage = column.textStorage();
            if (entries.size() >= kKept)
                entries.pop_back();
        }
        entries.insert(entries.begin(), entry);
        return entry;
    }
};

// Keeps the rows whose text matches the query by the name matcher (or, `negated`, does not);
// a null text is never kept.
void keepMatched(std::vector<int> &rows, const ColumnData &column, const NameQuery &query, bool negated)
{
    // The index is brought up to date for these rows before narrowing, and narrow keeps the
    // matching rows unless the condition is negated.
    const std::shared_ptr<MatchedColumns::Entry> entry = MatchedColumns::entryFor(column);
    const std::lock_guard lock(entry->mutex);
    entry->index.update(column, rows);
    entry->index.narrow(rows, query, !negated);
}

// Both lists must be ascending. The reserve assumes `some` is no larger than `all`, which holds
// when `some` was narrowed from a copy of `all`.
std::vector<int> without(const std::vector<int> &all, const std::vector<int> &some)
{
    std::vector<int> rest;
    rest.reserve(all.size() - some.size());
    std::set_difference(all.begin(), all.end(), some.begin(), some.end(),
                        std::back_inserter(rest));
    return rest;
}

} // namespace

// One condition or connective. A leaf's field indexes the FieldDefs given to parse. And and Or
// hold two or more children, and Not holds exactly one. A returned tree never holds field -1,
// because parseAll throws whenever a name was unknown.
struct FilterExpression::Node
{
    enum class Kind { IntCompare, TextCompare, Like, Matches, And, Or, Not };
    Kind kind = Kind::And;
    int field = -1;
    Cmp cmp = Cmp::Eq;
    qint64 number = 0;
    QString text;
    std::unique_ptr<LikePattern> like;
    std::unique_ptr<NameQuery> query;   // matches
    bool negated = false;   // "not like", "not matches"
    std::vector<std::unique_ptr<Node>> children;

    // Lists the fields that narrow would read, in tree order, duplicates possible, so a lazy table
    // can build just those columns first.
    void fieldsRead(std::vector<int> &out, const ColumnLookup &columns) const
    {
        switch (kind) {
        case Kind::IntCompare:
        case Kind::TextCompare:
            out.push_back(field);
            return;
        case Kind::Like:
        case Kind::Matches:
            // This mirrors narrow: a negated match-all reads nothing, and a plain one reads the
            // column only to drop its nulls.
            if (!matchesAll() || (!negated && columns.mayHoldNull(field)))
                out.push_back(field);
            return;
        case Kind::And:
        case Kind::Or:
        case Kind::Not:
            for (const auto &c : children)
                c->fieldsRead(out, columns);
            return;
        }
    }

    // A like '%' or matches '': every text passes.
    bool matchesAll() const { return kind == Kind::Like ? like->matchesAll() : query->isEmpty(); }

    // rows must be ascending and free of duplicates; each step keeps them so.
    void narrow(std::vector<int> &rows, const ColumnLookup &columns) const
    {
        switch (kind) {
        case Kind::IntCompare: {
            const ColumnData col = columns.column(field);
            // Only Integer and Byte fields reach an IntCompare, because the parser rejects a
            // number against any other type.
            if (col.type == FieldType::Byte)
                keepCompared(rows, col.bytes, col.nulls, cmp, number);
            else
                keepCompared(rows, col.ints, col.nulls, cmp, number);
            return;
        }
        case Kind::TextCompare: {
            const ColumnData col = columns.column(field);
            const QStringView value(text);
            const Cmp op = cmp;
            // A null text is dropped for every operator, "<>" included.
            keepIf(rows, TextColumn{col}, col.nulls,
                   [op, value](QStringView s) { return compareValues(op, s, value); });
            return;
        }
        case Kind::Like:
        case Kind::Matches: {
            if (matchesAll()) {
                // '%' alone (or '%%', or matches ''): every text passes, nulls don't; "not like"
                // keeps none. A column that holds no null is not read at all.
                if (negated)
                    rows.clear();
                else if (columns.mayHoldNull(field))
                    removeNulls(rows, columns.column(field).nulls);
                return;
            }
            const ColumnData col = columns.column(field);
            if (kind == Kind::Matches) {
                keepMatched(rows, col, *query, negated);
                return;
            }
            const LikePattern &p = *like;
            if (negated)
                keepIf(rows, TextColumn{col}, col.nulls, [&p](QStringView s) { return !p.matches(s); });
            else
                keepIf(rows, TextColumn{col}, col.nulls, [&p](QStringView s) { return p.matches(s); });
            return;
        }
        case Kind::And:
            // Each child narrows what the previous ones left. The loop stops as soon as nothing is
            // left, so later columns are not read.
            for (const auto &c : children) {
                if (rows.empty())
                    return;
                c->narrow(rows, columns);
            }
            return;
        case Kind::Or: {
            // Each child sees only the rows no earlier child kept, and the hits are merged in
            // order. Example: rows [1,2,3,4]; the first child keeps [2], the second, given
            // [1,3,4], keeps [1,4]; the result is [1,2,4].
            std::vector<int> passed;
            std::vector<int> rest = rows;
            for (const auto &c : children) {
                if (rest.empty())
                    break;
                std::vector<int> hit = rest;
                c->narrow(hit, columns);
                if (hit.empty())
                    continue;
                rest = without(rest, hit);
                std::vector<int> merged;
                merged.reserve(passed.size() + hit.size());
                std::merge(passed.begin(), passed.end(), hit.begin(), hit.end(),
                           std::back_inserter(merged));
                passed.swap(merged);
            }
            rows.swap(passed);
            return;
        }
        case Kind::Not: {
            // The complement within rows. A leaf drops null rows, so "not CA > 100" keeps the rows
            // whose CA is null.
            std::vector<int> hit = rows;
            children.front()->narrow(hit, columns);
            rows = without(rows, hit);
            return;
        }
        }
    }
};

namespace {

using Node = FilterExpression::Node;

// An exact match wins; otherwise the first case-insensitive match is taken. The result is -1 when
// neither is found.
int lookUpField(const QString &name, std::span<const FieldDef> fields)
{
    const int count = int(fields.size());
    for (int i = 0; i < count; ++i) {
        if (fields[i].name == name)
            return i;
    }
    // Field names are unique without regard to case, so a differently cased name is unambiguous
    for (int i = 0; i < count; ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The article is part of the text because the messages insert it directly ("is a byte field").
QString typeName(FieldType type)
{
    switch (type) {
    case FieldType::Integer: return QStringLiteral("an integer");
    case FieldType::Byte: return QStringLiteral("a byte");
    case FieldType::Text: return QStringLiteral("a text");
    case FieldType::DateTime: return QStringLiteral("a date");
    }
    return {};
}

// The English wording of one fault, without the position.
QString englishReason(const FilterFault &f)
{
    // An empty found is the End token, named in words.
    const QString found = f.found.isEmpty() ? QStringLiteral("the end of the expression") : f.found;
    switch (f.reason) {
    case Reason::UnclosedString: return QStringLiteral("unclosed string literal (no closing ')");
    case Reason::UnclosedName: return QStringLiteral("unclosed field name (no closing \")");
    case Reason::EmptyName: return QStringLiteral("empty field name");
    case Reason::NumberTooLarge: return QStringLiteral("number too large");
    case Reason::MalformedNumber: return QStringLiteral("malformed number %1").arg(f.found);
    case Reason::UnexpectedCharacter: return QStringLiteral("unexpected character %1").arg(f.found);
    case Reason::ExtraAfterCondition: return QStringLiteral("unexpected %1 after a complete condition").arg(f.found);
    case Reason::TooDeep:
        return QStringLiteral("parentheses and \"not\" nested more than %1 deep").arg(kMaxFilterNesting);
    case Reason::UnclosedParenthesis:
        return QStringLiteral("expected ')' to close the '(' at position %1, found %2").arg(f.openedAt).arg(found);
    case Reason::MissingCondition: return QStringLiteral("missing condition at the end of the expression");
    case Reason::ExpectedFieldName: return QStringLiteral("expected a field name, found %1").arg(found);
    case Reason::UnknownField: return QStringLiteral("unknown field %1").arg(quoted(f.field));
    case Reason::MissingPattern: return QStringLiteral("missing quoted pattern after like, found %1").arg(found);
    case Reason::LikeNeedsText:
        return QStringLiteral("like needs a text field, but %1 is %2 field").arg(quoted(f.field), typeName(f.fieldType));
    case Reason::ExpectedOperator:
        return QStringLiteral("expected a comparison operator or like or matches after %1, found %2").arg(quoted(f.field), found);
    case Reason::MissingNumber: return QStringLiteral("missing number after the sign, found %1").arg(found);
    case Reason::NumberForNonNumber:
        return QStringLiteral("%1 is %2 field and cannot be compared with a number").arg(quoted(f.field), typeName(f.fieldType));
    case Reason::TextForNonText:
        return QStringLiteral("%1 is %2 field and cannot be compared with a text").arg(quoted(f.field), typeName(f.fieldType));
    case Reason::MissingValue: return QStringLiteral("missing value after \"%1\", found %2").arg(f.after, found);
    }
    return {};
}

// The grammar: or is and joined by "or", and is not joined by "and", not is "not" not or a
// primary, and a primary is a parenthesised or, or a field followed by an operator and a value. So
// and binds tighter than or.
class Parser
{
public:
    Parser(std::vector<Token> tokens, std::span<const FieldDef> fields)
        : m_tokens(std::move(tokens)), m_fields(fields) {}

    // Parses the whole text. A fault is reported where it is, except that every unknown field
    // before it (or in the whole text when nothing else is wrong) is reported instead, all at once.
    std::unique_ptr<Node> parseAll()
    {
        // Example: "Nmae = 'x' and" first fails with MissingCondition at the end. The catch then
        // replaces that fault with UnknownField for "Nmae" at position 1.
        std::unique_ptr<Node> root;
        try {
            root = parseOr();
            if (peek().kind != Tok::End) {
                const Token &t = peek();
                fail(fault(Reason::ExtraAfterCondition, t.pos, Expected::AndOrEnd, describe(t)));
            }
        } catch (const FilterError &) {
            failWithUnknownFields();
            throw;
        }
        failWithUnknownFields();
        return root;
    }

private:
    const Token &peek() const { return m_tokens[m_at]; }
    // Never moves past the End token, so taking at the end keeps returning End.
    const Token &take() { return m_tokens[m_at < m_tokens.size() - 1 ? m_at++ : m_at]; }

    // The token as written, quoted; empty for the end.
    static QString describe(const Token &t)
    {
        if (t.kind == Tok::End)
            return {};
        if (t.kind == Tok::String)
            return QLatin1Char('\'') + t.text + QLatin1Char('\'');
        return quoted(t.text);
    }

    // The first unknown name gives the fault's position and field; the whole list goes with it.
    void failWithUnknownFields()
    {
        if (m_unknown.empty())
            return;
        FilterFault f = fault(Reason::UnknownField, m_unknown.front().position, Expected::FieldName);
        f.field = m_unknown.front().name;
        f.unknownFields = std::move(m_unknown);
        fail(std::move(f));
    }

    // A lone operand is returned unwrapped. "a and b and c" becomes one And node with three
    // children, not a nested pair.
    std::unique_ptr<Node> parseChain(Tok joiner, Node::Kind kind,
                                      std::unique_ptr<Node> (Parser::*operand)())
    {
        auto first = (this->*operand)();
        if (peek().kind != joiner)
            return first;
        auto chain = std::make_unique<Node>();
        chain->kind = kind;
        chain->children.push_back(std::move(first));
        while (peek().kind == joiner) {
            take();
            chain->children.push_back((this->*operand)());
        }
        return chain;
    }

    std::unique_ptr<Node> parseOr() { return parseChain(Tok::Or, Node::Kind::Or, &Parser::parseAnd); }
    std::unique_ptr<Node> parseAnd() { return parseChain(Tok::And, Node::Kind::And, &Parser::parseNot); }

    // Counts one nesting level while it lives. Every parenthesis and every `not` is one level of
    // recursion in the parser, the evaluator and the tree's destructor: a text nested deeper than
    // any real filter gets a FilterError instead of overflowing the stack (a command-line filter
    // can hold 100,000 parentheses).
    class Level
    {
    public:
        // The level is counted before the nested parse, so the fault is thrown on entering the
        // level that would exceed kMaxFilterNesting.
        Level(Parser &parser, int pos) : m_parser(parser)
        {
            if (++m_parser.m_depth > kMaxFilterNesting)
                fail(fault(Reason::TooDeep, pos));
        }
        ~Level() { --m_parser.m_depth; }
        Level(const Level &) = delete;
        Level &operator=(const Level &) = delete;

    private:
        Parser &m_parser;
    };

    // "not not x" gives two nested Not nodes, each one level deep.
    std::unique_ptr<Node> parseNot()
    {
        if (peek().kind != Tok::Not)
            return parsePrimary();
        const Level level(*this, take().pos);
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Not;
        node->children.push_back(parseNot());
        return node;
    }

    [[noreturn]] static void failOnType(Reason reason, const FieldDef &def, int pos)
    {
        FilterFault f = fault(reason, pos);
        f.field = def.name;
        f.fieldType = def.type;
        fail(std::move(f));
    }

    std::unique_ptr<Node> parsePrimary()
    {
        const Token t = take();
        if (t.kind == Tok::LParen) {
            const Level level(*this, t.pos);
            auto inner = parseOr();
            // The fault points at the token found in place of ')', and openedAt points at the '('
            // it should close.
            if (peek().kind != Tok::RParen) {
                FilterFault f = fault(Reason::UnclosedParenthesis, peek().pos, Expected::ClosingParenthesis,
                                      describe(peek()));
                f.openedAt = t.pos;
                fail(std::move(f));
            }
            take();
            return inner;
        }
        if (t.kind == Tok::End)
            fail(fault(Reason::MissingCondition, t.pos, Expected::Condition));
        if (t.kind != Tok::Ident && t.kind != Tok::QuotedIdent)
            fail(fault(Reason::ExpectedFieldName, t.pos, Expected::FieldName, describe(t)));

        const int field = lookUpField(t.text, m_fields);
        if (field < 0) {
            // Noted, and the parse goes on to find the other unknown names.
            m_unknown.push_back({t.text, t.pos, closestFieldNames(t.text, m_fields)});
        }
        static const FieldDef kUnknown{QString(), FieldType::Integer, 0, false};
        const FieldDef &def = field < 0 ? kUnknown : m_fields[size_t(field)];
        const bool known = field >= 0;

        auto node = std::make_unique<Node>();
        node->field = field;
        const Token op = take();
        // A Not after a field counts only before like or matches. Anything else falls through to
        // the ExpectedOperator fault below.
        if (op.kind == Tok::Like || (op.kind == Tok::Not && peek().kind == Tok::Like)) {
            if (op.kind == Tok::Not) {
                node->negated = true;
                take();
            }
            const Token pattern = take();
            if (pattern.kind != Tok::String)
                fail(fault(Reason::MissingPattern, pattern.pos, Expected::Pattern, describe(pattern)));
            // The pattern's syntax is checked before the field's type, and the type fault points
            // at the field name.
            if (known && def.type != FieldType::Text)
                failOnType(Reason::LikeNeedsText, def, t.pos);
            node->kind = Node::Kind::Like;
            node->like = std::make_unique<LikePattern>(pattern.text);
            return node;
        }
        if (op.kind == Tok::Matches || (op.kind == Tok::Not && peek().kind == Tok::Matches)) {
            if (op.kind == Tok::Not) {
                node->negated = true;
                take();
            }
            const Token text = take();
            if (text.kind != Tok::String) {
                FilterFault f = fault(Reason::MissingValue, text.pos, Expected::Pattern, describe(text));
                f.after = QStringLiteral("matches");
                fail(std::move(f));
            }
            if (known && def.type != FieldType::Text)
                failOnType(Reason::TextForNonText, def, t.pos);
            node->kind = Node::Kind::Matches;
            node->query = std::make_unique<NameQuery>(text.text);
            return node;
        }
        if (op.kind != Tok::Compare) {
            FilterFault f = fault(Reason::ExpectedOperator, op.pos, Expected::Operator, describe(op));
            f.field = t.text;
            fail(std::move(f));
        }
        node->cmp = op.cmp;

        Token value = take();
        bool negative = false;
        // One optional sign token may stand before a number, with space allowed between them, as
        // in "CA > - 5".
        if (value.kind == Tok::Plus || value.kind == Tok::Minus) {
            negative = value.kind == Tok::Minus;
            value = take();
            if (value.kind != Tok::Number)
                fail(fault(Reason::MissingNumber, value.pos, Expected::Number, describe(value)));
        }
        if (value.kind == Tok::Number) {
            if (known && def.type != FieldType::Integer && def.type != FieldType::Byte)
                failOnType(Reason::NumberForNonNumber, def, t.pos);
            node->kind = Node::Kind::IntCompare;
            // The number is at most the qint64 maximum, so negating it cannot overflow.
            node->number = negative ? -value.number : value.number;
            return node;
        }
        if (value.kind == Tok::String) {
            if (known && def.type != FieldType::Text)
                failOnType(Reason::TextForNonText, def, t.pos);
            node->kind = Node::Kind::TextCompare;
            node->text = value.text;
            return node;
        }
        // Reached for anything else after the operator, such as another field name or the end. The
        // message names the operator as written.
        FilterFault f = fault(Reason::MissingValue, value.pos, Expected::Value, describe(value));
        f.after = op.text;
        fail(std::move(f));
    }

    std::vector<Token> m_tokens;
    std::span<const FieldDef> m_fields;
    size_t m_at = 0;
    int m_depth = 0;
    // Unknown names in the order they appear, each with its closest known names.
    std::vector<FilterFault::UnknownName> m_unknown;
};

} // namespace

QString englishExpected(FilterFault::Expected expected)
{
    switch (expected) {
    case Expected::Nothing: return {};
    case Expected::FieldName: return QStringLiteral("a field name");
    case Expected::Operator: return QStringLiteral("a comparison operator or like or matches");
    case Expected::Value: return QStringLiteral("value");
    case Expected::Number: return QStringLiteral("number after the sign");
    case Expected::Pattern: return QStringLiteral("quoted pattern");
    case Expected::ClosingParenthesis: return QStringLiteral("')'");
    case Expected::AndOrEnd: return QStringLiteral("and, or or the end");
    case Expected::ClosingQuote: return QStringLiteral("a closing '");
    case Expected::ClosingDoubleQuote: return QStringLiteral("a closing \"");
    case Expected::Condition: return QStringLiteral("condition");
    }
    return {};
}

// Several unknown fields are listed together, for example: unknown fields "Nmae" at position 1,
// "Clbu" at position 20. Every other fault gives its reason and its position.
QString englishMessage(const FilterFault &fault)
{
    QString message = QStringLiteral("Filter expression: ");
    if (fault.reason == Reason::UnknownField && fault.unknownFields.size() > 1) {
        QStringList each;
        for (const FilterFault::UnknownName &u : fault.unknownFields)
            each << QStringLiteral("%1 at position %2").arg(quoted(u.name)).arg(u.position);
        return message + QStringLiteral("unknown fields ") + each.join(QStringLiteral(", "));
    }
    return message + QStringLiteral("%1 at position %2").arg(englishReason(fault)).arg(fault.position);
}

// The message is built once for what(); the fault itself is shared, so copies of the error are
// cheap.
FilterError::FilterError(FilterFault fault)
    : TableError(englishMessage(fault).toStdString()), m_fault(std::make_shared<FilterFault>(std::move(fault)))
{
}

FilterExpression::FilterExpression() = default;
FilterExpression::~FilterExpression() = default;

std::unique_ptr<FilterExpression> FilterExpression::parse(const QString &text)
{
    return parse(text, playerFields());
}

std::unique_ptr<FilterExpression> FilterExpression::parse(const QString &text,
                                                          std::span<const FieldDef> fields)
{
    std::unique_ptr<FilterExpression> e(new FilterExpression);
    // A blank text gives an expression with no root, which reads no field and keeps every row.
    if (text.trimmed().isEmpty())
        return e;
    Parser parser(tokenize(text), fields);
    e->m_root = parser.parseAll();
    return e;
}

std::vector<int> FilterExpression::fieldsRead(const ColumnLookup &columns) const
{
    std::vector<int> fields;
    if (m_root)
        m_root->fieldsRead(fields, columns);
    return fields;
}

// rows must be ascending; the kept rows stay in that order.
void FilterExpression::narrow(std::vector<int> &rows, const ColumnLookup &columns) const
{
    if (m_root)
        m_root->narrow(rows, columns);
}

} // namespace kestrel
