/*
 * Formats a date in the default locale's short date format.
 */
#include "DateText.h"

#include <QLocale>

namespace kestrel {

QString shortDateText(const QDate &date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

} // namespace kestrel
