#pragma once

#include "playertable/PlayerTable.h"
#include "windowkit/LongWork.h"

#include <QString>
#include <functional>
#include <vector>

class QWidget;

// How the similarity and lineup windows write files: always through export's one door, against
// the saves the process shows (ProtectedSaves::current()).
namespace kestrel::views {

// The records of `table` in its order, the columns of `order`, in the format the file name's
// extension says (.csv, .xlsx, .json, .xls; CSV otherwise), for a spreadsheet: CSV with a
// byte-order mark, dates as yyyy-MM-dd. Long work on `window` (LongWork.h), as every export of
// the windows: 取消 leaves no file of it and a file that was at `path` as it was, and says so
// over `noticeOver`. Throws ExportError.
WorkEnd exportTable(QWidget &window, QWidget &noticeOver, PlayerTable &table, const QString &path,
                    const std::vector<int> &order);

// The widget as a PNG picture, encoded here and written through export's writeFile. Throws
// ExportError.
void savePicture(QWidget &widget, const QString &path);

// Runs `write`; a failure is shown as every export's failure is (Chinese first, the detail
// after). Whether it wrote.
bool runExport(QWidget *parent, const std::function<void()> &write);

// "CSV (*.csv);;Excel 工作簿 (*.xlsx)"
QString tableFileFilter();

} // namespace kestrel::views
