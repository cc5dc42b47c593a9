#pragma once
// Reading the agent's report for hold marking: which lines name a claim, the claim text they
// carry, and its conversion to a claim number. Pure text work, no files and no database.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace hold {

// The report's lines, split at CR LF, lone CR and lone LF. A NUL byte ends the text. A break
// at the very end opens no further line, so an empty text has no lines.
std::vector<std::string_view> SplitReportLines(std::string_view text);

// What a line that names a claim carries after its first "Number:".
struct ClaimMention {
    // The text shown when the line cannot be marked: the claim text, or the whole rest after
    // the label when the number starts right at it.
    std::string_view text;
    // False when the number starts right after the label (a digit, or a sign followed by a
    // digit): passing over its first character as a separator could name another claim.
    bool separated = true;
};

// Empty unless the line holds both "Patient Name:" and "Number:" (exact case, any order).
std::optional<ClaimMention> FindClaimMention(std::string_view line);

// The whole text as a decimal 32-bit integer: blanks (not tabs) in front, at most one sign,
// then digits up to the end. Empty for anything else, including a value out of range.
std::optional<int32_t> ParseClaimNumber(std::string_view text);

}  // namespace hold
