// Every ready example of the free filter and every filter example of README.md and docs/ against
// the demo save (and the demo pair for the progress fields): each finds somebody, each of its
// clauses matters (without a clause of an `and` more players pass, without one of an `or`
// fewer), and each ready example's label says what its expression filters.
#include "SaveGen.h"
#include "Progress.h"
#include "playertable/FilterExpression.h"
#include "playertable/LoadPath.h"
#include "playertable/PanelFilter.h"
#include "progress/ProgressTable.h"
#include "scouting/FreeFilter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <numeric>
#include <span>

using namespace kestrel;
using namespace Qt::StringLiterals;
namespace sg = kestrel::savegen;

namespace {

// The parts of `text` joined by `op` ("and" or "or") outside quotes and parentheses.
QStringList splitAt(const QString &text, const QString &op)
{
    QStringList parts;
    int depth = 0, start = 0;
    QChar quote;
    const QString word = u' ' + op + u' ';
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (depth == 0 && QStringView(text).mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0) {
            parts << text.mid(start, i - start).trimmed();
            start = i + int(word.size());
            i = start - 1;
        }
    }
    parts << text.mid(start).trimmed();
    return parts;
}

// The expression with one clause left out, for every clause at every depth (a clause inside
// `not` counts as part of it), and whether that lets more players pass (a clause of an `and`)
// or fewer (of an `or`).
struct Variant
{
    QString text;
    bool wider;
};
std::vector<Variant> withoutOneClause(const QString &expression)
{
    const QString text = expression.trimmed();
    for (const auto &[op, wider] : {std::pair{u"or"_s, false}, std::pair{u"and"_s, true}}) {
        const QStringList parts = splitAt(text, op);
        if (parts.size() < 2)
            continue;
        std::vector<Variant> out;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QStringList rest = parts;
            rest.removeAt(i);
            out.push_back({rest.join(u' ' + op + u' '), wider});
            for (const Variant &inner : withoutOneClause(parts[i])) {
                QStringList changed = parts;
                changed[i] = inner.text;
                out.push_back({changed.join(u' ' + op + u' '), inner.wider});
            }
        }
        return out;
    }
    // Not split at the top: parentheses round the whole text.
    if (text.startsWith(u'(') && text.endsWith(u')')) {
        std::vector<Variant> out;
        for (const Variant &inner : withoutOneClause(text.mid(1, text.size() - 2)))
            out.push_back({u'(' + inner.text + u')', inner.wider});
        return out;
    }
    return {};
}

int count(const PlayerTable &table, std::span<const FieldDef> fields, const QString &expression)
{
    std::vector<int> rows(size_t(table.rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    FilterExpression::parse(expression, fields)->narrow(rows, [&](int f) { return table.columnData(f); });
    return int(rows.size());
}

bool parses(const QString &expression, std::span<const FieldDef> fields)
{
    try {
        FilterExpression::parse(expression, fields);
        return true;
    } catch (const FilterError &) {
        return false;
    }
}

bool isFieldName(const QString &name)
{
    auto in = [&](std::span<const FieldDef> fields) {
        return std::any_of(fields.begin(), fields.end(),
                           [&](const FieldDef &f) { return f.name.compare(name, Qt::CaseInsensitive) == 0; });
    };
    return in(playerFields()) || in(progress::progressFields());
}

struct DocExample
{
    QString where, expression;
    bool progress;
};

// The filter examples of README.md and docs/*.md: every --filter of a command line that is not
// shown as an error, and every inline code span that is a condition on a field.
std::vector<DocExample> docExamples()
{
    QStringList files{u"README.md"_s};
    for (const QString &f : QDir(QStringLiteral(KESTREL_SOURCE_DIR "/docs")).entryList({u"*.md"_s}, QDir::Files))
        files << u"docs/"_s + f;
    std::vector<DocExample> out;
    auto add = [&](const QString &where, const QString &expression, bool progress) {
        for (const DocExample &e : out)
            if (e.expression == expression && e.progress == progress)
                return;
        out.push_back({where, expression, progress});
    };
    static const QRegularExpression commandLine(
        u"kestrel-cli (players|progress) [^\\n]*?--filter \"([^\"]+)\"([^\\n]*)"_s);
    static const QRegularExpression fence(u"```.*?```"_s, QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression span(u"`([^`]+)`"_s);
    static const QRegularExpression condition(
        u"^(?:not\\s*\\(\\s*)?\"?([\\w]+)\"?\\s*(?:<>|!=|<=|>=|=|<|>|like\\b|not\\s+like\\b)"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    for (const QString &file : files) {
        QFile f(QStringLiteral(KESTREL_SOURCE_DIR "/") + file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        for (auto it = commandLine.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.captured(2) != u"EXPR"_s && !m.captured(3).contains(u"exit 2"_s))
                add(file, m.captured(2), m.captured(1) == u"progress"_s);
        }
        QString prose = text;
        prose.remove(fence);
        for (auto it = span.globalMatch(prose); it.hasNext();) {
            QString code = it.next().captured(1).simplified();
            if (code.size() > 2 && code.startsWith(u'"') && code.endsWith(u'"') && code.count(u'"') == 2)
                code = code.mid(1, code.size() - 2);   // a shell argument
            const QRegularExpressionMatch m = condition.match(code);
            if (!m.hasMatch() || !isFieldName(m.captured(1)) || code.contains(u'…'))
                continue;   // an operator, a placeholder, a command-line option
            const bool player = parses(code, playerFields());
            EXPECT_TRUE(player || parses(code, progress::progressFields())) << file.toStdString() << ": " << code.toStdString();
            add(file, code, !player);
        }
    }
    return out;
}

class Examples : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunLog log([] { return 0u; });
        SaveData earlierData, laterData;
        demo = new PlayerTable;
        const QByteArray earlier = sg::writeSave(sg::demoRecipe());
        loadPlayersFromBytes(earlier, earlierData, *demo, log);
        PlayerTable later;
        loadPlayersFromBytes(sg::writeSave(sg::progressRecipe(sg::recipeFromBytes(earlier), 1)), laterData, later, log);
        pair = progress::buildProgress(*demo, earlierData.gameDate, later, laterData.gameDate).table.release();
    }
    static void TearDownTestSuite()
    {
        delete demo;
        delete pair;
        demo = pair = nullptr;
    }

    // Counts the expression and every one-clause-short variant of it.
    static void expectEveryClauseNarrows(const std::function<int(const QString &)> &rows, const QString &expression)
    {
        SCOPED_TRACE(expression.toStdString());
        const int all = rows(expression);
        EXPECT_GE(all, 1) << "finds nobody";
        const std::vector<Variant> variants = withoutOneClause(expression);
        for (const Variant &v : variants) {
            const int n = rows(v.text);
            if (v.wider)
                EXPECT_GT(n, all) << "without a clause of an `and`: " << v.text.toStdString();
            else
                EXPECT_LT(n, all) << "without a clause of an `or`: " << v.text.toStdString();
        }
        // A single condition narrows the whole table.
        if (variants.empty())
            EXPECT_GT(rows(QString()), all);
    }

    static inline PlayerTable *demo = nullptr;
    static inline PlayerTable *pair = nullptr;
};

TEST(ExampleClauses, OneLeftOutAtEveryDepth)
{
    auto texts = [](const QString &e) {
        QStringList t;
        for (const Variant &v : withoutOneClause(e))
            t << (v.wider ? u"+ "_s : u"- "_s) + v.text;
        return t;
    };
    EXPECT_EQ(texts(u"A = 1 and B like '% and %' AND C = 2"_s),
              (QStringList{u"+ B like '% and %' and C = 2"_s, u"+ A = 1 and C = 2"_s, u"+ A = 1 and B like '% and %'"_s}));
    EXPECT_EQ(texts(u"GK >= 18 or (DC >= 18 and 头球 >= 15)"_s),
              (QStringList{u"- (DC >= 18 and 头球 >= 15)"_s, u"- GK >= 18"_s, u"+ GK >= 18 or (头球 >= 15)"_s,
                           u"+ GK >= 18 or (DC >= 18)"_s}));
    EXPECT_EQ(texts(u"Age < 21 and not (Age > 30 or PA > 1)"_s), (QStringList{u"+ not (Age > 30 or PA > 1)"_s, u"+ Age < 21"_s}));
    EXPECT_TRUE(texts(u"(Age < 21) or (Age > 30)"_s).size() == 2);
    EXPECT_TRUE(texts(u"Name like 'a or b'"_s).isEmpty());
}

// The ready examples as the dialog counts them: ANDed with the filter panel's start settings.
TEST_F(Examples, ReadyExamplesNarrowTheDemoWithEveryClause)
{
    ASSERT_GE(scouting::exampleFilters().size(), 5u);
    for (const scouting::ExampleFilter &e : scouting::exampleFilters()) {
        scouting::FilterCounter counter(*demo, defaultPanelExpression());
        expectEveryClauseNarrows([&](const QString &free) { return counter.count(free); }, e.expression);
    }
}

// A label names every condition of its expression with the same bound: "PA>150" for
// `PA > 150`, "PA≥150" for `PA >= 150`, "未满21岁" for `Age < 21` (under 21, 21 excluded).
TEST(ExampleLabels, SayWhatTheExpressionFilters)
{
    static const QRegularExpression clause(u"(\\w+) *(>=|<=|<>|!=|=|<|>) *('[^']*'|[-+]?\\d+)"_s,
                                           QRegularExpression::UseUnicodePropertiesOption);
    for (const scouting::ExampleFilter &e : scouting::exampleFilters()) {
        SCOPED_TRACE(e.title.toStdString() + " | " + e.expression.toStdString());
        int conditions = 0;
        for (auto it = clause.globalMatch(e.expression); it.hasNext(); ++conditions) {
            const QRegularExpressionMatch m = it.next();
            const QString field = m.captured(1), op = m.captured(2);
            QString value = m.captured(3);
            value.remove(u'\'');
            QString said;
            if (field == u"Age"_s) {
                said = op == u"<"_s ? u"未满"_s + value + u"岁"_s
                     : op == u"<="_s ? value + u"岁及以下"_s
                     : op == u">="_s ? value + u"岁及以上"_s
                     : op == u">"_s ? u"超过"_s + value + u"岁"_s : value + u"岁"_s;
            } else {
                const QString symbol = op == u">="_s ? u"≥"_s : op == u"<="_s ? u"≤"_s : op == u"<>"_s || op == u"!="_s ? u"≠"_s
                                     : op == u"="_s ? QString() : op;
                said = symbol + value;
            }
            EXPECT_TRUE(e.title.contains(said)) << "the label does not say " << said.toStdString();
        }
        EXPECT_GE(conditions, 1);
    }
}

TEST_F(Examples, DocumentedExamplesNarrowTheDemoWithEveryClause)
{
    const std::vector<DocExample> examples = docExamples();
    int players = 0, progressExamples = 0;
    for (const DocExample &e : examples) {
        SCOPED_TRACE(e.where.toStdString());
        const PlayerTable &table = e.progress ? *pair : *demo;
        const std::span<const FieldDef> fields = e.progress ? std::span<const FieldDef>(progress::progressFields())
                                                            : std::span<const FieldDef>(playerFields());
        expectEveryClauseNarrows([&](const QString &text) { return count(table, fields, text); }, e.expression);
        (e.progress ? progressExamples : players) += 1;
    }
    // The command lines of docs/filter-language.md and the README's, the progress ones too.
    EXPECT_GE(players, 15);
    EXPECT_GE(progressExamples, 2);
}

} // namespace
