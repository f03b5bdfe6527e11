#pragma once

#include <QPoint>
#include <QString>
#include <vector>

class QDialog;
class QTableView;
class TForm1;

// The window's keys in one place: the table of every shortcut that the "快捷键" dialog (F1)
// lists, and Shift+F10 / the Menu key opening the grid's context menu at the current row.
namespace kestrel::additions {

struct ShortcutRow
{
    QString keys;     // as the user presses them: "Ctrl+K", "Shift+F10 / Menu"
    QString action;   // what they do
    QString where;    // where they act: 窗口, 文件浏览, 球员表, 球员详情...
};

// Every shortcut of the window, in the order the dialog lists them. A new shortcut adds its row.
const std::vector<ShortcutRow> &windowShortcuts();

// The "快捷键" dialog: the version, then windowShortcuts() as a table ("ShortcutsTable"). F1
// opens it (again raises the one open).
QDialog *showShortcutsDialog(TForm1 &form);
void installShortcutsDialog(TForm1 &form);

// Where the keyboard opens the grid's context menu, in its viewport's coordinates: on the
// current row's cell (scrolled into view first), else the viewport's top left corner.
QPoint keyboardMenuPlace(QTableView &grid);
// Shift+F10 and the Menu key in the grid open its context menu there.
void installContextMenuKeys(TForm1 &form);

} // namespace kestrel::additions
