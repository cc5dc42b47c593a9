/*
 * Only the first %s is replaced; a pattern without one comes back unchanged.
 */
#include "Error.h"

namespace platform {

std::string Format(const std::string& pattern, const std::string& value)
{
    std::string result = pattern;
    const auto at = result.find("%s");
    if (at != std::string::npos)
        result.replace(at, 2, value);
    return result;
}

}  // namespace platform
