// The text and path routines of Tellwick: byte-value rules, the first-occurrence cut of
// ExtractFolder, and a text back for every input.
#include "Paths.h"
#include "Tellwick.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

// Table-driven gtest checks feed byte strings through ExtractFolder, CleanText, ToForwardSlashes
// and NormalizeDataPath and compare each result exactly. The inputs include embedded zeros, built
// with the s literal so they are not cut short, and bytes above 127. Long builds very large inputs
// from a repeated pattern. The GetAppFolder tests compare against Qt's application directory
// turned into backslash form. The second of them runs a prebuilt fixture program, copied under
// several nested names, and reads the folder it prints on standard output.
struct TextCase {
    std::string input;
    std::string expected;
};

// Appends whole copies of pattern until the text is at least size bytes, so it can overshoot. For
// example, Long(100000, "folder\\") needs 14286 copies of the 7-byte pattern and gives 100002
// bytes.
std::string Long(std::size_t size, const std::string& pattern)
{
    std::string text;
    while (text.size() < size)
        text += pattern;
    return text;
}

TEST(TellwickText, ExtractFolderCutsAtTheFirstOccurrenceOfTheFileName)
{
    // The file-name part is the text after the last backslash or colon, and the folder is
    // everything before that name's first occurrence. In "C:\\tools\\s" the name "s" first appears
    // at index 7, inside "tools", giving "C:\\tool". An empty name part gives an empty folder.
    const TextCase cases[] = {
        {"", ""},
        {"VADSetup.ini", ""},                                     // no backslash, no colon
        {"C:\\Medisoft\\", ""},                                   // empty file-name part
        {"\\", ""},
        {"C:", ""},
        {"C:name", "C:"},                                        // drive-relative
        {"C:\\Program Files\\Corvane\\corvaneqv.exe", "C:\\Program Files\\Corvane\\"},
        {"\\opt\\qv\\corvaneqv", "\\opt\\qv\\"},
        {"C:\\tools\\s", "C:\\tool"},                            // s first ends "tools"
        {"C:\\a\\a", "C:\\"},
        {"C:\\Data\\data", "C:\\Data\\"},                         // case counts
        {"\\\\server\\share\\file.txt", "\\\\server\\share\\"},
        {"C:/dir/file.txt", "C:"},                                // forward slash is no separator
        {"C:\\x:y", "C:\\x:"},                                    // a colon also ends the folder
        {"D:\\qv\\qv", "D:\\"},
        {"C:\\dir\\fi\xE9le\xFF", "C:\\dir\\"},                   // bytes above 127 are just bytes
        {"C:\\a\0b\\a\0b"s, "C:\\"},                             // embedded zero bytes are bytes too
        {"C:\\dir\\\0"s, "C:\\dir\\"},
    };
    // The path is streamed into the failure message so a failing row can be told apart from the
    // others.
    for (const TextCase& c : cases)
        EXPECT_EQ(Tellwick::ExtractFolder(c.input), c.expected) << "path: " << c.input;

    // "report.txt" occurs only at the very end, so the folder is everything except those last 10
    // bytes, even across some 100000 bytes of folders.
    const std::string deep = Long(100000, "folder\\") + "report.txt";
    EXPECT_EQ(Tellwick::ExtractFolder(deep), deep.substr(0, deep.size() - 10));
}

TEST(TellwickText, CleanTextKeepsLettersDigitsAndOptionallyInnerBlanks)
{
    struct Case {
        std::string text;
        std::string withBlanks;
        std::string withoutBlanks;
    };
    // Only ASCII letters and digits survive, plus spaces when blanks are kept. Blanks at either
    // end are trimmed after the other bytes are removed, so "  ... , -- " ends up empty. Tab, CR,
    // LF and 0xA0 count as dropped bytes, not blanks.
    const Case cases[] = {
        {"", "", ""},
        {"-.,;:!?'\"()[]/\\#*", "", ""},
        {"  ... , -- ", "", ""},
        {"   ", "", ""},
        {" 12-B Main St., Apt. 4 ", "12B Main St Apt 4", "12BMainStApt4"},
        {"Smith , John", "Smith  John", "SmithJohn"},              // both blanks kept side by side
        {"AZaz09", "AZaz09", "AZaz09"},
        {"@[`{/:", "", ""},                                        // neighbours of A, Z, a, z, 0, 9
        {"Tab\there\r\nnext", "Tabherenext", "Tabherenext"},
        {"Jos\xC3\xA9 M\xFCller", "Jos Mller", "JosMller"},        // no letters above 127
        {"\xA0Name\xA0", "Name", "Name"},                          // the code page's no-break space
        {"a\0b c"s, "ab c", "abc"},
        {"  lead and trail  ", "lead and trail", "leadandtrail"},
        {"a  -  b", "a    b", "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tellwick::CleanText(c.text, true), c.withBlanks) << "text: " << c.text;
        EXPECT_EQ(Tellwick::CleanText(c.text, false), c.withoutBlanks) << "text: " << c.text;
    }

    // All 256 byte values. The only space, 0x20, comes before '0', so once the bytes before it are
    // dropped it is a leading blank, and it is trimmed even when blanks are kept.
    std::string everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    EXPECT_EQ(Tellwick::CleanText(everyByte, false),
              "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Tellwick::CleanText(everyByte, true),
              "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

    // Each " a-b " becomes " ab " once the dash is dropped. Joined, neighbouring copies leave two
    // spaces between "ab" pairs, and trimming removes the outer ones, which is what bigWithBlanks
    // rebuilds: "ab" followed by 199999 copies of "  ab".
    std::string big;
    std::string bigWithBlanks = "ab";
    for (int i = 0; i < 200000; ++i) {
        big += " a-b ";
        if (i > 0)
            bigWithBlanks += "  ab";
    }
    EXPECT_EQ(Tellwick::CleanText(big, true), bigWithBlanks);
    EXPECT_EQ(Tellwick::CleanText(big, false), Long(400000, "ab"));
}

TEST(TellwickText, ToForwardSlashesTurnsEveryBackslash)
{
    // Only backslashes change. Forward slashes, zero bytes and bytes above 127 pass through
    // unchanged.
    const TextCase cases[] = {
        {"", ""},
        {"\\\\server\\share\\x.QVZ", "//server/share/x.QVZ"},
        {"C:\\Program Files\\Corvane\\", "C:/Program Files/Corvane/"},
        {"already/forward\\mixed/", "already/forward/mixed/"},
        {"no separators", "no separators"},
        {"\xFC\\\0\\"s, "\xFC/\0/"s},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Tellwick::ToForwardSlashes(c.input), c.expected) << "path: " << c.input;
}

TEST(TellwickText, NormalizeDataPathAddsOneBackslashAndUpperCasesAToZ)
{
    // Only a to z are upper-cased, so neighbours such as '{' and '`' stay. A backslash is appended
    // unless the text already ends in one: a trailing forward slash does not count, and empty
    // input stays empty.
    const TextCase cases[] = {
        {"", ""},
        {"c:\\medidata\\tutor", "C:\\MEDIDATA\\TUTOR\\"},
        {"C:\\MediData\\Tutor\\", "C:\\MEDIDATA\\TUTOR\\"},
        {"c:/medidata/tutor/", "C:/MEDIDATA/TUTOR/\\"},
        {"\\", "\\"},
        {"x", "X\\"},
        {"\\\\srv\\d\xE9j\xE0", "\\\\SRV\\D\xE9J\xE0\\"},        // letters above 127 keep their case
        {"a{z}`@", "A{Z}`@\\"},
        {"a\0b"s, "A\0B\\"s},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(Tellwick::NormalizeDataPath(c.input), c.expected) << "path: " << c.input;
}

TEST(TellwickText, GetAppFolderIsTheRunningProgramsFolderInBackslashForm)
{
    const std::string folder = Tellwick::GetAppFolder();
    // The expected value is Qt's directory plus a separator, with every slash swapped for a
    // backslash.
    std::string expected = QCoreApplication::applicationDirPath().toStdString() + "/";
    for (char& c : expected)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(folder, expected);
    // The folder plus the program's name is a file the path layer finds again.
    EXPECT_TRUE(platform::FileExists(folder + "test_tellwick_text"));
}

// The program file's name may also name folders above it, as in /opt/corvaneqv/corvaneqv: the
// program folder is still the one that holds the file.
TEST(TellwickText, GetAppFolderIsTheFolderHoldingTheProgramWhateverItsName)
{
    // QTemporaryDir removes its folder and the copied programs when it goes out of scope.
    const QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString fixture = QStringLiteral(CORVANE_BINARY_DIR "/tests/fixtures/app_folder_fixture");
    // Each file name also appears among the folders above it. A folder found by cutting at the
    // first occurrence of the name would therefore come out shorter than the folder that holds the
    // file.
    for (const QString& relative : {QStringLiteral("corvaneqv/corvaneqv"),
                                   QStringLiteral("corvaneqv-tools/corvaneqv/corvaneqv"),
                                   QStringLiteral("a/a/a"), QStringLiteral("tools/s")}) {
        const QString program = temp.filePath(relative);
        // mkpath creates every missing parent folder of the program file before the copy.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(program).path()));
        ASSERT_TRUE(QFile::copy(fixture, program)) << relative.toStdString();
        QProcess run;
        run.start(program, {});
        // The run is allowed 10 seconds; a program that has not finished by then fails the case.
        ASSERT_TRUE(run.waitForFinished(10000)) << relative.toStdString();
        std::string expected = QFileInfo(program).path().toStdString() + "/";
        for (char& c : expected)
            if (c == '/')
                c = '\\';
        // The fixture's whole standard output must equal the folder, so it must print nothing
        // else, not even a line break.
        EXPECT_EQ(run.readAllStandardOutput().toStdString(), expected) << relative.toStdString();
    }
}

}  // namespace
