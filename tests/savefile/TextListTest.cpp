// The walk's list of texts: one string of units with where each text ends.
#include "savefile/TextList.h"

#include <gtest/gtest.h>

using namespace kestrel;

namespace {

// Decoded exactly as QString::fromUtf8 decodes: ASCII, accents, a character outside the BMP,
// and malformed bytes (a lone continuation byte, a cut sequence, an overlong form, an encoded
// surrogate), a byte order mark, which is kept.
TEST(TextList, Utf8TextsDecodeAsFromUtf8)
{
    const QByteArray cases[] = {"", "Li", "M\xc3\xbcller", "\xe7\x8e\x8b\xe4\xbc\x9f", "\xf0\x9f\x98\x80x",
                                "\x80", "a\x7f", "\xff\xfe", "ab\xe4", "\xc0\xaf", "\xed\xa0\x80", "\xef\xbb\xbf" "ab",
                                QByteArray(255, 'n')};
    TextList list;
    for (const QByteArray &bytes : cases)
        list.appendUtf8(bytes);
    ASSERT_EQ(list.size(), qsizetype(std::size(cases)));
    QStringList expected;
    qsizetype units = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString decoded = QString::fromUtf8(cases[i]);
        EXPECT_EQ(list[qsizetype(i)].toString(), decoded) << i;
        expected << decoded;
        units += decoded.size();
    }
    EXPECT_EQ(list.toStringList(), expected);
    EXPECT_EQ(list.unitCount(), units);
}

// Empty texts keep their places, first, between and last; a list of one empty text is not empty.
TEST(TextList, EmptyTextsKeepTheirPlaces)
{
    TextList none;
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(none.begin(), none.end());

    const TextList list(QStringList{"", "a", "", "bc", ""});
    EXPECT_FALSE(list.isEmpty());
    EXPECT_EQ(list.toStringList(), (QStringList{"", "a", "", "bc", ""}));
    EXPECT_TRUE(list[0].isEmpty());
    EXPECT_EQ(list[3].toString(), QStringLiteral("bc"));
    EXPECT_TRUE(list[4].isEmpty());

    TextList one;
    one.append(QStringView());
    EXPECT_FALSE(one.isEmpty());
    EXPECT_EQ(one.size(), 1);
}

// Many texts of every length, reserved ahead or not, each where it was put.
TEST(TextList, ManyTextsEachWhereItWasPut)
{
    QStringList texts;
    for (int i = 0; i < 20000; ++i) {
        QString t = QString::number(i) + QString(i % 37, QChar(u'a' + i % 26));
        if (i % 5 == 0)
            t += QString::fromUtf8("\xf0\x9f\x98\x80");
        texts << t;
    }
    TextList grown, reserved;
    qsizetype units = 0;
    for (const QString &t : texts)
        units += t.size();
    reserved.reserve(texts.size(), units);
    for (const QString &t : texts) {
        grown.append(t);
        reserved.appendUtf8(t.toUtf8());
    }
    EXPECT_TRUE(grown == reserved);
    ASSERT_EQ(grown.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); i += 997)
        EXPECT_EQ(grown[i].toString(), texts[i]) << i;
    EXPECT_EQ(grown.toStringList(), texts);
}

// Equal lists hold the same texts, not only the same units; a copy keeps its texts when the
// list it was copied from changes or is cleared.
TEST(TextList, EqualityAndCopies)
{
    const TextList ab(QStringList{"ab", "c"});
    EXPECT_TRUE(ab == TextList(QStringList{"ab", "c"}));
    EXPECT_TRUE(ab != TextList(QStringList{"a", "bc"}));
    EXPECT_TRUE(ab != TextList(QStringList{"ab"}));

    TextList list = ab;
    TextList copy = list;
    list.append(u"d");
    EXPECT_EQ(copy.toStringList(), (QStringList{"ab", "c"}));
    EXPECT_EQ(list.toStringList(), (QStringList{"ab", "c", "d"}));
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.unitCount(), 0);
    EXPECT_EQ(copy[1].toString(), QStringLiteral("c"));
}

} // namespace
