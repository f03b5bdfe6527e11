/*
 * Mirrors the grid's columns in a list where row i stands for column i, and its icon shows whether
 * that column is visible. fill() rebuilds the rows from the model's horizontal headers, and
 * toggle() flips one row. Both go through setFlag, which stores the flag under kTagRole, and
 * through applyTo, which hides the column when the flag is not 0.
 */
#include "ColumnChooser.h"

#include <QStyledItemDelegate>

namespace kestrel {

namespace {

constexpr int kTagRole = Qt::UserRole;
constexpr int kItemHeight = 20;

class ItemHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight);
    }
};

} // namespace

ColumnChooser::ColumnChooser(QListWidget *list, QTableView *grid, QIcon check, QIcon uncheck)
    : m_list(list), m_grid(grid), m_check(std::move(check)), m_uncheck(std::move(uncheck))
{
    m_list->setItemDelegate(new ItemHeightDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setIconSize(QSize(16, 16));
}

void ColumnChooser::fill()
{
    m_list->clear();
    QAbstractItemModel *model = m_grid->model();
    const int columns = model ? model->columnCount() : 0;
    for (int i = 0; i < columns; ++i) {
        auto *item = new QListWidgetItem(model->headerData(i, Qt::Horizontal).toString(), m_list);
        // Flag 0 means shown, so columns 1, 2 and 4 to 8 start checked and visible. Columns 0, 3
        // and any from 9 on start hidden.
        setFlag(item, startsShown(i) ? 0 : 1);
        applyTo(i);
    }
}

void ColumnChooser::toggle(QListWidgetItem *item)
{
    if (!item)
        return;
    // (flag + 1) % 2 flips 0 to 1 and 1 to 0.
    setFlag(item, (itemTag(item) + 1) % 2);
    applyTo(m_list->row(item));
}

int ColumnChooser::shownFlag(int i) const
{
    const QListWidgetItem *item = m_list->item(i);
    // A row with no item counts as flag 1, so applyTo hides that column.
    return item ? itemTag(item) : 1;
}

void ColumnChooser::applyTo(int column)
{
    m_grid->setColumnHidden(column, shownFlag(column) != 0);
}

bool ColumnChooser::startsShown(int column)
{
    switch (column) {
    case 1: case 2: case 4: case 5: case 6: case 7: case 8:
        return true;
    default:
        return false;
    }
}

int ColumnChooser::itemTag(const QListWidgetItem *item)
{
    return item->data(kTagRole).toInt();
}

void ColumnChooser::setFlag(QListWidgetItem *item, int flag)
{
    item->setData(kTagRole, flag);
    item->setIcon(flag == 0 ? m_check : m_uncheck);
}

} // namespace kestrel
