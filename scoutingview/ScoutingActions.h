#pragma once

#include "scouting/Comparison.h"

#include <QObject>
#include <QString>
#include <map>
#include <vector>

class TForm1;

namespace kestrel::dialogs {
class ComparisonDialog;
class FreeFilterDialog;
class ProfileDialog;
} // namespace kestrel::dialogs

// What the grid's context menu and the scouting keys do, callable (and tested) without a menu.
namespace kestrel::scouting {

// The window's scouting state: the players collected for comparison.
class ScoutingState : public QObject
{
public:
    using QObject::QObject;
    static ScoutingState &of(TForm1 &form);
    ComparisonList compared;
    std::map<int, QString> names;   // the listed players' names, by UID, as they were added
};

// The profile of record `record` (0-based; -1: the grid's selected row). Null when there is none.
dialogs::ProfileDialog *openProfile(TForm1 &form, int record = -1);
// The comparison of the collected players; null with fewer than two in the table.
dialogs::ComparisonDialog *openComparison(TForm1 &form);
// The free filter, window-modal; accepting applies it.
dialogs::FreeFilterDialog *openFreeFilter(TForm1 &form);
bool addToComparison(TForm1 &form, int record);
// The same for table row `row`, listed in the grid or not (the similarity window's players).
bool addRowToComparison(TForm1 &form, int row);
// Adds the records (the selection, or the current row) that are not listed yet while there is
// room; the number added.
int addRecordsToComparison(TForm1 &form, const std::vector<int> &records);
// Why "加入对比" cannot add `records`: all listed already, or the list is full. Empty when it can.
QString cannotAddReason(TForm1 &form, const std::vector<int> &records);
// The same for table rows; `asked` is how many were asked for.
QString cannotAddRowsReason(TForm1 &form, const std::vector<int> &rows, size_t asked);
// After a load: keeps the listed players the new save holds (their values are read from it when
// the comparison opens) and drops the others; the one-line notice, empty when none was dropped.
QString followLoadedSave(TForm1 &form);
// The shown columns of record `record` as tab-separated text under a title line.
QString copyRowText(TForm1 &form, int record);
// The same for several records (grid order), one line each, the cells as the grid shows them.
QString copyRowsText(TForm1 &form, const std::vector<int> &records);
// Every shown column fitted to its contents.
void fitColumns(TForm1 &form);

} // namespace kestrel::scouting
