// The private-profile reader/writer on real files in a temporary folder.
#include <QDir>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "IniFile.h"
#include "support/Fifo.h"
#include "support/Files.h"
#include "support/PermissionsBind.h"

using platform::GetPrivateProfileString;
using platform::WritePrivateProfileString;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Each test gets a fresh temporary folder from QTemporaryDir, which deletes it with its contents
// when the fixture is destroyed; every file path is built under it with a forward slash.
class IniFileTest : public ::testing::Test {
protected:
    // QTemporaryDir can fail to create its folder; asserting here stops the test before any path
    // under an invalid folder is used.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::string Folder() const { return m_dir.path().toStdString(); }
    std::string PathOf(const std::string& name) const { return Folder() + "/" + name; }

    // Every name in the folder, so a left-over temporary file shows.
    QStringList Entries() const
    {
        // QDir::Hidden is needed because temporary names starting with a dot would otherwise not
        // be listed; NoDotAndDotDot keeps "." and ".." out, so an untouched folder gives an empty
        // list.
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
};

// One read case: the section, key and default handed to the reader, and the exact string it must
// return.
struct ReadCase {
    const char* name;
    const char* content;
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* expected;
};

TEST_F(IniFileTest, ReadsValuesAsThePrivateProfileFunctionsDo)
{
    // One file serves the whole table. It mixes CR LF and LF lines, repeats a key, has a second
    // section whose name differs only in case, has a header followed by words, and ends on a line
    // without a break.
    const std::string file = "[Main]\r\n"
                             "Plain=value\r\n"
                             "  Spaced  =  \t inner  blanks \t \r\n"
                             "Double=\"quoted text\"\r\n"
                             "Single='single'\r\n"
                             "Padded=\" kept inside \"\r\n"
                             "Mixed=\"mixed'\r\n"
                             "Lone=\"\r\n"
                             "Inner=a\"b\"\r\n"
                             "Empty=\r\n"
                             "NoEquals\r\n"
                             "Twice=first\r\n"
                             "Twice=second\r\n"
                             ";Commented=no\r\n"
                             "Equals=a=b\r\n"
                             "\r\n"
                             "[Other]\r\n"
                             "OnlyHere=other\r\n"
                             "[main]\r\n"
                             "Plain=second section\r\n"
                             "Later=in second section\r\n"
                             "[Tail] trailing words\n"
                             "Unix=lf line\n"
                             "Last=no line break";
    // Per this table, names match ignoring case, and blanks and tabs around names and values are
    // trimmed. One matching pair of double or single quotes around a value is removed. Only the
    // first section and the first key of a name count, so "Later" in [main] is not found. A
    // default loses its trailing blanks but keeps its leading ones.
    const ReadCase cases[] = {
        {"plain", "", "Main", "Plain", "d", "value"},
        {"section and key ignore case", "", "mAIN", "pLAIN", "d", "value"},
        {"blanks around name and value", "", "Main", "Spaced", "d", "inner  blanks"},
        {"double quotes removed", "", "Main", "Double", "d", "quoted text"},
        {"single quotes removed", "", "Main", "Single", "d", "single"},
        {"blanks inside quotes kept", "", "Main", "Padded", "d", " kept inside "},
        {"unmatched quotes kept", "", "Main", "Mixed", "d", "\"mixed'"},
        {"a lone quote kept", "", "Main", "Lone", "d", "\""},
        {"quotes inside kept", "", "Main", "Inner", "d", "a\"b\""},
        {"empty value is not the default", "", "Main", "Empty", "d", ""},
        {"key line without equals gives the default", "", "Main", "NoEquals", "d", "d"},
        {"first of two keys", "", "Main", "Twice", "d", "first"},
        {"comment is no key", "", "Main", ";Commented", "d", "d"},
        {"value holds the later equals", "", "Main", "Equals", "d", "a=b"},
        {"first of two sections", "", "MAIN", "Later", "d", "d"},
        {"key of another section", "", "Main", "OnlyHere", "d", "d"},
        {"missing key", "", "Main", "Missing", "default", "default"},
        {"missing section", "", "Nowhere", "Plain", "default", "default"},
        {"default loses trailing blanks", "", "Main", "Missing", "  de fault  ", "  de fault"},
        {"header with words after it", "", "Tail", "Unix", "d", "lf line"},
        {"last line without a break", "", "Tail", "Last", "d", "no line break"},
    };
    const std::string path = PathOf("read.ini");
    WriteFile(path, file);
    // The case name is streamed into each expectation, so every failing case is reported by name
    // and the loop goes on past it.
    for (const ReadCase& c : cases)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.defaultValue, path), c.expected) << c.name;
}

// A missing file, a missing folder on the way and a path that is itself a folder all give the
// default rather than an error.
TEST_F(IniFileTest, MissingFileOrFolderGivesTheDefault)
{
    EXPECT_EQ(GetPrivateProfileString("Main", "Key", "fallback", PathOf("none.ini")), "fallback");
    EXPECT_EQ(GetPrivateProfileString("Main", "Key", "fallback", PathOf("no/such/none.ini")), "fallback");
    EXPECT_EQ(GetPrivateProfileString("Main", "Key", "fallback", Folder()), "fallback");  // a folder
    EXPECT_TRUE(Entries().isEmpty());  // reading creates nothing
}

// Per these expectations, results are cut to a 2048-byte buffer that includes a terminator, so at
// most 2047 bytes come back; the last argument sets another size, and 10 gives 9 characters.
TEST_F(IniFileTest, ValuesAndDefaultsComeBackCutToTheBuffer)
{
    const std::string path = PathOf("long.ini");
    const std::string exact(2047, 'x');
    const std::string longer = std::string(2047, 'y') + "zzz";
    // The two bytes of é would be bytes 2047 and 2048; the result drops the whole character rather
    // than half of it, leaving the 2046 'a'.
    const std::string accented = std::string(2046, 'a') + "\xC3\xA9";  // é would end at byte 2048
    WriteFile(path, "[S]\nExact=" + exact + "\nLonger=" + longer + "\nAccented=" + accented + "\nQuoted=\"" + exact +
                        "\"\n");

    EXPECT_EQ(GetPrivateProfileString("S", "Exact", "", path), exact);
    EXPECT_EQ(GetPrivateProfileString("S", "Longer", "", path), std::string(2047, 'y'));
    EXPECT_EQ(GetPrivateProfileString("S", "Accented", "", path), std::string(2046, 'a'));
    // The quoted value is 2049 bytes with its quotes, but the quotes are removed before the cut,
    // so all 2047 inner bytes come back.
    EXPECT_EQ(GetPrivateProfileString("S", "Quoted", "", path), exact);
    // A default is cut the same way as a value read from the file.
    EXPECT_EQ(GetPrivateProfileString("S", "Missing", longer, path), std::string(2047, 'y'));
    EXPECT_EQ(GetPrivateProfileString("S", "Exact", "", path, 10), std::string(9, 'x'));
}

TEST_F(IniFileTest, WriteCreatesTheFileWithSectionAndKey)
{
    const std::string path = PathOf("new.ini");
    // A new file gets the section and key spelled as given, with CR LF breaks; the folder listing
    // then shows no temporary file left beside it.
    ASSERT_TRUE(WritePrivateProfileString("TfrmQVMain", "edtLocation.Text", "LOC 1", path));
    EXPECT_EQ(ReadFile(path), "[TfrmQVMain]\r\nedtLocation.Text=LOC 1\r\n");
    EXPECT_EQ(Entries(), QStringList{"new.ini"});
}

// One write case: the file content before the write, the section, key and value written, and the
// exact content expected after it.
struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

TEST_F(IniFileTest, WriteReplacesOrAppendsAndLeavesTheRestAsItWas)
{
    // Per these cases, a replaced line keeps the file's key spelling but loses the blanks around
    // it. A new key goes after the section's last key line, ahead of blank lines, comments and the
    // next section. The file's own break style is used, with CR LF for a file that has no break at
    // all. Control characters are dropped, so "x\r\n[Evil]\r\nB=2\tend\x7F" stays on one line as
    // "x[Evil]B=2end".
    const WriteCase cases[] = {
        {"replaced where it stands, spelling kept",
         "; head\r\n[One]\r\nA=1\r\n  KEY = old \r\nC=3\r\n[Two]\r\nKey=other\r\n",
         "one", "key", "new",
         "; head\r\n[One]\r\nA=1\r\nKEY=new\r\nC=3\r\n[Two]\r\nKey=other\r\n"},
        {"key line without equals replaced",
         "[One]\nBare\nB=2\n", "One", "bare", "set", "[One]\nBare=set\nB=2\n"},
        {"appended after the section's last key, before blanks, comments and the next section",
         "[One]\r\nA=1\r\nB=2\r\n\r\n; about two\r\n[Two]\r\nC=3\r\n",
         "ONE", "New", "x",
         "[One]\r\nA=1\r\nB=2\r\nNew=x\r\n\r\n; about two\r\n[Two]\r\nC=3\r\n"},
        {"appended below the header of an empty section",
         "[One]\n\n[Two]\nC=3\n", "One", "New", "x", "[One]\nNew=x\n\n[Two]\nC=3\n"},
        {"appended to a last section that ends the file without a break",
         "[One]\nA=1", "One", "B", "2", "[One]\nA=1\nB=2\n"},
        {"appended below a header that ends the file without a break",
         "[One]", "One", "B", "2", "[One]\r\nB=2\r\n"},
        {"section appended at the end",
         "[One]\r\nA=1\r\n", "Two", "B", "2", "[One]\r\nA=1\r\n[Two]\r\nB=2\r\n"},
        {"section appended after a last line without a break",
         "[One]\nA=1", "Two", "B", "2", "[One]\nA=1\n[Two]\nB=2\n"},
        {"only the first of two sections is written",
         "[One]\nA=1\n[one]\nB=2\n", "One", "B", "new", "[One]\nA=1\nB=new\n[one]\nB=2\n"},
        {"empty value", "[One]\nA=1\n", "One", "A", "", "[One]\nA=\n"},
        {"line breaks and control characters left out",
         "[One]\r\nA=1\r\n", "One", "A", "x\r\n[Evil]\r\nB=2\tend\x7F",
         "[One]\r\nA=x[Evil]B=2end\r\n"},
    };
    // Every case writes its own before-content to the same path first, so it starts from that
    // content.
    for (const WriteCase& c : cases) {
        const std::string path = PathOf("write.ini");
        WriteFile(path, c.before);
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path)) << c.name;
        EXPECT_EQ(ReadFile(path), c.after) << c.name;
    }
}

// The second write's line breaks are dropped, so "one\ntwo" becomes the value "onetwo" and no key
// "two" appears; the third write finds section "S" and key "Blanks" despite the case and keeps
// their spelling.
TEST_F(IniFileTest, ValuesWrittenReadBackTrimmed)
{
    const std::string path = PathOf("round.ini");
    ASSERT_TRUE(WritePrivateProfileString("S", "Blanks", "  padded value  ", path));
    ASSERT_TRUE(WritePrivateProfileString("S", "Broken", "one\ntwo", path));
    ASSERT_TRUE(WritePrivateProfileString("s", "BLANKS", "again", path));
    EXPECT_EQ(GetPrivateProfileString("S", "Blanks", "d", path), "again");
    EXPECT_EQ(GetPrivateProfileString("S", "Broken", "d", path), "onetwo");
    EXPECT_EQ(GetPrivateProfileString("S", "two", "d", path), "d");
    EXPECT_EQ(ReadFile(path), "[S]\r\nBlanks=again\r\nBroken=onetwo\r\n");
}

// The system names its files in Windows form: backslashes, an upper-cased folder.
TEST_F(IniFileTest, WindowsFormNamesReachTheFileWhateverTheCase)
{
    // The settings file sits in a lower-case folder, and the test reaches it by a path with an
    // upper-cased folder, backslashes and the file name in other letters.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("practice"));
    const std::string native = PathOf("practice/vadsetup.ini");
    WriteFile(native, "[TfrmQVMain]\r\nedtPayerID.Text=OLD\r\n");
    std::string windowsForm = QString::fromStdString(PathOf("practice")).toUpper().toStdString() + "\\VADSetup.ini";
    for (char& c : windowsForm)
        if (c == '/')
            c = '\\';

    // The reader and the writer both find the existing lower-case file, and the listing shows no
    // second file was created beside it.
    EXPECT_EQ(GetPrivateProfileString("TfrmQVMain", "edtPayerID.Text", "", windowsForm), "OLD");
    ASSERT_TRUE(WritePrivateProfileString("TfrmQVMain", "edtPayerID.Text", "NEW", windowsForm));
    EXPECT_EQ(ReadFile(native), "[TfrmQVMain]\r\nedtPayerID.Text=NEW\r\n");
    EXPECT_EQ(QDir(m_dir.path() + "/practice").entryList(QDir::Files | QDir::Hidden), QStringList{"vadsetup.ini"});

    // A file not there yet keeps its letters as given.
    std::string fresh = windowsForm.substr(0, windowsForm.size() - std::string("VADSetup.ini").size()) + "New.ini";
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "V", fresh));
    EXPECT_EQ(ReadFile(PathOf("practice/New.ini")), "[S]\r\nK=V\r\n");
}

// The write goes through a symbolic link; afterwards the link is still a link, the target holds
// the new content with its 0640 mode, and only the two names remain.
TEST_F(IniFileTest, ReplacingKeepsTheModeAndTheLinkAndLeavesNoTemporaryFile)
{
    const std::string path = PathOf("target.ini");
    WriteFile(path, "[S]\nA=1\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("target.ini", PathOf("link.ini").c_str()), 0);

    ASSERT_TRUE(WritePrivateProfileString("S", "A", "2", PathOf("link.ini")));

    struct stat info {};
    ASSERT_EQ(::lstat(PathOf("link.ini").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(path), "[S]\nA=2\n");
    EXPECT_EQ(Entries(), (QStringList{"link.ini", "target.ini"}));
}

TEST_F(IniFileTest, WriteFailsWhenTheFileCannotBeReplaced)
{
    // A missing folder, and a name that is a folder.
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "1", PathOf("missing/x.ini")));
    // A folder named like the settings file cannot be replaced by a file, and the listing shows
    // that no temporary file was left beside it.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("taken.ini"));
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "1", PathOf("taken.ini")));
    EXPECT_EQ(Entries(), QStringList{"taken.ini"});
}

// The folder is made read-only, and the write runs only while asAnyUser is in scope.
TEST_F(IniFileTest, WriteFailsInAReadOnlyFolder)
{
    const std::string path = PathOf("ro.ini");
    WriteFile(path, "[S]\nA=1\n");
    ASSERT_EQ(::chmod(Folder().c_str(), 0555), 0);
    bool written = false;
    {
        testsupport::PermissionsBind asAnyUser;
        written = WritePrivateProfileString("S", "A", "2", path);
    }
    ::chmod(Folder().c_str(), 0755);
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(path), "[S]\nA=1\n");
}

// A write cut short (here by the file size limit, which binds every user) leaves the old file
// whole and no temporary file behind.
TEST_F(IniFileTest, AFailedWriteLeavesTheOldFileWhole)
{
    const std::string path = PathOf("whole.ini");
    const std::string before = "[S]\r\nA=1\r\n";
    WriteFile(path, before);

    // The file size limit is cut to 64 bytes so the 200-byte value cannot be written. SIGXFSZ is
    // ignored, so exceeding the limit makes the write fail with EFBIG instead of killing the test
    // program.
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WritePrivateProfileString("S", "A", std::string(200, 'v'), path);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Entries(), QStringList{"whole.ini"});
}

// A settings file that is a pipe is never waited on: it reads as missing, and a write, which
// could not read what the file held, leaves it alone.
TEST_F(IniFileTest, APipeReadsAsMissingAndIsNeverReplaced)
{
    // A FIFO takes the settings file's name; Waited() false afterwards shows that neither call
    // blocked on it.
    testsupport::Fifo pipe(PathOf("VADSetup.ini"));
    ASSERT_TRUE(pipe.Made());
    EXPECT_EQ(GetPrivateProfileString("TfrmQVMain", "edtPayerID.Text", "default", pipe.Path()), "default");
    EXPECT_FALSE(WritePrivateProfileString("TfrmQVMain", "edtPayerID.Text", "P1", pipe.Path()));
    EXPECT_FALSE(pipe.Waited());
    EXPECT_TRUE(pipe.StillThere());
    // Nothing else in the folder either: no temporary file was made.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"VADSetup.ini"});
}

// Several keys in one replacement end as the same keys written one by one would, in order.
TEST_F(IniFileTest, SeveralKeysInOneWriteEndAsWrittenOneByOne)
{
    // The entries repeat a key, name an existing key in other letters, and carry a tab and a CR
    // LF. The batch must match the one-by-one writes: the last edtLocation.Text value wins, the
    // file's spellings [tfrmqvmain] and edtPayerID.Text stay, control characters vanish, and the
    // final unbroken "Z=9" stays as it was.
    const std::string start = "; settings\n[Other]\nA=1\n[tfrmqvmain]\nedtPayerID.Text=old\n[Last]\nZ=9";
    const std::vector<platform::ProfileEntry> entries = {
        {"edtLocation.Text", " Main St "}, {"EDTPAYERID.TEXT", "P1"}, {"edtLocation.Text", "Side St"}, {"New\tKey", "v\r\nw"}};
    WriteFile(PathOf("one.ini"), start);
    WriteFile(PathOf("each.ini"), start);
    EXPECT_TRUE(platform::WritePrivateProfileStrings("TfrmQVMain", entries, PathOf("one.ini")));
    for (const platform::ProfileEntry& entry : entries)
        EXPECT_TRUE(WritePrivateProfileString("TfrmQVMain", entry.key, entry.value, PathOf("each.ini")));
    EXPECT_EQ(ReadFile(PathOf("one.ini")), ReadFile(PathOf("each.ini")));
    EXPECT_EQ(ReadFile(PathOf("one.ini")), "; settings\n[Other]\nA=1\n[tfrmqvmain]\nedtPayerID.Text=P1\n"
                                          "edtLocation.Text=Side St\nNewKey=vw\n[Last]\nZ=9");

    // A new file gets the section and every key.
    EXPECT_TRUE(platform::WritePrivateProfileStrings("S", {{"A", "1"}, {"B", "2"}}, PathOf("new.ini")));
    EXPECT_EQ(ReadFile(PathOf("new.ini")), "[S]\r\nA=1\r\nB=2\r\n");
}

}  // namespace
