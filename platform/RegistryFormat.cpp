/*
 * Reads and writes the registry export text that holds HKEY_CURRENT_USER keys. ParseRegistryExport
 * finds the encoding from the file's leading mark, converting UTF-16LE text to UTF-8 first. A
 * Parser then walks the text line by line, building keys and their values and attaching each
 * comment line to a key, a value or the end of the file. WriteRegistryExport goes the other way:
 * it emits the header, keys, values and comments with "\n" breaks, then swaps in the recorded line
 * break and encoding, so a parse followed by a write keeps a file's encoding, line breaks and
 * comments. Names match ignoring ASCII case, through SameRegistryName and FoldedName.
 */
#include "RegistryFormat.h"

#include "Error.h"
#include "Utf16Text.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace platform {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRoot = "HKEY_CURRENT_USER";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
// Hex data is wrapped as the registry editor does, so long values stay readable.
constexpr std::size_t kWrapColumn = 77;
constexpr char kHexDigits[] = "0123456789abcdef";

// Folds only ASCII letters, so 'k' (107) becomes 'K' (75). Bytes of 128 and above, such as the
// parts of UTF-8 sequences, pass through unchanged, so non-ASCII letters that differ in case stay
// distinct names.
unsigned char Upper(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 32) : u;
}

// The form under which names that the registry takes for the same are equal.
std::string FoldedName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = static_cast<char>(Upper(c));
    return folded;
}

// Every parse error goes through here, so each one reads "Malformed registry file <name>, line
// <n>: <what>".
[[noreturn]] void FailAt(const std::string& fileName, std::size_t line, const std::string& what)
{
    throw Error("Malformed registry file " + fileName + ", line " + std::to_string(line) + ": " + what);
}

void MoveComments(RegistryComments& from, RegistryComments& to)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
}

// Returns -1 for a character that is not a hex digit; every caller checks for this before using
// the value.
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
    // Stripping '\r' as well lets CRLF lines compare and parse like LF lines.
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
    // m_fileName is held by reference, so the name passed in must outlive the Parser;
    // ParseRegistryExport uses each Parser only within its own call.
    Parser(std::string_view text, const std::string& fileName) : m_text(text), m_fileName(fileName)
    {
        // Room for a key on every line, so the index never grows while reading.
        m_keyIndex.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    }

    // A comment belongs with the key or value line below it, or, when a blank line follows it
    // straight after a key's lines, with that key's end.
    RegistryExport Parse()
    {
        RegistryExport file;
        std::string_view line;
        if (!NextLine(line)) {
            m_line = 1;
            Fail("not a registry export file (the header line is missing)");
        }
        // The header's line ending sets the break used for the whole file on writing; without '\r'
        // the export's default stays.
        if (!line.empty() && line.back() == '\r')
            file.lineBreak = "\r\n";
        if (TrimRight(line) != kHeader)
            Fail("not a registry export file (the header line is missing)");

        std::size_t key = 0;  // index + 1 of the current key; 0 before the first
        // True once a blank line has followed the last key or value line; it decides where pending
        // comments land.
        bool blankSinceKeyLines = false;
        RegistryComments comments;
        while (NextLine(line)) {
            // Only a ';' in the first column starts a comment. Its text is kept as it stands,
            // minus any '\r', so writing the file reproduces it.
            if (!line.empty() && line.front() == ';') {
                comments.emplace_back(line.substr(0, line.size() - (line.back() == '\r' ? 1 : 0)));
                continue;
            }
            line = TrimRight(line);
            if (line.empty()) {
                // Only the first blank after a key's lines moves pending comments into that key's
                // commentsAfter. For "[A]", "; x", "", the comment "; x" ends up in A. A comment
                // between two blank lines stays pending and becomes commentsBefore of the next key
                // or value.
                if (key && !blankSinceKeyLines)
                    MoveComments(comments, m_keys[key - 1].commentsAfter);
                blankSinceKeyLines = true;
                continue;
            }
            blankSinceKeyLines = false;
            if (line.front() == '[') {
                // A key that is listed again gets its earlier index back, so its values merge.
                // `key` holds index + 1.
                key = KeyIndex(ParseKeyLine(line)) + 1;
                MoveComments(comments, m_keys[key - 1].commentsBefore);
            } else if (line.front() == '"' || line.front() == '@') {
                if (!key)
                    Fail("a value stands before the first key");
                RegistryValue value = ParseValueLine(line);
                MoveComments(comments, value.commentsBefore);
                AddValue(key - 1, std::move(value));
            } else
                Fail("not a key or value line");
        }
        // Trailing comments go to the last key when no blank line separates them from it;
        // otherwise, or when the file has no key, they become closingComments.
        MoveComments(comments, key && !blankSinceKeyLines ? m_keys[key - 1].commentsAfter : file.closingComments);
        file.keys = std::move(m_keys);
        return file;
    }

private:
    // Splits on '\n' only and leaves any '\r' on the line. When the text ends with '\n', m_at
    // passes the end, so no empty last line is produced. m_line numbers the line just returned.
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

    [[noreturn]] void Fail(const std::string& what) const { FailAt(m_fileName, m_line, what); }

    // Takes a trimmed line that starts with '['. Returns the path below the root, such as
    // "Software\A" for "[HKEY_CURRENT_USER\Software\A]", or "" for the root key itself. The root
    // name matches in any case.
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
        // Rejects a leading, trailing or doubled backslash, so every part of a stored path is
        // non-empty.
        if (path.empty() || path.front() == '\\' || path.back() == '\\'
            || path.find("\\\\") != std::string_view::npos)
            Fail("a key name has an empty part");
        return std::string(path);
    }

    // A key listed twice gathers the values of both places, as on import.
    std::size_t KeyIndex(const std::string& path)
    {
        // Inserts only when the folded name is new; it is mapped to m_keys.size(), the position
        // that the push_back below then fills.
        const auto [place, added] = m_keyIndex.try_emplace(FoldedName(path), m_keys.size());
        if (added)
            m_keys.push_back({path, {}, {}, {}});
        return place->second;
    }

    // A later line for the same name wins, in the place of the first, as on import.
    void AddValue(std::size_t key, RegistryValue value)
    {
        std::vector<RegistryValue>& values = m_keys[key].values;
        const std::size_t at = ValuePlace(key, value.name);
        if (at == values.size()) {
            values.push_back(std::move(value));
            return;
        }
        RegistryValue& existing = values[at];
        // Keeps the comments of both lines on the surviving value: the first line's comments
        // first, then the later line's.
        MoveComments(value.commentsBefore, existing.commentsBefore);
        value.commentsBefore = std::move(existing.commentsBefore);
        existing = std::move(value);
    }

    // Where the key holds a value of that name, else its number of values. Most keys hold a few
    // values and are searched; one with many gets an index, so reading stays in line with size.
    std::size_t ValuePlace(std::size_t key, std::string_view name)
    {
        const std::vector<RegistryValue>& values = m_keys[key].values;
        // Up to kFewValues values, a linear search is used. Past that, the index is built once
        // from all the key's values and then kept in step.
        if (values.size() <= kFewValues) {
            for (std::size_t i = 0; i < values.size(); ++i)
                if (SameRegistryName(values[i].name, name))
                    return i;
            return values.size();
        }
        std::unordered_map<std::string, std::size_t>& index = m_valueIndex[key];
        if (index.empty())
            for (std::size_t i = 0; i < values.size(); ++i)
                index.emplace(FoldedName(values[i].name), i);
        // For a new name, try_emplace records values.size(), which is exactly where AddValue's
        // push_back places the value; this keeps the index correct.
        return index.try_emplace(FoldedName(name), values.size()).first->second;
    }

    // A quoted text with \\ and \" escapes; `rest` is left after the closing quote.
    std::string ParseQuoted(std::string_view& rest)
    {
        // rest[0] is the opening quote, so the search starts at 1. For `"x\"y"=…` this returns
        // `x"y` and leaves rest at `=…`.
        std::string text;
        for (std::size_t at = 1;;) {
            const std::size_t stop = rest.find_first_of("\\\"", at);
            if (stop == std::string_view::npos)
                Fail("a quoted text is not closed");
            text.append(rest.substr(at, stop - at));
            if (rest[stop] == '"') {
                rest.remove_prefix(stop + 1);
                return text;
            }
            if (stop + 1 >= rest.size() || (rest[stop + 1] != '\\' && rest[stop + 1] != '"'))
                Fail("a backslash in quotes must escape \\ or \"");
            text += rest[stop + 1];
            at = stop + 2;
        }
    }

    RegistryValue ParseValueLine(std::string_view line)
    {
        RegistryValue value;
        std::string_view rest = line;
        // '@' names the default value, whose name is empty; AppendValue writes any empty name back
        // as '@'.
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
        // One to eight hex digits, so the number fits in 32 bits. "dword:0000012c" gives 300,
        // stored low byte first as 2c 01 00 00.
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
            // close == 4 means empty parentheses and close > 12 means more than eight digits, so
            // "hex(b):" gives type 11.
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
        // Continuation lines are read raw and trimmed on both sides, skipping the comment check. A
        // value that would end the file fails there, and m_line then names the last line read.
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
        // "hex:" with nothing after it gives empty data rather than an error.
        if (TrimLeft(hex).empty())
            return bytes;
        std::size_t at = 0;
        for (;;) {
            std::size_t end = hex.find(',', at);
            const std::string_view token =
                TrimLeft(TrimRight(hex.substr(at, end == std::string_view::npos ? end : end - at)));
            // Each comma-separated token is one or two hex digits with optional blanks around it,
            // so "a" gives 10. An empty token, as in ",," or a trailing comma, fails.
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
    // Looking names up by their folded form keeps reading in line with the file's size.
    std::unordered_map<std::string, std::size_t> m_keyIndex;
    static constexpr std::size_t kFewValues = 16;
    std::unordered_map<std::size_t, std::unordered_map<std::string, std::size_t>> m_valueIndex;
};

// Always writes '\n'; WithLineBreaks converts the breaks afterwards.
void AppendComments(std::string& out, const RegistryComments& comments)
{
    for (const std::string& comment : comments) {
        out += comment;
        out += '\n';
    }
}

// Replaces every '\n', including those ending comment lines; since the parser stripped '\r' from
// comments, a CRLF file comes back with CRLF throughout.
std::string WithLineBreaks(std::string text, std::string_view lineBreak)
{
    if (lineBreak == "\n")
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += lineBreak;
        else
            out += c;
    }
    return out;
}

// The inverse of ParseQuoted: it escapes each backslash and quote, so a\b is written as "a\\b".
void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    std::size_t at = 0;
    for (std::size_t stop; (stop = text.find_first_of("\\\"", at)) != std::string_view::npos; at = stop + 1) {
        out.append(text.substr(at, stop - at));
        out += '\\';
        out += text[stop];
    }
    out.append(text.substr(at));
    out += '"';
}

void AppendValue(std::string& out, const RegistryValue& value)
{
    // Columns count from the start of this value's line, so a long name brings the first wrap
    // sooner.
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
    // Only 4-byte DWORD data is written as "dword:". Data of any other size falls through to the
    // hex(n) form, so no byte is lost.
    if (value.type == RegDword && value.data.size() == 4) {
        std::uint32_t number = 0;
        // Rebuilds the number from little-endian bytes: 2c 01 00 00 gives 0x12c, written as
        // "dword:0000012c".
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
        // Once the column passes kWrapColumn, a backslash, newline and two-space indent are
        // written before the next byte. The comma stays before the backslash, so ParseValueLine
        // joins "…,ab," and "cd" back into valid bytes.
        if (column > kWrapColumn) {
            out += "\\\n  ";
            column = 2;
        }
        const auto byte = static_cast<unsigned char>(value.data[i]);
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0xF];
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
    // Names of different length can never match; otherwise the bytes are compared with ASCII
    // letters folded.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

RegistryExport ParseRegistryExport(std::string_view bytes, const std::string& fileName)
{
    // An empty file is an empty export needing no header, unlike a file that holds only a byte
    // order mark.
    if (bytes.empty())
        return {};
    if (bytes.substr(0, kUtf16LeBom.size()) == kUtf16LeBom) {
        const Utf16LeDecoded decoded = Utf8FromUtf16Le(bytes.substr(kUtf16LeBom.size()));
        if (!decoded.complete)
            FailAt(fileName, 1 + std::count(decoded.text.begin(), decoded.text.end(), '\n'),
                   "a character is cut short or half of a surrogate pair (UTF-16)");
        RegistryExport file = Parser(decoded.text, fileName).Parse();
        file.encoding = RegistryEncoding::Utf16Le;
        return file;
    }
    const bool marked = bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom;
    if (marked)
        bytes.remove_prefix(kUtf8Bom.size());
    RegistryExport file = Parser(bytes, fileName).Parse();
    file.encoding = marked ? RegistryEncoding::Utf8WithBom : RegistryEncoding::Utf8;
    return file;
}

std::optional<std::string> WriteRegistryExport(const RegistryExport& file)
{
    // The header is followed by a blank line, and each key's block below also ends with one.
    // Comments written straight after a key's values therefore parse back into its commentsAfter.
    std::string out(kHeader);
    out += "\n\n";
    for (const RegistryKey& key : file.keys) {
        AppendComments(out, key.commentsBefore);
        out += '[';
        out += kRoot;
        // An empty path is the root key itself, written as [HKEY_CURRENT_USER].
        if (!key.path.empty()) {
            out += '\\';
            out += key.path;
        }
        out += "]\n";
        for (const RegistryValue& value : key.values) {
            AppendComments(out, value.commentsBefore);
            AppendValue(out, value);
        }
        AppendComments(out, key.commentsAfter);
        out += '\n';
    }
    AppendComments(out, file.closingComments);
    out = WithLineBreaks(std::move(out), file.lineBreak);

    switch (file.encoding) {
    case RegistryEncoding::Utf8:
        return out;
    case RegistryEncoding::Utf8WithBom:
        return std::string(kUtf8Bom) + out;
    case RegistryEncoding::Utf16Le:
        // Conversion to UTF-16 can fail; the empty result then tells the caller that nothing can
        // be written.
        if (std::optional<std::string> units = Utf16LeFromUtf8(out))
            return std::string(kUtf16LeBom) + *units;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace platform
