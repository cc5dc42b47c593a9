#pragma once
// The stand-in agent's own checks of a claim extract, and its report. The extract is read as
// lines of comma-separated fields behind a three-character tag; PD lines open a claim, CL lines
// are its charges.
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct FlaggedClaim {
    std::string number;  // PD field 1
    std::string lastName;  // PD field 2
    std::string firstName;  // PD field 3
    std::vector<std::string> reasons;  // in the order found, each once
};

struct ExtractFindings {
    int claims = 0;
    std::vector<FlaggedClaim> flagged;  // in extract order
};

// Flags a claim without date of birth, a claim with a charge that names no diagnosis and, when
// only procedures 10000-69999 are processed, a modifier 25 on a procedure outside that range.
ExtractFindings CheckExtract(std::string_view extract, bool mod25RangeOnly);

// The report text, CR LF line ends: a heading, then one line per flagged claim ending in
// "Patient Name: <last>, <first>  Claim Number: <n>".
std::string FormatReport(const ExtractFindings& findings, std::string_view interfaceLabel,
                         std::string_view mod25Option);

}  // namespace standin
