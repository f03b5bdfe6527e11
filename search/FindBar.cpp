/*
 * Implements the find bar and the two objects that act on its text. FindBar is a hidden frame with
 * a line edit, a count label and a close button. It forwards the edit's textChanged, takes Esc,
 * Enter and Down through an event filter, and emits opened, closed and accepted. TableFind turns
 * each text change into a narrowing of the PlayerTable's records through a shared NameFind, and on
 * close drops it while keeping the current player. RowFind hides and shows view rows instead. It
 * redoes this on text changes, on close and whenever the model's rows are rearranged.
 */
#include "FindBar.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <numeric>

namespace kestrel {

// --- the bar

FindBar::FindBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FindBar"));
    setAccessibleName(QStringLiteral("查找栏"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xEE, 0xF6, 0xFC));
    setPalette(palette);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->setSpacing(4);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("FindEdit"));
    m_edit->setAccessibleName(QStringLiteral("查找球员"));
    m_edit->setPlaceholderText(QStringLiteral("输入姓名、拼音或首字母"));
    m_edit->setClearButtonEnabled(true);
    // The filter sees Esc, Enter and Down before the edit does; see eventFilter.
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit, 1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("FindCount"));
    m_count->hide();
    layout->addWidget(m_count);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("FindClose"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setAutoRaise(true);
    m_close->setToolTip(QStringLiteral("关闭查找 (Esc)"));
    m_close->setAccessibleName(QStringLiteral("关闭查找"));
    layout->addWidget(m_close);

    connect(m_edit, &QLineEdit::textChanged, this, &FindBar::textChanged);
    connect(m_close, &QToolButton::clicked, this, &FindBar::closeBar);
    hide();
}

QKeySequence FindBar::keys()
{
    return QKeySequence(Qt::CTRL | Qt::Key_K);
}

void FindBar::openOnKeys(QWidget &window, std::function<void()> before)
{
    auto *shortcut = new QShortcut(keys(), &window);
    shortcut->setObjectName(QStringLiteral("FindShortcut"));
    shortcut->setContext(Qt::WindowShortcut);
    // before is moved into the lambda, which the connection keeps. The shortcut is a child of
    // window, so it lives as long as the window does.
    connect(shortcut, &QShortcut::activated, this, [this, before = std::move(before)] {
        if (before)
            before();
        openBar();
    });
}

QString FindBar::text() const
{
    return m_edit->text();
}

bool FindBar::isOpen() const
{
    return !isHidden();
}

void FindBar::openBar()
{
    // opened() is sent only on the change from hidden to shown. Pressing the keys while the bar is
    // open just refocuses the edit and reselects its text.
    const bool wasOpen = isOpen();
    show();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
    if (!wasOpen)
        emit opened();
}

void FindBar::closeBar()
{
    if (!isOpen())
        return;
    // Focus is checked before hide(), since hiding moves focus out of the bar. A null focus widget
    // counts as not inside.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    {
        const QSignalBlocker quiet(m_edit);
        m_edit->clear();
    }
    setCountText({});
    emit closed();
    if (hadFocus && m_target)
        m_target->setFocus(Qt::OtherFocusReason);
}

void FindBar::setCountText(const QString &text)
{
    m_count->setText(text);
    m_count->setVisible(!text.isEmpty());
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Esc belongs to the bar while the cursor is in it, not to a dialog's or window's own Esc.
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Accepting the override makes Qt deliver Esc to the edit as a key press instead of
            // firing a shortcut. The KeyPress branch below then closes the bar.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            closeBar();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Down:
            // Return, Enter and Down are consumed, so the edit never receives them. Focus moves
            // only when a target was set.
            emit accepted();
            if (m_target)
                m_target->setFocus(Qt::OtherFocusReason);
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// --- the player grid's records

TableFind::TableFind(FindBar &bar, PlayerTable &table, int field, QObject *parent)
    : QObject(parent), m_table(table), m_find(std::make_shared<NameFind>(table, field))
{
    connect(&bar, &FindBar::textChanged, this, &TableFind::find);
    connect(&bar, &FindBar::closed, this, &TableFind::closed);
}

void TableFind::find(const QString &text)
{
    m_find->setQuery(text);
    if (m_find->isEmpty())
        m_table.setNarrowing({});
    else
        m_table.setNarrowing([find = m_find](std::vector<int> &records) { find->narrow(records); });
    emit recordsChanged();
}

// The narrowing goes; the player current in the narrowed records stays current in the whole.
void TableFind::closed()
{
    // The narrowed state and the current row are read before the narrowing is cleared, since
    // clearing changes records(). recNo is 1-based, and the value rowAt returns is what gets
    // looked up in records().
    const bool narrowed = m_table.narrowed();
    const int recNo = m_table.recNo();
    const int row = recNo >= 1 ? m_table.rowAt(recNo - 1) : -1;
    m_find->setQuery({});
    m_table.setNarrowing({});
    if (!narrowed)
        return;
    if (row >= 0) {
        const std::vector<int> &records = m_table.records();
        // Example: if the current row is 12 and 12 sits at index 40 of the widened records, recNo
        // becomes 41. If the row is absent, recNo stays as the table left it.
        const auto it = std::find(records.begin(), records.end(), row);
        if (it != records.end())
            m_table.setRecNo(int(it - records.begin()) + 1);
    }
    emit recordsChanged();
}

// --- the rows of a table view

RowFind::RowFind(FindBar &bar, QTableView &view, std::function<int(int)> entryOf, QObject *parent)
    : QObject(parent), m_bar(bar), m_view(view), m_entryOf(std::move(entryOf))
{
    connect(&bar, &FindBar::textChanged, this, &RowFind::apply);
    connect(&bar, &FindBar::closed, this, &RowFind::apply);
    // A sort or new rows: the rows found are found again in their new places.
    QAbstractItemModel *model = view.model();
    connect(model, &QAbstractItemModel::layoutChanged, this, &RowFind::apply);
    connect(model, &QAbstractItemModel::modelReset, this, &RowFind::apply);
    connect(model, &QAbstractItemModel::rowsInserted, this, &RowFind::apply);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &RowFind::apply);
}

void RowFind::setNames(const QStringList &names)
{
    m_names = names;
    // Dropping the index makes the next apply with a text rebuild it from the new names.
    m_index.reset();
}

void RowFind::apply()
{
    const NameQuery query(m_bar.text());
    const bool all = query.isEmpty();
    if (!all) {
        if (!m_index)
            m_index = std::make_unique<NameIndex>(m_names);
        // Every entry number 0..n-1 goes in, narrow keeps those the query finds, and m_found flags
        // them. Example: names A, B, C with entries 0 and 2 kept give m_found 1, 0, 1.
        std::vector<int> entries(size_t(m_names.size()));
        std::iota(entries.begin(), entries.end(), 0);
        m_index->narrow(entries, query);
        m_found.assign(size_t(m_names.size()), 0);
        for (const int e : entries)
            m_found[size_t(e)] = 1;
    }
    const int rows = m_view.model()->rowCount();
    int shown = 0;
    for (int row = 0; row < rows; ++row) {
        const int entry = m_entryOf(row);
        // With an empty text every row shows and m_found is not consulted. Otherwise an entry of
        // -1 shows, and one beyond m_found, such as entry 5 with three names, hides.
        const bool hidden = !all && entry >= 0 && (size_t(entry) >= m_found.size() || !m_found[size_t(entry)]);
        // Touches the view only on a change, so an apply that finds the same rows leaves it alone.
        if (m_view.isRowHidden(row) != hidden)
            m_view.setRowHidden(row, hidden);
        shown += hidden ? 0 : 1;
    }
    m_shown = shown;
    emit rowsChanged(shown, rows);
}

} // namespace kestrel
