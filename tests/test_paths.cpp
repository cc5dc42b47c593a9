// The path layer on a real folder tree: Windows-form texts mapped to native paths, and the
// file operations that take them.
#include "Error.h"
#include "Paths.h"
#include "support/Files.h"
#include "support/Slowdown.h"
#include "support/WindowsText.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;
using testsupport::Backslashed;
using testsupport::ReadFile;
using testsupport::Upper;
using testsupport::WriteFile;

namespace {

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A temporary tree: Data, dATA and data side by side, Practice with two files, Mixed/File.TXT.
class PathsTest : public ::testing::Test {
protected:
    // Each test gets a fresh tree under /tmp, because mkdtemp fills in the XXXXXX with a unique
    // name. Data, dATA and data can only coexist on a case-sensitive file system. An ASSERT
    // failing here stops the test before its body runs.
    void SetUp() override
    {
        // This must be a writable array because mkdtemp rewrites the pattern in place.
        char pattern[] = "/tmp/corvane-paths-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        for (const char* folder : {"/Data", "/dATA", "/data", "/Practice", "/Mixed"})
            ASSERT_EQ(mkdir((m_root + folder).c_str(), 0700), 0);
        WriteFile(m_root + "/Practice/VADSetup.ini", "[TfrmQVMain]\r\n");
        WriteFile(m_root + "/Practice/MWDDF.ADD", "");
        // The s suffix keeps the embedded NUL; a plain literal would end the content at "a".
        WriteFile(m_root + "/Mixed/File.TXT", "a\0b\r\n\xFF"s);
    }
    // remove_all also takes away the files and folders that the tests add.
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // The root in Windows form, as given or upper-cased.
    std::string Win() const { return Backslashed(m_root); }
    // The whole root is upper-cased, /tmp part included, so case matching has to work from the
    // real root down.
    std::string WinUpper() const { return Upper(Win()); }

    std::string m_root;
};

TEST_F(PathsTest, NativePathResolvesCaseAndSeparators)
{
    struct Case {
        std::string windows;
        std::string native;  // below the root
    };
    // These cover doubled and mixed separators, a dropped trailing separator, and components that
    // match nothing. A missing leaf or folder (NewDir) keeps the letters given, and so does
    // everything after it. A file in the middle of the path (File.TXT\below) is still matched, and
    // what follows it is kept as written.
    const Case cases[] = {
        {Win() + "\\Practice\\VADSetup.ini", "/Practice/VADSetup.ini"},
        {WinUpper() + "\\PRACTICE\\vadsetup.INI", "/Practice/VADSetup.ini"},
        {Win() + "\\\\Practice//\\VADSetup.ini", "/Practice/VADSetup.ini"},
        {Win() + "/Mixed/file.txt", "/Mixed/File.TXT"},
        {WinUpper() + "\\PRACTICE\\", "/Practice"},
        {WinUpper() + "\\PRACTICE\\NewLeaf.QVZ", "/Practice/NewLeaf.QVZ"},  // a new leaf keeps its letters
        {WinUpper() + "\\NewDir\\Sub\\x.txt", "/NewDir/Sub/x.txt"},
        {WinUpper() + "\\MIXED\\FILE.TXT\\below", "/Mixed/File.TXT/below"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::NativePath(c.windows), m_root + c.native) << "path: " << c.windows;

    // An empty text stays empty, a text of separators alone becomes "/", and "\TMP" shows that
    // matching starts at the real root.
    EXPECT_EQ(platform::NativePath(""), "");
    EXPECT_EQ(platform::NativePath("\\"), "/");
    EXPECT_EQ(platform::NativePath("//\\"), "/");
    EXPECT_EQ(platform::NativePath("\\TMP"), "/tmp");
    // A drive prefix is not mapped: such a path is simply not found.
    EXPECT_FALSE(platform::FileExists("C:" + Win() + "\\Practice\\VADSetup.ini"));
    // "C:" is kept as an ordinary first component; only the separators change.
    EXPECT_EQ(platform::NativePath("C:\\zz-none\\x"), "C:/zz-none/x");
}

// Data, dATA and data are three folders: no spelling of the name picks one of them, not even
// the exact one, and every file operation refuses such a path with the entries named.
TEST_F(PathsTest, NamesThatDifferOnlyInCaseAreNeverPicked)
{
    // Only the lower-case data holds x.txt, yet the exact spelling "data" is refused too.
    WriteFile(m_root + "/data/x.txt", "data's own");
    WriteFile(m_root + "/Practice/Run.txt", "one");
    WriteFile(m_root + "/Practice/RUN.TXT", "two");
    // The expected text lists full native paths in byte order. 'D' (0x44) sorts before 'd' (0x64),
    // and "dATA" comes before "data" because 'A' (0x41) sorts before 'a' (0x61).
    const std::string folders = m_root + "/Data, " + m_root + "/dATA, " + m_root + "/data";
    const std::string reports = m_root + "/Practice/RUN.TXT, " + m_root + "/Practice/Run.txt";
    struct Case {
        std::string windows;
        std::string entries;
    };
    const Case cases[] = {
        {WinUpper() + "\\DATA", folders},
        {Win() + "\\data", folders},
        {Win() + "\\data\\x.txt", folders},
        {WinUpper() + "\\DATA\\", folders},
        {WinUpper() + "\\PRACTICE\\RUN.TXT", reports},
        {Win() + "\\Practice\\Run.txt", reports},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        const std::string message =
            "The path " + c.windows + " is ambiguous: it matches " + c.entries + ", whose names differ only in case";
        // The lambda fails the test if the operation returns. Any platform::Error must carry
        // exactly the message; other exception types escape and fail the test by themselves.
        const auto raisesAmbiguous = [&](const auto& use) {
            try {
                use();
                ADD_FAILURE() << "no error";
            } catch (const platform::Error& error) {
                EXPECT_EQ(std::string(error.what()), message);
            }
        };
        raisesAmbiguous([&] { platform::NativePath(c.windows); });
        raisesAmbiguous([&] { platform::FileExists(c.windows); });
        raisesAmbiguous([&] { platform::DeleteFile(c.windows); });
        raisesAmbiguous([&] { platform::ReadWholeFile(c.windows); });
        // Rewrite is included because it would empty the file if it picked one.
        raisesAmbiguous([&] {
            platform::TextFile file;
            file.Rewrite(c.windows);
        });
    }
    // Nothing was deleted or emptied.
    EXPECT_EQ(ReadFile(m_root + "/data/x.txt"), "data's own");
    EXPECT_EQ(ReadFile(m_root + "/Practice/Run.txt"), "one");
    EXPECT_EQ(ReadFile(m_root + "/Practice/RUN.TXT"), "two");
    // A name with a single match is still found whatever its case.
    EXPECT_EQ(platform::NativePath(WinUpper() + "\\PRACTICE\\VADSETUP.INI"), m_root + "/Practice/VADSetup.ini");
}

TEST_F(PathsTest, RelativePathsResolveFromTheCurrentFolder)
{
    // getcwd with a null buffer allocates the text, which std::free releases below. The folder is
    // restored so later tests resolve relative paths from where they began.
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(m_root.c_str()), 0);
    // The leaf is the generated name of the root. Upper-casing it behind ".." shows that ".."
    // passes unchanged while the next component is matched inside the parent.
    const std::string leaf = m_root.substr(m_root.rfind('/') + 1);
    // A relative input gives a relative result, with no current-folder prefix added.
    EXPECT_EQ(platform::NativePath("practice\\vadsetup.ini"), "Practice/VADSetup.ini");
    EXPECT_EQ(platform::NativePath("..\\" + Upper(leaf) + "\\MIXED\\file.txt"),
              "../" + leaf + "/Mixed/File.TXT");
    EXPECT_EQ(platform::NativePath("NEW.txt"), "NEW.txt");
    EXPECT_TRUE(platform::FileExists("PRACTICE\\MWDDF.ADD"));
    ASSERT_EQ(chdir(previous), 0);
    std::free(previous);
}

TEST_F(PathsTest, FileExistsIsTrueOnlyForFiles)
{
    EXPECT_TRUE(platform::FileExists(Win() + "\\Practice\\VADSetup.ini"));
    EXPECT_TRUE(platform::FileExists(WinUpper() + "\\PRACTICE\\MWDDF.add"));
    // /dev/null exists but is a character device, and FileExists accepts only regular files.
    EXPECT_FALSE(platform::FileExists("/dev/null"));  // a device is no file either
    EXPECT_FALSE(platform::FileExists(Win() + "\\Practice"));
    EXPECT_FALSE(platform::FileExists(WinUpper() + "\\PRACTICE\\"));
    EXPECT_FALSE(platform::FileExists(Win() + "\\Practice\\VADSetup.xml"));
    // An empty path gives false rather than an error.
    EXPECT_FALSE(platform::FileExists(""));
}

TEST_F(PathsTest, DeleteFileReportsSuccess)
{
    // The upper-case spelling is resolved before deleting. A second delete of the same file then
    // reports false.
    EXPECT_TRUE(platform::DeleteFile(WinUpper() + "\\PRACTICE\\vadsetup.ini"));
    EXPECT_FALSE(platform::FileExists(Win() + "\\Practice\\VADSetup.ini"));
    EXPECT_FALSE(platform::DeleteFile(Win() + "\\Practice\\VADSetup.ini"));
    // A folder is refused and left in place, as IsFolder confirms.
    EXPECT_FALSE(platform::DeleteFile(Win() + "\\Practice"));
    EXPECT_TRUE(IsFolder(m_root + "/Practice"));
    EXPECT_FALSE(platform::DeleteFile(""));
    // A path that cannot be found gives false, not an exception.
    EXPECT_FALSE(platform::DeleteFile("C:\\nothing\\here"));
}

TEST_F(PathsTest, ReadWholeFileGivesTheBytesOrNamesThePath)
{
    // The bytes come back unchanged: the NUL, the CR LF and 0xFF are not translated.
    EXPECT_EQ(platform::ReadWholeFile(WinUpper() + "\\MIXED\\FILE.TXT"), "a\0b\r\n\xFF"s);
    EXPECT_EQ(platform::ReadWholeFile(Win() + "\\Practice\\MWDDF.ADD"), "");

    // 3 << 20 is 3,145,728 bytes, with a NUL deep inside to show that reading does not stop there.
    std::string big(3 << 20, 'x');
    big[12345] = '\0';
    WriteFile(m_root + "/Mixed/big.bin", big);
    EXPECT_EQ(platform::ReadWholeFile(Win() + "\\Mixed\\big.bin"), big);

    // A missing file, a folder and a drive path all raise the same error. The path in the message
    // is the text as passed, not its native form.
    for (const std::string& missing :
         {WinUpper() + "\\PRACTICE\\scrubbed.txt", Win() + "\\Practice", "C:\\QV\\report.txt"s}) {
        try {
            platform::ReadWholeFile(missing);
            ADD_FAILURE() << "no error for " << missing;
        } catch (const platform::Error& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot open file " + missing);
        }
    }
}

TEST_F(PathsTest, TextFileWritesLinesEndingInCrLf)
{
    platform::TextFile file;
    EXPECT_FALSE(file.IsOpen());
    // No Out.QVZ exists yet, so the new leaf keeps the letters given.
    file.Rewrite(WinUpper() + "\\PRACTICE\\Out.QVZ");
    EXPECT_TRUE(file.IsOpen());
    file.WriteLine("HM:first");
    file.WriteLine("");
    // WriteLine copies the bytes as they are, NUL and 0xFF included, and appends CR LF; an empty
    // line yields just CR LF.
    file.WriteLine("x\xFF\0y"s);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(ReadFile(m_root + "/Practice/Out.QVZ"), "HM:first\r\n\r\nx\xFF\0y\r\n"s);

    // Rewriting empties the file; many lines pass through the buffer intact.
    std::string expected;
    // "out.qvz" resolves to the existing Out.QVZ, so that file is emptied, as the stat check below
    // confirms.
    file.Rewrite(Win() + "\\Practice\\out.qvz");
    for (int i = 0; i < 20000; ++i) {
        // The 0 to 49 extra 'z' make the line lengths vary, so lines end at shifting offsets
        // within the buffer.
        const std::string line = "CL:" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), 'z');
        file.WriteLine(line);
        expected += line + "\r\n";
    }
    file.Close();
    EXPECT_EQ(ReadFile(m_root + "/Practice/Out.QVZ"), expected);
    struct stat info;
    EXPECT_NE(stat((m_root + "/Practice/out.qvz").c_str(), &info), 0);  // no second file
}

TEST_F(PathsTest, TextFileFailuresCarryTheSystemsReason)
{
    platform::TextFile file;
    try {
        // The folder is missing, so opening fails. The message carries the Windows-form path and
        // the system's text for ENOENT.
        file.Rewrite(Win() + "\\NoSuchFolder\\x.QVZ");
        ADD_FAILURE() << "created a file in a missing folder";
    } catch (const platform::Error& error) {
        EXPECT_NE(std::string(error.what()).find("NoSuchFolder\\x.QVZ"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos) << error.what();
    }
    // After a failed Rewrite the file is not open, so both writing and closing throw.
    EXPECT_THROW(file.WriteLine("x"), platform::Error);
    EXPECT_THROW(file.Close(), platform::Error);

    // A full disk: a short file fails when it is flushed at the close ...
    file.Rewrite("/dev/full");
    file.WriteLine("HM:header");
    try {
        file.Close();
        ADD_FAILURE() << "closing a file on a full disk succeeded";
    } catch (const platform::Error& error) {
        EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("/dev/full"), std::string::npos) << error.what();
    }
    // Close leaves the file closed even when it throws, so it can be rewritten next.
    EXPECT_FALSE(file.IsOpen());

    // ... and a long one already while the lines are written.
    file.Rewrite("\\dev\\full");
    bool raised = false;
    // This allows up to 100000 lines of 102 bytes, about 10 MB. The loop stops at the first throw,
    // which comes once the buffer has to be flushed.
    for (int i = 0; i < 100000 && !raised; ++i) {
        try {
            file.WriteLine(std::string(100, 'c'));
        } catch (const platform::Error& error) {
            raised = true;
            EXPECT_NE(std::string(error.what()).find("No space left on device"), std::string::npos) << error.what();
        }
    }
    EXPECT_TRUE(raised);
    EXPECT_THROW(file.Close(), platform::Error);

    // Going out of scope with unwritable data pending raises nothing.
    platform::TextFile pending;
    pending.Rewrite("/dev/full");
    pending.WriteLine("lost");
}

// The write calls this thread has made, as the kernel counts them.
long WriteCallsOfThisThread()
{
    // Each line reads "key: value", so the key token keeps its colon. -1 means the file or the
    // syscw entry is missing. Counting per thread leaves out writes made by other threads.
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long value = -1;
    while (io >> key >> value)
        if (key == "syscw:")
            return value;
    return -1;
}

TEST_F(PathsTest, TextFileWritesInLargeBlocks)
{
    platform::TextFile file;
    file.Rewrite(Win() + "\\Practice\\Blocks.QVZ");
    // Counting starts after Rewrite, so only the line writes and the close are measured.
    const long before = WriteCallsOfThisThread();
    ASSERT_GE(before, 0) << "no write count in /proc/thread-self/io";
    std::string expected;
    for (int i = 0; expected.size() < 1000000; ++i) {
        const std::string line = "PD:" + std::to_string(i) + std::string(size_t(i % 70), 'p');
        file.WriteLine(line);
        expected += line + "\r\n";
    }
    file.Close();
    const long calls = WriteCallsOfThisThread() - before;
    // Blocks of 64 KiB or more: the last one may be shorter.
    EXPECT_LE(calls, long(expected.size() / 65536) + 1 + testsupport::kRuntimeWriteCalls);
    EXPECT_EQ(ReadFile(m_root + "/Practice/Blocks.QVZ"), expected);

    // Lines still in the buffer reach their file when another one is begun.
    file.Rewrite(Win() + "\\Practice\\Blocks.QVZ");
    file.WriteLine("HE:1");
    // Starting Next.QVZ must first flush the pending "HE:1" line into Blocks.QVZ.
    file.Rewrite(Win() + "\\Practice\\Next.QVZ");
    EXPECT_EQ(ReadFile(m_root + "/Practice/Blocks.QVZ"), "HE:1\r\n");
    file.Close();
}

TEST(ProgramFile, ProgramFilePathIsTheRunningProgramInBackslashForm)
{
    // The result must be the Qt application path with backslashes and a leading backslash. It must
    // also map back to the same native path through NativePath.
    const std::string path = platform::ProgramFilePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '\\');
    EXPECT_EQ(path.find('/'), std::string::npos);
    EXPECT_EQ(path, Backslashed(QCoreApplication::applicationFilePath().toStdString()));
    EXPECT_EQ(platform::NativePath(path), QCoreApplication::applicationFilePath().toStdString());
    EXPECT_TRUE(platform::FileExists(path));
}

}  // namespace
