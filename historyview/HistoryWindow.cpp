/*
 * A top-level window showing one player's career over a set of saves, and a ranking of the latest
 * save's players by their change in CA. load runs loadHistory as long work, then swaps in the
 * shared history and replaces the protected-save registrations. showPlayer then fills the chart,
 * the season table and its grid of cell changes. The ranking is built lazily by showRanking, only
 * the first time its tab is shown or it is asked for, and load drops it again. Both grids read
 * PlayerTables through CellColours proxies, so each proxy and its view must go before the table
 * they read. setGridModel, clearPlayer, load and the destructor all keep that order. m_rankedRow
 * holds a table row rather than a view position, so the selected player survives re-sorting and
 * finding.
 */
#include "HistoryWindow.h"

#include "CareerChart.h"
#include "export/WriteTable.h"
#include "playertable/DateText.h"
#include "exportview/ExportFileName.h"
#include "exportview/WriteReporting.h"
#include "search/FindBar.h"
#include "search/GridModel.h"
#include "similarview/ResultExport.h"
#include "windowkit/ErrorBox.h"

#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace kestrel::historyview {

using namespace history;

namespace {

// The grids' cells: dates ISO (yyyy-MM-dd), and, per cell, a colour from `colourOf` (none: the grid's).
class CellColours : public QIdentityProxyModel
{
public:
    using ColourOf = std::function<QColor(int row, int column)>;
    // The proxy creates and owns a GridModel over `table`; the table must outlive both.
    CellColours(PlayerTable &table, ColourOf colourOf, QObject *parent)
        : QIdentityProxyModel(parent), m_table(table), m_colourOf(std::move(colourOf))
    {
        setSourceModel(new GridModel(table, this));
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Indices beyond the table fall through to the source model unchanged.
        if (!index.isValid() || index.row() >= m_table.recordCount() || index.column() >= m_table.fieldCount())
            return QIdentityProxyModel::data(index, role);
        // View rows are records, and rowAt turns one into a table row. That row is what colourOf
        // receives, so colours follow the player through sorting and finding.
        const int row = m_table.rowAt(index.row());
        if (role == Qt::DisplayRole && m_table.field(index.column()).type == FieldType::DateTime)
            return m_table.isNull(row, index.column()) ? QString() : shortDateText(m_table.dateValue(row, index.column()));
        if (role == Qt::BackgroundRole && m_colourOf) {
            const QColor colour = m_colourOf(row, index.column());
            // An invalid colour means no colour of our own, and the grid's default is used.
            if (colour.isValid())
                return colour;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    PlayerTable &m_table;
    ColourOf m_colourOf;
};

QColor changeColour(CellChange change)
{
    switch (change) {
    case CellChange::Rise: return QColor(0xC8, 0xF0, 0xC8);
    case CellChange::Fall: return QColor(0xF8, 0xC8, 0xC8);
    case CellChange::Changed: return QColor(0xFF, 0xE8, 0xA0);
    case CellChange::Same: break;
    }
    // Same yields an invalid colour, which CellColours treats as "no background of our own".
    return {};
}

// Every field of `table`, in its order, for a spreadsheet: CSV with a byte-order mark, ISO dates.
ExportOptions spreadsheetOptions(const PlayerTable &table)
{
    ExportOptions options;
    for (int f = 0; f < table.fieldCount(); ++f)
        options.order.push_back(f);
    options.bom = true;
    options.isoDates = true;
    return options;
}

// Swaps a grid's model. The view moves to the new model before the old one is deleted, so it never
// holds a freed model. Passing null just empties the grid.
void setGridModel(QTableView &grid, QAbstractItemModel *&held, QAbstractItemModel *model)
{
    grid.setModel(model);
    delete held;   // with the grid model it wraps, before the table it read goes
    held = model;
}

QTableView *newGrid(QWidget *parent)
{
    auto *grid = new QTableView(parent);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setDefaultSectionSize(20);
    return grid;
}

} // namespace

HistoryWindow::HistoryWindow(std::function<ProtectedFiles()> protectedSaves, QWidget *parent)
    : QWidget(parent, Qt::Window), m_protectedSaves(std::move(protectedSaves)), m_longWork(&runLongWork)
{
    // The window deletes itself on close, so a pointer returned by openHistory is only good until
    // then.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("生涯历程"));
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape closes only while this window is active, not from other windows.
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    sourceText = new QLabel(this);
    sourceText->setObjectName(QStringLiteral("sourceText"));
    sourceText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sourceText->setWordWrap(true);
    top->addWidget(sourceText, 1);
    folderButton = new QPushButton(QStringLiteral("选择文件夹…"), this);
    filesButton = new QPushButton(QStringLiteral("选择存档…"), this);
    top->addWidget(folderButton);
    top->addWidget(filesButton);
    layout->addLayout(top);
    notesText = new QLabel(this);
    notesText->setObjectName(QStringLiteral("noteText"));
    notesText->setStyleSheet(QStringLiteral("color: #b35900;"));
    notesText->setWordWrap(true);
    notesText->hide();
    layout->addWidget(notesText);

    tabs = new QTabWidget(this);
    layout->addWidget(tabs, 1);

    // 生涯历程: who, the chart over the season table, the exports.
    auto *career = new QWidget(tabs);
    auto *careerLayout = new QVBoxLayout(career);
    auto *playerBar = new QHBoxLayout;
    playerText = new QLabel(career);
    playerText->setObjectName(QStringLiteral("playerText"));
    playerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    playerText->setWordWrap(true);
    playerBar->addWidget(playerText, 1);
    pictureButton = new QPushButton(QStringLiteral("导出图片…"), career);
    seasonExportButton = new QPushButton(QStringLiteral("导出表格…"), career);
    playerBar->addWidget(pictureButton);
    playerBar->addWidget(seasonExportButton);
    careerLayout->addLayout(playerBar);
    auto *split = new QSplitter(Qt::Vertical, career);
    // The view takes the new chart; chart() reads it back from there.
    chartView = new QChartView(new QChart, split);
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumHeight(260);
    seasonGrid = newGrid(split);
    seasonGrid->setObjectName(QStringLiteral("seasonGrid"));
    split->addWidget(chartView);
    split->addWidget(seasonGrid);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    // These are the starting heights; when resized, the chart gets three parts of the change for
    // each one the season grid gets.
    split->setSizes({460, 180});
    careerLayout->addWidget(split, 1);
    tabs->addTab(career, QStringLiteral("生涯历程"));

    // 进步榜: the latest save's players by their change in CA.
    auto *ranking = new QWidget(tabs);
    auto *rankingLayout = new QVBoxLayout(ranking);
    auto *rankBar = new QHBoxLayout;
    auto *rankHint = new QLabel(
        QStringLiteral("最新存档的球员，按 CA 变化（dCA）从大到小，点击列标题可换一列排序；双击或回车查看生涯历程"), ranking);
    rankBar->addWidget(rankHint, 1);
    rankExportButton = new QPushButton(QStringLiteral("导出表格…"), ranking);
    rankBar->addWidget(rankExportButton);
    rankingLayout->addLayout(rankBar);
    findBar = new FindBar(ranking);   // hidden until Ctrl+K: takes no room
    rankingLayout->addWidget(findBar);
    rankGrid = newGrid(ranking);
    rankGrid->setObjectName(QStringLiteral("rankGrid"));
    rankGrid->horizontalHeader()->setSectionsClickable(true);
    rankGrid->horizontalHeader()->setSortIndicatorShown(true);
    rankingLayout->addWidget(rankGrid, 1);
    tabs->addTab(ranking, QStringLiteral("进步榜"));
    findBar->setFocusTarget(rankGrid);
    // The find shortcut switches to the ranking tab, and currentChanged then builds the ranking if
    // it is not yet built.
    findBar->openOnKeys(*this, [this] { tabs->setCurrentIndex(1); });

    connect(tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == 1)
            showRanking();
    });
    // activated fires on a double-click or Enter. index.row() is a record, which openRanked maps
    // to a table row.
    connect(rankGrid, &QTableView::activated, this, [this](const QModelIndex &index) { openRanked(index.row()); });
    connect(rankGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &HistoryWindow::sortRanking);
    connect(folderButton, &QPushButton::clicked, this, &HistoryWindow::pickFolder);
    connect(filesButton, &QPushButton::clicked, this, &HistoryWindow::pickFiles);
    // An empty path means the dialog was cancelled, and nothing is written. Otherwise `write`, a
    // member-function pointer, runs inside runExport.
    const auto exportClick = [this](const QString &caption, const QString &suggested, const QString &filters,
                                    auto write) {
        const QString path = dialogs::askExportFileName(this, caption, suggested, filters);
        if (!path.isEmpty())
            views::runExport(this, [&] { (this->*write)(path); });
    };
    connect(pictureButton, &QPushButton::clicked, this, [this, exportClick] {
        // The suggested name uses m_uid at click time, so it names the player shown then.
        exportClick(QStringLiteral("导出图片"), QStringLiteral("history-%1.png").arg(m_uid), QStringLiteral("PNG (*.png)"),
                    &HistoryWindow::exportChart);
    });
    connect(seasonExportButton, &QPushButton::clicked, this, [this, exportClick] {
        exportClick(QStringLiteral("导出生涯历程"), QStringLiteral("history-%1.csv").arg(m_uid), views::tableFileFilter(),
                    &HistoryWindow::exportSeasons);
    });
    connect(rankExportButton, &QPushButton::clicked, this, [this, exportClick] {
        exportClick(QStringLiteral("导出进步榜"), QStringLiteral("history-summary.csv"), views::tableFileFilter(),
                    &HistoryWindow::exportRanking);
    });
    // Starts with no player: an empty chart and both career exports disabled.
    clearPlayer();
    resize(1000, 720);
}

HistoryWindow::~HistoryWindow()
{
    // The views, their models and the find go before the tables they read.
    delete m_rankFind;
    delete seasonGrid;
    delete rankGrid;
    delete m_seasonModel;
    delete m_rankModel;
}

bool HistoryWindow::load(const QStringList &paths, qint64 uid, QWidget *busy)
{
    // The busy widget, or this window, is where the progress and any error box appear.
    QWidget &owner = busy ? *busy : *this;
    std::optional<History> loaded;
    try {
        const WorkEnd end = m_longWork(owner, QStringLiteral("读取生涯存档"), [&](WorkSteps &steps) {
            loaded.emplace(loadHistory(paths, careerOptions(), &steps));
        });
        // When the load is cancelled or gives nothing, the old history, player and ranking stay as
        // they were.
        if (end == WorkEnd::Cancelled || !loaded)
            return false;
    } catch (const HistoryError &e) {
        showErrorBox(&owner, QStringLiteral("没能读取生涯历程。\n%1").arg(e.message()));
        return false;
    } catch (const std::exception &e) {
        // Errors other than HistoryError show their message via chineseFirst.
        showErrorBox(&owner, chineseFirst(QString::fromUtf8(e.what())));
        return false;
    }

    // The new history in place; the saves it shows protected, those of the old one no more.
    auto history = std::make_shared<const History>(std::move(*loaded));
    std::vector<ProtectedSaves::Registration> registrations;
    for (const HistorySave &save : history->saves)
        registrations.push_back(ProtectedSaves::protect(save.path, save.source));
    // clearPlayer resets m_uid to -1, so the shown UID is kept here to show it again in the new
    // history.
    const qint64 shown = m_uid;
    clearPlayer();
    m_history = std::move(history);
    m_registrations = std::move(registrations);
    m_paths = paths;

    const History &h = *m_history;
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    sourceText->setText(QStringLiteral("%1 个存档（%2 → %3），%4 名球员：%5")
                            .arg(h.saves.size())
                            .arg(shortDateText(h.saves.front().gameDate), shortDateText(h.saves.back().gameDate))
                            .arg(h.playerCount())
                            .arg(paths.size() == 1 ? paths.front() : names.join(QStringLiteral("、"))));
    sourceText->setToolTip(paths.join(u'\n'));
    const QStringList notes = historyNotes(h, MessageLanguage::Chinese);
    notesText->setText(notes.join(u'\n'));
    notesText->setVisible(!notes.isEmpty());

    // The 进步榜 of the new history is made when it is first shown.
    delete m_rankFind;
    m_rankFind = nullptr;
    m_rankSource = nullptr;
    m_rankedRow = -1;
    // The grid and its model go before m_ranking is reset, so the view never reads the freed
    // table.
    setGridModel(*rankGrid, m_rankModel, nullptr);
    m_ranking.reset();
    // Shows the requested player; failing that, the one shown before. With neither, it switches to
    // the ranking.
    if (!showPlayer(uid) && !showPlayer(shown))
        tabs->setCurrentIndex(1);
    // If the ranking tab was already current, currentChanged does not fire, so the ranking is
    // built here.
    if (tabs->currentIndex() == 1)
        showRanking();
    return true;
}

PlayerTable *HistoryWindow::ranking()
{
    // Builds the ranking on demand; it is null while no history is loaded.
    showRanking();
    return m_ranking.get();
}

void HistoryWindow::showRanking()
{
    // Builds the ranking at most once per history, because load resets m_ranking.
    if (m_ranking || !m_history)
        return;
    m_ranking = rankingTable(*m_history);
    PlayerTable &ranking = *m_ranking;
    const int dca = ranking.fieldIndex(QStringLiteral("dCA"));
    // Only the dCA column is coloured: above zero as a rise, below zero as a fall, with zero and
    // null left plain.
    setGridModel(*rankGrid, m_rankModel, new CellColours(ranking, [&ranking, dca](int row, int column) {
        if (column != dca || ranking.isNull(row, column) || ranking.intValue(row, column) == 0)
            return QColor();
        return changeColour(ranking.intValue(row, column) > 0 ? CellChange::Rise : CellChange::Fall);
    }, this));
    // The GridModel is kept so the selection handler can ask whether records are being changed.
    m_rankSource = static_cast<GridModel *>(static_cast<QIdentityProxyModel *>(m_rankModel)->sourceModel());
    // The indicator matches the sort text rankingTable set.
    rankGrid->horizontalHeader()->setSortIndicator(dca, Qt::DescendingOrder);
    // The player the user selects, not a row the view moves to while the records change.
    QItemSelectionModel *selection = rankGrid->selectionModel();
    connect(selection, &QItemSelectionModel::currentRowChanged, this, [this, selection](const QModelIndex &current) {
        // Signals from the selection model of an earlier ranking are ignored, as are row moves
        // while records are changing, so that only the user's choice is kept.
        if (selection == rankGrid->selectionModel() && current.isValid() && m_rankSource
            && !m_rankSource->changingRecords() && current.row() < m_ranking->recordCount())
            m_rankedRow = m_ranking->rowAt(current.row());
    });
    // The find bar's text, kept from the 进步榜 before, finds in this one.
    m_rankFind = new TableFind(*findBar, ranking, sfield::Name, this);
    connect(m_rankFind, &TableFind::recordsChanged, this, &HistoryWindow::rankingFound);
    // Applies the kept text at once, so the new ranking starts already filtered.
    m_rankFind->find(findBar->text());
    rankGrid->resizeColumnsToContents();
}

void HistoryWindow::sortRanking(int column)
{
    if (!m_ranking || column < 0 || column >= m_ranking->fieldCount())
        return;
    const std::vector<SortKey> &keys = m_ranking->sortKeys();
    const FieldDef &def = m_ranking->field(column);
    // Columns that are not text, or that have decimals, count as numbers and sort descending on
    // the first click; text sorts ascending.
    const bool number = def.type != FieldType::Text || def.decimals > 0;
    // Clicking the column that is already the single sort key reverses it. For example, when
    // sorted by dCA descending, a click on dCA sorts ascending, and a click on Name then sorts
    // Name ascending.
    const bool descending = keys.size() == 1 && keys.front().field == column ? !keys.front().descending : number;
    // The selected row is taken before re-sorting, so the same player is reselected in his new
    // position.
    const int selected = m_rankedRow;
    m_ranking->setSortKeys({SortKey{column, descending}});
    rankGrid->horizontalHeader()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    rankGrid->scrollToTop();
    selectRanked(selected);
}

// The find bar's text changed, or it closed: the count beside it, and the first player found
// selected (closed: the player selected before).
void HistoryWindow::rankingFound()
{
    if (!m_ranking)
        return;
    const bool finding = findBar->isOpen() && !findBar->text().isEmpty();
    // Shows "found / total": the records left by the find over all rows of the table.
    findBar->setCountText(finding ? QStringLiteral("%1 / %2").arg(m_ranking->recordCount()).arg(m_ranking->rowCount())
                                  : QString());
    if (!finding)
        selectRanked(m_rankedRow);
    else if (m_ranking->recordCount() > 0)
        selectRanked(m_ranking->rowAt(0));
}

void HistoryWindow::selectRanked(int row)
{
    if (!m_ranking || row < 0 || !rankGrid->model())
        return;
    // records() lists table rows in view order, so the position of `row` in it is the view row to
    // select. A player the find has filtered out is not selected.
    const std::vector<int> &records = m_ranking->records();
    const auto it = std::find(records.begin(), records.end(), row);
    if (it == records.end())
        return;
    m_rankedRow = row;   // the view may be on its record already, and then tells nothing
    // Keeps the current column, or column 0 when there is none.
    const QModelIndex index = rankGrid->model()->index(int(it - records.begin()), std::max(0, rankGrid->currentIndex().column()));
    rankGrid->setCurrentIndex(index);
    rankGrid->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

QChart *HistoryWindow::chart() const
{
    return chartView->chart();
}

void HistoryWindow::clearPlayer()
{
    m_uid = -1;
    m_chartData = {};
    // The model goes before m_seasons is reset, so the grid never reads the freed season table.
    setGridModel(*seasonGrid, m_seasonModel, nullptr);
    m_seasons.reset();
    m_changes.clear();
    // Empty data draws bare axes, with no title.
    drawCareer(*chart(), m_chartData, QString());
    playerText->setText(QStringLiteral("在进步榜中双击一名球员查看他的生涯历程"));
    pictureButton->setEnabled(false);
    seasonExportButton->setEnabled(false);
}

bool HistoryWindow::showPlayer(qint64 uid)
{
    // Fails without a history or for a negative UID, leaving the shown player as it was.
    if (!m_history || uid < 0)
        return false;
    const qint64 uids[] = {uid};
    const std::vector<int> found = pickByUids(*m_history, uids);
    if (found.empty())
        return false;
    // A UID held by several players: the first, as the history pairs them.
    const int player = found.front();
    const History &h = *m_history;
    // Clearing first frees the old season model before its table is replaced below.
    clearPlayer();
    m_uid = uid;
    m_chartData = careerChartData(h, player);
    m_seasons = seasonTable(h, player);
    // Indexed by table row and field, matching the rows CellColours hands to the colour function.
    m_changes = seasonChanges(*m_seasons);
    const std::vector<PlayerSummary> summary = historySummary(h, std::span<const int>(&player, 1));
    // The summary is asked for exactly one player, so front() is that player.
    const QString name = summary.front().name;

    PlayerTable &seasons = *m_seasons;
    setGridModel(*seasonGrid, m_seasonModel, new CellColours(seasons, [this](int row, int column) {
        // Guards against cells outside the grid of changes, which then get no colour.
        if (size_t(row) >= m_changes.size() || size_t(column) >= m_changes[size_t(row)].size())
            return QColor();
        return changeColour(m_changes[size_t(row)][size_t(column)]);
    }, this));
    for (const QString &hidden : {QStringLiteral("UID"), QStringLiteral("Name")})
        seasonGrid->setColumnHidden(seasons.fieldIndex(hidden), true);
    seasonGrid->resizeColumnsToContents();

    drawCareer(*chart(), m_chartData, QStringLiteral("%1 的 CA 与 PA").arg(name));
    QStringList absent;
    for (const QDate &d : m_chartData.absent)
        absent << shortDateText(d);
    QString facts = QStringLiteral("%1 · UID %2 · %3/%4 个赛季 · 效力过 %5 家俱乐部")
                        .arg(name)
                        .arg(uid)
                        .arg(summary.front().seasons)
                        .arg(h.saves.size())
                        .arg(summary.front().clubs);
    if (summary.front().dCA)
        facts += QStringLiteral(" · CA %1%2").arg(*summary.front().dCA >= 0 ? QStringLiteral("+") : QString()).arg(*summary.front().dCA);
    if (!absent.isEmpty())
        facts += QStringLiteral(" · 不在存档中：%1").arg(absent.join(QStringLiteral("、")));
    playerText->setText(facts);
    setWindowTitle(QStringLiteral("生涯历程 - %1").arg(name));
    pictureButton->setEnabled(true);
    seasonExportButton->setEnabled(true);
    // Showing a player always brings the career tab forward, including when the player comes from
    // the ranking.
    tabs->setCurrentIndex(0);
    return true;
}

void HistoryWindow::openRanked(int record)
{
    if (!m_ranking || record < 0 || record >= m_ranking->recordCount())
        return;
    // Maps the record to its table row, then to the UID that showPlayer looks up.
    showPlayer(m_ranking->intValue(m_ranking->rowAt(record), sfield::UID));
}

ProtectedFiles HistoryWindow::protectedFiles() const
{
    // The hook may be empty, in which case only this window's saves are protected.
    ProtectedFiles files = m_protectedSaves ? m_protectedSaves() : ProtectedFiles();
    files.add(ProtectedSaves::current());   // this window's saves among them, whatever the hook gives
    return files;
}

void HistoryWindow::exportChart(const QString &path)
{
    // Grabs the view at its current on-screen size, so the picture matches what is shown.
    writeFile(path, dialogs::pngBytes(chartView->grab().toImage()), protectedFiles());
}

WorkEnd HistoryWindow::exportTable(PlayerTable &table, const QString &path, QWidget &noticeOver)
{
    // The file format comes from the path's extension, with CSV when none matches. Every field is
    // written in the table's order.
    const WorkEnd end = writeTableAsLongWork(*this, tableFormatOfPath(path).value_or(TableFormat::Csv), table,
                                             spreadsheetOptions(table), path, protectedFiles());
    // The cancel notice appears over the grid whose table was being written.
    if (end == WorkEnd::Cancelled)
        showExportCancelled(noticeOver, path);
    return end;
}

WorkEnd HistoryWindow::exportSeasons(const QString &path)
{
    // With no player shown, nothing is written and the result is Done.
    return m_seasons ? exportTable(*m_seasons, path, *seasonGrid) : WorkEnd::Done;
}

WorkEnd HistoryWindow::exportRanking(const QString &path)
{
    // ranking() builds the ranking if its tab was never opened, so this export also works before
    // the tab is visited.
    return ranking() ? exportTable(*m_ranking, path, *rankGrid) : WorkEnd::Done;
}

void HistoryWindow::pickFolder()
{
    // The folder dialog starts at the first path itself, which is the folder when a folder was
    // loaded.
    const QString start = m_paths.isEmpty() ? QString() : QFileInfo(m_paths.front()).absoluteFilePath();
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择存档所在的文件夹"), start);
    // Passing m_uid lets the same player be shown again if the new saves hold him.
    if (!folder.isEmpty())
        load({folder}, m_uid);
}

void HistoryWindow::pickFiles()
{
    // The file dialog starts in the folder that holds the first path.
    const QString start = m_paths.isEmpty() ? QString() : QFileInfo(m_paths.front()).absolutePath();
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("选择同一生涯的存档"), start);
    if (!files.isEmpty())
        load(files, m_uid);
}

} // namespace kestrel::historyview
