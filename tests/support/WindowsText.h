#pragma once
// Paths written the way a Windows program gives them: backslashes, and in any letter case.
#include <string>

namespace testsupport {

inline std::string Backslashed(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Upper-cases a to z only; every other byte stays as it is.
inline std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return text;
}

}  // namespace testsupport
