// The text side of hold marking: line splitting, qualifying lines, claim text and the decimal
// conversion of claim numbers.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "HoldReport.h"

using namespace std::string_literals;

namespace {

// Copies each line view from hold::SplitReportLines into an owned std::string, so the whole result
// can be compared with a plain vector of expected lines in one EXPECT_EQ.
std::vector<std::string> Lines(std::string_view text)
{
    std::vector<std::string> lines;
    for (std::string_view line : hold::SplitReportLines(text))
        lines.emplace_back(line);
    return lines;
}

// One splitting case: the case name for the test name, the input text and the lines it must split
// into, in order.
struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};
// googletest finds this overload by argument-dependent lookup when it prints a parameter; printing
// only the name keeps failure output short and keeps NUL and control bytes out of it.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }


class HoldReportSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(HoldReportSplit, SplitsAsExpected)
{
    EXPECT_EQ(Lines(GetParam().text), GetParam().lines);
}

// Per these cases, CR, LF and CR LF each end a line. Only CR then LF pairs up, so "\n\r" is two
// breaks. A final break opens no further line, so "a\r\n" gives one line and "a\r\n\r\n" gives
// two. A NUL byte ends the text: "ab\0cd\r\nef" gives only "ab". The s suffix is needed there, or
// the std::string would stop at the NUL. The lambda names each instance after its case, so names
// must stay unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Breaks, HoldReportSplit,
    ::testing::Values(
        SplitCase{"Empty", "", {}},
        SplitCase{"NoBreak", "one", {"one"}},
        SplitCase{"CrLf", "a\r\nb\r\nc", {"a", "b", "c"}},
        SplitCase{"LoneCr", "a\rb\rc", {"a", "b", "c"}},
        SplitCase{"LoneLf", "a\nb\nc", {"a", "b", "c"}},
        SplitCase{"Mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        SplitCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
        SplitCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
        SplitCase{"TrailingBreakOpensNoLine", "a\r\n", {"a"}},
        SplitCase{"TrailingEmptyLine", "a\r\n\r\n", {"a", ""}},
        SplitCase{"OnlyBreak", "\n", {""}},
        SplitCase{"LeadingEmptyLines", "\r\n\nx", {"", "", "x"}},
        SplitCase{"NulEndsLine", "ab\0cd\r\nef"s, {"ab"}},
        SplitCase{"NulAtStart", "\0abc"s, {}},
        SplitCase{"NulAfterBreak", "ab\r\n\0cd"s, {"ab"}},
        SplitCase{"BlanksAndTabsKept", " a\t \r\n\t", {" a\t ", "\t"}}),
    [](const auto& info) { return std::string(info.param.name); });

// One mention case: whether the line qualifies at all, then the claim text and the separated flag
// expected from it; the last two are checked only for qualifying lines.
struct MentionCase {
    const char* name;
    std::string line;
    bool qualifies;
    std::string text;
    bool separated;
};
void PrintTo(const MentionCase& c, std::ostream* os) { *os << c.name; }


class HoldReportMention : public ::testing::TestWithParam<MentionCase> {};

TEST_P(HoldReportMention, FindsTheClaimText)
{
    const MentionCase& c = GetParam();
    const auto mention = hold::FindClaimMention(c.line);
    // ASSERT ends the test on a mismatch, so the optional is never dereferenced when it is empty.
    ASSERT_EQ(mention.has_value(), c.qualifies);
    if (!mention)
        return;
    EXPECT_EQ(std::string(mention->text), c.text);
    EXPECT_EQ(mention->separated, c.separated);
}

// Per these cases, a line qualifies only when it holds both "Patient Name:" and "Number:" with
// exactly that case. The text starts after the first "Number:". One separator character there is
// dropped: a blank, a tab, '#' or a sign not followed by a digit. So "Number:    77" keeps three
// blanks. A digit, or a sign directly before a digit, is kept, and separated is then false.
INSTANTIATE_TEST_SUITE_P(
    Lines, HoldReportMention,
    ::testing::Values(
        MentionCase{"AgentLine", "Patient Name: Doe, Jane  Claim Number: 1042", true, "1042", true},
        MentionCase{"SeveralBlanks", "Patient Name: X Claim Number:    77", true, "   77", true},
        MentionCase{"TabSeparator", "Patient Name: X Number:\t77", true, "77", true},
        MentionCase{"LetterSeparator", "Patient Name: X Number:#77", true, "77", true},
        MentionCase{"TrailingText", "Patient Name: X Number: 5 ok", true, "5 ok", true},
        MentionCase{"NumberLabelFirst", "Number: 5 Patient Name: X", true, "5 Patient Name: X", true},
        MentionCase{"TwoLabelsFirstWins", "Patient Name: X Chart Number: 9 Claim Number: 5", true,
                    "9 Claim Number: 5", true},
        MentionCase{"EndsWithLabel", "Patient Name: X Number:", true, "", true},
        MentionCase{"EndsWithLabelAndBlank", "Patient Name: X Number: ", true, "", true},
        MentionCase{"DigitRightAfterLabel", "Patient Name: X Number:1042", true, "1042", false},
        MentionCase{"SignRightAfterLabel", "Patient Name: X Number:-5", true, "-5", false},
        MentionCase{"PlusRightAfterLabel", "Patient Name: X Number:+5", true, "+5", false},
        MentionCase{"MinusAsSeparator", "Patient Name: X Number:- 1", true, " 1", true},
        MentionCase{"PlusAsSeparator", "Patient Name: X Number:+ 3", true, " 3", true},
        MentionCase{"SignBeforeLetterIsSeparator", "Patient Name: X Number:-x", true, "x", true},
        MentionCase{"SignAtLineEnd", "Patient Name: X Number:-", true, "", true},
        MentionCase{"MarkerSharesTheLabel", "Patient Name: Number: 3", true, "3", true},
        MentionCase{"NoPatientMarker", "Claim Number: 1042", false, "", true},
        MentionCase{"NoNumberMarker", "Patient Name: X Claim 1042", false, "", true},
        MentionCase{"PatientLowerCase", "patient name: X Number: 1", false, "", true},
        MentionCase{"NumberUpperCase", "Patient Name: X NUMBER: 1", false, "", true},
        MentionCase{"NoColon", "Patient Name X Number 1", false, "", true},
        MentionCase{"Empty", "", false, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// One conversion case: the text and the int32_t it must give, or nullopt where the text must be
// refused.
struct ParseCase {
    const char* name;
    std::string text;
    std::optional<int32_t> value;
};
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }


class HoldReportClaimNumber : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HoldReportClaimNumber, ConvertsOnlyTheDecimalForm)
{
    EXPECT_EQ(hold::ParseClaimNumber(GetParam().text), GetParam().value);
}

// Per these cases, only leading spaces (not tabs), one optional sign and decimal digits to the
// very end are accepted. Any trailing character refuses the text. Range is judged on the value,
// not the digit count: 21 digits with leading zeros give 42. "4294967338" is 4294967296 + 42, so a
// result that wrapped modulo 2^32 would wrongly come back as 42.
INSTANTIATE_TEST_SUITE_P(
    Texts, HoldReportClaimNumber,
    ::testing::Values(
        ParseCase{"Plain", "1042", 1042},
        ParseCase{"Zero", "0", 0},
        ParseCase{"LeadingBlanks", "   17", 17},
        ParseCase{"LeadingZeros", "000000000000000000042", 42},
        ParseCase{"Plus", "+8", 8},
        ParseCase{"Minus", "-8", -8},
        ParseCase{"BlanksThenSign", "  -8", -8},
        ParseCase{"Max", "2147483647", 2147483647},
        ParseCase{"Min", "-2147483648", INT32_MIN},
        ParseCase{"AboveMax", "2147483648", std::nullopt},
        ParseCase{"BelowMin", "-2147483649", std::nullopt},
        ParseCase{"FarAboveMax", "99999999999999999999999", std::nullopt},
        ParseCase{"Wrapping", "4294967338", std::nullopt},
        ParseCase{"Empty", "", std::nullopt},
        ParseCase{"BlanksOnly", "   ", std::nullopt},
        ParseCase{"SignAlone", "-", std::nullopt},
        ParseCase{"TwoSigns", "+-5", std::nullopt},
        ParseCase{"BlankAfterSign", "- 5", std::nullopt},
        ParseCase{"TrailingBlank", "5 ", std::nullopt},
        ParseCase{"TrailingText", "5 Claim Number: 6", std::nullopt},
        ParseCase{"LeadingTab", "\t5", std::nullopt},
        ParseCase{"TrailingCr", "5\r", std::nullopt},
        ParseCase{"DollarHex", "$1A", std::nullopt},
        ParseCase{"ZeroXHex", "0x1A", std::nullopt},
        ParseCase{"UpperXHex", "X1A", std::nullopt},
        ParseCase{"Decimals", "5.0", std::nullopt},
        ParseCase{"Grouping", "1,042", std::nullopt},
        ParseCase{"FullWidthDigit", "\xEF\xBC\x95", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
