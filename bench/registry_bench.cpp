// Times reading and writing registry files of many keys: Medisoft's current practice read as
// start-up reads it, and the order flag written as printing writes it.
#include "Tellwick.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// `keys` keys of two values each, lines of a realistic length, Medisoft's key last.
std::string RegistryOfKeys(int keys)
{
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    char line[200];
    for (int k = 0; k < keys; ++k) {
        // Each formatted key takes 148 characters while k stays below a million (3-digit vendor,
        // 6-digit entry, 8 hex digits), so 200 bytes suffice; longer text would be cut off by
        // snprintf.
        std::snprintf(line, sizeof line,
                      "[HKEY_CURRENT_USER\\Software\\Vendor %03d\\Product\\Entry %06d]\n"
                      "\"Install Folder\"=\"C:\\\\Program Files\\\\Vendor %03d\\\\Entry %06d\"\n"
                      "\"Count\"=dword:%08x\n\n",
                      k % 997, k, k % 997, k, k);
        text += line;
    }
    return text + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=\"C:\\\\MediData\"\n";
}

// Rewrites the file before every run, since the write step changes it, so each run times the same
// content; the result is the fastest run.
template <typename Step>
double BestSeconds(int runs, const std::string& file, const std::string& content, Step step)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the clock starts.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        const auto start = std::chrono::steady_clock::now();
        step();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // --runs takes at least 1; any other argument is a key count, with atoi turning
        // non-numbers into 0.
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {10000, 40000, 80000};

    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvane-registry-bench";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "registry.reg").string();
    setenv("CORVANE_REGISTRY", file.c_str(), 1);

    std::printf("%8s %10s %10s %10s\n", "keys", "MB", "read s", "write s");
    for (int keys : sizes) {
        const std::string content = RegistryOfKeys(keys);
        const double read = BestSeconds(runs, file, content, [] {
            // A wrong answer aborts, so a read that returns quickly without finding the last key
            // cannot pass as fast.
            if (Tellwick::GetMedisoftCurrentPractice() != "C:\\MediData")
                std::abort();
        });
        const double write =
            BestSeconds(runs, file, content, [] { Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", true); });
        // MB is the content size divided by a million bytes.
        std::printf("%8d %10.1f %10.3f %10.3f\n", keys, content.size() / 1e6, read, write);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
