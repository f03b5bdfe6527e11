#pragma once

#include "playertable/PanelFilter.h"

#include <QStringList>
#include <vector>

class TForm1;

namespace kestrel::additions {

// Called once at the end of the window's construction: keys, the grid's arrow and tooltips, the
// empty result, the browser's watch, the wide window's columns.
void installWindowAids(TForm1 &form);

// The window's aids that tests reach without the window.

// The filters in force in words, one line each: the three ranges, the keywords, the pitch
// markers above grey, the free filter, the find bar's text. Shown over an empty grid.
QStringList filtersInForce(const PanelSettings &panel, const QString &freeFilter, const QString &found = {});

// The widths of the grid's text columns in a window `extra` pixels wider than its own: each
// column's base width plus a share of the extra in proportion to what it lacks of its content
// width, never beyond that. With no extra every width is its base width.
std::vector<int> widenedColumns(const std::vector<int> &base, const std::vector<int> &content, int extra);

} // namespace kestrel::additions
