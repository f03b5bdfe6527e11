#pragma once

#include "scouting/Profile.h"

#include <QColor>

class QLabel;
class QWidget;

namespace kestrel::dialogs {

QColor bandColor(scouting::Band band);
// A small coloured box with the value, as profile and legend show it.
QLabel *bandBox(const QString &text, scouting::Band band, QWidget *parent = nullptr);
// "1–5 6–10 11–15 16+" in their colours.
QWidget *bandLegend(QWidget *parent = nullptr);
// The window's fonts: the same family fallbacks the grid uses (CJK faces through fontconfig).
QFont dialogFont(int pixelSize, bool bold = false);

} // namespace kestrel::dialogs
