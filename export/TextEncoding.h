#pragma once

#include <QStringView>

namespace kestrel {

// UTF-16 to UTF-8 at `p`, which must have room for 3 bytes per UTF-16 unit (4 when
// `doubleQuotes` doubles every double quote for a quoted CSV field). A lone surrogate becomes
// U+FFFD: the one rule for broken text of every writer that speaks Unicode. Returns the end.
char *putUtf8(char *p, QStringView text, bool doubleQuotes = false);

} // namespace kestrel
