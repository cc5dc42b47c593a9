// corvane-practice: writes a practice database for fixtures, the demo or the benchmark.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "PracticeGenerator.h"

namespace {

// Prints the option summary to stderr; main calls it for --help, which exits 0, and on every usage
// error, which exits 2.
void Usage()
{
    std::fputs(
        "usage: corvane-practice --out FOLDER [--preset tiny|demo|large] [--claims N] [--providers N]\n"
        "                        [--charges-per-claim N] [--held-claims N] [--excluded-charges N]\n"
        "                        [--seed N] [--layout dictionary|free] [--practice-type TEXT]\n"
        "                        [--practice-name TEXT] [--awkward-cases] [--force]\n"
        "Writes a practice database into FOLDER: MWDDF.ADD holding every table (dictionary), or one\n"
        "<TABLE>.db file per table (free). --force replaces the practice's files when they exist.\n",
        stderr);
}

// Accepts only a whole base-10 text from 0 to 100000000, so the result always fits in an int. ""
// fails the empty check, "12x" leaves end on 'x', and "-3" is below zero; each prints the option's
// name and exits the process with status 2.
int Count(const char* text, const char* option)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 100000000) {
        std::fprintf(stderr, "corvane-practice: %s needs a count, not \"%s\"\n", option, text);
        std::exit(2);
    }
    return int(value);
}

}  // namespace

int main(int argc, char** argv)
{
    std::string folder;
    std::string preset = "tiny";
    bool force = false;
    // Options given after a preset override it; read the preset first.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--preset")
            preset = argv[i + 1];
    // Preset throws for an unknown preset name; that is reported as a usage error with status 2,
    // before any other option is looked at.
    practice::GeneratorOptions options;
    try {
        options = practice::Preset(preset);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvane-practice: %s\n", error.what());
        return 2;
    }
    // Applies the options in order, so a later copy of an option overwrites an earlier one and the
    // preset's values are only defaults.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            Usage();
            return 0;
        }
        if (option == "--force") {
            force = true;
            continue;
        }
        if (option == "--awkward-cases") {
            options.awkwardCases = true;
            continue;
        }
        // Every option past this point takes a value, so one given last with nothing after it is a
        // usage error.
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        // Moving i past the value keeps a value such as "--force" from being read as an option.
        const char* value = argv[++i];
        // The --preset value is skipped below because the first pass has already applied it.
        if (option == "--out")
            folder = value;
        else if (option == "--preset")
            continue;
        else if (option == "--claims")
            options.claims = Count(value, "--claims");
        else if (option == "--providers")
            options.providers = Count(value, "--providers");
        else if (option == "--charges-per-claim")
            options.chargesPerClaim = Count(value, "--charges-per-claim");
        else if (option == "--held-claims")
            options.heldClaims = Count(value, "--held-claims");
        else if (option == "--excluded-charges")
            options.excludedCharges = Count(value, "--excluded-charges");
        else if (option == "--seed")
            options.seed = uint32_t(Count(value, "--seed"));
        else if (option == "--practice-type")
            options.practiceType = value;
        else if (option == "--practice-name")
            options.practiceName = value;
        else if (option == "--layout") {
            // Any layout name other than the two exact words stops the run with status 2.
            const std::string layout = value;
            if (layout == "dictionary")
                options.layout = practice::Layout::Dictionary;
            else if (layout == "free")
                options.layout = practice::Layout::FreeTables;
            else {
                std::fprintf(stderr, "corvane-practice: --layout is dictionary or free, not \"%s\"\n", value);
                return 2;
            }
        } else {
            std::fprintf(stderr, "corvane-practice: unknown option %s\n", option.c_str());
            Usage();
            return 2;
        }
    }
    // --out is the only option with no default.
    if (folder.empty()) {
        Usage();
        return 2;
    }
    try {
        // Files from both layouts are removed, so switching layouts leaves no stale tables behind.
        // A file that does not exist is not an error, but a failed removal throws and ends the run
        // with status 1.
        if (force) {
            // Only the practice's own files go, in either layout.
            for (practice::Layout layout : {practice::Layout::Dictionary, practice::Layout::FreeTables})
                for (const std::string& name : practice::PracticeBuilder::FileNames(layout))
                    std::filesystem::remove(std::filesystem::path(folder) / name);
        }
        const practice::GeneratorSummary summary = practice::Generate(folder, options);
        // amountTotal counts ten-thousandths: 123456 prints as 12.3456, and -12345 prints as
        // -1.2345 because llabs keeps the remainder's digits positive.
        std::printf("%s: %d providers, %d claims (%d without charges), %d charges, total %lld.%04lld\n",
                    folder.c_str(), summary.providerRows, summary.claimRows, summary.claimsWithoutCharges,
                    summary.chargeRows, static_cast<long long>(summary.amountTotal / 10000),
                    static_cast<long long>(std::llabs(summary.amountTotal % 10000)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvane-practice: %s\n", error.what());
        return 1;
    }
    return 0;
}
