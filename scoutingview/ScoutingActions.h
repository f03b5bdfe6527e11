#pragma once

#include "scouting/Comparison.h"
#include "windowkit/WindowFeature.h"

#include <QObject>
#include <QString>
#include <map>
#include <vector>

namespace kestrel::dialogs {
class ComparisonDialog;
class FreeFilterDialog;
class ProfileDialog;
} // namespace kestrel::dialogs

// Scouting in the window: the player profile (Enter or the context menu on a grid row), the
// comparison list and dialog, the free filter (Ctrl+F), copying rows (Ctrl+C), fitting the columns.
// What the grid's context menu and the scouting keys do, callable (and tested) without a menu.
namespace kestrel::scouting {

// The window's scouting state: the players collected for comparison (kept by the context, so
// that the other features' windows add to the same list).
class ScoutingState : public QObject
{
public:
    using QObject::QObject;
    static ScoutingState &of(FeatureContext &context);
    ComparisonList compared;
    std::map<int, QString> names;   // the listed players' names, by UID, as they were added
};

// The profile of record `record` (0-based; -1: the grid's selected row). Null when there is none.
dialogs::ProfileDialog *openProfile(FeatureContext &context, int record = -1);
// The comparison of the collected players; null with fewer than two in the table.
dialogs::ComparisonDialog *openComparison(FeatureContext &context);
// The free filter, window-modal; accepting applies it.
dialogs::FreeFilterDialog *openFreeFilter(FeatureContext &context);
bool addToComparison(FeatureContext &context, int record);
// The same for table row `row`, listed in the grid or not (the similarity window's players).
bool addRowToComparison(FeatureContext &context, int row);
// Adds the records (the selection, or the current row) that are not listed yet while there is
// room; the number added.
int addRecordsToComparison(FeatureContext &context, const std::vector<int> &records);
// Why "加入对比" cannot add `records`: all listed already, or the list is full. Empty when it can.
QString cannotAddReason(FeatureContext &context, const std::vector<int> &records);
// The same for table rows; `asked` is how many were asked for.
QString cannotAddRowsReason(FeatureContext &context, const std::vector<int> &rows, size_t asked);
// After a load: keeps the listed players the new save holds (their values are read from it when
// the comparison opens) and drops the others; the one-line notice, empty when none was dropped.
QString followLoadedSave(FeatureContext &context);
// The shown columns of record `record` as tab-separated text under a title line.
QString copyRowText(FeatureContext &context, int record);
// The same for several records (grid order), one line each, the cells as the grid shows them.
QString copyRowsText(FeatureContext &context, const std::vector<int> &records);
// Every shown column fitted to its contents.
void fitColumns(FeatureContext &context);

class ScoutingFeature : public WindowFeature
{
public:
    void install(FeatureContext &context) override;
    void addMenuActions(FeatureContext &context, QMenu &menu) override;
};

} // namespace kestrel::scouting
