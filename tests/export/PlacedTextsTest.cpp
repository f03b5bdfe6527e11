// Text columns in their two forms: back to back (each row's text copied into the column) and
// placed (each row a start and length into characters shared with their owner). Every reader of
// a table gives the same answer for both.
#include "export/Exporters.h"
#include "export/JsonExport.h"
#include "export/XlsxExport.h"
#include "playertable/NameFind.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace kestrel;
using namespace Qt::StringLiterals;

namespace {

// 30 units: longer than Name's 24, so the cut shows.
const QString kLongName = u"Maximilian Alexander Fitzroy"_s + u"-Smythe"_s;

// Eight rows; the texts repeat (a store keeps each once), one is empty, some are null.
std::vector<RowValues> rowValues()
{
    struct Texts
    {
        FieldValue name, nation, club;
    };
    const Texts texts[] = {
        {u"王伟"_s, u"中国"_s, u"北京国安"_s},
        {u"Zoë Ann"_s, u"England"_s, u"Zoë FC"_s},
        {u""_s, u"中国"_s, u"None"_s},
        {FieldValue(), FieldValue(), u"北京国安"_s},
        {kLongName, u"巴西"_s, u"Lee, \"Jr\" United"_s},
        {u"王伟"_s, u"中国"_s, u"北京国安"_s},
        {u"Zoë Ann"_s, FieldValue(), u"=SUM(A1)"_s},
        {u"Wang Lei"_s, u"中国"_s, u""_s},
    };
    std::vector<RowValues> rows;
    for (size_t i = 0; i < std::size(texts); ++i) {
        RowValues r;
        for (int f = 0; f < kFieldCount; ++f) {
            switch (playerFields()[size_t(f)].type) {
            case FieldType::Integer:
            case FieldType::Byte: r[size_t(f)] = qint64((f * 7 + qint64(i) * 3) % 20); break;
            case FieldType::Text: r[size_t(f)] = i % 3 == 1 ? FieldValue() : FieldValue(u""_s); break;
            case FieldType::DateTime: r[size_t(f)] = QDate(2000, 1, 1).addDays(qint64(i) * 40); break;
            }
        }
        r[field::UID] = qint64(i + 1);
        r[field::Name] = texts[i].name;
        r[field::Nation] = texts[i].nation;
        r[field::Club] = texts[i].club;
        r[field::CA] = qint64(100 + (i * 37) % 60);
        rows.push_back(std::move(r));
    }
    return rows;
}

// The rows built column by column, as a load's source does. Placed: the texts of every column
// point into one shared store of each distinct text once, in an order of its own (the last text
// seen first, a unit apart), an empty text at the store's very end; the fields whose texts are
// all empty or null share no characters at all (a null pointer).
class TestSource : public ColumnSource
{
public:
    TestSource(std::vector<RowValues> rows, bool placeTexts) : m_rows(std::move(rows)), m_place(placeTexts)
    {
        std::vector<QString> distinct;
        for (const RowValues &r : m_rows)
            for (const FieldValue &v : r)
                if (const QString *t = std::get_if<QString>(&v); t && !t->isEmpty()
                    && std::find(distinct.begin(), distinct.end(), *t) == distinct.end())
                    distinct.push_back(*t);
        auto store = std::make_shared<std::u16string>();
        for (auto it = distinct.rbegin(); it != distinct.rend(); ++it) {
            *store += u'#';
            m_startOf[*it] = quint32(store->size());
            *store += std::u16string_view(reinterpret_cast<const char16_t *>(it->utf16()), size_t(it->size()));
        }
        // A text another one begins with lies at that one's start: two places, one start.
        for (const QString &t : distinct)
            for (const QString &u : distinct)
                if (u != t && u.startsWith(t))
                    m_startOf[t] = m_startOf[u];
        m_chars = std::shared_ptr<const char16_t>(store, store->data());
        m_charCount = store->size();
    }

    void build(std::span<const int> fields, std::span<Column *const> columns, int rows) const override
    {
        for (size_t i = 0; i < fields.size(); ++i) {
            Column &c = *columns[i];
            const int f = fields[i];
            std::vector<quint64> spans;
            bool anyText = false;
            for (int r = 0; r < rows; ++r) {
                const FieldValue &v = m_rows[size_t(r)][size_t(f)];
                if (std::holds_alternative<std::monostate>(v)) {
                    if (c.nulls.empty())
                        c.nulls.resize(size_t(rows), 0);
                    c.nulls[size_t(r)] = 1;
                    ++c.nullCount;
                }
                switch (c.type) {
                case FieldType::Integer: c.ints.push_back(qint32(number(v))); break;
                case FieldType::Byte: c.bytes.push_back(qint8(number(v))); break;
                case FieldType::DateTime:
                    c.days.push_back(std::holds_alternative<QDate>(v) ? std::get<QDate>(v).toJulianDay() : 0);
                    break;
                case FieldType::Text: {
                    const QString *t = std::get_if<QString>(&v);
                    if (!m_place)
                        c.appendText(t ? QStringView(*t) : QStringView());
                    else if (t && !t->isEmpty())
                        spans.push_back(Column::span(m_startOf.at(*t), quint32(t->size())));
                    else   // an empty text just past the last character, a null one at 0
                        spans.push_back(Column::span(t ? quint32(m_charCount) : 0, 0));
                    anyText |= t && !t->isEmpty();
                    break;
                }
                }
            }
            if (m_place && c.type == FieldType::Text) {
                if (anyText)
                    c.placeTexts(m_chars, m_charCount, std::move(spans));
                else
                    c.placeTexts(nullptr, 0, std::vector<quint64>(size_t(rows), 0));
            }
        }
    }
    bool mayHoldNull(int) const override { return true; }

private:
    static qint64 number(const FieldValue &v) { return std::holds_alternative<qint64>(v) ? std::get<qint64>(v) : 0; }

    std::vector<RowValues> m_rows;
    bool m_place;
    std::map<QString, quint32> m_startOf;
    std::shared_ptr<const char16_t> m_chars;
    size_t m_charCount = 0;
};

std::unique_ptr<PlayerTable> tableOf(bool placed, const std::vector<RowValues> &rows = rowValues())
{
    auto table = std::make_unique<PlayerTable>();
    table->setLazyRows(int(rows.size()), std::make_shared<TestSource>(rows, placed));
    return table;
}

ExportOptions everyField()
{
    ExportOptions options;
    options.shown.assign(kFieldCount, true);
    return options;
}

QByteArray recordUids(const PlayerTable &table)
{
    QByteArray out = "[";
    for (int row : table.records())
        out += QByteArray::number(table.intValue(row, field::UID)) + ',';
    return out + ']';
}

QByteArray filtered(PlayerTable &table, const QString &expression)
{
    table.setFilterText(expression);
    table.setFiltered(true);
    return recordUids(table);
}

QByteArray sorted(PlayerTable &table, const QString &key)
{
    table.setSortText(key);
    return recordUids(table);
}

QByteArray xlsxBytes(PlayerTable &table)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.xlsx"_s);
    exportXlsx(table, path, everyField(), ProtectedFiles());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QByteArray found(PlayerTable &table, const QString &text)
{
    NameFind find(table, field::Name);
    find.setQuery(text);
    std::vector<int> rows = table.records();
    find.narrow(rows);
    QByteArray out = "[";
    for (int row : rows)
        out += QByteArray::number(row + 1) + ',';
    return out + ']';
}

struct Reader
{
    const char *name;
    std::function<QByteArray(PlayerTable &)> read;
    QByteArray holds;   // a part of the answer that shows the texts were read (empty: not checked)
};

const Reader kReaders[] = {
    {"csv", [](PlayerTable &t) { return csvBytes(t, everyField()); }, "\"Lee, \"\"Jr\"\" United\""},
    {"json", [](PlayerTable &t) { return jsonBytes(t, everyField()); }, "\"Name\":\"Zoë Ann\",\"Nation\":null"},
    {"xls", [](PlayerTable &t) { return biffBytes(t, everyField()); }, "北京国安"},
    {"xlsx", xlsxBytes, ""},
    {"text equal", [](PlayerTable &t) { return filtered(t, u"Name = '王伟' or Club = 'Zoë FC'"_s); }, "[1,2,6,]"},
    {"text order", [](PlayerTable &t) { return filtered(t, u"Nation >= '中国' and Club <> ''"_s); }, "[1,3,5,6,]"},
    {"like", [](PlayerTable &t) { return filtered(t, u"Name like '%Fit' or Club like '%ë%'"_s); }, "[2,5,]"},
    {"matches", [](PlayerTable &t) { return filtered(t, u"Name matches 'wang'"_s); }, "[1,6,8,]"},
    {"not matches", [](PlayerTable &t) { return filtered(t, u"not Name matches 'zoe'"_s); }, "[1,3,4,5,6,8,]"},
    {"name find", [](PlayerTable &t) { return found(t, u"ww"_s); }, "[1,6,]"},
    {"sort ascending", [](PlayerTable &t) { return sorted(t, u"Name:A"_s); }, ""},
    {"sort descending", [](PlayerTable &t) { return sorted(t, u"Club:D"_s); }, ""},
};

TEST(PlacedTexts, EveryReaderGivesTheSameAnswerForBothForms)
{
    const auto placed = tableOf(true);
    ASSERT_NE(placed->columnData(field::Name).spans, nullptr);
    ASSERT_EQ(placed->columnData(field::Name).offsets, nullptr);
    ASSERT_EQ(tableOf(false)->columnData(field::Name).spans, nullptr);
    // The texts themselves, the long one cut to the field's size.
    const std::vector<RowValues> rows = rowValues();
    for (int r = 0; r < placed->rowCount(); ++r) {
        for (int f : {field::Name, field::Nation, field::Club}) {
            const FieldValue &v = rows[size_t(r)][size_t(f)];
            const QString *text = std::get_if<QString>(&v);
            const QString want = text ? text->left(placed->field(f).size) : QString();
            EXPECT_EQ(placed->textValue(r, f), want) << "row " << r << " field " << f;
            EXPECT_EQ(placed->isNull(r, f), !text);
        }
    }

    for (const Reader &reader : kReaders) {
        SCOPED_TRACE(reader.name);
        const QByteArray backToBack = reader.read(*tableOf(false));
        EXPECT_EQ(reader.read(*tableOf(true)), backToBack);
        EXPECT_TRUE(backToBack.contains(reader.holds)) << backToBack.left(400).constData();
    }
    // Both sorts put the texts in order, nulls first ascending and last descending.
    EXPECT_EQ(sorted(*tableOf(true), u"Name:A"_s).left(5), "[4,3,");
    EXPECT_EQ(sorted(*tableOf(true), u"Club:D"_s).right(4), ",8,]");
}

// Rows in a row with the same text at the same place (a player's seasons), a text that is the
// start of the one before it (the same start, a shorter length), nulls and empty texts between
// them: the CSV of each row is its own text.
TEST(PlacedTexts, RepeatedPlacesWriteEachRowsOwnText)
{
    const FieldValue null;
    const FieldValue names[] = {u"Wang Lei"_s, u"Wang"_s, u"Wang"_s, null, u"Wang"_s, u"Wang Lei"_s,
                                u"Wang Lei"_s, u""_s, u""_s, null, null, u"Wang"_s};
    std::vector<RowValues> rows;
    for (size_t i = 0; i < std::size(names); ++i) {
        RowValues r = rowValues()[i % 8];
        r[field::UID] = qint64(i + 1);
        r[field::Name] = names[i];
        r[field::Club] = i < 6 ? FieldValue(u"北京国安"_s) : FieldValue(u"北京"_s);
        rows.push_back(std::move(r));
    }
    const QByteArray csv = csvBytes(*tableOf(true, rows), everyField());
    EXPECT_EQ(csv, csvBytes(*tableOf(false, rows), everyField()));
    const auto table = tableOf(true, rows);
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(table->textValue(int(i), field::Name), std::get_if<QString>(&names[i]) ? std::get<QString>(names[i]) : QString());
    EXPECT_EQ(csv.count(",Wang Lei,"), 3);
    EXPECT_EQ(csv.count(",Wang,"), 4);
    EXPECT_EQ(csv.count(",北京,"), 6);
}

// Rows appended after a source placed the texts: the column becomes back to back, its texts kept.
TEST(PlacedTexts, AppendingARowCopiesThePlacedTextsFirst)
{
    for (const bool viaBatch : {false, true}) {
        SCOPED_TRACE(viaBatch ? "column batch" : "row");
        const auto placed = tableOf(true), backToBack = tableOf(false);
        for (PlayerTable *table : {placed.get(), backToBack.get()}) {
            RowValues row = rowValues()[4];
            row[field::UID] = qint64(9);
            row[field::Name] = u"孙悟空"_s;
            if (!viaBatch) {
                table->appendRow(row);
                continue;
            }
            PlayerTable::ColumnBatch batch(*table, 1);
            for (int f = 0; f < kFieldCount; ++f) {
                switch (table->field(f).type) {
                case FieldType::Integer: *batch.ints(f) = qint32(f == field::UID ? 9 : 0); break;
                case FieldType::Byte: *batch.bytes(f) = 0; break;
                case FieldType::DateTime: *batch.days(f) = QDate(2001, 1, 1).toJulianDay(); break;
                case FieldType::Text: batch.appendText(f, f == field::Name ? u"孙悟空" : u""); break;
                }
            }
            batch.commit();
        }
        EXPECT_EQ(placed->columnData(field::Name).spans, nullptr);
        EXPECT_EQ(placed->textValue(8, field::Name), u"孙悟空"_s);
        EXPECT_EQ(placed->textValue(4, field::Name), kLongName.left(24));
        EXPECT_EQ(csvBytes(*placed, everyField()), csvBytes(*backToBack, everyField()));
    }
}

// A placed text must lie within the shared characters; the column is left as it was.
TEST(PlacedTexts, ASpanPastTheCharactersIsRefused)
{
    static const char16_t chars[] = u"abcdef";
    const std::shared_ptr<const char16_t> shared(chars, [](const char16_t *) {});
    Column c;
    c.type = FieldType::Text;
    c.size = 4;
    // Cut to 4 first: 2 + 4 <= 6 passes although 9 units were asked for.
    c.placeTexts(shared, 6, {Column::span(2, 9), Column::span(6, 0)});
    EXPECT_EQ(c.text(0), u"cdef");
    EXPECT_EQ(c.text(1), u"");
    EXPECT_THROW(c.placeTexts(shared, 6, {Column::span(3, 4)}), std::out_of_range);
    EXPECT_EQ(c.text(0), u"cdef");
    c.appendText(u"xyz");
    EXPECT_FALSE(c.placed());
    EXPECT_EQ(c.text(0), u"cdef");
    EXPECT_EQ(c.text(2), u"xyz");
    EXPECT_THROW(c.placeTexts(shared, 6, {Column::span(0, 1)}), std::logic_error);
}

} // namespace
