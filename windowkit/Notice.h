#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace kestrel::additions {

// A one-line notice over the grid's lower left corner, shown for a few seconds and then faded
// out; it floats above the grid, so nothing of the window moves. The label is "WindowNotice".
void showWindowNotice(QWidget &grid, const QString &text);
QLabel *windowNotice(QWidget &grid);

} // namespace kestrel::additions
