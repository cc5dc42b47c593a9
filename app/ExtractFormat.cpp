/*
 * Converts dates, counts, currency amounts and floating-point units into the extract's text forms
 * by appending to a caller's string. Dates become MMDDYYYY from two-digit pairs. Amounts are
 * rounded to cents on the integer itself unless too large, and units take a whole-number shortcut.
 * Both otherwise fall back to AppendDecimal, which rounds the 18 significant digits that snprintf
 * prints.
 */
#include "ExtractFormat.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Error.h"

namespace ExtractFormat {

namespace {

// Writes only the last two decimal digits of value, so year / 100 and year % 100 give the two
// halves of a four-digit year.
void AppendTwoDigits(std::string& out, int value)
{
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

void AppendDateParts(std::string& out, int year, int month, int day)
{
    // The year range keeps every date at exactly eight characters; year 905 gives the pairs 09 and
    // 05.
    if (!QDate::isValid(year, month, day) || year < 0 || year > 9999)
        throw platform::Error("Invalid date");
    AppendTwoDigits(out, month);
    AppendTwoDigits(out, day);
    AppendTwoDigits(out, year / 100);
    AppendTwoDigits(out, year % 100);
}

void AppendUnsigned(std::string& out, uint64_t value)
{
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

}  // namespace

std::string RegionalDecimalSymbol()
{
    const QString point = QLocale::system().decimalPoint();
    if (point.isEmpty())
        return ".";
    // A high surrogate with its partner after it counts as one character, so a symbol outside the
    // basic plane is not split before the UTF-8 conversion.
    const qsizetype length = point.at(0).isHighSurrogate() && point.size() > 1 ? 2 : 1;
    const std::string symbol = point.left(length).toStdString();
    return symbol.empty() ? std::string(".") : symbol;
}

void AppendDate(std::string& out, const platform::DateTime& date) { AppendDateParts(out, date.year, date.month, date.day); }

void AppendDate(std::string& out, const QDate& date)
{
    if (!date.isValid())
        throw platform::Error("Invalid date");
    AppendDateParts(out, date.year(), date.month(), date.day());
}

void AppendCount(std::string& out, int64_t value)
{
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void AppendDecimal(std::string& out, long double value, int decimals, std::string_view decimalSymbol)
{
    // NaN and infinities get fixed words and skip the digit work; a zero of either sign is written
    // as a bare 0.
    if (std::isnan(value)) {
        out += "NAN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-INF" : "INF";
        return;
    }
    const bool negative = value < 0;
    const long double magnitude = std::fabs(value);
    if (magnitude == 0) {
        out += '0';
        return;
    }

    // 18 significant digits, to the nearest: "d.ddddddddddddddddde+XX".
    char text[64];
    // With one digit before the point and seventeen after, the digits sit at text[0] and
    // text[2..18], and text[20] starts the signed exponent, which strtol reads in full even past
    // two digits.
    std::snprintf(text, sizeof text, "%.17Le", magnitude);
    char digits[18];
    digits[0] = text[0];
    for (int i = 1; i < 18; ++i)
        digits[i] = text[i + 1];
    const int exponent = static_cast<int>(std::strtol(text + 20, nullptr, 10));

    // The digits kept are those down to the last decimal wanted; the first one cut decides.
    const int kept = exponent + decimals + 1;
    std::string scaled;  // the kept magnitude times 10^decimals, as decimal digits
    int firstCut = 0;
    // kept counts digits from the leading one down to the 10^-decimals place: 2.125 with decimals
    // 2 has exponent 0, so kept is 3, scaled is "212", and the cut 5 makes "213", written 2.13. At
    // kept 0 the leading digit is the first cut; below 0 the value rounds to zero.
    if (kept <= 0) {
        firstCut = kept == 0 ? digits[0] - '0' : 0;
    } else {
        // Past the 18 known digits the value is padded with zeros and nothing is cut.
        scaled.assign(digits, static_cast<size_t>(std::min(kept, 18)));
        if (kept > 18)
            scaled.append(static_cast<size_t>(kept - 18), '0');
        else if (kept < 18)
            firstCut = digits[kept] - '0';
    }
    // Half away from zero: trailing 9s carry, and an all-9 or empty string grows a leading 1, as
    // 0.005 with decimals 2 does (kept 0, cut 5, scaled "1").
    if (firstCut >= 5) {
        int i = static_cast<int>(scaled.size()) - 1;
        while (i >= 0 && scaled[i] == '9')
            scaled[i--] = '0';
        if (i >= 0)
            ++scaled[i];
        else
            scaled.insert(scaled.begin(), '1');
    }
    // Left zeros give at least one integer digit: "1" becomes "001", integer part 0, fraction 01.
    if (scaled.size() < static_cast<size_t>(decimals) + 1)
        scaled.insert(0, static_cast<size_t>(decimals) + 1 - scaled.size(), '0');

    size_t integerEnd = scaled.size() - static_cast<size_t>(decimals);
    size_t integerStart = scaled.find_first_not_of('0');
    if (integerStart == std::string::npos || integerStart >= integerEnd)
        integerStart = integerEnd - 1;
    size_t fractionEnd = scaled.size();
    while (fractionEnd > integerEnd && scaled[fractionEnd - 1] == '0')
        --fractionEnd;
    // A negative value that rounds to all zeros gets no sign, so -0.004 with decimals 2 gives 0.
    const bool zero = scaled.find_first_not_of('0') == std::string::npos;

    if (negative && !zero)
        out += '-';
    out.append(scaled, integerStart, integerEnd - integerStart);
    if (fractionEnd > integerEnd) {
        out += decimalSymbol;
        out.append(scaled, integerEnd, fractionEnd - integerEnd);
    }
}

void AppendAmount(std::string& out, int64_t tenThousandths, std::string_view decimalSymbol)
{
    // Below 10^14 currency units the 18 significant digits hold the amount exactly, so the
    // rounding can be done on the integer itself.
    const uint64_t magnitude = tenThousandths < 0 ? 0 - static_cast<uint64_t>(tenThousandths) : static_cast<uint64_t>(tenThousandths);
    // Negating through uint64_t keeps INT64_MIN from overflowing.
    if (magnitude >= 1000000000000000000ULL) {
        AppendDecimal(out, static_cast<long double>(tenThousandths) / 10000.0L, 2, decimalSymbol);
        return;
    }
    // 12345 ten-thousandths give 123 cents with remainder 45, written 1.23; 1999950 give 20000
    // cents, written 200 with no symbol.
    uint64_t cents = magnitude / 100;
    if (magnitude % 100 >= 50)
        ++cents;
    if (tenThousandths < 0 && cents != 0)
        out += '-';
    AppendUnsigned(out, cents / 100);
    const int fraction = static_cast<int>(cents % 100);
    // A fraction of 50 is written as 5, since a zero second decimal is dropped.
    if (fraction != 0) {
        out += decimalSymbol;
        out += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            out += static_cast<char>('0' + fraction % 10);
    }
}

void AppendUnits(std::string& out, double value, std::string_view decimalSymbol)
{
    // Whole numbers below 2^53 are exact and need no rounding.
    if (std::fabs(value) < 9007199254740992.0 && value == std::trunc(value)) {
        const int64_t whole = static_cast<int64_t>(value);
        AppendCount(out, whole);
        return;
    }
    // NaN, infinities, fractions and whole values of 2^53 or more all arrive here.
    AppendDecimal(out, value, 1, decimalSymbol);
}

std::string Date(const platform::DateTime& date)
{
    std::string out;
    AppendDate(out, date);
    return out;
}

std::string Amount(int64_t tenThousandths, std::string_view decimalSymbol)
{
    std::string out;
    AppendAmount(out, tenThousandths, decimalSymbol);
    return out;
}

std::string Units(double value, std::string_view decimalSymbol)
{
    std::string out;
    AppendUnits(out, value, decimalSymbol);
    return out;
}

}  // namespace ExtractFormat
