#pragma once
// The version resource of a program file. On this platform it is the file's ELF package
// metadata note (section ".note.package", owner "FDO", type 0xcafe1a7e) whose JSON text holds
// {"stringFileInfo": {"040904E4": {"FileVersion": "...", "ProductVersion": "..."}}}.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Size in bytes of the file's version information; 0 when the file is not ELF, has no such
// note or cannot be read. Never throws for a bad file.
std::size_t VersionInfoSize(std::string_view windowsPath);

// Copies the version information into `buffer` (at most `size` bytes); false when it cannot.
bool ReadVersionInfo(std::string_view windowsPath, char* buffer, std::size_t size);

// Looks up a backslash-separated sub-block path such as "StringFileInfo\040904E4\FileVersion"
// (each part matched without regard to case) in version information read above. True and the
// value's text when the path names a text.
bool QueryVersionValue(const char* buffer, std::size_t size, std::string_view subBlock,
                       std::string& value);

}  // namespace platform
