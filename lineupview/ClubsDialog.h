#pragma once

#include "lineup/Lineup.h"
#include "similarview/ResultExport.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace kestrel {
class FindBar;
class RowFind;
}

namespace kestrel::views {

class LineupDialog;

// "俱乐部一览": one row per club (players, mean age, mean CA, the best eleven's total, the best
// under-21 player by PA), sortable by a click on a header (numbers as numbers); a double-click
// opens that club's best eleven. Reads the main table while open.
class ClubsDialog : public QDialog
{
    Q_OBJECT

public:
    ClubsDialog(const PlayerTable &table, QWidget *parent = nullptr);

    QComboBox *formationBox = nullptr;
    QLabel *resultText = nullptr;
    QTableWidget *grid = nullptr;
    QPushButton *lineupButton = nullptr, *exportButton = nullptr;
    FindBar *findBar = nullptr;   // Ctrl+K: shows only the clubs whose name it finds

    void setFormation(int index);
    const std::vector<lineup::ClubSummary> &clubs() const { return m_clubs; }
    // The club shown in grid row `row` (after any sort by the user).
    QString clubAt(int row) const;
    LineupDialog *openClub(int row);
    // The rows in the grid's order, the columns of the clubs table, as long work on this dialog;
    // 取消 writes nothing and says so over the grid. Throws ExportError.
    WorkEnd exportTo(const QString &path);

private:
    void refresh();
    void showResult();

    const PlayerTable &m_table;
    std::vector<lineup::ClubSummary> m_clubs;
    int m_formation = -1;   // the formation m_clubs was worked out for
    RowFind *m_find = nullptr;
};

} // namespace kestrel::views
