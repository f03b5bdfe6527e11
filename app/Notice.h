#pragma once

#include <QString>

class QLabel;
class TForm1;

namespace kestrel::additions {

// A one-line notice over the grid's lower left corner, shown for a few seconds and then faded
// out; it floats above the grid, so nothing of the window moves. The label is "WindowNotice".
void showWindowNotice(TForm1 &form, const QString &text);
QLabel *windowNotice(TForm1 &form);

} // namespace kestrel::additions
