#pragma once

#include "CareerData.h"

#include <QDate>
#include <QString>

class QChart;

// The chart of one player's career: CA and PA per season over the game dates.
namespace kestrel::historyview {

// Where a game date stands on the chart's time axis (milliseconds since the epoch, at
// noon local time, as the axis shows its dates).
qreal chartX(QDate date);

// Fills `chart` (emptied first) from `data`: per run of seasons a CA line (object name "ca") and a
// PA line ("pa"), so that an absence breaks both; per club change a mark on the CA line ("club"),
// labelled with the new club, its tooltip naming both clubs; a date axis, an ability axis.
void drawCareer(QChart &chart, const CareerChartData &data, const QString &title);

} // namespace kestrel::historyview
