// The career window over a small career written here, driven through the window's features on a
// context built without the main window: what its chart and tables hold, how it opens, its exports,
// the 进步榜's sort by a header and its find bar.
#include "Features.h"
#include "LongWorkDriver.h"
#include "SaveGen.h"
#include "TestSaves.h"
#include "history/History.h"
#include "playertable/DateText.h"
#include "historyview/CareerChart.h"
#include "historyview/HistoryActions.h"
#include "historyview/HistoryWindow.h"
#include "scoutingview/ProfileDialog.h"
#include "scoutingview/ScoutingActions.h"
#include "search/FindBar.h"
#include "search/GridModel.h"
#include "windowkit/ErrorBox.h"
#include "windowkit/LongWork.h"
#include "windowkit/Notice.h"
#include "windowkit/WindowFeature.h"

#include <QChart>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QScatterSeries>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using namespace kestrel;
using namespace kestrel::historyview;
namespace sg = kestrel::savegen;

namespace {

// A player of a season: UID (name "First<uid> Last<uid>"), club (0 Alpha, 1 Beta, 2 Gamma), CA, PA.
struct P
{
    qint32 uid;
    int club;
    quint16 ca;
    quint16 pa = 150;
};

// `names`: each player's first and last name in turn, instead of "First<uid>" and "Last<uid>".
QByteArray seasonBytes(int season, const std::vector<P> &players, const QList<QByteArray> &names = {})
{
    sg::SaveRecipe recipe = support::smallWorld({}, {"Alpha", "Beta", "Gamma"}, "China");
    recipe.dateYears = quint8(1 + season);
    for (size_t i = 0; i < players.size(); ++i) {
        const P &p = players[i];
        if (names.isEmpty())
            recipe.names << "First" + QByteArray::number(p.uid) << "Last" + QByteArray::number(p.uid);
        else
            recipe.names << names[qsizetype(2 * i)] << names[qsizetype(2 * i + 1)];
        recipe.firstNameIndex.push_back(qint32(2 * i));
        recipe.secondNameIndex.push_back(qint32(2 * i + 1));
        recipe.players.push_back(sg::Player{}.ca(p.ca).pa(p.pa));
        recipe.persons.push_back(sg::Person{}.uid(p.uid).firstNameId(qint32(i)).secondNameId(qint32(i)).birth(2000, 40)
                                     .clubId(p.club).playerIndex(qint32(i)));
    }
    return sg::writeSave(recipe);
}

// Four seasons: UID 1 rises at Alpha, is away in season 2 and comes back at Beta; UID 2 falls
// a little; UID 3 moves from Beta to Gamma in the last season. In the last save, by dCA: 1 (+30),
// 3 (+11), 2 (-1).
const std::vector<std::vector<P>> kCareer{
    {{1, 0, 100}, {2, 0, 120}, {3, 1, 90}},
    {{1, 0, 110}, {2, 0, 118}, {3, 1, 95}},
    {{2, 0, 125}, {3, 1, 100}},
    {{3, 2, 101}, {1, 1, 130, 155}, {2, 0, 119}},
};

std::vector<QPointF> pointsOf(const QXYSeries *series)
{
    const QList<QPointF> points = series->points();
    return std::vector<QPointF>(points.begin(), points.end());
}

QList<QXYSeries *> seriesNamed(QChart *chart, const QString &objectName)
{
    QList<QXYSeries *> out;
    for (QAbstractSeries *s : chart->series())
        if (s->objectName() == objectName)
            out << static_cast<QXYSeries *>(s);
    return out;
}

// The UIDs the 进步榜 shows, top to bottom.
QList<qint64> rankedUids(const HistoryWindow &window)
{
    QList<qint64> uids;
    const QAbstractItemModel *model = window.rankGrid->model();
    for (int r = 0; r < model->rowCount(); ++r)
        uids << model->index(r, history::sfield::UID).data().toLongLong();
    return uids;
}

// A click on the 进步榜's header `column`, as the user makes it.
void clickHeader(HistoryWindow &window, int column)
{
    QHeaderView *header = window.rankGrid->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// A double-click on row `row` of the 进步榜.
void doubleClickRanked(HistoryWindow &window, int row)
{
    const QPoint at = window.rankGrid->visualRect(window.rankGrid->model()->index(row, 1)).center();
    QTest::mouseClick(window.rankGrid->viewport(), Qt::LeftButton, {}, at);   // the press a double-click follows
    QTest::mouseDClick(window.rankGrid->viewport(), Qt::LeftButton, {}, at);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class HistoryWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chartHasAPointPerSeasonAGapAndTheClubChange();
    void seasonTableColoursEachChange();
    void rankingOrdersByChangeAndOpensThePlayer();
    void opensFromTheMenuAndTheProfile();
    void exportsGoThroughTheDoor();
    void aStoppedOrFailedLoadChangesNothing();
    void aStoppedExportLeavesNoFile_data();
    void aStoppedExportLeavesNoFile();
    void aHeaderClickSortsTheRanking_data();
    void aHeaderClickSortsTheRanking();
    void theFindBarNarrowsTheRanking_data();
    void theFindBarNarrowsTheRanking();

private:
    QString savePath(int season) const { return m_dir->filePath(u"season-%1.sav"_s.arg(season)); }
    QString chosenPath() const { return m_dir->filePath(u"other/chosen.sav"_s); }
    HistoryWindow *openOn(qint64 uid);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PlayerTable> m_table;
    std::unique_ptr<QWidget> m_window;
    QTableView *m_grid = nullptr;
    std::unique_ptr<FeatureContext> m_context;
    std::unique_ptr<WindowFeatures> m_features;
    QStringList m_errors;
};

void HistoryWindowTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (size_t s = 0; s < kCareer.size(); ++s)
        QVERIFY(sg::writeFile(savePath(int(s)), seasonBytes(int(s), kCareer[s])));
    m_errors.clear();
    setErrorBoxHook([this](QWidget *, const QString &message) { m_errors << message; });

    // The grid shows the last season's players: UIDs 3, 1, 2.
    m_table = std::make_unique<PlayerTable>();
    m_table->create();
    for (const P &p : kCareer.back()) {
        RowValues row;
        row[field::UID] = qint64(p.uid);
        row[field::Name] = u"First%1 Last%1"_s.arg(p.uid);
        m_table->appendRow(row);
    }
    m_window = std::make_unique<QWidget>();
    m_grid = new QTableView(m_window.get());
    m_grid->setModel(new GridModel(*m_table, m_grid));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FeatureContext::Hooks hooks;
    const QString shown = savePath(3);
    hooks.shownSave = [shown] { return FeatureContext::ShownSave{shown, {}, {}}; };
    // The save chosen in the browser, outside the career: protected through the context.
    QVERIFY(QDir().mkpath(m_dir->filePath(u"other"_s)));
    const QString chosen = chosenPath();
    QVERIFY(sg::writeFile(chosen, QByteArray("chosen")));
    hooks.selectedSave = [chosen] { return chosen; };
    m_context = std::make_unique<FeatureContext>(*m_table, *m_grid, *m_window, std::move(hooks));
    m_features = std::make_unique<WindowFeatures>(*m_context);
    registerWindowFeatures(*m_features);
}

void HistoryWindowTest::cleanup()
{
    setErrorBoxHook({});
    m_features.reset();
    m_context.reset();
    m_window.reset();   // and every window opened over it
    m_table.reset();
    m_dir.reset();
}

HistoryWindow *HistoryWindowTest::openOn(qint64 uid)
{
    return openHistory(*m_context, uid);
}

// UID 1: CA and PA lines of two runs (seasons 0-1, then 3 after his absence in season 2), each
// point at its save's game date; one club mark, Beta, where he came back.
void HistoryWindowTest::chartHasAPointPerSeasonAGapAndTheClubChange()
{
    HistoryWindow *window = openOn(1);
    QVERIFY(window);
    QCOMPARE(window->shownUid(), 1);
    const history::History &h = *window->history();
    QCOMPARE(h.saves.size(), size_t(4));
    const auto x = [&](int save) { return chartX(h.saves[size_t(save)].gameDate); };

    const CareerChartData &data = window->chartData();
    QCOMPARE(data.runs.size(), size_t(2));
    QCOMPARE(data.absent, std::vector<QDate>{h.saves[2].gameDate});

    const QList<QXYSeries *> ca = seriesNamed(window->chart(), u"ca"_s), pa = seriesNamed(window->chart(), u"pa"_s);
    QCOMPARE(ca.size(), 2);
    QCOMPARE(pa.size(), 2);
    QCOMPARE(pointsOf(ca[0]), (std::vector<QPointF>{{x(0), 100}, {x(1), 110}}));
    QCOMPARE(pointsOf(ca[1]), (std::vector<QPointF>{{x(3), 130}}));
    QCOMPARE(pointsOf(pa[0]), (std::vector<QPointF>{{x(0), 150}, {x(1), 150}}));
    QCOMPARE(pointsOf(pa[1]), (std::vector<QPointF>{{x(3), 155}}));

    const QList<QXYSeries *> clubs = seriesNamed(window->chart(), u"club"_s);
    QCOMPARE(clubs.size(), 1);
    QCOMPARE(clubs[0]->name(), u"Beta"_s);
    QCOMPARE(pointsOf(clubs[0]), (std::vector<QPointF>{{x(3), 130}}));
    QCOMPARE(data.changes.front().from, u"Alpha"_s);

    // UID 3: seen every season, one run, his move to Gamma in the last.
    QVERIFY(window->showPlayer(3));
    QCOMPARE(seriesNamed(window->chart(), u"ca"_s).size(), 1);
    QCOMPARE(pointsOf(seriesNamed(window->chart(), u"ca"_s)[0]).size(), size_t(4));
    QVERIFY(window->chartData().absent.empty());
    const QList<QXYSeries *> moved = seriesNamed(window->chart(), u"club"_s);
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved[0]->name(), u"Gamma"_s);
    QCOMPARE(pointsOf(moved[0]), (std::vector<QPointF>{{x(3), 101}}));
}

// A cell is coloured where it differs from his season before: CA up or down, PA up, the club.
void HistoryWindowTest::seasonTableColoursEachChange()
{
    HistoryWindow *window = openOn(1);
    QVERIFY(window);
    struct Case
    {
        qint64 uid;
        int row;
        QString field;
        CellChange change;
    };
    const Case cases[] = {
        {1, 0, u"CA"_s, CellChange::Same},      {1, 1, u"CA"_s, CellChange::Rise},
        {1, 1, u"PA"_s, CellChange::Same},      {1, 1, u"Club"_s, CellChange::Same},
        {1, 2, u"Club"_s, CellChange::Changed}, {1, 2, u"PA"_s, CellChange::Rise},
        {1, 2, u"Date"_s, CellChange::Same},    {2, 1, u"CA"_s, CellChange::Fall},
        {2, 2, u"CA"_s, CellChange::Rise},
    };
    for (const Case &c : cases) {
        QVERIFY(window->showPlayer(c.uid));
        const PlayerTable &seasons = *window->seasons();
        const int f = seasons.fieldIndex(c.field);
        QVERIFY2(f >= 0, qPrintable(c.field));
        QCOMPARE(window->seasonCellChanges()[size_t(c.row)][size_t(f)], c.change);
        // The grid shows it: a background on a changed cell only.
        const QVariant background = window->seasonGrid->model()->index(c.row, f).data(Qt::BackgroundRole);
        QCOMPARE(background.isValid(), c.change != CellChange::Same);
    }
    QVERIFY(window->showPlayer(1));
    QCOMPARE(window->seasons()->rowCount(), 3);
    QCOMPARE(window->seasonGrid->model()->index(2, window->seasons()->fieldIndex(u"Date"_s)).data().toString(),
             shortDateText(window->history()->saves[3].gameDate));
}

// The 进步榜 lists the last save's players by dCA, highest first; Enter or a double-click on a row
// shows his career.
void HistoryWindowTest::rankingOrdersByChangeAndOpensThePlayer()
{
    HistoryWindow *window = openOn(2);
    QVERIFY(window);
    const PlayerTable &ranking = *window->ranking();
    QList<qint64> uids, changes;
    for (int r = 0; r < ranking.recordCount(); ++r) {
        uids << ranking.intValue(ranking.rowAt(r), history::sfield::UID);
        changes << ranking.intValue(ranking.rowAt(r), history::sfield::dCA);
    }
    QCOMPARE(uids, (QList<qint64>{1, 3, 2}));
    QCOMPARE(changes, (QList<qint64>{30, 11, -1}));

    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->tabs->setCurrentIndex(1);
    window->rankGrid->setFocus();
    window->rankGrid->setCurrentIndex(window->rankGrid->model()->index(1, 0));
    QTest::keyClick(window->rankGrid, Qt::Key_Return);
    QCOMPARE(window->shownUid(), 3);
    QCOMPARE(window->tabs->currentIndex(), 0);

    window->tabs->setCurrentIndex(1);
    const QModelIndex first = window->rankGrid->model()->index(0, 1);
    const QPoint at = window->rankGrid->visualRect(first).center();
    QTest::mouseClick(window->rankGrid->viewport(), Qt::LeftButton, {}, at);   // the press a double-click follows
    QCOMPARE(window->shownUid(), 3);
    QTest::mouseDClick(window->rankGrid->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(window->shownUid(), 1);
}

// "生涯历程…" in the grid's menu opens the current player's career over the shown save's folder;
// the profile's button opens the career of the player it shows.
void HistoryWindowTest::opensFromTheMenuAndTheProfile()
{
    m_grid->setCurrentIndex(m_grid->model()->index(2, 0));   // UID 2
    QMenu menu;
    m_features->fillMenu(menu);
    QAction *action = menu.findChild<QAction *>(u"careerHistoryAction"_s);
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    action->trigger();
    QList<HistoryWindow *> windows = m_window->findChildren<HistoryWindow *>();
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows[0]->shownUid(), 2);
    QCOMPARE(windows[0]->paths(), QStringList{m_dir->path()});

    dialogs::ProfileDialog *profile = scouting::openProfile(*m_context, 0);   // UID 3
    QVERIFY(profile);
    auto *button = profile->findChild<QPushButton *>(u"careerHistoryButton"_s);
    QVERIFY(button);
    button->click();
    windows = m_window->findChildren<HistoryWindow *>();
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows[1]->shownUid(), 3);
    QVERIFY(m_errors.isEmpty());
}

// PNG, CSV and xlsx land through the door; a save of the career, or the one chosen in the
// browser, is never written over.
void HistoryWindowTest::exportsGoThroughTheDoor()
{
    HistoryWindow *window = openOn(1);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));

    window->exportChart(m_dir->filePath(u"chart.png"_s));
    QVERIFY(fileBytes(m_dir->filePath(u"chart.png"_s)).startsWith("\x89PNG"));
    window->exportSeasons(m_dir->filePath(u"seasons.csv"_s));
    const QByteArray csv = fileBytes(m_dir->filePath(u"seasons.csv"_s));
    QVERIFY(csv.startsWith("\xEF\xBB\xBFUID,Date,Name,Club,Age,CA,PA"));
    QCOMPARE(csv.count("\r\n"), 4);   // the title and three seasons
    QVERIFY(csv.contains(window->history()->saves[3].gameDate.toString(Qt::ISODate).toUtf8() + ",First1 Last1,Beta"));
    window->exportRanking(m_dir->filePath(u"ranking.xlsx"_s));
    QVERIFY(fileBytes(m_dir->filePath(u"ranking.xlsx"_s)).startsWith("PK"));

    const QByteArray save = fileBytes(savePath(0));
    QVERIFY_THROWS_EXCEPTION(ExportError, window->exportSeasons(savePath(0)));
    QVERIFY_THROWS_EXCEPTION(ExportError, window->exportChart(savePath(3)));
    QCOMPARE(fileBytes(savePath(0)), save);
    QVERIFY_THROWS_EXCEPTION(ExportError, window->exportRanking(chosenPath()));
    QCOMPARE(fileBytes(chosenPath()), QByteArray("chosen"));
}

// 取消 during a load, or a folder without a save, leaves the window as it was.
void HistoryWindowTest::aStoppedOrFailedLoadChangesNothing()
{
    HistoryWindow *window = openOn(1);
    QVERIFY(window);
    const PlayerTable *ranking = window->ranking();
    const QString source = window->sourceText->text();

    class StopAtOnce : public WorkSteps
    {
    public:
        void phase(const QString &, qint64) override { ++phases; }
        void step(qint64) override {}
        bool cancelled() const override { return true; }
        int phases = 0;
    };
    int phases = 0;
    window->setLongWork([&phases](QWidget &, const QString &, const std::function<void(WorkSteps &)> &work) {
        StopAtOnce steps;
        WorkEnd end = WorkEnd::Done;
        try {
            work(steps);
        } catch (const WorkCancelled &) {
            end = WorkEnd::Cancelled;
        }
        phases = steps.phases;
        return end;
    });
    QVERIFY(!window->load({savePath(1), savePath(2)}, 2));
    QCOMPARE(phases, 1);
    QVERIFY(m_errors.isEmpty());

    window->setLongWork(&runLongWork);
    QTemporaryDir empty;
    QVERIFY(!window->load({empty.path()}, 2));
    QCOMPARE(m_errors.size(), 1);

    QCOMPARE(window->paths(), QStringList{m_dir->path()});
    QCOMPARE(window->shownUid(), 1);
    QCOMPARE(window->ranking(), ranking);
    QCOMPARE(window->sourceText->text(), source);
    QCOMPARE(window->history()->saves.size(), size_t(4));
}

void HistoryWindowTest::aStoppedExportLeavesNoFile_data()
{
    QTest::addColumn<bool>("seasons");   // the season table, else the 进步榜
    QTest::addColumn<QString>("name");
    QTest::newRow("seasons csv") << true << u"seasons.csv"_s;
    QTest::newRow("ranking xlsx") << false << u"ranking.xlsx"_s;
}

// The tables go out as long work: 取消 after the first record leaves no new file, a file that was
// there byte for byte, and says so over the table; not stopped, the same export writes.
void HistoryWindowTest::aStoppedExportLeavesNoFile()
{
    QFETCH(bool, seasons);
    QFETCH(QString, name);
    HistoryWindow *window = openOn(1);
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const auto exportTo = [&](const QString &path) {
        return seasons ? window->exportSeasons(path) : window->exportRanking(path);
    };
    QWidget &grid = seasons ? *static_cast<QWidget *>(window->seasonGrid) : *window->rankGrid;
    const QString kept = m_dir->filePath(u"kept-"_s + name), fresh = m_dir->filePath(name);
    const QByteArray old = "the file that was there\n";
    QVERIFY(sg::writeFile(kept, old));
    const QStringList files = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);

    for (const QString &target : {kept, fresh}) {
        support::LongWorkDriver driver;
        driver.cancelAtRecord = 1;
        const LongWorkTimingScope scope(driver.timing());
        QCOMPARE(exportTo(target), WorkEnd::Cancelled);
        QCOMPARE(driver.lastRecordWritten(), 1);
        QCOMPARE(additions::windowNotice(grid)->text(), u"已取消：没有导出 "_s + target);
        QVERIFY(window->isEnabled());
    }
    QCOMPARE(fileBytes(kept), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), files);
    QCOMPARE(exportTo(kept), WorkEnd::Done);
    QVERIFY(fileBytes(kept) != old);
}

void HistoryWindowTest::aHeaderClickSortsTheRanking_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QList<qint64>>("first");    // after one click on its header
    QTest::addColumn<QList<qint64>>("second");   // after another
    // A number from the highest, a text from A, the column the 进步榜 comes sorted by the other way.
    QTest::newRow("CA_First") << u"CA_First"_s << QList<qint64>{2, 1, 3} << QList<qint64>{3, 1, 2};
    QTest::newRow("UID") << u"UID"_s << QList<qint64>{3, 2, 1} << QList<qint64>{1, 2, 3};
    QTest::newRow("Name") << u"Name"_s << QList<qint64>{1, 2, 3} << QList<qint64>{3, 2, 1};
    QTest::newRow("dCA") << u"dCA"_s << QList<qint64>{2, 3, 1} << QList<qint64>{1, 3, 2};
}

// A click on a header of the 进步榜 sorts it by that column, another the other way; a double-click
// or Enter then opens the player of the row as sorted, and the selected player stays selected.
void HistoryWindowTest::aHeaderClickSortsTheRanking()
{
    QFETCH(QString, field);
    QFETCH(QList<qint64>, first);
    QFETCH(QList<qint64>, second);
    HistoryWindow *window = openOn(2);
    QVERIFY(window);
    window->tabs->setCurrentIndex(1);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(rankedUids(*window), (QList<qint64>{1, 3, 2}));
    const int column = window->ranking()->fieldIndex(field);
    QVERIFY(column >= 0);

    clickHeader(*window, column);
    QCOMPARE(rankedUids(*window), first);
    QCOMPARE(window->rankGrid->horizontalHeader()->sortIndicatorSection(), column);
    doubleClickRanked(*window, 0);
    QCOMPARE(window->shownUid(), first[0]);

    window->tabs->setCurrentIndex(1);
    clickHeader(*window, column);
    QCOMPARE(rankedUids(*window), second);
    QCOMPARE(window->rankGrid->currentIndex().row(), second.indexOf(first[0]));   // still the one chosen
    window->rankGrid->setFocus();
    window->rankGrid->setCurrentIndex(window->rankGrid->model()->index(1, 0));
    QTest::keyClick(window->rankGrid, Qt::Key_Return);
    QCOMPARE(window->shownUid(), second[1]);
}

void HistoryWindowTest::theFindBarNarrowsTheRanking_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("uid");
    QTest::newRow("part of a name") << u"zla"_s << qint64(13);
    QTest::newRow("pinyin initials") << u"wl"_s << qint64(11);
    QTest::newRow("pinyin") << u"wangw"_s << qint64(12);
    QTest::newRow("chinese") << u"伟"_s << qint64(12);
}

// Ctrl+K opens the find bar over the 进步榜 (from the other tab too); typing narrows it to the
// players whose name it finds, a double-click opens the one found, and Esc closes the bar, not
// the window, with every row back in its order.
void HistoryWindowTest::theFindBarNarrowsTheRanking()
{
    QFETCH(QString, text);
    QFETCH(qint64, uid);
    const QString folder = m_dir->filePath(u"names"_s);
    QVERIFY(QDir().mkpath(folder));
    const QList<QByteArray> names{"吴", "磊", "王", "伟", "Zlatan", "Núñez"};
    for (int season = 0; season < 2; ++season) {
        const std::vector<P> players{{11, 0, quint16(100 + season)}, {12, 0, 110}, {13, 1, quint16(120 - season)}};
        QVERIFY(sg::writeFile(QDir(folder).filePath(u"season-%1.sav"_s.arg(season)), seasonBytes(season, players, names)));
    }
    HistoryWindow *window = openHistory(*m_context, 11, {folder});
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->tabs->currentIndex(), 0);
    const QList<qint64> all{11, 12, 13};   // by dCA: +1, 0, -1
    FindBar *bar = window->findBar;
    QVERIFY(bar->isHidden());

    QApplication::setActiveWindow(window);
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QCOMPARE(window->tabs->currentIndex(), 1);
    QCOMPARE(QApplication::focusWidget(), bar->edit());
    QCOMPARE(rankedUids(*window), all);
    QCOMPARE(bar->edit()->accessibleName(), u"查找球员"_s);
    QCOMPARE(bar->edit()->placeholderText(), u"输入姓名、拼音或首字母"_s);

    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        QTest::keyClicks(bar->edit(), text);   // a keystroke a letter
    else
        bar->edit()->insert(text);   // as an input method commits it
    QCOMPARE(rankedUids(*window), QList<qint64>{uid});
    QCOMPARE(bar->countLabel()->text(), u"1 / 3"_s);

    QTest::keyClick(bar->edit(), Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QVERIFY(window->isVisible());
    QCOMPARE(rankedUids(*window), all);
    QCOMPARE(window->rankGrid->currentIndex().row(), all.indexOf(uid));   // the player found stays selected

    // Found again, a double-click opens him.
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    bar->edit()->insert(text);
    doubleClickRanked(*window, 0);
    QCOMPARE(window->shownUid(), uid);
}

QTEST_MAIN(HistoryWindowTest)
#include "HistoryWindowTest.moc"
