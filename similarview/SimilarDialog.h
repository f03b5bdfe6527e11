#pragma once

#include "ResultExport.h"
#include "similar/Similarity.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kestrel::views {

// "相似球员": the 50 players most like one, with their Similarity and the three values where each
// is furthest above and below him; a filter line restricts the candidates (the values are still
// standardised over every player). Double-click opens a profile; "加入对比" and "导出…" act on the
// list. Reads the main table while open: the window opens it window-modal.
class SimilarDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kShown = 50;

    SimilarDialog(const PlayerTable &table, int targetRow, QWidget *parent = nullptr);
    ~SimilarDialog() override;

    QComboBox *basisBox = nullptr;     // 属性 / 位置评分 / 两者
    QLineEdit *filterEdit = nullptr;
    QPushButton *applyButton = nullptr, *profileButton = nullptr, *compareButton = nullptr,
                *exportButton = nullptr;
    QLabel *resultText = nullptr;
    QTableWidget *grid = nullptr;

    // Runs the query of the basis and the filter line; false (the reason in resultText, the
    // list as it was) when the filter does not parse.
    bool runQuery();
    const std::vector<similar::Match> &matches() const { return m_matches; }
    // The list as a table (the player fields, Distance, Similarity, Above, Below), rank order.
    PlayerTable &results() { return *m_results; }
    // The list to `path` (.xlsx by suffix, CSV otherwise) as long work on this dialog; 取消 writes
    // nothing and says so over the list. Throws ExportError.
    WorkEnd exportTo(const QString &path);
    QWidget *openProfile(int index);      // the profile of list entry `index`, shown

signals:
    // "加入对比" on a list entry: the player's row in the table.
    void compareRequested(int row);

private:
    int currentIndex() const;
    void fillGrid();
    void exportClick();

    const PlayerTable &m_table;
    int m_target;
    std::vector<similar::Match> m_matches;
    std::unique_ptr<similar::Spread> m_spread;   // of the basis last asked for, kept for the next query
    std::unique_ptr<PlayerTable> m_results;
};

} // namespace kestrel::views
