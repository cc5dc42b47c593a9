// The charge line built from one row of a charge query. The rows come from a real SQLite
// database file through the query component, as literal selects, so every storage class the
// practice may hold can be fed in.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#include "ChargeRecord.h"
#include "Database.h"
#include "Error.h"

namespace {

// Column -> SQL literal; the columns the charge query selects, in its order.
using Row = std::vector<std::pair<std::string, std::string>>;

// Every column starts as SQL NULL except the procedure code, so each test changes only what it
// checks. The expected lines show the field order: two dates, place, procedure code, four
// modifiers, amount, four diagnosis codes, units or minutes, the emergency flag and one more flag.
Row NullRow()
{
    return {{"Date From", "NULL"},        {"Date To", "NULL"},          {"Place Of Service", "NULL"},
            {"Procedure Code", "'99213'"}, {"Code 2", "NULL"},           {"Code 3", "NULL"},
            {"Modifier 1", "NULL"},       {"Modifier 2", "NULL"},       {"Modifier 3", "NULL"},
            {"Modifier 4", "NULL"},       {"Amount", "NULL"},           {"Diagnosis Code 1", "NULL"},
            {"Diagnosis Code 2", "NULL"}, {"Diagnosis Code 3", "NULL"}, {"Diagnosis Code 4", "NULL"},
            {"Diagnosis 1", "NULL"},      {"Diagnosis 2", "NULL"},      {"Diagnosis 3", "NULL"},
            {"Diagnosis 4", "NULL"},      {"Units", "NULL"},            {"Minutes", "NULL"},
            {"Emergency", "NULL"}};
}

// Replaces the literal of each listed column in place and keeps the row's order. A name that is
// absent from the row is ignored, not appended, so a mistyped name leaves the row unchanged.
Row With(Row row, const std::map<std::string, std::string>& changes)
{
    for (auto& [column, literal] : row) {
        auto found = changes.find(column);
        if (found != changes.end())
            literal = found->second;
    }
    return row;
}

// Drops every entry with that name, so the query lacks the column altogether, which is not the
// same as a NULL literal.
Row Without(Row row, const std::string& column)
{
    std::erase_if(row, [&](const auto& entry) { return entry.first == column; });
    return row;
}

class ChargeRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before any query runs if the temporary directory could
        // not be made.
        ASSERT_TRUE(m_dir.isValid());
        const QString file = m_dir.filePath("MWDDF.ADD");
        // Only an empty file is created. SQLite treats a zero-length file as a new, empty
        // database, so the literal selects need no tables.
        QFile empty(file);
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        empty.close();
        m_connection.SetPath(file.toStdString());
        // The query is bound once here and reused by every Select call of the test.
        m_query.SetConnection(&m_connection);
    }

    // Opens the query on one literal row.
    platform::Query& Select(const Row& row)
    {
        // Builds one statement line per column, so {"Amount", "125.5"} gives ` 125.5 "Amount",`.
        // The double-quoted alias is the name the formatter reads the column by, and the last
        // column gets no trailing comma.
        QStringList lines{"Select"};
        for (size_t i = 0; i < row.size(); ++i)
            lines << QString::fromStdString(" " + row[i].second + " \"" + row[i].first + "\"" + (i + 1 < row.size() ? "," : ""));
        // Closing before setting the new text lets one test select several rows in turn on the
        // same query.
        m_query.Close();
        m_query.SetSQL(lines);
        m_query.Open();
        // The select yields exactly one row, and First puts the cursor on it before the formatter
        // reads.
        m_query.First();
        return m_query;
    }

    // Defaults are code set "1", a practice type other than anesthesia and a point as decimal
    // symbol, which is the plain case most expectations compare against.
    std::string Line(const Row& row, const std::string& codeSet = "1", const std::string& practiceType = "Medical",
                     const std::string& symbol = ".")
    {
        return FormatChargeRecord(Select(row), codeSet, practiceType, symbol).line;
    }

    QTemporaryDir m_dir;
    platform::Connection m_connection;
    platform::Query m_query;
};

TEST_F(ChargeRecordTest, NullRowGivesEmptyFieldsAndZeros)
{
    // NULL text columns write nothing, while a NULL amount and NULL units write 0 and a NULL
    // emergency flag writes N.
    EXPECT_EQ(Line(NullRow()), "CL:,,,99213,,,,,0,,,,,0,N,N");
    // With the Anesthesia type a blank comes before the emergency flag, and an Emergency value of
    // 1 turns its N into Y.
    EXPECT_EQ(Line(With(NullRow(), {{"Emergency", "1"}}), "1", "Anesthesia"), "CL:,,,99213,,,,,0,,,,,0, Y,N");
    const ChargeRecord record = FormatChargeRecord(Select(NullRow()), "", "", ".");
    // A NULL amount also yields 0 as the numeric amount, whatever the code set and practice type.
    EXPECT_EQ(record.amount, 0);
}

TEST_F(ChargeRecordTest, FullRowWritesEveryField)
{
    const Row row = With(NullRow(), {{"Date From", "'2024-01-05'"},
                                     {"Date To", "'2024-01-06 13:45:00'"},
                                     {"Place Of Service", "'11'"},
                                     {"Modifier 1", "'25'"},
                                     {"Modifier 2", "'59'"},
                                     {"Modifier 4", "'GT'"},
                                     {"Amount", "125.5"},
                                     {"Diagnosis Code 1", "'J45.909'"},
                                     {"Diagnosis Code 2", "'R05'"},
                                     {"Diagnosis Code 3", "'E11.9'"},
                                     {"Diagnosis Code 4", "'I10'"},
                                     {"Diagnosis 1", "1"},
                                     {"Diagnosis 2", "0"},
                                     {"Diagnosis 3", "'T'"},
                                     {"Diagnosis 4", "NULL"},
                                     {"Units", "2.25"},
                                     {"Minutes", "45"},
                                     {"Emergency", "0"}});
    // Worked numbers: 125.5 is written as 125.5 and returned as 1255000, ten thousand times the
    // amount. Units of 2.25 are written with one decimal as 2.3. Diagnosis 2 is 0, so its code is
    // left out; 'T' counts as set and NULL as not set.
    const ChargeRecord record = FormatChargeRecord(Select(row), "1", "Medical", ".");
    EXPECT_EQ(record.line, "CL:01052024,01062024,11,99213,25,59,,GT,125.5,J45.909,,E11.9,,2.3,N,N");
    EXPECT_EQ(record.amount, 1255000);
    // With Anesthesia the Minutes column (45) takes the place of Units, and the emergency flag
    // gains its leading blank.
    EXPECT_EQ(Line(row, "1", "Anesthesia"), "CL:01052024,01062024,11,99213,25,59,,GT,125.5,J45.909,,E11.9,,45, N,N");
    // A comma as symbol replaces the point inside the numbers, while the field separator stays a
    // comma, so 125.5 spreads over two fields of the line.
    EXPECT_EQ(Line(row, "1", "Medical", ","), "CL:01052024,01062024,11,99213,25,59,,GT,125,5,J45.909,,E11.9,,2,3,N,N");
}

TEST_F(ChargeRecordTest, OnlyAnesthesiaExactlyWritesMinutes)
{
    // Units and minutes differ in their written form (0.1 against 2.3), so the tail shows which
    // column was used.
    const Row row = With(NullRow(), {{"Units", "0.15"}, {"Minutes", "2.25"}});
    // The practice type is compared exactly: a different case, a surrounding blank, an empty type
    // or a longer word all fall back to units and to no blank before the flag.
    const struct {
        const char* practiceType;
        const char* tail;
    } cases[] = {
        {"Anesthesia", ",2.3, N,N"},  {"anesthesia", ",0.1,N,N"},  {"ANESTHESIA", ",0.1,N,N"},
        {" Anesthesia", ",0.1,N,N"},  {"Anesthesia ", ",0.1,N,N"}, {"", ",0.1,N,N"},
        {"Anesthesiology", ",0.1,N,N"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Line(row, "1", c.practiceType), std::string("CL:,,,99213,,,,,0,,,,") + c.tail) << '"' << c.practiceType << '"';
}

TEST_F(ChargeRecordTest, ProcedureCodeSetChoosesTheCode)
{
    // The three code columns hold distinct values, so the written code shows which column the code
    // set chose.
    const Row codes = With(NullRow(), {{"Procedure Code", "'99213'"}, {"Code 2", "'T1015'"}, {"Code 3", "'0001U'"}});
    const Row noCode2 = With(codes, {{"Code 2", "NULL"}});
    // Only the exact strings "1", "2" and "3" choose a column. Anything else, whether blanks, a
    // leading zero, an empty string or 4, uses the procedure code. A chosen column that is NULL
    // writes nothing and does not fall back.
    const struct {
        const Row* row;
        const char* codeSet;
        const char* code;
    } cases[] = {
        {&codes, "1", "99213"}, {&codes, "2", "T1015"}, {&codes, "3", "0001U"}, {&codes, " 1", "99213"},
        {&codes, "01", "99213"}, {&codes, "4", "99213"}, {&codes, "", "99213"},  {&codes, "2 ", "99213"},
        {&codes, " 2", "99213"}, {&noCode2, "2", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Line(*c.row, c.codeSet), std::string("CL:,,,") + c.code + ",,,,,0,,,,,0,N,N") << '"' << c.codeSet << '"';
}

TEST_F(ChargeRecordTest, AmountsAreWrittenWithTwoDecimals)
{
    // Written amounts are rounded half away from zero to two decimals, so -10.125 becomes -10.13,
    // with trailing zeros dropped and a negative that rounds to zero written as 0. The returned
    // amount is the unrounded value times ten thousand, so 0.0049 writes 0 yet returns 49. Text
    // literals such as '10.10' are read as numbers.
    const struct {
        const char* literal;
        const char* written;
        int64_t amount;
    } cases[] = {
        {"0.005", "0.01", 50},       {"-0.004", "0", -40},       {"0.0049", "0", 49},
        {"-10.125", "-10.13", -101250}, {"10.125", "10.13", 101250}, {"'10.10'", "10.1", 101000},
        {"20", "20", 200000},        {"'-0.50'", "-0.5", -5000},  {"125.00", "125", 1250000},
    };
    for (const auto& c : cases) {
        const ChargeRecord record = FormatChargeRecord(Select(With(NullRow(), {{"Amount", c.literal}})), "1", "", ".");
        EXPECT_EQ(record.line, std::string("CL:,,,99213,,,,,") + c.written + ",,,,,0,N,N") << c.literal;
        EXPECT_EQ(record.amount, c.amount) << c.literal;
    }
}

TEST_F(ChargeRecordTest, DiagnosisCodesFollowTheirFlags)
{
    // Diagnosis Code 2 is empty text with its flag on, so it writes nothing, just as an off flag
    // does. 'True' counts as on, like 1.
    const Row row = With(NullRow(), {{"Diagnosis Code 1", "'A'"},
                                     {"Diagnosis Code 2", "''"},
                                     {"Diagnosis Code 3", "'C'"},
                                     {"Diagnosis Code 4", "'D'"},
                                     {"Diagnosis 1", "0"},
                                     {"Diagnosis 2", "1"},
                                     {"Diagnosis 3", "'True'"},
                                     {"Diagnosis 4", "1"}});
    EXPECT_EQ(Line(row), "CL:,,,99213,,,,,0,,,C,D,0,N,N");
    // A flag that is off never reads its code, so the code column may even be missing.
    EXPECT_EQ(Line(Without(With(row, {{"Diagnosis 4", "0"}}), "Diagnosis Code 4")), "CL:,,,99213,,,,,0,,,C,,0,N,N");
}

TEST_F(ChargeRecordTest, UnreadableOrMissingDatesLeaveTheFieldEmpty)
{
    // Text that is no real calendar date, such as day 30 of February or month 13, leaves that date
    // empty without raising and does not disturb the other date.
    EXPECT_EQ(Line(With(NullRow(), {{"Date From", "'yesterday'"}, {"Date To", "'2024-02-30'"}, {"Amount", "1"}})),
              "CL:,,,99213,,,,,1,,,,,0,N,N");
    EXPECT_EQ(Line(With(NullRow(), {{"Date From", "'2024-13-01'"}, {"Date To", "'2023-12-31'"}})),
              "CL:,12312023,,99213,,,,,0,,,,,0,N,N");
    // Both date columns may be missing from the query altogether.
    EXPECT_EQ(Line(Without(Without(NullRow(), "Date From"), "Date To")), "CL:,,,99213,,,,,0,,,,,0,N,N");
}

TEST_F(ChargeRecordTest, TextIsWrittenAsRead)
{
    // Leading blanks, commas and non-ASCII letters pass through unchanged, and only trailing
    // blanks are cut. The comma inside '2,5' is not escaped, so on the line it looks like an extra
    // field.
    const Row row = With(NullRow(), {{"Place Of Service", "' 11'"}, {"Modifier 1", "'2,5'"}, {"Modifier 2", "'m o d  '"},
                                     {"Procedure Code", "'Ünï'"}});
    EXPECT_EQ(Line(row), "CL:,, 11,Ünï,2,5,m o d,,,0,,,,,0,N,N");
}

TEST_F(ChargeRecordTest, MissingOrUnreadableColumnsRaise)
{
    // Each of these columns is read for every row, so leaving one out must raise platform::Error,
    // with a message that names the column in any letter case.
    for (const char* column : {"Place Of Service", "Procedure Code", "Modifier 3", "Amount", "Diagnosis 2", "Units", "Emergency"}) {
        try {
            Line(Without(NullRow(), column));
            ADD_FAILURE() << column << " missing did not raise";
        } catch (const platform::Error& error) {
            EXPECT_TRUE(QString(error.what()).contains(column, Qt::CaseInsensitive)) << error.what();
        }
    }
    // Values that are present but cannot be converted, such as text in Amount or in Emergency,
    // also raise.
    EXPECT_THROW(Line(With(NullRow(), {{"Amount", "'lots'"}})), platform::Error);
    EXPECT_THROW(Line(With(NullRow(), {{"Emergency", "'maybe'"}})), platform::Error);
    // Minutes becomes required only for the anesthesia type.
    EXPECT_THROW(Line(Without(NullRow(), "Minutes"), "1", "Anesthesia"), platform::Error);
    // Columns that the row does not need may be missing.
    EXPECT_EQ(Line(Without(Without(NullRow(), "Code 3"), "Minutes")), "CL:,,,99213,,,,,0,,,,,0,N,N");
    EXPECT_EQ(Line(Without(NullRow(), "Units"), "1", "Anesthesia"), "CL:,,,99213,,,,,0,,,,,0, N,N");
}

TEST_F(ChargeRecordTest, FormatterFollowsAChangedStatement)
{
    // The formatter is split in two. Follow binds it to a query's columns, and Format writes the
    // line into its argument and returns the amount, so 1.5 returns 15000.
    ChargeRecordFormatter formatter(".");
    std::string line;
    Row row = With(NullRow(), {{"Modifier 1", "'AA'"}, {"Amount", "1.5"}, {"Units", "3"}});
    formatter.Follow(Select(row));
    EXPECT_EQ(formatter.Format(line, "1", ""), 15000);
    EXPECT_EQ(line, "CL:,,,99213,AA,,,,1.5,,,,,3,N,N");

    // The same columns in another order and one more in front: the handles are found again.
    std::reverse(row.begin(), row.end());
    row.insert(row.begin(), {"Extra", "'x'"});
    row = With(row, {{"Modifier 1", "'BB'"}, {"Amount", "2"}});
    // Follow is called again after the statement changes. The handles are looked up by name, so
    // the reversed order and the unknown Extra column do not matter.
    formatter.Follow(Select(row));
    EXPECT_EQ(formatter.Format(line, "1", ""), 20000);
    EXPECT_EQ(line, "CL:,,,99213,BB,,,,2,,,,,3,N,N");
}

}  // namespace
