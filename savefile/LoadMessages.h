#pragma once

#include "SaveError.h"

#include <QString>

namespace kestrel {

enum class MessageLanguage { English, Chinese };

// What a failed load means to a person, and the technical detail for a bug report.
struct LoadFailureText
{
    QString summary;   // e.g. "the file is cut short in the player section"
    QString detail;    // offset, section and reason as the reader reported them
};

// The one place that words load failures for people; the command line shows them in English,
// the window in Chinese.
LoadFailureText describeLoadFailure(const SaveError &error, MessageLanguage language);

} // namespace kestrel
