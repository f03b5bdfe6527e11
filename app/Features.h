#pragma once

namespace kestrel {

class WindowFeatures;

// Registers the window's features, in the order their actions appear in the grid's context menu:
// scouting, the exports, progress, similar players and the best eleven, then what the scout keeps
// (views, the shortlist, the recent saves).
void registerWindowFeatures(WindowFeatures &features);

} // namespace kestrel
