#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <random>
#include <gtest/gtest.h>

#include "RichText.h"
#include "support/Slowdown.h"

namespace {

using Lines = std::vector<std::string>;

// A new document on each call, so no text or format from an earlier case can carry over.
Lines Load(std::string_view bytes)
{
    QTextDocument document;
    platform::LoadRichText(document, bytes);
    return platform::DocumentLines(document);
}

// The character format of the first character of `text` in the document.
QTextCharFormat FormatOf(const QTextDocument& document, const QString& text)
{
    // find searches from the start, so only the first match is examined; a failed search is
    // recorded but the function still goes on with a null cursor.
    const QTextCursor found = document.find(text);
    EXPECT_FALSE(found.isNull()) << text.toStdString();
    // QTextCursor needs a non-const document, but this cursor only reads.
    QTextCursor at(const_cast<QTextDocument*>(&document));
    // charFormat gives the format of the character before the cursor, so selectionStart() + 1
    // reads the first character of the match rather than the one in front of it.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}

struct SplitCase {
    std::string bytes;
    Lines lines;
};

TEST(RichTextPlain, LinesSplitAtCrLfCrOrLf)
{
    // A line end at the very end adds no empty line, so "one\r\ntwo\r\n" gives two lines while
    // "\r\n" alone gives one empty line; CR LF is one break, but LF followed by CR is two.
    const SplitCase cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\rtwo\nthree", {"one", "two", "three"}},
        {"\r\n", {""}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},  // LF then CR: two breaks
        {"tab\there", {"tab\there"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(platform::SplitLines(c.bytes), c.lines) << c.bytes;
        // A document holding one empty line cannot be told from an empty one.
        if (c.lines != Lines{""}) {
            EXPECT_EQ(Load(c.bytes), c.lines) << c.bytes;
        }
    }
}

TEST(RichTextPlain, BytesAreTakenInTheSystemCodePage)
{
    // The multibyte sequences come back byte for byte, split only at the CR LF between them.
    EXPECT_EQ(Load("Caf\xc3\xa9\r\n\xe2\x82\xac 5"), (Lines{"Caf\xc3\xa9", "\xe2\x82\xac 5"}));
    // Bytes that are not UTF-8 still load, as replacement characters.
    EXPECT_EQ(Load("a\xff" "b").size(), 1u);
}

TEST(RichTextPlain, OnlyTheExactRtfSignatureMeansRtf)
{
    // Only a leading lower-case "{\rtf" counts; a leading space, upper case or a shorter prefix
    // makes the input plain text, which Load then shows as it stands.
    EXPECT_TRUE(platform::LooksLikeRtf("{\\rtf1 x}"));
    EXPECT_FALSE(platform::LooksLikeRtf(" {\\rtf1 x}"));
    EXPECT_FALSE(platform::LooksLikeRtf("{\\RTF1 x}"));
    EXPECT_FALSE(platform::LooksLikeRtf("{\\rt"));
    EXPECT_EQ(Load("{\\rtf1 x}"), Lines{"x"});
    EXPECT_EQ(Load("{\\RTF1 x}"), Lines{"{\\RTF1 x}"});
}

TEST(RichTextPlain, LoadingReplacesEarlierStyledText)
{
    QTextDocument document;
    platform::LoadRichText(document, "{\\rtf1\\b bold\\par}");
    // The second load must drop the first one's bold text and its format, as the check on "plain"
    // shows.
    platform::LoadRichText(document, "plain");
    EXPECT_EQ(platform::DocumentLines(document), Lines{"plain"});
    EXPECT_NE(FormatOf(document, "plain").fontWeight(), QFont::Bold);
}

// Header groups (font table, colour table, generator, info, stylesheet) must yield no text; font
// f2's name holds a hex escape plus nested \* and \falt groups that must not become part of the
// name.
const char kStyled[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
    "{\\f1\\fmodern\\fcharset0 Courier New;}{\\f2\\fnil Caf\\'e9 Sans{\\*\\panose 0000}{\\falt Other};}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
    "{\\*\\generator Msftedit 5.41.21.2510;}{\\info{\\title Secret title}{\\author Someone}}\r\n"
    "{\\stylesheet{\\s0 Normal;}}\\viewkind4\\uc1\\pard\\f0\\fs20 Plain \\b bold\\b0  \\i italic\\i0  "
    "\\ul under\\ulnone\\par\r\n"
    "\\f1\\fs32\\cf1 Red big courier\\cf0\\par\r\n"
    "\\plain Caf\\'e9 \\u8364? \\'80 tab\\tab end\\line next\\par\r\n"
    "{\\b grouped} after {\\f2 named}\\par\r\n"
    "\\\\ \\{ \\}{\\pict\\wmetafile8 0123abcdef}\\~x\\par\r\n"
    "{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}\r\n"
    "}";

TEST(RichTextRtf, StyledDocumentText)
{
    EXPECT_EQ(Load(kStyled), (Lines{"Plain bold italic under", "Red big courier",
                                    "Caf\xc3\xa9 \xe2\x82\xac \xe2\x82\xac tab\tend", "next",
                                    "grouped after named", "\\ { } x", "link"}));
}

TEST(RichTextRtf, StyledDocumentFormats)
{
    QTextDocument document;
    platform::LoadRichText(document, kStyled);

    const QTextCharFormat plain = FormatOf(document, "Plain");
    EXPECT_NE(plain.fontWeight(), QFont::Bold);
    EXPECT_FALSE(plain.fontItalic());
    EXPECT_FALSE(plain.fontUnderline());
    // \fs counts half points: \fs20 gives 10 points here, \fs32 gives 16 below.
    EXPECT_DOUBLE_EQ(plain.fontPointSize(), 10.0);
    EXPECT_EQ(plain.fontFamilies().toStringList(), QStringList{"Arial"});

    EXPECT_EQ(FormatOf(document, "bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatOf(document, "italic").fontItalic());
    EXPECT_NE(FormatOf(document, "italic").fontWeight(), QFont::Bold);
    EXPECT_TRUE(FormatOf(document, "under").fontUnderline());

    const QTextCharFormat red = FormatOf(document, "Red big");
    // \cf1 picks the colour table entry after its empty first one.
    EXPECT_EQ(red.foreground().color(), QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(red.fontPointSize(), 16.0);
    EXPECT_EQ(red.fontFamilies().toStringList(), QStringList{"Courier New"});

    // \plain returns to the default font at 12 points without colour.
    const QTextCharFormat reset = FormatOf(document, "tab");
    EXPECT_DOUBLE_EQ(reset.fontPointSize(), 12.0);
    EXPECT_EQ(reset.fontFamilies().toStringList(), QStringList{"Arial"});
    // After \cf0 and \plain the format carries no foreground at all, not merely black.
    EXPECT_FALSE(reset.hasProperty(QTextFormat::ForegroundBrush));

    EXPECT_EQ(FormatOf(document, "grouped").fontWeight(), QFont::Bold);
    EXPECT_NE(FormatOf(document, "after").fontWeight(), QFont::Bold) << "a group's format ends with it";
    EXPECT_EQ(FormatOf(document, "named").fontFamilies().toStringList(), QStringList{"Caf\u00e9 Sans"});
}

struct RtfCase {
    const char* name;
    std::string bytes;
    Lines lines;
};

TEST(RichTextRtf, EscapesAndUnicodeFallback)
{
    const RtfCase cases[] = {
        {"cp1252 bytes", "{\\rtf1 \\'93q\\'94 \\'e4\\'DF}", {"\xe2\x80\x9cq\xe2\x80\x9d \xc3\xa4\xc3\x9f"}},
        {"fallback of one", "{\\rtf1 \\u233e!}", {"\xc3\xa9!"}},
        {"fallback hex byte", "{\\rtf1 \\u233\\'e9x}", {"\xc3\xa9x"}},
        {"uc2", "{\\rtf1\\uc2\\u8364XYz}", {"\xe2\x82\xacz"}},
        {"uc0", "{\\rtf1\\uc0\\u8364 z}", {"\xe2\x82\xacz"}},
        {"uc scoped to group", "{\\rtf1{\\uc0\\u233}\\u233xy}", {"\xc3\xa9\xc3\xa9y"}},
        {"fallback control word", "{\\rtf1\\u233\\tab x}", {"\xc3\xa9x"}},
        {"group ends fallback", "{\\rtf1\\uc3\\u233{b}c}", {"\xc3\xa9" "bc"}},
        {"negative u", "{\\rtf1 \\u-3?}", {"\xef\xbf\xbd"}},  // U+FFFD
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}", {"\xf0\x9f\x98\x80"}},
        {"file line ends ignored", "{\\rtf1 a\r\nb\rc\n}", {"abc"}},
        {"escaped line end is a paragraph", "{\\rtf1 a\\\r\nb}", {"a", "b"}},
        {"bin skips braces", "{\\rtf1 a\\bin3 {}}b}", {"ab"}},
        {"emdash and quotes", "{\\rtf1 \\emdash\\lquote x\\rquote}", {"\xe2\x80\x94\xe2\x80\x98x\xe2\x80\x99"}},
    };
    for (const RtfCase& c : cases)
        EXPECT_EQ(Load(c.bytes), c.lines) << c.name;
}

TEST(RichTextRtf, MalformedInputShowsWhatCouldBeRead)
{
    // Reading stops at the brace that closes the outermost group, and truncated input keeps what
    // was read; a trailing \par leaves an empty last line, and a minus with no digits stays as
    // text.
    const RtfCase cases[] = {
        {"no closing brace", "{\\rtf1 abc", {"abc"}},
        {"open inner group", "{\\rtf1 ab{\\b cd", {"abcd"}},
        {"extra closing braces", "{\\rtf1 abc}}}} def", {"abc"}},
        {"closing brace inside text", "{\\rtf1 ab}cd}", {"ab"}},
        {"backslash at end", "{\\rtf1 ab\\", {"ab"}},
        {"control word at end", "{\\rtf1 ab\\par", {"ab", ""}},
        {"half a hex escape", "{\\rtf1 ab\\'", {"ab"}},
        {"hex escape not hex", "{\\rtf1 ab\\'zz}", {"abzz"}},
        {"unicode at end", "{\\rtf1 ab\\u", {"ab"}},
        {"minus without digits", "{\\rtf1 \\fs- x}", {"- x"}},
        {"truncated font table", "{\\rtf1{\\fonttbl{\\f0 Ari", {}},
        {"font name without semicolon", "{\\rtf1{\\fonttbl{\\f0 Arial}}\\f0 x}", {"x"}},
        {"unknown font and colour", "{\\rtf1\\f9\\cf7 x}", {"x"}},
        {"huge numbers", "{\\rtf1\\u99999999999?\\fs99999999999999\\cf99999999999999 x}", {"x"}},
        {"negative font size", "{\\rtf1\\fs-20 x}", {"x"}},
        {"huge bin", "{\\rtf1 a\\bin99999999 bcd}", {"a"}},
        {"huge uc", "{\\rtf1\\uc2147483647\\u65 skipped} ", {"A"}},
        {"nested skipped destinations", "{\\rtf1{\\*\\x{a{b}}c}shown}", {"shown"}},
        {"reserved characters", "{\\rtf1 a\\u64976?\\u-4?b}", {"a\xef\xbf\xbd\xef\xbf\xbd" "b"}},
        {"control characters dropped", "{\\rtf1 a\x01\\u7?b}", {"ab"}},
    };
    for (const RtfCase& c : cases)
        EXPECT_EQ(Load(c.bytes), c.lines) << c.name;
}

TEST(RichTextRtf, DeepNestingDoesNotExhaustTheStack)
{
    // 200000 groups are opened and never closed; as with any unclosed group, the text inside still
    // shows.
    std::string bytes = "{\\rtf1 ";
    bytes.append(200000, '{');
    bytes += "deep";
    EXPECT_EQ(Load(bytes), Lines{"deep"});
}

TEST(RichTextRtf, FontSizeStaysWithinLimits)
{
    QTextDocument document;
    platform::LoadRichText(document, "{\\rtf1\\fs999999 big\\fs0 zero}");
    // 999999 half points is held to 1638 points, and \fs0 falls back to the 12-point default.
    EXPECT_DOUBLE_EQ(FormatOf(document, "big").fontPointSize(), 1638.0);
    EXPECT_DOUBLE_EQ(FormatOf(document, "zero").fontPointSize(), 12.0);
}

// Random bytes and random damage to a real document: the reader must end, quickly, every time.
TEST(RichTextRtf, FuzzedInputNeverCrashesOrHangs)
{
    // A fixed seed gives every run the same inputs, so a failure can be repeated.
    std::mt19937 random(20240611);
    // The alphabet builds control words, groups and hex escapes; every seventh byte is instead any
    // byte at all.
    const std::string alphabet = "{}\\'*;0123456789-abfilnpqrstuvxyzABF \r\n\t\x80\xe9";
    const std::string styled = kStyled;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < 20000; ++round) {
        std::string bytes = "{\\rtf1";
        // Even rounds append random bytes after the signature; odd rounds damage kStyled in 8
        // places, which may hit the signature and make the input plain text.
        if (round % 2 == 0) {
            std::uniform_int_distribution<int> length(0, 400);
            std::uniform_int_distribution<int> pick(0, static_cast<int>(alphabet.size()) - 1);
            std::uniform_int_distribution<int> anyByte(0, 255);
            const int count = length(random);
            for (int i = 0; i < count; ++i)
                bytes += (i % 7 == 0) ? static_cast<char>(anyByte(random)) : alphabet[pick(random)];
        } else {
            bytes = styled;
            std::uniform_int_distribution<size_t> where(0, bytes.size() - 1);
            std::uniform_int_distribution<int> anyByte(0, 255);
            for (int i = 0; i < 8; ++i)
                bytes[where(random)] = static_cast<char>(anyByte(random));
            // where never exceeds size − 1, so at least the last byte is always cut.
            bytes.resize(where(random));
        }
        QTextDocument document;
        platform::LoadRichText(document, bytes);
        (void)platform::DocumentLines(document);
        // Only each hundredth document is laid out, so layout is still covered at a fraction of
        // the cost.
        if (round % 100 == 0)
            (void)document.size();  // lays the document out, as the box would
    }
    // 20000 rounds in under 20000 ms times kSlowdown allows 1 ms per round on average when
    // kSlowdown is 1.
    EXPECT_LT(clock.elapsed(), 20000 * testsupport::kSlowdown);
}

}  // namespace
