// The RTF reader behind LoadRtf. It walks the bytes once, keeping a stack of group states,
// and writes text runs into the document with the character format of their group. It never
// recurses and always moves forward, so any input ends in time: unbalanced or truncated input
// yields the text read so far.
#include <QColor>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "RichText.h"

namespace platform {
namespace {

// Windows-1252 bytes 0x80..0x9F; the rest of the code page matches Latin-1. Unassigned bytes
// map to themselves, as Windows does.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only bytes 0x80..0x9F go through the table; any other byte becomes the code point of the same
// number.
QChar FromCp1252(unsigned char byte)
{
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kCp1252High[byte - 0x80]);
    return QChar(static_cast<char16_t>(byte));
}

// Destinations whose content is not part of the visible text.
bool IsSkippedDestination(std::string_view word)
{
    // Words are matched exactly and case-sensitively. An unlisted destination word is treated as
    // an ordinary control word, so its group's text is shown.
    static constexpr std::string_view kSkipped[] = {
        "stylesheet", "info", "pict", "object", "objdata", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "falt", "fldinst",
        "listtable", "listoverridetable", "rsidtbl", "revtbl", "themedata", "colorschememapping",
        "datastore", "latentstyles", "generator", "xmlnstbl", "mmathPr", "filetbl", "pgdsctbl",
        "pn", "shp", "shpinst", "nonshppict", "private", "annotation", "atnid", "atnauthor",
        "bkmkstart", "bkmkend", "xe", "tc", "template", "userprops", "docvar", "pgptbl"};
    return std::find(std::begin(kSkipped), std::end(kSkipped), word) != std::end(kSkipped);
}

// Keeps the read position, the current group's State and a stack of enclosing States. Characters
// collect in m_pending and are inserted as one run when the format is about to change, a paragraph
// ends or a group closes. Font and colour tables are filled as they are read and only looked up
// when a run is flushed.
class RtfReader {
public:
    // The cursor starts at the document's beginning, so the document should be empty, as LoadRtf
    // makes it.
    RtfReader(QTextDocument& document, std::string_view bytes) : m_bytes(bytes), m_cursor(&document) {}

    void Run()
    {
        // Each pass consumes at least one byte or sets m_done, so the loop ends on any input.
        while (m_at < m_bytes.size() && !m_done) {
            const unsigned char c = static_cast<unsigned char>(m_bytes[m_at]);
            if (c == '{') {
                ++m_at;
                OpenGroup();
            } else if (c == '}') {
                ++m_at;
                CloseGroup();
            } else if (c == '\\') {
                ReadControl();
            } else {
                ++m_at;
                if (c == '\r' || c == '\n')
                    continue;  // line ends in the file carry no meaning
                if (SkippingFallback())
                    continue;
                if (c == '\t')
                    Text(QChar(u'\t'));
                else if (c >= 0x20)
                    Text(FromCp1252(c));
            }
        }
        // Text still pending at the end of the input, truncated or not, is inserted with the
        // format in force.
        Flush();
    }

private:
    enum class Destination { Text, Skip, FontTable, ColorTable };
    // The formatting and destination of one group. Opening a group pushes a copy and closing
    // restores it, so any change made inside braces ends with them.
    struct State {
        Destination destination = Destination::Text;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        // The font size in half-points as \fs gives it, so 24 is 12 points.
        int halfPoints = 24;
        int font = -1;  // -1: the default font
        int color = 0;
        int unicodeSkip = 1;
    };

    void OpenGroup()
    {
        m_fallbackLeft = 0;
        // The first brace pushes nothing, so the stack holds only inner groups, and a close with
        // an empty stack ends the document.
        if (!m_started) {
            m_started = true;  // the document's own group
            return;
        }
        m_stack.push_back(m_state);
    }

    void CloseGroup()
    {
        m_fallbackLeft = 0;
        // The pending run is flushed before the state is restored, so it keeps the format of the
        // group it was written in.
        Flush();
        // A font entry may end at its brace without a ';', as in {\f0 Arial}; its name is
        // committed here.
        if (m_state.destination == Destination::FontTable)
            CommitFontName();
        if (m_stack.empty()) {
            m_done = true;  // the document's group is closed; anything after it is not RTF
            return;
        }
        m_state = m_stack.back();
        m_stack.pop_back();
    }

    bool SkippingFallback()
    {
        if (m_fallbackLeft == 0)
            return false;
        --m_fallbackLeft;
        return true;
    }

    void ReadControl()
    {
        ++m_at;  // the backslash
        // A lone backslash at the very end is dropped.
        if (m_at >= m_bytes.size())
            return;
        const char first = m_bytes[m_at];
        // A non-letter makes a one-character control symbol, such as \{ or \'.
        if (!IsLetter(first)) {
            ++m_at;
            ControlSymbol(first);
            return;
        }
        const size_t wordStart = m_at;
        while (m_at < m_bytes.size() && IsLetter(m_bytes[m_at]))
            ++m_at;
        const std::string_view word = m_bytes.substr(wordStart, m_at - wordStart);
        bool hasParam = false;
        long long param = 0;
        bool negative = false;
        // A minus counts only when a digit follows; otherwise the word has no parameter and the
        // '-' is read next as text.
        if (m_at + 1 < m_bytes.size() && m_bytes[m_at] == '-' && IsDigit(m_bytes[m_at + 1])) {
            negative = true;
            ++m_at;
        }
        while (m_at < m_bytes.size() && IsDigit(m_bytes[m_at])) {
            hasParam = true;
            // Capping at each digit keeps a long run of digits from overflowing: \fs99999999999
            // reads as INT_MAX, which \fs then limits to 3276.
            param = std::min<long long>(param * 10 + (m_bytes[m_at] - '0'), INT_MAX);
            ++m_at;
        }
        if (m_at < m_bytes.size() && m_bytes[m_at] == ' ')
            ++m_at;  // the delimiter belongs to the word
        const int value = static_cast<int>(negative ? -param : param);
        // \bin is handled before the fallback check, so its data is always stepped over; a count
        // past the end stops at the end.
        if (word == "bin") {
            // Binary data is skipped unread, whatever its bytes are.
            const size_t count = hasParam && value > 0 ? static_cast<size_t>(value) : 0;
            m_at += std::min(count, m_bytes.size() - m_at);
            return;
        }
        if (SkippingFallback())
            return;
        ControlWord(word, hasParam, value);
    }

    void ControlSymbol(char symbol)
    {
        if (symbol == '\'') {
            int byte = 0;
            int digits = 0;
            // Reads at most two hex digits, so \'e9 gives byte 0xE9. A non-hex character ends the
            // escape early.
            while (digits < 2 && m_at < m_bytes.size() && HexValue(m_bytes[m_at]) >= 0) {
                byte = byte * 16 + HexValue(m_bytes[m_at]);
                ++m_at;
                ++digits;
            }
            // The digits are consumed before the fallback check, so a skipped \'hh drops the whole
            // escape rather than leaving its digits as text.
            if (SkippingFallback() || digits == 0)
                return;
            Text(FromCp1252(static_cast<unsigned char>(byte)));
            return;
        }
        if (SkippingFallback())
            return;
        switch (symbol) {
        case '\\':
        case '{':
        case '}':
            Text(QChar(static_cast<char16_t>(symbol)));
            break;
        case '~':
            Text(QChar(u'\u00A0'));
            break;
        case '_':
            Text(QChar(u'-'));
            break;
        // \* makes the rest of the group a skipped destination, whatever word follows it.
        case '*':
            m_state.destination = Destination::Skip;
            break;
        // A backslash before a line end breaks the paragraph, as \par does.
        case '\r':
        case '\n':
            Paragraph();
            break;
        default:
            break;  // optional hyphen and the rarer symbols show nothing
        }
    }

    void ControlWord(std::string_view word, bool hasParam, int value)
    {
        // In a skipped group every word is ignored, including table words, so destinations nested
        // in it stay skipped.
        if (m_state.destination == Destination::Skip)
            return;
        if (word == "fonttbl") {
            Flush();
            m_state.destination = Destination::FontTable;
            m_fontName.clear();
            return;
        }
        if (word == "colortbl") {
            Flush();
            m_state.destination = Destination::ColorTable;
            ResetColorEntry();
            return;
        }
        if (IsSkippedDestination(word)) {
            Flush();
            m_state.destination = Destination::Skip;
            return;
        }
        // In the font table only \f acts: it commits the previous entry's name and numbers the
        // next; names arrive as text through Text.
        if (m_state.destination == Destination::FontTable) {
            if (word == "f") {
                CommitFontName();
                m_fontNumber = value;
            }
            return;
        }
        if (m_state.destination == Destination::ColorTable) {
            // \red, \green and \blue fill the entry being read, clamped to 0..255. The entry is
            // stored at the next ';'.
            int* component = word == "red" ? &m_red : word == "green" ? &m_green : word == "blue" ? &m_blue : nullptr;
            if (component) {
                *component = std::clamp(value, 0, 255);
                m_colorGiven = true;
            }
            return;
        }
        // A toggle with no parameter or a nonzero one switches on: \b and \b1 set bold, and \b0
        // clears it.
        const bool on = !hasParam || value != 0;
        // Row ends become paragraph breaks and cell ends become tabs, so a table shows as
        // tab-separated lines. An \fs with no positive parameter returns to 24 half-points.
        if (word == "par" || word == "sect" || word == "page" || word == "row")
            Paragraph();
        else if (word == "line")
            Text(QChar(QChar::LineSeparator));
        else if (word == "tab" || word == "cell")
            Text(QChar(u'\t'));
        else if (word == "u")
            Unicode(value);
        else if (word == "uc")
            m_state.unicodeSkip = std::max(0, value);
        else if (word == "b")
            SetFormat(m_state.bold, on);
        else if (word == "i")
            SetFormat(m_state.italic, on);
        else if (word == "ul")
            SetFormat(m_state.underline, on);
        else if (word == "ulnone")
            SetFormat(m_state.underline, false);
        else if (word == "fs")
            SetFormat(m_state.halfPoints, value > 0 ? std::min(value, 3276) : 24);
        else if (word == "f")
            SetFormat(m_state.font, value);
        else if (word == "cf")
            SetFormat(m_state.color, value);
        else if (word == "deff")
            m_defaultFont = value;
        else if (word == "plain")
            Plain();
        else if (word == "emdash")
            Text(QChar(u'\u2014'));
        else if (word == "endash")
            Text(QChar(u'\u2013'));
        else if (word == "bullet")
            Text(QChar(u'\u2022'));
        else if (word == "lquote")
            Text(QChar(u'\u2018'));
        else if (word == "rquote")
            Text(QChar(u'\u2019'));
        else if (word == "ldblquote")
            Text(QChar(u'\u201C'));
        else if (word == "rdblquote")
            Text(QChar(u'\u201D'));
        // Every other word (paragraph layout, document settings) is read and ignored.
    }

    // Flushes only when the value really changes, so a repeated \b or \fs with the same value
    // keeps one run.
    template <typename T>
    void SetFormat(T& field, T value)
    {
        if (field == value)
            return;
        Flush();
        field = value;
    }

    void Plain()
    {
        Flush();
        m_state.bold = m_state.italic = m_state.underline = false;
        m_state.halfPoints = 24;
        m_state.font = -1;
        m_state.color = 0;
    }

    void Unicode(int value)
    {
        // The parameter is a signed 16-bit number; code points above 32767 come negative.
        const int unit = value < 0 ? value + 65536 : value;
        if (unit >= 0 && unit <= 0xFFFF)
            Text(QChar(static_cast<char16_t>(unit)));
        // The fallback count is set even when the value was dropped, so the characters that follow
        // are skipped either way.
        m_fallbackLeft = m_state.unicodeSkip;
    }

    void Text(QChar c)
    {
        // Characters go by destination: table text builds font names and colour entries, skipped
        // groups drop it, and only text reaches the pending run.
        switch (m_state.destination) {
        case Destination::Text:
            break;
        case Destination::FontTable:
            if (c == u';')
                CommitFontName();
            else
                m_fontName += c;
            return;
        case Destination::ColorTable:
            if (c == u';') {
                // A ';' ends a colour entry. An entry with no components, like a table's leading
                // ';', is stored empty, so indexes stay aligned and \cf0 keeps the default colour.
                m_colors.push_back(m_colorGiven ? std::optional<QColor>(QColor(m_red, m_green, m_blue))
                                                : std::nullopt);
                ResetColorEntry();
            }
            return;
        case Destination::Skip:
            return;
        }
        const char16_t unit = c.unicode();
        // Characters the document reserves for its own structure, and control characters, are
        // not text.
        if (unit == 0xFDD0 || unit == 0xFDD1 || unit == 0xFFFC || unit == 0xFFFE || unit == 0xFFFF) {
            m_pending += QChar(QChar::ReplacementCharacter);
            return;
        }
        if (unit < 0x20 && unit != u'\t')
            return;
        if (unit == 0x2029) {
            Paragraph();
            return;
        }
        m_pending += c;
    }

    void Paragraph()
    {
        if (m_state.destination != Destination::Text)
            return;
        Flush();
        // The run is flushed first so it ends in the old block; insertBlock then starts the new
        // paragraph at the cursor.
        m_cursor.insertBlock();
    }

    void Flush()
    {
        if (m_pending.isEmpty())
            return;
        // Every format change flushes first, so the format in force now is that of each character
        // in the run.
        m_cursor.insertText(m_pending, CurrentFormat());
        m_pending.clear();
    }

    QTextCharFormat CurrentFormat() const
    {
        QTextCharFormat format;
        format.setFontWeight(m_state.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(m_state.italic);
        format.setFontUnderline(m_state.underline);
        format.setFontPointSize(m_state.halfPoints / 2.0);
        // A group with no \f uses the \deff font. A number missing from the table leaves the
        // family unset, so the document's default font applies.
        const auto font = m_fonts.find(m_state.font >= 0 ? m_state.font : m_defaultFont);
        if (font != m_fonts.end())
            format.setFontFamilies(QStringList{font->second});
        // An out-of-range \cf number or an empty colour entry leaves the foreground unset.
        if (m_state.color >= 0 && static_cast<size_t>(m_state.color) < m_colors.size()
            && m_colors[static_cast<size_t>(m_state.color)])
            format.setForeground(*m_colors[static_cast<size_t>(m_state.color)]);
        return format;
    }

    void CommitFontName()
    {
        const QString name = m_fontName.trimmed();
        m_fontName.clear();
        // The first name for a number wins, so a later duplicate entry is ignored; empty names are
        // not stored.
        if (!name.isEmpty() && !m_fonts.count(m_fontNumber))
            m_fonts[m_fontNumber] = name;
    }

    void ResetColorEntry()
    {
        m_red = m_green = m_blue = 0;
        m_colorGiven = false;
    }

    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    std::string_view m_bytes;
    size_t m_at = 0;
    // Set by the first '{', the document's own group.
    bool m_started = false;
    bool m_done = false;
    QTextCursor m_cursor;
    State m_state;
    std::vector<State> m_stack;
    int m_fallbackLeft = 0;
    // The current run, waiting for a format change, a paragraph break or a group's end.
    QString m_pending;

    std::map<int, QString> m_fonts;
    int m_defaultFont = 0;
    // The number of the font entry being read; its name collects in m_fontName.
    int m_fontNumber = 0;
    QString m_fontName;

    // Indexed by \cf; an empty entry means the default colour.
    std::vector<std::optional<QColor>> m_colors;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    bool m_colorGiven = false;
};

}  // namespace

void LoadRtf(QTextDocument& document, std::string_view bytes)
{
    // Emptied first, because the reader's cursor writes from position 0.
    document.clear();
    // One edit block for the whole load: a document shown in a box is laid out again after each
    // edit, and a run-by-run layout of a long paragraph grows with the square of its runs. Nothing
    // of the load is for undoing either.
    const bool undo = document.isUndoRedoEnabled();
    // With undo off, the load records no undo steps; the previous setting is restored afterwards.
    document.setUndoRedoEnabled(false);
    QTextCursor edit(&document);
    edit.beginEditBlock();
    RtfReader(document, bytes).Run();
    edit.endEditBlock();
    document.setUndoRedoEnabled(undo);
}

}  // namespace platform
