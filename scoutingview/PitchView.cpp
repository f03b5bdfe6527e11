/*
 * Draws the pitch artwork centred in the widget and, over it, one disc per position rating at a
 * fixed place, filled with the colour of the rating's band and labelled with the number. It also
 * answers tooltip events by hit-testing the discs. setRatings stores its own copy of the ratings
 * and schedules a repaint. Painting and hit-testing both go through placeOf, so the discs that are
 * drawn and the discs that react to the mouse follow the same centring.
 */
#include "PitchView.h"

#include "BandColors.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace kestrel::dialogs {

namespace {

// Places on the 257 x 289 pitch, the filter page's marker places (their top-left corners) with
// the sweeper between the centre-backs and the goalkeeper.
constexpr QPoint kPlaces[15] = {{120, 255}, {120, 233}, {40, 210}, {120, 210}, {200, 210},
                                {120, 165}, {40, 120},  {120, 120}, {200, 120}, {40, 75},
                                {120, 75},  {200, 75},  {120, 30},  {40, 165},  {200, 165}};
// Disc radius in pixels. Each disc is drawn 22 pixels wide, and positionAt uses the same radius as
// its hit distance, so a tooltip answers exactly over the drawn disc.
constexpr double kRadius = 11;

} // namespace

// The artwork is loaded from the Qt resources once, and the same renderer is reused on every
// paint.
PitchView::PitchView(QWidget *parent) : QWidget(parent), m_pitch(QStringLiteral(":/artwork/pitch.svg"))
{
    // With the minimum at the 257 x 289 size hint, the centring offsets in placeOf and paintEvent
    // are never negative.
    setMinimumSize(sizeHint());
    setMouseTracking(true);
}

void PitchView::setRatings(const std::vector<scouting::PositionRating> &ratings)
{
    m_ratings = ratings;
    update();
}

QPointF PitchView::placeOf(int index) const
{
    // Centres the 257 x 289 artwork in the widget. kPlaces holds top-left corners, so adding 8.5
    // each way gives a disc's centre. For a 300 x 300 widget the origin is (21.5, 5.5), and index
    // 0 lands at (150, 269).
    const QPointF origin((width() - 257) / 2.0, (height() - 289) / 2.0);
    return origin + QPointF(kPlaces[index]) + QPointF(8.5, 8.5);
}

int PitchView::positionAt(const QPointF &point) const
{
    // The first disc within kRadius wins, and the boundary counts as inside (distance <= 11).
    for (int i = 0; i < 15; ++i)
        if (QLineF(point, placeOf(i)).length() <= kRadius)
            return i;
    return -1;
}

void PitchView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // This is the same rectangle whose origin placeOf uses, so the badges line up with the
    // artwork.
    const QRectF field((width() - 257) / 2.0, (height() - 289) / 2.0, 257, 289);
    m_pitch.render(&p, field);
    p.setFont(dialogFont(11, true));
    // Only positions that have a rating get a badge. With no ratings, the bare pitch is shown.
    for (const scouting::PositionRating &r : m_ratings) {
        const QPointF c = placeOf(r.index);
        const QRectF disc(c - QPointF(kRadius, kRadius), QSizeF(2 * kRadius, 2 * kRadius));
        // A dark outline first, so that a green badge reads on the green pitch; then the white
        // ring (gold for the best positions).
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x10, 0x20, 0x10, 200), r.best ? 5.5 : 3.6));
        p.drawEllipse(disc);
        p.setPen(r.best ? QPen(QColor(0xFF, 0xC8, 0x2E), 3) : QPen(Qt::white, 1.6));
        // The fill comes from the rating's band, so a badge matches the band colours of the rating
        // boxes and the legend.
        p.setBrush(bandColor(scouting::bandOf(r.rating)));
        p.drawEllipse(disc);
        p.setPen(Qt::white);
        p.drawText(disc, Qt::AlignCenter, QString::number(r.rating));
    }
}

bool PitchView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int at = positionAt(help->pos());
        // Outside every disc, any tooltip already up is hidden. Returning true keeps
        // QWidget::event from showing the widget's own tooltip.
        if (at < 0) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        // The tooltip starts with the short name and the title. Each rating stored for that index
        // appends its number, so a position without a rating shows only its name.
        QString tip = QStringLiteral("%1 %2").arg(positionNames()[size_t(at)], scouting::positionTitle(at));
        for (const auto &r : m_ratings)
            if (r.index == at)
                tip += QStringLiteral(": %1").arg(r.rating);
        QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

} // namespace kestrel::dialogs
