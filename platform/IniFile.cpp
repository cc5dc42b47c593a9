#include "IniFile.h"

#include <QString>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>

#include "NativeFile.h"
#include "Paths.h"

namespace platform {
namespace {

// The blanks the private-profile functions skip around names and values (Ctrl-Z included, as
// old editors left it at the end of a file).
bool IsProfileSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\x1a';
}

std::string_view TrimSpaces(std::string_view text)
{
    while (!text.empty() && IsProfileSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsProfileSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char FoldAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names match without regard to case; beyond ASCII the letters are folded as Unicode.
bool SameName(std::string_view a, std::string_view b)
{
    if (IsAscii(a) && IsAscii(b)) {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (FoldAscii(a[i]) != FoldAscii(b[i]))
                return false;
        return true;
    }
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

// Cuts a text to at most `limit` bytes without splitting a UTF-8 character.
void CutTo(std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

std::string WithoutControls(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F)
            kept.push_back(c);
    }
    return kept;
}

// One line of the file: where its text lies (without the line break) and where the next begins.
struct Line {
    size_t begin;
    size_t end;
    size_t next;
};

// Walks the lines of an INI text and finds a section and a key in it, as the private-profile
// functions see them: a line whose first non-blank is "[" and that holds a "]" opens a section
// named by what lies between the "[" and the last "]"; a line starting with ";" is a comment;
// any other non-blank line is a key, named by what stands before its "=" (or the whole line).
class Locator {
public:
    explicit Locator(std::string_view text) : m_text(text) {}

    bool sectionFound = false;
    size_t sectionHeaderNext = 0;  // start of the line after the section's header
    std::optional<Line> lastKeyLine;  // last key line of the section found
    std::optional<Line> keyLine;      // the key's line
    std::string_view keyName;         // as spelled in the file
    std::optional<std::string_view> keyValue;  // absent for a key line without "="

    void Find(std::string_view section, std::string_view key)
    {
        bool inSection = false;
        size_t at = 0;
        while (at < m_text.size()) {
            const size_t newline = m_text.find('\n', at);
            Line line{at, newline == std::string_view::npos ? m_text.size() : newline,
                      newline == std::string_view::npos ? m_text.size() : newline + 1};
            if (line.end > line.begin && m_text[line.end - 1] == '\r')
                --line.end;
            at = line.next;

            const std::string_view content = TrimSpaces(m_text.substr(line.begin, line.end - line.begin));
            if (content.empty() || content.front() == ';')
                continue;
            if (content.front() == '[') {
                const size_t close = content.rfind(']');
                if (close != std::string_view::npos) {
                    if (inSection)
                        return;  // the first section of the name is the one used
                    inSection = SameName(content.substr(1, close - 1), section);
                    if (inSection) {
                        sectionFound = true;
                        sectionHeaderNext = line.next;
                    }
                    continue;
                }
            }
            if (!inSection)
                continue;
            lastKeyLine = line;
            const size_t equals = content.find('=');
            const std::string_view name = TrimSpaces(content.substr(0, equals));
            if (!keyLine && SameName(name, key)) {
                keyLine = line;
                keyName = name;
                if (equals != std::string_view::npos)
                    keyValue = TrimSpaces(content.substr(equals + 1));
                return;
            }
        }
    }

private:
    std::string_view m_text;
};

// Writing through a symbolic link keeps the link and replaces its target.
std::string WithoutLink(std::string path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* target = ::realpath(path.c_str(), nullptr)) {
            path = target;
            std::free(target);
        }
    }
    return path;
}

// The line break of the file: that of its first line, else CR LF as INI files have it.
std::string_view LineBreakOf(std::string_view text)
{
    const size_t newline = text.find('\n');
    if (newline != std::string_view::npos && (newline == 0 || text[newline - 1] != '\r'))
        return "\n";
    return "\r\n";
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::string_view fileName,
                                    std::size_t bufferSize)
{
    if (bufferSize == 0)
        return {};
    std::string result;
    bool found = false;
    if (const NativeFileRead file = ReadNativeFile(NativePath(fileName));
        file.failure == NativeFileRead::Failure::None) {
        Locator locator(file.content);
        locator.Find(TrimSpaces(section), TrimSpaces(key));
        if (locator.keyValue) {
            std::string_view value = *locator.keyValue;
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            result.assign(value);
            found = true;
        }
    }
    if (!found) {
        while (!defaultValue.empty() && defaultValue.back() == ' ')
            defaultValue.remove_suffix(1);
        result.assign(defaultValue);
    }
    CutTo(result, bufferSize - 1);
    return result;
}

namespace {

// Puts one key into the file's text as the private-profile functions write it.
void SetKey(std::string& content, const std::string& section, std::string_view key, std::string_view value)
{
    const std::string cleanKey(TrimSpaces(WithoutControls(key)));
    const std::string cleanValue = WithoutControls(value);

    Locator locator(content);
    locator.Find(section, cleanKey);
    const std::string_view lineBreak = LineBreakOf(content);

    if (locator.keyLine) {
        const Line& line = *locator.keyLine;
        std::string replacement(locator.keyName);
        replacement += '=';
        replacement += cleanValue;
        content.replace(line.begin, line.end - line.begin, replacement);
    } else if (locator.sectionFound) {
        // After the section's last key, or right below its header when it has none.
        size_t at = locator.lastKeyLine ? locator.lastKeyLine->next : locator.sectionHeaderNext;
        std::string insertion;
        if (at > 0 && content[at - 1] != '\n')
            insertion += lineBreak;  // the line before ends the file without a break
        insertion += cleanKey;
        insertion += '=';
        insertion += cleanValue;
        insertion += lineBreak;
        content.insert(at, insertion);
    } else {
        if (!content.empty() && content.back() != '\n')
            content += lineBreak;
        content += '[';
        content += section;
        content += ']';
        content += lineBreak;
        content += cleanKey;
        content += '=';
        content += cleanValue;
        content += lineBreak;
    }
}

}  // namespace

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               std::string_view fileName)
{
    return WritePrivateProfileStrings(section, {ProfileEntry{std::string(key), std::string(value)}}, fileName);
}

bool WritePrivateProfileStrings(std::string_view section, const std::vector<ProfileEntry>& entries,
                                std::string_view fileName)
{
    if (entries.empty())
        return true;
    const std::string cleanSection(TrimSpaces(WithoutControls(section)));
    const std::string path = NativePath(fileName);

    NativeFileRead file = ReadNativeFile(path);
    const bool missing = file.failure == NativeFileRead::Failure::Open && file.error == ENOENT;
    if (file.failure != NativeFileRead::Failure::None && !missing)
        return false;  // never replace a file that could not be read
    std::string content = std::move(file.content);
    for (const ProfileEntry& entry : entries)
        SetKey(content, cleanSection, entry.key, entry.value);
    // 0666 lets the umask decide a new file's mode, as for any file the program creates; a mode
    // the file system refuses to carry over is no reason to lose the change.
    return ReplaceFileAtomically(WithoutLink(path), content, 0666, KeepMode::BestEffort);
}

}  // namespace platform
