#pragma once

#include "playertable/PlayerTable.h"
#include "scouting/Comparison.h"

#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>

namespace kestrel::dialogs {

// The radar of the rating groups' averages, one outline per player.
class RadarChart : public QWidget
{
    Q_OBJECT

public:
    explicit RadarChart(QWidget *parent = nullptr);
    void setComparison(const scouting::Comparison &comparison);
    QSize sizeHint() const override { return {320, 300}; }
    static QColor playerColor(int player);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    scouting::Comparison m_comparison;
};

// "对比": up to four players side by side. Every compared field is a row; the best value of a
// row is highlighted and every other value shows how far it is behind. A snapshot: the table may
// change afterwards without touching it. Exports as PNG and CSV.
class ComparisonDialog : public QDialog
{
    Q_OBJECT

public:
    ComparisonDialog(const PlayerTable &table, const std::vector<int> &rows, QWidget *parent = nullptr);

    const scouting::Comparison &comparison() const { return m_comparison; }
    QTableWidget *table() const { return m_grid; }
    // The whole comparison (every row, the radar, no buttons or scroll bars) drawn at `scale`
    // times its size; 0: twice the screen's resolution.
    QImage renderPicture(qreal scale = 0) const;
    bool savePicture(const QString &path);
    bool saveCsv(const QString &path);

    QPushButton *pictureButton = nullptr, *csvButton = nullptr;

private:
    scouting::Comparison m_comparison;
    QTableWidget *m_grid = nullptr;
    RadarChart *m_radar = nullptr;
};

} // namespace kestrel::dialogs
