// The CSV and BIFF writers over a player table filled directly.
#include "export/Exporters.h"
#include "export/JsonExport.h"
#include "playertable/DateText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

using namespace kestrel;
using namespace Qt::StringLiterals;

namespace {

// Builds one record with fixed values for Nation, Brithday, Age, Position, CA and
// FirstPersonality, so a test varies only UID, Name, PA and Club.
RowValues row(qint64 uid, FieldValue name, qint64 pa, const QString &club = u"Club"_s)
{
    RowValues r;
    r[field::UID] = uid;
    r[field::Name] = std::move(name);
    r[field::Nation] = u"中国"_s;
    r[field::Brithday] = QDate(2001, 3, 1);
    r[field::Age] = qint64(21);
    r[field::Club] = club;
    r[field::Position] = u"DC/DR"_s;
    r[field::CA] = qint64(90);
    r[field::PA] = pa;
    r[field::FirstPersonality] = qint64(-3);
    return r;
}

// Returns kFieldCount flags with the listed field indexes set. The writers order columns by field
// index, not by the order given here, as the first contract test shows with PA listed before UID.
std::vector<bool> shownOf(std::initializer_list<int> fields)
{
    std::vector<bool> shown(kFieldCount, false);
    for (int f : fields)
        shown[size_t(f)] = true;
    return shown;
}

// The columns shown at start: Name, Nation, Age, Club, Position, CA, PA.
std::vector<bool> startColumns()
{
    return shownOf({field::Name, field::Nation, field::Age, field::Club, field::Position, field::CA, field::PA});
}

// Three rows; sorted by PA descending and filtered to PA >= 100 the records are UIDs 3, 1.
void fill(PlayerTable &table)
{
    // PA values are 120, 80 and 150. The filter drops UID 2 because 80 < 100, and the descending
    // sort puts 150 (UID 3) before 120 (UID 1).
    table.appendRow(row(1, u"Ann Lee"_s, 120));
    table.appendRow(row(2, u"Bo Ma"_s, 80));
    table.appendRow(row(3, u"Cy Xu"_s, 150));
    table.setFilterText(u"PA >= 100"_s);
    table.setFiltered(true);
    table.setSortText(u"PA:D"_s);
}

// A writer's output decoded into cell texts by row; lets one suite check both writers.
using Grid = std::vector<std::vector<QString>>;

// Splits on CRLF and then on commas without undoing quotes, so tests that use it must keep commas,
// quotes and line breaks out of cells. Text ending in CRLF leaves one empty piece after the last
// line, which removeLast drops. A line with nothing on it becomes a row with no cells rather than
// one empty cell, so an empty column mask and an empty grid row match.
Grid decodeCsv(const QByteArray &bytes)
{
    Grid grid;
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.isEmpty() || text.endsWith(u"\r\n"_s));
    QStringList lines = text.split(u"\r\n"_s);
    lines.removeLast();
    for (const QString &line : lines)
        {
        const QStringList cells = line.split(u',');
        grid.push_back(line.isEmpty() ? std::vector<QString>{} : std::vector<QString>(cells.begin(), cells.end()));
    }
    return grid;
}

// Checks the fixed opening and closing bytes. Between them it reads cell records of little-endian
// 16-bit words: record id, a length equal to the text size plus 8, row, column, a zero word and
// the text size n, followed by n text bytes. Each cell therefore takes 12 + n bytes.
Grid decodeBiff(const QByteArray &bytes)
{
    Grid grid;
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("090808000000100000000000")));
    EXPECT_TRUE(bytes.endsWith(QByteArray::fromHex("0a000000")));
    auto u16 = [&](qsizetype at) { return int(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8)); };
    // Starting at 12 skips the opening. Stopping when four or fewer bytes remain leaves the
    // closing record unread.
    for (qsizetype at = 12; at + 4 < bytes.size();) {
        EXPECT_EQ(u16(at), 0x0204);
        const int length = u16(at + 2), row = u16(at + 4), column = u16(at + 6), n = u16(at + 10);
        EXPECT_EQ(length, n + 8);
        EXPECT_EQ(u16(at + 8), 0);
        // A row number past the current size grows the grid. The column check below then requires
        // each row's cells to arrive in order from column 0.
        if (size_t(row) >= grid.size())
            grid.resize(size_t(row) + 1);
        EXPECT_EQ(size_t(column), grid[size_t(row)].size()) << "cells fill a row left to right";
        grid[size_t(row)].push_back(QString::fromUtf8(bytes.mid(at + 12, n)));
        at += 12 + n;
    }
    return grid;
}

// One writer under test: its in-memory form, its file form and the decoder that turns its bytes
// back into a Grid, so each contract test runs once per writer.
struct Writer
{
    const char *name;
    QByteArray (*bytes)(PlayerTable &, const ExportOptions &);
    void (*file)(PlayerTable &, const QString &, const ExportOptions &);
    Grid (*decode)(const QByteArray &);
};

// Lets gtest show a parameter by its name in test output instead of dumping its raw bytes.
void PrintTo(const Writer &writer, std::ostream *os) { *os << writer.name; }

class WriterContract : public ::testing::TestWithParam<Writer>
{
protected:
    // Writes the fixture's table with the current writer and decodes the result in one step.
    Grid write(const ExportOptions &options) { return GetParam().decode(GetParam().bytes(table, options)); }
    PlayerTable table;
};

TEST_P(WriterContract, ShownFieldsInFieldOrderOfTheFilteredSortedRecords)
{
    fill(table);
    const QString date = shortDateText(QDate(2001, 3, 1));
    // The mask lists PA first, yet the title starts with UID, because columns follow field order.
    // Only records 3 and 1 pass fill's filter, in that order.
    const Grid grid = write({shownOf({field::PA, field::UID, field::Brithday, field::FirstPersonality}), true, {}});
    const Grid expected{{u"UID"_s, u"Brithday"_s, u"PA"_s, u"适应"_s},
                        {u"3"_s, date, u"150"_s, u"-3"_s},
                        {u"1"_s, date, u"120"_s, u"-3"_s}};
    EXPECT_EQ(grid, expected);
}

TEST_P(WriterContract, TitleOffStartsWithTheFirstRecord)
{
    fill(table);
    // With the title off, the first grid row is record UID 3, not a header.
    const Grid grid = write({shownOf({field::UID}), false, {}});
    EXPECT_EQ(grid, (Grid{{u"3"_s}, {u"1"_s}}));
}

TEST_P(WriterContract, NoRecordsGiveTheTitleAlone)
{
    fill(table);
    // No record has PA above 1000, so nothing follows the title. With the title off even that
    // goes, and the grid is empty.
    table.setFilterText(u"PA > 1000"_s);
    EXPECT_EQ(write({startColumns(), true, {}}),
              (Grid{{u"Name"_s, u"Nation"_s, u"Age"_s, u"Club"_s, u"Position"_s, u"CA"_s, u"PA"_s}}));
    EXPECT_EQ(write({startColumns(), false, {}}), Grid{});
}

TEST_P(WriterContract, NullValuesAreEmptyCells)
{
    // Only UID is set. Name, Brithday and CA are null and must come out as empty cells, not as
    // zero or a default date.
    RowValues r;
    r[field::UID] = qint64(5);
    table.appendRow(r);
    const Grid grid = write({shownOf({field::UID, field::Name, field::Brithday, field::CA}), false, {}});
    EXPECT_EQ(grid, (Grid{{u"5"_s, u""_s, u""_s, u""_s}}));
}

TEST_P(WriterContract, WalkLeavesTheCursorOnTheLastRecordAndResumesControls)
{
    fill(table);
    int records = 0;
    // The handler checks that the controls stay disabled during the walk and counts one call per
    // written record.
    ExportOptions options{startColumns(), true, [&] {
                              EXPECT_TRUE(table.controlsDisabled());
                              ++records;
                          }};
    GetParam().bytes(table, options);
    // Two records pass fill's filter, so there are two calls. recNo counts from 1, as the later
    // rowAt(recNo() - 1) lookup relies on, so 2 is the last record.
    EXPECT_EQ(records, 2);
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_FALSE(table.controlsDisabled());

    // An error in the middle of the walk still resumes the controls.
    options.afterRecord = [] { throw std::runtime_error("stop"); };
    // This run throws from the first handler call. controlsDisabled being false afterwards shows
    // the writer restores the controls when leaving through an exception too.
    EXPECT_THROW(GetParam().bytes(table, options), std::runtime_error);
    EXPECT_FALSE(table.controlsDisabled());
}

// A handler run between two records may re-sort the table; the walk then writes the records
// the cursor actually reaches, as the window's walk would, not a copy taken at the start.
TEST_P(WriterContract, ValuesAreThoseOfTheRecordTheCursorIsOn)
{
    fill(table);   // records by PA descending: UIDs 3, 1
    // The first record written is UID 3, before any re-sort. Each later entry is logged by the
    // handler from wherever the cursor then is.
    Grid visited{{u"3"_s}};
    bool resorted = false;
    const ExportOptions options{shownOf({field::UID}), false, [&] {
                                    // The resorted flag makes the sort change happen only once, at
                                    // the first call. Every call logs the UID under the cursor
                                    // unless the walk has reached the end.
                                    if (!resorted)
                                        table.setSortText(u"UID:A"_s);   // records: UIDs 1, 3
                                    resorted = true;
                                    if (!table.eof())
                                        visited.push_back({table.valueText(table.rowAt(table.recNo() - 1), field::UID)});
                                }};
    const Grid grid = write(options);
    EXPECT_EQ(grid, visited);
    // At least two rows shows the walk went on after the re-sort rather than stopping there.
    EXPECT_GE(grid.size(), 2u);
}

TEST_P(WriterContract, FileReplacesAnExistingOneAndUnwritablePathsNameThePath)
{
    fill(table);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"out"_s);
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old file is far larger than the new output. A writer that wrote over it in place
        // without truncating would leave a tail and fail the comparison below.
        old.write(QByteArray(100000, 'x'));
    }
    const ExportOptions options{startColumns(), true, {}};
    GetParam().file(table, path, options);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The file must hold exactly the bytes the in-memory form gives for the same options.
    EXPECT_EQ(written.readAll(), GetParam().bytes(table, options));

    // The directory does not exist, so opening fails. The message must name the path, and no file
    // may appear there.
    const QString bad = u"/nonexistent-kestrel-dir/out.file"_s;
    try {
        GetParam().file(table, bad, options);
        FAIL() << "no error for " << bad.toStdString();
    } catch (const ExportError &e) {
        EXPECT_TRUE(e.message().contains(bad)) << e.what();
    }
    EXPECT_FALSE(QFile::exists(bad));
}

// Runs each contract test once per writer. The name generator makes "csv" and "biff" the test-name
// suffixes.
INSTANTIATE_TEST_SUITE_P(Writers, WriterContract,
                         ::testing::Values(Writer{"csv", &csvBytes, &exportCsv, &decodeCsv},
                                           Writer{"biff", &biffBytes, &exportBiff, &decodeBiff}),
                         [](const auto &info) { return std::string(info.param.name); });

// --------------------------------------------------------------------------------------------- CSV

TEST(CsvExport, ByteExactLines)
{
    PlayerTable table;
    fill(table);
    // field::FirstPersonality + 1 is a field row() never sets. Its title is the last header cell,
    // and its value is an empty cell after each record's final comma.
    const QByteArray bytes = csvBytes(table, {shownOf({field::UID, field::Name, field::Nation, field::FirstPersonality + 1}), true, {}});
    EXPECT_EQ(bytes, QByteArray("UID,Name,Nation,\xe9\x9b\x84\xe5\xbf\x83\r\n"
                                "3,Cy Xu,\xe4\xb8\xad\xe5\x9b\xbd,\r\n"
                                "1,Ann Lee,\xe4\xb8\xad\xe5\x9b\xbd,\r\n"));
}

TEST(CsvExport, NoColumnsGiveEmptyLines)
{
    PlayerTable table;
    fill(table);
    // An empty mask acts like one with every flag false: one line with no cells per title and
    // record. That gives three CRLFs with the title and two without.
    EXPECT_EQ(csvBytes(table, {{}, true, {}}), QByteArray("\r\n\r\n\r\n"));
    EXPECT_EQ(csvBytes(table, {std::vector<bool>(kFieldCount, false), false, {}}), QByteArray("\r\n\r\n"));
}

TEST(CsvExport, Rfc4180QuotingOnlyWhereNeeded)
{
    // Quotes are added only for a comma, a double quote, LF or CR, and inner double quotes are
    // doubled. Spaces and single quotes alone stay bare.
    const std::pair<QString, QByteArray> cases[] = {
        {u"plain"_s, "plain"},
        {u"with space"_s, "with space"},
        {u"a,b"_s, "\"a,b\""},
        {u"say \"hi\""_s, "\"say \"\"hi\"\"\""},
        {u"\""_s, "\"\"\"\""},
        {u"two\nlines"_s, "\"two\nlines\""},
        {u"cr\r"_s, "\"cr\r\""},
        {u"'single'"_s, "'single'"},
    };
    PlayerTable table;
    for (size_t i = 0; i < std::size(cases); ++i)
        table.appendRow(row(qint64(i), cases[i].first, 100, u"x,y"_s));
    const QByteArray bytes = csvBytes(table, {shownOf({field::UID, field::Name, field::Club}), false, {}});
    QByteArray expected;
    for (size_t i = 0; i < std::size(cases); ++i)
        expected += QByteArray::number(qulonglong(i)) + ',' + cases[i].second + ",\"x,y\"\r\n";
    EXPECT_EQ(bytes, expected);
}

// A text a spreadsheet would run as a formula gets a leading single quote (quoted as usual when
// it holds a separator); numbers, negative ones included, and other texts stay as they are.
TEST(CsvExport, FormulaLookingTextIsWrittenAsText)
{
    // A leading =, +, -, @, tab or CR marks a formula. The same character later in the text, or
    // after a leading space, does not, and an empty text stays empty. The CR and HYPERLINK cases
    // show the single quote goes in first, with the usual quoting then applied to the result.
    const std::pair<QString, QByteArray> cases[] = {
        {u"=1+2"_s, "'=1+2"},
        {u"+49 123"_s, "'+49 123"},
        {u"-Ann"_s, "'-Ann"},
        {u"@SUM(A1)"_s, "'@SUM(A1)"},
        {u"\tTab"_s, "'\tTab"},
        {u"\rCR"_s, "\"'\rCR\""},
        {u"=HYPERLINK(\"x\",\"y\")"_s, "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        {u"a=b"_s, "a=b"},
        {u"Ann-Lee"_s, "Ann-Lee"},
        {u" =x"_s, " =x"},
        {u""_s, ""},
    };
    PlayerTable table;
    for (size_t i = 0; i < std::size(cases); ++i) {
        RowValues r = row(qint64(i), cases[i].first, 100);
        // FirstPersonality is -5 in every row, so each line also ends with a negative number
        // written without the quote.
        r[field::FirstPersonality] = qint64(-5);
        table.appendRow(r);
    }
    const QByteArray bytes = csvBytes(table, {shownOf({field::UID, field::Name, field::FirstPersonality}), false, {}});
    QByteArray expected;
    for (size_t i = 0; i < std::size(cases); ++i)
        expected += QByteArray::number(qulonglong(i)) + ',' + cases[i].second + ",-5\r\n";
    EXPECT_EQ(bytes, expected);
}

// A lone surrogate (a name cut inside a character beyond the BMP) becomes U+FFFD; whole pairs,
// CJK and accented letters come out as UTF-8; the byte-order mark only when asked for.
TEST(CsvExport, Utf8WithReplacementForBrokenTextAndOptionalBom)
{
    PlayerTable table;
    const QString cut = u"Zo\u00eb "_s + QChar(0xD83D);                 // high surrogate alone
    const QString stray = QString(QChar(0xDC00)) + u"x"_s;              // low surrogate alone
    const QString whole = u"\u674e\U0001F600"_s;
    table.appendRow(row(1, cut, 100));
    table.appendRow(row(2, stray, 100));
    table.appendRow(row(3, whole, 100));
    ExportOptions options{shownOf({field::Name}), false, {}};
    const QByteArray plain = csvBytes(table, options);
    // Each lone surrogate becomes the three-byte replacement character. The valid pair in whole
    // becomes one four-byte sequence.
    EXPECT_EQ(plain, QByteArray("Zo\xc3\xab \xef\xbf\xbd\r\n"
                                "\xef\xbf\xbdx\r\n"
                                "\xe6\x9d\x8e\xf0\x9f\x98\x80\r\n"));
    options.bom = true;
    // The byte-order mark is three bytes put before otherwise identical output.
    EXPECT_EQ(csvBytes(table, options), "\xef\xbb\xbf" + plain);
}

// Each kind of cell at the edges of its range and null, as the table's own texts of the values:
// integers (the small ones and the others, in a column with nulls and one without), bytes (in a
// column with nulls and one without), dates near each other and far apart (which the writer keeps
// in different ways), texts empty and not.
TEST(CsvExport, CellsAtTheEdgesOfEachKind)
{
    // ints covers both ends of the 32-bit range and the small values around zero, 100 and 255.
    // bytes covers the signed 8-bit range -128 to 127.
    const qint64 ints[] = {std::numeric_limits<qint32>::min(), -129, -128, -1, 0, 9, 10, 99, 100, 255, 256,
                           1000000, std::numeric_limits<qint32>::max()};
    const qint64 bytes[] = {-128, -100, -10, -1, 0, 9, 10, 99, 100, 127};
    const std::vector<QDate> near{QDate(1, 1, 1), QDate(2001, 3, 1), QDate(9999, 12, 31)};
    const std::vector<QDate> far{QDate(2001, 3, 1), QDate(20000, 1, 1), QDate(-4000, 6, 1)};
    for (const std::vector<QDate> &dates : {near, far}) {
        for (const bool iso : {false, true}) {
            SCOPED_TRACE(iso ? "ISO dates" : "short dates");
            PlayerTable table({FieldDef{u"I"_s, FieldType::Integer, 0, false}, FieldDef{u"J"_s, FieldType::Integer, 0, false},
                               FieldDef{u"B"_s, FieldType::Byte, 0, false}, FieldDef{u"C"_s, FieldType::Byte, 0, false},
                               FieldDef{u"D"_s, FieldType::DateTime, 0, false}, FieldDef{u"T"_s, FieldType::Text, 8, false}});
            PlayerTable::RowBuilder row(table);
            QByteArray expected;
            const size_t rows = std::size(ints) + 1;   // the last row's I, C, D and T are null
            for (size_t i = 0; i < rows; ++i) {
                const bool last = i + 1 == rows;
                const qint64 j = ints[(i + 3) % std::size(ints)], b = bytes[i % std::size(bytes)], c = bytes[(i + 5) % std::size(bytes)];
                const QDate date = dates[i % dates.size()];
                // Odd rows get a text such as "t1"; even rows get a null string, which must also
                // come out as an empty cell.
                const QString text = i % 2 ? u"t%1"_s.arg(i) : QString();
                row.setInt(1, j);
                row.setInt(2, b);
                if (!last) {
                    row.setInt(0, ints[i]);
                    row.setInt(3, c);
                    row.setDate(4, date);
                    row.setText(5, text);
                }
                row.commit();
                // The expected date text follows options.isoDates: ISO form, or the table's short
                // form.
                const QString dateText = iso ? date.toString(Qt::ISODate) : shortDateText(date);
                expected += (last ? QByteArray() : QByteArray::number(ints[i])) + ',' + QByteArray::number(j) + ','
                            + QByteArray::number(b) + ',' + (last ? QByteArray() : QByteArray::number(c)) + ','
                            + (last ? QByteArray() : dateText.toUtf8()) + ',' + (last ? QByteArray() : text.toUtf8())
                            + "\r\n";
            }
            // All six flags are set and the title is off, so every line is a data row.
            ExportOptions options{std::vector<bool>(6, true), false, {}};
            options.isoDates = iso;
            EXPECT_EQ(csvBytes(table, options), expected);
        }
    }
}

// A stop from afterRecord anywhere in a large export (its records made in several blocks) ends
// it: the exception comes out at once, and nothing is left,
// neither a new file nor a change to an existing one nor a temporary file.
TEST(CsvExport, StopInTheMiddleLeavesNoFile)
{
    PlayerTable table({FieldDef{u"T"_s, FieldType::Text, 20, false}, FieldDef{u"N"_s, FieldType::Integer, 0, false}});
    PlayerTable::RowBuilder row(table);
    for (int r = 0; r < 60000; ++r) {
        row.setText(0, u"name %1"_s.arg(r));
        // 7919 is prime and shares no factor with 60000, so N takes each value from 0 to 59999
        // exactly once and the descending sort has no ties. r * 7919 stays under 2^31 (at most
        // about 4.75e8).
        row.setInt(1, r * 7919 % 60000);
        row.commit();
    }
    table.setSortText(u"N:D"_s);
    QTemporaryDir dir;
    const QString fresh = dir.filePath(u"new.csv"_s), existing = dir.filePath(u"old.csv"_s);
    {
        QFile old(existing);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("before");
    }
    for (const QString &path : {fresh, existing}) {
        // Stops at the first, a middle and the last record, for both a new path and an existing
        // one.
        for (const int stopAt : {1, 20000, 60000}) {
            int calls = 0;
            const ExportOptions options{std::vector<bool>(2, true), true, [&] {
                                            if (++calls == stopAt)
                                                throw std::runtime_error("stop");
                                        }};
            EXPECT_THROW(exportCsv(table, path, options, ProtectedFiles{}), std::runtime_error);
            // A count equal to stopAt shows the exception ended the walk at once, with no further
            // records.
            EXPECT_EQ(calls, stopAt);
        }
    }
    // Hidden files are listed too, so a leftover temporary with a dot name would fail this check.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"old.csv"_s});
    QFile old(existing);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("before"));
}

// --------------------------------------------------------------------------------------------- BIFF

TEST(CsvExport, StreamedChunksAreTheBytesInOrder)
{
    // Several MiB, so the lines go out in more than one chunk.
    PlayerTable table({FieldDef{u"T"_s, FieldType::Text, 200, false}, FieldDef{u"N"_s, FieldType::Integer, 0, false}});
    // 30000 rows of 150 letters plus a number and CRLF come to more than 4 << 20 bytes, the size
    // asserted below.
    PlayerTable::RowBuilder row(table);
    for (int r = 0; r < 30000; ++r) {
        row.setText(0, QString(150, QChar(u'a' + r % 26)));
        row.setInt(1, r);
        row.commit();
    }
    table.setSortText(u"N:D"_s);
    const ExportOptions options{std::vector<bool>(2, true), true, {}};
    const QByteArray whole = csvBytes(table, options);
    ASSERT_GT(whole.size(), 4 << 20);
    QByteArray streamed;
    int chunks = 0;
    // writeCsv hands its output to the callback in pieces. Joined in call order they must equal
    // csvBytes, and more than one call shows the output was split.
    writeCsv(table, options, [&](const char *data, qsizetype size) {
        streamed.append(data, size);
        ++chunks;
    });
    EXPECT_GT(chunks, 1);
    EXPECT_EQ(streamed, whole);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.csv"_s);
    // The file form must hold the same bytes as the in-memory form.
    exportCsv(table, path, options, ProtectedFiles{});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), whole);
}

// The streaming writers run afterRecord once per record as its bytes are made: the bytes handed
// on grow during the walk (never ahead of the records walked), and an exception from afterRecord
// ends the export at once.
TEST(StreamedExport, AfterRecordFollowsTheOutputAndMayStopIt)
{
    PlayerTable table({FieldDef{u"T"_s, FieldType::Text, 200, false}, FieldDef{u"N"_s, FieldType::Integer, 0, false}});
    PlayerTable::RowBuilder row(table);
    for (int r = 0; r < 20000; ++r) {
        row.setText(0, QString(150, QChar(u'a' + r % 26)));
        // N is -r, so the ascending sort walks the rows in reverse insertion order.
        row.setInt(1, -r);
        row.commit();
    }
    table.setSortText(u"N:A"_s);
    using Write = void (*)(PlayerTable &, const ExportOptions &, const std::function<void(const char *, qsizetype)> &);
    // Both lambdas capture nothing, so each converts to the plain function-pointer type Write,
    // letting one loop run writeCsv and writeJson.
    const std::pair<const char *, Write> writers[] = {
        {"csv", [](PlayerTable &t, const ExportOptions &o, const std::function<void(const char *, qsizetype)> &put) {
             writeCsv(t, o, put);
         }},
        {"json", [](PlayerTable &t, const ExportOptions &o, const std::function<void(const char *, qsizetype)> &put) {
             writeJson(t, o, put);
         }},
    };
    for (const auto &[name, write] : writers) {
        SCOPED_TRACE(name);
        qint64 handed = 0, newlines = 0;
        std::vector<qint64> handedAt;   // the bytes handed on when afterRecord ran
        // Records the bytes handed on so far at each call. Newlines may exceed the records walked
        // by at most one, which allows for the title line.
        ExportOptions options{std::vector<bool>(2, true), true, [&] {
                                  handedAt.push_back(handed);
                                  EXPECT_LE(newlines, qint64(handedAt.size()) + 1) << "lines ahead of the records";
                              }};
        const auto put = [&](const char *data, qsizetype size) {
            handed += size;
            newlines += std::count(data, data + size, '\n');
        };
        write(table, options, put);
        ASSERT_EQ(handedAt.size(), size_t(table.recordCount()));
        // handedAt never decreases. The last call saw some output and the first saw less than the
        // total. More than two distinct values show output handed on repeatedly during the walk,
        // not only at its start or end.
        EXPECT_TRUE(std::is_sorted(handedAt.begin(), handedAt.end()));
        EXPECT_GT(handedAt.back(), 0) << "nothing handed on before the last record";
        EXPECT_LT(handedAt.front(), handed);
        EXPECT_GT(std::set<qint64>(handedAt.begin(), handedAt.end()).size(), 2u);

        // A stop from afterRecord: the exception comes out, nothing more is handed on.
        int calls = 0;
        // The second run throws from the 10000th call.
        options.afterRecord = [&] {
            if (++calls == 10000)
                throw std::runtime_error("stopped");
        };
        handed = newlines = 0;
        qint64 handedAtStop = -1;
        EXPECT_THROW(write(table, options,
                           [&](const char *data, qsizetype size) {
                               // Any bytes handed on once the 10000th call has counted fail here.
                               EXPECT_LT(calls, 10000);
                               put(data, size);
                           }),
                     std::runtime_error);
        handedAtStop = handed;
        EXPECT_EQ(calls, 10000);
        // The stopped run hands on no more than the full run had by its 10000th record.
        EXPECT_LE(handedAtStop, handedAt[9999]);
        EXPECT_FALSE(table.controlsDisabled());
    }
}

TEST(BiffExport, TitleRowRecordsByteExact)
{
    PlayerTable table;
    fill(table);
    const QByteArray bytes = biffBytes(table, {startColumns(), true, {}});
    // The "PA" cell at row 0, column 6.
    const QByteArray pa = QByteArray::fromHex("04020a0000000600000002005041");
    // Title cells: Name 16, Nation 18, Age 15, Club 16, Position 20, CA 14, PA 14 bytes.
    EXPECT_EQ(bytes.mid(12, 113).indexOf(pa), 113 - 14);
    // Each title cell is 12 bytes plus its text, so the seven cells total 113 bytes and PA (12 + 2
    // = 14) sits at 113 - 14 = 99 within them. biffLabel builds the same bytes on its own.
    EXPECT_EQ(biffLabel(0, 6, u"PA"_s), pa);
    // Record 1 ("Cy Xu", PA 150) on row 1 starts right after the title row.
    EXPECT_EQ(bytes.mid(12 + 113, 12 + 5), QByteArray::fromHex("04020d0001000000000005004379205875"));
    // Row and column values whose two bytes differ expose byte order. The two CJK characters are
    // six bytes of UTF-8, so the record length is 14.
    EXPECT_EQ(biffLabel(0x0102, 0x0304, u"适应"_s), QByteArray::fromHex("04020e000201040300000600e98082e5ba94"));
}

TEST(BiffExport, NoColumnsGiveOpeningAndClosingOnly)
{
    PlayerTable table;
    fill(table);
    // With no column shown, the output is only the 12-byte opening and the 4-byte closing, even
    // with the title on.
    EXPECT_EQ(biffBytes(table, {{}, true, {}}), QByteArray::fromHex("0908080000001000000000000a000000"));
}

TEST(BiffExport, OneColumnStartsANewRowPerCell)
{
    PlayerTable table;
    fill(table);
    // With one column every cell is in column 0, so decodeBiff starts a new row for each cell.
    const Grid grid = decodeBiff(biffBytes(table, {shownOf({field::Age}), true, {}}));
    EXPECT_EQ(grid, (Grid{{u"Age"_s}, {u"21"_s}, {u"21"_s}}));
}

TEST(BiffExport, LabelTextLimit)
{
    // 65527 one-byte characters make a length word of 65527 + 8 = 65535, the largest a 16-bit
    // field holds.
    const QByteArray longest = biffLabel(0, 0, QString(65527, u'a'));
    EXPECT_EQ(longest.left(12), QByteArray::fromHex("0402ffff000000000000f7ff"));
    try {
        // 21843 three-byte characters give 65529 bytes, whose length word would need 65537. The
        // error must name the byte count.
        biffLabel(0, 0, QString(21843, u'中'));   // 65529 bytes in UTF-8
        FAIL() << "a text of 65529 bytes was written";
    } catch (const ExportError &e) {
        EXPECT_TRUE(e.message().contains(u"65529"_s)) << e.what();
    }
}

// 65,536 records: the most a worksheet can take without a title row.
class BiffRowLimit : public ::testing::Test
{
protected:
    // Builds the 65536-row table once for the whole suite, freed in TearDownTestSuite. UIDs i % 10
    // are single digits, so each UID cell is 13 bytes.
    static void SetUpTestSuite()
    {
        table = new PlayerTable;
        table->reserve(65536);
        RowValues r;
        for (int i = 0; i < 65536; ++i) {
            r[field::UID] = qint64(i % 10);
            table->appendRow(r);
        }
    }
    static void TearDownTestSuite() { delete table; }
    static PlayerTable *table;
};
PlayerTable *BiffRowLimit::table = nullptr;

TEST_F(BiffRowLimit, RefusedBeforeAnythingIsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.xls"_s);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();

    int walked = 0;
    try {
        // With the title on, 65537 rows are needed. The refusal must come before the walk, so
        // afterRecord never runs, the old file keeps its contents and no temporary file remains.
        exportBiff(*table, path, {shownOf({field::UID}), true, [&] { ++walked; }});
        FAIL() << "65,537 rows were written";
    } catch (const ExportError &e) {
        EXPECT_TRUE(e.message().contains(u"65536"_s)) << e.what();
        EXPECT_TRUE(e.message().contains(u"65536 records"_s)) << e.what();
    }
    EXPECT_EQ(walked, 0);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"big.xls"_s});
    // The in-memory form refuses the same table too.
    EXPECT_THROW(biffBytes(*table, {shownOf({field::UID}), true, {}}), ExportError);
}

TEST_F(BiffRowLimit, LastAddressableRowIsWritten)
{
    const QByteArray bytes = biffBytes(*table, {shownOf({field::UID}), false, {}});
    // Without the title the 65536 rows fit: the 12-byte opening, 65536 cells of 13 bytes and the
    // 4-byte closing.
    ASSERT_EQ(bytes.size(), 12 + 65536 * 13 + 4);
    // The last cell is on row 65535, the highest a 16-bit row number reaches.
    EXPECT_EQ(bytes.mid(12 + 65535 * 13, 13), QByteArray::fromHex("04020900ffff00000000010035"));
    // Nothing shown: no cell, so no row limit.
    EXPECT_EQ(biffBytes(*table, {{}, true, {}}).size(), 16);
}

} // namespace
