// The window's aids beyond its own controls: Qt's Chinese, the comparison across loads, several
// selected rows, the empty result, pictures rendered whole, the browser following the disk, the
// keys between tabs, Esc, and a wide window's text columns.
#include "OffscreenWindow.h"
#include "TestSaves.h"
#include "WindowAids.h"
#include "exportview/ExportActions.h"
#include "playertable/DateText.h"
#include "progress/ProgressTable.h"
#include "progressview/ProgressWindow.h"
#include "scoutingview/ComparisonDialog.h"
#include "scoutingview/ProfileDialog.h"
#include "scoutingview/ScoutingActions.h"
#include "windowkit/ErrorBox.h"
#include "windowkit/Translations.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
namespace sg = kestrel::savegen;
namespace add = kestrel::additions;

namespace {

// Six players, all passing the default panel; by PA descending UID first+1 (PA 190) to first+6
// (PA 140). `ca` shifts every CA, so that a second save shows other values for the same UIDs.
sg::SaveRecipe recipe(int firstUid = 0, int ca = 0)
{
    // Names pair as in the scouting tests: player i takes entries 2i and 2i+1, Ann Lee through Fa
    // Zo, and every player is in the single club.
    sg::SaveRecipe r = kestrel::support::smallWorld({"Ann", "Lee", "Bo", "Ma", "Cy", "Xu", "Di", "Wu", "Ed", "Yi", "Fa", "Zo"},
                                                    {"Club One"});
    r.dateDays = 180;
    r.dateYears = 1;
    for (int i = 0; i < 6; ++i) {
        r.firstNameIndex.push_back(2 * i);
        r.secondNameIndex.push_back(2 * i + 1);
        // With ca = −20 the CAs run from 130 down to 105; with −40 they run from 110 down to 85,
        // all below the 140 that a later free filter asks for.
        r.players.push_back(sg::Player{}.ca(quint16(150 - 5 * i + ca)).pa(quint16(190 - 10 * i)).position(3, 15));
        // firstUid shifts only the UIDs: recipe(3) holds UIDs 4 to 9 under the same names, so UID
        // 4 is Ann Lee there but Di Wu in a.sav.
        r.persons.push_back(sg::Person{}.uid(firstUid + i + 1).firstNameId(i).secondNameId(i).birth(2000, 0)
                                .clubId(0).playerIndex(i));
    }
    return r;
}

} // namespace

class WindowAidsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void qtSpeaksChinese();
    void comparisonFollowsTheLoadedSave();
    void severalRowsAreCopiedComparedAndExported();
    void anEmptyResultIsTold();
    void picturesHoldTheWholeContent();
    void browserFollowsTheDisk();
    void keysStepThroughTabsAndEscCloses();
    void wideWindowsWidenTheTextColumns_data();
    void wideWindowsWidenTheTextColumns();
    void theGridWidensOnlyBeyondItsOwnWidth();

private:
    void load(const QString &file) { m_window.load(file); }
    void ctrlClickRow(int row);

    kestrel::support::OffscreenWindow m_window;
    QStringList &m_errors = m_window.errors();   // what its message boxes said
};

void WindowAidsTest::init()
{
    m_window.open(u"a.sav"_s, sg::writeSave(recipe()));
}

void WindowAidsTest::cleanup()
{
    m_window.close();
}

void WindowAidsTest::ctrlClickRow(int row)
{
    QTableView *grid = m_window->Grid1;
    // The cell rectangle is in viewport coordinates, so the click goes to the viewport rather than
    // to the view.
    const QRect cell = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, cell.center());
}

void WindowAidsTest::qtSpeaksChinese()
{
    // Installing the translations makes Qt's own standard buttons show Chinese text.
    QVERIFY(kestrel::installChineseTranslations(*QCoreApplication::instance()));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), u"确定"_s);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), u"取消"_s);

    // Kestrel's own messages: Chinese first, a technical one after as the detail.
    QCOMPARE(kestrel::chineseFirst(u"存档没有完整加载。"_s), u"存档没有完整加载。"_s);
    const QString english = kestrel::chineseFirst(u"Field \"X\" not found"_s);
    // An English message keeps its whole text after the Chinese first line, and the failure prints
    // it.
    QVERIFY2(english.startsWith(u"操作没有完成。"_s) && english.endsWith(u"Field \"X\" not found"_s), qPrintable(english));
    // Even a message with Chinese only in its detail gets the Chinese first line.
    QVERIFY(kestrel::chineseFirst(u"cannot open\n存档"_s).startsWith(u"操作没有完成。"_s));

    // The progress window's Status column speaks as its status choice does.
    QVERIFY(sg::writeFile(m_window.filePath(u"b.sav"_s), sg::writeSave(recipe(3))));
    kestrel::progress::LoadedSave earlier = kestrel::progress::loadSave(m_window.filePath(u"a.sav"_s));
    kestrel::progress::LoadedSave later = kestrel::progress::loadSave(m_window.filePath(u"b.sav"_s));
    auto *window = new kestrel::ProgressWindow(
        kestrel::progress::buildProgress(*earlier.table, earlier.gameDate, *later.table, later.gameDate));
    QSet<QString> shown;
    const int status = window->table().fieldIndex(u"Status"_s);
    for (int row = 0; row < window->grid->model()->rowCount(); ++row)
        shown << window->grid->model()->index(row, status).data().toString();
    // The grid shows the statuses in Chinese, while valueText reads the table's own values, which
    // stay both, new or gone.
    QCOMPARE(shown, QSet<QString>({u"两档都有"_s, u"新增"_s, u"消失"_s}));
    QCOMPARE(window->table().valueText(0, status).isEmpty(), false);   // the table keeps both/new/gone
    QVERIFY(QSet<QString>({u"both"_s, u"new"_s, u"gone"_s}).contains(window->table().valueText(0, status)));
    // The window has no parent here, so it is deleted by hand.
    delete window;
}

void WindowAidsTest::comparisonFollowsTheLoadedSave()
{
    namespace sc = kestrel::scouting;
    TForm1 &w = *m_window;
    load(u"a.sav"_s);
    QVERIFY(sc::addToComparison(w.featureContext(), 0));   // UID 1, Ann Lee
    QVERIFY(sc::addToComparison(w.featureContext(), 3));   // UID 4, Di Wu
    // Row 0 is already collected, so it gets a reason; row 1 gets an empty one.
    QCOMPARE(sc::cannotAddReason(w.featureContext(), {0}), u"已在对比中"_s);
    QVERIFY(sc::cannotAddReason(w.featureContext(), {1}).isEmpty());

    // The next save holds UIDs 4..9 with other CAs: Di Wu stays (first in it now), Ann Lee goes.
    QVERIFY(sg::writeFile(m_window.filePath(u"b.sav"_s), sg::writeSave(recipe(3, -20))));
    load(u"b.sav"_s);
    // Of the two collected, only UID 4 is in b.sav, so it alone stays.
    QCOMPARE(sc::ScoutingState::of(w.featureContext()).compared.uids(), std::vector<int>({4}));
    QLabel *notice = w.Grid1->findChild<QLabel *>(u"WindowNotice"_s);
    QVERIFY(notice && notice->isVisible());
    // The notice names the dropped player, a.sav's Ann Lee (UID 1), and not the kept Di Wu.
    QVERIFY2(notice->text().contains(u"Ann Lee"_s) && !notice->text().contains(u"Di Wu"_s), qPrintable(notice->text()));

    // Rows 1 to 3 of b.sav are UIDs 5, 6 and 7; all three are added, which brings the total to
    // four.
    QCOMPARE(sc::addRecordsToComparison(w.featureContext(), {1, 2, 3}), 3);   // UIDs 5, 6, 7: four in all
    // With four collected, any further row is refused with a reason that names the limit.
    QVERIFY2(sc::cannotAddReason(w.featureContext(), {4}).contains(u"最多 4"_s), qPrintable(sc::cannotAddReason(w.featureContext(), {4})));
    QMenu menu;
    // The menu is built for the current row, row 4; its add action is disabled, and a second
    // action carries the reason.
    w.Grid1->setCurrentIndex(w.BindSourceDB1->index(4, 1));
    w.windowFeatures().find<kestrel::scouting::ScoutingFeature>()->addMenuActions(w.featureContext(), menu);
    QAction *addAction = menu.findChild<QAction *>(u"addToComparisonAction"_s);
    QVERIFY(addAction && !addAction->isEnabled());
    QAction *why = menu.findChild<QAction *>(u"addToComparisonReason"_s);
    QVERIFY(why && why->text().contains(u"最多 4"_s));

    auto *dialog = sc::openComparison(w.featureContext());
    QVERIFY(dialog);
    const auto &c = dialog->comparison();
    QCOMPARE(c.names.size(), size_t(4));
    QCOMPARE(c.names[0], u"Ann Lee"_s);   // UID 4 is the first player of b.sav, with its values
    const auto ca = std::find_if(c.fields.begin(), c.fields.end(), [](const auto &f) { return f.name == u"CA"_s; });
    QVERIFY(ca != c.fields.end());
    // UID 4's CA comes from b.sav: 150 − 20 = 130, not a.sav's 135.
    QCOMPARE(ca->values[0], 130);
    // Long names are cut in the middle of the header, and the header's tooltip gives the whole
    // name.
    QCOMPARE(dialog->table()->horizontalHeader()->textElideMode(), Qt::ElideMiddle);
    QCOMPARE(dialog->table()->horizontalHeaderItem(0)->toolTip(), u"Ann Lee"_s);
    dialog->close();
}

void WindowAidsTest::severalRowsAreCopiedComparedAndExported()
{
    TForm1 &w = *m_window;
    load(u"a.sav"_s);
    w.TabControl1->setCurrentWidget(w.TabItem2);
    // Before any Ctrl-click, selectedRecords is empty.
    QVERIFY(w.featureContext().selectedRecords().empty());   // one row is the current row, not a selection
    ctrlClickRow(2);
    ctrlClickRow(4);
    // After the two Ctrl-clicks, row 0, the current row before them, counts in the selection
    // together with rows 2 and 4.
    QCOMPARE(w.featureContext().selectedRecords(), std::vector<int>({0, 2, 4}));

    w.Grid1->setFocus();
    QTest::keyClick(w.Grid1, Qt::Key_C, Qt::ControlModifier);
    // SkipEmptyParts drops the empty piece after the trailing newline, leaving the title line and
    // three rows.
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], u"Name\tNation\tAge\tClub\tPosition\tCA\tPA"_s);
    QVERIFY(lines[1].startsWith(u"Ann Lee\t"_s) && lines[2].startsWith(u"Cy Xu\t"_s) && lines[3].startsWith(u"Ed Yi\t"_s));

    // actedRecords gives the same three rows, and all three fit under the limit of four.
    QCOMPARE(kestrel::scouting::addRecordsToComparison(w.featureContext(), w.featureContext().actedRecords()), 3);

    const QString csv = m_window.filePath(u"sel.csv"_s);
    // The provider returns a fixed path, so the export writes without asking for a name; it is
    // cleared right after, so later exports ask again.
    add::setExportFileNameProvider([csv](kestrel::FeatureContext &, add::ExportFormat) { return csv; });
    add::exportShown(w.featureContext(), add::ExportFormat::Csv);
    add::setExportFileNameProvider({});
    QCOMPARE(m_errors, QStringList());
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList written = QString::fromUtf8(file.readAll()).split(u"\r\n"_s, Qt::SkipEmptyParts);
    // Only the three selected rows are written, under one header line; the last of them is row 4,
    // Ed Yi.
    QCOMPARE(written.size(), 4);
    QVERIFY(written[3].startsWith(u"Ed Yi,"_s));
    QVERIFY(w.FDMemTable1.recordCount() == 6);   // the window's table is untouched
}

void WindowAidsTest::anEmptyResultIsTold()
{
    TForm1 &w = *m_window;
    load(u"a.sav"_s);
    // The grid's sibling over it (a table view shows assistive technology only its cells).
    QLabel *empty = w.Grid1->parentWidget()->findChild<QLabel *>(u"EmptyResultText"_s, Qt::FindDirectChildrenOnly);
    QVERIFY(empty);
    QVERIFY(!empty->isVisible());
    // Every PA is at most 190, so a lower bound of 195 leaves nobody, and the label shows and
    // names that bound.
    w.Edit1->setText(u"195"_s);
    w.Button1Click(w.Button1);
    QVERIFY(empty->isVisible());
    QVERIFY(empty->text().startsWith(u"没有符合条件的球员"_s));
    QVERIFY2(empty->text().contains(u"潜力 195–200"_s), qPrintable(empty->text()));
    QCOMPARE(empty->accessibleName(), u"没有符合条件的球员"_s);
    w.setFreeFilter(u"Age < 30"_s);   // still nobody: the free filter joins the filters in force
    QVERIFY2(empty->text().contains(u"高级筛选: Age < 30"_s), qPrintable(empty->text()));
    w.clearFreeFilter();
    // With the bound back at 100 every player passes, and the label hides.
    w.Edit1->setText(u"100"_s);
    w.Button1Click(w.Button1);
    QVERIFY(!empty->isVisible());

    // The free filter's expression on the strip; carried over to a new save, the strip says so.
    w.setFreeFilter(u"CA >= 140 and Name like '%n%'"_s);
    QVERIFY(w.FreeFilterButton->text().contains(u"CA >= 140"_s));
    QVERIFY(!w.FreeFilterButton->text().contains(u"沿用"_s));
    // At a width of 352 the strip's text is cut before the end of the expression.
    QVERIFY(!w.FreeFilterButton->text().contains(u"'%n%'"_s));   // cut to the strip's room
    w.resize(900, w.height());
    // QTRY waits for the resize to be handled before the strip's text is read.
    QTRY_VERIFY(w.FreeFilterButton->text().contains(u"Name like '%n%'"_s));   // whole in a wide window
    w.resize(352, w.height());
    // recipe(10, −40) gives UIDs 11 to 16 with CAs from 110 down to 85.
    QVERIFY(sg::writeFile(m_window.filePath(u"b.sav"_s), sg::writeSave(recipe(10, -40))));
    load(u"b.sav"_s);
    // The free filter stays in force across the load, and the strip marks it as carried over, with
    // the full text in its tooltip.
    QVERIFY(w.freeFilterCarriedOver());
    QVERIFY2(w.FreeFilterButton->text().startsWith(u"沿用高级筛选"_s), qPrintable(w.FreeFilterButton->text()));
    QVERIFY(w.FreeFilterButton->toolTip().contains(u"CA >= 140 and Name like '%n%'"_s));
    QVERIFY(empty->isVisible());   // every CA is below 140 now
    QVERIFY(empty->text().contains(u"高级筛选: CA >= 140"_s));
    QVERIFY(w.GridResultText->toolTip().contains(u"b.sav"_s));   // the loaded file's name
    w.clearFreeFilter();
    // Clearing ends the carry-over, and without the filter the result is no longer empty.
    QVERIFY(!w.freeFilterCarriedOver());
    QVERIFY(!empty->isVisible());

    // With default settings and no free filter, only the line of ranges is given.
    const QStringList words = add::filtersInForce(kestrel::PanelSettings{}, QString());
    QCOMPARE(words, QStringList({u"潜力 100–200 · 能力 100–200 · 年龄 14–50"_s}));
    kestrel::PanelSettings settings;
    settings.club = u"None"_s;
    settings.levels[0] = 1;
    // The club setting, the level setting and the free filter each add one entry after the ranges
    // line, in that order.
    QCOMPARE(add::filtersInForce(settings, u"Age < 21"_s),
             QStringList({u"潜力 100–200 · 能力 100–200 · 年龄 14–50"_s, u"球队含“None”"_s, u"GK ≥ 15"_s,
                          u"高级筛选: Age < 21"_s}));
}

void WindowAidsTest::picturesHoldTheWholeContent()
{
    namespace sc = kestrel::scouting;
    TForm1 &w = *m_window;
    load(u"a.sav"_s);
    sc::addToComparison(w.featureContext(), 0);
    sc::addToComparison(w.featureContext(), 1);
    auto *comparison = sc::openComparison(w.featureContext());
    QVERIFY(comparison);
    // On screen the table shows only a few rows, but the picture must hold every one.
    comparison->resize(500, 300);   // the table on screen shows a few rows
    QVERIFY(QTest::qWaitForWindowExposed(comparison));
    const QImage picture = comparison->renderPicture(2);
    const int rows = int(comparison->comparison().fields.size());
    QVERIFY(rows > 40);
    QCOMPARE(picture.devicePixelRatio(), 2.0);
    // Every row (20 pixels each) fits the picture, drawn at twice the size.
    QVERIFY2(picture.height() >= 2 * 20 * rows, qPrintable(QString::number(picture.height())));
    // An even height means the picture is a whole number of pixels at scale 1.
    QCOMPARE(picture.height() % 2, 0);
    // The last row is drawn: the picture's lower part is not blank.
    const QImage lower = picture.copy(0, picture.height() - 2 * 60, picture.width() / 2, 2 * 40);
    bool ink = false;
    for (int y = 0; y < lower.height() && !ink; ++y)
        for (int x = 0; x < lower.width() && !ink; ++x)
            ink = qGray(lower.pixel(x, y)) < 128;
    QVERIFY(ink);
    const QString png = m_window.filePath(u"c.png"_s);
    QVERIFY(comparison->savePicture(png));
    // savePicture writes at renderPicture's default scale.
    QCOMPARE(QImage(png).size(), comparison->renderPicture().size());
    comparison->close();

    auto *profile = sc::openProfile(w.featureContext(), 0);
    QVERIFY(profile);
    QVERIFY(QTest::qWaitForWindowExposed(profile));
    const QImage page = profile->renderPicture(2);
    // The profile's picture is only its content widget, drawn at twice its size.
    QCOMPARE(page.size(), profile->content()->size() * 2);
    QVERIFY(profile->content()->height() < profile->height());   // the buttons are left out
    QLabel *save = profile->findChild<QLabel *>(u"profileSave"_s);
    QVERIFY(save && save->text().contains(u"a.sav"_s));
    // The birthday as the caption writes the game date.
    QCOMPARE(profile->profile().birthday,
             kestrel::shortDateText(w.FDMemTable1.dateValue(w.FDMemTable1.rowAt(0), kestrel::field::Brithday)));
    profile->close();
}

void WindowAidsTest::browserFollowsTheDisk()
{
    TForm1 &w = *m_window;
    QVERIFY(w.LVList->findItems(u"new.sav"_s, Qt::MatchExactly).isEmpty());
    QVERIFY(sg::writeFile(m_window.filePath(u"new.sav"_s), sg::writeSave(recipe())));
    // The listing follows the folder without a refresh call; each change gets up to 5 s to appear.
    QTRY_VERIFY_WITH_TIMEOUT(!w.LVList->findItems(u"new.sav"_s, Qt::MatchExactly).isEmpty(), 5000);
    QVERIFY(QFile::remove(m_window.filePath(u"new.sav"_s)));
    QTRY_VERIFY_WITH_TIMEOUT(w.LVList->findItems(u"new.sav"_s, Qt::MatchExactly).isEmpty(), 5000);

    // A named pipe: listed after the folders as a file that cannot be loaded, and never chosen.
    QVERIFY(QDir(m_window.path()).mkdir(u"sub"_s));
    // mkfifo with mode 0600 creates a named pipe that only the owner can read and write; it
    // returns 0 on success.
    QCOMPARE(::mkfifo(QFile::encodeName(m_window.filePath(u"pipe"_s)).constData(), 0600), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!w.LVList->findItems(u"pipe"_s, Qt::MatchExactly).isEmpty(), 5000);
    QListWidgetItem *pipe = w.LVList->findItems(u"pipe"_s, Qt::MatchExactly).first();
    QCOMPARE(pipe->data(Qt::UserRole).toInt(), 2);   // a file item, not a folder
    QVERIFY(pipe->toolTip().contains(u"命名管道"_s));
    // The chosen path is kept, to show that a click on the pipe leaves it unchanged.
    const QString chosen = testAndroidunt().selectedSavePath;
    w.LVList->setCurrentItem(pipe);
    // itemClicked is emitted directly, as a mouse click on the item would emit it.
    emit w.LVList->itemClicked(pipe);
    QCOMPARE(testAndroidunt().selectedSavePath, chosen);
    QVERIFY(!pipe->isSelected());
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(m_errors.first().startsWith(u"无法加载"_s));
    // Chosen as a file and since replaced by a pipe: the confirm button says so and reads nothing.
    testAndroidunt().selectedSavePath = m_window.filePath(u"pipe"_s);
    emit w.ROK->clicked();
    QCOMPARE(m_errors.size(), 2);
    QVERIFY(m_errors.last().contains(u"命名管道"_s));
    // The folder stays first in the list and is listed once.
    QCOMPARE(w.LVList->item(0)->text(), u"sub"_s);
    QCOMPARE(w.LVList->findItems(u"sub"_s, Qt::MatchExactly).size(), 1);
}

void WindowAidsTest::keysStepThroughTabsAndEscCloses()
{
    TForm1 &w = *m_window;
    // Window shortcuts fire only for the active window, so the window is activated first.
    QApplication::setActiveWindow(&w);
    QCOMPARE(w.TabControl1->currentIndex(), 0);
    // Ctrl+Tab and Ctrl+PageDown step forward; Ctrl+PageUp and Ctrl+Shift+Backtab step back.
    QTest::keyClick(&w, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(w.TabControl1->currentIndex(), 1);
    QTest::keyClick(&w, Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(w.TabControl1->currentIndex(), 2);
    QTest::keyClick(&w, Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(w.TabControl1->currentIndex(), 1);
    QTest::keyClick(&w, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w.TabControl1->currentIndex(), 0);
    QTest::keyClick(&w, Qt::Key_PageUp, Qt::ControlModifier);   // round to the last tab
    QCOMPARE(w.TabControl1->currentIndex(), 4);

    load(u"a.sav"_s);
    // A QPointer becomes null only when its object is destroyed, so the check below shows that Esc
    // deletes the dialog, not merely hides it.
    QPointer<QDialog> profile = kestrel::scouting::openProfile(w.featureContext(), 0);
    QVERIFY(QTest::qWaitForWindowExposed(profile));
    QApplication::setActiveWindow(profile);
    // Esc goes to the focused child when there is one, as a real key press would.
    QTest::keyClick(profile->focusWidget() ? profile->focusWidget() : profile.data(), Qt::Key_Escape);
    QTRY_VERIFY(profile.isNull());

    kestrel::progress::LoadedSave earlier = kestrel::progress::loadSave(m_window.filePath(u"a.sav"_s));
    QPointer<kestrel::ProgressWindow> progress = new kestrel::ProgressWindow(
        kestrel::progress::buildProgress(*earlier.table, earlier.gameDate, w.FDMemTable1, earlier.gameDate), &w);
    progress->show();
    QVERIFY(QTest::qWaitForWindowExposed(progress));
    QVERIFY(progress->windowTitle().contains(kestrel::shortDateText(QDate(2023, 6, 30))));
    QApplication::setActiveWindow(progress);
    // Esc on the grid closes the window; progress has &w as parent, so it turns null only when the
    // window is deleted.
    QTest::keyClick(progress->grid, Qt::Key_Escape);
    QTRY_VERIFY(progress.isNull());
}

void WindowAidsTest::wideWindowsWidenTheTextColumns_data()
{
    QTest::addColumn<std::vector<int>>("base");
    QTest::addColumn<std::vector<int>>("content");
    QTest::addColumn<int>("extra");
    QTest::addColumn<std::vector<int>>("widths");
    // An extra of 0 leaves the base widths.
    QTest::newRow("own size") << std::vector<int>{64, 64} << std::vector<int>{200, 100} << 0 << std::vector<int>{64, 64};
    // A negative extra never shrinks a column below its base.
    QTest::newRow("narrower") << std::vector<int>{64, 64} << std::vector<int>{200, 100} << -50 << std::vector<int>{64, 64};
    // Far more room than needed: each column grows only to its content, 200 and 100.
    QTest::newRow("room for all") << std::vector<int>{64, 64} << std::vector<int>{200, 100} << 1000
                                  << std::vector<int>{200, 100};
    // The needs are 200 − 64 = 136 and 100 − 64 = 36, 172 in all, so 172 fills both exactly.
    QTest::newRow("just enough") << std::vector<int>{64, 64} << std::vector<int>{200, 100} << 172
                                 << std::vector<int>{200, 100};
    // The needs are 100 and 50, 150 in all; 75 is half of that, so each column gets half its need:
    // 64 + 50 = 114 and 64 + 25 = 89.
    QTest::newRow("shared by need") << std::vector<int>{64, 64} << std::vector<int>{164, 114} << 75
                                    << std::vector<int>{114, 89};
    // Where the content is no wider than the base, nothing grows however much room there is; 80
    // stays 80 though its content needs only 60.
    QTest::newRow("content fits") << std::vector<int>{64, 80} << std::vector<int>{64, 60} << 300
                                  << std::vector<int>{64, 80};
}

void WindowAidsTest::wideWindowsWidenTheTextColumns()
{
    QFETCH(std::vector<int>, base);
    QFETCH(std::vector<int>, content);
    QFETCH(int, extra);
    QFETCH(std::vector<int>, widths);
    QCOMPARE(add::widenedColumns(base, content, extra), widths);
}

void WindowAidsTest::theGridWidensOnlyBeyondItsOwnWidth()
{
    TForm1 &w = *m_window;
    QVERIFY(sg::writeFile(m_window.filePath(u"long.sav"_s), [] {
        sg::SaveRecipe r = recipe();
        // Long name entries 0 and 1 give player 0 a long first and second name, which widens the
        // Name column's content beyond its base width.
        r.names[0] = "Bartholomew-Alexander";
        r.names[1] = "Montgomery-Smithson-Carrington";
        return sg::writeSave(r);
    }()));
    load(u"long.sav"_s);
    const int nameWidth = w.Grid1->columnWidth(kestrel::field::Name);
    // Age keeps 33 pixels whatever the window's width.
    QCOMPARE(w.Grid1->columnWidth(kestrel::field::Age), 33);
    w.resize(1100, w.height());
    // At 1100 pixels the Name column gains more than 60 pixels; QTRY waits for the resize to be
    // handled.
    QTRY_VERIFY(w.Grid1->columnWidth(kestrel::field::Name) > nameWidth + 60);
    QCOMPARE(w.Grid1->columnWidth(kestrel::field::Age), 33);   // only the text columns
    w.resize(352, w.height());
    // Narrowing the window returns the column exactly to its base width.
    QTRY_COMPARE(w.Grid1->columnWidth(kestrel::field::Name), nameWidth);

    // A load in a wide window starts again from the columns' own widths.
    w.resize(1100, w.height());
    QTRY_VERIFY(w.Grid1->columnWidth(kestrel::field::Name) > nameWidth + 60);
    const int wide = w.Grid1->columnWidth(kestrel::field::Name);
    // ROK loads the chosen save again in the wide window, and the Name column comes back to the
    // same widened width.
    emit w.ROK->clicked();
    QCOMPARE(w.Grid1->columnWidth(kestrel::field::Name), wide);
    w.resize(352, w.height());
    QTRY_COMPARE(w.Grid1->columnWidth(kestrel::field::Name), nameWidth);
}

QTEST_MAIN(WindowAidsTest)
#include "WindowAidsTest.moc"
