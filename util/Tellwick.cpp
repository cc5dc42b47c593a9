#include "Tellwick.h"

#include "Dialogs.h"
#include "Paths.h"
#include "Registry.h"
#include "VersionResource.h"

#include <vector>

namespace Tellwick {
namespace {

// Byte values, the same in every locale: bytes above 127 are never letters.
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }

const char kVersionBlock[] = "StringFileInfo\\040904E4\\";

}  // namespace

std::string ExtractFolder(const std::string& Path)
{
    const std::size_t cut = Path.find_last_of("\\:");
    const std::string name = cut == std::string::npos ? Path : Path.substr(cut + 1);
    if (name.empty())
        return {};
    // The folder ends where the file name first occurs, which is earlier than the last
    // component when the name also appears inside the folder part.
    return Path.substr(0, Path.find(name));
}

// The folder that holds the program file. A program file here has no extension, so its name
// often names its folder too (/opt/corvaneqv/corvaneqv); cutting at the name's first
// occurrence would then give a folder further up.
std::string GetAppFolder()
{
    const std::string program = platform::ProgramFilePath();
    const std::size_t cut = program.find_last_of('\\');
    return cut == std::string::npos ? std::string() : program.substr(0, cut + 1);
}

std::string CleanText(const std::string& Text, bool KeepBlanks)
{
    std::string result;
    result.reserve(Text.size());
    for (const char ch : Text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsDigit(c) || IsUpper(c) || IsLower(c) || (KeepBlanks && c == ' '))
            result += ch;
    }
    if (KeepBlanks) {
        const std::size_t first = result.find_first_not_of(' ');
        if (first == std::string::npos)
            return {};
        result = result.substr(first, result.find_last_not_of(' ') - first + 1);
    }
    return result;
}

std::string ToForwardSlashes(const std::string& Path)
{
    std::string result = Path;
    for (char& c : result)
        if (c == '\\')
            c = '/';
    return result;
}

std::string NormalizeDataPath(const std::string& Path)
{
    std::string result = Path;
    if (!result.empty() && result.back() != '\\')
        result += '\\';
    for (char& ch : result)
        if (IsLower(static_cast<unsigned char>(ch)))
            ch = static_cast<char>(ch - 32);
    return result;
}

std::string FileVersionOf(const std::string& FileName, platform::Dialogs& dialogs)
{
    return ReadFileVersion(FileName, dialogs);
}

std::string ReadFileVersion(const std::string& FileName, platform::Dialogs& dialogs)
{
    std::string fileVersion;
    std::string productVersion;
    ReadVersionStrings(FileName, fileVersion, productVersion, dialogs);
    return fileVersion;
}

void ReadVersionStrings(const std::string& FileName, std::string& FileVersionText,
                        std::string& ProductVersionText, platform::Dialogs& dialogs)
{
    try {
        if (!platform::FileExists(FileName)) {
            dialogs.ShowMessage("Unable to find " + FileName);
            return;
        }
        const std::size_t size = platform::VersionInfoSize(FileName);
        if (size == 0) {
            FileVersionText.clear();
            ProductVersionText.clear();
            return;
        }
        std::vector<char> buffer(size, '\0');
        platform::ReadVersionInfo(FileName, buffer.data(), buffer.size());
        // A version text ends at its terminating zero; anything stored after it is not part of it.
        std::string value;
        if (platform::QueryVersionValue(buffer.data(), buffer.size(),
                                        std::string(kVersionBlock) + "FileVersion", value))
            FileVersionText = value.c_str();
        if (platform::QueryVersionValue(buffer.data(), buffer.size(),
                                        std::string(kVersionBlock) + "ProductVersion", value))
            ProductVersionText = value.c_str();
    } catch (...) {
        dialogs.ShowMessage("Error, attempting to get file version.");
    }
}

std::string GetMedisoftCurrentPractice()
{
    const platform::Registry registry("Software");
    return registry.ReadString("Medisoft", "Current Practice").value_or(std::string());
}

void WriteRegBool(const std::string& SubKey, const std::string& ValueName, bool Value)
{
    platform::Registry registry("Software");
    const std::string key = "Dunmore\\" + SubKey;
    registry.CreateKey(key);
    registry.WriteString(key, ValueName, Value ? "1" : "0");
}

}  // namespace Tellwick
