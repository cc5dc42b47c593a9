/*
 * Finds claim numbers in report text in three steps. SplitReportLines splits the text into views
 * of the caller's buffer, so that buffer must outlive them. FindClaimMention picks the text after
 * "Number:" on lines that also name a patient. ParseClaimNumber turns that text into a checked
 * 32-bit value.
 */
#include "HoldReport.h"

namespace hold {
namespace {

constexpr std::string_view kPatientMarker = "Patient Name:";
constexpr std::string_view kNumberMarker = "Number:";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A digit, or a sign with a digit right after it: the number itself, not a separator.
bool StartsANumber(std::string_view text)
{
    if (text.empty())
        return false;
    if (IsDigit(text[0]))
        return true;
    return (text[0] == '+' || text[0] == '-') && text.size() > 1 && IsDigit(text[1]);
}

}  // namespace

std::vector<std::string_view> SplitReportLines(std::string_view text)
{
    // Everything from the first NUL on is ignored, including later lines.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);

    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto brk = text.find_first_of("\r\n", start);
        if (brk == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, brk - start));
        start = brk + 1;
        // A CR directly followed by LF is one break, so "a\r\nb" gives two lines, not three.
        if (text[brk] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

std::optional<ClaimMention> FindClaimMention(std::string_view line)
{
    if (line.find(kPatientMarker) == std::string_view::npos)
        return std::nullopt;
    const auto label = line.find(kNumberMarker);
    if (label == std::string_view::npos)
        return std::nullopt;

    const std::string_view rest = line.substr(label + kNumberMarker.size());
    if (StartsANumber(rest))
        return ClaimMention{rest, false};
    // One character after the label is passed over whatever it is, so "Number: 42" gives "42",
    // while "Number:42" keeps "42" with separated false.
    return ClaimMention{rest.empty() ? rest : rest.substr(1), true};
}

std::optional<int32_t> ParseClaimNumber(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // An empty text, or one holding only blanks and a sign, is no number.
    if (at == text.size())
        return std::nullopt;

    // The magnitude may reach 2^31 only for a negative value; stop counting once past it so a
    // long run of digits cannot overflow.
    constexpr int64_t kLimit = int64_t{1} << 31;
    int64_t magnitude = 0;
    for (; at < text.size(); ++at) {
        if (!IsDigit(text[at]))
            return std::nullopt;
        // Once past 2^31 the magnitude stops growing, so it stays below 2^35 and the range check
        // below still rejects it.
        if (magnitude <= kLimit)
            magnitude = magnitude * 10 + (text[at] - '0');
    }
    // Only a negative value may reach 2^31, giving INT32_MIN; 2147483648 without a sign is
    // refused.
    if (magnitude > (negative ? kLimit : kLimit - 1))
        return std::nullopt;
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace hold
