/*
 * Fills the window's feature list with one new instance of each feature, in a fixed sequence.
 */
#include "Features.h"

#include "exportview/ExportActions.h"
#include "historyview/HistoryActions.h"
#include "keepview/KeepFeature.h"
#include "lineupview/LineupActions.h"
#include "progressview/ProgressActions.h"
#include "scoutingview/ScoutingActions.h"
#include "windowkit/WindowFeature.h"

namespace kestrel {

void registerWindowFeatures(WindowFeatures &features)
{
    // Each feature is handed over as a unique_ptr, so the list owns it; moving these lines changes
    // the menu order.
    features.add(std::make_unique<scouting::ScoutingFeature>());
    features.add(std::make_unique<additions::ExportFeature>());
    features.add(std::make_unique<additions::ProgressFeature>());
    features.add(std::make_unique<lineupactions::LineupFeature>());
    features.add(std::make_unique<historyview::HistoryFeature>());
    features.add(std::make_unique<keepview::KeepFeature>());
}

} // namespace kestrel
