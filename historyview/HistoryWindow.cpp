#include "HistoryWindow.h"

#include "CareerChart.h"
#include "export/WriteTable.h"
#include "playertable/DateText.h"
#include "exportview/ExportFileName.h"
#include "exportview/WriteReporting.h"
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
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace kestrel::historyview {

using namespace history;

namespace {

// The grids' cells: dates ISO (yyyy-MM-dd), and, per cell, a colour from `colourOf` (none: the grid's).
class CellColours : public QIdentityProxyModel
{
public:
    using ColourOf = std::function<QColor(int row, int column)>;
    CellColours(PlayerTable &table, ColourOf colourOf, QObject *parent)
        : QIdentityProxyModel(parent), m_table(table), m_colourOf(std::move(colourOf))
    {
        setSourceModel(new GridModel(table, this));
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_table.recordCount() || index.column() >= m_table.fieldCount())
            return QIdentityProxyModel::data(index, role);
        const int row = m_table.rowAt(index.row());
        if (role == Qt::DisplayRole && m_table.field(index.column()).type == FieldType::DateTime)
            return m_table.isNull(row, index.column()) ? QString() : shortDateText(m_table.dateValue(row, index.column()));
        if (role == Qt::BackgroundRole && m_colourOf) {
            const QColor colour = m_colourOf(row, index.column());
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
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("生涯历程"));
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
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
    chartView = new QChartView(new QChart, split);
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setMinimumHeight(260);
    seasonGrid = newGrid(split);
    seasonGrid->setObjectName(QStringLiteral("seasonGrid"));
    split->addWidget(chartView);
    split->addWidget(seasonGrid);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({460, 180});
    careerLayout->addWidget(split, 1);
    tabs->addTab(career, QStringLiteral("生涯历程"));

    // 进步榜: the latest save's players by their change in CA.
    auto *ranking = new QWidget(tabs);
    auto *rankingLayout = new QVBoxLayout(ranking);
    auto *rankBar = new QHBoxLayout;
    auto *rankHint = new QLabel(QStringLiteral("最新存档的球员，按 CA 变化（dCA）从大到小；双击或回车查看生涯历程"), ranking);
    rankBar->addWidget(rankHint, 1);
    rankExportButton = new QPushButton(QStringLiteral("导出表格…"), ranking);
    rankBar->addWidget(rankExportButton);
    rankingLayout->addLayout(rankBar);
    rankGrid = newGrid(ranking);
    rankGrid->setObjectName(QStringLiteral("rankGrid"));
    rankingLayout->addWidget(rankGrid, 1);
    tabs->addTab(ranking, QStringLiteral("进步榜"));

    connect(tabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (tab == 1)
            showRanking();
    });
    connect(rankGrid, &QTableView::activated, this, [this](const QModelIndex &index) { openRanked(index.row()); });
    connect(folderButton, &QPushButton::clicked, this, &HistoryWindow::pickFolder);
    connect(filesButton, &QPushButton::clicked, this, &HistoryWindow::pickFiles);
    const auto exportClick = [this](const QString &caption, const QString &suggested, const QString &filters,
                                    void (HistoryWindow::*write)(const QString &)) {
        const QString path = dialogs::askExportFileName(this, caption, suggested, filters);
        if (!path.isEmpty())
            views::runExport(this, [&] { (this->*write)(path); });
    };
    connect(pictureButton, &QPushButton::clicked, this, [this, exportClick] {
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
    clearPlayer();
    resize(1000, 720);
}

HistoryWindow::~HistoryWindow()
{
    // The views and their models go before the tables they read.
    delete seasonGrid;
    delete rankGrid;
    delete m_seasonModel;
    delete m_rankModel;
}

bool HistoryWindow::load(const QStringList &paths, qint64 uid, QWidget *busy)
{
    QWidget &owner = busy ? *busy : *this;
    std::optional<History> loaded;
    try {
        const WorkEnd end = m_longWork(owner, QStringLiteral("读取生涯存档"), [&](WorkSteps &steps) {
            loaded.emplace(loadHistory(paths, careerOptions(), &steps));
        });
        if (end == WorkEnd::Cancelled || !loaded)
            return false;
    } catch (const HistoryError &e) {
        showErrorBox(&owner, QStringLiteral("没能读取生涯历程。\n%1").arg(e.message()));
        return false;
    } catch (const std::exception &e) {
        showErrorBox(&owner, chineseFirst(QString::fromUtf8(e.what())));
        return false;
    }

    // The new history in place; the saves it shows protected, those of the old one no more.
    auto history = std::make_shared<const History>(std::move(*loaded));
    std::vector<ProtectedSaves::Registration> registrations;
    for (const HistorySave &save : history->saves)
        registrations.push_back(ProtectedSaves::protect(save.path, save.source));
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
    setGridModel(*rankGrid, m_rankModel, nullptr);
    m_ranking.reset();
    if (!showPlayer(uid) && !showPlayer(shown))
        tabs->setCurrentIndex(1);
    if (tabs->currentIndex() == 1)
        showRanking();
    return true;
}

PlayerTable *HistoryWindow::ranking()
{
    showRanking();
    return m_ranking.get();
}

void HistoryWindow::showRanking()
{
    if (m_ranking || !m_history)
        return;
    m_ranking = rankingTable(*m_history);
    PlayerTable &ranking = *m_ranking;
    const int dca = ranking.fieldIndex(QStringLiteral("dCA"));
    setGridModel(*rankGrid, m_rankModel, new CellColours(ranking, [&ranking, dca](int row, int column) {
        if (column != dca || ranking.isNull(row, column) || ranking.intValue(row, column) == 0)
            return QColor();
        return changeColour(ranking.intValue(row, column) > 0 ? CellChange::Rise : CellChange::Fall);
    }, this));
    rankGrid->resizeColumnsToContents();
}

QChart *HistoryWindow::chart() const
{
    return chartView->chart();
}

void HistoryWindow::clearPlayer()
{
    m_uid = -1;
    m_chartData = {};
    setGridModel(*seasonGrid, m_seasonModel, nullptr);
    m_seasons.reset();
    m_changes.clear();
    drawCareer(*chart(), m_chartData, QString());
    playerText->setText(QStringLiteral("在进步榜中双击一名球员查看他的生涯历程"));
    pictureButton->setEnabled(false);
    seasonExportButton->setEnabled(false);
}

bool HistoryWindow::showPlayer(qint64 uid)
{
    if (!m_history || uid < 0)
        return false;
    const qint64 uids[] = {uid};
    const std::vector<int> found = pickByUids(*m_history, uids);
    if (found.empty())
        return false;
    // A UID held by several players: the first, as the history pairs them.
    const int player = found.front();
    const History &h = *m_history;
    clearPlayer();
    m_uid = uid;
    m_chartData = careerChartData(h, player);
    m_seasons = seasonTable(h, player);
    m_changes = seasonChanges(*m_seasons);
    const std::vector<PlayerSummary> summary = historySummary(h, std::span<const int>(&player, 1));
    const QString name = summary.front().name;

    PlayerTable &seasons = *m_seasons;
    setGridModel(*seasonGrid, m_seasonModel, new CellColours(seasons, [this](int row, int column) {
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
    tabs->setCurrentIndex(0);
    return true;
}

void HistoryWindow::openRanked(int record)
{
    if (!m_ranking || record < 0 || record >= m_ranking->recordCount())
        return;
    showPlayer(m_ranking->intValue(m_ranking->rowAt(record), sfield::UID));
}

ProtectedFiles HistoryWindow::protectedFiles() const
{
    ProtectedFiles files = m_protectedSaves ? m_protectedSaves() : ProtectedFiles();
    files.add(ProtectedSaves::current());   // this window's saves among them, whatever the hook gives
    return files;
}

void HistoryWindow::exportChart(const QString &path)
{
    writeFile(path, dialogs::pngBytes(chartView->grab().toImage()), protectedFiles());
}

void HistoryWindow::exportSeasons(const QString &path)
{
    if (!m_seasons)
        return;
    writeTable(tableFormatOfPath(path).value_or(TableFormat::Csv), *m_seasons, spreadsheetOptions(*m_seasons), path,
               protectedFiles());
}

void HistoryWindow::exportRanking(const QString &path)
{
    if (!ranking())
        return;
    writeTable(tableFormatOfPath(path).value_or(TableFormat::Csv), *m_ranking, spreadsheetOptions(*m_ranking), path,
               protectedFiles());
}

void HistoryWindow::pickFolder()
{
    const QString start = m_paths.isEmpty() ? QString() : QFileInfo(m_paths.front()).absoluteFilePath();
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择存档所在的文件夹"), start);
    if (!folder.isEmpty())
        load({folder}, m_uid);
}

void HistoryWindow::pickFiles()
{
    const QString start = m_paths.isEmpty() ? QString() : QFileInfo(m_paths.front()).absolutePath();
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("选择同一生涯的存档"), start);
    if (!files.isEmpty())
        load(files, m_uid);
}

} // namespace kestrel::historyview
