/*
 * Sizes the grid's columns or rows to the field list and gives each a header item whose text and
 * tooltip come from fieldLabel.
 */
#include "FieldHeaders.h"

#include "playertable/FieldLabels.h"

#include <QTableWidget>

namespace kestrel {

void setFieldHeaders(QTableWidget &grid, const QStringList &fieldNames, Qt::Orientation orientation)
{
    const bool horizontal = orientation == Qt::Horizontal;
    if (horizontal)
        grid.setColumnCount(int(fieldNames.size()));
    else
        grid.setRowCount(int(fieldNames.size()));
    for (int i = 0; i < int(fieldNames.size()); ++i) {
        const FieldLabel label = fieldLabel(fieldNames[i]);
        // The grid owns each item once it is set as a header, so it is not deleted here.
        auto *item = new QTableWidgetItem(label.header);
        item->setToolTip(label.tooltip);
        if (horizontal)
            grid.setHorizontalHeaderItem(i, item);
        else
            grid.setVerticalHeaderItem(i, item);
    }
}

} // namespace kestrel
