#pragma once
// The Windows registry export format ("Windows Registry Editor Version 5.00") for the keys of
// HKEY_CURRENT_USER: reading it strictly and writing it back.
#include <cstdint>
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

struct RegistryValue {
    std::string name;          // empty for the key's default value, written @
    std::uint32_t type = RegSz;
    std::string data;          // the text for a quoted REG_SZ, else the raw bytes
    bool quoted = true;        // REG_SZ written as "text"; false for dword: and hex forms
};

struct RegistryKey {
    std::string path;          // below HKEY_CURRENT_USER, components joined by backslashes
    std::vector<RegistryValue> values;
};

// Throws Error naming `fileName` and the line when `text` is not a well-formed export.
std::vector<RegistryKey> ParseRegistryExport(std::string_view text, const std::string& fileName);

std::string WriteRegistryExport(const std::vector<RegistryKey>& keys);

// Registry names compare without regard to the case of A-Z.
bool SameRegistryName(std::string_view a, std::string_view b);

}  // namespace platform
