// File versions read from the ELF version note: the program's own, fixtures linked with
// different notes, files without one, damaged files, and names that are no file.
#include "Dialogs.h"
#include "Tellwick.h"
#include "VersionResource.h"
#include "support/Files.h"
#include "support/WindowsText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

using testsupport::Backslashed;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

using platform::ScriptedDialogs;

// Checks Tellwick's version readers and the platform version-resource layer against the built
// program, prebuilt ELF fixtures carrying version notes, and files written into a per-test folder
// under /tmp. Every check uses a fresh ScriptedDialogs and asserts which messages were shown. A
// name that is no file must give one "Unable to find" message per call, while files that lack a
// note or have a damaged one must stay silent. The damage tests alter a copy of a valid fixture in
// its header fields, note sizes or random bytes, and accept only no version or the true one.
const std::string kProgram = CORVANE_BINARY_DIR "/app/corvaneqv";
// The trailing slash lets fixture names be appended directly.
const std::string kFixtures = CORVANE_BINARY_DIR "/tests/fixtures/";

// Owns a unique folder for one test and removes it, with everything in it, when destroyed. The
// path stays empty if the folder could not be made.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable array rather
        // than a string literal.
        char pattern[] = "/tmp/corvane-version-XXXXXX";
        if (mkdtemp(pattern))
            m_path = pattern;
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

TEST(FileVersion, TheProgramCarriesTheProjectVersion)
{
    ScriptedDialogs dialogs;
    EXPECT_EQ(Tellwick::FileVersionOf(kProgram, dialogs), CORVANE_PROJECT_VERSION);
    // The backslashed spelling names the same file and must still be found and read.
    EXPECT_EQ(Tellwick::FileVersionOf(Backslashed(kProgram), dialogs), "1.0.0.0");
    std::string file, product;
    Tellwick::ReadVersionStrings(kProgram, file, product, dialogs);
    EXPECT_EQ(file, "1.0.0.0");
    EXPECT_EQ(product, "1.0.0.0");
    // None of the three reads above may show a dialog.
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST(FileVersion, StringsComeOnlyFromTheUsEnglishBlock)
{
    TempFolder temp;
    // The text holds a FileVersion-like string and the ELF magic bytes, but not at the start, so
    // scanning the raw bytes alone must not find a version.
    WriteFile(temp.path() + "/notes.txt", "FileVersion 9.9.9.9 \x7f" "ELF but not at the start\n");
    WriteFile(temp.path() + "/empty", "");
    // The magic bytes alone, with no header after them.
    WriteFile(temp.path() + "/elfmagic", "\x7f" "ELF");

    struct Case {
        std::string file;
        std::string fileVersionOf;
        // ReadVersionStrings starting from "old file" and "old product".
        std::string fileText;
        std::string productText;
    };
    // A file with a readable note overwrites only the strings found in its US English block and
    // leaves the others as passed in. Version_product_only keeps "old file", and a block in
    // another language keeps both. A file with no readable note clears both strings to empty.
    const Case cases[] = {
        {kFixtures + "version_both", "2.5.0.17", "2.5.0.17", "2.5 beta"},
        {kFixtures + "version_product_only", "", "old file", "3.1.0.0"},
        {kFixtures + "version_other_language", "", "old file", "old product"},
        {kFixtures + "version_no_note", "", "", ""},
        {temp.path() + "/notes.txt", "", "", ""},
        {temp.path() + "/empty", "", "", ""},
        {temp.path() + "/elfmagic", "", "", ""},
    };
    for (const Case& c : cases) {
        ScriptedDialogs dialogs;
        EXPECT_EQ(Tellwick::FileVersionOf(c.file, dialogs), c.fileVersionOf) << c.file;
        // ReadFileVersion must agree with FileVersionOf on every file.
        EXPECT_EQ(Tellwick::ReadFileVersion(c.file, dialogs), c.fileVersionOf) << c.file;
        std::string file = "old file", product = "old product";
        Tellwick::ReadVersionStrings(c.file, file, product, dialogs);
        EXPECT_EQ(file, c.fileText) << c.file;
        EXPECT_EQ(product, c.productText) << c.file;
        // front() in the message is evaluated only when the expectation fails, which means the
        // list is non-empty.
        EXPECT_TRUE(dialogs.shown().empty()) << c.file << ": " << dialogs.shown().front().text;
    }
}

TEST(FileVersion, ANameThatIsNoFileIsReportedAndChangesNothing)
{
    TempFolder temp;
    // A file not yet created, a missing backslashed path, two folders and the empty string.
    // Folders count as no file here.
    const std::string names[] = {
        temp.path() + "/corvaneqv",
        Backslashed(temp.path()) + "\\missing\\corvaneqv.exe",
        temp.path(),
        Backslashed(kFixtures),
        "",
    };
    for (const std::string& name : names) {
        ScriptedDialogs dialogs;
        EXPECT_EQ(Tellwick::FileVersionOf(name, dialogs), "") << name;
        std::string file = "old file", product = "old product";
        Tellwick::ReadVersionStrings(name, file, product, dialogs);
        EXPECT_EQ(file, "old file");
        EXPECT_EQ(product, "old product");
        // FileVersionOf and ReadVersionStrings each show exactly one message, so two identical
        // texts and no other dialogs are expected.
        const std::vector<std::string> expected(2, "Unable to find " + name);
        EXPECT_EQ(dialogs.Texts(ScriptedDialogs::Kind::Message), expected);
        EXPECT_EQ(dialogs.shown().size(), 2u);
    }
}

TEST(VersionResource, LooksUpSubBlockPathsWithoutRegardToCase)
{
    const std::string file = kFixtures + "version_both";
    // A file without a note, a missing file and a folder all report a size of zero.
    EXPECT_EQ(platform::VersionInfoSize(kFixtures + "version_no_note"), 0u);
    EXPECT_EQ(platform::VersionInfoSize(kFixtures + "missing"), 0u);
    EXPECT_EQ(platform::VersionInfoSize(kFixtures), 0u);
    const std::size_t size = platform::VersionInfoSize(file);
    ASSERT_GT(size, 0u);
    std::string buffer(size, '\0');
    ASSERT_TRUE(platform::ReadVersionInfo(file, buffer.data(), buffer.size()));

    struct Case {
        std::string subBlock;
        bool found;
        std::string value;
    };
    // Lookups ignore case, and a leading backslash is optional. A path that ends at a block, a
    // missing string and another language's block are not found. The top-level "name" entry
    // resolves to "both".
    const Case cases[] = {
        {"StringFileInfo\\040904E4\\FileVersion", true, "2.5.0.17"},
        {"stringfileinfo\\040904e4\\PRODUCTVERSION", true, "2.5 beta"},
        {"\\StringFileInfo\\040904E4\\FileVersion", true, "2.5.0.17"},
        {"StringFileInfo\\040904E4", false, ""},                // a block is no text
        {"StringFileInfo\\040904E4\\CompanyName", false, ""},
        {"StringFileInfo\\040704B0\\FileVersion", false, ""},
        {"name", true, "both"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // A miss must leave the value untouched, which "unset" makes visible.
        std::string value = "unset";
        EXPECT_EQ(platform::QueryVersionValue(buffer.data(), buffer.size(), c.subBlock, value), c.found)
            << c.subBlock;
        EXPECT_EQ(value, c.found ? c.value : "unset") << c.subBlock;
    }

    // Only the bytes handed over count; a short buffer cuts the text and it no longer parses.
    std::string value;
    EXPECT_FALSE(platform::QueryVersionValue(buffer.data(), size / 2, "name", value));
}

// A version text ends at its terminating zero: what a note stores after it is not shown.
TEST(FileVersion, ATextEndsAtItsTerminatingZero)
{
    TempFolder temp;
    std::string bytes = ReadFile(kFixtures + "version_both");
    const std::string fileVersion = "\"FileVersion\":\"2.5.0.17\"";
    const std::string productVersion = "\"ProductVersion\":\"2.5 beta\"";
    const std::size_t fileAt = bytes.find(fileVersion);
    const std::size_t productAt = bytes.find(productVersion);
    ASSERT_NE(fileAt, std::string::npos);
    ASSERT_NE(productAt, std::string::npos);
    // Same lengths, so the note's sizes stay right.
    bytes.replace(fileAt, fileVersion.size(), "\"FileVersion\":\"2\\u00005\"");
    bytes.replace(productAt, productVersion.size(), "\"ProductVersion\":\"\\u0000be\"");
    const std::string program = temp.path() + "/zero";
    WriteFile(program, bytes);

    ScriptedDialogs dialogs;
    std::string file = "old file", product = "old product";
    Tellwick::ReadVersionStrings(program, file, product, dialogs);
    EXPECT_EQ(file, "2");
    // An empty product text that was found still replaces "old product".
    EXPECT_EQ(product, "");
    EXPECT_EQ(Tellwick::FileVersionOf(program, dialogs), "2");
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST(VersionResource, DamagedFilesGiveNoVersionRatherThanGarbage)
{
    TempFolder temp;
    const std::string original = ReadFile(kFixtures + "version_both");
    ASSERT_GT(original.size(), 64u);
    const std::string damaged = temp.path() + "/damaged";
    // A damaged file may yield only nothing or the true version, and it must never be reported as
    // missing.
    auto check = [&](const std::string& bytes, const std::string& what) {
        WriteFile(damaged, bytes);
        ScriptedDialogs dialogs;
        const std::string version = Tellwick::FileVersionOf(damaged, dialogs);
        EXPECT_TRUE(version.empty() || version == "2.5.0.17") << what << ": " << version;
        EXPECT_TRUE(dialogs.shown().empty()) << what;
    };

    // Truncations range from an empty file and one holding only the magic bytes up to a file one
    // byte short.
    for (std::size_t length : {std::size_t{0}, std::size_t{4}, std::size_t{16}, std::size_t{52},
                               std::size_t{63}, std::size_t{64}, std::size_t{700},
                               original.size() / 2, original.size() - 1})
        check(original.substr(0, length), "cut at " + std::to_string(length));

    // Header fields pointing anywhere: section and program header tables, counts and sizes.
    for (std::size_t field : {0x20u, 0x28u, 0x36u, 0x38u, 0x3Au, 0x3Cu, 0x3Eu})
        for (unsigned char fill : {0x00, 0x7F, 0xFF}) {
            std::string bytes = original;
            for (std::size_t i = field; i < field + 2; ++i)
                bytes[i] = static_cast<char>(fill);
            check(bytes, "header byte " + std::to_string(field));
        }

    // A broken note: sizes overrunning the section, then text that is no JSON.
    const std::size_t json = original.find("{\"type\":\"app\",\"name\":\"both\"");
    ASSERT_NE(json, std::string::npos);
    for (std::size_t at : {json - 16, json - 12}) {  // the name size, the text size
        std::string bytes = original;
        // Writes an oversized 4-byte size into the note header just before the JSON text.
        bytes.replace(at, 4, "\xFF\xFF\xFF\x7F");
        check(bytes, "note size at " + std::to_string(at));
    }
    std::string notJson = original;
    // Replacing the opening brace breaks the JSON. Unlike a file with no note, a note that fails
    // to parse leaves both strings as they were and shows nothing.
    notJson[json] = 'x';
    WriteFile(damaged, notJson);
    ScriptedDialogs dialogs;
    std::string file = "old file", product = "old product";
    Tellwick::ReadVersionStrings(damaged, file, product, dialogs);
    EXPECT_EQ(file, "old file");
    EXPECT_EQ(product, "old product");
    EXPECT_TRUE(dialogs.shown().empty());

    // Random bytes anywhere but in the version text itself, the headers hit most often.
    const std::size_t jsonEnd = original.find('\0', json);
    // A fixed seed makes the 300 rounds repeat identically on every run.
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = original;
        for (int hits = 0; hits < 8; ++hits) {
            // About half the hits land in the first 256 bytes, where the headers are. Hits that
            // fall inside the text are skipped, so a round may change fewer than 8 bytes.
            const std::size_t at = random() % 2 ? random() % 256 : random() % bytes.size();
            if (at < json || at >= jsonEnd)
                bytes[at] = static_cast<char>(random());
        }
        check(bytes, "round " + std::to_string(round));
    }
}

}  // namespace
