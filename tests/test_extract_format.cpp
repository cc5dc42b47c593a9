// The value formats of the claim extract file.
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

#include "Error.h"
#include "ExtractFormat.h"
#include "support/LocaleChild.h"

using namespace ExtractFormat;

namespace {

// Amount input in ten-thousandths of a currency unit, with the text expected when "." is the
// decimal symbol.
struct AmountCase {
    int64_t tenThousandths;
    const char* expected;
};

TEST(ExtractFormatTest, AmountsTakeTwoDecimalsWithHalvesAwayFromZero)
{
    // The two decimals round half away from zero. 101250 is 10.1250, so it becomes 10.13 and
    // -101250 becomes -10.13. -40 is -0.004, which gives "0" with no minus sign. 99950 is 9.995,
    // which rounds to 10.00 and is written "10" once the trailing zeros and point are dropped.
    // INT64_MAX is 922337203685477.5807, which gives .58.
    const AmountCase cases[] = {
        {1250000, "125"},     {1255000, "125.5"},   {5000, "0.5"},         {101250, "10.13"},
        {-101250, "-10.13"},  {-40, "0"},           {50, "0.01"},          {49, "0"},
        {-50, "-0.01"},       {-49, "0"},           {0, "0"},              {303000, "30.3"},
        {4560, "0.46"},       {70000, "7"},         {125000, "12.5"},      {99950, "10"},
        {-99950, "-10"},      {1, "0"},             {10000, "1"},          {-10000, "-1"},
        {100, "0.01"},        {1000, "0.1"},        {1099, "0.11"},        {1050, "0.11"},
        {999999999999999949LL, "99999999999999.99"},
        {999999999999999950LL, "100000000000000"},
        {INT64_MAX, "922337203685477.58"},
        {INT64_MIN, "-922337203685477.58"},
    };
    for (const AmountCase& c : cases)
        EXPECT_EQ(Amount(c.tenThousandths, "."), c.expected) << c.tenThousandths;
}

// Below 10^14 currency units the integer shortcut must give what the general rule gives.
TEST(ExtractFormatTest, AmountShortcutAgreesWithTheGeneralRule)
{
    // A fixed seed, so every run draws the same amounts.
    std::mt19937_64 random(20240611);
    std::vector<int64_t> amounts;
    // Every amount from -2 to 2 units in steps of one ten-thousandth.
    for (int64_t a = -20000; a <= 20000; ++a)
        amounts.push_back(a);
    for (int i = 0; i < 200000; ++i) {
        // Between 1 and 18 digits. limit reaches at most 10^18, which still fits in int64_t and
        // stays below 10^14 units.
        const int digits = static_cast<int>(random() % 18) + 1;
        int64_t limit = 1;
        for (int d = 0; d < digits; ++d)
            limit *= 10;
        int64_t a = static_cast<int64_t>(random() % static_cast<uint64_t>(limit));
        // Favour the halves: end the amount in 50 now and then.
        if (i % 3 == 0)
            a = a / 100 * 100 + 50;
        amounts.push_back(i % 2 ? -a : a);
    }
    for (int64_t a : amounts) {
        std::string general;
        // The general rule divides in long double and rounds with AppendDecimal. Amount must match
        // it byte for byte, and ASSERT stops at the first amount that differs.
        AppendDecimal(general, static_cast<long double>(a) / 10000.0L, 2, ".");
        ASSERT_EQ(Amount(a, "."), general) << a;
    }
}

// Halves held exactly by a double, such as 2.25 and 0.25, round away from zero. 0.15 and 0.95 sit
// just below the half and round down. -0.0 loses its sign, and 1e20 is written in full digits.
TEST(ExtractFormatTest, UnitsTakeOneDecimal)
{
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {1, "1"},       {1.5, "1.5"},   {2.25, "2.3"},   {0.15, "0.1"},    {0.25, "0.3"},
        {0, "0"},       {-0.0, "0"},    {-0.04, "0"},    {-0.05, "-0.1"},  {-2.25, "-2.3"},
        {0.95, "0.9"},  {0.96, "1"},    {9.96, "10"},    {1e20, "100000000000000000000"},
        {30, "30"},     {-7, "-7"},     {0.1, "0.1"},    {12.34, "12.3"},  {0.049999, "0"},
        {1.05, "1.1"},  {1.0499999999999999, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Units(c.value, "."), c.expected) << c.value;
}

TEST(ExtractFormatTest, EighteenSignificantDigitsComeBeforeTheCut)
{
    // 0.15 as a double lies just below 0.15 and stays below at 18 digits; 1.45 as a double
    // is 1.4499999999999999556, whose 18 digits read 1.44999999999999996: cut at 4.
    std::string text;
    AppendDecimal(text, 1.45, 1, ".");
    EXPECT_EQ(text, "1.4");
    // A long double just below a half that rounds up to it at 18 digits.
    text.clear();
    // More nines than 18 significant digits hold, so the value rounds to 0.05 first and is then
    // cut up. The next literal has exactly 18 digits, stays below the half and gives "0".
    AppendDecimal(text, 0.0499999999999999999999L, 1, ".");
    EXPECT_EQ(text, "0.1");
    text.clear();
    AppendDecimal(text, 0.049999999999999999L, 1, ".");
    EXPECT_EQ(text, "0");
    text.clear();
    // NaN and infinities are written as upper-case words, sign kept, whatever the decimal count.
    AppendDecimal(text, std::nan(""), 2, ".");
    EXPECT_EQ(text, "NAN");
    text.clear();
    AppendDecimal(text, -INFINITY, 2, ".");
    EXPECT_EQ(text, "-INF");
}

TEST(ExtractFormatTest, DecimalSymbolIsWrittenAsGiven)
{
    EXPECT_EQ(Amount(125000, ","), "12,5");
    EXPECT_EQ(Amount(-101250, ","), "-10,13");
    EXPECT_EQ(Amount(1250000, ","), "125");
    EXPECT_EQ(Units(2.25, ","), "2,3");
    EXPECT_EQ(Units(3, ","), "3");
    // The literal is split so that the 5 is not read as part of the hex escape. A symbol of
    // several bytes is inserted whole.
    EXPECT_EQ(Amount(125000, "\xd9\xab"), "12\xd9\xab" "5");
}

TEST(ExtractFormatTest, DatesAreMonthDayYear)
{
    // Zero-padded MMDDYYYY; the time parts are ignored and year 5 becomes 0005. Impossible dates
    // throw platform::Error.
    EXPECT_EQ(Date({2024, 3, 7, 13, 45, 10}), "03072024");
    EXPECT_EQ(Date({1999, 12, 31}), "12311999");
    EXPECT_EQ(Date({5, 1, 2}), "01020005");
    std::string out = "x";
    // AppendDate adds to text already present instead of replacing it.
    AppendDate(out, QDate(2031, 11, 9));
    EXPECT_EQ(out, "x11092031");
    EXPECT_THROW(Date({2023, 2, 29}), platform::Error);
    EXPECT_THROW(Date({2024, 13, 1}), platform::Error);
    EXPECT_THROW(Date({0, 0, 0}), platform::Error);
    std::string invalid;
    EXPECT_THROW(AppendDate(invalid, QDate()), platform::Error);
}

TEST(ExtractFormatTest, CountsArePlainDigits)
{
    std::string out;
    // Counts have no grouping and no padding; negatives carry a leading minus.
    AppendCount(out, 0);
    out += ',';
    AppendCount(out, 2147483647);
    out += ',';
    AppendCount(out, -12);
    EXPECT_EQ(out, "0,2147483647,-12");
}

// Each locale in a child process of its own.
TEST(ExtractFormatTest, RegionalSymbolFollowsTheLocale)
{
    // A non-null result marks the run that checks a single locale. Otherwise this run starts one
    // run per locale, each with the symbol it expects.
    if (const char* expected = testsupport::DecimalSymbolOfTheChild()) {
        EXPECT_EQ(RegionalDecimalSymbol(), expected);
        return;
    }
    for (const auto& [locale, symbol] : {std::pair{"de_DE.UTF-8", ","}, std::pair{"en_US.UTF-8", "."}, std::pair{"C", "."}})
        testsupport::RunThisTestUnderLocale(locale, symbol);
}

}  // namespace
