// Long work in the window: the progress dialog (shown only once the work is old enough, driven by
// a clock of the test's own), 取消 and Esc, a cancelled load that leaves the window as it was,
// and cancelled exports that leave no file and an existing one byte for byte.
#include "LongWorkDriver.h"
#include "OffscreenWindow.h"
#include "exportview/ExportActions.h"
#include "lineupview/ClubsDialog.h"
#include "similarview/SimilarDialog.h"
#include "TestSaves.h"
#include "windowkit/LongWork.h"
#include "windowkit/Notice.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
namespace sg = kestrel::savegen;
using kestrel::LongWorkTiming;
using kestrel::LongWorkTimingScope;
using kestrel::WorkEnd;
using kestrel::WorkSteps;

namespace {

using TestTiming = kestrel::support::LongWorkDriver;

// Exercises runLongWork and the window's long tasks under a LongWorkDriver installed through
// LongWorkTimingScope, so the test rather than real time sets the clock, the cancel presses and
// the record writes. Each test builds a driver, sets its clock or cancel point, runs work inside
// the scope, then checks the WorkEnd, the notice over the grid and that the window is enabled
// again. Shown and shownBy gather all that a load changes, so a cancelled load can be compared
// with the state before it as a single value. The export tests list the folder before and after,
// so a cancelled write that leaves anything behind shows up.
QString noticeText(QWidget &over)
{
    QLabel *notice = kestrel::additions::windowNotice(over);
    // A hidden notice gives an empty string, so each test compares one value whether or not the
    // notice shows.
    return notice->isHidden() ? QString() : notice->text();
}

// What the window shows that a load changes.
struct Shown
{
    QList<int> uids;
    QString sort, filter, caption, result, memo, loaded;
    QStringList log;
    int rows = 0;
    // Defaulted equality compares every field, so a difference in rows, log or caption fails the
    // comparison too, not just the grid order.
    bool operator==(const Shown &) const = default;
};

Shown shownBy(const kestrel::support::OffscreenWindow &window)
{
    TForm1 &w = *window;
    // Filled in field order: uids, sort, filter, caption, result, memo, loaded path, log lines,
    // row count.
    return {window.gridUids(), w.FDMemTable1.sortText(), w.FDMemTable1.filterText(), w.windowTitle(),
            w.GridResultText->text(), w.Memo1->toPlainText(), w.loadedSavePath(), testAndroidunt().runLog.lines(),
            w.FDMemTable1.rowCount()};
}

} // namespace

class LongWorkTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void theDialogShowsOnlyOnceTheWorkIsOldEnoughAndAdvances();
    void cancelStopsAtTheNextStep_data();
    void cancelStopsAtTheNextStep();
    void aCancelledLoadLeavesTheWindowAsItWas_data();
    void aCancelledLoadLeavesTheWindowAsItWas();
    void aCancelledExportLeavesNoFile_data();
    void aCancelledExportLeavesNoFile();
    void theExportButtonAndTheMenuSayTheyWereStopped();
    void theClubsTableAndTheSimilarListKeepWhatTheyShowed();

private:
    kestrel::support::OffscreenWindow m_window;
};

void LongWorkTest::cleanup()
{
    m_window.close();
}

void LongWorkTest::theDialogShowsOnlyOnceTheWorkIsOldEnoughAndAdvances()
{
    TestTiming clock;
    // timing(500) holds the dialog back until the work is 500 ms old by the driver's clock, which
    // the loop advances by hand.
    const LongWorkTimingScope scope(clock.timing(500));
    QWidget window;
    window.show();
    struct Seen
    {
        bool dialog, windowEnabled;
        int percent;
        QString phase;
    };
    QList<Seen> seen;
    // The work runs inside runLongWork, so each snapshot records what the user would see at that
    // step.
    const WorkEnd end = kestrel::runLongWork(window, u"测试"_s, [&](WorkSteps &steps) {
        steps.phase(u"第一阶段"_s, 10);
        for (int i = 1; i <= 10; ++i) {
            clock.now += 100;   // 100 ms a step
            steps.stepOrStop(i);
            QWidget *dialog = kestrel::longWorkDialog();
            seen.append({dialog && dialog->isVisible(), window.isEnabled(),
                         dialog ? dialog->findChild<QProgressBar *>(u"LongWorkBar"_s)->value() : -1,
                         dialog ? dialog->findChild<QLabel *>(u"LongWorkPhase"_s)->text() : QString()});
        }
    });
    QCOMPARE(end, WorkEnd::Done);
    QCOMPARE(seen.size(), 10);
    for (int i = 0; i < 10; ++i) {
        // Steps 1 to 4 reach 100 to 400 ms, under 500, so no dialog; from step 5 (500 ms) it
        // shows.
        const bool old = (i + 1) * 100 >= 500;
        QCOMPARE(seen[i].dialog, old);
        // The window stays disabled at every step, with or without the dialog.
        QVERIFY(!seen[i].windowEnabled);
        if (old) {
            QCOMPARE(seen[i].percent, (i + 1) * 10);   // every step is 100 ms: each one refreshes
            QCOMPARE(seen[i].phase, u"第一阶段"_s);
        }
    }
    // Once the work ends, the window is enabled again and no dialog or running work remains.
    QVERIFY(window.isEnabled());
    QVERIFY(!kestrel::longWorkDialog());
    QVERIFY(!kestrel::longWorkRunning());
}

void LongWorkTest::cancelStopsAtTheNextStep_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("取消") << false;
    QTest::newRow("Esc") << true;
}

void LongWorkTest::cancelStopsAtTheNextStep()
{
    QFETCH(bool, escape);
    TestTiming clock;
    clock.escape = escape;
    clock.cancelAt = 3;   // the phase is event 0: the third step
    const LongWorkTimingScope scope(clock.timing());
    QWidget window;
    window.show();
    int reached = 0;
    const WorkEnd end = kestrel::runLongWork(window, u"测试"_s, [&](WorkSteps &steps) {
        steps.phase(u"阶段"_s, 100);
        for (int i = 1; i <= 100; ++i) {
            steps.stepOrStop(i);
            // reached holds the last step that returned, so 2 means the third stepOrStop stopped
            // the work and nothing after it ran.
            reached = i;
        }
    });
    QCOMPARE(end, WorkEnd::Cancelled);
    QCOMPARE(reached, 2);
    QVERIFY(window.isEnabled());
    QVERIFY(!kestrel::longWorkDialog());

    // Pressed after the work's last step, 取消 comes too late: the work is done.
    clock.events.clear();
    // The lone step uses step, not stopOrStop's check, so the run ends Done even though the cancel
    // comes at it.
    clock.cancelAt = 1;
    QCOMPARE(kestrel::runLongWork(window, u"测试"_s, [&](WorkSteps &steps) { steps.phase(u"阶段"_s, 1); steps.step(1); }),
             WorkEnd::Done);
}

void LongWorkTest::aCancelledLoadLeavesTheWindowAsItWas_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("first step") << u"first"_s;
    QTest::newRow("middle") << u"middle"_s;
    QTest::newRow("last step") << u"last"_s;
}

void LongWorkTest::aCancelledLoadLeavesTheWindowAsItWas()
{
    QFETCH(QString, where);
    const QByteArray earlier = kestrel::support::demoSave();
    m_window.open(u"a.sav"_s, earlier);
    QVERIFY(sg::writeFile(m_window.filePath(u"b.sav"_s), kestrel::support::laterSeason(earlier)));
    TForm1 &w = *m_window;
    // The events of a whole load of b.sav, counted without stopping it...
    TestTiming counting;
    {
        // A very large delay keeps the dialog from showing, while the driver still records every
        // event of the load.
        const LongWorkTimingScope scope(counting.timing(1 << 30));
        m_window.load(u"b.sav"_s);
    }
    QCOMPARE(w.loadedSavePath(), m_window.filePath(u"b.sav"_s));
    const qsizetype events = counting.events.size();
    // At least six events, one of them a 检查球员 phase at 1024 or more, so first, middle and last
    // fall at different points.
    QVERIFY(events >= 6);
    QVERIFY(std::any_of(counting.events.begin(), counting.events.end(),
                        [](const TestTiming::Event &e) { return e.phase == u"检查球员"_s && e.done >= 1024; }));

    m_window.load(u"a.sav"_s);
    QVERIFY(m_window.errors().isEmpty());
    // A state of the user's own: a sort by a header and a panel filter.
    emit w.Grid1->horizontalHeader()->sectionClicked(7);   // CA descending
    w.Edit1->setText(u"120"_s);   // PA from 120
    w.Button1->click();
    const Shown before = shownBy(m_window);
    // The message prints sort and filter if the set-up did not take.
    QVERIFY2(before.rows > 0 && before.sort == u"CA:D"_s && before.filter.contains(u"PA >= 120"_s),
             qPrintable(before.sort + u" | "_s + before.filter));

    // ...then stopped at the first, a middle or the last of them.
    TestTiming clock;
    // For 10 events: first 0, middle 5, last 9.
    clock.cancelAt = where == u"first"_s ? 0 : where == u"middle"_s ? int(events / 2) : int(events - 1);
    {
        const LongWorkTimingScope scope(clock.timing());
        m_window.load(u"b.sav"_s);
    }
    // The load must reach the cancel point, or nothing was cancelled.
    QVERIFY(clock.events.size() > clock.cancelAt);
    QVERIFY(m_window.errors().isEmpty());
    // Grid order is compared first for a readable failure; the full Shown follows.
    QCOMPARE(shownBy(m_window).uids, before.uids);
    QVERIFY(shownBy(m_window) == before);
    QCOMPARE(noticeText(*w.Grid1), u"已取消：没有载入 b.sav"_s);
    QVERIFY(w.isEnabled());

    // Loaded again without 取消, b.sav is shown as ever.
    m_window.load(u"b.sav"_s);
    QVERIFY(m_window.errors().isEmpty());
    QVERIFY(w.windowTitle() != before.caption);
    QCOMPARE(w.loadedSavePath(), m_window.filePath(u"b.sav"_s));
    // The fresh load shows PA descending, not the CA sort set before the cancel.
    QCOMPARE(w.FDMemTable1.sortText(), u"PA:D"_s);
    // The lines logged before stay at the start, the load adds more, and the memo matches the
    // whole log line for line.
    QCOMPARE(testAndroidunt().runLog.lines().mid(0, before.log.size()), before.log);
    QVERIFY(testAndroidunt().runLog.lines().size() > before.log.size());
    QCOMPARE(w.Memo1->toPlainText().split(u'\n'), testAndroidunt().runLog.lines());
}

void LongWorkTest::aCancelledExportLeavesNoFile_data()
{
    QTest::addColumn<kestrel::TableFormat>("format");
    QTest::addColumn<QString>("name");
    QTest::newRow("CSV") << kestrel::TableFormat::Csv << u"out.csv"_s;
    QTest::newRow("xls") << kestrel::TableFormat::Xls << u"out.xls"_s;
    QTest::newRow("JSON") << kestrel::TableFormat::Json << u"out.json"_s;
    QTest::newRow("xlsx") << kestrel::TableFormat::Xlsx << u"out.xlsx"_s;
}

void LongWorkTest::aCancelledExportLeavesNoFile()
{
    QFETCH(kestrel::TableFormat, format);
    QFETCH(QString, name);
    m_window.open(u"a.sav"_s, kestrel::support::demoSave());
    m_window.load(u"a.sav"_s);
    TForm1 &w = *m_window;
    QVERIFY(w.FDMemTable1.recordCount() > 2);
    const QByteArray old = "the file that was there\n";
    const QString kept = m_window.filePath(u"kept-"_s + name);
    QVERIFY(sg::writeFile(kept, old));
    // Listed before the exports, including hidden files, so a leftover temporary file would show
    // up in the comparison.
    const QStringList files = QDir(m_window.path()).entryList(QDir::Files | QDir::Hidden);

    kestrel::ExportOptions options;
    options.shown.assign(size_t(w.FDMemTable1.fieldCount()), true);
    // The same cancel is tried on an existing file and on a new one.
    for (const QString &target : {kept, m_window.filePath(name)}) {
        // 取消 once the second record is written: the door has begun the file by then.
        TestTiming clock;
        clock.cancelAtRecord = 2;
        const LongWorkTimingScope scope(clock.timing());
        QCOMPARE(w.featureContext().exportTable(format, target, options), WorkEnd::Cancelled);
        // Record 2 is the last one the driver saw written.
        QCOMPARE(clock.lastRecordWritten(), 2);   // no record after the one 取消 came at
        QCOMPARE(noticeText(*w.Grid1), u"已取消：没有导出 "_s + target);
        QVERIFY(w.isEnabled());
    }
    // The existing file keeps its old bytes exactly.
    QCOMPARE(kestrel::support::readFile(kept), old);
    QCOMPARE(QDir(m_window.path()).entryList(QDir::Files | QDir::Hidden), files);   // nothing new, no leftovers
    QVERIFY(m_window.errors().isEmpty());

    // Not cancelled, the same export writes the file.
    QCOMPARE(w.featureContext().exportTable(format, kept, options), WorkEnd::Done);
    // Without a cancel, the same export replaces the old bytes.
    QVERIFY(kestrel::support::readFile(kept) != old);
}

void LongWorkTest::theExportButtonAndTheMenuSayTheyWereStopped()
{
    m_window.open(u"a.sav"_s, kestrel::support::demoSave());
    m_window.load(u"a.sav"_s);
    TForm1 &w = *m_window;
    const QString menuFile = m_window.filePath(u"menu.xlsx"_s);
    // The provider returns a fixed path, so the menu export writes where the test looks; it is
    // reset before the test ends.
    kestrel::additions::setExportFileNameProvider(
        [&](kestrel::FeatureContext &, kestrel::additions::ExportFormat) { return menuFile; });
    TestTiming clock;
    clock.cancelAtRecord = 2;
    const LongWorkTimingScope scope(clock.timing());
    // Button3 exports to alldata.csv in the save's folder, as the notice shows.
    w.Button3->click();
    QCOMPARE(noticeText(*w.Grid1), u"已取消：没有导出 "_s + m_window.filePath(u"alldata.csv"_s));
    kestrel::additions::exportShown(w.featureContext(), kestrel::additions::ExportFormat::Csv);
    QCOMPARE(noticeText(*w.Grid1), u"已取消：没有导出 "_s + menuFile);
    kestrel::additions::setExportFileNameProvider({});
    // Neither cancelled export leaves a file.
    QVERIFY(!QFile::exists(m_window.filePath(u"alldata.csv"_s)) && !QFile::exists(menuFile));
    QVERIFY(m_window.errors().isEmpty());
}

void LongWorkTest::theClubsTableAndTheSimilarListKeepWhatTheyShowed()
{
    m_window.open(u"a.sav"_s, kestrel::support::demoSave());
    m_window.load(u"a.sav"_s);
    const kestrel::PlayerTable &table = m_window->FDMemTable1;
    TestTiming clock;
    clock.cancelAt = 1;   // the first step after the phase
    {
        const LongWorkTimingScope scope(clock.timing());
        // The clubs are worked out as the dialog is built, so cancelAt 1 stops it before it lists
        // any.
        kestrel::views::ClubsDialog clubs(table, m_window.get());   // stopped as it opens: empty
        QVERIFY(clubs.clubs().empty());
        QCOMPARE(noticeText(*clubs.grid), u"已取消：没有计算俱乐部一览"_s);
        // -1 lets the next run finish.
        clock.cancelAt = -1;
        clubs.setFormation(1);
        const std::vector<QString> shown = [&] {
            std::vector<QString> names;
            for (const auto &c : clubs.clubs())
                names.push_back(c.club + QString::number(c.elevenPoints));
            return names;
        }();
        QVERIFY(!shown.empty());
        clock.events.clear();
        clock.cancelAt = 1;
        clubs.formationBox->setCurrentIndex(2);   // as the user picks it
        // A cancelled recompute puts the formation box back to the index it had and keeps the old
        // club list.
        QCOMPARE(clubs.formationBox->currentIndex(), 1);
        std::vector<QString> after;
        for (const auto &c : clubs.clubs())
            after.push_back(c.club + QString::number(c.elevenPoints));
        QCOMPARE(after, shown);

        clock.events.clear();
        clock.cancelAt = 1;
        // rowAt(0) is the player whose matches are sought; the search runs as the dialog is built,
        // so it is stopped too.
        kestrel::views::SimilarDialog similar(table, table.rowAt(0), m_window.get());
        QVERIFY(similar.matches().empty());
        QCOMPARE(noticeText(*similar.grid), u"已取消：没有完成相似球员的查找"_s);
        clock.cancelAt = -1;
        // A second query with no cancel fills the matches.
        QVERIFY(similar.runQuery());
        QVERIFY(!similar.matches().empty());
    }
    QVERIFY(m_window->isEnabled());
}

QTEST_MAIN(LongWorkTest)
#include "LongWorkTest.moc"
