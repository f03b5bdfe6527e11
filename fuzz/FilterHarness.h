#pragma once

#include <QString>

namespace kestrel::fuzz {

// How a filter text fared on the fixed table of filterFixture rows.
struct FilterRun
{
    bool parsed = false;   // false: the text raised FilterError (message holds it)
    QString message;
    int records = -1;      // records passing the filter when parsed
};

// Parses and evaluates `expression` on a small fixed table (every field kind, nulls, texts
// holding quotes, percent signs and CJK). Any text must give a result or a FilterError whose
// message is not empty; anything else escapes. For a text that parses, a few identities are
// checked and a broken one aborts with a message: "(E)", "E and E" and "E or E" select the
// same rows as E, and "E" and "not (E)" share no row.
FilterRun runFilter(const QString &expression);

} // namespace kestrel::fuzz
