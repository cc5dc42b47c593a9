#pragma once
// Generates whole practices: the tiny fixture, the demo practice and large practices for the
// extract benchmark. The same options and seed give the same database.
#include <cstdint>
#include <string>
#include <string_view>

#include "PracticeBuilder.h"

namespace practice {

struct GeneratorOptions {
    Layout layout = Layout::Dictionary;
    int providers = 2;        // providers with pending claims (codes P001, P002, ...)
    int claims = 4;           // pending claims that join patient, case and carrier, dealt out in turn
    int chargesPerClaim = 2;  // qualifying charges of each of those claims
    uint32_t seed = 1;
    std::string practiceType = "Medical";
    std::string practiceName = "Riverside Family Medicine, P.A.";
    int heldClaims = 0;       // further claims on hold ("Claim Status 1" '0'), with charges
    int excludedCharges = 0;  // further transactions of pending claims that the charge query leaves out
    // The awkward rows an extract must cope with: names with punctuation, missing and unreadable
    // dates, a claim without any transaction, a claim whose transactions are all left out, a
    // provider whose claims join nothing, a claim of a provider missing from MWPhy, supervising
    // and referring codes with and without a row in MWRPH, amounts 10.10 and 20.20.
    bool awkwardCases = false;
};

// "tiny", "demo" or "large"; raises std::invalid_argument for any other name.
GeneratorOptions Preset(std::string_view name);

// What an extract of the generated practice must find.
struct GeneratorSummary {
    int providerRows = 0;   // rows of the provider query
    int claimRows = 0;      // rows of the claim query over all providers
    int chargeRows = 0;     // rows of the charge query over all claims
    int claimsWithoutCharges = 0;
    int providersWithoutClaims = 0;  // provider rows whose claim query is empty
    int64_t amountTotal = 0;         // ten-thousandths, over every charge row
};

// Writes the practice into folder (see PracticeBuilder for the layouts).
GeneratorSummary Generate(const std::string& folder, const GeneratorOptions& options);

}  // namespace practice
