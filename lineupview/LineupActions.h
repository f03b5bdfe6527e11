#pragma once

class QString;
class TForm1;

namespace kestrel::views {
class ClubsDialog;
class LineupDialog;
class SimilarDialog;
} // namespace kestrel::views

// Players like the selected one, the best eleven of his club or nation, and the clubs table:
// what the grid's context menu does, callable (and tested) without a menu. `record` is 0-based
// in the grid's order; -1 the grid's selected row. Null when there is no such record.
namespace kestrel::lineupactions {

views::SimilarDialog *openSimilar(TForm1 &form, int record = -1);
views::LineupDialog *openClubLineup(TForm1 &form, int record = -1);
views::LineupDialog *openNationLineup(TForm1 &form, int record = -1);
views::ClubsDialog *openClubs(TForm1 &form);

} // namespace kestrel::lineupactions
