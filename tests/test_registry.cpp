// The current user's registry kept in an export-format file: Medisoft's current practice, the
// maker's flag, files as people keep them (comments, UTF-16, empty), large files, writers at
// the same time, and files that must never be taken for empty or overwritten.
#include "Error.h"
#include "ExclusiveLock.h"
#include "Registry.h"
#include "Tellwick.h"
#include "support/Fifo.h"
#include "support/Files.h"
#include "support/Slowdown.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so that each writer inherits this process's environment, including the
// CORVANE_REGISTRY path the fixture sets.
extern char** environ;

using namespace std::string_literals;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";

// The hex(n): byte list of a text as UTF-16LE with its terminating zero.
std::string Utf16Hex(const std::string& ascii)
{
    // Each input byte becomes one little-endian code unit with a zero high byte, so the result is
    // right only for ASCII: "AB" gives "41,00,42,00,00,00".
    std::string hex;
    char byte[8];
    for (char c : ascii) {
        std::snprintf(byte, sizeof byte, "%02x,00,", static_cast<unsigned char>(c));
        hex += byte;
    }
    return hex + "00,00";
}

// The text in UTF-16LE after a byte-order mark, as the Windows registry editor exports.
std::string Utf16LeWithBom(const std::string& utf8)
{
    // Decoding to QString first yields UTF-16 code units, so a character beyond the BMP is written
    // as its surrogate pair, with each unit low byte first.
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::string bytes = "\xFF\xFE";
    for (const QChar c : text) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    return bytes;
}

std::string WithCrLf(const std::string& text)
{
    // Puts a CR before every LF, so "a\nb" becomes "a\r\nb"; a CR that is already present is not
    // looked at.
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Starts one registry_writer per value name, lets them all go at the same moment once every one
// is ready, and gives their exit codes.
std::vector<int> WriteFlagsAtOnce(const std::vector<std::string>& names)
{
    const std::string program = CORVANE_BINARY_DIR "/tests/fixtures/registry_writer";
    // The go pipe's read end becomes descriptor 3 and the ready pipe's write end becomes
    // descriptor 4 in every writer. The pipes are close-on-exec, so only these duplicates, which
    // dup2 makes without that flag, reach the children.
    int go[2];
    int ready[2];
    if (pipe2(go, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, go[0], 3);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 4);
    std::vector<pid_t> writers;
    for (const std::string& name : names) {
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(name.c_str()), nullptr};
        pid_t pid = 0;
        // A writer that fails to start is left out, so the list of codes comes back shorter than
        // the names and the caller's comparison fails.
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0)
            writers.push_back(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its own copies of these ends, so the ready pipe reaches end of file once
    // all writers have closed descriptor 4, and only the write end kept here holds the go pipe
    // open.
    close(go[0]);
    close(ready[1]);
    char byte;
    // Waits on the ready pipe, retrying a read that a signal interrupted.
    while (read(ready[0], &byte, 1) != 0 && errno == EINTR) {
    }
    close(ready[0]);
    // Closing the last write end of the go pipe is the release: every writer's descriptor 3 reads
    // end of file at the same moment.
    close(go[1]);

    std::vector<int> codes;
    for (pid_t pid : writers) {
        int status = 0;
        // A writer killed by a signal rather than exiting is reported as -1.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return codes;
}

// A registry of `keys` keys below Software\Bulk with `valuesPerKey` values each (every line of
// a realistic length), followed by Medisoft's current practice.
std::string BulkRegistry(int keys, int valuesPerKey)
{
    // The 160-byte buffer holds either kind of line. For k = 5 and v = 0, the lines end in "Group
    // 005\\Entry 000005]" and "Data 000005". The practice key comes after every bulk key.
    std::string text = kHeader;
    char line[160];
    for (int k = 0; k < keys; ++k) {
        std::snprintf(line, sizeof line, "[HKEY_CURRENT_USER\\Software\\Bulk\\Group %03d\\Entry %06d]\n", k % 997, k);
        text += line;
        for (int v = 0; v < valuesPerKey; ++v) {
            std::snprintf(line, sizeof line, "\"Setting %06d\"=\"C:\\\\Program Files\\\\Vendor\\\\Data %06d\"\n", v, k);
            text += line;
        }
        text += '\n';
    }
    return text + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=\"C:\\\\MediData\"\n";
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        // The earlier value is taken before anything changes so that the destructor can put it
        // back; an empty optional unsets the variable.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    // Puts back the earlier value or removes the variable. Nested guards undo in reverse order,
    // and m_name is only a pointer, so the name must outlive the guard.
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the Xs in place, giving each test a fresh folder of its own.
        char pattern[] = "/tmp/corvane-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_file = m_folder + "/registry.reg";
        // Points CORVANE_REGISTRY at a file that does not exist yet; the optional lets TearDown
        // restore the variable before the folder is removed.
        m_env.emplace("CORVANE_REGISTRY", m_file);
    }
    void TearDown() override
    {
        m_env.reset();
        std::filesystem::remove_all(m_folder);
    }

    std::vector<std::string> FolderEntries() const
    {
        // Sorted so that comparisons with expected lists do not depend on directory order.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string m_folder;
    std::string m_file;
    std::optional<ScopedEnv> m_env;
};

TEST_F(RegistryTest, AMissingFileIsAnEmptyRegistryAndReadingCreatesNothing)
{
    // No file yields an empty practice, and the empty folder shows that reading made neither the
    // file nor a lock file.
    EXPECT_EQ(Tellwick::GetMedisoftCurrentPractice(), "");
    EXPECT_TRUE(FolderEntries().empty());
}

TEST_F(RegistryTest, CurrentPracticeIsReturnedAsStored)
{
    struct Case {
        std::string file;
        std::string practice;
    };
    // Each case pairs file contents with the expected practice. The empty results cover another
    // key, a missing value, a sub key and a key whose name only starts the same way. The
    // all-capitals case shows that key and value names match regardless of case. The hex(1) case
    // stops at the first zero code unit, giving "AB" and dropping the "C". Plain hex and hex(7)
    // with no bytes read as empty rather than as errors.
    const Case cases[] = {
        {kHeader + "[HKEY_CURRENT_USER\\Software\\Other]\n\"Current Practice\"=\"C:\\\\X\"\n", ""},
        {kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Last User\"=\"ann\"\n", ""},
        {kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft\\Sub]\n\"Current Practice\"=\"C:\\\\X\"\n", ""},
        {kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft2]\n\"Current Practice\"=\"C:\\\\X\"\n", ""},
        {kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=\"C:\\\\MediData\\\\Tutor\"\n",
         "C:\\MediData\\Tutor"},
        {kHeader + "[HKEY_CURRENT_USER\\SOFTWARE\\MEDISOFT]\n\"current practice\"=\"d:\\\\prac\"\n", "d:\\prac"},
        {kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=\"\"\n", ""},
        {kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=\"a \\\"quoted\\\" M\xC3\xBCller\"\n",
         "a \"quoted\" M\xC3\xBCller"},
        // Expandable text stays unexpanded, also when its bytes run over continuation lines.
        {kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=hex(2):"
             + Utf16Hex("%USERPROFILE%\\Medi").substr(0, 30) + "\\\n  "
             + Utf16Hex("%USERPROFILE%\\Medi").substr(30) + "\n",
         "%USERPROFILE%\\Medi"},
        {kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=hex(1):41,00,42,00,00,00,43,00,00,00\n",
         "AB"},
        {kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=hex:\n", ""},
        {kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=hex(7):\n", ""},
        // A key listed twice, values in the second place; CR LF lines after a byte-order mark.
        {"\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Medisoft]\r\n"
         "\"Other\"=dword:00000001\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n\r\n"
         "[HKEY_CURRENT_USER\\Software\\Medisoft]\r\n\"Current Practice\"=\"E:\\\\Data\"\r\n",
         "E:\\Data"},
        {kHeader, ""},
        {"", ""},  // an empty file is an empty registry
        // Comments anywhere, a commented-out value among them.
        {kHeader + "; Medisoft\n[HKEY_CURRENT_USER\\Software\\Medisoft]\n;the folder\n"
             "\"Current Practice\"=\"C:\\\\Y\"\n;\"Current Practice\"=\"C:\\\\Old\"\n\n;\n",
         "C:\\Y"},
        // UTF-16LE as the registry editor exports it, a character beyond the BMP included.
        {Utf16LeWithBom(WithCrLf(kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n"
                                           "\"Current Practice\"=\"C:\\\\M\xC3\xBCller \xF0\x9D\x84\x9E\"\n")),
         "C:\\M\xC3\xBCller \xF0\x9D\x84\x9E"},
    };
    for (const Case& c : cases) {
        // Reading must leave the file byte for byte as it was written.
        WriteFile(m_file, c.file);
        EXPECT_EQ(Tellwick::GetMedisoftCurrentPractice(), c.practice) << c.file;
        EXPECT_EQ(ReadFile(m_file), c.file);
    }
}

TEST_F(RegistryTest, AValueOfAnotherKindWithContentIsAnError)
{
    // Non-string types that hold data are refused with one fixed message, unlike the empty hex and
    // hex(7) values above, which read as empty.
    for (const std::string data : {"dword:00000000", "hex:01", "hex(7):61,00,00,00,00,00", "hex(b):01,00,00,00,00,00,00,00",
                                   "hex(0):00"}) {
        WriteFile(m_file, kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=" + data + "\n");
        try {
            Tellwick::GetMedisoftCurrentPractice();
            ADD_FAILURE() << "no error for " << data;
        } catch (const platform::Error& error) {
            EXPECT_EQ(std::string(error.what()), "Invalid data type for 'Current Practice'");
        }
    }
}

TEST_F(RegistryTest, WriteRegBoolCreatesTheKeysThenFlipsTheValue)
{
    // This path's folders do not exist. The local guard overrides the fixture's variable and is
    // undone first when the test ends.
    const std::string nested = m_folder + "/config/CorvaneQV/registry.reg";
    ScopedEnv env("CORVANE_REGISTRY", nested);

    Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", true);
    const std::string written = ReadFile(nested);
    // An rfind from position 0 checks that the file starts with the header. The parent key gets a
    // section of its own, and the flag is stored as the string "1", not as a number.
    EXPECT_EQ(written.rfind(kHeader, 0), 0u) << written;
    EXPECT_NE(written.find("[HKEY_CURRENT_USER\\Software\\Dunmore]\n"), std::string::npos) << written;
    EXPECT_NE(written.find("[HKEY_CURRENT_USER\\Software\\Dunmore\\Corvane]\n\"ScrubberOrdered\"=\"1\"\n"),
              std::string::npos)
        << written;
    {
        const platform::Registry registry("Software", nested);
        EXPECT_TRUE(registry.KeyExists("Dunmore"));
        EXPECT_EQ(registry.ReadString("Dunmore\\Corvane", "ScrubberOrdered"), "1");
    }

    Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", false);
    const platform::Registry registry("Software", nested);
    EXPECT_EQ(registry.ReadString("Dunmore\\Corvane", "ScrubberOrdered"), "0");
    // After the flip the value is still a string, and no copy of "1" remains, so the value was
    // replaced rather than added again.
    const auto value = registry.ReadValue("Dunmore\\Corvane", "ScrubberOrdered");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, platform::RegSz);
    EXPECT_EQ(ReadFile(nested).find("\"ScrubberOrdered\"=\"1\""), std::string::npos);
}

TEST_F(RegistryTest, NewKeysTakeTheirPlaceInTheTree)
{
    // The file spells the maker's key in a different case and has no section for Software itself.
    // The new key must take that existing spelling and go after the key's existing sub key and
    // before the next key. The missing parent sections are added at their place in the tree.
    WriteFile(m_file, kHeader
                          + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\n"
                            "[HKEY_CURRENT_USER\\SOFTWARE\\dunmore\\Other]\n\"x\"=\"1\"\n\n"
                            "[HKEY_CURRENT_USER\\Software\\Zeta]\n\n");
    Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", true);
    std::vector<std::string> keyLines;
    // Only section lines, those starting with '[', are collected, in file order.
    std::istringstream lines(ReadFile(m_file));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.front() == '[')
            keyLines.push_back(line);
    const std::vector<std::string> expected = {
        "[HKEY_CURRENT_USER\\Software]",  // spelt as its first sub key spells it
        "[HKEY_CURRENT_USER\\Software\\Medisoft]",
        "[HKEY_CURRENT_USER\\SOFTWARE\\dunmore]",
        "[HKEY_CURRENT_USER\\SOFTWARE\\dunmore\\Other]",
        "[HKEY_CURRENT_USER\\SOFTWARE\\dunmore\\Corvane]",
        "[HKEY_CURRENT_USER\\Software\\Zeta]",
    };
    EXPECT_EQ(keyLines, expected);
}

TEST_F(RegistryTest, WritingKeepsEveryOtherKeyAndValue)
{
    // CR LF lines with a default value, escaped names and data, and every hex kind, under two
    // top-level keys.
    const std::string original =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Medisoft]\r\n"
        "@=\"default text\"\r\n"
        "\"Current Practice\"=\"C:\\\\MediData\\\\Tutor\"\r\n"
        "\"say \\\"hi\\\"\"=\"back\\\\slash \\\"quote\\\"\"\r\n"
        "\"Count\"=dword:0000002a\r\n"
        "\"Path\"=hex(2):" + Utf16Hex("%APPDATA%\\Medisoft\\Practices\\Long enough to wrap") + "\r\n"
        "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        "\"Blob\"=hex:de,ad,be,ef\r\n"
        "\"Quad\"=hex(b):01,02,03,04,05,06,07,08\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Dunmore]\r\n"
        "\"Installed\"=\"yes\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Dunmore\\Corvane]\r\n"
        "\"ScrubberOrdered\"=dword:00000000\r\n"
        "\"Keep\"=\"me\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Control Panel\\International]\r\n"
        "\"sDecimal\"=\",\"\r\n";
    WriteFile(m_file, original);
    // An unusual mode shows whether the rewrite keeps the file's permissions.
    chmod(m_file.c_str(), 0640);

    // The first write replaces a dword with the string "1"; the second creates a key that did not
    // exist.
    Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", true);
    Tellwick::WriteRegBool("Other", "Flag", false);

    // Every key parsed from the original must still be there by path. Each of its values must
    // match in name, type, data and quoting, except the one flag that was rewritten.
    const auto before = platform::ParseRegistryExport(original, m_file).keys;
    const auto after = platform::ParseRegistryExport(ReadFile(m_file), m_file).keys;
    for (const platform::RegistryKey& key : before) {
        const platform::RegistryKey* found = nullptr;
        for (const platform::RegistryKey& candidate : after)
            if (candidate.path == key.path)
                found = &candidate;
        ASSERT_NE(found, nullptr) << key.path;
        for (const platform::RegistryValue& value : key.values) {
            if (key.path == "Software\\Dunmore\\Corvane" && value.name == "ScrubberOrdered")
                continue;
            bool same = false;
            for (const platform::RegistryValue& kept : found->values)
                same = same || (kept.name == value.name && kept.type == value.type && kept.data == value.data
                                && kept.quoted == value.quoted);
            EXPECT_TRUE(same) << key.path << " " << value.name;
        }
    }
    // Exactly one key is new: the one the second write created.
    EXPECT_EQ(after.size(), before.size() + 1);

    // Given no file argument, the Registry here reads the file that CORVANE_REGISTRY names, which
    // is the fixture's file.
    const platform::Registry registry("Software");
    EXPECT_EQ(registry.ReadString("Dunmore\\Corvane", "ScrubberOrdered"), "1");
    EXPECT_EQ(registry.ReadString("Dunmore\\Other", "Flag"), "0");
    EXPECT_EQ(Tellwick::GetMedisoftCurrentPractice(), "C:\\MediData\\Tutor");

    // Replaced whole and atomically: same mode, no temporary file left behind; the writers'
    // lock file stays.
    struct stat info;
    // The 0640 mode set before the writes must survive the replacement.
    ASSERT_EQ(stat(m_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST_F(RegistryTest, RewritingKeepsCommentsAndTheFilesEncoding)
{
    const std::string before = kHeader
        + "[HKEY_CURRENT_USER\\Software]\n"
          "\n"
          "; Exported for the front desk\n"
          "[HKEY_CURRENT_USER\\Software\\Medisoft]\n"
          "; where the practice lives\n"
          "\"Current Practice\"=\"C:\\\\M\xC3\xBCller \xF0\x9D\x84\x9E\"\n"
          ";\"Current Practice\"=\"C:\\\\Old\"\n"
          "\n"
          ";; the maker's keys\n"
          "[HKEY_CURRENT_USER\\Software\\Dunmore]\n"
          "\"Installed\"=\"yes\"\n"
          "\n"
          "[HKEY_CURRENT_USER\\Software\\Dunmore\\Corvane]\n"
          "\"Keep\"=\"me\"\n"
          "; flag set after printing\n"
          "\"ScrubberOrdered\"=dword:00000000\n"
          "\n"
          "; end of export\n";
    // The expected text differs only where the 14 characters of "dword:00000000" become "\"1\"";
    // comments, order and the value's place stay the same.
    std::string after = before;
    after.replace(after.find("dword:00000000"), 14, "\"1\"");

    struct Form {
        const char* name;
        std::string (*encode)(const std::string&);
    };
    // Each form encodes the same text, and the rewritten file must come back in the very form it
    // was read in.
    const Form forms[] = {
        {"UTF-8", [](const std::string& text) { return text; }},
        {"UTF-8 with a byte-order mark, CR LF", [](const std::string& text) { return "\xEF\xBB\xBF" + WithCrLf(text); }},
        {"UTF-16LE, CR LF", [](const std::string& text) { return Utf16LeWithBom(WithCrLf(text)); }},
        {"UTF-16LE", [](const std::string& text) { return Utf16LeWithBom(text); }},
    };
    for (const Form& form : forms) {
        WriteFile(m_file, form.encode(before));
        Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", true);
        EXPECT_EQ(ReadFile(m_file), form.encode(after)) << form.name;
        // The UTF-8 practice, including a character beyond the BMP, still reads back after each
        // rewrite.
        EXPECT_EQ(Tellwick::GetMedisoftCurrentPractice(), "C:\\M\xC3\xBCller \xF0\x9D\x84\x9E") << form.name;
    }
}

TEST_F(RegistryTest, AnEmptyFileIsWrittenAsAMissingOneIs)
{
    Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", true);
    const std::string fromNothing = ReadFile(m_file);
    ASSERT_NE(fromNothing.find("\"ScrubberOrdered\"=\"1\""), std::string::npos) << fromNothing;

    // An empty file is an empty registry: only the base key exists, reading leaves the file empty,
    // and the next write produces exactly what writing to no file produced.
    WriteFile(m_file, "");
    EXPECT_TRUE(platform::Registry("Software").KeyExists(""));
    EXPECT_FALSE(platform::Registry("Software").KeyExists("Dunmore"));
    EXPECT_EQ(ReadFile(m_file), "");
    Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", true);
    EXPECT_EQ(ReadFile(m_file), fromNothing);
}

TEST_F(RegistryTest, WritersAtTheSameTimeKeepEachOthersValues)
{
    // Two writers let go together overlap in nearly every trial; a few hundred other keys make
    // each write take a little longer.
    const std::string others = BulkRegistry(300, 1);
    // Twelve trials, stopping at the first failure; trials 0, 3, 6 and 9 start with no file, and
    // the rest start with the 300 bulk keys.
    for (int trial = 0; trial < 12 && !HasFailure(); ++trial) {
        if (trial % 3 == 0)
            std::filesystem::remove(m_file);
        else
            WriteFile(m_file, others);
        // Both writers must exit with 0, and neither flag may be lost to the other's rewrite.
        EXPECT_EQ(WriteFlagsAtOnce({"FlagA", "FlagB"}), (std::vector<int>{0, 0}));
        const platform::Registry registry("Software");
        EXPECT_EQ(registry.ReadString("Dunmore\\Corvane", "FlagA"), "1") << "trial " << trial;
        EXPECT_EQ(registry.ReadString("Dunmore\\Corvane", "FlagB"), "1") << "trial " << trial;
        if (trial % 3 != 0) {
            // The last bulk key, k = 299, must survive as well; 299 % 997 is 299, hence Group 299.
            EXPECT_EQ(registry.ReadString("Bulk\\Group 299\\Entry 000299", "Setting 000000"),
                      "C:\\Program Files\\Vendor\\Data 000299");
        }
    }
}

TEST_F(RegistryTest, LargeFilesAreReadAndWrittenInTimeInLineWithTheirSize)
{
    // About 13 MB each; looking every key or value up among those before it took minutes.
    struct Case {
        const char* what;
        int keys;
        int valuesPerKey;
    };
    // First 80000 keys of two values each, then 80000 values in one key. Reading gets 5 seconds
    // and writing gets 15, each scaled by kSlowdown.
    const Case cases[] = {{"80000 keys", 80000, 2}, {"80000 values in one key", 1, 80000}};
    for (const Case& c : cases) {
        WriteFile(m_file, BulkRegistry(c.keys, c.valuesPerKey));
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Tellwick::GetMedisoftCurrentPractice(), "C:\\MediData") << c.what;
        EXPECT_LT(SecondsSince(start), 5.0 * testsupport::kSlowdown) << c.what << " read";

        start = std::chrono::steady_clock::now();
        Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", true);
        EXPECT_LT(SecondsSince(start), 15.0 * testsupport::kSlowdown) << c.what << " written";
        EXPECT_EQ(platform::Registry("Software").ReadString("Dunmore\\Corvane", "ScrubberOrdered"), "1");
    }
}

TEST_F(RegistryTest, TextsRoundTripWithQuotesBackslashesAndLineBreaks)
{
    // Texts with backslashes, quotes, a CR LF break, a lone quote, nothing at all and UTF-8, each
    // stored under a name that itself holds quotes and a backslash.
    const std::string texts[] = {
        "\\\\server\\share\\",
        "say \"hi\" \\\"",
        "two\r\nlines",
        "\"",
        "",
        "M\xC3\xBCller",
    };
    {
        platform::Registry registry("Software");
        registry.CreateKey("Dunmore\\Texts");
        for (std::size_t i = 0; i < std::size(texts); ++i)
            registry.WriteString("Dunmore\\Texts", "name \"" + std::to_string(i) + "\" \\", texts[i]);
    }
    const platform::Registry registry("Software");
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(registry.ReadString("Dunmore\\Texts", "name \"" + std::to_string(i) + "\" \\"), texts[i]);
    // In the file every backslash is doubled and every quote is preceded by a backslash, in the
    // name and the data alike, so the server path's two leading backslashes become four.
    EXPECT_NE(ReadFile(m_file).find("\"name \\\"0\\\" \\\\\"=\"\\\\\\\\server\\\\share\\\\\"\n"), std::string::npos)
        << ReadFile(m_file);
}

TEST_F(RegistryTest, AMalformedFileIsNeverTakenForEmptyNorOverwritten)
{
    struct Case {
        std::string file;
        int line;
    };
    const std::string key = "[HKEY_CURRENT_USER\\Software\\Medisoft]\n";
    const Case cases[] = {
        {"\n", 1},
        {"REGEDIT4\n\n" + key, 1},
        {"\xFF\xFEW\0i\0n\0"s, 1},
        {"\xFF\xFE"s, 1},
        {"\xFE\xFF\0W\0i\0n"s, 1},                                   // UTF-16 big-endian is not read
        {"[HKEY_CURRENT_USER\\Software]\n", 1},
        {kHeader + "\"Current Practice\"=\"C:\\\\X\"\n", 3},          // a value before any key
        {kHeader + key + "Current Practice=C:\\X\n", 4},
        {kHeader + key + "\"Current Practice\"=\"C:\\X\"\n", 4},      // a bare backslash
        {kHeader + key + "\"Current Practice\"=\"C:\\\\X\n", 4},      // not closed
        {kHeader + key + "\"Current Practice\"=\"C:\\\\X\" trailing\n", 4},
        {kHeader + key + "\"Current Practice\" = \"C:\\\\X\"\n", 4},
        {kHeader + key + "\"Current Practice\"=dword:1234567890\n", 4},
        {kHeader + key + "\"Current Practice\"=dword:\n", 4},
        {kHeader + key + "\"Current Practice\"=hex:1,,2\n", 4},
        {kHeader + key + "\"Current Practice\"=hex:123\n", 4},
        {kHeader + key + "\"Current Practice\"=hex(z):00\n", 4},
        {kHeader + key + "\"Current Practice\"=hex(2):41,00,\\\n", 4},  // continued past the end
        {kHeader + key + "\"Current Practice\"=str:text\n", 4},
        {kHeader + key + "\"Current Practice\"=-\n", 4},
        {kHeader + key + " ; a comment is a line of its own\n", 4},
        {Utf16LeWithBom(kHeader + key + "Current Practice=C:\\X\n"), 4},
        {Utf16LeWithBom(kHeader + key) + "\"\0\0\xD8\"\0=\0\"\0\"\0\n\0"s, 4},  // half a surrogate pair
        {Utf16LeWithBom(kHeader + key) + "\"\0\0\xDC\"\0=\0\"\0\"\0\n\0"s, 4},
        {Utf16LeWithBom(kHeader + key + "\"A\"=\"B\"\n") + "\n", 5},  // an odd number of bytes
        {kHeader + "[HKEY_LOCAL_MACHINE\\Software\\Medisoft]\n", 3},
        {kHeader + "[-HKEY_CURRENT_USER\\Software\\Medisoft]\n", 3},
        {kHeader + "[HKEY_CURRENT_USER\\Software\\\\Medisoft]\n", 3},
        {kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft\n", 3},
        {kHeader + "[]\n", 3},
    };
    for (const Case& c : cases) {
        WriteFile(m_file, c.file);
        // Both reading and writing must report the path followed by ", line N:".
        const std::string where = m_file + ", line " + std::to_string(c.line) + ":";
        try {
            Tellwick::GetMedisoftCurrentPractice();
            ADD_FAILURE() << "read without error: " << c.file;
        } catch (const platform::Error& error) {
            EXPECT_NE(std::string(error.what()).find(where), std::string::npos) << error.what();
        }
        try {
            Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", true);
            ADD_FAILURE() << "written without error: " << c.file;
        } catch (const platform::Error& error) {
            EXPECT_NE(std::string(error.what()).find(where), std::string::npos) << error.what();
        }
        // The file must be untouched, with no lock or temporary file left beside it.
        EXPECT_EQ(ReadFile(m_file), c.file);
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"registry.reg"});
    }
}

// A pipe where the registry file should be is refused at once, never waited on, and left alone.
TEST_F(RegistryTest, APipeIsRefusedWithoutWaitingOnIt)
{
    // Reading and writing are each expected to throw the same not-a-regular-file message.
    testsupport::Fifo pipe(m_file);
    ASSERT_TRUE(pipe.Made());
    for (const auto& use : std::vector<std::function<void()>>{
             [] { Tellwick::GetMedisoftCurrentPractice(); },
             [] { Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", true); }}) {
        try {
            use();
            ADD_FAILURE() << "a pipe was taken for a registry file";
        } catch (const platform::Error& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot read registry file " + m_file + ": it is not a regular file");
        }
    }
    EXPECT_FALSE(pipe.Waited());
    EXPECT_TRUE(pipe.StillThere());
}

TEST_F(RegistryTest, FailuresCarryTheRegistrysMessages)
{
    // The registry's folder cannot be made: a file stands where it should be.
    WriteFile(m_folder + "/plain", "not a folder");
    {
        // This path lies below a plain file. Reading treats it as no registry, while writing
        // cannot make the folder and fails with the key it was creating.
        ScopedEnv env("CORVANE_REGISTRY", m_folder + "/plain/registry.reg");
        EXPECT_EQ(Tellwick::GetMedisoftCurrentPractice(), "");
        try {
            Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", true);
            ADD_FAILURE() << "wrote below a file";
        } catch (const platform::Error& error) {
            EXPECT_EQ(std::string(error.what()), "Failed to create key Dunmore\\Corvane");
        }
    }

    // Names the file cannot hold.
    try {
        // A line break in a key name is refused; for a line break in a value name, the message
        // names the value instead.
        Tellwick::WriteRegBool("Cor\nvane", "ScrubberOrdered", true);
        ADD_FAILURE() << "created a key with a line break";
    } catch (const platform::Error& error) {
        EXPECT_EQ(std::string(error.what()), "Failed to create key Dunmore\\Cor\nvane");
    }
    try {
        Tellwick::WriteRegBool("Corvane", "Scrubber\nOrdered", true);
        ADD_FAILURE() << "wrote a value name with a line break";
    } catch (const platform::Error& error) {
        EXPECT_EQ(std::string(error.what()), "Failed to set data for 'Scrubber\nOrdered'");
    }
    // The base key itself takes values, also in an empty registry.
    {
        // A fresh file, where a value goes straight onto the base key, named by the empty path.
        ScopedEnv env("CORVANE_REGISTRY", m_folder + "/base.reg");
        platform::Registry registry("Software");
        registry.WriteString("", "Top", "level");
        EXPECT_EQ(platform::Registry("Software").ReadString("", "Top"), "level");
    }

    // The key was made before the value failed; the file holds nothing else.
    const platform::Registry registry("Software");
    EXPECT_TRUE(registry.KeyExists("Dunmore\\Corvane"));
    EXPECT_FALSE(registry.ReadValue("Dunmore\\Corvane", "Scrubber\nOrdered"));

    // A text that is not UTF-8 has no place in a UTF-16 file.
    const std::string utf16 = Utf16LeWithBom(kHeader + "[HKEY_CURRENT_USER\\Software\\Dunmore]\n");
    // A UTF-16 file with one key. The text to write is not valid UTF-8, so the write fails and the
    // file keeps its bytes.
    WriteFile(m_file, utf16);
    try {
        platform::Registry("Software").WriteString("Dunmore", "Latin-1", "M\xFCller");
        ADD_FAILURE() << "wrote a text that is not UTF-8 into UTF-16";
    } catch (const platform::Error& error) {
        EXPECT_EQ(std::string(error.what()), "Failed to set data for 'Latin-1'");
    }
    EXPECT_EQ(ReadFile(m_file), utf16);

    // Something that is no file where the registry should be.
    std::filesystem::remove(m_file);
    // A folder at the registry path makes both reading and writing throw, and the folder is left
    // in place.
    std::filesystem::create_directory(m_file);
    EXPECT_THROW(Tellwick::GetMedisoftCurrentPractice(), platform::Error);
    EXPECT_THROW(Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", true), platform::Error);
    EXPECT_TRUE(std::filesystem::is_directory(m_file));
}

TEST(ExclusiveLock, WaitsForItsHolderAndGivesUpInTime)
{
    // A second lock on the held path, asked for with 1, fails no sooner than one second later.
    // Once the first lock is released at the end of the block, a new one gets it.
    char pattern[] = "/tmp/corvane-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/registry.reg.lock";
    {
        const platform::ExclusiveLock first(path);
        ASSERT_TRUE(first.Held());
        const auto start = std::chrono::steady_clock::now();
        const platform::ExclusiveLock second(path, 1);
        EXPECT_FALSE(second.Held());
        EXPECT_GE(SecondsSince(start), 1.0);
    }
    const platform::ExclusiveLock again(path, 1);
    EXPECT_TRUE(again.Held());
    std::filesystem::remove_all(pattern);
}

TEST(RegistryFile, PathComesFromTheEnvironment)
{
    {
        // CORVANE_REGISTRY, when set and not empty, is used as the path just as given.
        ScopedEnv registry("CORVANE_REGISTRY", "/srv/qv/hive.reg");
        EXPECT_EQ(platform::RegistryFilePath(), "/srv/qv/hive.reg");
    }
    // Without it, the path is XDG_CONFIG_HOME when that variable is absolute, or otherwise
    // HOME/.config, with the same folder and file appended. An empty CORVANE_REGISTRY counts as
    // unset.
    ScopedEnv registry("CORVANE_REGISTRY", std::nullopt);
    ScopedEnv home("HOME", "/home/ann");
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/etc/ann-config");
        EXPECT_EQ(platform::RegistryFilePath(), "/etc/ann-config/CorvaneQV/registry.reg");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
        EXPECT_EQ(platform::RegistryFilePath(), "/home/ann/.config/CorvaneQV/registry.reg");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(platform::RegistryFilePath(), "/home/ann/.config/CorvaneQV/registry.reg");
    ScopedEnv empty("CORVANE_REGISTRY", "");
    EXPECT_EQ(platform::RegistryFilePath(), "/home/ann/.config/CorvaneQV/registry.reg");
}

}  // namespace
