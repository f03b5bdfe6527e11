/*
 * Presents a PlayerTable as a flat Qt table model for the grid. It also supplies a delegate that
 * shows a cell's full text as a tooltip only when the cell cuts it off. The model is the table's
 * listener for its whole lifetime and keeps its own row count, m_rows. It moves m_rows to the
 * table's count inside begin/end notifications so the views stay consistent. beginRegenerate and
 * endRegenerate wrap bulk changes in one model reset, during which listener calls are ignored.
 */
#include "GridModel.h"

#include "playertable/FieldLabels.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace kestrel {

namespace {

QFont gridCellFont()
{
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(9);
    font.setStyleHint(QFont::SansSerif);   // the platform falls back where the face is absent
    return font;
}

} // namespace

GridModel::GridModel(PlayerTable &table, QObject *parent)
    : QAbstractTableModel(parent), m_table(table), m_cellFont(gridCellFont()), m_rows(table.recordCount())
{
    m_table.setListener([this] { recordsChanged(); });
}

GridModel::~GridModel()
{
    // Cleared so the table does not call back into a destroyed model.
    m_table.setListener({});
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.fieldCount();
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    // The row is checked against both m_rows and the table's count, because the two differ after
    // the table changes and before recordsChanged catches up.
    if (!index.isValid() || index.row() >= m_rows || index.row() >= m_table.recordCount()
        || index.column() >= m_table.fieldCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_table.valueText(m_table.rowAt(index.row()), index.column());
    case Qt::FontRole:
        return m_cellFont;
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section < 0)
        return {};
    // The field's Chinese name as the header's tooltip, as every window's headers have it.
    if (role == Qt::ToolTipRole && orientation == Qt::Horizontal && section < m_table.fieldCount())
        return fieldChineseName(m_table.field(section).name);
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_table.fieldCount() ? QVariant(m_table.field(section).name) : QVariant();
    return section < m_rows ? QVariant(section + 1) : QVariant();
}

void GridModel::beginRegenerate()
{
    // Nested begins are ignored, so only one beginResetModel is issued before endRegenerate.
    if (m_regenerating)
        return;
    m_regenerating = true;
    beginResetModel();
}

void GridModel::endRegenerate()
{
    if (!m_regenerating)
        return;
    // Set before endResetModel so views read the new size.
    m_rows = m_table.recordCount();
    m_regenerating = false;
    endResetModel();
}

// The table has already changed when it calls back, so the row count the views know is kept
// here and moved to the new count between the begin and end notifications.
void GridModel::recordsChanged()
{
    if (m_regenerating)
        return;
    m_notifying = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_notifying};
    // Example: with m_rows at 100, a table now holding 80 records removes rows 80 to 99, and one
    // holding 120 inserts rows 100 to 119.
    const int rows = m_table.recordCount();
    if (rows < m_rows) {
        beginRemoveRows(QModelIndex(), rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    } else if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
    // Every remaining cell and row header is marked changed, since the record in each row may
    // differ. With no rows nothing is sent.
    if (m_rows > 0) {
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1), {Qt::DisplayRole});
        emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
    }
}

bool CutTextTips::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                            const QModelIndex &index)
{
    if (!event || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QVariant font = index.data(Qt::FontRole);
    const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : option.font);
    // The cell's text margins on both sides, as the style draws them.
    const int room = option.rect.width() - 6;
    if (text.isEmpty() || metrics.horizontalAdvance(text) <= room) {
        QToolTip::hideText();
        return true;
    }
    // Passing the cell rect keeps the tip up only while the mouse stays in that cell.
    QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    return true;
}

} // namespace kestrel
