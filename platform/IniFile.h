#pragma once
// INI files read and written with the semantics of the Windows private-profile functions, which
// is what the system's settings file expects. Every call opens the file afresh; nothing is cached.
// File names are Windows-form texts, mapped to native paths only when the file is touched.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The size of the buffer the system reads a value into; one byte goes to the terminator.
inline constexpr std::size_t kProfileBufferSize = 2048;

// The value of `key` in `section` (both matched without regard to case; the first match wins):
// blanks around it removed and, when it is fully enclosed in a matching pair of double or single
// quotes, the quotes too. A missing or unreadable file (a pipe or device in its place is never
// opened, so never waited on), a missing section, key or a key line without "=" gives
// `defaultValue` less its trailing blanks. Either comes back cut to bufferSize - 1 bytes, never
// inside a UTF-8 character. Never throws.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view fileName,
                                    std::size_t bufferSize = kProfileBufferSize);

// Sets `key` in `section` to `value`: an existing key is replaced where it stands (keeping its
// spelling), a new key goes after the last key of its section, a new section goes at the end of
// the file, and a missing file is created. Control characters in the section, key and value are
// left out, so a value can never break into further lines. The file is replaced atomically
// (temporary file in the same folder, flushed to disk, renamed over it), so a failure or a crash
// leaves the old file whole. Returns false when the file cannot be read or written. Never throws.
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               std::string_view fileName);

struct ProfileEntry {
    std::string key;
    std::string value;
};

// Sets several keys of one section, in order, each as WritePrivateProfileString does, in one
// replacement of the file: a failure or a crash leaves the old file, or the new one with every
// key, never a part of them. No entries leave the file untouched.
bool WritePrivateProfileStrings(std::string_view section, const std::vector<ProfileEntry>& entries,
                                std::string_view fileName);

}  // namespace platform
