// Hold marking on a real practice database and real report files: which claims the main window
// puts on hold, in which order, and what the user is told.
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <sqlite3.h>
#include <string>
#include <utility>
#include <vector>

#include "Dialogs.h"
#include "Error.h"
#include "PracticeBuilder.h"
#include "frmMainfrm.h"
#include "support/Files.h"
#include "support/PracticePrint.h"

using namespace std::string_literals;
using platform::ScriptedDialogs;
using practice::Layout;
using practice::PracticeBuilder;

namespace {

// Prefix of every failure message; the claim text from the report follows it unchanged.
const std::string kProblem = "There was a problem marking claim ";

// The practice's claims and their "Claim Status 1" before the report is marked. 42 and 26
// stand ready to be hit by mistake: 42 is 1042 without its first digit, 26 is hexadecimal 1A.
const std::map<int, std::string> kClaims = {
    {1042, "1"}, {1043, "1"}, {42, "1"}, {26, "1"}, {77, "1"}, {5, "1"},
    {6, "1"},    {17, "1"},   {-8, "1"}, {9, "2"},  {10, "1"},
};

// An open read of the claim table file, beside the window's own connection.
class ClaimFile {
public:
    // A failed open is recorded without stopping the test. The 2000 ms busy timeout lets reads
    // wait for a lock held by another connection instead of returning at once.
    explicit ClaimFile(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path;
        sqlite3_busy_timeout(m_handle, 2000);
    }
    ~ClaimFile() { sqlite3_close(m_handle); }

    std::map<int, std::string> Statuses() const
    {
        std::map<int, std::string> statuses;
        ForEachRow("SELECT \"Claim Number\", \"Claim Status 1\" FROM MWCLA", [&](sqlite3_stmt* row) {
            // sqlite3_column_text returns unsigned char, hence the cast to char for std::string.
            statuses[sqlite3_column_int(row, 0)] = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
        });
        return statuses;
    }

    // The claim numbers of every update made, in order.
    std::vector<int> Updates() const
    {
        std::vector<int> updates;
        // The HoldLog trigger fills the table, so rowid order is the order of the updates.
        ForEachRow("SELECT claim FROM HoldLog ORDER BY rowid",
                   [&](sqlite3_stmt* row) { updates.push_back(sqlite3_column_int(row, 0)); });
        return updates;
    }

    void Run(const std::string& sql)
    {
        char* message = nullptr;
        // On error the SQL and SQLite's message are recorded; the message is freed, as
        // sqlite3_exec requires.
        if (sqlite3_exec(m_handle, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (message ? message : "");
            sqlite3_free(message);
        }
    }

private:
    template <typename Visit>
    void ForEachRow(const char* sql, Visit visit) const
    {
        sqlite3_stmt* statement = nullptr;
        // If preparing the statement fails, no row is visited. Stepping stops at the first result
        // that is not a row.
        if (sqlite3_prepare_v2(m_handle, sql, -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_handle);
            return;
        }
        while (sqlite3_step(statement) == SQLITE_ROW)
            visit(statement);
        sqlite3_finalize(statement);
    }

    sqlite3* m_handle = nullptr;
};

// A practice holding kClaims, a log of every update of MWCLA, and a main window whose practice
// connection points at it.
class HoldPractice {
public:
    explicit HoldPractice(Layout layout, ScriptedDialogs& dialogs)
    {
        const std::string folder = m_dir.path().toStdString() + "/DATA";
        {
            // The builder lives only inside this block, so it is destroyed before the window
            // connects.
            PracticeBuilder builder(folder, layout);
            for (const auto& [number, status] : kClaims)
                builder.Insert("MWCLA", {{"Claim Number", number},
                                         {"Chart Number", "CHART" + std::to_string(number)},
                                         {"Provider", "P001"},
                                         {"Claim Status 1", status}});
            builder.Execute("MWCLA", "CREATE TABLE HoldLog(claim INTEGER)");
            // The trigger fires on every update of "Claim Status 1", even one that leaves the
            // value unchanged, so a claim marked twice appears twice in the log.
            builder.Execute("MWCLA", "CREATE TRIGGER HoldLogged AFTER UPDATE OF \"Claim Status 1\" ON MWCLA BEGIN "
                                     "INSERT INTO HoldLog VALUES (NEW.\"Claim Number\"); END");
            m_connectionPath = builder.ConnectionPath();
        }
        // The claim table lives in MWDDF.ADD in the dictionary layout and in MWCLA.db otherwise.
        m_claimFile = folder + (layout == Layout::Dictionary ? "/MWDDF.ADD" : "/MWCLA.db");

        MainWindowServices services;
        // Messages go to the scripted dialogs, where the tests read them back.
        services.dialogs = &dialogs;
        m_window = std::make_unique<TfrmQVMain>(std::move(services));
        m_window->cnnDatapath().SetPath(m_connectionPath);
    }

    TfrmQVMain& Window() { return *m_window; }
    const std::string& ClaimFilePath() const { return m_claimFile; }
    std::string Folder() const { return m_dir.path().toStdString(); }

    // Writes the given bytes as they are, NULs included, and overwrites any earlier report of the
    // same name.
    std::string WriteReport(const std::string& bytes, const std::string& name = "scrubbed.txt")
    {
        const std::string path = Folder() + "/" + name;
        testsupport::WriteFile(path, bytes);
        return path;
    }

private:
    QTemporaryDir m_dir;
    std::string m_connectionPath;
    std::string m_claimFile;
    std::unique_ptr<TfrmQVMain> m_window;
};

// The statuses after the given claims were updated: each of them '0', the rest as they were.
std::map<int, std::string> HeldAfter(const std::vector<int>& updates)
{
    // Claims named more than once simply stay "0"; every other claim keeps its status from
    // kClaims.
    std::map<int, std::string> statuses = kClaims;
    for (int claim : updates)
        statuses[claim] = "0";
    return statuses;
}

std::vector<std::string> Problems(std::initializer_list<std::string> claimTexts)
{
    std::vector<std::string> messages;
    for (const std::string& text : claimTexts)
        messages.push_back(kProblem + text);
    return messages;
}

// A message carries the text after the single separator that follows the label, untrimmed, so
// "Claim Number:   6" gives "  6". When a digit or sign stands right after the colon, the line is
// refused and the message text starts at that character.
struct ReportCase {
    const char* name;
    std::string report;
    std::vector<int> updates;            // claim numbers updated, in order
    std::vector<std::string> messages;  // every message shown, in order
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

// A line counts only when "Patient Name:" comes before "Number:", both in this exact case; other
// lines are skipped without a message. CR, LF and CRLF each end a line, and a NUL ends the whole
// text.
const ReportCase kReportCases[] = {
    {"AgentLine", "Patient Name: Doe, Jane  Claim Number: 1042\r\n", {1042}, {}},
    {"SeveralBlanks", "Patient Name: Roe, Ann  Claim Number:    1043\r\n", {1043}, {}},
    {"TabAsSeparator", "Patient Name: Roe  Claim Number:\t1043", {1043}, {}},
    {"OtherSeparator", "Patient Name: Roe  Claim Number:#1043", {1043}, {}},
    {"SignsAndZeros", "Patient Name: A  Number: +5\nPatient Name: B  Number: -8\nPatient Name: C  Number: 00017",
     {5, -8, 17}, {}},
    {"AnyStatusIsHeld", "Patient Name: Poe  Claim Number: 9", {9}, {}},
    {"TrailingText", "Patient Name: Doe  Claim Number: 1042 (resubmit)\r\n", {}, Problems({"1042 (resubmit)"})},
    {"TrailingBlank", "Patient Name: Doe  Claim Number: 1042 \r\n", {}, Problems({"1042 "})},
    {"SecondNumber", "Patient Name: Doe  Claim Number: 1042 1043", {}, Problems({"1042 1043"})},
    {"NumberBeforePatientName", "Claim Number: 1042  Patient Name: Doe", {}, Problems({"1042  Patient Name: Doe"})},
    {"TwoNumberLabels", "Patient Name: Doe  Chart Number: 77  Claim Number: 1042", {},
     Problems({"77  Claim Number: 1042"})},
    {"MarkersInOtherCase",
     "patient name: Doe  Claim Number: 1042\r\nPatient Name: Doe  Claim number: 1043\r\n"
     "PATIENT NAME: Doe  CLAIM NUMBER: 5\r\n",
     {}, {}},
    {"OneMarkerOnly", "Claim Number: 1042\r\nPatient Name: Doe, Jane\r\n", {}, {}},
    {"ClaimNotInPractice", "Patient Name: Doe  Claim Number: 999999\r\n", {}, {}},
    {"SameClaimTwice", "Patient Name: Doe  Claim Number: 1042\r\nPatient Name: Doe  Claim Number: 1042\r\n",
     {1042, 1042}, {}},
    {"NoSeparatorBeforeDigit", "Patient Name: Doe  Claim Number:1042", {}, Problems({"1042"})},
    {"NoSeparatorBeforeSign", "Patient Name: Doe  Claim Number:-8\nPatient Name: Doe  Claim Number:+5", {},
     Problems({"-8", "+5"})},
    {"SingleDigitRightAfterLabel", "Patient Name: Doe  Claim Number:5", {}, Problems({"5"})},
    {"SignAsSeparator", "Patient Name: Doe  Claim Number:- 5\nPatient Name: Doe  Claim Number:+ 6", {5, 6}, {}},
    {"SignAsSeparatorBeforeSignedNumber", "Patient Name: Doe  Claim Number:--8", {-8}, {}},
    {"LineEndsAtLabel", "Patient Name: Doe  Claim Number:\r\nPatient Name: Doe  Claim Number: \r\n", {},
     Problems({"", ""})},
    {"TabInsideClaimText", "Patient Name: Doe  Claim Number: \t1043", {}, Problems({"\t1043"})},
    {"HexadecimalForms", "Patient Name: A  Number: $1A\nPatient Name: B  Number: 0x1A\nPatient Name: C  Number: x1A",
     {}, Problems({"$1A", "0x1A", "x1A"})},
    {"OutOfRange", "Patient Name: A  Number: 2147483648\nPatient Name: B  Number: 4294967338", {},
     Problems({"2147483648", "4294967338"})},
    {"EmptyReport", "", {}, {}},
    {"NoQualifyingLine", "Scrubber report\r\n\r\nNo claims were flagged.\r\n", {}, {}},
    {"ScanGoesOnAfterAProblem",
     "Scrubber report\r\nPatient Name: A  Claim Number: 1042\r\nPatient Name: B  Claim Number: 10x\r\n"
     "Patient Name: C  Claim Number: 1043\r\n",
     {1042, 1043}, Problems({"10x"})},
    {"LoneCrAndLoneLf",
     "Patient Name: A  Claim Number: 1042\rPatient Name: B  Claim Number: 1043\nPatient Name: C  Claim Number: 5",
     {1042, 1043, 5}, {}},
    {"MixedBreaksAndEmptyLines",
     "\r\nPatient Name: A  Claim Number: 5\n\rPatient Name: B  Claim Number: 6\r\r\nPatient Name: C  Claim Number: 77\n",
     {5, 6, 77}, {}},
    {"NulEndsTheText",
     "Patient Name: A  Claim Number: 1042\r\nPatient Name: B  Claim Number: 17\0 trailing\r\n"
     "Patient Name: C  Claim Number: 5\r\n"s,
     {1042, 17}, {}},
    {"NulInsideTheNumber", "Patient Name: A  Claim Number: 10\0" "42\r\nPatient Name: B  Claim Number: 5"s, {10},
     {}},
};

// After the separator, blanks are skipped and an optional sign and decimal digits must run to the
// line end within int range. Hex forms, trailing text and "Number:" repeated later refuse the
// line. 4294967338 is 2^32 plus 42, so refusing it keeps claim 42 untouched. A claim missing from
// the practice gets neither an update nor a message.
class HoldMarkingReport : public ::testing::TestWithParam<std::tuple<Layout, ReportCase>> {};

// Each case gets its own temporary practice, window and dialogs.
TEST_P(HoldMarkingReport, HoldsTheNamedClaims)
{
    const auto& [layout, c] = GetParam();
    ScriptedDialogs dialogs;
    HoldPractice practice(layout, dialogs);

    practice.Window().MarkHold(practice.WriteReport(c.report));

    ClaimFile claims(practice.ClaimFilePath());
    EXPECT_EQ(claims.Updates(), c.updates);
    EXPECT_EQ(claims.Statuses(), HeldAfter(c.updates));
    EXPECT_EQ(dialogs.Texts(ScriptedDialogs::Kind::Message), c.messages);
    // The count of shown dialogs must equal the count of messages, so no other dialog kind
    // appears.
    EXPECT_EQ(dialogs.shown().size(), c.messages.size()) << "only plain messages are shown";
}

// Every report case runs once with each layout.
INSTANTIATE_TEST_SUITE_P(Reports, HoldMarkingReport,
                         ::testing::Combine(::testing::Values(Layout::Dictionary, Layout::FreeTables),
                                            ::testing::ValuesIn(kReportCases)),
                         [](const auto& info) {
                             // For example, "Dictionary_AgentLine".
                             return std::string(std::get<0>(info.param) == Layout::Dictionary ? "Dictionary_"
                                                                                              : "FreeTables_") +
                                    std::get<1>(info.param).name;
                         });

TEST(HoldMarking, ReportPathInBackslashForm)
{
    ScriptedDialogs dialogs;
    HoldPractice practice(Layout::Dictionary, dialogs);
    practice.WriteReport("Patient Name: Doe  Claim Number: 1042\r\n", "Scrubbed.txt");

    // The name differs in case from Scrubbed.txt, and every slash of the folder is turned into a
    // backslash below, yet MarkHold must still open the report.
    std::string windowsPath = practice.Folder() + "\\SCRUBBED.TXT";
    for (char& c : windowsPath)
        if (c == '/')
            c = '\\';
    practice.Window().MarkHold(windowsPath);

    EXPECT_EQ(ClaimFile(practice.ClaimFilePath()).Updates(), std::vector<int>{1042});
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST(HoldMarking, MissingReportRaisesAndChangesNothing)
{
    ScriptedDialogs dialogs;
    HoldPractice practice(Layout::Dictionary, dialogs);
    const std::string missing = practice.Folder() + "/missing.txt";

    try {
        practice.Window().MarkHold(missing);
        FAIL() << "no error for a missing report";
    } catch (const platform::Error& error) {
        // The error names the path exactly as it was passed; no claim changes and no dialog
        // appears.
        EXPECT_EQ(std::string(error.what()), "Cannot open file " + missing);
    }
    ClaimFile claims(practice.ClaimFilePath());
    EXPECT_TRUE(claims.Updates().empty());
    EXPECT_EQ(claims.Statuses(), kClaims);
    EXPECT_TRUE(dialogs.shown().empty());
}

TEST(HoldMarking, ReportReadAfreshOnEachCall)
{
    ScriptedDialogs dialogs;
    HoldPractice practice(Layout::Dictionary, dialogs);
    const std::string path = practice.WriteReport("Patient Name: A  Claim Number: 1042\r\n");
    practice.Window().MarkHold(path);
    // The same path is rewritten between the calls, and the second call must see the new contents.
    practice.WriteReport("Patient Name: B  Claim Number: 1043\r\n");
    practice.Window().MarkHold(path);

    EXPECT_EQ(ClaimFile(practice.ClaimFilePath()).Updates(), (std::vector<int>{1042, 1043}));
}

// The database refuses the update of one claim: that line gets the message with its claim
// text, the updates before it stand and the scan goes on.
TEST(HoldMarking, RefusedUpdateGetsTheMessageAndTheScanGoesOn)
{
    ScriptedDialogs dialogs;
    HoldPractice practice(Layout::FreeTables, dialogs);
    {
        // The block closes this connection once the trigger is created. The trigger aborts any
        // update of claim 6, so both lines naming 6 are refused.
        ClaimFile claims(practice.ClaimFilePath());
        claims.Run("CREATE TRIGGER RefuseSix BEFORE UPDATE ON MWCLA WHEN OLD.\"Claim Number\" = 6 "
                   "BEGIN SELECT RAISE(ABORT, 'claim 6 is locked by billing'); END");
    }
    practice.Window().MarkHold(practice.WriteReport("Patient Name: A  Claim Number: 1042\r\n"
                                                    "Patient Name: B  Claim Number:   6\r\n"
                                                    "Patient Name: C  Claim Number: 6\r\n"
                                                    "Patient Name: D  Claim Number: 1043\r\n"));

    ClaimFile claims(practice.ClaimFilePath());
    EXPECT_EQ(claims.Updates(), (std::vector<int>{1042, 1043}));
    EXPECT_EQ(claims.Statuses(), HeldAfter({1042, 1043}));
    // Each refused line gives its own message, and its claim text keeps the blanks the report had.
    EXPECT_EQ(dialogs.Texts(ScriptedDialogs::Kind::Message), Problems({"  6", "6"}));
}

// Dialogs whose user takes a moment to close the first message: meanwhile another program
// finishes its write.
class DialogsWithHook : public ScriptedDialogs {
public:
    std::function<void()> onFirstMessage;
    void ShowMessage(const std::string& text) override
    {
        ScriptedDialogs::ShowMessage(text);
        if (onFirstMessage)
            std::exchange(onFirstMessage, nullptr)();
    }
};

// Another program holds a write transaction on the practice: the update waits, fails, and the
// line gets the message; once the other program has committed, the next line is marked.
TEST(HoldMarking, LockedDatabaseGetsTheMessageAndTheScanGoesOn)
{
    DialogsWithHook dialogs;
    HoldPractice practice(Layout::Dictionary, dialogs);
    ClaimFile otherProgram(practice.ClaimFilePath());
    otherProgram.Run("BEGIN IMMEDIATE");
    // The pending write changes "Chart Number", which the HoldLog trigger does not watch, so
    // Updates lists only the window's own writes.
    otherProgram.Run("UPDATE MWCLA SET \"Chart Number\" = 'MOVED' WHERE \"Claim Number\" = 77");
    // Committing inside the first message frees the lock before the window reaches the next line.
    dialogs.onFirstMessage = [&] { otherProgram.Run("COMMIT"); };

    practice.Window().MarkHold(practice.WriteReport("Patient Name: A  Claim Number: 1042\r\n"
                                                    "Patient Name: B  Claim Number: 1043\r\n"));

    ClaimFile claims(practice.ClaimFilePath());
    // 1042 met the open write transaction and was not held; 1043 came after the commit and was.
    EXPECT_EQ(claims.Updates(), (std::vector<int>{1043}));
    EXPECT_EQ(claims.Statuses(), HeldAfter({1043}));
    EXPECT_EQ(dialogs.Texts(ScriptedDialogs::Kind::Message), Problems({"1042"}));
}

}  // namespace
