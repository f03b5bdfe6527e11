// Every writer puts the columns in the order ExportOptions::order gives, title included; the
// xlsx and JSON are read back by openpyxl and Python's json module, the clients people use.
#include "export/Exporters.h"
#include "export/JsonExport.h"
#include "export/XlsxExport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace Qt::StringLiterals;

namespace {

using Grid = std::vector<std::vector<QString>>;

// RFC 4180 as the writer produces it: CRLF line ends, quotes doubled inside quoted cells.
Grid decodeCsv(const QByteArray &bytes)
{
    Grid grid;
    const QString text = QString::fromUtf8(bytes);
    std::vector<QString> line;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"')
                cell += text[++i];
            else if (c == u'"')
                quoted = false;
            else
                cell += c;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            line.push_back(std::exchange(cell, QString()));
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
            line.push_back(std::exchange(cell, QString()));
            grid.push_back(std::exchange(line, {}));
        } else {
            cell += c;
        }
    }
    EXPECT_TRUE(cell.isEmpty() && line.empty()) << "the last line ends with CRLF";
    return grid;
}

// LABEL records; a cell's column number must be the next one of its row.
Grid decodeBiff(const QByteArray &bytes)
{
    Grid grid;
    auto u16 = [&](qsizetype at) { return int(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8)); };
    for (qsizetype at = 12; at + 4 < bytes.size();) {
        EXPECT_EQ(u16(at), 0x0204);
        const int row = u16(at + 4), column = u16(at + 6), n = u16(at + 10);
        if (size_t(row) >= grid.size())
            grid.resize(size_t(row) + 1);
        EXPECT_EQ(size_t(column), grid[size_t(row)].size()) << "row " << row;
        grid[size_t(row)].push_back(QString::fromUtf8(bytes.mid(at + 12, n)));
        at += 12 + n;
    }
    return grid;
}

// Runs Python on `path`; the script prints the rows as a JSON array of arrays of texts.
Grid pythonGrid(const char *script, const QString &path)
{
    QProcess python;
    python.start(QStringLiteral(KESTREL_PYTHON3), {u"-c"_s, QString::fromUtf8(script), path});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    Grid grid;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        grid.emplace_back();
        for (const QJsonValue &cell : row.toArray())
            grid.back().push_back(cell.toString());
    }
    return grid;
}

const char kCellText[] = R"(
def text(v):
    if v is None:
        return ""
    if isinstance(v, float) and v.is_integer():
        v = int(v)
    return str(v)
)";

Grid viaXlsx(PlayerTable &table, const ExportOptions &options)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"order.xlsx"_s);
    exportXlsx(table, path, options);
    const std::string script = std::string("import json, sys, openpyxl\n") + kCellText + R"(
sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
rows = [[text(v) for v in row] for row in sheet.iter_rows(values_only=True)]
widths = [sheet.column_dimensions[c].width for c in "ABCD"]
print(json.dumps(rows + [[str(int(w)) for w in widths]]))
)";
    return pythonGrid(script.c_str(), path);
}

// JSON has no title: the first object's keys stand for it.
Grid viaJson(PlayerTable &table, const ExportOptions &options)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"order.json"_s);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jsonBytes(table, options));
    f.close();
    const std::string script = std::string("import json, sys\n") + kCellText + R"(
records = json.load(open(sys.argv[1], encoding="utf-8"))
print(json.dumps([list(records[0].keys())] + [[text(v) for v in r.values()] for r in records]))
)";
    return pythonGrid(script.c_str(), path);
}

struct OrderCase
{
    const char *writer;
    std::function<Grid(PlayerTable &, const ExportOptions &)> write;
};

void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.writer; }

class ColumnOrder : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(ColumnOrder, ColumnsComeInTheOrderGivenWithTheTitle)
{
    PlayerTable table;
    RowValues a, b;
    a[field::UID] = qint64(1);
    a[field::Name] = u"Ann Lee"_s;
    a[field::Club] = u"上海海港足球俱乐部, \"Port\""_s;   // wide, and needs quoting in CSV
    a[field::PA] = qint64(150);
    b[field::UID] = qint64(2);
    b[field::Name] = u"Bo Ma"_s;
    b[field::Club] = u"Club"_s;
    b[field::PA] = qint64(90);
    table.appendRow(a);
    table.appendRow(b);

    // The order is the opposite of field order; `shown` says something else and is not looked at.
    ExportOptions options;
    options.shown.assign(kFieldCount, false);
    options.shown[field::Age] = true;
    options.order = {field::PA, field::Club, field::Name, field::UID};
    Grid grid = GetParam().write(table, options);

    const Grid expected{{u"PA"_s, u"Club"_s, u"Name"_s, u"UID"_s},
                        {u"150"_s, u"上海海港足球俱乐部, \"Port\""_s, u"Ann Lee"_s, u"1"_s},
                        {u"90"_s, u"Club"_s, u"Bo Ma"_s, u"2"_s}};
    if (GetParam().writer == std::string("xlsx")) {
        // Column widths move with their columns: the club's wide characters make B the widest.
        ASSERT_EQ(grid.size(), expected.size() + 1);
        const std::vector<QString> widths = grid.back();
        grid.pop_back();
        ASSERT_EQ(widths.size(), 4u);
        EXPECT_GE(widths[1].toInt(), 18 + 8);   // 9 wide characters, then ", \"Port\""
        for (size_t i : {0u, 2u, 3u})
            EXPECT_LT(widths[i].toInt(), 12) << "column " << i;
    }
    EXPECT_EQ(grid, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ColumnOrder,
    ::testing::Values(OrderCase{"csv", [](PlayerTable &t, const ExportOptions &o) { return decodeCsv(csvBytes(t, o)); }},
                      OrderCase{"biff", [](PlayerTable &t, const ExportOptions &o) { return decodeBiff(biffBytes(t, o)); }},
                      OrderCase{"xlsx", &viaXlsx}, OrderCase{"json", &viaJson}),
    [](const auto &info) { return std::string(info.param.writer); });

// An order naming a field the table lacks, or one field twice, is refused before anything is
// written; an empty order keeps the shown fields in field order, byte for byte.
TEST(ColumnOrderOptions, BadOrdersAreRefusedAndAnEmptyOrderKeepsTheShownFields)
{
    PlayerTable table;
    RowValues r;
    r[field::UID] = qint64(7);
    r[field::PA] = qint64(120);
    table.appendRow(r);
    for (const std::vector<int> &order : {std::vector<int>{field::UID, kFieldCount}, std::vector<int>{-1},
                                          std::vector<int>{field::PA, field::UID, field::PA}}) {
        ExportOptions options;
        options.order = order;
        EXPECT_THROW(writtenFields(table, options), ExportError);
        EXPECT_THROW(csvBytes(table, options), ExportError);
        EXPECT_THROW(biffBytes(table, options), ExportError);
        EXPECT_THROW(jsonBytes(table, options), ExportError);
        QTemporaryDir dir;
        EXPECT_THROW(exportXlsx(table, dir.filePath(u"x.xlsx"_s), options), ExportError);
        EXPECT_FALSE(QFile::exists(dir.filePath(u"x.xlsx"_s)));
    }

    ExportOptions shown;
    shown.shown.assign(kFieldCount, false);
    shown.shown[field::PA] = shown.shown[field::UID] = true;
    EXPECT_EQ(csvBytes(table, shown), QByteArray("UID,PA\r\n7,120\r\n"));
    ExportOptions ordered = shown;
    ordered.order = {field::UID, field::PA};
    EXPECT_EQ(biffBytes(table, ordered), biffBytes(table, shown));
    EXPECT_EQ(csvBytes(table, ordered), csvBytes(table, shown));
}

} // namespace
