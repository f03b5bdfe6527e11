// The JSON writer: escapes, types, the column order given, and one rule for broken text.
#include "export/JsonExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace Qt::StringLiterals;

namespace {

// Each case appends one QString to an empty buffer and compares the exact bytes: quotes,
// backslashes and control characters are escaped, other text goes out as raw UTF-8, and a
// surrogate without its partner, at the end or at the start, becomes the UTF-8 replacement
// character.
TEST(JsonExport, StringsEscapeAndTurnLoneSurrogatesIntoReplacementCharacters)
{
    struct Case { QString text; QByteArray json; };
    const Case cases[] = {
        {u"plain"_s, R"("plain")"},
        {u"a\"b\\c"_s, R"("a\"b\\c")"},
        {u"\n\r\t\x01"_s, R"("\n\r\t\u0001")"},
        {u"Müller 张伟"_s, "\"M\xC3\xBCller \xE5\xBC\xA0\xE4\xBC\x9F\""},
        {QString::fromUtf16(u"\U0001F600"), "\"\xF0\x9F\x98\x80\""},
        // A name cut inside a pair: the high half alone, and a low half alone.
        {QString::fromUtf16(u"ab") + QChar(0xD83D), "\"ab\xEF\xBF\xBD\""},
        {QString(QChar(0xDE00)) + u"x"_s, "\"\xEF\xBF\xBDx\""},
    };
    for (const Case &c : cases) {
        // A fresh buffer for each case, so only that case's bytes are compared; on failure the
        // expected bytes are printed.
        QByteArray out;
        appendJsonString(out, c.text);
        EXPECT_EQ(out, c.json) << c.json.constData();
    }
}

TEST(JsonExport, RecordsInTableOrderWithTheFieldsGiven)
{
    PlayerTable table;
    table.create();
    // Three rows: UID 10 to 12 and PA 100, 110, 120; only the middle row's name holds a quote and
    // an accent, and Club is never set.
    for (int i = 0; i < 3; ++i) {
        RowValues row;
        row[field::UID] = qint64(10 + i);
        row[field::Name] = i == 1 ? u"Zé \"Z\""_s : u"Ann"_s;
        row[field::Brithday] = QDate(1999 + i, 2, 3);
        row[field::PA] = qint64(100 + 10 * i);
        table.appendRow(row);
    }
    // By the expected output, "PA:D" orders the records by PA from high to low: 120, 110, 100.
    table.setSortText(u"PA:D"_s);
    // The keys follow this array's order, not the schema's; the unset Club must come out as null.
    const int fields[] = {field::PA, field::Name, field::Brithday, field::Club};
    const QByteArray bytes = jsonBytes(table, fields);
    // The exact prefix pins the key order, a bare integer, an ISO date, null, and "[" then one
    // record per line.
    EXPECT_TRUE(bytes.startsWith("[\n{\"PA\":120,\"Name\":\"Ann\",\"Brithday\":\"2001-02-03\",\"Club\":null},\n"))
        << bytes.constData();
    // Parsing the output back shows the quoted name survives escaping.
    const QJsonArray rows = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].toObject().value(u"Name"_s).toString(), u"Zé \"Z\""_s);
    EXPECT_EQ(rows[2].toObject().value(u"PA"_s).toInt(), 100);

    // The filter matches no row, and it only applies once filtering is switched on; an empty
    // result is written as "[]" and a newline.
    table.setFilterText(u"PA > 500"_s);
    table.setFiltered(true);
    EXPECT_EQ(jsonBytes(table, fields), QByteArray("[]\n"));
}

// Dates are ISO: the year padded to four digits (and longer kept whole), month and day to two.
TEST(JsonExport, DatesPadTheYearToFourDigits)
{
    const std::pair<QDate, QByteArray> cases[] = {
        {QDate(2, 2, 5), "\"0002-02-05\""},
        {QDate(999, 12, 31), "\"0999-12-31\""},
        {QDate(2001, 10, 3), "\"2001-10-03\""},
        {QDate(10005, 1, 1), "\"10005-01-01\""},
    };
    const int fields[] = {field::Brithday};
    // A fresh table for each date, so the output holds exactly one record, with no comma after it.
    for (const auto &[date, json] : cases) {
        PlayerTable table;
        table.create();
        RowValues row;
        row[field::Brithday] = date;
        table.appendRow(row);
        EXPECT_EQ(jsonBytes(table, fields), "[\n{\"Brithday\":" + json + "}\n]\n") << json.constData();
    }
}

} // namespace
