// The practice database components on real SQLite files written by the practice builder.
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <unistd.h>

#include "Database.h"
#include "Error.h"
#include "MainStatements.h"
#include "PracticeBuilder.h"
#include "support/PermissionsBind.h"

using practice::Layout;
using practice::PracticeBuilder;
using practice::Value;

namespace {

// Runs the action and returns the text of the platform::Error it throws, or the marker "(no
// error)" when it returns normally. Callers either compare against that marker or search the text.
// An exception of any other type is not caught here, so gtest reports it as an unexpected throw.
std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const platform::Error& error) {
        return error.what();
    }
    return "(no error)";
}

// Builds the QStringList form that SetSQL and the SQL comparisons use, with one statement line per
// entry. Each line is decoded as UTF-8.
QStringList Lines(std::initializer_list<const char*> lines)
{
    QStringList result;
    for (const char* line : lines)
        result << QString::fromUtf8(line);
    return result;
}

// Creates or truncates the file and writes the bytes unchanged in binary mode. The tests use it
// for plain text and for 4096 'x' bytes that SQLite must reject as "file is not a database".
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// One stored value per row of a table of the test's own, read back through a query.
class ValueProbe {
public:
    // Stores value i in the row whose Id is i, so the row index and the vector index agree. The
    // builder lives only inside the inner block, which ends its scope before the query reads the
    // file. The column v is created with no declared type.
    explicit ValueProbe(const std::vector<Value>& values)
    {
        {
            PracticeBuilder builder(m_dir.path().toStdString(), Layout::Dictionary);
            builder.CreateTable("PROBE", "\"Id\" INTEGER, \"v\"");
            for (size_t i = 0; i < values.size(); ++i)
                builder.Insert("PROBE", {{"Id", int(i)}, {"v", values[i]}});
            // The path is taken while the builder still exists, because the builder is gone once
            // the block closes.
            m_connection.SetPath(builder.ConnectionPath());
        }
        m_query.setObjectName(QStringLiteral("qryProbe"));
        m_query.SetConnection(&m_connection);
        // The alias "Stored Value" is the name At reads through, and it is also the name
        // CheckReads expects every read error to mention.
        m_query.SetSQL(Lines({"Select v \"Stored Value\"", "From PROBE", "Where \"Id\" = :id"}));
    }

    // Opening a query that is already open changes nothing (see
    // WalksRowsAndStaysOnTheLastPastTheEnd), so the query must be closed before a new :id takes
    // effect. Each Id appears once, so exactly one row is expected. The returned field is read
    // while the query is still open on that row.
    platform::Field At(size_t row)
    {
        m_query.Close();
        m_query.SetParamInteger("id", int32_t(row));
        m_query.Open();
        EXPECT_EQ(m_query.RecordCount(), 1);
        return m_query.FieldByName("Stored Value");
    }

private:
    // Members are destroyed in reverse order, so the temporary folder outlives the query and the
    // connection that use its file.
    QTemporaryDir m_dir;
    platform::Connection m_connection;
    platform::Query m_query;
};

// One value that must read successfully. The label names the case in failure output, and expected
// is what the reader must return for the stored value.
template <typename T>
struct ReadCase {
    const char* label;
    Value stored;
    T expected;
};

// Each unreadable value raises an error that names the column and shows the value.
struct BadCase {
    const char* label;
    Value stored;
    // Text that must appear in the error message. In these cases text values are shown in double
    // quotes ("\"12a\"") and numbers bare (4294967296, 1e+300).
    const char* shown;
};

// Puts the readable values first and the unreadable ones after them in a single probe table, so
// bad case i sits at row cases.size() + i. Each readable row must equal its expected value. Each
// unreadable row must throw an error that names the column alias and shows the value.
template <typename T, typename Read>
void CheckReads(const std::vector<ReadCase<T>>& cases, const std::vector<BadCase>& bad, Read read)
{
    std::vector<Value> values;
    for (const auto& c : cases)
        values.push_back(c.stored);
    for (const auto& c : bad)
        values.push_back(c.stored);
    ValueProbe probe(values);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(read(probe.At(i)), cases[i].expected) << cases[i].label;
    for (size_t i = 0; i < bad.size(); ++i) {
        const platform::Field field = probe.At(cases.size() + i);
        // If the read does not throw, the message is "(no error)", so both checks below fail and
        // the output names the case.
        const std::string message = ErrorOf([&] { read(field); });
        EXPECT_NE(message.find("Stored Value"), std::string::npos) << bad[i].label << ": " << message;
        EXPECT_NE(message.find(bad[i].shown), std::string::npos) << bad[i].label << ": " << message;
    }
}

// Text reading strips trailing spaces only: leading spaces and a trailing tab stay. Null and
// all-blank text read as "", an integer reads in decimal, and UTF-8 bytes pass through unchanged.
// There are no unreadable cases, since every stored value converts.
TEST(DatabaseReadRules, Text)
{
    CheckReads<std::string>({{"trailing blanks go", "Smith  ", "Smith"},
                             {"leading blanks stay", "  Lee", "  Lee"},
                             {"all blanks read empty", "    ", ""},
                             {"null reads empty", Value(), ""},
                             {"a tab is no blank", "A\t", "A\t"},
                             {"integer as text", 42, "42"},
                             {"bytes unchanged", "Mu\xc3\xb1oz", "Mu\xc3\xb1oz"}},
                            {}, [](const platform::Field& f) { return f.AsString(); });
}

// Integers and decimal text with an optional sign or trailing blanks read as int32. Anything
// outside that range is refused, whether stored as an integer (4294967296) or as text
// ("2147483648"). Text with letters, empty text and every real, even 1.5, are refused too.
TEST(DatabaseReadRules, Integer)
{
    CheckReads<int32_t>({{"null reads 0", Value(), 0},
                         {"integer", 1234, 1234},
                         {"negative", -7, -7},
                         {"largest", 2147483647, 2147483647},
                         {"decimal text", "123", 123},
                         {"signed text", "-45", -45},
                         {"text with trailing blanks", "77  ", 77}},
                        {{"beyond 32 bits", Value(4294967296LL), "4294967296"},
                         {"text with letters", "12a", "\"12a\""},
                         {"empty text", "", "\"\""},
                         {"real", 1.5, "1.5"},
                         {"text beyond 32 bits", "2147483648", "\"2147483648\""}},
                        [](const platform::Field& f) { return f.AsInteger(); });
}

// Only the integers 0 and 1 and the exact texts T, F, True and False read as booleans. The integer
// 2, the real 1.0 and lower-case "true" are refused, so the text match is case-sensitive.
TEST(DatabaseReadRules, Boolean)
{
    CheckReads<bool>({{"null reads false", Value(), false},
                      {"0", 0, false},
                      {"1", 1, true},
                      {"T", "T", true},
                      {"F", "F", false},
                      {"True", "True", true},
                      {"False", "False", false}},
                     {{"2", 2, "2"}, {"yes", "yes", "\"yes\""}, {"real 1", 1.0, "1"}, {"true lower-case", "true", "\"true\""}},
                     [](const platform::Field& f) { return f.AsBoolean(); });
}

// A currency value reads as an int64 count of ten-thousandths, for example 10.10 gives 101000 and
// the integer 12 gives 120000. Ties at the fourth decimal round to even.
TEST(DatabaseReadRules, CurrencyIsExactTenThousandths)
{
    // Worked ties: 0.03125 is 312.5 ten-thousandths and rounds to 312, while 0.09375 is 937.5 and
    // rounds to 938. Decimal text is parsed digit by digit: "1.23456" is 12345.6 and gives 12346,
    // "0.00005" is 0.5 and gives 0. "922337203685477.5807" is exactly the int64 maximum, so one
    // more step is refused. The integer int64 maximum is refused because multiplying it by 10000
    // overflows. Exponent text is refused.
    CheckReads<int64_t>({{"null reads 0", Value(), 0},
                         {"real 10.10", 10.10, 101000},
                         {"real 20.20", 20.20, 202000},
                         {"real 0.005", 0.005, 50},
                         {"real -0.004", -0.004, -40},
                         // A real is taken at its exact binary value, not at its shortest
                         // decimal form: 0.04495 lies just below, 0.00125 and 0.00005 just above.
                         {"real just below a half", 0.04495, 449},
                         {"real just below a half, 0.01495", 0.01495, 149},
                         {"real just above a half", 0.00125, 13},
                         {"real just above a half, 0.00005", 0.00005, 1},
                         {"real exactly a half: to even", 0.03125, 312},
                         {"real exactly a half, negative", -0.03125, -312},
                         {"real exactly a half: up to even", 0.09375, 938},
                         {"real just below 1.15", 1.15, 11500},
                         {"real below half of the smallest step", 0.000049, 0},
                         {"real smallest subnormal", 4.9e-324, 0},
                         {"real negative just below a half", -0.00015, -1},
                         {"real just above a half, 0.00025", 0.00025, 3},
                         {"real above a half", 0.000051, 1},
                         {"real large", 123456789.12, 1234567891200},
                         {"real whole near the limit", 922337203685477.0, 9223372036854770000LL},
                         {"real negative near the limit", -922337203685477.0, -9223372036854770000LL},
                         {"integer", 12, 120000},
                         {"negative integer", -3, -30000},
                         {"decimal text", "10.10", 101000},
                         {"decimal text half to even", "0.00005", 0},
                         {"decimal text beyond four decimals", "1.23456", 12346},
                         {"decimal text with sign and blanks", "-0.5  ", -5000},
                         {"decimal text without whole part", ".25", 2500},
                         {"decimal text large", "922337203685477.5807", 9223372036854775807LL}},
                        {{"letters", "abc", "\"abc\""},
                         {"exponent text", "1e3", "\"1e3\""},
                         {"text beyond 64 bits", "922337203685477.5808", "\"922337203685477.5808\""},
                         {"real beyond 64 bits", 1e300, "1e+300"},
                         {"real just beyond 64 bits", 922337203685477.6, "922337203685477.6"},
                         {"real negative just beyond 64 bits", -922337203685478.0, "-922337203685478"},
                         {"integer too large for ten-thousandths", Value(9223372036854775807LL), "9223372036854775807"}},
                        [](const platform::Field& f) { return f.AsCurrency(); });
}

// Null reads as 0.0. A real, an integer or decimal text converts to double, and text with letters
// is refused with the text quoted.
TEST(DatabaseReadRules, Float)
{
    CheckReads<double>({{"null reads 0", Value(), 0.0},
                        {"real", 1.5, 1.5},
                        {"integer", 2, 2.0},
                        {"decimal text", "0.25", 0.25}},
                       {{"letters", "x", "\"x\""}}, [](const platform::Field& f) { return f.AsFloat(); });
}

TEST(DatabaseReadRules, DateTime)
{
    // Formats all six fields into one string so that each case needs a single comparison.
    const auto read = [](const platform::Field& f) {
        const platform::DateTime d = f.AsDateTime();
        char text[32];
        // The %02d/%04d widths give zero padding, and snprintf with sizeof text bounds the output
        // to the buffer.
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                      d.second);
        return std::string(text);
    };
    // Accepted forms are YYYY-MM-DD with an optional space or T and a time. Missing seconds read
    // as 0 and a fraction is dropped. Impossible dates, one-digit fields, other orders, trailing
    // text and integers are refused. Unlike the other readers, null is an error here, and it is
    // shown as NULL.
    CheckReads<std::string>({{"date", "2024-03-01", "2024-03-01 00:00:00"},
                             {"leap day", "2024-02-29", "2024-02-29 00:00:00"},
                             {"date and time", "1999-12-31 23:59:58", "1999-12-31 23:59:58"},
                             {"date, T and time with fraction", "2001-01-02T03:04:05.678", "2001-01-02 03:04:05"},
                             {"date and minutes", "2010-06-15 08:30", "2010-06-15 08:30:00"}},
                            {{"no leap day", "2023-02-29", "\"2023-02-29\""},
                             {"month 13", "2024-13-01", "\"2024-13-01\""},
                             {"US form", "03/01/2024", "\"03/01/2024\""},
                             {"short fields", "2024-3-1", "\"2024-3-1\""},
                             {"integer", 20240301, "20240301"},
                             {"null", Value(), "NULL"},
                             {"text after the date", "2024-03-01x", "\"2024-03-01x\""}},
                            read);
}

TEST(DatabaseReadRules, NullTest)
{
    // IsNull is true only for SQL NULL. Empty text, zero and blank text are all non-null, even
    // though AsString reads blank text as "".
    ValueProbe probe({Value(), "", 0, "  "});
    EXPECT_TRUE(probe.At(0).IsNull());
    EXPECT_FALSE(probe.At(1).IsNull());
    EXPECT_FALSE(probe.At(2).IsNull());
    EXPECT_FALSE(probe.At(3).IsNull());
}

// A small practice holding one of each case the four statements must tell apart.
void WritePractice(PracticeBuilder& b)
{
    // The trailing blanks in the name let PracticeAndProviderQueries check that reading trims
    // them.
    b.Insert("MWPRA", {{"Practice Name", "Smith & Jones, P.C.  "},
                       {"Street 1", "1 Main St."},
                       {"City", "Springfield"},
                       {"State", "IL"},
                       {"Practice Type", "Medical"}});
    // P1 and P2 each have a claim with status "1" and so are the providers the provider query
    // lists. P3 and P4 are the contrasting cases noted beside them.
    b.Insert("MWPhy", {{"Code", "P1"}, {"Last Name", "Adams"}, {"First Name", "Amy"}, {"Medicare Particp Provider", 1}});
    b.Insert("MWPhy", {{"Code", "P2"}, {"Last Name", "Baker"}, {"First Name", "Bob"}});
    b.Insert("MWPhy", {{"Code", "P3"}, {"Last Name", "Clark"}});  // only a claim on hold
    b.Insert("MWPhy", {{"Code", "P4"}, {"Last Name", "Dunn"}});   // no claim
    b.Insert("MWPAT", {{"Chart Number", "AAA01"}, {"Last Name", "O'Brien"}, {"First Name", "Ann"},
                       {"Date of Birth", "1980-05-17"}, {"Sex", "Female"}});
    b.Insert("MWPAT", {{"Chart Number", "BBB02"}, {"Last Name", "Ng"}, {"First Name", "Bo"}, {"Sex", "Male"}});
    // Case 10 names S1 and R1, which both exist in MWRPH, so claim 1 reads UPIN U111 and
    // supervisor S1. Case 11 names neither, so those fields read null for claim 3.
    b.Insert("MWCAS", {{"Case Number", 10}, {"Chart Number", "AAA01"}, {"Accept Assignment #1", 1},
                       {"Supervising Provider", "S1"}, {"Referring Provider", "R1"}, {"Emergency", 0}});
    b.Insert("MWCAS", {{"Case Number", 11}, {"Chart Number", "BBB02"}, {"Date Last Seen PCP", "2024-01-31"}});
    b.Insert("MWRPH", {{"Code", "R1"}, {"Last Name", "Ref"}, {"First Name", "Rita"}, {"UPIN", "U111"}});
    b.Insert("MWRPH", {{"Code", "S1"}, {"Last Name", "Sup"}, {"First Name", "Visor"}, {"UPIN", "U222"}});
    b.Insert("MWINS", {{"Code", "I1"}, {"Type", "Medicare"}, {"Procedure Code Set", "1"}});
    b.Insert("MWPRO", {{"Code 1", "99213"}, {"Code 2", "G0463"}});
    // Every claim uses carrier I1, through which the claim query reads "Procedure Code Set".
    const auto claim = [&](int number, const char* provider, const char* status, int caseNumber, const char* chart) {
        b.Insert("MWCLA", {{"Claim Number", number}, {"Provider", provider}, {"Claim Status 1", status},
                           {"Case Number", caseNumber}, {"Chart Number", chart}, {"Insurance Carrier 1", "I1"}});
    };
    // Claim 3 is inserted before claim 1, so the ascending order of ClaimsOf("P1") comes from the
    // appended Order By, not from insertion order.
    claim(3, "P1", "1", 11, "BBB02");
    claim(1, "P1", "1", 10, "AAA01");
    claim(2, "P2", "1", 11, "BBB02");
    claim(4, "P3", "0", 10, "AAA01");
    // ClaimsOf("P1") returns {1, 3}, so the claim query leaves out a claim whose case is missing.
    claim(5, "P1", "1", 99, "AAA01");  // its case does not exist
    claim(6, "PX", "1", 10, "AAA01");  // its provider does not exist
    // Claim 1 is tied to case 10 and every other claim to case 11. Units is stored as a real.
    const auto charge = [&](int claimNumber, const char* type, int responsible, const char* procedure, Value amount) {
        b.Insert("MWTRN", {{"Claim Number", claimNumber}, {"Case Number", claimNumber == 1 ? 10 : 11},
                           {"Transaction Type", type}, {"Insurance 1 Responsible", responsible},
                           {"Procedure Code", procedure}, {"Amount", amount}, {"Date From", "2024-03-01"},
                           {"Place of Service", "11"}, {"Units", 1.0}});
    };
    // Claim 1 keeps only these first two rows: 10.10 + 20.20 read as 101000 + 202000 = 303000
    // ten-thousandths. The three rows after them are left out, which gives RecordCount 2.
    charge(1, "A", 1, "99213", 10.10);
    charge(1, "B", 1, "99213", 20.20);
    charge(1, "I", 1, "99213", -5.0);  // a payment
    charge(1, "A", 0, "99213", 7.0);   // not the primary insurance's
    charge(1, "A", 1, "00000", 9.0);   // procedure missing from MWPRO
    // Claim 3's amount is stored as an integer. Claim 2 has no charges at all, which gives the row
    // counts 0 and 1 checked later.
    charge(3, "A", 1, "99213", 45);
}

// Each test runs once for each Layout listed in INSTANTIATE_TEST_SUITE_P. The data is the same
// both times, and the connection path is rewritten the same way.
class MainStatementsTest : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override
    {
        // A folder name holding characters that are special in SQLite's file URIs.
        m_builder = std::make_unique<PracticeBuilder>(m_dir.path().toStdString() + "/DATA #1 50%", GetParam());
        // The practice is written before any query opens, so every query sees the full data.
        WritePractice(*m_builder);
        // The system names the practice in Windows form, with other letter cases.
        std::string path = m_builder->ConnectionPath();
        // "/DATA #1 50%" is 12 characters. rfind picks its last occurrence, and it is replaced
        // with a backslash and lower-case letters. The connection must still resolve this to the
        // folder the builder wrote.
        path.replace(path.rfind("/DATA #1 50%"), 12, "\\data #1 50%");
        m_connection.SetPath(path);
        // All six queries share one connection, which DropClosesQueriesAndReconnectSeesNewData
        // relies on when a single Drop closes them all.
        for (platform::Query* query : {&m_practice, &m_providers, &m_claims, &m_charges, &m_supervisor, &m_update})
            query->SetConnection(&m_connection);
        const MainStatements statements = MainStatements::Load();
        m_practice.SetSQL(statements.practice);
        m_providers.SetSQL(statements.providers);
        m_claims.SetSQL(statements.claims);
        // The appended Order By gives claim rows a defined order, so ClaimsOf results can be
        // compared as vectors.
        m_claims.AppendSQL(QStringLiteral("Order By \"Claim Number\""));
        m_charges.SetSQL(statements.charges);
        m_supervisor.SetSQL(statements.supervisor);
        m_update.SetSQL(statements.holdUpdate);
    }

    // Closes first so the new "prov" value takes effect, then collects the claim numbers in query
    // order. It leaves the query open with Eof true, so callers that then read fields must call
    // First.
    std::vector<int> ClaimsOf(const std::string& provider)
    {
        m_claims.Close();
        m_claims.SetParamText("prov", provider);
        m_claims.Open();
        m_claims.First();
        std::vector<int> numbers;
        for (; !m_claims.Eof(); m_claims.Next())
            numbers.push_back(m_claims.FieldByName("Claim Number").AsInteger());
        return numbers;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<PracticeBuilder> m_builder;
    platform::Connection m_connection;
    platform::Query m_practice, m_providers, m_claims, m_charges, m_supervisor, m_update;
};

// The stored trailing blanks are gone from the name. A column with no stored value reads as "".
// "practice type" resolves despite its different letter case.
TEST_P(MainStatementsTest, PracticeAndProviderQueries)
{
    m_practice.Open();
    ASSERT_EQ(m_practice.RecordCount(), 1);
    EXPECT_EQ(m_practice.FieldByName("Practice Name").AsString(), "Smith & Jones, P.C.");
    EXPECT_EQ(m_practice.FieldByName("Street 2").AsString(), "");
    EXPECT_EQ(m_practice.FieldByName("practice type").AsString(), "Medical");

    m_providers.Open();
    std::set<std::string> providers;
    for (m_providers.First(); !m_providers.Eof(); m_providers.Next())
        providers.insert(m_providers.FieldByName("Provider").AsString());
    EXPECT_EQ(providers, (std::set<std::string>{"P1", "P2"}));
    // P1 has several status-1 claims; the set would hide duplicate rows, so the count of 2 checks
    // that each provider appears once.
    EXPECT_EQ(m_providers.RecordCount(), 2);
}

TEST_P(MainStatementsTest, ClaimQueryJoinsAndOrders)
{
    // P3's only claim has status "0". Claim 5, whose case is missing, is absent from P1's list.
    EXPECT_EQ(ClaimsOf("P1"), (std::vector<int>{1, 3}));
    EXPECT_EQ(ClaimsOf("P2"), (std::vector<int>{2}));
    EXPECT_EQ(ClaimsOf("P3"), std::vector<int>{});
    // Only the provider query leaves out providers missing from MWPhy.
    EXPECT_EQ(ClaimsOf("PX"), (std::vector<int>{6}));

    ClaimsOf("P1");
    // ClaimsOf left the cursor past the end, so First returns to claim 1.
    m_claims.First();
    // The statement selects "Date Of Birth"; the table's column is "Date of Birth".
    const platform::Field birth = m_claims.FieldByName("Date of Birth");
    EXPECT_FALSE(birth.IsNull());
    EXPECT_EQ(birth.AsDateTime().year, 1980);
    EXPECT_EQ(m_claims.FieldByName("pLastName").AsString(), "O'Brien");
    EXPECT_EQ(m_claims.FieldByName("UPIN").AsString(), "U111");
    EXPECT_EQ(m_claims.FieldByName("Supervising Provider").AsString(), "S1");
    EXPECT_TRUE(m_claims.FieldByName("Accept Assignment #1").AsBoolean());
    EXPECT_EQ(m_claims.FieldByName("Procedure Code Set").AsString(), "1");
    // The second row is claim 3 for chart BBB02, case 11, which has no birth date and no referring
    // or supervising provider.
    m_claims.Next();
    EXPECT_TRUE(m_claims.FieldByName("Date Of Birth").IsNull());
    EXPECT_TRUE(m_claims.FieldByName("UPIN").IsNull());
    EXPECT_TRUE(m_claims.FieldByName("Referring Provider").IsNull());
    EXPECT_EQ(m_claims.FieldByName("Date Last Seen PCP").AsDateTime().day, 31);

    // Asking for a field that the result lacks throws an error naming that field.
    const std::string message = ErrorOf([&] { m_claims.FieldByName("Date of Death"); });
    EXPECT_NE(message.find("Date of Death"), std::string::npos) << message;
}

TEST_P(MainStatementsTest, ChargeQueryLeavesOutWhatIsNotCharged)
{
    // The sum is kept in integer ten-thousandths, so 101000 + 202000 gives exactly 303000.
    int64_t total = 0;
    m_charges.SetParamInteger("clm", 1);
    m_charges.Open();
    EXPECT_EQ(m_charges.RecordCount(), 2);
    for (m_charges.First(); !m_charges.Eof(); m_charges.Next()) {
        total += m_charges.FieldByName("Amount").AsCurrency();
        EXPECT_EQ(m_charges.FieldByName("Place Of Service").AsString(), "11");
        EXPECT_EQ(m_charges.FieldByName("Code 2").AsString(), "G0463");
        EXPECT_FALSE(m_charges.FieldByName("Emergency").AsBoolean());
        EXPECT_EQ(m_charges.FieldByName("Minutes").AsFloat(), 0.0);
    }
    EXPECT_EQ(total, 303000);

    // Claim 1 is visited last to show that a Close followed by a new value replaces the earlier
    // rows. The name "CLM" matches the statement's "clm" because parameter names ignore case.
    for (const auto& [claim, rows] : std::vector<std::pair<int, int>>{{2, 0}, {3, 1}, {1, 2}}) {
        m_charges.Close();
        m_charges.SetParamInteger("CLM", claim);
        m_charges.Open();
        EXPECT_EQ(m_charges.RecordCount(), rows) << "claim " << claim;
    }
}

TEST_P(MainStatementsTest, SupervisingProviderLookup)
{
    m_supervisor.SetParamText("cod", "S1");
    m_supervisor.Open();
    EXPECT_EQ(m_supervisor.FieldByName("Last Name").AsString(), "Sup");
    EXPECT_EQ(m_supervisor.FieldByName("First Name").AsString(), "Visor");
    // The query must be closed so that the next Open runs with the new "cod".
    m_supervisor.Close();

    // No row: the names read as empty text.
    m_supervisor.SetParamText("cod", "S9");
    m_supervisor.Open();
    EXPECT_EQ(m_supervisor.RecordCount(), 0);
    EXPECT_TRUE(m_supervisor.Eof());
    // On an empty result the fields read as null, and AsString gives "" without an error, unlike
    // on a closed query.
    EXPECT_EQ(m_supervisor.FieldByName("Last Name").AsString(), "");
    EXPECT_TRUE(m_supervisor.FieldByName("First Name").IsNull());
}

TEST_P(MainStatementsTest, HoldUpdateTakesClaimsOutOfTheExtract)
{
    // Puts claim 3 on hold: the check below reads its "Claim Status 1" as "0". A claim number that
    // matches nothing runs without error.
    m_update.SetParamInteger("clm", 3);
    m_update.ExecSQL();
    m_update.SetParamInteger("clm", 424242);  // no such claim: nothing changes
    m_update.ExecSQL();
    // Claim 3 no longer appears for P1, because the claim query only lists claims it still
    // selects.
    EXPECT_EQ(ClaimsOf("P1"), (std::vector<int>{1}));

    // Written to the file itself: a new connection sees it too.
    platform::Connection other;
    // Uses the builder's own path rather than the rewritten one, and a separate connection, so the
    // change must be in the file.
    other.SetPath(m_builder->ConnectionPath());
    platform::Query check;
    check.SetConnection(&other);
    check.SetSQL(Lines({"Select \"Claim Status 1\" From MWCLA Where \"Claim Number\" = :n"}));
    check.SetParamInteger("n", 3);
    check.Open();
    EXPECT_EQ(check.FieldByName("Claim Status 1").AsString(), "0");
}

TEST_P(MainStatementsTest, DropClosesQueriesAndReconnectSeesNewData)
{
    EXPECT_EQ(ClaimsOf("P2"), (std::vector<int>{2}));
    m_practice.Open();
    EXPECT_TRUE(m_connection.IsConnected());
    // Changing the path while connected throws.
    EXPECT_NE(ErrorOf([&] { m_connection.SetPath("/elsewhere"); }), "(no error)");

    // Drop disconnects and deactivates every query bound to the connection, including ones that
    // were left open.
    m_connection.Drop();
    EXPECT_FALSE(m_connection.IsConnected());
    EXPECT_FALSE(m_claims.Active());
    EXPECT_FALSE(m_practice.Active());

    // This row is added while the connection is dropped. ClaimsOf then reopens the query, which
    // connects again and finds claim 7 after claim 2.
    m_builder->Insert("MWCLA", {{"Claim Number", 7}, {"Provider", "P2"}, {"Claim Status 1", "1"},
                                {"Case Number", 10}, {"Chart Number", "AAA01"}, {"Insurance Carrier 1", "I1"}});
    EXPECT_EQ(ClaimsOf("P2"), (std::vector<int>{2, 7}));
    EXPECT_TRUE(m_connection.IsConnected());
}

// The lambda gives each layout a readable suffix in the test names.
INSTANTIATE_TEST_SUITE_P(Layouts, MainStatementsTest, ::testing::Values(Layout::Dictionary, Layout::FreeTables),
                         [](const auto& info) { return info.param == Layout::Dictionary ? "Dictionary" : "FreeTables"; });

// SQLite builds differ in whether they take file names as URIs by default; this one is made
// to take none while it lives, with no connection open.
class SqliteWithoutDefaultUris {
public:
    // Library-wide setting for the object's lifetime. The destructor restores URI handling only if
    // the build was compiled with SQLITE_USE_URI.
    SqliteWithoutDefaultUris() { Reconfigure(0); }
    ~SqliteWithoutDefaultUris() { Reconfigure(sqlite3_compileoption_used("USE_URI")); }

private:
    // sqlite3_config may only be called while SQLite is not initialized, so the library is shut
    // down first and initialized again afterwards.
    static void Reconfigure(int uris)
    {
        sqlite3_shutdown();
        EXPECT_EQ(sqlite3_config(SQLITE_CONFIG_URI, uris), SQLITE_OK);
        sqlite3_initialize();
    }
};

TEST(DatabaseFreeTables, OpenWhereSqliteTakesNoUrisByDefault)
{
    QTemporaryDir dir;
    // The builder is a temporary, so its own connection is gone before the reconfiguration below,
    // which needs no connection open.
    PracticeBuilder(dir.path().toStdString(), Layout::FreeTables).Insert("MWPRA", {{"Practice Name", "Fine"}});
    SqliteWithoutDefaultUris noUris;
    platform::Connection connection;
    connection.SetPath(dir.path().toStdString());
    platform::Query query;
    query.SetConnection(&connection);
    query.SetSQL(Lines({"Select \"Practice Name\" From MWPRA"}));
    query.Open();
    EXPECT_EQ(query.FieldByName("Practice Name").AsString(), "Fine");
}

class DatabaseQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Three referring providers, R1 to R3, in the dictionary layout, with R1's Last Name
        // "Name1" and so on.
        m_builder = std::make_unique<PracticeBuilder>(m_dir.path().toStdString(), Layout::Dictionary);
        for (int i = 1; i <= 3; ++i)
            m_builder->Insert("MWRPH", {{"Code", "R" + std::to_string(i)}, {"Last Name", "Name" + std::to_string(i)}});
        m_connection.SetPath(m_builder->ConnectionPath());
        // The query is given an object name.
        m_query.setObjectName(QStringLiteral("qryTest"));
        m_query.SetConnection(&m_connection);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<PracticeBuilder> m_builder;
    platform::Connection m_connection;
    platform::Query m_query;
};

TEST_F(DatabaseQuery, WalksRowsAndStaysOnTheLastPastTheEnd)
{
    m_query.SetSQL(Lines({"Select \"Code\", \"Last Name\"", "From MWRPH", "Order By \"Code\""}));
    EXPECT_FALSE(m_query.Active());
    m_query.Open();
    EXPECT_TRUE(m_query.Active());
    // RecordCount is known as soon as the query opens, before any row is walked.
    EXPECT_EQ(m_query.RecordCount(), 3);
    std::vector<std::string> codes;
    for (m_query.First(); !m_query.Eof(); m_query.Next())
        codes.push_back(m_query.FieldByName("code").AsString());
    EXPECT_EQ(codes, (std::vector<std::string>{"R1", "R2", "R3"}));
    // Next past the end keeps Eof true and leaves the fields on the last row, so "Name3" still
    // reads.
    m_query.Next();
    EXPECT_TRUE(m_query.Eof());
    EXPECT_EQ(m_query.FieldByName("Last Name").AsString(), "Name3");
    m_query.First();
    EXPECT_FALSE(m_query.Eof());
    EXPECT_EQ(m_query.FieldByName("LAST NAME").AsString(), "Name1");

    // Opening an open query changes nothing; closing it makes its rows unreachable.
    m_builder->Insert("MWRPH", {{"Code", "R4"}});
    m_query.Open();
    EXPECT_EQ(m_query.RecordCount(), 3);
    // Closing sets Eof, and both field access and RecordCount then throw errors mentioning
    // "closed". Reopening reads the file again and sees four rows.
    m_query.Close();
    EXPECT_TRUE(m_query.Eof());
    EXPECT_NE(ErrorOf([&] { m_query.FieldByName("Code"); }).find("closed"), std::string::npos);
    EXPECT_NE(ErrorOf([&] { m_query.RecordCount(); }).find("closed"), std::string::npos);
    m_query.Open();
    EXPECT_EQ(m_query.RecordCount(), 4);
}

TEST_F(DatabaseQuery, StatementChangesAndParameters)
{
    m_query.SetSQL(Lines({"Select \"Last Name\" From MWRPH"}));
    m_query.AppendSQL(QStringLiteral("Where \"Code\" = :Code"));
    // AppendSQL adds a new line after the existing text rather than joining it onto the last line.
    EXPECT_EQ(m_query.SQL(), Lines({"Select \"Last Name\" From MWRPH", "Where \"Code\" = :Code"}));

    // Opening with an unset parameter fails, names the parameter and leaves the query inactive.
    const std::string missing = ErrorOf([&] { m_query.Open(); });
    EXPECT_NE(missing.find("Code"), std::string::npos) << missing;
    EXPECT_FALSE(m_query.Active());

    // Parameter names match without regard to case; the last value set is the one used.
    m_query.SetParamText("code", "R1");
    m_query.SetParamText("CODE", "R2");
    m_query.Open();
    EXPECT_EQ(m_query.FieldByName("Last Name").AsString(), "Name2");

    // A value that would be SQL if pasted into the text stays a value.
    m_query.Close();
    // The quotes and the "or" are bound as part of a single text value, so no code equals it and
    // no row comes back.
    m_query.SetParamText("code", "R1' or '1'='1");
    m_query.Open();
    EXPECT_EQ(m_query.RecordCount(), 0);

    // Replacing the statement closes the open query.
    m_query.SetSQL(Lines({"Select count(*) \"n\" From MWRPH"}));
    EXPECT_FALSE(m_query.Active());
    m_query.Open();
    EXPECT_EQ(m_query.FieldByName("n").AsInteger(), 3);
}

TEST_F(DatabaseQuery, EngineErrorsCarrySqliteTextAndFirstLine)
{
    // Each case pairs the statement lines with text from SQLite's own message. Every error must
    // carry that text and the statement's first line.
    struct Case {
        std::vector<const char*> lines;
        const char* engineText;
    } cases[] = {
        {{"Selec \"Code\"", "From MWRPH"}, "syntax error"},
        {{"Select \"Cod\"", "From MWRPH"}, "no such column"},
        {{"Select x.\"Cod\"", "From MWRPH x"}, "no such column"},
        {{"Select *", "From MWNOPE"}, "no such table: MWNOPE"},
        {{"Update MWRPH Set \"Code\" = 'R2'", "Where \"Code\" = 'R1'"}, "UNIQUE constraint failed"},
    };
    for (const Case& c : cases) {
        QStringList lines;
        for (const char* line : c.lines)
            lines << QString::fromUtf8(line);
        m_query.SetSQL(lines);
        const std::string message = ErrorOf([&] {
            // The case is chosen by its first line: updates go through ExecSQL, selects through
            // Open, so both paths must report errors the same way.
            if (lines.first().startsWith(QLatin1String("Update")))
                m_query.ExecSQL();
            else
                m_query.Open();
        });
        EXPECT_NE(message.find(c.engineText), std::string::npos) << message;
        EXPECT_NE(message.find(c.lines.front()), std::string::npos) << message;
    }

    m_query.SetSQL(Lines({"Update MWRPH Set \"UPIN\" = 'x';", "Delete From MWRPH"}));
    // Two statements in one text are refused. The count of 3 below shows that the Delete did not
    // run.
    EXPECT_NE(ErrorOf([&] { m_query.ExecSQL(); }).find("more than one statement"), std::string::npos);
    m_query.SetSQL(Lines({"Select count(*) \"n\" From MWRPH"}));
    m_query.Open();
    EXPECT_EQ(m_query.FieldByName("n").AsInteger(), 3);
}

TEST_F(DatabaseQuery, ReadOnlyFileRefusesTheUpdate)
{
    // The builder is closed before the file is made owner-read-only, so the only access left to
    // the file is through the query.
    m_builder->Close();
    std::filesystem::permissions(m_builder->ConnectionPath(), std::filesystem::perms::owner_read);
    m_query.SetSQL(Lines({"Update MWRPH", "Set \"UPIN\" = 'x'"}));
    testsupport::PermissionsBind asAnyUser;
    const std::string message = ErrorOf([&] { m_query.ExecSQL(); });
    // The error must carry SQLite's "readonly" text.
    EXPECT_NE(message.find("readonly"), std::string::npos) << message;
}

class DatabaseBadInput : public ::testing::Test {
protected:
    // Uses a fresh connection and query for each call. It returns the text of the error that Open
    // throws and checks that the query stays inactive. The default statement reads MWPRA.
    std::string OpenError(const std::string& path, const char* statement = "Select * From MWPRA")
    {
        platform::Connection connection;
        connection.SetPath(path);
        platform::Query query;
        query.SetConnection(&connection);
        query.SetSQL(Lines({statement}));
        const std::string message = ErrorOf([&] { query.Open(); });
        EXPECT_FALSE(query.Active());
        return message;
    }

    std::string Folder() const { return m_dir.path().toStdString(); }

    QTemporaryDir m_dir;
};

TEST_F(DatabaseBadInput, FolderWithoutTables)
{
    WriteFile(Folder() + "/notes.txt", "no tables here");
    // A folder with no table files fails with an error naming the folder and the "*.db" pattern it
    // searched for.
    const std::string message = OpenError(Folder());
    EXPECT_NE(message.find(Folder()), std::string::npos) << message;
    EXPECT_NE(message.find("*.db"), std::string::npos) << message;
}

TEST_F(DatabaseBadInput, MissingPathIsNamedAndNotCreated)
{
    const std::string path = Folder() + "/MWDDF.ADD";
    // The error names the missing path, and opening it must not create the file.
    const std::string message = OpenError(path);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DatabaseBadInput, CorruptDictionary)
{
    const std::string path = Folder() + "/MWDDF.ADD";
    // 4096 bytes of 'x' are not a database header, so SQLite's own message appears together with
    // the path.
    WriteFile(path, std::string(4096, 'x'));
    const std::string message = OpenError(path);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("file is not a database"), std::string::npos) << message;
}

TEST_F(DatabaseBadInput, CorruptOrMissingFreeTable)
{
    {
        // The builder writes one .db file per table. Here one file is then corrupted and another
        // removed.
        PracticeBuilder builder(Folder(), Layout::FreeTables);
        builder.Insert("MWPRA", {{"Practice Name", "Fine"}});
    }
    WriteFile(Folder() + "/MWCLA.db", std::string(4096, 'x'));
    std::filesystem::remove(Folder() + "/MWRPH.db");

    platform::Connection connection;
    connection.SetPath(Folder());
    platform::Query query;
    query.SetConnection(&connection);
    query.SetSQL(Lines({"Select \"Practice Name\" From MWPRA"}));
    query.Open();
    // MWPRA still reads, so a bad or missing table file does not affect statements that do not use
    // it.
    EXPECT_EQ(query.FieldByName("Practice Name").AsString(), "Fine");

    query.SetSQL(Lines({"Select * From MWCLA"}));
    std::string message = ErrorOf([&] { query.Open(); });
    EXPECT_NE(message.find(Folder() + "/MWCLA.db"), std::string::npos) << message;
    EXPECT_NE(message.find("file is not a database"), std::string::npos) << message;

    query.SetSQL(Lines({"Select", " sup.\"Last Name\"", "From MWRPH sup"}));
    message = ErrorOf([&] { query.Open(); });
    // A missing table file gives SQLite's "no such table" text plus the folder that was searched.
    EXPECT_NE(message.find("no such table: MWRPH"), std::string::npos) << message;
    EXPECT_NE(message.find(Folder()), std::string::npos) << message;

    // The missing table arrives; after a drop the next query finds it.
    QTemporaryDir other;
    PracticeBuilder(other.path().toStdString(), Layout::FreeTables)
        .Insert("MWRPH", {{"Code", "R1"}, {"Last Name", "Found"}});
    // The file is copied in while connected. After Drop, the next Open finds it.
    std::filesystem::copy_file(other.path().toStdString() + "/MWRPH.db", Folder() + "/MWRPH.db");
    connection.Drop();
    query.Open();
    EXPECT_EQ(query.FieldByName("Last Name").AsString(), "Found");
}

// A read attaches the files of its statements before it begins; a file that cannot be attached
// fails the statement that names it, as it would without the read, not the read itself.
TEST_F(DatabaseBadInput, CorruptFreeTableFailsOnlyTheStatementThatNamesIt)
{
    {
        PracticeBuilder builder(Folder(), Layout::FreeTables);
        builder.Insert("MWPRA", {{"Practice Name", "Fine"}});
    }
    WriteFile(Folder() + "/MWCLA.db", std::string(4096, 'x'));

    platform::Connection connection;
    connection.SetPath(Folder());
    platform::Query practice, claims, providers;
    for (platform::Query* query : {&practice, &claims, &providers})
        query->SetConnection(&connection);
    practice.SetSQL(Lines({"Select \"Practice Name\" From MWPRA"}));
    claims.SetSQL(Lines({"Select * From MWCLA"}));
    providers.SetSQL(MainStatements::Load().providers);
    {
        // Takes the connection and every query the read will run. IsReading is true while the
        // object lives and false once its scope ends, as checked below.
        platform::ReadTransaction read(connection, {&practice, &claims, &providers});
        EXPECT_TRUE(connection.IsReading());
        practice.Open();
        EXPECT_EQ(practice.FieldByName("Practice Name").AsString(), "Fine");
        // The provider statement also reads MWCLA, so it fails on the same corrupt file.
        for (platform::Query* failing : {&claims, &providers}) {
            const std::string message = ErrorOf([&] { failing->Open(); });
            EXPECT_NE(message.find(Folder() + "/MWCLA.db"), std::string::npos) << message;
            EXPECT_NE(message.find("file is not a database"), std::string::npos) << message;
        }
    }
    EXPECT_FALSE(connection.IsReading());
}

TEST_F(DatabaseBadInput, FreeTablesBeyondTheAttachLimit)
{
    // SQLite attaches at most ten files at once; a practice folder holds many more tables.
    {
        PracticeBuilder builder(Folder(), Layout::FreeTables);
        // Fifteen table files plus the practice tables exceed the ten-file attach limit noted
        // above.
        for (int i = 0; i < 15; ++i)
            builder.CreateTable("MWX" + std::to_string(i), "\"Code\" TEXT");
        builder.Insert("MWX14", {{"Code", "last"}});
        builder.Insert("MWPhy", {{"Code", "P1"}});
        builder.Insert("MWCLA", {{"Provider", "P1"}, {"Claim Status 1", "1"}});
    }
    platform::Connection connection;
    connection.SetPath(Folder());
    platform::Query query;
    query.SetConnection(&connection);
    query.SetSQL(MainStatements::Load().providers);
    query.Open();
    EXPECT_EQ(query.FieldByName("Provider").AsString(), "P1");
    // The lower-case name "mwx14" resolves to the file MWX14.db.
    query.SetSQL(Lines({"Select \"Code\" From mwx14"}));
    query.Open();
    EXPECT_EQ(query.FieldByName("Code").AsString(), "last");
}

// Twins whose names differ only in case (two practice folders, two files of one table) are
// refused with both named; neither is read.
TEST_F(DatabaseBadInput, NamesThatDifferOnlyInCaseAreRefused)
{
    // Two practice folders whose names differ only in letter case.
    for (const char* folder : {"/twins/clinic", "/twins/CLINIC"})
        PracticeBuilder(Folder() + folder, Layout::FreeTables).Insert("MWPRA", {{"Practice Name", folder}});
    // An upper-case spelling with a trailing slash matches both folders. The error lists both,
    // upper case first.
    std::string message = OpenError(Folder() + "/TWINS/CLINIC/");
    EXPECT_NE(message.find(Folder() + "/twins/CLINIC, " + Folder() + "/twins/clinic"), std::string::npos) << message;

    const std::string tables = Folder() + "/tables";
    PracticeBuilder(tables, Layout::FreeTables).Insert("MWPRA", {{"Practice Name", "Upper"}});
    // A second file for the same table, differing only in case, makes the whole folder refused
    // with both file names shown.
    std::filesystem::copy_file(tables + "/MWPRA.db", tables + "/mwpra.db");
    message = OpenError(tables);
    EXPECT_NE(message.find("MWPRA.db, mwpra.db"), std::string::npos) << message;
    EXPECT_NE(message.find(tables), std::string::npos) << message;
}

TEST_F(DatabaseBadInput, LoginSecretStaysOutOfMessages)
{
    const std::string secret = "pa55-w0rd-for-test";
    // The variable is set only around the failing open and cleared before the check, so later
    // tests do not see it. Its value must not appear anywhere in the error text.
    setenv("CORVANE_DB_SECRET", secret.c_str(), 1);
    const std::string path = Folder() + "/MWDDF.ADD";
    WriteFile(path, std::string(4096, 'x'));
    const std::string message = OpenError(path);
    unsetenv("CORVANE_DB_SECRET");
    EXPECT_EQ(message.find(secret), std::string::npos) << message;
}

}  // namespace
