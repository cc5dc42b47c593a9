#pragma once
// The maker's general-purpose module: program folder, file version, Medisoft's current
// practice, a flag under the maker's registry key, text cleaning and path rewriting.
#include <string>

namespace platform {
class Dialogs;
}

namespace Tellwick {

// Text and paths. Texts are bytes; letters are A-Z and a-z only, whatever the locale.
std::string ExtractFolder(const std::string& Path);
std::string GetAppFolder();
std::string CleanText(const std::string& Text, bool KeepBlanks);
std::string ToForwardSlashes(const std::string& Path);
std::string NormalizeDataPath(const std::string& Path);

// Version strings of a program file, block "040904E4". The two messages go to `dialogs`.
std::string FileVersionOf(const std::string& FileName, platform::Dialogs& dialogs);
std::string ReadFileVersion(const std::string& FileName, platform::Dialogs& dialogs);
void ReadVersionStrings(const std::string& FileName, std::string& FileVersionText,
                        std::string& ProductVersionText, platform::Dialogs& dialogs);

// The current user's registry.
std::string GetMedisoftCurrentPractice();
void WriteRegBool(const std::string& SubKey, const std::string& ValueName, bool Value);

}  // namespace Tellwick
