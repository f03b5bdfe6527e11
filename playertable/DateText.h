#pragma once

#include <QDate>
#include <QString>

namespace kestrel {

// A date in the user's short date format (QLocale() — the default locale, which tests set): the
// one date text of the window, its caption's game date ("Kestrel <date>"), the grid's birthdays and
// every window of its own (profile, comparison, progress, similar players, best eleven, shortlist).
// Files keep their own formats (alldata.csv this one, the other exports ISO).
QString shortDateText(const QDate &date);

} // namespace kestrel
