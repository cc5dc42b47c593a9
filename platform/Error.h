#pragma once
// The one exception type of the system: it carries the message the user will see.
#include <stdexcept>
#include <string>

namespace platform {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// Replaces the first %s of a message pattern, as the platform's resource strings are filled in.
std::string Format(const std::string& pattern, const std::string& value);

}  // namespace platform
