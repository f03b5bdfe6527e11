#pragma once

#include "playertable/PlayerTable.h"

#include <QString>
#include <functional>
#include <vector>

class QWidget;

// How the similarity and lineup windows write files: always through export/.
namespace kestrel::views {

// Called with a target before anything is written; throws ExportError to refuse it (the window
// refuses the loaded save). Empty: every target is allowed.
using TargetGuard = std::function<void(const QString &target)>;

// The records of `table` in its order, the columns of `order`: .xlsx by that suffix, CSV
// otherwise. Throws ExportError.
void exportTable(PlayerTable &table, const QString &path, const std::vector<int> &order, const TargetGuard &guard);

// The widget as a PNG picture, encoded here and written through export/'s writeOutput.
void savePicture(QWidget &widget, const QString &path, const TargetGuard &guard);

// "CSV (*.csv);;Excel 工作簿 (*.xlsx)"
QString tableFileFilter();

} // namespace kestrel::views
