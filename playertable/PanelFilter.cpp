/*
 * Builds the text of the filter panel's expression from its settings. The three keywords become
 * `like` conditions, the six bounds become comparisons, and the sixteen marker levels become one
 * chain of minimum ratings. All of these are joined by " and " in a fixed order. The marker names
 * and the level-to-rating table are public, so other code can read the markers in the same order
 * and with the same numbers the expression uses.
 */
#include "PanelFilter.h"

#include <QStringList>

namespace kestrel {

const std::array<QString, 16> &markerFields()
{
    // A function-local static, built on the first call and kept for the process, so every caller
    // gets a reference to the same array.
    static const std::array<QString, 16> fields{
        QStringLiteral("GK"), QStringLiteral("DL"), QStringLiteral("DC"), QStringLiteral("DR"),
        QStringLiteral("DM"), QStringLiteral("ML"), QStringLiteral("MC"), QStringLiteral("MR"),
        QStringLiteral("FL"), QStringLiteral("AM"), QStringLiteral("FR"), QStringLiteral("ST"),
        QStringLiteral("WL"), QStringLiteral("WR"), QStringLiteral("LFoot"),
        QStringLiteral("RFoot")};
    return fields;
}

// A lower level asks for a higher rating. Level 5, which every marker has in a default
// PanelSettings, falls to the default case, so a grey marker only asks for ">= 0".
int levelMinRating(int level)
{
    switch (level) {
    case 0: return 19;
    case 1: return 15;
    case 2: return 12;
    case 3: return 9;
    case 4: return 4;
    default: return 0;
    }
}

namespace {

// Single quotes are doubled so the typed text stays inside the quoted pattern: "O'Neil" gives
// "Name like '%O''Neil%'". An empty keyword gives "like '%%'".
QString keywordCondition(const QString &field, const QString &typed)
{
    QString doubled = typed;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return field + QStringLiteral(" like '%") + doubled + QStringLiteral("%'");
}

// The value replaces %1 in the format: ("CA <= %1", 200) gives "CA <= 200".
QString rangeCondition(const char *format, qint32 value)
{
    return QString::fromLatin1(format).arg(value);
}

// The position condition grows by wrapping the text so far in each marker's format
// ("%s GK >= %d and" ... "%s RFoot >= %d"); hence its leading space.
QString positionCondition(const std::array<int, 16> &levels)
{
    const auto &fields = markerFields();
    QString text;
    // Each pass adds " FIELD >= N", and adds " and" after every field except the sixteenth (i 15).
    // With the default levels, every term reads ">= 0".
    for (int i = 0; i < 16; ++i) {
        text = text + QLatin1Char(' ') + fields[i] + QStringLiteral(" >= ")
               + QString::number(levelMinRating(levels[i]));
        if (i < 15)
            text += QStringLiteral(" and");
    }
    return text;
}

} // namespace

// The order is fixed: nation, name, club, CA max and min, PA max and min, age min and max, then
// positions. The defaults give "... and CA <= 200 and CA >= 100 ... and Age <= 50 and  GK >= 0 and
// ...". Because the position text starts with a space, there are two spaces before GK.
QString panelExpression(const PanelSettings &settings)
{
    const QStringList conditions{
        keywordCondition(QStringLiteral("Nation"), settings.nation),
        keywordCondition(QStringLiteral("Name"), settings.name),
        keywordCondition(QStringLiteral("Club"), settings.club),
        rangeCondition("CA <= %1", settings.caMax),
        rangeCondition("CA >= %1", settings.caMin),
        rangeCondition("PA <= %1", settings.paMax),
        rangeCondition("PA >= %1", settings.paMin),
        rangeCondition("Age >= %1", settings.ageMin),
        rangeCondition("Age <= %1", settings.ageMax),
        positionCondition(settings.levels),
    };
    return conditions.join(QStringLiteral(" and "));
}

} // namespace kestrel
