#pragma once

class QMenu;
class TForm1;

// Additions to the main window beyond its specified controls. Each feature keeps them in a file
// of its own and reaches the user only through the result grid's context menu, key shortcuts and
// dialogs of its own: with none of them used the window behaves as before.
namespace kestrel::additions {

// Called once at the end of the window's construction (shortcuts, extra labels, connections).
void installScouting(TForm1 &form);     // ScoutingActions.cpp
void installProgress(TForm1 &form);     // ProgressActions.cpp
void installWindowAids(TForm1 &form);   // WindowAids.cpp: keys, the empty result, the browser's watch

// Called each time the grid's context menu opens, in this order; each adds its own actions.
void addScoutingActions(TForm1 &form, QMenu &menu);
void addExportActions(TForm1 &form, QMenu &menu);
void addProgressActions(TForm1 &form, QMenu &menu);
void addLineupActions(TForm1 &form, QMenu &menu);

} // namespace kestrel::additions
