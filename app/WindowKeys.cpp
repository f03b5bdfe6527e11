/*
 * Gathers the window's keyboard aids: a fixed list of shortcut rows, a dialog that shows them with
 * the version, F1 bound to that dialog, and a filter that turns keyboard requests for the grid's
 * context menu into its customContextMenuRequested signal at the current cell. The dialog is
 * looked up by object name among the form's direct children, so a second F1 raises the open one
 * instead of building another. Both installers parent their object to the form, which owns it from
 * then on.
 */
#include "WindowKeys.h"

#include "StartUp.h"
#include "TestAndroidunt.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestrel::additions {

const std::vector<ShortcutRow> &windowShortcuts()
{
    // A function-local static, built on the first call, so the returned reference stays valid for
    // the rest of the program.
    static const std::vector<ShortcutRow> rows = {
        {QStringLiteral("F1"), QStringLiteral("快捷键与版本"), QStringLiteral("窗口")},
        {QStringLiteral("Ctrl+Tab / Ctrl+PgDn"), QStringLiteral("下一个标签页"), QStringLiteral("窗口")},
        {QStringLiteral("Ctrl+Shift+Tab / Ctrl+PgUp"), QStringLiteral("上一个标签页"), QStringLiteral("窗口")},
        {QStringLiteral("Ctrl+K"), QStringLiteral("查找"), QStringLiteral("窗口")},
        {QStringLiteral("Ctrl+R"), QStringLiteral("最近打开"), QStringLiteral("窗口")},
        {QStringLiteral("Ctrl+F"), QStringLiteral("高级筛选…"), QStringLiteral("窗口")},
        {QStringLiteral("Esc"), QStringLiteral("关闭对话框与进度窗口"), QStringLiteral("对话框")},
        {QStringLiteral("Enter"), QStringLiteral("打开文件夹，或加载存档"), QStringLiteral("打开存档")},
        {QStringLiteral("Backspace"), QStringLiteral("上一级"), QStringLiteral("打开存档")},
        {QStringLiteral("Enter"), QStringLiteral("球员详情"), QStringLiteral("球员数据")},
        {QStringLiteral("Ctrl+C"), QStringLiteral("复制选中的行（带标题行）"), QStringLiteral("球员数据")},
        {QStringLiteral("Ctrl+D"), QStringLiteral("加入关注名单"), QStringLiteral("球员数据")},
        {QStringLiteral("Shift+F10 / Menu"), QStringLiteral("当前行的右键菜单"), QStringLiteral("球员数据")},
        {QStringLiteral("Enter / ↓"), QStringLiteral("从查找栏回到表格"), QStringLiteral("查找栏")},
        {QStringLiteral("Esc"), QStringLiteral("关闭查找栏"), QStringLiteral("查找栏")},
        {QStringLiteral("Enter"), QStringLiteral("应用筛选"), QStringLiteral("筛选")},
        {QStringLiteral("← / → / ↑ / ↓ / PgUp / PgDn"), QStringLiteral("上一个 / 下一个球员"),
         QStringLiteral("球员详情")},
    };
    return rows;
}

QDialog *showShortcutsDialog(TForm1 &form)
{
    const QString name = QStringLiteral("ShortcutsDialog");
    if (auto *open = form.findChild<QDialog *>(name, Qt::FindDirectChildrenOnly)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    auto *dialog = new QDialog(&form);
    dialog->setObjectName(name);
    // Deleted on close, so the next F1 after a close builds a fresh dialog rather than finding
    // this one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("快捷键"));
    auto *layout = new QVBoxLayout(dialog);
    auto *version = new QLabel(QStringLiteral("Kestrel %1").arg(startup::version()), dialog);
    version->setObjectName(QStringLiteral("ShortcutsVersion"));
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version);

    const std::vector<ShortcutRow> &rows = windowShortcuts();
    // Three columns, one for each field of ShortcutRow, filled in order at the loop below.
    auto *table = new QTableWidget(int(rows.size()), 3, dialog);
    table->setObjectName(QStringLiteral("ShortcutsTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("按键"), QStringLiteral("作用"), QStringLiteral("位置")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    for (int row = 0; row < int(rows.size()); ++row) {
        const ShortcutRow &shortcut = rows[size_t(row)];
        table->setItem(row, 0, new QTableWidgetItem(shortcut.keys));
        table->setItem(row, 1, new QTableWidgetItem(shortcut.action));
        table->setItem(row, 2, new QTableWidgetItem(shortcut.where));
    }
    // Must run before the width sum below, which reads each column's width as sized to its text.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // The Close button emits rejected, and reject closes the dialog.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog is wide enough for every column, the scroll bar, both frame edges and a 24-pixel
    // margin, but at least 420. Example: columns 120, 200 and 80 with a 15-pixel scroll bar and a
    // 1-pixel frame give 15 + 2 + 24 + 400 = 441.
    int width = table->verticalScrollBar()->sizeHint().width() + 2 * table->frameWidth() + 24;
    for (int column = 0; column < 3; ++column)
        width += table->columnWidth(column);
    dialog->resize(std::max(420, width), 460);
    dialog->show();
    return dialog;
}

void installShortcutsDialog(TForm1 &form)
{
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), &form);
    // Fires while focus is anywhere in the form's window, not only on the form itself.
    help->setContext(Qt::WindowShortcut);
    // Capturing the form by reference holds because the shortcut is the form's child and dies with
    // it.
    QObject::connect(help, &QShortcut::activated, &form, [&form] { showShortcutsDialog(form); });
}

QPoint keyboardMenuPlace(QTableView &grid)
{
    const QModelIndex current = grid.currentIndex();
    const QRect view = grid.viewport()->rect();
    if (!current.isValid())
        return view.topLeft();
    // Scrolls first so visualRect gives the cell on screen; the intersection clips a partly hidden
    // cell to the viewport.
    grid.scrollTo(current);
    const QRect cell = grid.visualRect(current).intersected(view);
    if (cell.isEmpty())
        return view.topLeft();
    // x lies at most 24 pixels into the cell and y at its middle. Example: left 100 and width 30
    // give x 115; width 200 gives x 124.
    return QPoint(cell.left() + std::min(cell.width() / 2, 24), cell.center().y());
}

namespace {

// Shift+F10 and the Menu key, and a context menu asked for by the keyboard in any other way,
// open the grid's menu at the current row rather than where the mouse happens to be.
class ContextMenuKeys : public QObject
{
public:
    // Reads form.Grid1 once, so the grid must exist before this is built.
    explicit ContextMenuKeys(TForm1 &form) : QObject(&form), m_grid(*form.Grid1)
    {
        setObjectName(QStringLiteral("ContextMenuKeys"));
        m_grid.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &m_grid)
            return false;
        bool keyboard = false;
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Drops the keypad flag so a key reported with it still matches the exact modifier
            // tests.
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            keyboard = (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)
                       || (key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier);
        } else if (event->type() == QEvent::ContextMenu) {
            // A context menu from the mouse leaves keyboard false and passes through untouched.
            keyboard = static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard;
        }
        if (!keyboard)
            return false;
        // Accepting and returning true keeps the grid from handling the event itself, so the menu
        // is asked for once, at the current row.
        event->accept();
        emit m_grid.customContextMenuRequested(keyboardMenuPlace(m_grid));
        return true;
    }

private:
    QTableView &m_grid;
};

} // namespace

void installContextMenuKeys(TForm1 &form)
{
    // No pointer is kept; the form, its parent, deletes the filter.
    new ContextMenuKeys(form);
}

} // namespace kestrel::additions
