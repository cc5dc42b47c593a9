#pragma once
// UTF-16LE bytes to UTF-8 text and back, strictly: a broken sequence is reported, never replaced,
// so that text read from a file can be written back to it unchanged.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct Utf16LeDecoded {
    std::string text;      // all of it, or what stood before the first broken sequence
    bool complete = true;  // false at half a surrogate pair or an odd byte at the end
};

Utf16LeDecoded Utf8FromUtf16Le(std::string_view bytes);

// Empty when `text` is not well-formed UTF-8.
std::optional<std::string> Utf16LeFromUtf8(std::string_view text);

}  // namespace platform
