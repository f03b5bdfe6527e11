/*
 * Draws one player's career onto a Qt chart. drawCareer first strips the chart of its old series
 * and axes, then adds a date axis and an ability axis. It adds a CA line and a PA line for each
 * run of consecutive seasons, and a square mark for each club change that carries a CA. chartX
 * places every point, and the date axis range also uses noon, so points and ticks line up. The
 * axis ranges are worked out only after all series are in, from the earliest and latest dates and
 * the lowest and highest abilities seen.
 */
#include "CareerChart.h"

#include "playertable/DateText.h"

#include <QChart>
#include <QCursor>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace kestrel::historyview {

namespace {

// The profile's colours of CA and PA.
const QColor kCaColour(0x24, 0xAA, 0xE7);
const QColor kPaColour(0x8E, 0x5B, 0xC8);
const QColor kClubColour(0xE0, 0x7B, 0x00);

// Hides the legend markers of `series`. It is only called from add after addSeries, because a
// series gets legend markers only once it belongs to the chart.
void hideFromLegend(QChart &chart, QAbstractSeries *series)
{
    for (QLegendMarker *marker : chart.legend()->markers(series))
        marker->setVisible(false);
}

} // namespace

qreal chartX(QDate date)
{
    return qreal(QDateTime(date, QTime(12, 0)).toMSecsSinceEpoch());   // noon: the axis shows local dates
}

void drawCareer(QChart &chart, const CareerChartData &data, const QString &title)
{
    // The chart is redrawn for every player shown, and once with empty data when none is, so
    // nothing of the previous player may survive.
    chart.removeAllSeries();
    for (QAbstractAxis *axis : chart.axes())
        chart.removeAxis(axis);
    chart.setTitle(title);

    auto *dates = new QDateTimeAxis;
    dates->setFormat(QStringLiteral("yyyy-MM-dd"));
    dates->setTitleText(QStringLiteral("游戏日期"));
    auto *ability = new QValueAxis;
    ability->setTitleText(QStringLiteral("能力"));
    ability->setLabelFormat(QStringLiteral("%d"));
    chart.addAxis(dates, Qt::AlignBottom);
    chart.addAxis(ability, Qt::AlignLeft);

    QDate first, last;
    int low = 200, high = 0;
    const auto add = [&](QAbstractSeries *series, bool inLegend) {
        chart.addSeries(series);
        series->attachAxis(dates);
        series->attachAxis(ability);
        if (!inLegend)
            hideFromLegend(chart, series);
    };
    // Only the first run's lines go into the legend. A career broken into three runs still shows
    // CA and PA once each.
    bool caNamed = false, paNamed = false;
    for (const std::vector<SeasonPoint> &run : data.runs) {
        auto *ca = new QLineSeries;
        auto *pa = new QLineSeries;
        ca->setObjectName(QStringLiteral("ca"));
        pa->setObjectName(QStringLiteral("pa"));
        ca->setName(QStringLiteral("CA"));
        pa->setName(QStringLiteral("PA"));
        for (QLineSeries *line : {ca, pa}) {
            line->setPointsVisible(true);   // a season alone between two absences is a dot
            QPen pen(line == ca ? kCaColour : kPaColour);
            pen.setWidthF(2.5);
            line->setPen(pen);
        }
        // The date bounds take every season, including ones whose CA and PA are both missing, so
        // the axis spans the whole career.
        for (const SeasonPoint &p : run) {
            if (!first.isValid() || p.date < first)
                first = p.date;
            if (!last.isValid() || p.date > last)
                last = p.date;
            // A missing CA or PA skips only that line's point; the other line still gets its point
            // for the season.
            for (const auto &[value, line] : {std::pair{p.ca, ca}, std::pair{p.pa, pa}}) {
                if (!value)
                    continue;
                line->append(chartX(p.date), *value);
                low = std::min(low, *value);
                high = std::max(high, *value);
            }
        }
        add(ca, !caNamed);
        add(pa, !paNamed);
        caNamed = paNamed = true;
    }
    // A change without a CA has no height on the CA line, so it gets no mark. Each change is its
    // own series so that it has its own label and tooltip.
    for (const ClubChange &change : data.changes) {
        if (!change.ca)
            continue;
        auto *mark = new QScatterSeries;
        mark->setObjectName(QStringLiteral("club"));
        mark->setName(change.to);
        mark->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        mark->setMarkerSize(11);
        mark->setColor(kClubColour);
        mark->setBorderColor(Qt::white);
        mark->append(chartX(change.date), *change.ca);
        // The label is a format of the point: '@' would start a tag there.
        QString label = QStringLiteral("→ %1").arg(change.to);
        label.replace(u'@', u'＠');
        mark->setPointLabelsFormat(label);
        mark->setPointLabelsVisible(true);
        mark->setPointLabelsClipping(false);
        mark->setPointLabelsColor(kClubColour.darker(130));
        const QString tip = QStringLiteral("%1：%2 → %3").arg(shortDateText(change.date), change.from, change.to);
        // The connection's context is the mark itself, so the handler goes away with the series
        // when the chart is next cleared.
        QObject::connect(mark, &QScatterSeries::hovered, mark, [tip](const QPointF &, bool on) {
            if (on)
                QToolTip::showText(QCursor::pos(), tip);
            else
                QToolTip::hideText();
        });
        add(mark, false);
    }

    // A season's span on either side, so that a tick falls on every season of a career saved once
    // a season (and the first and last marks are not cut); abilities in tens.
    if (first.isValid()) {
        // Counts the saves from the first appearance to the last: seasons present plus absences.
        // For example, if first and last are 1095 days apart over 4 seasons, span is 365. The
        // range then runs 365 days either side, and the tick count is 6, one tick per season plus
        // the two margins.
        size_t seasons = data.absent.size();
        for (const std::vector<SeasonPoint> &run : data.runs)
            seasons += run.size();
        // A single season has no spacing to average, so it gets 180 days on each side.
        const qint64 span = seasons > 1 ? first.daysTo(last) / qint64(seasons - 1) : 180;
        dates->setRange(QDateTime(first.addDays(-span), QTime(12, 0)), QDateTime(last.addDays(span), QTime(12, 0)));
        dates->setTickCount(int(std::min<size_t>(seasons + 2, 14)));
    }
    if (low > high)
        low = 0, high = 200;
    // Pads by about ten and rounds outward to tens. For example, low 87 becomes (77/10)*10 = 70,
    // and high 143 becomes (162/10)*10 = 160. With no values (0 and 200), the range is max(0, -10)
    // = 0 to min(220, 210) = 210, before applyNiceNumbers may widen it.
    ability->setRange(std::max(0, (low - 10) / 10 * 10), std::min(220, (high + 19) / 10 * 10));
    ability->applyNiceNumbers();
    chart.legend()->setAlignment(Qt::AlignBottom);
}

} // namespace kestrel::historyview
