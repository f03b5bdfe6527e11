// The zip stream's compression on worker threads, as its callers see it: errors and stops.
#include "export/XlsxExport.h"
#include "export/ZipStream.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrel;
using namespace Qt::StringLiterals;

namespace {

// A worker's error (here zlib refusing the level) comes out of the caller's own call, and
// nothing deflated reaches the sink after the entry's header.
TEST(ZipStream, AWorkersErrorReachesTheCaller)
{
    QByteArray written;
    const auto run = [&] {
        ZipStream zip([&](const char *data, qsizetype size) { written.append(data, size); }, 42, 1000);
        zip.beginEntry("a.xml");
        zip.write(QByteArray(100000, 'a'));
        zip.finish();
    };
    try {
        run();
        ADD_FAILURE() << "no error";
    } catch (const ExportError &e) {
        EXPECT_EQ(e.kind(), ExportErrorKind::Write);
    }
    EXPECT_EQ(written.size(), 30 + 5) << "the local header only";
}

// A stop from afterRecord while pieces are being deflated ends the export at once, on the
// caller's thread, and leaves no file.
TEST(ZipStream, AStopWhilePiecesAreInFlightLeavesNoFile)
{
    PlayerTable table({FieldDef{u"T"_s, FieldType::Text, 200, false}, FieldDef{u"N"_s, FieldType::Integer, 0, false}});
    PlayerTable::RowBuilder row(table);
    for (int r = 0; r < 5000; ++r) {
        row.setText(0, QString(40, QChar(u'a' + r % 26)));
        row.setInt(1, r * 7919 % 5000);
        row.commit();
    }
    table.setSortText(u"N:A"_s);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"stopped.xlsx"_s);
    int calls = 0;
    ExportOptions options{std::vector<bool>(2, true), true, [&] {
                              if (++calls == 3000)
                                  throw std::runtime_error("stopped");
                          }};
    EXPECT_THROW(exportXlsx(table, path, options, ProtectedFiles{}, 512), std::runtime_error);
    EXPECT_EQ(calls, 3000);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_FALSE(table.controlsDisabled());
}

// The worksheet's cells are read ahead in batches; a handler that re-sorts the table between two
// records still gets the records the cursor reaches written, as the other writers do.
TEST(XlsxExport, CellsAreThoseOfTheRecordTheCursorIsOnAfterAResort)
{
    PlayerTable table({FieldDef{u"N"_s, FieldType::Integer, 0, false}});
    PlayerTable::RowBuilder row(table);
    for (int r = 0; r < 3000; ++r) {
        row.setInt(0, r);
        row.commit();
    }
    table.setSortText(u"N:A"_s);
    QStringList visited{u"0"_s};
    const ExportOptions options{std::vector<bool>(1, true), false, [&] {
                                    if (visited.size() == 10)
                                        table.setSortText(u"N:D"_s);
                                    if (!table.eof())
                                        visited << table.valueText(table.rowAt(table.recNo() - 1), 0);
                                }};
    QTemporaryDir dir;
    const QString path = dir.filePath(u"resorted.xlsx"_s);
    exportXlsx(table, path, options, ProtectedFiles{}, 512);
    QProcess python;
    python.start(QStringLiteral(KESTREL_PYTHON3),
                 {u"-c"_s,
                  u"import json, sys, openpyxl\n"
                  "sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                  "print(json.dumps([str(row[0]) for row in sheet.iter_rows(values_only=True)]))\n"_s,
                  path});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    QStringList written;
    for (const QJsonValue &cell : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        written << cell.toString();
    EXPECT_EQ(written, visited);
    ASSERT_GT(written.size(), 11);
    EXPECT_EQ(written[9], u"9"_s);
    EXPECT_NE(written[10], u"10"_s) << "the re-sort changed the record at the cursor";
}

} // namespace
