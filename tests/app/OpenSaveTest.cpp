// Opening a save from outside the browser: `kestrel SAVE`, a file dropped on the window, the
// features' openSave; and the window's keys: Shift+F10 / Menu on the grid, F1's shortcut list.
#include "OpenSave.h"
#include "StartUp.h"
#include "TestAndroidunt.h"
#include "TestSaves.h"
#include "WindowKeys.h"
#include "windowkit/BrowsePath.h"
#include "windowkit/ErrorBox.h"
#include "windowkit/Notice.h"

#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QTableWidget>
#include <QtTest>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using kestrel::startup::StartRequest;
namespace add = kestrel::additions;

namespace {

// Uses POSIX calls so the path's bytes reach the file system unchanged, with no QString encoding
// in between; a failed check returns from this helper only.
void writeBytesNamed(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    QCOMPARE(::close(fd), 0);
}

QByteArray realPath(const QByteArray &path)
{
    // realpath with a null buffer allocates the result with malloc, hence the free below; it
    // returns null when the path cannot be resolved, and the result is then empty.
    char *resolved = ::realpath(path.constData(), nullptr);
    const QByteArray result = resolved ? QByteArray(resolved) : QByteArray();
    std::free(resolved);
    return result;
}

// The window's context menu as the keyboard opens it: where it was asked for (viewport
// coordinates of the grid) and whether a menu showed; the menu is closed at once.
class MenuWatch : public QObject
{
public:
    // Set once any QMenu has shown while the filter was installed.
    bool shown = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Watches every object, so the menu is caught whichever widget owns it.
        if (event->type() == QEvent::Show)
            if (auto *menu = qobject_cast<QMenu *>(watched)) {
                shown = true;
                // The close is queued so the menu finishes showing first; the menu's exec then
                // ends without blocking the test.
                QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
            }
        // Returns false so the show still reaches the menu.
        return false;
    }
};

} // namespace

class OpenSaveTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void argumentsAreRead_data();
    void argumentsAreRead();
    void startWithoutSaveIsTheNormalStart();
    void startWithFolderBrowsesIt();
    void startWithSaveLoadsItAsConfirmDoes();
    void startWithNameNotUtf8OpensItsBytes();
    void failedStartShowsTheErrorBox_data();
    void failedStartShowsTheErrorBox();
    void droppedSaveLoads();
    void dropsThatDoNotLoad();
    void keyboardOpensTheMenuAtTheCurrentRow_data();
    void keyboardOpensTheMenuAtTheCurrentRow();
    void f1ListsVersionAndShortcuts();

private:
    // Returns null for help, version and usage requests, which do not start a window.
    std::unique_ptr<TForm1> start(const QList<QByteArray> &arguments);
    void loadDemo(TForm1 &window);

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_folder;   // m_dir as the file system resolves it
    // Messages the error box would have shown, collected by the hook set in init so a test can
    // count them without a modal box.
    QStringList m_errors;
    std::unique_ptr<TForm1> m_window;
};

void OpenSaveTest::init()
{
    m_errors.clear();
    // Replaces the modal error box for the whole test; cleanup removes the hook.
    kestrel::setErrorBoxHook([this](QWidget *, const QString &message) { m_errors.append(message); });
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(u"saves"_s));
    // Relative arguments such as "saves/demo.sav" then resolve inside the temporary folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // Paths the window reports are resolved, so expected paths are built from the resolved folder.
    m_folder = realPath(QFile::encodeName(m_dir->path()));
    QVERIFY(kestrel::savegen::writeFile(m_dir->filePath(u"saves/demo.sav"_s), kestrel::support::demoSave()));
    // 4000 bytes of 'x' form a file that has a save's name but is not a save.
    QVERIFY(kestrel::savegen::writeFile(m_dir->filePath(u"saves/junk.sav"_s), QByteArray(4000, 'x')));
}

void OpenSaveTest::cleanup()
{
    // The window goes first, while the hook still catches any message it raises on the way out.
    m_window.reset();
    kestrel::setErrorBoxHook({});
    // Leaves the temporary folder before it is removed.
    QDir::setCurrent(QDir::tempPath());
    ::unlink((m_folder + "/saves/r\xfe.sav").constData());   // a name QTemporaryDir cannot remove
    m_dir.reset();
}

// Exactly what main does after QApplication: the arguments read, the window started.
std::unique_ptr<TForm1> OpenSaveTest::start(const QList<QByteArray> &arguments)
{
    const StartRequest request = kestrel::startup::parseArguments(arguments);
    // Only a Window request starts a window.
    if (request.kind != StartRequest::Kind::Window)
        return nullptr;
    return kestrel::startup::startWindow(request);
}

void OpenSaveTest::loadDemo(TForm1 &window)
{
    // A relative path, resolved against the current folder that init set.
    add::openSave(window, QByteArray("saves/demo.sav"));
    // More than 60 rows, so the menu test's row 50 exists.
    QVERIFY(window.FDMemTable1.recordCount() > 60);
    QVERIFY(m_errors.isEmpty());
}

void OpenSaveTest::argumentsAreRead_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("save");
    const int window = int(StartRequest::Kind::Window), help = int(StartRequest::Kind::Help),
              version = int(StartRequest::Kind::Version), usage = int(StartRequest::Kind::UsageError);
    // After "--" every argument is a save, even "--help" or "-". A help flag wins even after an
    // unknown option. Two saves, an unknown option before a save, "-" on its own and an empty name
    // are each a usage error.
    QTest::newRow("none") << QList<QByteArray>{} << window << QByteArray();
    QTest::newRow("save") << QList<QByteArray>{"a.sav"} << window << QByteArray("a.sav");
    QTest::newRow("after --") << QList<QByteArray>{"--", "-a.sav"} << window << QByteArray("-a.sav");
    QTest::newRow("-- then --help") << QList<QByteArray>{"--", "--help"} << window << QByteArray("--help");
    QTest::newRow("- after --") << QList<QByteArray>{"--", "-"} << window << QByteArray("-");
    QTest::newRow("help") << QList<QByteArray>{"a.sav", "--help"} << help << QByteArray();
    QTest::newRow("-h past an unknown") << QList<QByteArray>{"--bogus", "-h"} << help << QByteArray();
    QTest::newRow("version") << QList<QByteArray>{"--version"} << version << QByteArray();
    QTest::newRow("two saves") << QList<QByteArray>{"a.sav", "b.sav"} << usage << QByteArray();
    QTest::newRow("unknown option") << QList<QByteArray>{"--bogus", "a.sav"} << usage << QByteArray();
    QTest::newRow("standard input") << QList<QByteArray>{"-"} << usage << QByteArray();
    QTest::newRow("empty name") << QList<QByteArray>{""} << usage << QByteArray();
}

void OpenSaveTest::argumentsAreRead()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(int, kind);
    QFETCH(QByteArray, save);
    const StartRequest request = kestrel::startup::parseArguments(arguments);
    QCOMPARE(int(request.kind), kind);
    QCOMPARE(request.save, save);
    // A message is given only for a usage error.
    QCOMPARE(request.message.isEmpty(), kind != int(StartRequest::Kind::UsageError));
}

void OpenSaveTest::startWithoutSaveIsTheNormalStart()
{
    m_window = start({});
    QVERIFY(m_window && m_window->isVisible());
    // Without a save the window opens on the first tab.
    QCOMPARE(m_window->TabControl1->currentWidget(), m_window->TabItem1);
    // The browser starts in the current folder, compared in resolved form.
    QCOMPARE(testAndroidunt().browseDirectoryName(), m_folder);
    QVERIFY(testAndroidunt().selectedSavePath.isEmpty());
    QCOMPARE(m_window->FDMemTable1.recordCount(), 0);
    QVERIFY(m_errors.isEmpty());
}

void OpenSaveTest::startWithFolderBrowsesIt()
{
    m_window = start({"saves/"});
    QCOMPARE(testAndroidunt().browseDirectoryName(), m_folder + "/saves");
    QCOMPARE(m_window->TabControl1->currentWidget(), m_window->TabItem1);
    QVERIFY(testAndroidunt().selectedSavePath.isEmpty());
    QCOMPARE(m_window->FDMemTable1.recordCount(), 0);
    QVERIFY(m_errors.isEmpty());
}

void OpenSaveTest::startWithSaveLoadsItAsConfirmDoes()
{
    // Relative to the current directory, through a detour the browser does not show.
    m_window = start({"saves/../saves/demo.sav"});
    QVERIFY(m_window);
    QVERIFY(m_errors.isEmpty());
    const TestAndroiduntState &module = testAndroidunt();
    QCOMPARE(module.browseDirectoryName(), m_folder + "/saves");
    // The path box shows the folder relative to the current folder.
    QCOMPARE(m_window->TextPath->text(), u"saves"_s);
    QCOMPARE(module.selectedSaveName(), m_folder + "/saves/demo.sav");
    QVERIFY(m_window->LVList->currentItem() && m_window->LVList->currentItem()->isSelected());
    QCOMPARE(m_window->LVList->currentItem()->text(), u"demo.sav"_s);
    // The loaded path must be the one the browser holds as selected.
    QCOMPARE(m_window->loadedSavePath(), module.selectedSavePath);
    QVERIFY(m_window->FDMemTable1.recordCount() > 0);
    // A successful load switches to the second tab.
    QCOMPARE(m_window->TabControl1->currentWidget(), m_window->TabItem2);
    QVERIFY(m_window->windowTitle().startsWith(u"Kestrel "_s));

    // The same as the browser's pick and 确认 give, row for row.
    const QList<int> started = [&] {
        QList<int> uids;
        for (int row = 0; row < m_window->Grid1->model()->rowCount(); ++row)
            uids.append(m_window->Grid1->model()->index(row, 0).data().toInt());
        return uids;
    }();
    QListWidget *list = m_window->LVList;
    // Emitting the signals walks the browser's path of a click on the file and then 确认.
    emit list->itemClicked(list->findItems(u"demo.sav"_s, Qt::MatchExactly).first());
    emit m_window->ROK->clicked();
    QList<int> confirmed;
    for (int row = 0; row < m_window->Grid1->model()->rowCount(); ++row)
        confirmed.append(m_window->Grid1->model()->index(row, 0).data().toInt());
    QCOMPARE(confirmed, started);
}

void OpenSaveTest::startWithNameNotUtf8OpensItsBytes()
{
    // Byte 0xFE cannot appear in UTF-8, so this name has no exact text form.
    const QByteArray name("saves/r\xfe.sav");
    writeBytesNamed(QFile::encodeName(m_dir->path()) + "/" + name, kestrel::support::demoSave());
    m_window = start({name});
    QVERIFY(m_window);
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(testAndroidunt().selectedSaveName(), m_folder + "/" + name);
    // The list shows the byte escaped as the four characters "\xfe".
    QCOMPARE(m_window->LVList->currentItem()->text(), u"r\\xfe.sav"_s);
    QVERIFY(m_window->FDMemTable1.recordCount() > 0);

    // The features' hook takes the name as the window shows it and reaches the same bytes.
    add::openSave(*m_window, QByteArray("saves/junk.sav"));
    QCOMPARE(m_errors.size(), 1);
    // The shown name must lead back to the file's real bytes; no new error and the same selected
    // file show that it did.
    m_window->featureContext().openSave(m_window->loadedSavePath());
    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(testAndroidunt().selectedSaveName(), m_folder + "/" + name);
    QCOMPARE(m_window->loadedSavePath(), kestrel::shownName(m_folder + "/" + name));
}

void OpenSaveTest::failedStartShowsTheErrorBox_data()
{
    QTest::addColumn<QByteArray>("argument");
    // Appended to the resolved test folder; empty means the test folder itself.
    QTest::addColumn<QByteArray>("browsed");     // the browser's folder, under the test's folder
    // A file that does not exist gets no highlighted item, and neither does a folder that does not
    // exist.
    QTest::addColumn<QString>("highlighted");   // empty: no item
    QTest::newRow("not a save") << QByteArray("saves/junk.sav") << QByteArray("/saves") << u"junk.sav"_s;
    QTest::newRow("no such file") << QByteArray("saves/gone.sav") << QByteArray("/saves") << QString();
    QTest::newRow("no such folder") << QByteArray("gone/demo.sav") << QByteArray() << QString();
}

void OpenSaveTest::failedStartShowsTheErrorBox()
{
    QFETCH(QByteArray, argument);
    QFETCH(QByteArray, browsed);
    QFETCH(QString, highlighted);
    m_window = start({argument});
    // A failed start still shows the window, with one error box.
    QVERIFY(m_window && m_window->isVisible());
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().startsWith(u"存档没有完整加载"_s), qPrintable(m_errors.first()));
    QCOMPARE(m_window->TabControl1->currentWidget(), m_window->TabItem1);
    // When the save's folder is missing, the browser falls back to the current folder.
    QCOMPARE(testAndroidunt().browseDirectoryName(), m_folder + browsed);
    QCOMPARE(m_window->FDMemTable1.recordCount(), 0);
    QListWidgetItem *current = m_window->LVList->currentItem();
    QCOMPARE(current && current->isSelected() ? current->text() : QString(), highlighted);
}

void OpenSaveTest::droppedSaveLoads()
{
    m_window = start({});
    // Written after the start, in the saves folder, with the same name that is not UTF-8.
    const QByteArray file = m_folder + "/saves/r\xfe.sav";
    writeBytesNamed(file, kestrel::support::demoSave());
    QMimeData data;
    // Percent-encoding everything but "/" lets the 0xFE byte travel in the URL.
    data.setUrls({QUrl(u"https://example.org/x.sav"_s), QUrl::fromEncoded("file://" + file.toPercentEncoding("/"))});
    // Only local files count, kept as raw bytes; the https URL is dropped.
    QCOMPARE(add::droppedFiles(data), QList<QByteArray>{file});

    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &drop);
    QVERIFY(drop.isAccepted());
    // The open runs from a posted event after the drop returns, so posted events are flushed
    // before checking.
    QCoreApplication::sendPostedEvents();
    QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
    QCOMPARE(testAndroidunt().selectedSaveName(), file);
    QCOMPARE(m_window->LVList->currentItem()->text(), u"r\\xfe.sav"_s);
    QVERIFY(m_window->FDMemTable1.recordCount() > 0);
    QCOMPARE(m_window->TabControl1->currentWidget(), m_window->TabItem2);
}

void OpenSaveTest::dropsThatDoNotLoad()
{
    m_window = start({});
    const QUrl demo = QUrl::fromLocalFile(m_dir->filePath(u"saves/demo.sav"_s));
    const QUrl junk = QUrl::fromLocalFile(m_dir->filePath(u"saves/junk.sav"_s));
    // Returns whether the drop was taken; a refused entry ends the drag without a drop.
    auto dropped = [this](const QList<QUrl> &urls) {
        QMimeData data;
        data.setUrls(urls);
        // As a drag ends on the window: entered, then dropped (when the entry was taken).
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &drop);
        QCoreApplication::sendPostedEvents();
        return drop.isAccepted();
    };
    // Not local: ignored.
    QVERIFY(!dropped({QUrl(u"https://example.org/demo.sav"_s)}));
    // Several: refused, and said so over the page shown.
    QVERIFY(dropped({demo, junk}));
    QLabel *notice = add::windowNotice(*m_window->TabControl1->currentWidget());
    QVERIFY(notice->isVisible());
    QVERIFY(notice->text().contains(u"一次只能打开一个存档"_s));
    // Busy (a load or an export keeps the window disabled): nothing happens.
    m_window->setEnabled(false);
    // A disabled window refuses the entry.
    QVERIFY(!dropped({demo}));
    {
        QMimeData data;
        data.setUrls({demo});
        // A drop with no entry before it, sent straight to the disabled window, must also do
        // nothing.
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &drop);
        QCoreApplication::sendPostedEvents();
    }
    m_window->setEnabled(true);
    QCOMPARE(m_window->FDMemTable1.recordCount(), 0);
    QVERIFY(testAndroidunt().selectedSavePath.isEmpty());
    QVERIFY(m_errors.isEmpty());
    // Taken, but the window is busy by the time the open would run: nothing happens.
    {
        QMimeData data;
        data.setUrls({demo});
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &enter);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &drop);
        QVERIFY(drop.isAccepted());
        // Disabled after the drop was taken but before its posted open runs; the open must then
        // check again and do nothing.
        m_window->setEnabled(false);
        QCoreApplication::sendPostedEvents();
        m_window->setEnabled(true);
        QCOMPARE(m_window->FDMemTable1.recordCount(), 0);
    }
    // A failed load from a drop is the usual error box; a drop while that load still runs (its
    // box open) does nothing.
    bool nestedTaken = true;
    kestrel::setErrorBoxHook([&](QWidget *, const QString &message) {
        m_errors.append(message);
        // On the first message, while the failed load's box is still open, a second drop is tried.
        if (m_errors.size() == 1)
            nestedTaken = dropped({demo});
    });
    QVERIFY(dropped({junk}));
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(m_errors.first().startsWith(u"存档没有完整加载"_s));
    // The drop made while the box was open was refused.
    QVERIFY(!nestedTaken);
    // Flushes anything the nested attempt posted; no save may load from it.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_window->FDMemTable1.recordCount(), 0);
}

void OpenSaveTest::keyboardOpensTheMenuAtTheCurrentRow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("Menu") << int(Qt::Key_Menu) << int(Qt::NoModifier);
}

void OpenSaveTest::keyboardOpensTheMenuAtTheCurrentRow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    m_window = start({});
    loadDemo(*m_window);
    QTableView *grid = m_window->Grid1;
    const int row = 50;   // below the rows the grid shows at first
    QVERIFY(grid->model()->rowCount() > row);
    grid->setCurrentIndex(grid->model()->index(row, 1));
    // Scrolls so row 50, the current row, is out of view before the key is pressed.
    grid->scrollToTop();
    grid->setFocus();

    // The place the menu was asked for comes with the signal, in viewport coordinates.
    QSignalSpy asked(grid, &QWidget::customContextMenuRequested);
    MenuWatch watch;
    // Installed on the application because a menu is its own top-level window, not a child of the
    // grid.
    qApp->installEventFilter(&watch);
    QTest::keyClick(grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    qApp->removeEventFilter(&watch);
    QVERIFY(watch.shown);
    QCOMPARE(asked.size(), 1);
    const QPoint place = asked.first().first().toPoint();
    QCOMPARE(grid->indexAt(place).row(), row);
    // The place lies inside the viewport and on row 50, so the grid brought the current row back
    // into view.
    QVERIFY(grid->viewport()->rect().contains(place));
    // Keys and the helper agree on one place.
    QCOMPARE(place, add::keyboardMenuPlace(*grid));

    // Shift alone on another key is not the menu.
    QTest::keyClick(grid, Qt::Key_F9, Qt::ShiftModifier);
    QCOMPARE(asked.size(), 1);
}

void OpenSaveTest::f1ListsVersionAndShortcuts()
{
    m_window = start({});
    // Makes the window active so its F1 shortcut applies.
    QApplication::setActiveWindow(m_window.get());
    // Kept to show that F1 leaves the about text alone.
    const QString about = m_window->Memo2->toPlainText();
    QTest::keyClick(m_window.get(), Qt::Key_F1);
    QTest::keyClick(m_window.get(), Qt::Key_F1);   // the one open is raised, not a second
    // Found by object name, so a second dialog would show up as a count of two.
    const QList<QDialog *> dialogs = m_window->findChildren<QDialog *>(u"ShortcutsDialog"_s);
    QCOMPARE(dialogs.size(), 1);
    QDialog *dialog = dialogs.first();
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), u"快捷键"_s);

    // The version starts with three dot-separated numbers.
    QVERIFY(QRegularExpression(u"^\\d+\\.\\d+\\.\\d+"_s).match(kestrel::startup::version()).hasMatch());
    QCOMPARE(dialog->findChild<QLabel *>(u"ShortcutsVersion"_s)->text(), u"Kestrel "_s + kestrel::startup::version());

    auto *table = dialog->findChild<QTableWidget *>(u"ShortcutsTable"_s);
    const auto &rows = add::windowShortcuts();
    // One row for each listed shortcut: the key in column 0 and the action in column 1, in list
    // order.
    QCOMPARE(table->rowCount(), int(rows.size()));
    QStringList keys;
    for (int row = 0; row < table->rowCount(); ++row) {
        QCOMPARE(table->item(row, 1)->text(), rows[size_t(row)].action);
        keys << table->item(row, 0)->text();
    }
    // Each of these keys must appear somewhere in the table.
    for (const QString &wanted : {u"F1"_s, u"Ctrl+K"_s, u"Ctrl+R"_s, u"Ctrl+D"_s, u"Ctrl+F"_s, u"Ctrl+C"_s,
                                  u"Shift+F10 / Menu"_s, u"Backspace"_s})
        QVERIFY2(keys.contains(wanted), qPrintable(wanted));
    QCOMPARE(m_window->Memo2->toPlainText(), about);
}

QTEST_MAIN(OpenSaveTest)
#include "OpenSaveTest.moc"
