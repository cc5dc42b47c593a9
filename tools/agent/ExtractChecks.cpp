/*
 * Reads a claim extract line by line, tracking one open claim at a time. A PD line opens a claim,
 * CL lines run the charge checks against it, and any other tag closes it. Only claims that
 * gathered at least one reason are kept. FormatReport then renders the counts and those claims as
 * CR LF text.
 */
#include "ExtractChecks.h"

#include <algorithm>
#include <charconv>

namespace standin {
namespace {

const char* const NoDateOfBirth = "No date of birth";
const char* const NoDiagnosis = "Charge without diagnosis";
const char* const Mod25OutOfRange = "Modifier 25 on a procedure outside 10000-69999";

// Only spaces are trimmed; tabs and other whitespace remain.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Field n (1-based) of a line's fields; a missing field reads empty.
std::string_view Field(const std::vector<std::string_view>& fields, size_t n)
{
    // n is 1-based, so callers pass at least 1.
    return n <= fields.size() ? Trimmed(fields[n - 1]) : std::string_view();
}

// Always yields at least one field. An empty body gives one empty field, and "a,,b" gives three.
// There is no quoting, so a comma inside a value splits it.
void SplitFields(std::string_view body, std::vector<std::string_view>& fields)
{
    fields.clear();
    for (;;) {
        const size_t comma = body.find(',');
        fields.push_back(body.substr(0, comma));
        if (comma == std::string_view::npos)
            return;
        body.remove_prefix(comma + 1);
    }
}

// The whole code must be digits: "12345A" fails the end check. For example, 20610 is in range and
// 99213 is not.
bool InMod25Range(std::string_view code)
{
    int value = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), value);
    return error == std::errc() && end == code.data() + code.size() && value >= 10000 && value <= 69999;
}

void AddReason(FlaggedClaim& claim, const char* reason)
{
    // Compares text, so each reason is kept once per claim: three charges without a diagnosis
    // still give one reason.
    if (std::find(claim.reasons.begin(), claim.reasons.end(), reason) == claim.reasons.end())
        claim.reasons.emplace_back(reason);
}

}  // namespace

ExtractFindings CheckExtract(std::string_view extract, bool mod25RangeOnly)
{
    ExtractFindings findings;
    FlaggedClaim current;
    bool inClaim = false;
    // Resets even when no claim is open. A claim with no reasons is dropped here.
    auto finishClaim = [&] {
        if (inClaim && !current.reasons.empty())
            findings.flagged.push_back(std::move(current));
        current = FlaggedClaim();
        inClaim = false;
    };

    std::vector<std::string_view> fields;
    while (!extract.empty()) {
        const size_t end = extract.find('\n');
        std::string_view line = extract.substr(0, end);
        // A last line without a newline is still read.
        extract.remove_prefix(end == std::string_view::npos ? extract.size() : end + 1);
        // Strips the CR of a CR LF line ending.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank and short lines are skipped without closing the open claim.
        if (line.size() < 3)
            continue;
        const std::string_view tag = line.substr(0, 3);
        SplitFields(line.substr(3), fields);

        // Tags are matched exactly, case included, colon included.
        if (tag == "PD:") {
            finishClaim();
            inClaim = true;
            ++findings.claims;
            // Assigning to std::string copies, so the findings do not point into the extract.
            current.number = Field(fields, 1);
            current.lastName = Field(fields, 2);
            current.firstName = Field(fields, 3);
            if (Field(fields, 5).empty())
                AddReason(current, NoDateOfBirth);
        } else if (tag == "CL:" && inClaim) {
            // Fields 10 to 13 hold the diagnoses; a charge is flagged only when all four are
            // empty.
            if (Field(fields, 10).empty() && Field(fields, 11).empty() && Field(fields, 12).empty() &&
                Field(fields, 13).empty())
                AddReason(current, NoDiagnosis);
            if (mod25RangeOnly) {
                // Fields 5 to 8 hold modifiers and field 4 the procedure: code 99214 with a "25"
                // in field 6 is flagged.
                for (size_t n = 5; n <= 8; ++n) {
                    if (Field(fields, n) == "25" && !InMod25Range(Field(fields, 4))) {
                        AddReason(current, Mod25OutOfRange);
                        break;
                    }
                }
            }
        } else {
            // Provider and file lines close the claim before them.
            finishClaim();
        }
    }
    // Closes the claim still open at the end of the input.
    finishClaim();
    return findings;
}

std::string FormatReport(const ExtractFindings& findings, std::string_view interfaceLabel,
                         std::string_view mod25Option)
{
    std::string report;
    auto line = [&report](std::string_view text) {
        report.append(text);
        report.append("\r\n");
    };
    // The heading is three lines plus a blank line.
    line(std::string("Claim scrubber report (") + std::string(interfaceLabel) + ")");
    line(std::string("Modifier 25 option: ") + std::string(mod25Option));
    // Claims checked counts every PD line, flagged or not.
    line("Claims checked: " + std::to_string(findings.claims) +
         "   Claims flagged: " + std::to_string(findings.flagged.size()));
    line("");
    for (const FlaggedClaim& claim : findings.flagged) {
        std::string text;
        // Reasons are joined with "; " in the order they were found, for example "No date of
        // birth; Charge without diagnosis  Patient Name: A, B  Claim Number: 7".
        for (const std::string& reason : claim.reasons) {
            if (!text.empty())
                text += "; ";
            text += reason;
        }
        text += "  Patient Name: " + claim.lastName + ", " + claim.firstName +
                "  Claim Number: " + claim.number;
        line(text);
    }
    return report;
}

}  // namespace standin
