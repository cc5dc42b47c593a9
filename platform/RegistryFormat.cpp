#include "RegistryFormat.h"

#include "Error.h"

#include <cstdio>

namespace platform {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Hex data is wrapped as the registry editor does, so long values stay readable.
constexpr std::size_t kWrapColumn = 77;

unsigned char Upper(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 32) : u;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string_view TrimLeft(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

class Parser {
public:
    Parser(std::string_view text, const std::string& fileName) : m_text(text), m_fileName(fileName)
    {
    }

    std::vector<RegistryKey> Parse()
    {
        std::string_view line;
        if (!NextLine(line)) {
            m_line = 1;
            Fail("not a registry export file (the header line is missing)");
        }
        if (line.substr(0, kBom.size()) == kBom)
            line.remove_prefix(kBom.size());
        if (TrimRight(line) != kHeader)
            Fail("not a registry export file (the header line is missing)");

        std::size_t key = 0;  // index + 1 of the current key; 0 before the first
        while (NextLine(line)) {
            line = TrimRight(line);
            if (line.empty())
                continue;
            if (line.front() == '[')
                key = KeyIndex(ParseKeyLine(line)) + 1;
            else if (line.front() == '"' || line.front() == '@') {
                if (!key)
                    Fail("a value stands before the first key");
                AddValue(m_keys[key - 1], ParseValueLine(line));
            } else
                Fail("not a key or value line");
        }
        return std::move(m_keys);
    }

private:
    bool NextLine(std::string_view& line)
    {
        if (m_at >= m_text.size())
            return false;
        std::size_t end = m_text.find('\n', m_at);
        if (end == std::string_view::npos)
            end = m_text.size();
        line = m_text.substr(m_at, end - m_at);
        m_at = end + 1;
        ++m_line;
        return true;
    }

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw Error("Malformed registry file " + m_fileName + ", line " + std::to_string(m_line)
                    + ": " + what);
    }

    std::string ParseKeyLine(std::string_view line)
    {
        if (line.back() != ']')
            Fail("a key line must end with ]");
        std::string_view inner = line.substr(1, line.size() - 2);
        if (!inner.empty() && inner.front() == '-')
            Fail("a key deletion is not part of an export");
        const std::size_t cut = inner.find('\\');
        if (!SameRegistryName(inner.substr(0, cut), kRoot))
            Fail("only keys of HKEY_CURRENT_USER belong here");
        if (cut == std::string_view::npos)
            return {};
        const std::string_view path = inner.substr(cut + 1);
        if (path.empty() || path.front() == '\\' || path.back() == '\\'
            || path.find("\\\\") != std::string_view::npos)
            Fail("a key name has an empty part");
        return std::string(path);
    }

    // A key listed twice gathers the values of both places, as on import.
    std::size_t KeyIndex(const std::string& path)
    {
        for (std::size_t i = 0; i < m_keys.size(); ++i)
            if (SameRegistryName(m_keys[i].path, path))
                return i;
        m_keys.push_back({path, {}});
        return m_keys.size() - 1;
    }

    static void AddValue(RegistryKey& key, RegistryValue value)
    {
        for (RegistryValue& existing : key.values)
            if (SameRegistryName(existing.name, value.name)) {
                existing = std::move(value);  // a later line wins, as on import
                return;
            }
        key.values.push_back(std::move(value));
    }

    // A quoted text with \\ and \" escapes; `rest` is left after the closing quote.
    std::string ParseQuoted(std::string_view& rest)
    {
        std::string text;
        std::size_t i = 1;
        for (; i < rest.size() && rest[i] != '"'; ++i) {
            if (rest[i] == '\\') {
                if (i + 1 >= rest.size() || (rest[i + 1] != '\\' && rest[i + 1] != '"'))
                    Fail("a backslash in quotes must escape \\ or \"");
                ++i;
            }
            text += rest[i];
        }
        if (i >= rest.size())
            Fail("a quoted text is not closed");
        rest.remove_prefix(i + 1);
        return text;
    }

    RegistryValue ParseValueLine(std::string_view line)
    {
        RegistryValue value;
        std::string_view rest = line;
        if (rest.front() == '@')
            rest.remove_prefix(1);
        else
            value.name = ParseQuoted(rest);
        if (rest.empty() || rest.front() != '=')
            Fail("a value name must be followed by =");
        rest.remove_prefix(1);

        if (!rest.empty() && rest.front() == '"') {
            value.data = ParseQuoted(rest);
            if (!rest.empty())
                Fail("text follows the closing quote");
            return value;
        }
        value.quoted = false;
        if (rest.substr(0, 6) == "dword:") {
            const std::string_view digits = rest.substr(6);
            if (digits.empty() || digits.size() > 8)
                Fail("a dword needs one to eight hex digits");
            std::uint32_t number = 0;
            for (char c : digits) {
                if (HexDigit(c) < 0)
                    Fail("a dword needs one to eight hex digits");
                number = number * 16 + static_cast<std::uint32_t>(HexDigit(c));
            }
            value.type = RegDword;
            for (int i = 0; i < 4; ++i)
                value.data += static_cast<char>((number >> (8 * i)) & 0xFF);
            return value;
        }
        if (rest.substr(0, 4) == "hex:") {
            value.type = RegBinary;
            rest.remove_prefix(4);
        } else if (rest.substr(0, 4) == "hex(") {
            const std::size_t close = rest.find("):");
            if (close == std::string_view::npos || close == 4 || close > 12)
                Fail("a hex kind must read hex(n):");
            std::uint32_t type = 0;
            for (char c : rest.substr(4, close - 4)) {
                if (HexDigit(c) < 0)
                    Fail("a hex kind must read hex(n):");
                type = type * 16 + static_cast<std::uint32_t>(HexDigit(c));
            }
            value.type = type;
            rest.remove_prefix(close + 2);
        } else
            Fail("unknown value data");

        std::string hex(rest);
        while (!hex.empty() && hex.back() == '\\') {  // continued on the next line
            hex.pop_back();
            std::string_view next;
            if (!NextLine(next))
                Fail("a continued hex value ends the file");
            hex += TrimLeft(TrimRight(next));
        }
        value.data = ParseBytes(hex);
        return value;
    }

    std::string ParseBytes(std::string_view hex)
    {
        std::string bytes;
        if (TrimLeft(hex).empty())
            return bytes;
        std::size_t at = 0;
        for (;;) {
            std::size_t end = hex.find(',', at);
            const std::string_view token =
                TrimLeft(TrimRight(hex.substr(at, end == std::string_view::npos ? end : end - at)));
            if (token.empty() || token.size() > 2 || HexDigit(token[0]) < 0
                || (token.size() == 2 && HexDigit(token[1]) < 0))
                Fail("hex data must be bytes of two hex digits separated by commas");
            int byte = HexDigit(token[0]);
            if (token.size() == 2)
                byte = byte * 16 + HexDigit(token[1]);
            bytes += static_cast<char>(byte);
            if (end == std::string_view::npos)
                return bytes;
            at = end + 1;
        }
    }

    std::string_view m_text;
    const std::string& m_fileName;
    std::size_t m_at = 0;
    std::size_t m_line = 0;
    std::vector<RegistryKey> m_keys;
};

void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

void AppendValue(std::string& out, const RegistryValue& value)
{
    const std::size_t lineStart = out.size();
    if (value.name.empty())
        out += '@';
    else
        AppendQuoted(out, value.name);
    out += '=';
    if (value.quoted) {
        AppendQuoted(out, value.data);
        out += '\n';
        return;
    }
    char buffer[16];
    if (value.type == RegDword && value.data.size() == 4) {
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = number * 256 + static_cast<unsigned char>(value.data[static_cast<std::size_t>(i)]);
        std::snprintf(buffer, sizeof buffer, "dword:%08x", number);
        out += buffer;
        out += '\n';
        return;
    }
    if (value.type == RegBinary)
        out += "hex:";
    else {
        std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
        out += buffer;
    }
    std::size_t column = out.size() - lineStart;
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        if (column > kWrapColumn) {
            out += "\\\n  ";
            column = 2;
        }
        std::snprintf(buffer, sizeof buffer, "%02x", static_cast<unsigned char>(value.data[i]));
        out += buffer;
        column += 2;
        if (i + 1 < value.data.size()) {
            out += ',';
            ++column;
        }
    }
    out += '\n';
}

}  // namespace

bool SameRegistryName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

std::vector<RegistryKey> ParseRegistryExport(std::string_view text, const std::string& fileName)
{
    return Parser(text, fileName).Parse();
}

std::string WriteRegistryExport(const std::vector<RegistryKey>& keys)
{
    std::string out(kHeader);
    out += "\n\n";
    for (const RegistryKey& key : keys) {
        out += '[';
        out += kRoot;
        if (!key.path.empty()) {
            out += '\\';
            out += key.path;
        }
        out += "]\n";
        for (const RegistryValue& value : key.values)
            AppendValue(out, value);
        out += '\n';
    }
    return out;
}

}  // namespace platform
