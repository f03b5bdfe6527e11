#pragma once

#include "windowkit/WindowFeature.h"

// "与旧存档比较进度…" in the grid's context menu: the progress from a save picked now (the earlier
// one) to the save the grid shows, in a ProgressWindow.
namespace kestrel::additions {

class ProgressFeature : public WindowFeature
{
public:
    void addMenuActions(FeatureContext &context, QMenu &menu) override;
};

} // namespace kestrel::additions
