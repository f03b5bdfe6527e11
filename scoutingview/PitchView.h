#pragma once

#include "scouting/Profile.h"

#include <QSvgRenderer>
#include <QWidget>

namespace kestrel::dialogs {

// The filter page's pitch with the fifteen position ratings drawn at their places, coloured by
// band; the best positions carry a gold ring. A tooltip names the position under the mouse.
class PitchView : public QWidget
{
    Q_OBJECT

public:
    explicit PitchView(QWidget *parent = nullptr);
    void setRatings(const std::vector<scouting::PositionRating> &ratings);
    QSize sizeHint() const override { return {257, 289}; }
    // The centre of a position's disc in widget coordinates (index 0 GK .. 14 WR).
    QPointF placeOf(int index) const;
    int positionAt(const QPointF &point) const;   // -1 when no disc is there

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    QSvgRenderer m_pitch;
    std::vector<scouting::PositionRating> m_ratings;
};

} // namespace kestrel::dialogs
