// Name suggestions ("did you mean", "the closest") cost no more than the names offered, and the
// bounds leave the suggestions themselves alone; messages for a terminal escape what could steer it.
#include "export/CommandLine.h"
#include "lineup/Lineup.h"
#include "playertable/Schema.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace kestrel;

namespace {

// Every value's whole distance, nearest first, ties in the order given: what the bounds must give.
QStringList nearest(const QStringList &values, const QString &name, int count)
{
    std::vector<std::pair<int, QString>> scored;
    for (const QString &v : values)
        scored.push_back({editDistance(name.toCaseFolded(), v.toCaseFolded()), v});
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (size_t i = 0; i < scored.size() && int(i) < count; ++i)
        out << scored[i].second;
    return out;
}

TEST(Suggestions, DistanceIsExactWithinItsLimitAndAboveItBeyond)
{
    const struct
    {
        QString a, b;
        int limit;
        int distance;   // the exact distance; a result above `limit` stands for any beyond it
    } cases[] = {
        {u"Name"_s, u"Name"_s, 0, 0},
        {u"Nmae"_s, u"Name"_s, 1, 1},             // neighbours swapped: one edit
        {u"Agee"_s, u"Age"_s, 5, 1},
        {u"kitten"_s, u"sitting"_s, 3, 3},
        {u"kitten"_s, u"sitting"_s, 2, 3},        // beyond the limit: above it
        {u"abcdefgh"_s, u"ab"_s, 5, 6},           // the lengths alone differ by more than the limit
        {u"Manchester"_s, u"Mancehster"_s, 9, 1},
        {u"曼联"_s, u"曼城"_s, 1, 1},
        {u""_s, u"GK"_s, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.a + u" / "_s + c.b).toStdString());
        const int d = editDistance(c.a, c.b, c.limit);
        if (c.distance <= c.limit)
            EXPECT_EQ(d, c.distance);
        else
            EXPECT_GT(d, c.limit);
        EXPECT_EQ(editDistance(c.b, c.a), c.distance);
    }
}

// The nearest-so-far bound and the compared length change no suggestion of an ordinary typo.
TEST(Suggestions, TheBoundsKeepTheSuggestionsOfOrdinaryTypos)
{
    const QStringList clubs{u"AC米兰"_s, u"国际米兰"_s, u"Manchester United"_s, u"Manchester City"_s, u"Inter"_s,
                            u"Internacional"_s, u"Sonel SC"_s, u"None"_s, u"Netin队"_s, u"FC Bayern"_s, u"Bayer 04"_s,
                            u"AC Milan"_s, u"ac milan"_s, u"Atletico"_s};
    for (const QString &typo : {u"Intr"_s, u"manchester untied"_s, u"AC米"_s, u"Nonexistent"_s, u"Fc Bayrn"_s,
                                u"milan"_s, u""_s, u"国际米兰"_s, u"x"_s}) {
        SCOPED_TRACE(typo.toStdString());
        for (int count : {1, 3, 5})
            EXPECT_EQ(lineup::closestNames(clubs, typo, count), nearest(clubs, typo, count));
    }
    const struct
    {
        QString typo;
        QStringList fields;
    } fields[] = {
        {u"Nmae"_s, {u"Name"_s}}, {u"Agee"_s, {u"Age"_s}}, {u"nat"_s, {u"Nation"_s}},
        {u"Clbu"_s, {u"Club"_s}}, {u"pa"_s, {u"PA"_s}}, {u"PAA"_s, {u"PA"_s}},
    };
    for (const auto &f : fields)
        EXPECT_EQ(closestFieldNames(f.typo, playerFields()), f.fields) << f.typo.toStdString();
}

// A typed name is compared by its first kSuggestionLength characters: a very long one costs no
// more than that, and is answered as its start would be.
TEST(Suggestions, ALongNameIsComparedByItsStart)
{
    const QString start(kSuggestionLength, u'a');
    const QString name = start + QString(130000, u'b');
    const QStringList values{u"aaaa"_s, QString(40, u'b')};
    // Whole, the 40 b's would be nearer; by its start, the a's are.
    EXPECT_EQ(lineup::closestNames(values, name, 1), QStringList{u"aaaa"_s});
    EXPECT_EQ(lineup::closestNames(values, name, 2), lineup::closestNames(values, start, 2));
    EXPECT_EQ(closestFieldNames(u"Nation"_s + QString(130000, u'q'), playerFields()),
              closestFieldNames(u"Nation"_s + QString(kSuggestionLength - 6, u'q'), playerFields()));
}

TEST(TerminalText, ControlsAreEscapedAndLongValuesShortened)
{
    const struct
    {
        QString text;
        LineBreaks lineBreaks;
        QString shown;
    } cases[] = {
        {u"a\x1b[2Jb"_s, LineBreaks::Escape, u"a\\x1b[2Jb"_s},
        {u"line\nnext\tcell\r"_s, LineBreaks::Escape, u"line\\x0anext\\x09cell\\x0d"_s},
        {u"line\nnext\tcell\r"_s, LineBreaks::Keep, u"line\nnext\tcell\\x0d"_s},
        {u"del\x7f c1\u0085\u009b"_s, LineBreaks::Escape, u"del\\x7f c1\\u0085\\u009b"_s},
        {u"\u202eevil\u202c \u2066x\u2069 \u200e\u200f\u061c"_s, LineBreaks::Escape,
         u"\\u202eevil\\u202c \\u2066x\\u2069 \\u200e\\u200f\\u061c"_s},
        {u"曼联 Zlatan de Ligt, ü"_s, LineBreaks::Escape, u"曼联 Zlatan de Ligt, ü"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(terminalSafe(c.text, c.lineBreaks), c.shown) << c.text.toStdString();

    EXPECT_EQ(echoed(QString(kEchoLimit, u'x')), QString(kEchoLimit, u'x'));
    const QString longText = QString(150, u'a') + QString(1000, u'\x1b') + QString(150, u'z');
    EXPECT_EQ(echoed(longText), QString(100, u'a') + u"…(1100 characters left out)…"_s + QString(100, u'z'));
    // A character of two code units is never cut in half.
    const QString emoji = QString(99, u'a') + u"😀"_s + QString(300, u'b');
    EXPECT_TRUE(echoed(emoji).startsWith(QString(99, u'a') + u"…("_s));
}

} // namespace
