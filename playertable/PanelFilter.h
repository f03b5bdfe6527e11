#pragma once

#include <QString>
#include <array>

namespace kestrel {

// The filter panel's settings, as the apply reads them.
struct PanelSettings
{
    QString nation, name, club;                  // Edit9, Edit7, Edit8
    qint32 paMin = 100, paMax = 200;             // Edit1, Edit2
    qint32 caMin = 100, caMax = 200;             // Edit3, Edit4
    qint32 ageMin = 14, ageMax = 50;             // Edit5, Edit6
    // Marker levels in the order the expression lists them:
    // GK DL DC DR DM ML MC MR FL AM FR ST WL WR LFoot RFoot.
    std::array<int, 16> levels{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
};

// Field names of the sixteen marker conditions, in expression order.
const std::array<QString, 16> &markerFields();

// Marker level -> minimum rating: 0:19 1:15 2:12 3:9 4:4, anything else 0.
int levelMinRating(int level);

// The apply's filter expression: keyword, range and position conditions joined by " and ".
QString panelExpression(const PanelSettings &settings);

// The panel at start (PA and CA 100..200, age 14..50, empty keywords, every marker grey).
inline QString defaultPanelExpression() { return panelExpression(PanelSettings{}); }

} // namespace kestrel
