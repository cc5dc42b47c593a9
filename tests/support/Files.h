#pragma once
// Whole files as bytes, for tests that set up a file on disk or check what was written there.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace testsupport {

// The file's bytes, or nothing when it cannot be opened (so a missing file shows as missing).
inline std::optional<std::string> ReadFileIfPresent(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The file's bytes; an empty text when it cannot be opened.
inline std::string ReadFile(const std::string& path)
{
    return ReadFileIfPresent(path).value_or(std::string());
}

// Replaces the file with exactly these bytes.
inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace testsupport
