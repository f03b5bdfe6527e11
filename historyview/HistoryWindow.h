#pragma once

#include "CareerData.h"
#include "export/ProtectedFiles.h"
#include "windowkit/LongWork.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QChart;
class QChartView;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QAbstractItemModel;

namespace kestrel {
class FindBar;
class GridModel;
class TableFind;
} // namespace kestrel

namespace kestrel::historyview {

// How the window runs its loads: runLongWork's signature (a test may give another).
using LongWorkRunner = std::function<WorkEnd(QWidget &, const QString &, const std::function<void(WorkSteps &)> &)>;

// "生涯历程": the history of one career over its saves. Tab 生涯历程 shows one player: a chart of
// his CA and PA per season (absences as gaps, club changes marked) and a table of his seasons with
// each value that changed from the season before coloured; tab 进步榜 ranks the latest save's
// players by their change in CA (a click on a header sorts by that column instead), and
// activating a row (double-click, Enter) shows his career; Ctrl+K opens a find bar over it that
// narrows it to the names found. Pictures and tables go out through export's door, never over a
// save the process shows.
class HistoryWindow : public QWidget
{
    Q_OBJECT

public:
    // `protectedSaves`: what no export of the window may write (the window's context's
    // protectedSaves()); the saves this window shows are protected besides, while it shows them.
    explicit HistoryWindow(std::function<ProtectedFiles()> protectedSaves, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // Loads the history of `paths` (saves or folders) through loadHistory, as long work on `busy`
    // (null: this window). Done: the window shows it, on player `uid` when he is in it, else on the
    // player it showed, else on the 进步榜. Cancelled or failed (the reason in the error box):
    // false, and the window is as it was.
    bool load(const QStringList &paths, qint64 uid = -1, QWidget *busy = nullptr);
    void setLongWork(LongWorkRunner runner) { m_longWork = std::move(runner); }

    // null before the first load
    const history::History *history() const { return m_history.get(); }
    const QStringList &paths() const { return m_paths; }

    // The 生涯历程 tab on player `uid`; false (and nothing changes) when the history lacks him.
    bool showPlayer(qint64 uid);
    qint64 shownUid() const { return m_uid; }
    // What the tab shows of him: the chart's data, his season table and its changes.
    const CareerChartData &chartData() const { return m_chartData; }
    QChart *chart() const;
    PlayerTable *seasons() const { return m_seasons.get(); }
    const std::vector<std::vector<CellChange>> &seasonCellChanges() const { return m_changes; }
    // The 进步榜 (null before the first load), made when first shown or asked for; its record
    // `record` shown as activating it does.
    PlayerTable *ranking();
    void openRanked(int record);
    // What a click on header `column` of the 进步榜 does: sorts by it, numbers from the highest
    // first and texts from A, and by the same column again the other way; the player selected
    // stays selected.
    void sortRanking(int column);

    // Each through export's door against the protected saves; throws ExportError. The tables
    // (by the extension: .xlsx, .json, .xls; CSV otherwise) as long work on this window, as every
    // export of the windows: 取消 leaves no file of it and says so over the table's grid.
    void exportChart(const QString &path);   // PNG
    WorkEnd exportSeasons(const QString &path);
    WorkEnd exportRanking(const QString &path);

    QTabWidget *tabs = nullptr;
    QLabel *sourceText = nullptr, *notesText = nullptr, *playerText = nullptr;
    QChartView *chartView = nullptr;
    QTableView *seasonGrid = nullptr, *rankGrid = nullptr;
    FindBar *findBar = nullptr;   // Ctrl+K: the 进步榜 narrowed to the names it finds
    QPushButton *folderButton = nullptr, *filesButton = nullptr, *pictureButton = nullptr,
                *seasonExportButton = nullptr, *rankExportButton = nullptr;

private:
    void pickFolder();
    void pickFiles();
    void clearPlayer();
    void showRanking();
    void rankingFound();
    void selectRanked(int row);
    ProtectedFiles protectedFiles() const;
    WorkEnd exportTable(PlayerTable &table, const QString &path, QWidget &noticeOver);

    std::function<ProtectedFiles()> m_protectedSaves;
    LongWorkRunner m_longWork;
    std::shared_ptr<const history::History> m_history;
    QStringList m_paths;
    std::vector<ProtectedSaves::Registration> m_registrations;
    qint64 m_uid = -1;
    CareerChartData m_chartData;
    std::unique_ptr<PlayerTable> m_seasons, m_ranking;
    std::vector<std::vector<CellChange>> m_changes;
    QAbstractItemModel *m_seasonModel = nullptr, *m_rankModel = nullptr;   // the grids' models and their sources
    GridModel *m_rankSource = nullptr;   // the 进步榜's grid model, under m_rankModel
    TableFind *m_rankFind = nullptr;     // the find bar over m_ranking
    int m_rankedRow = -1;                // the table row of the player selected in the 进步榜
};

} // namespace kestrel::historyview
