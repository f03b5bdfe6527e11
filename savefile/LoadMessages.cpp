#include "LoadMessages.h"

namespace kestrel {

LoadFailureText describeLoadFailure(const SaveError &error, MessageLanguage)
{
    return {error.message(), QString()};
}

} // namespace kestrel
