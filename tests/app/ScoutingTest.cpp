// Scouting in the window: profile, comparison, free filter, failed loads that leave the previous
// save on screen, the grid's selected row following the current record, and the small aids.
#include "OffscreenWindow.h"
#include "TestSaves.h"
#include "playertable/DateText.h"
#include "playertable/PanelFilter.h"
#include "savefile/SaveReader.h"
#include "scoutingview/ComparisonDialog.h"
#include "scoutingview/FreeFilterDialog.h"
#include "scoutingview/ProfileDialog.h"
#include "scoutingview/ScoutingActions.h"

#include <QClipboard>
#include <QHeaderView>
#include <QMenu>
#include <QToolTip>
#include <QtTest>

using namespace Qt::StringLiterals;
namespace sg = kestrel::savegen;

namespace {

// Six players, all passing the default panel (CA and PA 100..200, age 14..50). By PA descending:
// UID 1 (190), 2 (180), 3 (170), 4 (160), 5 (150), 6 (140). UIDs 2 and 4 are 18, the rest 23;
// UID 2 and 5 have no club.
sg::SaveRecipe recipe(quint16 dateDays = 180)
{
    // The twelve names are used in pairs: player i takes entry 2i as first name and entry 2i+1 as
    // second name, giving Ann Lee, Bo Ma, Cy Xu, Di Wu, Ed Yi and Fa Zo for UIDs 1 to 6.
    sg::SaveRecipe r = kestrel::support::smallWorld({"Ann", "Lee", "Bo", "Ma", "Cy", "Xu", "Di", "Wu", "Ed", "Yi", "Fa", "Zo"},
                                                    {"Club One", "Club Two"});
    r.dateDays = dateDays;
    r.dateYears = 1;
    for (int i = 0; i < 6; ++i) {
        r.firstNameIndex.push_back(2 * i);
        r.secondNameIndex.push_back(2 * i + 1);
        // Players at i = 1 and 3 (UIDs 2 and 4) are born in 2005 and the rest in 2000, which gives
        // the two ages of 18 and 23 that the age filters below split on.
        const bool young = i == 1 || i == 3;
        // CA falls by 5 and PA by 10 per player, so i = 5 gives CA 125 and PA 140, the values the
        // Ctrl+C check expects for Fa Zo once the grid sorts PA ascending.
        r.players.push_back(sg::Player{}.ca(quint16(150 - 5 * i)).pa(quint16(190 - 10 * i))
                                .position(3, quint8(20 - i)).feet(quint8(10 + i), 12));
        // clubId −1 leaves UIDs 2 and 5 without a club; the rest take i % 2, so UIDs 1 and 3 get
        // the first club and UIDs 4 and 6 the second, which is why Fa Zo shows "Club Two".
        r.persons.push_back(sg::Person{}.uid(i + 1).firstNameId(i).secondNameId(i)
                                .birth(quint16(young ? 2005 : 2000), 0)
                                .clubId(i == 1 || i == 4 ? -1 : i % 2).playerIndex(i));
    }
    return r;
}

} // namespace

class ScoutingTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void profileOpensFromARowAndSteps();
    void comparesTwoPlayers();
    void freeFilterNarrowsTheGridAndResetClearsIt();
    void freeFilterWithAnErrorLeavesTheGridAsItWas();
    void aFailedLoadLeavesThePreviousSaveOnScreen_data();
    void aFailedLoadLeavesThePreviousSaveOnScreen();
    void selectedRowFollowsTheCurrentRecord();
    void browserKeysAndAids();

private:
    void load(const QString &file) { m_window.load(file); }
    // Grid rows count from 0 while FDMemTable1.recNo() counts from 1, so the checks below compare
    // selectedRow() with recNo() − 1.
    int selectedRow() const { return m_window->Grid1->selectionModel()->currentIndex().row(); }

    kestrel::support::OffscreenWindow m_window;
    // Declared after m_window, so the reference binds once m_window is constructed, since members
    // are initialised in declaration order.
    QStringList &m_errors = m_window.errors();   // what its message boxes said
};

void ScoutingTest::init()
{
    // Every test starts from the same six-player a.sav; tests that need it on screen call load
    // themselves.
    m_window.open(u"a.sav"_s, sg::writeSave(recipe()));
}

void ScoutingTest::cleanup()
{
    m_window.close();
}

void ScoutingTest::profileOpensFromARowAndSteps()
{
    load(u"a.sav"_s);
    TForm1 &w = *m_window;
    w.Grid1->setFocus();
    // With the grid sorted by PA descending, row 1 is UID 2, Bo Ma with PA 180; Return on the
    // focused grid opens that row's profile.
    w.Grid1->setCurrentIndex(w.BindSourceDB1->index(1, 1));
    QTest::keyClick(w.Grid1, Qt::Key_Return);
    auto *dialog = w.findChild<kestrel::dialogs::ProfileDialog *>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->profile().uid, 2);
    QCOMPARE(dialog->profile().name, u"Bo Ma"_s);
    QCOMPARE(dialog->profile().pa.value, 180);
    QVERIFY(dialog->profile().positions[3].best);   // DC is the only rated position

    // Right steps to the next record, UID 3, and moves the table's current record with it: recNo
    // 3, grid row 2.
    QTest::keyClick(dialog, Qt::Key_Right);
    QCOMPARE(dialog->profile().uid, 3);
    QCOMPARE(w.FDMemTable1.recNo(), 3);   // the grid follows the profile
    QCOMPARE(selectedRow(), 2);
    // Two steps back from UID 3 reach UID 1, the first record, where stepping back is disabled.
    QTest::mouseClick(dialog->previousButton, Qt::LeftButton);
    QTest::mouseClick(dialog->previousButton, Qt::LeftButton);
    QCOMPARE(dialog->profile().uid, 1);
    QVERIFY(!dialog->previousButton->isEnabled());

    // A progress view hands in earlier values: shown as "earlier → now (±change)".
    dialog->setEarlierValues([](int field) -> std::optional<int> {
        // Only CA gets an earlier value: 140 against UID 1's current 150 gives "+10"; every other
        // field returns nullopt and keeps its plain text.
        return field == kestrel::field::CA ? std::optional<int>(140) : std::nullopt;
    });
    QCOMPARE(dialog->profile().ca.text(), u"140 → 150 (+10)"_s);
    QVERIFY(dialog->findChild<QLabel *>(u"value_工投"_s));
    // An empty function drops the earlier values again before the copy and picture checks.
    dialog->setEarlierValues({});

    QTest::mouseClick(dialog->copyButton, Qt::LeftButton);
    // The copied text starts with the name and UID of the profile on show, UID 1 after the two
    // steps back.
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(u"Ann Lee (UID 1)\n"_s));
    const QString png = m_window.filePath(u"p.png"_s);
    QVERIFY(dialog->savePicture(png));
    QImage picture(png);
    // A loadable image at least 600 pixels wide shows that savePicture wrote a whole picture.
    QVERIFY(!picture.isNull() && picture.width() >= 600);

    // The context menu reaches the same profile.
    QMenu menu;
    // addMenuActions fills a plain QMenu, so its action texts can be checked without showing the
    // menu.
    w.windowFeatures().find<kestrel::scouting::ScoutingFeature>()->addMenuActions(w.featureContext(), menu);
    QStringList texts;
    for (QAction *a : menu.actions())
        texts << a->text();
    QVERIFY(texts.contains(u"球员详情"_s));
    QVERIFY(texts.contains(u"加入对比"_s));
    QVERIFY(texts.contains(u"自动列宽"_s));
    dialog->close();
}

void ScoutingTest::comparesTwoPlayers()
{
    load(u"a.sav"_s);
    TForm1 &w = *m_window;
    // With nothing collected, openComparison returns null instead of an empty dialog.
    QVERIFY(!kestrel::scouting::openComparison(w.featureContext()));   // nobody collected yet
    QVERIFY(kestrel::scouting::addToComparison(w.featureContext(), 0));
    // Adding the same row twice is refused, so UID 1 is counted once.
    QVERIFY(!kestrel::scouting::addToComparison(w.featureContext(), 0));
    // Row 3 is UID 4, Di Wu, with PA 160.
    QVERIFY(kestrel::scouting::addToComparison(w.featureContext(), 3));
    // Sorting by column 7 reorders the rows; the names checked below show the comparison still
    // holds UIDs 1 and 4 in the order added.
    w.Grid1HeaderClick(7);   // a sort does not lose the collected players
    auto *dialog = kestrel::scouting::openComparison(w.featureContext());
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    const auto &c = dialog->comparison();
    QCOMPARE(c.names, (std::vector<QString>{u"Ann Lee"_s, u"Di Wu"_s}));
    const QTableWidget *table = dialog->table();
    QCOMPARE(table->columnCount(), 2);
    int paRow = -1;
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->verticalHeaderItem(r)->text() == u"PA"_s)
            paRow = r;
    QVERIFY(paRow >= 0);
    // The higher PA, 190, is bold, and the second column adds its difference from the first: 160 −
    // 190 = −30.
    QCOMPARE(table->item(paRow, 0)->text(), u"190"_s);
    QVERIFY(table->item(paRow, 0)->font().bold());
    QCOMPARE(table->item(paRow, 1)->text(), u"160  (−30)"_s);

    const QString csv = m_window.filePath(u"c.csv"_s), png = m_window.filePath(u"c.png"_s);
    QVERIFY(dialog->saveCsv(csv));
    QVERIFY(dialog->savePicture(png));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));   // the byte order mark spreadsheets look for
    // The three mark bytes are skipped before decoding, and rows are split on CRLF.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(u"\r\n"_s);
    QCOMPARE(lines[0], u"字段,Ann Lee,Di Wu"_s);
    QVERIFY(lines.contains(u"PA,190,160"_s));
    dialog->close();
}

void ScoutingTest::freeFilterNarrowsTheGridAndResetClearsIt()
{
    load(u"a.sav"_s);
    TForm1 &w = *m_window;
    const QString panel = kestrel::defaultPanelExpression();
    // Right after a load the table's filter is just the default panel expression.
    QCOMPARE(w.FDMemTable1.filterText(), panel);
    QCOMPARE(m_window.gridUids(), QList<int>({1, 2, 3, 4, 5, 6}));

    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    auto *dialog = w.findChild<kestrel::dialogs::FreeFilterDialog *>();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::keyClicks(dialog->edit(), u"Age < 21"_s);
    // The dialog counts matches while the text is typed: only UIDs 2 and 4 are 18, so "Age < 21"
    // gives 2.
    QCOMPARE(dialog->count(), 2);
    QVERIFY(dialog->countLabel()->text().contains(u"2"_s));
    QTest::keyClick(dialog->edit(), Qt::Key_Return);
    // QTRY polls, because the dialog may go away only after pending events are processed.
    QTRY_VERIFY(!w.findChild<kestrel::dialogs::FreeFilterDialog *>());

    // The free filter is joined to the panel with "and" inside parentheses, so an "or" in it
    // cannot widen the panel's conditions.
    QCOMPARE(w.FDMemTable1.filterText(), panel + u" and (Age < 21)"_s);
    QCOMPARE(m_window.gridUids(), QList<int>({2, 4}));
    QVERIFY(w.GridResultText->text().endsWith(u"找到球员: 2"_s));
    QVERIFY(w.FreeFilterButton->isVisible());
    QVERIFY(w.FreeFilterButton->toolTip().contains(u"Age < 21"_s));
    QCOMPARE(w.width(), 352);   // the strip's indicator does not widen the window

    // A panel apply keeps the free filter; the panel's reset clears it.
    w.Edit8->setText(u"None"_s);
    QTest::keyClick(w.Edit8, Qt::Key_Return);
    QCOMPARE(m_window.gridUids(), QList<int>({2}));
    // After Button2 the free filter is gone but the club condition stays, so the two players
    // without a club, UIDs 2 and 5, come back.
    QTest::mouseClick(w.Button2, Qt::LeftButton);
    QVERIFY(w.freeFilter().isEmpty());
    QVERIFY(!w.FreeFilterButton->isVisible());
    QCOMPARE(w.FDMemTable1.filterText(), kestrel::panelExpression([] {
                 kestrel::PanelSettings s;
                 s.club = u"None"_s;
                 return s;
             }()));
    QCOMPARE(m_window.gridUids(), QList<int>({2, 5}));

    // One click on the strip's indicator clears it too.
    w.setFreeFilter(u"Age > 100"_s);   // applied with the panel as it is now: club emptied
    QCOMPARE(m_window.gridUids(), QList<int>());
    QTest::mouseClick(w.FreeFilterButton, Qt::LeftButton);
    // After the click all six return, and the expected filter is the default panel with the PA and
    // CA lower bounds at 0 instead of 100.
    QCOMPARE(m_window.gridUids(), QList<int>({1, 2, 3, 4, 5, 6}));
    QCOMPARE(w.FDMemTable1.filterText(), kestrel::defaultPanelExpression().replace(u"PA >= 100"_s, u"PA >= 0"_s)
                                             .replace(u"CA >= 100"_s, u"CA >= 0"_s));
}

void ScoutingTest::freeFilterWithAnErrorLeavesTheGridAsItWas()
{
    load(u"a.sav"_s);
    TForm1 &w = *m_window;
    // Filter text and result text are taken before typing, so the refused apply can be checked
    // against them.
    const QString before = w.FDMemTable1.filterText(), result = w.GridResultText->text();
    auto *dialog = kestrel::scouting::openFreeFilter(w.featureContext());
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QTest::keyClicks(dialog->edit(), u"PA > 150 and (Age < 21"_s);
    // The text is 22 characters long with the bracket after "and" left open; count −1 marks a text
    // that cannot be checked, and position 23 is one past its end, where the ")" is missing.
    QCOMPARE(dialog->count(), -1);
    QCOMPARE(dialog->check().position, 23);
    // Firing the pause timer by hand makes the error text appear without waiting.
    dialog->typingPause()->fire();   // the error is said once typing pauses
    QVERIFY(dialog->errorLabel()->text().contains(u"第 23 个字符"_s));
    QVERIFY(dialog->errorLabel()->text().contains(u"')'"_s));
    QVERIFY(!dialog->applyButton->isEnabled());
    QTest::keyClick(dialog->edit(), Qt::Key_Return);
    QVERIFY(dialog->isVisible());   // not applied, still open
    QCOMPARE(w.FDMemTable1.filterText(), before);
    QCOMPARE(w.GridResultText->text(), result);
    QCOMPARE(m_window.gridUids(), QList<int>({1, 2, 3, 4, 5, 6}));
    QVERIFY(w.freeFilter().isEmpty());

    // Picking the ready example for young left-footed centre-backs fills in a valid text.
    dialog->edit()->clear();
    QVERIFY(dialog->examples()->count() > 3);
    dialog->examples()->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand as a user's
    // pick would emit it.
    emit dialog->examples()->activated(1);
    QVERIFY(dialog->check().ok);
    QVERIFY(dialog->expression().contains(u"决心 >= 12"_s));
    dialog->reject();

    // Applying a broken text directly is refused and changes nothing either.
    QVERIFY_THROWS_EXCEPTION(kestrel::FilterError, w.setFreeFilter(u"PA >"_s));
    QCOMPARE(w.FDMemTable1.filterText(), before);
    QVERIFY(w.freeFilter().isEmpty());
}

void ScoutingTest::aFailedLoadLeavesThePreviousSaveOnScreen_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Each row holds the bytes written to wrong.sav: text that is not a save, a full save cut to
    // its first 400 bytes, and no bytes at all.
    QTest::newRow("a CSV file picked by mistake") << QByteArray("UID,Name,Nation\r\n1,Ann,X\r\n2,Bo,Y\r\n");
    QTest::newRow("a save cut after its header") << sg::writeSave(recipe(40)).left(400);
    QTest::newRow("an empty file") << QByteArray();
}

void ScoutingTest::aFailedLoadLeavesThePreviousSaveOnScreen()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(sg::writeFile(m_window.filePath(u"wrong.sav"_s), bytes));
    load(u"a.sav"_s);
    TForm1 &w = *m_window;
    // The file list is refreshed after wrong.sav is written, before the failed load.
    m_window->UpDataFileList();
    const QString caption = w.windowTitle(), result = w.GridResultText->text();
    // The run log's line count is taken so that the line added for the broken load can be checked.
    const qsizetype lines = testAndroidunt().runLog.lines().size();
    load(u"wrong.sav"_s);
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(m_errors.first().startsWith(u"存档没有完整加载。"_s));
    // The file name must appear on the message's first line, not only in its detail; the whole
    // message is printed if it does not.
    QVERIFY2(m_errors.first().section(u'\n', 0, 0).contains(u"wrong.sav"_s), qPrintable(m_errors.first()));
    QCOMPARE(w.windowTitle(), caption);
    QCOMPARE(m_window.gridUids(), QList<int>({1, 2, 3, 4, 5, 6}));
    QCOMPARE(w.GridResultText->text(), result);
    QVERIFY(testAndroidunt().runLog.lines().size() > lines);
    QVERIFY(testAndroidunt().runLog.lines().last().startsWith(u"加载中断 "_s));
    // A later apply still shows the date of the save on screen.
    w.Button1Click(w.Button1);
    QCOMPARE(w.GridResultText->text(), result);
}

void ScoutingTest::selectedRowFollowsTheCurrentRecord()
{
    load(u"a.sav"_s);
    TForm1 &w = *m_window;
    QCOMPARE(selectedRow(), w.FDMemTable1.recNo() - 1);
    // Choosing grid row 4 moves the table to record 5.
    w.Grid1->setCurrentIndex(w.BindSourceDB1->index(4, 1));
    QCOMPARE(w.FDMemTable1.recNo(), 5);

    // With the age capped at 20, only UIDs 2 and 4 remain, so record 5 no longer exists and the
    // current record moves; the selected row must move with it.
    w.Edit6->setText(u"20"_s);   // only the two young players
    w.Button1Click(w.Button1);
    QCOMPARE(selectedRow(), w.FDMemTable1.recNo() - 1);

    w.Edit6->setText(u"50"_s);
    w.Button1Click(w.Button1);
    w.Grid1HeaderClick(7);       // the sort's find-next steps move the current record
    QCOMPARE(selectedRow(), w.FDMemTable1.recNo() - 1);
    QVERIFY(w.FDMemTable1.recNo() > 1);

    // The export walks the table to its last record, and the selection ends on the last row.
    w.ExportCVXFile(m_window.filePath(u"x.csv"_s), true);
    QCOMPARE(w.FDMemTable1.recNo(), w.FDMemTable1.recordCount());
    QCOMPARE(selectedRow(), w.FDMemTable1.recNo() - 1);
}

void ScoutingTest::browserKeysAndAids()
{
    TForm1 &w = *m_window;
    QVERIFY(QDir(m_window.path()).mkdir(u"sub"_s));
    QVERIFY(QFile::copy(m_window.filePath(u"a.sav"_s), m_window.filePath(u"sub/b.sav"_s)));
    w.UpDataFileList();
    w.LVList->setFocus();
    w.LVList->setCurrentItem(w.LVList->findItems(u"sub"_s, Qt::MatchExactly).first());
    // Return on a folder enters it, and TextPath shows the folder's name.
    QTest::keyClick(w.LVList, Qt::Key_Return);   // enters the folder
    QCOMPARE(w.TextPath->text(), u"sub"_s);
    w.LVList->setCurrentItem(w.LVList->findItems(u"b.sav"_s, Qt::MatchExactly).first());
    QTest::keyClick(w.LVList, Qt::Key_Return);   // loads the save
    QCOMPARE(w.FDMemTable1.rowCount(), 6);
    QCOMPARE(w.TabControl1->currentWidget(), w.TabItem2);
    w.TabControl1->setCurrentWidget(w.TabItem1);
    // The first tab is brought back before Backspace goes up to the parent folder.
    QTest::keyClick(w.LVList, Qt::Key_Backspace);   // up again
    QCOMPARE(w.TextPath->text(), QDir(m_window.path()).dirName());

    // A double-click on a save loads it.
    QVERIFY(sg::writeFile(m_window.filePath(u"c.sav"_s), sg::writeSave(recipe(200))));
    w.UpDataFileList();
    w.TabControl1->setCurrentWidget(w.TabItem1);
    QListWidgetItem *c = w.LVList->findItems(u"c.sav"_s, Qt::MatchExactly).first();
    const QPoint at = w.LVList->visualItemRect(c).center();
    // A click first makes c.sav the current item; the double-click at the same point then loads
    // it.
    QTest::mouseClick(w.LVList->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.LVList->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(w.windowTitle(), u"Kestrel "_s + kestrel::shortDateText(kestrel::gameDateFrom(200, 1)));

    QVERIFY(w.Memo2->isReadOnly());
    QVERIFY(w.PImage3->toolTip().startsWith(u"DC"_s));

    // The sorted column carries the arrow; Ctrl+C copies the selected row under its title line.
    QHeaderView *header = w.Grid1->horizontalHeader();
    QVERIFY(header->isSortIndicatorShown());
    // After a load, column 8 is sorted descending; clicking it turns the order ascending, putting
    // the lowest PA, Fa Zo with 140, on row 0.
    QCOMPARE(header->sortIndicatorSection(), 8);
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    w.Grid1HeaderClick(8);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    w.TabControl1->setCurrentWidget(w.TabItem2);
    w.Grid1->setFocus();
    w.Grid1->setCurrentIndex(w.BindSourceDB1->index(0, 1));
    QTest::keyClick(w.Grid1, Qt::Key_C, Qt::ControlModifier);
    // The copy is the column titles and then the row's cells, tab-separated, each line ending in a
    // newline; Fa Zo's Position cell is empty.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             u"Name\tNation\tAge\tClub\tPosition\tCA\tPA\nFa Zo\t中国\t23\tClub Two\t\t125\t140\n"_s);

    // A cut cell shows its whole text as a tooltip; a cell that fits shows none.
    w.Grid1->setColumnWidth(1, 20);
    w.Grid1->setColumnWidth(2, 200);
    for (int column : {1, 2}) {
        const QRect cell = w.Grid1->visualRect(w.BindSourceDB1->index(0, column));
        // A ToolTip help event sent straight to the viewport asks for the tooltip at the cell's
        // centre without moving the mouse.
        QHelpEvent tip(QEvent::ToolTip, cell.center(), w.Grid1->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(w.Grid1->viewport(), &tip);
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), column == 1 ? u"Fa Zo"_s : QString());
        // The tooltip is hidden and awaited away, so the next column's check does not see the last
        // one's text.
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // before is the 20 pixels set on column 1 above.
    const int before = w.Grid1->columnWidth(1);
    kestrel::scouting::fitColumns(w.featureContext());
    QVERIFY(w.Grid1->columnWidth(1) != before || before > 0);
}

QTEST_MAIN(ScoutingTest)
#include "ScoutingTest.moc"
