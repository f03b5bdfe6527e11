#pragma once

#include "windowkit/WindowFeature.h"

class QString;

namespace kestrel::views {
class ClubsDialog;
class LineupDialog;
class SimilarDialog;
} // namespace kestrel::views

// Players like the selected one, the best eleven of his club or nation, and the clubs table:
// what the grid's context menu does, callable (and tested) without a menu. `record` is 0-based
// in the grid's order; -1 the grid's selected row. Null when there is no such record.
namespace kestrel::lineupactions {

views::SimilarDialog *openSimilar(FeatureContext &context, int record = -1);
views::LineupDialog *openClubLineup(FeatureContext &context, int record = -1);
views::LineupDialog *openNationLineup(FeatureContext &context, int record = -1);
views::ClubsDialog *openClubs(FeatureContext &context);

class LineupFeature : public WindowFeature
{
public:
    void addMenuActions(FeatureContext &context, QMenu &menu) override;
};

} // namespace kestrel::lineupactions
