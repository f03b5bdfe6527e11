// The progress window driven offscreen over the demo pair: sorting by header, the filter line
// and the status choice, colours, the profile, export; the later save's own table stays as it was.
// A comparison stopped while it runs opens nothing.
#include "LongWorkDriver.h"
#include "OffscreenWindow.h"
#include "TestSaves.h"
#include "playertable/LoadPath.h"
#include "progressview/ProgressActions.h"
#include "progressview/ProgressWindow.h"
#include "scoutingview/ProfileDialog.h"
#include "windowkit/Notice.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTableWidget>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace kestrel;
using namespace kestrel::progress;

// Runs under QtTest with each private slot as one test; initTestCase fills the two tables once,
// and they are shared by the slots through the members below.
class ProgressWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The same log serves both loads and is never read back.
        RunLog log;
        const QByteArray earlier = support::demoSave();
        loadPlayersFromBytes(earlier, m_earlierData, m_earlier, log);
        // support::laterSeason derives the later save from the earlier bytes, so the pair shares
        // its players and the comparison has risers as well as new and gone players.
        loadPlayersFromBytes(support::laterSeason(earlier), m_laterData, m_later, log);
        // Filter and sort are set on the later table before any window exists, so the checks after
        // delete w can show that building and using the window left them alone.
        m_later.setFilterText(QStringLiteral("PA >= 150"));
        m_later.setFiltered(true);
        m_later.setSortText(QStringLiteral("PA:D"));
    }

    void windowOverTheDemoPair()
    {
        // Taken before buildProgress so the count can be compared once the window is gone.
        const int laterRecords = m_later.recordCount();
        // buildProgress pairs each table with its save's game date; w has no parent here and is
        // deleted by hand before the later table is checked.
        auto *w = new ProgressWindow(buildProgress(m_earlier, m_earlierData.gameDate, m_later, m_laterData.gameDate));
        PlayerTable &t = w->table();
        // No filter is set yet, so every row is a record.
        QCOMPARE(t.recordCount(), t.rowCount());
        QCOMPARE(t.sortText(), QStringLiteral("dCA:D"));
        const int dCA = t.fieldByName(QStringLiteral("dCA")), age = t.fieldByName(QStringLiteral("Age"));
        // dCA is shown while the PersonOffset column starts hidden.
        QVERIFY(w->columnShown(dCA) && !w->columnShown(field::PersonOffset));

        // The biggest riser is first and shown in green.
        QVERIFY(t.intValue(t.rowAt(0), dCA) > 0);
        // The colour is read through the grid's model, as the view would ask for it, at row 0
        // where the dCA:D sort puts the biggest riser.
        QCOMPARE(w->grid->model()->data(w->grid->model()->index(0, dCA), Qt::ForegroundRole).value<QColor>(),
                 QColor(0, 140, 0));

        // The first click on a column not yet sorted sorts it descending; the second click below
        // turns the same column ascending.
        w->headerClick(age);
        QCOMPARE(t.sortText(), QStringLiteral("Age:D"));
        w->headerClick(age);
        QCOMPARE(t.sortText(), QStringLiteral("Age:A"));

        // applyFilter returns true when the text parses; the loop then checks that each remaining
        // record meets both conditions.
        w->filterEdit->setText(QStringLiteral("dCA >= 10 and Age <= 21"));
        QVERIFY(w->applyFilter());
        QVERIFY(t.recordCount() > 0 && t.recordCount() < t.rowCount());
        for (int row : t.records())
            QVERIFY(t.intValue(row, dCA) >= 10 && t.intValue(row, age) <= 21);
        // Kept so the refused filters below can be shown to leave the last good records in place.
        const int risers = t.recordCount();
        w->filterEdit->setText(QStringLiteral("dCA >="));
        // A comparison with no value is refused; the records stay as the previous filter left
        // them, and the result line reports a character position.
        QVERIFY(!w->applyFilter());
        QCOMPARE(t.recordCount(), risers);
        QVERIFY(w->resultText->text().contains(QStringLiteral("第 7 个字符：\">=\" 后缺少值")));
        w->filterEdit->setText(QStringLiteral("dCAA >= 10"));
        // An unknown field is refused too, and the message offers the close name dCA.
        QVERIFY(!w->applyFilter());
        QVERIFY(w->resultText->text().contains(QStringLiteral("第 1 个字符：未知字段 dCAA（相近：dCA")));

        // The filter edit is cleared first, so the status choice is the only thing narrowing the
        // records.
        w->filterEdit->clear();
        w->statusBox->setCurrentIndex(2);   // 新增
        QVERIFY(t.recordCount() > 0);
        for (int row : t.records())
            QCOMPARE(t.textValue(row, pfield::Status), QStringLiteral("new"));
        // Back to index 0 so the profile steps below walk over all records.
        w->statusBox->setCurrentIndex(0);

        // The profile is the scouting one, with each tracked field's earlier value and change,
        // kept to the record shown while it steps (a new or gone player has none).
        const int CA0 = t.fieldIndex(QStringLiteral("CA0"));
        // Finds the first record with a non-null, positive dCA; r + 1 < recordCount leaves at
        // least one record after it for showNext to move to.
        int riser = -1;
        for (int r = 0; r + 1 < t.recordCount() && riser < 0; ++r)
            if (!t.isNull(t.rowAt(r), dCA) && t.intValue(t.rowAt(r), dCA) > 0)
                riser = r;
        QVERIFY(riser >= 0);
        // openProfile takes a record position, not a table row; the cast fails, and the next check
        // with it, unless the scouting ProfileDialog is what opens.
        auto *profile = qobject_cast<dialogs::ProfileDialog *>(w->openProfile(riser));
        QVERIFY(profile);
        // rowAt turns the record position into the table row whose cells are read.
        const int riserRow = t.rowAt(riser);
        QCOMPARE(profile->profile().ca.earlier, std::optional<int>(t.intValue(riserRow, CA0)));
        // For example, CA0 120, CA 131 and dCA 11 give "120 → 131 (+11)".
        QCOMPARE(profile->profile().ca.text(),
                 QStringLiteral("%1 → %2 (+%3)").arg(t.intValue(riserRow, CA0)).arg(t.intValue(riserRow, field::CA))
                     .arg(t.intValue(riserRow, dCA)));
        QVERIFY(profile->profileText().contains(QStringLiteral(" → ")));
        // At most 40 steps, stopping before the last record so showNext always has a record to
        // move to.
        for (int step = 0; step < 40 && profile->record() + 1 < t.recordCount(); ++step) {
            profile->showNext();
            // record() follows showNext, so the expected value is read from the row now shown.
            const int row = t.rowAt(profile->record());
            // A gone player, or one whose CA0 is null, has no earlier value; the others carry
            // their CA0.
            const std::optional<int> expected =
                t.isNull(row, CA0) || t.textValue(row, pfield::Status) == QStringLiteral("gone")
                    ? std::nullopt : std::optional<int>(t.intValue(row, CA0));
            QCOMPARE(profile->profile().ca.earlier, expected);
        }
        profile->close();

        // The CSV goes into a temporary directory that is removed when dir leaves scope.
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("p.csv"));
        w->exportTo(csv);
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Only the title line is checked: the save's own columns come first and the progress
        // columns follow Status.
        const QByteArray title = file.readLine();
        QVERIFY(title.startsWith("Name,Nation,Age,Club,Position,CA,PA,"));
        QVERIFY(title.contains(",Status,Club0,CA0,dCA,PA0,dPA,"));

        // After the window is gone, m_later must still be as initTestCase set it.
        delete w;
        // The later save's table keeps its filter, sort and records.
        QCOMPARE(m_later.filterText(), QStringLiteral("PA >= 150"));
        QCOMPARE(m_later.sortText(), QStringLiteral("PA:D"));
        QCOMPARE(m_later.recordCount(), laterRecords);
    }

    // "与旧存档比较进度…" is in the grid's context menu, enabled once a save has rows.
    void menuActionFollowsTheLoad()
    {
        support::OffscreenWindow window;
        // Opened with no save, so the grid starts with no rows.
        window.open();
        QVERIFY(window.get());
        TForm1 &form = *window;
        // A fresh menu is built on each call so it reflects the form's current state; anything
        // other than exactly one action gives an empty text and false.
        auto action = [&form] {
            QMenu menu;
            form.windowFeatures().find<kestrel::additions::ProgressFeature>()->addMenuActions(form.featureContext(), menu);
            const QList<QAction *> actions = menu.actions();
            return actions.size() == 1 ? std::make_pair(actions[0]->text(), actions[0]->isEnabled())
                                       : std::make_pair(QString(), false);
        };
        // With no rows the action is present but disabled.
        QCOMPARE(action(), std::make_pair(QStringLiteral("与旧存档比较进度…"), false));
        RowValues row;
        // A row holding only a UID is enough to enable the action.
        row[field::UID] = qint64(1);
        form.FDMemTable1.appendRow(row);
        QCOMPARE(action().second, true);
    }

    // The progress from a save picked in the file dialog runs as long work: 取消 at its first, a
    // middle or its last step opens no window and leaves the loaded save's grid as it was.
    void aStoppedComparisonOpensNothing()
    {
        support::OffscreenWindow window;
        const QByteArray earlier = support::demoSave();
        // The later season is the save that gets loaded, and the earlier one is written beside it
        // so the file dialog can pick it by name.
        window.open(QStringLiteral("later.sav"), support::laterSeason(earlier));
        window.load(QStringLiteral("later.sav"));
        QString error;
        // QVERIFY2 prints the writer's error message if the write fails.
        QVERIFY2(savegen::writeFile(window.filePath(QStringLiteral("earlier.sav")), earlier, &error), qPrintable(error));
        TForm1 &form = *window;
        // A custom sort on the loaded grid, checked after each cancelled run to show the
        // comparison did not touch it.
        form.FDMemTable1.setSortText(QStringLiteral("CA:D"));
        // The UIDs in grid order, as the baseline for each cancelled run.
        const QList<int> shownUids = window.gridUids();
        QVERIFY(!shownUids.isEmpty());

        // Picks earlier.sav in the file dialog the action opens, and runs the comparison.
        const auto compare = [&form] {
            // The file dialog is modal, so trigger() blocks; this zero-delay timer fires inside
            // the dialog's event loop, selects earlier.sav and accepts it.
            QTimer::singleShot(0, [] {
                auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                dialog->selectFile(QStringLiteral("earlier.sav"));
                static_cast<QDialog *>(dialog)->accept();
            });
            QMenu menu;
            form.windowFeatures().find<kestrel::additions::ProgressFeature>()->addMenuActions(form.featureContext(), menu);
            QCOMPARE(menu.actions().size(), 1);
            // Triggering the single action opens the file dialog that the timer answers.
            menu.actions().constFirst()->trigger();
        };
        // Counts the ProgressWindow children of the form, since each comparison that completes
        // opens one there.
        const auto windowsOpen = [&form] { return form.findChildren<ProgressWindow *>().size(); };

        // A first run that is never cancelled, under a driver that records each long-work step,
        // measures how many steps the comparison takes.
        support::LongWorkDriver counting;
        {
            // The scope routes long-work timing to this driver only for the block.
            const LongWorkTimingScope scope(counting.timing());
            compare();
        }
        QCOMPARE(windowsOpen(), 1);
        // The window is deleted so the cancelled runs below start from zero windows.
        qDeleteAll(form.findChildren<ProgressWindow *>());
        const int steps = int(counting.events.size());
        // At least three steps keep the first, middle and last picks distinct; for example, 8
        // steps give 0, 4 and 7.
        QVERIFY(steps >= 3);

        for (const int at : {0, steps / 2, steps - 1}) {
            support::LongWorkDriver driver;
            // The driver cancels when the run reaches step at.
            driver.cancelAt = at;
            {
                const LongWorkTimingScope scope(driver.timing());
                compare();
            }
            QVERIFY2(windowsOpen() == 0, qPrintable(QStringLiteral("stopped at step %1").arg(at)));
            // The notice on the grid names the save that was not compared.
            QCOMPARE(kestrel::additions::windowNotice(*form.Grid1)->text(), QStringLiteral("已取消：没有比较 earlier.sav"));
            QCOMPARE(window.gridUids(), shownUids);
            QCOMPARE(form.FDMemTable1.sortText(), QStringLiteral("CA:D"));
        }
        // None of the four runs recorded an error in the window.
        QVERIFY(window.errors().isEmpty());
    }

private:
    // Filled once by initTestCase and shared by the slots; m_later is also checked after the
    // progress window is deleted.
    SaveData m_earlierData, m_laterData;
    PlayerTable m_earlier, m_later;
};

// QTEST_MAIN creates the application and runs every private slot in turn; the .moc include
// supplies the code that Q_OBJECT declares.
QTEST_MAIN(ProgressWindowTest)
#include "ProgressWindowTest.moc"
