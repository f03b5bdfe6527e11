#pragma once

#include "scouting/Comparison.h"

#include <QObject>
#include <QString>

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
};

// The profile of record `record` (0-based; -1: the grid's selected row). Null when there is none.
dialogs::ProfileDialog *openProfile(TForm1 &form, int record = -1);
// The comparison of the collected players; null with fewer than two in the table.
dialogs::ComparisonDialog *openComparison(TForm1 &form);
// The free filter, window-modal; accepting applies it.
dialogs::FreeFilterDialog *openFreeFilter(TForm1 &form);
bool addToComparison(TForm1 &form, int record);
// The shown columns of record `record` as tab-separated text under a title line.
QString copyRowText(TForm1 &form, int record);
// Every shown column fitted to its contents.
void fitColumns(TForm1 &form);

} // namespace kestrel::scouting
