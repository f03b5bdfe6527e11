// The window TForm1 driven through its controls: start-up, the file browser, loads, the filter
// panel, the grid, the column chooser and the export button.
#include "OffscreenWindow.h"
#include "TestSaves.h"
#include "playertable/DateText.h"
#include "playertable/LoadPath.h"
#include "savefile/SaveReader.h"
#include "windowkit/BrowsePath.h"
#include "windowkit/ErrorBox.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace sg = kestrel::savegen;

namespace {

// Five players and one non-player. In the default panel (CA and PA 100..200) UIDs 1, 2 and 5
// pass; by PA descending they come 1 (180), 2 (160), 5 (130).
//   UID  name                          CA   PA   club      born  GK
//   1    Bartholomew Montgomery-Smith  150  180  Club One  2000  20
//   2    Bo Ma                         120  160  None      1990   0
//   3    Cy Xu                          90  140  Club One  2000   0
//   4    Eve Fox                       130  210  Club Two  2000   0
//   5    O'Neil Dan                    110  130  Club Two  2000   0
constexpr quint16 kDateDays = 180;   // 30 June 2023
constexpr quint8 kDateYears = 1;

// Builds the save that the table above describes. `dateDays` lets a test make saves that differ
// only in their date, so the window caption shows which file was loaded (40 and 50 below, against
// the default 180).
sg::SaveRecipe smallRecipe(quint16 dateDays = kDateDays)
{
    sg::SaveRecipe recipe = kestrel::support::smallWorld(
        {"Bartholomew", "Montgomery-Smith", "Bo", "Ma", "Cy", "Xu", "O'Neil", "Dan", "Eve", "Fox"}, {"Club One", "Club Two"});
    recipe.dateDays = dateDays;
    recipe.dateYears = kDateYears;
    // Maps each name id to positions in the word list. Ids 0..2 take words in list order, but id 3
    // takes words 8 and 9 (Eve Fox) and id 4 takes words 6 and 7 (O'Neil Dan), which makes UID 4
    // Eve Fox and UID 5 O'Neil Dan as in the table.
    recipe.firstNameIndex = {0, 2, 4, 8, 6};
    recipe.secondNameIndex = {1, 3, 5, 9, 7};
    struct Row { int ca, pa, club, born, gk; };
    // `club` is an index into the two clubs passed to smallWorld. It is -1 for the one player the
    // table lists with club None. Rows are in UID order, and row i becomes player i and person i +
    // 1.
    const Row rows[] = {{150, 180, 0, 2000, 20}, {120, 160, -1, 1990, 0}, {90, 140, 0, 2000, 0},
                        {130, 210, 1, 2000, 0}, {110, 130, 1, 2000, 0}};
    for (int i = 0; i < 5; ++i) {
        const Row &r = rows[i];
        // Position slot 0 carries the table's GK rating. Only UID 1 has a non-zero one, which the
        // GK marker row of applyFiltersTheGrid relies on.
        recipe.players.push_back(sg::Player{}.ca(quint16(r.ca)).pa(quint16(r.pa)).position(0, quint8(r.gk)));
        recipe.persons.push_back(sg::Person{}.uid(i + 1).firstNameId(i).secondNameId(i).birth(quint16(r.born), 0)
                                   .clubId(r.club).playerIndex(i));
    }
    // This person has no player index; it is the table's non-player. Loads must still give five
    // rows, which loadSmallSave checks.
    recipe.persons.push_back(sg::Person{}.uid(99));
    return recipe;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QVERIFY(sg::writeFile(path, bytes));
}

// A file under a name that QString may not hold (not valid UTF-8).
void writeBytesNamed(const QByteArray &path, const QByteArray &bytes)
{
    // Goes through POSIX calls with the raw bytes, so a name that is not valid UTF-8 reaches the
    // file system unchanged. O_TRUNC makes a second write to the same name replace the first.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    QCOMPARE(::close(fd), 0);
}

QString captionFor(quint16 days)
{
    // The caption a load of a save dated `days` should give. For example, captionFor(40) differs
    // from captionFor(kDateDays), so a caption tells apart saves built from the same recipe.
    return u"Kestrel "_s + kestrel::shortDateText(kestrel::gameDateFrom(days, kDateYears));
}

} // namespace

// Each slot runs between init and cleanup, so each test starts from a fresh window over a folder
// holding only small.sav.
class WindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsOnTheOpenSaveTab();
    void clicksOnButtonPicturesReachTheButtons();
    void pathRules_data();
    void pathRules();
    void browsesFoldersBeforeFiles();
    void theRootDoublesItsSeparator();
    void aVanishedFolderIsReported();
    void namesShowTheirBytes_data();
    void namesShowTheirBytes();
    void theBrowserKeepsEachEntrysBytes();
    void confirmLoadsTheChosenSave();
    void aFileThatIsNoSaveChangesOnlyWhatTheLoadReached();
    void applyBuildsTheExpression_data();
    void applyBuildsTheExpression();
    void applyFiltersTheGrid_data();
    void applyFiltersTheGrid();
    void markersCycleAndResetRestores();
    void headerClicksToggleTheSort();
    void doubleClickWidensButNeverNarrows();
    void chooserSurvivesASecondLoad();
    void exportButtonWritesTheShownColumns();
    void gridModelFollowsTheTable();

private:
    QListWidgetItem *browserItem(const QString &text) const;
    void clickThroughWindow(QWidget *target);
    void choose(const QString &fileName);
    void confirm();
    void loadSmallSave();
    void act(const QString &steps);

    kestrel::support::OffscreenWindow m_window;
    // Declared after m_window, so it is bound only once the window object exists. Tests read the
    // messages from it, and the vanished-folder and export tests take them out to count each error
    // on its own.
    QStringList &m_errors = m_window.errors();   // what its message boxes said
    // Watches the window's grid model through the whole test and reports any breach of the model
    // rules as a test failure.
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void WindowTest::init()
{
    // Opens the window over a folder holding small.sav built from smallRecipe(). The tester is
    // made only after this, because it needs the model the window owns.
    m_window.open(u"small.sav"_s, sg::writeSave(smallRecipe()));
    QVERIFY(m_window.get());
    m_tester = std::make_unique<QAbstractItemModelTester>(m_window->BindSourceDB1,
                                                          QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void WindowTest::cleanup()
{
    // The tester is dropped before the window closes, so it never watches a model while the window
    // is torn down.
    m_tester.reset();
    m_window.close();
}

QListWidgetItem *WindowTest::browserItem(const QString &text) const
{
    const auto found = m_window->LVList->findItems(text, Qt::MatchExactly);
    // Exact matching only. When several entries match, the first is used; nullptr tells callers
    // the entry is absent, so they can QVERIFY it.
    return found.isEmpty() ? nullptr : found.first();
}

// Through the window, so that the toolkit picks the widget under the mouse as for a user.
void WindowTest::clickThroughWindow(QWidget *target)
{
    // The target's centre is mapped into window coordinates and the click goes to the window
    // handle. A widget lying on top of the target at that point (such as a picture over a button)
    // therefore receives the click, which is what clicksOnButtonPicturesReachTheButtons depends
    // on.
    const QPoint at = target->mapTo(m_window.get(), target->rect().center());
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, at);
}

void WindowTest::choose(const QString &fileName)
{
    // Emits the list's signal directly rather than clicking, so the entry need not be scrolled
    // into view. A missing entry fails with its name in the message.
    QListWidgetItem *item = browserItem(fileName);
    QVERIFY2(item, qPrintable(fileName));
    emit m_window->LVList->itemClicked(item);
}

void WindowTest::confirm()
{
    // ROK is only under the mouse while the first tab is current. Without this, a click after a
    // load (which switches tabs) would land on another widget.
    m_window->TabControl1->setCurrentWidget(m_window->TabItem1);
    clickThroughWindow(m_window->ROK);
}

void WindowTest::loadSmallSave()
{
    choose(u"small.sav"_s);
    confirm();
    // Five rows, not six: the person with no player is never a row.
    QCOMPARE(m_window->FDMemTable1.rowCount(), 5);
}

// "Edit8=None;PImage0=1": an edit gets the text, a picture gets that many clicks.
void WindowTest::act(const QString &steps)
{
    // SkipEmptyParts makes an empty steps string (the "form values" rows) do nothing.
    for (const QString &step : steps.split(u';', Qt::SkipEmptyParts)) {
        const QString name = step.section(u'=', 0, 0), value = step.section(u'=', 1);
        if (auto *edit = m_window->findChild<QLineEdit *>(name)) {
            edit->setText(value);
            continue;
        }
        // Any name that is not a line edit must be an ImageBox, or the test fails with that name.
        auto *picture = m_window->findChild<kestrel::ImageBox *>(name);
        QVERIFY2(picture, qPrintable(name));
        // The value is a click count; a value that is not a number gives 0 clicks. For example,
        // "PImage14=4" clicks four times, moving the marker's tag from 5 to (5 + 4) % 6 = 3.
        for (int i = 0; i < value.toInt(); ++i)
            QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
    }
}

void WindowTest::startsOnTheOpenSaveTab()
{
    TForm1 &w = *m_window;
    // The global Form1 must point at this very window.
    QCOMPARE(Form1, &w);
    QCOMPARE(w.windowTitle(), u"Kestrel"_s);
    QCOMPARE(w.size(), QSize(352, 615));
    QCOMPARE(w.TabControl1->currentWidget(), w.TabItem1);
    QCOMPARE(w.TabControl1->tabPosition(), QTabWidget::North);
    const QStringList tabs{u"打开存档"_s, u"球员数据"_s, u"筛选"_s, u"显示"_s, u"关于"_s};
    for (int i = 0; i < tabs.size(); ++i)
        QCOMPARE(w.TabControl1->tabText(i), tabs[i]);
    // The path box shows only the last name of the browsed folder, not the full path.
    QCOMPARE(w.TextPath->text(), QFileInfo(m_window.path()).fileName());
    QVERIFY(browserItem(u"small.sav"_s));

    // Columns shown at start: Name, Nation, Age, Club, Position, CA, PA.
    QCOMPARE(w.Grid1->model()->columnCount(), 70);
    QCOMPARE(w.ListView1->count(), 70);
    for (int i = 0; i < 70; ++i) {
        // Columns 1, 2 and 4..8 are shown. Tag 0 marks a shown chooser entry and tag 1 a hidden
        // one, and each entry's text must equal its column's header.
        const bool shown = QList<int>{1, 2, 4, 5, 6, 7, 8}.contains(i);
        QCOMPARE(w.Grid1->isColumnHidden(i), !shown);
        QCOMPARE(kestrel::ColumnChooser::itemTag(w.ListView1->item(i)), shown ? 0 : 1);
        QCOMPARE(w.ListView1->item(i)->text(), w.Grid1->model()->headerData(i, Qt::Horizontal).toString());
    }
    for (kestrel::ImageBox *marker : w.markers()) {
        // Every marker starts at tag 5 with WImage6's picture, the same state Button2 restores in
        // markersCycleAndResetRestores.
        QCOMPARE(marker->tag(), 5);
        QCOMPARE(marker->picture(), w.WImage6->picture());
    }

    // The About text covers the run log, which is present but never seen.
    QCOMPARE(w.Memo2->toPlainText().split(u'\n'),
             QStringList({u"如果经理的姓名有一个是空的或者是重名率太高的，"_s, u"极有可能是无法正常使用的。"_s, QString(),
                          u"筛选的关键字要区分大小写，"_s, u"比如搜索无俱乐部的要输入\"None\"。"_s}));
    w.TabControl1->setCurrentWidget(w.TabItem5);
    // Memo2's rectangle must contain Memo1's, and the widget found at Memo1's centre must be Memo2
    // or one of its children. Both conditions are needed for Memo1 to be covered.
    QVERIFY(w.Memo2->geometry().contains(w.Memo1->geometry()));
    const QWidget *top = w.TabItem5->childAt(w.Memo1->geometry().center());
    QVERIFY(top && (top == w.Memo2 || w.Memo2->isAncestorOf(top)));
    QVERIFY(w.Memo1->toPlainText().isEmpty());
}

void WindowTest::clicksOnButtonPicturesReachTheButtons()
{
    // The folder is made after the window's first listing, so it shows up only after the refill
    // below.
    QVERIFY(QDir(m_window.path()).mkdir(u"inner"_s));
    clickThroughWindow(m_window->TextRoot);   // refill: the new folder appears
    QVERIFY(browserItem(u"inner"_s));
    emit m_window->LVList->itemClicked(browserItem(u"inner"_s));
    // A folder click moves the browse directory into that folder.
    QCOMPARE(testAndroidunt().browseDirectory, m_window.path() + u"/inner"_s);
    clickThroughWindow(m_window->Image3);   // the small picture over the up icon
    // One level up from inner is the save folder again.
    QCOMPARE(testAndroidunt().browseDirectory, m_window.path());
    clickThroughWindow(m_window->TextDir);
    // TextDir also goes up: from the save folder to its parent.
    QCOMPARE(testAndroidunt().browseDirectory, QFileInfo(m_window.path()).path());
    clickThroughWindow(m_window->Image1);
    // Image1 jumps to the process's current directory.
    QCOMPARE(testAndroidunt().browseDirectory, QDir::currentPath());
    QVERIFY(m_errors.isEmpty());
}

void WindowTest::pathRules_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::newRow("two levels") << u"/home/ann"_s << u"ann"_s << u"/home"_s;
    QTest::newRow("one level") << u"/home"_s << u"home"_s << u"/"_s;
    QTest::newRow("root") << u"/"_s << QString() << u"/"_s;
    // A folder reached from the root is written with a doubled separator. Its parent keeps the
    // doubling: "//tmp" gives "//", not "/".
    QTest::newRow("folder opened at the root") << u"//tmp"_s << u"tmp"_s << u"//"_s;
    QTest::newRow("doubled root") << u"//"_s << QString() << u"//"_s;
    // A trailing separator gives an empty name, and the parent is the path without that separator.
    QTest::newRow("trailing separator") << u"/a/b/"_s << QString() << u"/a/b"_s;
    // With no separator there is no parent. The empty path gives empty results everywhere.
    QTest::newRow("no separator") << u"name"_s << u"name"_s << QString();
    QTest::newRow("empty") << QString() << QString() << QString();
}

void WindowTest::pathRules()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QCOMPARE(kestrel::namePart(path), name);
    QCOMPARE(kestrel::parentPath(path), parent);
    // joinPath always adds "/x", even to the root. For "/" this gives "//x", which is how the
    // doubled root in theRootDoublesItsSeparator arises.
    QCOMPARE(kestrel::joinPath(path, u"x"_s), path + u"/x"_s);
}

void WindowTest::browsesFoldersBeforeFiles()
{
    QDir dir(m_window.path());
    for (const QString &sub : {u"b_dir"_s, u"a_dir"_s, u".hidden_dir"_s})
        QVERIFY(dir.mkdir(sub));
    writeFile(dir.filePath(u"z.txt"_s), "z");
    writeFile(dir.filePath(u".hidden"_s), "h");
    writeFile(dir.filePath(u"a_dir/inside.txt"_s), "i");
    // The new folders and files appear only after this refill.
    clickThroughWindow(m_window->BRoot);

    QStringList folders, files;
    bool fileSeen = false;
    for (int i = 0; i < m_window->LVList->count(); ++i) {
        const QListWidgetItem *item = m_window->LVList->item(i);
        // Qt::UserRole holds 1 for a folder and 2 for a file.
        const int kind = item->data(Qt::UserRole).toInt();
        // A folder may come only before any file, and anything that is not a folder must be a
        // file. The order within each group is not checked, hence the sorts below.
        QVERIFY2(kind == 1 ? !fileSeen : kind == 2, qPrintable(item->text()));
        fileSeen = kind == 2;
        (kind == 1 ? folders : files).append(item->text());
    }
    folders.sort();
    files.sort();
    QCOMPARE(folders, QStringList({u".hidden_dir"_s, u"a_dir"_s, u"b_dir"_s}));
    // Hidden entries are listed too, and inside.txt stays inside a_dir rather than appearing here.
    QCOMPARE(files, QStringList({u".hidden"_s, u"small.sav"_s, u"z.txt"_s}));

    // A file click selects without refilling; another folder keeps the selection.
    choose(u"z.txt"_s);
    QCOMPARE(testAndroidunt().selectedSavePath, m_window.path() + u"/z.txt"_s);
    // Still six entries: choosing a file does not refill the list.
    QCOMPARE(m_window->LVList->count(), 6);
    emit m_window->LVList->itemClicked(browserItem(u"a_dir"_s));
    QCOMPARE(m_window->TextPath->text(), u"a_dir"_s);
    QCOMPARE(m_window->LVList->count(), 1);
    QCOMPARE(m_window->LVList->item(0)->text(), u"inside.txt"_s);
    // Entering a folder changes the listing but keeps the earlier file choice.
    QCOMPARE(testAndroidunt().selectedSavePath, m_window.path() + u"/z.txt"_s);
    QVERIFY(testAndroidunt().directoryListing.isEmpty());
}

void WindowTest::theRootDoublesItsSeparator()
{
    // This starts the browser at the root directly and refills it by hand, so the test relies on
    // the root holding a tmp entry.
    testAndroidunt().browseDirectory = u"/"_s;
    m_window->UpDataFileList();
    QCOMPARE(m_window->TextPath->text(), u"/"_s);
    QListWidgetItem *tmp = browserItem(u"tmp"_s);
    QVERIFY(tmp);
    emit m_window->LVList->itemClicked(tmp);
    // Joining at the root doubles the separator, as pathRules shows for joinPath.
    QCOMPARE(testAndroidunt().browseDirectory, u"//tmp"_s);
    QCOMPARE(m_window->TextPath->text(), u"tmp"_s);
    clickThroughWindow(m_window->BDirUp);
    // Going up from "//tmp" reaches "//". It has no name part, so the box shows the whole path.
    QCOMPARE(m_window->TextPath->text(), u"//"_s);
    clickThroughWindow(m_window->BDirUp);
    // Going up from "//" stays at "//", and no error comes of it.
    QCOMPARE(testAndroidunt().browseDirectory, u"//"_s);
    QVERIFY(m_errors.isEmpty());
}

void WindowTest::aVanishedFolderIsReported()
{
    QVERIFY(QDir(m_window.path()).mkdir(u"gone"_s));
    clickThroughWindow(m_window->BRoot);
    QListWidgetItem *gone = browserItem(u"gone"_s);
    QVERIFY(gone);
    // The entry is still listed after the folder behind it is removed, so the click below opens a
    // folder that no longer exists.
    QVERIFY(QDir(m_window.path()).rmdir(u"gone"_s));
    emit m_window->LVList->itemClicked(gone);

    // Exactly one message box, and it names the full path of the missing folder.
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().contains(m_window.path() + u"/gone"_s), qPrintable(m_errors.first()));
    QCOMPARE(m_window->LVList->count(), 0);
    // The list is left empty, but the path box already names the failed folder. List updates are
    // switched back on after the failure.
    QCOMPARE(m_window->TextPath->text(), u"gone"_s);
    QVERIFY(testAndroidunt().directoryListing.isEmpty());
    QVERIFY(m_window->LVList->updatesEnabled());
    clickThroughWindow(m_window->BDirUp);
    QVERIFY(browserItem(u"small.sav"_s));
    // Going up again works and adds no further error.
    QCOMPARE(m_errors.size(), 1);
}

void WindowTest::namesShowTheirBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("/a/small.sav") << u"/a/small.sav"_s;
    QTest::newRow("Chinese and a four-byte character") << QByteArray("存档\xF0\x9F\x98\x80") << u"存档😀"_s;
    // A byte that is not valid UTF-8 shows as a lowercase \x escape, one escape per byte, as the
    // cut, overlong, surrogate and out-of-range rows also show.
    QTest::newRow("a byte that starts nothing") << QByteArray("x\xFE.sav") << u"x\\xfe.sav"_s;
    // A correctly encoded U+FFFD shows as itself. An invalid byte never decodes to it, so the two
    // names stay distinct, which theBrowserKeepsEachEntrysBytes depends on.
    QTest::newRow("a valid U+FFFD") << QByteArray("x\xEF\xBF\xBD.sav") << u"x\uFFFD.sav"_s;
    QTest::newRow("a stray continuation byte") << QByteArray("\x80" "a") << u"\\x80a"_s;
    QTest::newRow("a cut sequence") << QByteArray("\xE5\xAD.sav") << u"\\xe5\\xad.sav"_s;
    QTest::newRow("a cut sequence at the end") << QByteArray("a\xE5") << u"a\\xe5"_s;
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << u"\\xc0\\xaf"_s;
    QTest::newRow("a surrogate") << QByteArray("\xED\xA0\x80") << u"\\xed\\xa0\\x80"_s;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << u"\\xf4\\x90\\x80\\x80"_s;
}

void WindowTest::namesShowTheirBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QCOMPARE(kestrel::shownName(bytes), shown);
    // The bytes go with the text they show; other text stands for itself.
    QCOMPARE(kestrel::fileSystemPath(shown, bytes), bytes);
    QCOMPARE(kestrel::fileSystemPath(shown + u"/b"_s, bytes), QFile::encodeName(shown + u"/b"_s));
}

// Two names that decode alike, and a folder whose name is not valid UTF-8: each entry shows its
// own text and is opened by its own bytes.
void WindowTest::theBrowserKeepsEachEntrysBytes()
{
    const QByteArray dir = QFile::encodeName(m_window.path());
    const QByteArray invalid = dir + "/x\xFE.sav", folder = dir + "/d\xFF";
    // Cleanup is done by a destructor, so it runs even when a QVERIFY returns early. Files are
    // removed before the folders holding them, and sub before its parent, because rmdir needs an
    // empty folder.
    struct RemoveNamesQtCannotHold   // QTemporaryDir removes by text
    {
        QByteArray invalid, folder;
        ~RemoveNamesQtCannotHold()
        {
            ::unlink(invalid.constData());
            ::unlink((folder + "/inner.sav").constData());
            ::rmdir((folder + "/sub").constData());
            ::rmdir(folder.constData());
        }
    } removeAtEnd{invalid, folder};
    // The invalid name holds the save dated kDateDays, the U+FFFD name the one dated 40, and the
    // file inside the invalid folder the one dated 50. The caption then shows which file each load
    // read.
    writeBytesNamed(invalid, sg::writeSave(smallRecipe()));
    writeBytesNamed(dir + "/x\xEF\xBF\xBD.sav", sg::writeSave(smallRecipe(40)));
    QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    writeBytesNamed(folder + "/inner.sav", sg::writeSave(smallRecipe(50)));
    QCOMPARE(::mkdir((folder + "/sub").constData(), 0755), 0);
    clickThroughWindow(m_window->BRoot);

    const QString shownInvalid = u"x\\xfe.sav"_s, shownReplacement = u"x\uFFFD.sav"_s;
    // The order U+FFFD, invalid, U+FFFD switches between the two files in both directions, so a
    // lookup by shown text instead of by bytes would give a wrong caption.
    for (const QString &name : {shownReplacement, shownInvalid, shownReplacement}) {
        choose(name);
        confirm();
        QCOMPARE(m_window->windowTitle(), captionFor(name == shownInvalid ? kDateDays : 40));
        // The loaded path is kept as the text the browser showed, escapes included.
        QCOMPARE(m_window->loadedSavePath(), m_window.path() + u"/"_s + name);
    }
    // What protects the shown save is the file its load read: another name of it is refused.
    QVERIFY(::link((dir + "/x\xEF\xBF\xBD.sav").constData(), (dir + "/shown.csv").constData()) == 0);
    // So is the file chosen in the browser, found by its bytes.
    QVERIFY(::link(invalid.constData(), (dir + "/chosen.csv").constData()) == 0);
    // Here the last loaded save is the U+FFFD file (so shown.csv is a hard link to it) and the
    // chosen file is the invalid name (so chosen.csv links to that).
    choose(shownInvalid);
    for (const QString &target : {u"shown.csv"_s, u"chosen.csv"_s}) {
        // runReportingErrors turns the export's failure into one message box. takeFirst empties
        // the list, so each target is counted from zero.
        kestrel::runReportingErrors(m_window.get(), [&] { m_window->ExportCVXFile(m_window.filePath(target), true); });
        QCOMPARE(m_errors.size(), 1);
        QVERIFY2(m_errors.takeFirst().contains(u"loaded save"_s), qPrintable(target));
    }
    QFile chosenFile(m_window.filePath(u"chosen.csv"_s));
    QVERIFY(chosenFile.open(QIODevice::ReadOnly));
    // The refused export left the linked save's bytes untouched.
    QCOMPARE(chosenFile.readAll(), sg::writeSave(smallRecipe()));

    // The invalid folder is listed by its escaped text but entered by its bytes.
    emit m_window->LVList->itemClicked(browserItem(u"d\\xff"_s));
    QCOMPARE(m_window->TextPath->text(), u"d\\xff"_s);
    choose(u"inner.sav"_s);
    confirm();
    QCOMPARE(m_window->windowTitle(), captionFor(50));
    QCOMPARE(m_window->loadedSavePath(), m_window.path() + u"/d\\xff/inner.sav"_s);
    m_window->TabControl1->setCurrentWidget(m_window->TabItem1);
    emit m_window->LVList->itemClicked(browserItem(u"sub"_s));
    // Going up from sub must recover the parent's raw bytes, or the listing below could not be
    // read.
    clickThroughWindow(m_window->BDirUp);   // up to a folder whose name is not valid UTF-8
    QCOMPARE(m_window->TextPath->text(), u"d\\xff"_s);
    QVERIFY(browserItem(u"inner.sav"_s));
    clickThroughWindow(m_window->BDirUp);
    QCOMPARE(testAndroidunt().browseDirectory, m_window.path());
    QVERIFY(browserItem(shownInvalid) && browserItem(shownReplacement));
    QVERIFY(m_errors.isEmpty());
}

void WindowTest::confirmLoadsTheChosenSave()
{
    TForm1 &w = *m_window;
    // With no file chosen, the click does not load and writes nothing to the run log.
    confirm();   // nothing chosen yet: nothing happens
    QCOMPARE(testAndroidunt().runLog.lines().size(), 0);
    QCOMPARE(w.windowTitle(), u"Kestrel"_s);

    loadSmallSave();
    QCOMPARE(w.windowTitle(), captionFor(kDateDays));
    // A successful load switches to the grid tab and sorts by PA descending, giving UIDs 1, 2, 5.
    QCOMPARE(w.TabControl1->currentWidget(), w.TabItem2);
    QCOMPARE(w.FDMemTable1.sortText(), u"PA:D"_s);
    QCOMPARE(m_window.gridUids(), QList<int>({1, 2, 5}));
    QCOMPARE(w.GridResultText->text(),
             kestrel::shortDateText(kestrel::gameDateFrom(kDateDays, kDateYears)) + u" 找到球员: 3"_s);
    // One load writes 24 log lines, Memo1 holds exactly those lines, and the last one starts with
    // the third filter step's prefix.
    QCOMPARE(testAndroidunt().runLog.lines().size(), 24);
    QCOMPARE(w.Memo1->toPlainText().split(u'\n'), testAndroidunt().runLog.lines());
    QVERIFY(testAndroidunt().runLog.lines().last().startsWith(u"过虑3 "_s));

    // Widths are set whether a column is shown or not: show them all to read them.
    const QMap<int, int> widths{{0, 34}, {3, 58}, {4, 33}, {6, 58}, {7, 28}};
    // Columns with no width of their own keep the header's default size.
    const int fresh = w.Grid1->horizontalHeader()->defaultSectionSize();
    for (int column = 0; column < 70; ++column) {
        w.Grid1->setColumnHidden(column, false);
        // For example, column 7 gives 28, column 8 gives 36 and column 68 gives the default.
        const int expected = column >= 8 && column <= 67 ? 36 : widths.value(column, fresh);
        QCOMPARE(w.Grid1->columnWidth(column), expected);
    }

    // A second confirm reloads the same save: the log doubles and the rows are unchanged.
    confirm();   // again: the log grows by a second block
    QCOMPARE(testAndroidunt().runLog.lines().size(), 48);
    QCOMPARE(m_window.gridUids(), QList<int>({1, 2, 5}));
    QVERIFY(m_errors.isEmpty());
}

void WindowTest::aFileThatIsNoSaveChangesOnlyWhatTheLoadReached()
{
    loadSmallSave();
    // Recorded so the failed loads below can be checked to have left all of these as they were.
    const QString caption = m_window->windowTitle(), result = m_window->GridResultText->text();
    const qsizetype lines = testAndroidunt().runLog.lines().size();
    m_window->TabControl1->setCurrentWidget(m_window->TabItem1);

    writeFile(m_window.filePath(u"junk.sav"_s), "not a save");
    // Only the first 400 bytes of a save dated 40, so its load stops partway through.
    writeFile(m_window.filePath(u"cut.sav"_s), sg::writeSave(smallRecipe(40)).left(400));
    clickThroughWindow(m_window->BRoot);
    choose(u"junk.sav"_s);
    confirm();
    QCOMPARE(m_errors.size(), 1);   // the stop is reported in the error box
    QCOMPARE(m_window->windowTitle(), caption);
    QCOMPARE(m_window->FDMemTable1.rowCount(), 5);
    QCOMPARE(m_window.gridUids(), QList<int>({1, 2, 5}));
    QCOMPARE(m_window->GridResultText->text(), result);
    // A failed load does not switch to the grid tab.
    QCOMPARE(m_window->TabControl1->currentWidget(), m_window->TabItem1);
    // The log still records that the failed load ran.
    QVERIFY(testAndroidunt().runLog.lines().size() > lines);

    // A header that is read before the walk stops no longer sets the caption: no row of the new
    // save was read, so caption, rows and result line stay those of the previous save.
    choose(u"cut.sav"_s);
    confirm();
    QCOMPARE(m_errors.size(), 2);
    QCOMPARE(m_window->windowTitle(), caption);
    QVERIFY(m_window->windowTitle() != captionFor(40));
    QCOMPARE(m_window.gridUids(), QList<int>({1, 2, 5}));
    QCOMPARE(m_window->GridResultText->text(), result);
}

void WindowTest::applyBuildsTheExpression_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("expression");
    // Edit1/Edit2 are the PA minimum and maximum, Edit3/Edit4 the CA minimum and maximum, and
    // Edit5/Edit6 the age range, as the expressions below show.
    QTest::addColumn<QStringList>("rangeTextsAfter");   // Edit1..Edit6
    QTest::newRow("form values")
        << QString()
        << u"Nation like '%%' and Name like '%%' and Club like '%%' and CA <= 200 and CA >= 100 and "
           "PA <= 200 and PA >= 100 and Age >= 14 and Age <= 50 and  GK >= 0 and DL >= 0 and DC >= 0 and "
           "DR >= 0 and DM >= 0 and ML >= 0 and MC >= 0 and MR >= 0 and FL >= 0 and AM >= 0 and FR >= 0 and "
           "ST >= 0 and WL >= 0 and WR >= 0 and LFoot >= 0 and RFoot >= 0"_s
        << QStringList{u"100"_s, u"200"_s, u"100"_s, u"200"_s, u"14"_s, u"50"_s};
    // Traced: "abc" gives PA >= 0 and Edit1 becomes "0"; an empty Edit5 and "x" in Edit6 fall back
    // to 14 and 50; " 120" and "+150" are used as numbers but kept as typed; O'Neil's quote is
    // doubled; '%' in Club% stays. PImage0 one click gives tag 0 and GK >= 19; PImage12 five
    // clicks give tag 4 and ST >= 4; PImage14 four give tag 3 and WR >= 9; PImage7 six clicks
    // return to tag 5 and MC >= 0.
    QTest::newRow("keywords, odd ranges, markers and shoes")
        << u"Edit1=abc;Edit2= 120;Edit3=90;Edit4=+150;Edit5=;Edit6=x;Edit7=O'Neil;Edit8=Club%;Edit9=中国;"
           "PImage0=1;PImage12=5;PImage14=4;LFootImage=1;RFootImage=2;PImage7=6"_s
        << u"Nation like '%中国%' and Name like '%O''Neil%' and Club like '%Club%%' and CA <= 150 and CA >= 90 and "
           "PA <= 120 and PA >= 0 and Age >= 14 and Age <= 50 and  GK >= 19 and DL >= 0 and DC >= 0 and "
           "DR >= 0 and DM >= 0 and ML >= 0 and MC >= 0 and MR >= 0 and FL >= 0 and AM >= 0 and FR >= 0 and "
           "ST >= 4 and WL >= 0 and WR >= 9 and LFoot >= 19 and RFoot >= 15"_s
        << QStringList{u"0"_s, u" 120"_s, u"90"_s, u"+150"_s, u"14"_s, u"50"_s};
    // Each marker's click count n gives tag (5 + n) % 6, and tags 0..4 give minimums 19, 15, 12, 9
    // and 4. For example, PImage4 three clicks give tag 2 and DR >= 12.
    QTest::newRow("every marker level")
        << u"PImage2=1;PImage3=2;PImage4=3;PImage5=4;PImage6=5;PImage8=1;PImage9=2;PImage10=3;PImage11=4;"
           "PImage13=2;PImageL=3"_s
        << u"Nation like '%%' and Name like '%%' and Club like '%%' and CA <= 200 and CA >= 100 and "
           "PA <= 200 and PA >= 100 and Age >= 14 and Age <= 50 and  GK >= 0 and DL >= 19 and DC >= 15 and "
           "DR >= 12 and DM >= 9 and ML >= 4 and MC >= 0 and MR >= 19 and FL >= 15 and AM >= 12 and FR >= 9 and "
           "ST >= 0 and WL >= 15 and WR >= 0 and LFoot >= 12 and RFoot >= 0"_s
        << QStringList{u"100"_s, u"200"_s, u"100"_s, u"200"_s, u"14"_s, u"50"_s};
}

void WindowTest::applyBuildsTheExpression()
{
    QFETCH(QString, steps);
    QFETCH(QString, expression);
    QFETCH(QStringList, rangeTextsAfter);
    act(steps);
    m_window->TabControl1->setCurrentWidget(m_window->TabItem3);
    // Button1 applies the filter. The tab is made current first so the button is under the mouse.
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_window->FDMemTable1.filterText(), expression);
    QVERIFY(m_window->FDMemTable1.filtered());
    QStringList texts;
    for (QLineEdit *edit : m_window->rangeEdits())
        texts.append(edit->text());
    QCOMPARE(texts, rangeTextsAfter);
    // Before any load: the zero date, no players, three timing lines.
    QCOMPARE(m_window->GridResultText->text(), kestrel::shortDateText(QDate(1899, 12, 30)) + u" 找到球员: 0"_s);
    QCOMPARE(m_window->TabControl1->currentWidget(), m_window->TabItem2);
    const QStringList log = testAndroidunt().runLog.lines();
    QCOMPARE(log.size(), 3);
    for (int i = 0; i < 3; ++i)
        QVERIFY(log[i].startsWith(u"过虑%1 "_s.arg(i + 1)));
}

void WindowTest::applyFiltersTheGrid_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("uids");
    QTest::newRow("form values") << QString() << QList<int>{1, 2, 5};
    QTest::newRow("club None") << u"Edit8=None"_s << QList<int>{2};
    QTest::newRow("keywords are case-sensitive") << u"Edit8=none"_s << QList<int>{};
    QTest::newRow("apostrophe in a name") << u"Edit7=O'Neil"_s << QList<int>{5};
    // All three default rows pass this nation keyword.
    QTest::newRow("nation") << u"Edit9=中"_s << QList<int>{1, 2, 5};
    // An age minimum of 33 keeps only the player born in 1990, and a maximum of 32 keeps only the
    // two born in 2000 that pass the default range, so both bounds are inclusive.
    QTest::newRow("age bound inclusive") << u"Edit5=33"_s << QList<int>{2};
    QTest::newRow("age below") << u"Edit6=32"_s << QList<int>{1, 5};
    // PA minimum 190 above maximum 150 matches no row and raises no error.
    QTest::newRow("minimum above maximum") << u"Edit1=190;Edit2=150"_s << QList<int>{};
    // GK >= 19 leaves only UID 1, whose GK is 20.
    QTest::newRow("GK marker bright green") << u"PImage0=1"_s << QList<int>{1};
    // Reset sets both minimums to 0, which admits UID 3 (CA 90, PA 140). UID 4 stays out with PA
    // 210 above the maximum of 200.
    QTest::newRow("reset widens CA and PA") << u"Button2=1"_s << QList<int>{1, 2, 3, 5};
}

void WindowTest::applyFiltersTheGrid()
{
    QFETCH(QString, steps);
    QFETCH(QList<int>, uids);
    loadSmallSave();
    // act only knows edits and pictures, so the reset row clicks the button itself.
    if (steps == u"Button2=1"_s)
        m_window->Button2->click();
    else
        act(steps);
    m_window->Button1->click();
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_window.gridUids(), uids);
    QVERIFY(m_window->GridResultText->text().endsWith(u" 找到球员: %1"_s.arg(uids.size())));
}

void WindowTest::markersCycleAndResetRestores()
{
    TForm1 &w = *m_window;
    w.TabControl1->setCurrentWidget(w.TabItem3);
    const QString pictures[] = {w.WImage1->picture(), w.WImage2->picture(), w.WImage3->picture(),
                                w.WImage4->picture(), w.WImage5->picture(), w.WImage6->picture()};
    for (int click = 1; click <= 6; ++click) {
        act(u"PImage0=1"_s);
        // The tag runs 0, 1, 2, 3, 4, 5 over six clicks and is back at 5 after the sixth. The
        // picture is always the one of WImage(tag + 1).
        QCOMPARE(w.PImage0->tag(), (5 + click) % 6);
        QCOMPARE(w.PImage0->picture(), pictures[(5 + click) % 6]);
    }
    for (int level = 0; level < 7; ++level)
        QCOMPARE(w.LevelMinRating(level), QList<int>({19, 15, 12, 9, 4, 0, 0})[level]);

    // Exit check on focus loss: the reset value for a non-integer, the typed text otherwise.
    QTest::mouseClick(w.Edit1, Qt::LeftButton);
    w.Edit1->setText(u"abc"_s);
    QTest::mouseClick(w.Edit6, Qt::LeftButton);
    QCOMPARE(w.Edit1->text(), u"0"_s);
    w.Edit6->clear();
    QTest::mouseClick(w.Edit2, Qt::LeftButton);
    QCOMPARE(w.Edit6->text(), u"50"_s);
    w.Edit2->setText(u" 120"_s);
    QTest::mouseClick(w.Edit3, Qt::LeftButton);
    QCOMPARE(w.Edit2->text(), u" 120"_s);
    w.Edit3->setText(u"99999999999"_s);
    QTest::mouseClick(w.Edit8, Qt::LeftButton);
    // A number too large for an int counts as non-integer and gets Edit3's reset value 0.
    QCOMPARE(w.Edit3->text(), u"0"_s);

    act(u"PImage3=2;RFootImage=1;Edit7=x;Edit8=y;Edit9=z;Edit4=7;Edit5=1"_s);
    // A click named RFootImage moves PImageR's tag.
    QCOMPARE(w.PImageR->tag(), 0);
    w.Button2->click();
    for (kestrel::ImageBox *marker : w.markers()) {
        QCOMPARE(marker->tag(), 5);
        QCOMPARE(marker->picture(), pictures[5]);
    }
    QStringList texts;
    for (QLineEdit *edit : {w.Edit1, w.Edit2, w.Edit3, w.Edit4, w.Edit5, w.Edit6, w.Edit7, w.Edit8, w.Edit9})
        texts.append(edit->text());
    // Reset restores the six range edits and clears Edit7 and Edit8, but Edit9 keeps its text.
    QCOMPARE(texts, QStringList({u"0"_s, u"200"_s, u"0"_s, u"200"_s, u"14"_s, u"50"_s, QString(), QString(), u"z"_s}));
    QCOMPARE(testAndroidunt().runLog.lines().size(), 0);   // reset does not apply
}

void WindowTest::headerClicksToggleTheSort()
{
    loadSmallSave();
    QHeaderView *header = m_window->Grid1->horizontalHeader();
    const int pa = 8, ca = 7;
    // A click on the sorted column flips its direction: PA:D becomes PA:A, giving UIDs 5, 2, 1.
    emit header->sectionClicked(pa);
    QCOMPARE(m_window->FDMemTable1.sortText(), u"PA:A"_s);
    QCOMPARE(m_window.gridUids(), QList<int>({5, 2, 1}));
    emit header->sectionClicked(pa);
    QCOMPARE(m_window->FDMemTable1.sortText(), u"PA:D"_s);
    emit header->sectionClicked(pa);
    // A click on a new column starts it descending: CA 150, 120, 110 gives UIDs 1, 2, 5.
    emit header->sectionClicked(ca);
    QCOMPARE(m_window->FDMemTable1.sortText(), u"CA:D"_s);
    QCOMPARE(m_window.gridUids(), QList<int>({1, 2, 5}));
    // The 21 find-next steps leave the current record on the last of these three.
    QCOMPARE(m_window->FDMemTable1.recNo(), 3);
    // recNo counts from 1 and grid rows from 0, so record 3 is row 2.
    QCOMPARE(m_window->Grid1->currentIndex().row(), 2);
    // Columns keep their widths and visibility through a sort.
    QCOMPARE(m_window->Grid1->columnWidth(pa), 36);
    QVERIFY(m_window->Grid1->isColumnHidden(0));
    QVERIFY(m_errors.isEmpty());
}

void WindowTest::doubleClickWidensButNeverNarrows()
{
    loadSmallSave();
    QTableView *grid = m_window->Grid1;
    const int name = 1;
    // The widening rule measured here is text advance in the cell font plus 7.
    const QFontMetrics metrics(m_window->BindSourceDB1->cellFont());
    auto doubleClick = [&](int row) {
        const QPoint at = grid->visualRect(grid->model()->index(row, name)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        // The single click selects the row first, which recNo 2 (the second row) shows.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    };
    const int before = grid->columnWidth(name);
    QVERIFY(metrics.horizontalAdvance(u"Bo Ma"_s) + 7 < before);
    doubleClick(1);   // "Bo Ma" fits
    QCOMPARE(grid->columnWidth(name), before);
    QCOMPARE(m_window->FDMemTable1.recNo(), 2);

    const QString longName = grid->model()->index(0, name).data().toString();
    QVERIFY(longName.contains(u"Bartholomew"_s));
    const int wanted = metrics.horizontalAdvance(longName) + 7;
    QVERIFY(wanted > before);
    doubleClick(0);
    // A longer name widens the column to exactly its advance plus 7. A shorter one later leaves
    // that width in place.
    QCOMPARE(grid->columnWidth(name), wanted);
    doubleClick(1);
    QCOMPARE(grid->columnWidth(name), wanted);
    QVERIFY(m_errors.isEmpty());
}

void WindowTest::chooserSurvivesASecondLoad()
{
    TForm1 &w = *m_window;
    w.TabControl1->setCurrentWidget(w.TabItem4);
    // Each item is scrolled into view first, since item 20 may lie outside the visible part of the
    // list.
    auto clickItem = [&](int i) {
        QListWidgetItem *item = w.ListView1->item(i);
        w.ListView1->scrollToItem(item);
        QTest::mouseClick(w.ListView1->viewport(), Qt::LeftButton, {}, w.ListView1->visualItemRect(item).center());
    };
    clickItem(0);   // UID shown
    clickItem(1);   // Name hidden
    QCOMPARE(kestrel::ColumnChooser::itemTag(w.ListView1->item(0)), 0);
    // A click flips both the chooser tag and the column: UID goes to shown (0), Name to hidden
    // (1).
    QCOMPARE(kestrel::ColumnChooser::itemTag(w.ListView1->item(1)), 1);
    QVERIFY(!w.Grid1->isColumnHidden(0));
    QVERIFY(w.Grid1->isColumnHidden(1));
    clickItem(20);
    clickItem(20);   // twice: back as it was
    QVERIFY(w.Grid1->isColumnHidden(20));
    QCOMPARE(kestrel::ColumnChooser::itemTag(w.ListView1->item(20)), 1);

    for (int load = 0; load < 2; ++load) {
        loadSmallSave();
        QVERIFY(!w.Grid1->isColumnHidden(0));
        QVERIFY(w.Grid1->isColumnHidden(1));
        QVERIFY(!w.Grid1->isColumnHidden(2));
        QVERIFY(w.Grid1->isColumnHidden(20));
        // Choices survive two loads, and the UID column is set to width 34 on each load.
        QCOMPARE(w.Grid1->columnWidth(0), 34);
    }
    w.ExportCVXFile(m_window.filePath(u"chosen.csv"_s), true);
    QFile csv(m_window.filePath(u"chosen.csv"_s));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // The export writes only the shown columns, so UID replaces Name in the title row.
    QCOMPARE(csv.readLine(), QByteArray("UID,Nation,Age,Club,Position,CA,PA\r\n"));
}

void WindowTest::exportButtonWritesTheShownColumns()
{
    loadSmallSave();
    // PA ascending puts UID 5 first and UID 1 last.
    emit m_window->Grid1->horizontalHeader()->sectionClicked(8);   // PA ascending
    m_window->TabControl1->setCurrentWidget(m_window->TabItem3);
    QTest::mouseClick(m_window->Button3, Qt::LeftButton);
    QVERIFY(m_errors.isEmpty());
    QVERIFY(m_window->isEnabled());

    // Button3 writes alldata.csv into the window's folder.
    QFile csv(m_window.filePath(u"alldata.csv"_s));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    // Splitting on '\n' leaves each '\r' at the end of its line and an empty part after the final
    // line break.
    QCOMPARE(lines.size(), 5);   // title, three records, and nothing after the last CRLF
    QCOMPARE(lines[0], QByteArray("Name,Nation,Age,Club,Position,CA,PA\r"));
    QVERIFY2(lines[1].startsWith("O'Neil Dan,") && lines[1].endsWith(",110,130\r"), lines[1].constData());
    QVERIFY2(lines[3].endsWith(",150,180\r"), lines[3].constData());
    QCOMPARE(lines[4], QByteArray());

    // The worksheet export writes the same shown columns: "PA" is the title row's seventh cell.
    const QString xls = m_window.filePath(u"alldata.xls"_s);
    m_window->ExportExcelFile(xls, true);
    QFile sheet(xls);
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    const QByteArray bytes = sheet.readAll();
    // Only the leading bytes, the trailing bytes and the one cell named in the comment above are
    // checked.
    QVERIFY(bytes.startsWith(QByteArray::fromHex("090808000000100000000000")));
    QVERIFY(bytes.contains(QByteArray::fromHex("04020A0000000600000002005041")));
    QVERIFY(bytes.endsWith(QByteArray::fromHex("0A000000")));
}

// The model alone, over a table going through a load, filters and sorts, with Qt's own checker.
void WindowTest::gridModelFollowsTheTable()
{
    kestrel::PlayerTable table;
    table.create();
    kestrel::GridModel model(table);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    kestrel::SaveData data;
    // RunLog takes a function returning a quint32; here it always returns 0.
    kestrel::RunLog log([] { return quint32(0); });
    kestrel::LoadHooks hooks;
    // The hook starts the model's regeneration before the table is rebuilt, and endRegenerate
    // closes it after the load. The tester then sees a complete reset rather than rows changing
    // under it.
    hooks.beforeRecreate = [&] { model.beginRegenerate(); };
    kestrel::loadPlayersFromBytes(sg::writeSave(smallRecipe()), data, table, log, hooks);
    model.endRegenerate();
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.columnCount(), 70);
    QCOMPARE(model.headerData(8, Qt::Horizontal).toString(), u"PA"_s);

    table.setFilterText(u"PA >= 150"_s);
    table.setFiltered(true);
    // PA >= 150 keeps the three rows with PA 180, 160 and 210.
    QCOMPARE(model.rowCount(), 3);
    table.setSortText(u"PA:A"_s);
    // Sorted ascending, the filtered rows start at PA 160.
    QCOMPARE(model.index(0, 8).data().toString(), u"160"_s);
    table.setFiltered(false);
    QCOMPARE(model.rowCount(), 5);
    // The sort stays set after the filter is cleared, so the lowest PA, 130, comes first.
    QCOMPARE(model.index(0, 8).data().toString(), u"130"_s);
    QCOMPARE(model.index(0, 8).data(Qt::FontRole).value<QFont>(), model.cellFont());
    // Cells give text and a font but no edit value.
    QVERIFY(!model.index(0, 8).data(Qt::EditRole).isValid());
    table.close();
    // Closing the table leaves the model with no rows.
    QCOMPARE(model.rowCount(), 0);
}

// Makes the application and runs the slots in their declared order, each between init and cleanup.
QTEST_MAIN(WindowTest)
#include "WindowTest.moc"
