#pragma once

#include <QDate>
#include <QString>

namespace kestrel {

// A date in the user's short date format (QLocale() — the default locale, which tests set).
QString shortDateText(const QDate &date);

} // namespace kestrel
