#pragma once

#include "playertable/PlayerTable.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QStyledItemDelegate>

namespace kestrel {

// The result grid's model: one column per field of the player table (header = field name) and
// one row per record, in the table's filter and sort order. Values are read from the table only
// for the cells the view asks for, so a table of any size costs nothing until it is shown.
//
// The table notifies the model after every change of its records. A filter or sort change keeps
// the columns (widths and hidden columns stay, as the grid keeps them); a load regenerates them:
// the window brackets the table's re-creation with beginRegenerate()/endRegenerate().
class GridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit GridModel(PlayerTable &table, QObject *parent = nullptr);
    ~GridModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The font of the cell texts; the double-click widening measures with it.
    const QFont &cellFont() const { return m_cellFont; }

    void beginRegenerate();
    void endRegenerate();
    bool regenerating() const { return m_regenerating; }
    // True while the views are told about a change of the records (or a load regenerates the
    // columns): a current-row change the view makes meanwhile is its own, not the user's.
    bool changingRecords() const { return m_regenerating || m_notifying; }

private:
    void recordsChanged();

    PlayerTable &m_table;
    QFont m_cellFont;
    int m_rows = 0;               // the record count the view was last told about
    bool m_regenerating = false;
    bool m_notifying = false;
};

// The grid's cells: a cell whose text does not fit its column shows the whole text as a tooltip.
class CutTextTips : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};

} // namespace kestrel
