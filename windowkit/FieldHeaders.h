#pragma once

#include <QStringList>
#include <Qt>

class QTableWidget;

namespace kestrel {

// A list window's headers named as the grid names its columns (FieldLabels.h): each header the
// field's name, its tooltip the field's Chinese name.
void setFieldHeaders(QTableWidget &grid, const QStringList &fieldNames, Qt::Orientation orientation = Qt::Horizontal);

} // namespace kestrel
