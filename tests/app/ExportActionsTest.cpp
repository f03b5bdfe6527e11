// The grid's context-menu exports driven through the window (Qt Test, offscreen): what they
// write, the notice, failures with their reason, and the refusal to overwrite the loaded save.
#include "OffscreenWindow.h"
#include "SaveGen.h"
#include "TestSaves.h"
#include "export/Exporters.h"
#include "exportview/ExportActions.h"
#include "exportview/ExportFileName.h"
#include "progress/ProgressTable.h"
#include "progressview/ProgressWindow.h"
#include "scoutingview/ComparisonDialog.h"
#include "scoutingview/ProfileDialog.h"
#include "scoutingview/ScoutingActions.h"
#include "windowkit/ErrorBox.h"
#include "windowkit/Notice.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace add = kestrel::additions;

class ExportActionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuOffersBothExports();
    void exportsWriteWhatTheGridShowsAndSaySo();
    void theSaveIsNeverOverwritten_data();
    void theSaveIsNeverOverwritten();
    void failuresSayWhyAndCancelDoesNothing();
    void everyWriteOfTheWindowRefusesAShownSave_data();
    void everyWriteOfTheWindowRefusesAShownSave();
    void bothSavesOfAProgressWindowAreProtectedWhileItIsOpen();
    void menuWritesTheFormatOfTheFileName();
    void aNameWithoutExtensionTakesTheChosenFilters_data();
    void aNameWithoutExtensionTakesTheChosenFilters();
    void theMenusDialogWritesTheNameItAsksAbout();
    void aFailedLoadLeavesTheShownSaveProtected_data();
    void aFailedLoadLeavesTheShownSaveProtected();

private:
    void trigger(add::ExportFormat format, const QString &fileName);
    QByteArray saveBytes() const;
    QLabel *notice() const { return kestrel::additions::windowNotice(*m_window->Grid1); }   // made hidden when none yet

    kestrel::support::OffscreenWindow m_window;
    QStringList &m_errors = m_window.errors();   // what its message boxes said
    QString m_save;
    QByteArray m_saveBytes;
};

void ExportActionsTest::initTestCase()
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);   // Qt's own dialog, driven below
}

void ExportActionsTest::init()
{
    m_saveBytes = kestrel::support::demoSave();
    m_window.open(u"career.sav"_s, m_saveBytes);
    m_save = m_window.filePath(u"career.sav"_s);
    m_window.load(u"career.sav"_s);
    QVERIFY(m_window->FDMemTable1.recordCount() > 0);
}

void ExportActionsTest::cleanup()
{
    add::setExportFileNameProvider({});
    m_window.close();
}

// Through the context menu's own action, with the file name a dialog would have given.
void ExportActionsTest::trigger(add::ExportFormat format, const QString &fileName)
{
    add::setExportFileNameProvider([&](kestrel::FeatureContext &, add::ExportFormat asked) {
        [&] { QCOMPARE(asked, format); }();
        return fileName;
    });
    QMenu menu;
    m_window->windowFeatures().find<kestrel::additions::ExportFeature>()->addMenuActions(m_window->featureContext(), menu);
    menu.actions().at(format == add::ExportFormat::Xlsx ? 0 : 1)->trigger();
}

QByteArray ExportActionsTest::saveBytes() const
{
    QFile f(m_save);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ExportActionsTest::menuOffersBothExports()
{
    QMenu menu;
    m_window->windowFeatures().find<kestrel::additions::ExportFeature>()->addMenuActions(m_window->featureContext(), menu);
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts.append(action->text());
    QCOMPARE(texts, (QStringList{u"导出为 Excel (xlsx)…"_s, u"导出为 CSV…"_s}));
}

void ExportActionsTest::exportsWriteWhatTheGridShowsAndSaySo()
{
    kestrel::PlayerTable &table = m_window->FDMemTable1;
    m_window->Grid1->setColumnHidden(kestrel::field::Nation, true);
    m_window->Grid1->setColumnHidden(kestrel::field::UID, false);
    emit m_window->Grid1->horizontalHeader()->sectionClicked(kestrel::field::Name);
    QVERIFY(!notice()->isVisible());

    const QString csv = m_window.filePath(u"shown.csv"_s);
    trigger(add::ExportFormat::Csv, csv);
    QCOMPARE(m_errors, QStringList());
    QVERIFY(m_window->isEnabled());
    kestrel::ExportOptions options;
    for (int i = 0; i < table.fieldCount(); ++i)
        options.shown.push_back(!m_window->Grid1->isColumnHidden(i));
    // For a spreadsheet: a byte-order mark and ISO dates (the button's alldata.csv keeps neither).
    options.bom = true;
    options.isoDates = true;
    QFile written(csv);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBFUID,Name,Age,Club,Position,CA,PA\r\n"));
    QCOMPARE(bytes, kestrel::csvBytes(table, options));
    QVERIFY(notice()->isVisible());
    const QString rows = QString::number(table.recordCount());
    QVERIFY2(notice()->text().contains(csv) && notice()->text().contains(rows + u" 行"_s), qPrintable(notice()->text()));

    const QString xlsx = m_window.filePath(u"shown.xlsx"_s);
    trigger(add::ExportFormat::Xlsx, xlsx);
    QCOMPARE(m_errors, QStringList());
    QFile sheet(xlsx);
    QVERIFY(sheet.open(QIODevice::ReadOnly));
    QVERIFY(sheet.read(2) == "PK");
    QVERIFY(notice()->text().contains(xlsx));
    QCOMPARE(table.recNo(), table.recordCount());   // the cursor on the last record, as the CSV
    // The notice floats over the grid: the grid keeps its place and size.
    QCOMPARE(notice()->parentWidget(), m_window->Grid1);
}

void ExportActionsTest::theSaveIsNeverOverwritten_data()
{
    QTest::addColumn<int>("how");   // 0 xlsx, 1 CSV from the menu, 2 the "导出到EXCL" button
    QTest::addColumn<QString>("name");
    for (int how : {0, 1, 2}) {
        const char *via[] = {"xlsx", "csv", "button"};
        if (how != 2)   // the button's file name is fixed: only a link makes it reach the save
            QTest::addRow("%s same path", via[how]) << how << u"same"_s;
        QTest::addRow("%s symlink", via[how]) << how << u"symlink"_s;
        QTest::addRow("%s hard link", via[how]) << how << u"hard"_s;
    }
}

void ExportActionsTest::theSaveIsNeverOverwritten()
{
    QFETCH(int, how);
    QFETCH(QString, name);
    // The button writes alldata.csv in the browsed folder: that name is made to reach the save.
    QString target = how == 2 ? m_window.filePath(u"alldata.csv"_s) : m_window.filePath(u"other-name"_s);
    if (name == u"same") {
        target = m_save;
    } else if (name == u"symlink") {
        QVERIFY(QFile::link(m_save, target));
    } else {
        QCOMPARE(::link(QFile::encodeName(m_save).constData(), QFile::encodeName(target).constData()), 0);
    }
    // The browser's selection has moved on since the load: the loaded save stays protected.
    m_window->LVList->clearSelection();
    testAndroidunt().selectedSavePath.clear();

    if (how == 2)
        QTest::mouseClick(m_window->Button3, Qt::LeftButton);
    else
        trigger(how == 0 ? add::ExportFormat::Xlsx : add::ExportFormat::Csv, target);
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().contains(u"loaded save"_s), qPrintable(m_errors.first()));
    QCOMPARE(saveBytes(), m_saveBytes);
    QVERIFY(!notice()->isVisible());
    QVERIFY(m_window->isEnabled());
}

void ExportActionsTest::failuresSayWhyAndCancelDoesNothing()
{
    const QString missing = m_window.filePath(u"no-such-folder/players.xlsx"_s);
    trigger(add::ExportFormat::Xlsx, missing);
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().contains(u"No such file or directory"_s), qPrintable(m_errors.first()));
    QVERIFY(!notice()->isVisible());

    m_errors.clear();
    const QStringList before = QDir(m_window.path()).entryList(QDir::AllEntries | QDir::Hidden);
    trigger(add::ExportFormat::Csv, QString());
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(QDir(m_window.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

// Every way the window writes a file, against the save it shows under each of its names: all
// refused in the error box (Chinese first, the detail after), the save byte for byte as it was.
void ExportActionsTest::everyWriteOfTheWindowRefusesAShownSave_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    for (const char *entry : {"menu xlsx", "menu csv", "button alldata.csv", "biff", "progress export",
                              "comparison csv", "comparison png", "profile png"})
        for (const char *name : {"same", "symlink", "hard"})
            if (QByteArray(entry) != "button alldata.csv" || QByteArray(name) != "same")
                QTest::addRow("%s, %s", entry, name) << QString::fromUtf8(entry) << QString::fromUtf8(name);
}

void ExportActionsTest::everyWriteOfTheWindowRefusesAShownSave()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QString target = entry == u"button alldata.csv" ? m_window.filePath(u"alldata.csv"_s) : m_window.filePath(u"out.png"_s);
    if (name == u"same")
        target = m_save;
    else if (name == u"symlink")
        QVERIFY(QFile::link(m_save, target));
    else
        QCOMPARE(::link(QFile::encodeName(m_save).constData(), QFile::encodeName(target).constData()), 0);
    m_window->LVList->clearSelection();
    testAndroidunt().selectedSavePath.clear();   // only the load protects it now

    if (entry == u"menu xlsx") {
        trigger(add::ExportFormat::Xlsx, target);
    } else if (entry == u"menu csv") {
        trigger(add::ExportFormat::Csv, target);
    } else if (entry == u"button alldata.csv") {
        QTest::mouseClick(m_window->Button3, Qt::LeftButton);
    } else if (entry == u"biff") {
        kestrel::runReportingErrors(m_window.get(), [&] { m_window->ExportExcelFile(target, true); });
    } else if (entry == u"progress export") {
        kestrel::progress::LoadedSave earlier = kestrel::progress::loadSave(m_save);
        kestrel::ProgressWindow window(kestrel::progress::buildProgress(*earlier.table, earlier.gameDate,
                                                                        m_window->FDMemTable1, earlier.gameDate));
        try {
            window.exportTo(target);
        } catch (const kestrel::ExportError &e) {
            m_errors.append(kestrel::exportFailureText(e));
        }
    } else if (entry == u"comparison csv" || entry == u"comparison png") {
        QVERIFY(kestrel::scouting::addToComparison(m_window->featureContext(), 0));
        QVERIFY(kestrel::scouting::addToComparison(m_window->featureContext(), 1));
        kestrel::dialogs::ComparisonDialog *dialog = kestrel::scouting::openComparison(m_window->featureContext());
        QVERIFY(dialog);
        QVERIFY(!(entry == u"comparison csv" ? dialog->saveCsv(target) : dialog->savePicture(target)));
        dialog->close();
    } else {
        kestrel::dialogs::ProfileDialog *dialog = kestrel::scouting::openProfile(m_window->featureContext(), 0);
        QVERIFY(dialog);
        QVERIFY(!dialog->savePicture(target));
        dialog->close();
    }
    QCOMPARE(m_errors.size(), 1);
    QVERIFY2(m_errors.first().startsWith(u"不能写入：这是已载入的存档"_s), qPrintable(m_errors.first()));
    QVERIFY2(m_errors.first().contains(u"loaded save"_s), qPrintable(m_errors.first()));
    // The first line names the file the export was writing.
    QVERIFY2(m_errors.first().section(u'\n', 0, 0).contains(QFileInfo(target).fileName()), qPrintable(m_errors.first()));
    QCOMPARE(saveBytes(), m_saveBytes);
    QVERIFY(m_window->isEnabled());
}

// The earlier save of an open progress window is protected from every export of the process
// until the window closes; so is the later one, even after the main window loads another save.
void ExportActionsTest::bothSavesOfAProgressWindowAreProtectedWhileItIsOpen()
{
    const QString earlierPath = m_window.filePath(u"earlier.sav"_s);
    QVERIFY(kestrel::savegen::writeFile(earlierPath, m_saveBytes));
    kestrel::progress::LoadedSave earlier = kestrel::progress::loadSave(earlierPath);
    auto window = std::make_unique<kestrel::ProgressWindow>(kestrel::progress::buildProgress(
        *earlier.table, earlier.gameDate, m_window->FDMemTable1, earlier.gameDate));
    window->protectSave(earlierPath, earlier.source);
    window->protectSave(testAndroidunt().loadedSavePath, testAndroidunt().loadedSaveSource);

    // The main window moves on to the earlier save: its old save is still shown by the progress.
    testAndroidunt().selectedSavePath = earlierPath;   // as a click in the (unrefreshed) browser would
    emit m_window->ROK->clicked();
    QCOMPARE(m_errors, QStringList());
    testAndroidunt().selectedSavePath.clear();
    for (const QString &target : {earlierPath, m_save}) {
        m_errors.clear();
        trigger(add::ExportFormat::Csv, target);
        QCOMPARE(m_errors.size(), 1);
        QVERIFY2(m_errors.first().contains(u"loaded save"_s), qPrintable(m_errors.first()));
    }
    QCOMPARE(saveBytes(), m_saveBytes);

    window.reset();   // closed: the first save is shown by nothing any more
    m_errors.clear();
    trigger(add::ExportFormat::Csv, m_save);
    QCOMPARE(m_errors, QStringList());
    trigger(add::ExportFormat::Csv, earlierPath);   // still the main window's
    QCOMPARE(m_errors.size(), 1);
}

// The file name's extension says the format; the action's format is for a name without one.
void ExportActionsTest::menuWritesTheFormatOfTheFileName()
{
    const QString json = m_window.filePath(u"players.json"_s), plain = m_window.filePath(u"players"_s);
    trigger(add::ExportFormat::Csv, json);
    trigger(add::ExportFormat::Xlsx, plain);
    QCOMPARE(m_errors, QStringList());
    QFile j(json), x(plain);
    QVERIFY(j.open(QIODevice::ReadOnly) && x.open(QIODevice::ReadOnly));
    QVERIFY(j.read(1) == "[");
    QVERIFY(x.read(2) == "PK");
}

// The name typed into an export's save dialog and the filter chosen there give the file written.
void ExportActionsTest::aNameWithoutExtensionTakesTheChosenFilters_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    const QString xlsx = u"Excel 工作簿 (*.xlsx)"_s, csv = u"CSV (*.csv)"_s, png = u"PNG (*.png)"_s;
    QTest::newRow("no extension") << u"/d/team1"_s << xlsx << u"/d/team1.xlsx"_s;
    QTest::newRow("no extension, csv") << u"team1"_s << csv << u"team1.csv"_s;
    QTest::newRow("the filter's own, any case") << u"/d/team1.XLSX"_s << xlsx << u"/d/team1.XLSX"_s;
    QTest::newRow("another table format says it") << u"/d/team1.csv"_s << xlsx << u"/d/team1.csv"_s;
    QTest::newRow("json in a csv dialog") << u"team1.json"_s << csv << u"team1.json"_s;
    QTest::newRow("an unknown extension") << u"/d/team.v2"_s << xlsx << u"/d/team.v2.xlsx"_s;
    QTest::newRow("a trailing dot") << u"/d/team1."_s << xlsx << u"/d/team1.xlsx"_s;
    QTest::newRow("a hidden name") << u"/d/.team"_s << csv << u"/d/.team.csv"_s;
    QTest::newRow("a dot in the folder only") << u"/d.x/team1"_s << xlsx << u"/d.x/team1.xlsx"_s;
    QTest::newRow("a picture") << u"eleven"_s << png << u"eleven.png"_s;
    QTest::newRow("a table's extension is no picture's") << u"eleven.csv"_s << png << u"eleven.csv.png"_s;
    QTest::newRow("the second pattern of a filter") << u"a.txt"_s << u"Text (*.csv *.txt)"_s << u"a.txt"_s;
    QTest::newRow("a filter of every file") << u"team1"_s << u"所有文件 (*)"_s << u"team1"_s;
    QTest::newRow("nothing typed") << QString() << xlsx << QString();
    QTest::newRow("a folder") << u"/d/"_s << xlsx << u"/d/"_s;
}

void ExportActionsTest::aNameWithoutExtensionTakesTheChosenFilters()
{
    QFETCH(QString, typed);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QCOMPARE(kestrel::dialogs::exportFileName(typed, filter), written);
}

// The context menu's own dialog (no provider): a name typed without an extension is written
// with the filter's, in its format; an existing file is asked about under the name written.
void ExportActionsTest::theMenusDialogWritesTheNameItAsksAbout()
{
    // While the export runs, whatever modal window comes up is answered once its own loop runs:
    // the dialog gets "team1" typed and accepted, a question about an existing file `answer`.
    QStringList asked;
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    bool exporting = false;
    QObject driver;   // destroyed first: no answer outlives the test
    std::function<void()> answerModal = [&] {
        if (!exporting)
            return;
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            [&] { QCOMPARE(dialog->selectedNameFilter(), u"Excel 工作簿 (*.xlsx)"_s); }();
            dialog->selectFile(u"team1"_s);
            static_cast<QDialog *>(dialog)->accept();   // as the dialog's save button does
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            asked.append(box->text());
            box->button(answer == QMessageBox::NoButton ? QMessageBox::No : answer)->click();
        }
        QTimer::singleShot(0, &driver, answerModal);
    };
    const QString written = m_window.filePath(u"team1.xlsx"_s);
    auto exportThroughDialog = [&](QMessageBox::StandardButton answerToGive) {
        answer = answerToGive;
        exporting = true;
        QTimer::singleShot(0, &driver, answerModal);
        add::exportShown(m_window->featureContext(), add::ExportFormat::Xlsx);
        exporting = false;
        QCOMPARE(m_errors, QStringList());
    };
    auto writtenBytes = [&] {
        QFile f(written);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    exportThroughDialog(QMessageBox::NoButton);
    QVERIFY(writtenBytes().startsWith("PK"));
    QVERIFY(!QFileInfo::exists(m_window.filePath(u"team1"_s)));
    QVERIFY(asked.isEmpty());

    QVERIFY(kestrel::savegen::writeFile(written, "kept"));
    exportThroughDialog(QMessageBox::No);
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().contains(written), qPrintable(asked.first()));
    QCOMPARE(writtenBytes(), QByteArray("kept"));
    exportThroughDialog(QMessageBox::Yes);
    QCOMPARE(asked.size(), 2);
    QVERIFY(writtenBytes().startsWith("PK"));
    QVERIFY(!QFileInfo::exists(m_window.filePath(u"team1"_s)));
}

// A save chosen and confirmed that does not load leaves the shown save protected from the
// window's exports; only a load that succeeds moves the protection to its own save.
void ExportActionsTest::aFailedLoadLeavesTheShownSaveProtected_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::newRow("cut short") << u"cut"_s;
    QTest::newRow("not a save") << u"junk"_s;
    QTest::newRow("gone before 确认") << u"gone"_s;
}

void ExportActionsTest::aFailedLoadLeavesTheShownSaveProtected()
{
    QFETCH(QString, chosen);
    const QString bad = m_window.filePath(u"bad.sav"_s), next = m_window.filePath(u"next.sav"_s);
    QVERIFY(kestrel::savegen::writeFile(bad, chosen == u"cut" ? m_saveBytes.left(m_saveBytes.size() / 2)
                                                              : QByteArray("not a save")));
    QVERIFY(kestrel::savegen::writeFile(next, m_saveBytes));
    auto load = [&](const QString &name) {
        m_window->BRootClick(nullptr);
        const auto items = m_window->LVList->findItems(name, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        emit m_window->LVList->itemClicked(items.first());
        if (name == u"bad.sav" && chosen == u"gone")
            QVERIFY(QFile::remove(bad));
        emit m_window->ROK->clicked();
    };
    load(u"bad.sav"_s);
    QCOMPARE(m_errors.size(), 1);   // the load's failure
    QCOMPARE(m_window->loadedSavePath(), m_save);
    trigger(add::ExportFormat::Csv, m_save);
    QCOMPARE(m_errors.size(), 2);
    QVERIFY2(m_errors.last().contains(u"loaded save"_s), qPrintable(m_errors.last()));
    QCOMPARE(saveBytes(), m_saveBytes);

    m_errors.clear();
    load(u"next.sav"_s);
    QCOMPARE(m_errors, QStringList());
    QCOMPARE(m_window->loadedSavePath(), next);
    testAndroidunt().selectedSavePath.clear();   // only the load protects it now
    trigger(add::ExportFormat::Csv, next);
    QCOMPARE(m_errors.size(), 1);
    trigger(add::ExportFormat::Csv, m_save);   // shown by nothing any more
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(saveBytes().startsWith("\xEF\xBB\xBF"));
}

QTEST_MAIN(ExportActionsTest)
#include "ExportActionsTest.moc"
