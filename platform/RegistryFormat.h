#pragma once
// The Windows registry export format ("Windows Registry Editor Version 5.00") for the keys of
// HKEY_CURRENT_USER: reading it strictly and writing it back in the form it was found in, with
// its comments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Value kinds as the registry numbers them.
enum RegistryType : std::uint32_t {
    RegNone = 0,
    RegSz = 1,
    RegExpandSz = 2,
    RegBinary = 3,
    RegDword = 4,
};

// Comments are whole lines starting with ';', kept as they stand.
using RegistryComments = std::vector<std::string>;

struct RegistryValue {
    std::string name;          // empty for the key's default value, written @
    std::uint32_t type = RegSz;
    std::string data;          // the text for a quoted REG_SZ, else the raw bytes
    bool quoted = true;        // REG_SZ written as "text"; false for dword: and hex forms
    RegistryComments commentsBefore;
};

struct RegistryKey {
    std::string path;          // below HKEY_CURRENT_USER, components joined by backslashes
    std::vector<RegistryValue> values;
    RegistryComments commentsBefore;
    RegistryComments commentsAfter;  // right below its last value, before the blank line
};

// How the file's text is stored. The registry editor exports UTF-16LE by default; other tools
// write UTF-8, some with a byte-order mark.
enum class RegistryEncoding { Utf8, Utf8WithBom, Utf16Le };

struct RegistryExport {
    std::vector<RegistryKey> keys;
    RegistryComments closingComments;  // after the last key's blank line
    RegistryEncoding encoding = RegistryEncoding::Utf8;
    std::string lineBreak = "\n";      // "\r\n" when the header line ends so
};

// Throws Error naming `fileName` and the line when `bytes` are not a well-formed export. No
// bytes at all are an empty registry.
RegistryExport ParseRegistryExport(std::string_view bytes, const std::string& fileName);

// Empty when a text cannot be stored in the export's encoding (UTF-16 needs UTF-8 texts).
std::optional<std::string> WriteRegistryExport(const RegistryExport& file);

// Registry names compare without regard to the case of A-Z.
bool SameRegistryName(std::string_view a, std::string_view b);

}  // namespace platform
