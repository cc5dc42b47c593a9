/*
 * Turns the value stored in one result cell into the type a caller asks for: text, a 32-bit
 * integer, a logical value, a currency amount in ten-thousandths, a double or a date and time.
 * Every reader switches on the cell's storage, gives NULL a zero-like result, accepts only the
 * storages and text forms it can read exactly, and otherwise raises through Unreadable, which
 * names the column and shows the value with Describe. Text loses its trailing blanks before it is
 * parsed. Currency avoids floating-point loss: decimal digits are scaled exactly and reals by
 * their exact binary value, both rounding half to even.
 */
#include "DbValues.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "Error.h"

namespace platform::db {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only spaces go; tabs and leading blanks remain and make the numeric parsers fail.
std::string_view TrimTrailingBlanks(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

[[noreturn]] void Unreadable(const StoredValue& value, std::string_view column, const char* kind)
{
    throw Error("Column \"" + std::string(column) + "\": the value " + Describe(value) + " cannot be read as " +
                kind);
}

// digits (only '0'-'9') form a whole number; the decimal point stands after `point` of them
// (point may be negative or beyond the end). Scales by 10^4 and rounds half to even.
bool ScaleDigits(bool negative, std::string_view digits, long point, int64_t& result)
{
    // Four more digits fall in the whole part. Example: "1.23456" arrives as digits 123456 with
    // point 1; point 5 takes 12345 and leaves 6 as the rounding digit, giving 12346.
    point += 4;
    uint64_t whole = 0;
    constexpr uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max());
    // Positions past the stored digits count as zeros, so digits 12 with point 2 give 120000; the
    // check keeps whole * 10 + digit within the int64 maximum.
    for (long i = 0; i < point; ++i) {
        const int digit = i < long(digits.size()) ? digits[size_t(i)] - '0' : 0;
        if (whole > (limit - digit) / 10)
            return false;
        whole = whole * 10 + uint64_t(digit);
    }
    int roundDigit = 0;
    bool restNonZero = false;
    for (long i = std::max(point, 0L); i < long(digits.size()); ++i) {
        const int digit = digits[size_t(i)] - '0';
        if (i == point)
            roundDigit = digit;
        else if (digit != 0)
            restNonZero = true;
    }
    if (point < 0) {
        // Every stored digit lies beyond the rounding digit, which is a leading zero.
        roundDigit = 0;
        restNonZero = digits.find_first_not_of('0') != std::string_view::npos;
    }
    // Half to even: digits 000005 with point 1 give whole 0, rounding digit 5 and nothing after
    // it, so the even 0 stays; 000015 gives 2.
    if (roundDigit > 5 || (roundDigit == 5 && (restNonZero || whole % 2 == 1))) {
        // Rounding up from the largest value would overflow, so it fails instead.
        if (whole == limit)
            return false;
        ++whole;
    }
    // Negation cannot overflow since whole never exceeds the int64 maximum.
    result = negative ? -int64_t(whole) : int64_t(whole);
    return true;
}

// from_chars takes no leading '+', so one is skipped here, and '+-' is refused so the sign cannot
// appear twice; leading blanks, text after the digits or a value outside int32 fail.
bool ParseInt32(std::string_view text, int32_t& result)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-')
            return false;
    }
    const auto [end, error] = std::from_chars(first, last, result);
    return error == std::errc() && end == last;
}

// ok is only ever cleared, so one bad field among several calls fails them all; text too short
// counts as bad.
int ParseFixedDigits(std::string_view text, size_t at, size_t count, bool& ok)
{
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || !IsDigit(text[i])) {
            ok = false;
            return 0;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool ParseDate(std::string_view text, DateTime& result)
{
    bool ok = true;
    // Positions are fixed: four-digit year, two-digit month and day, dashes at 4 and 7.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-')
        return false;
    result.year = ParseFixedDigits(text, 0, 4, ok);
    result.month = ParseFixedDigits(text, 5, 2, ok);
    result.day = ParseFixedDigits(text, 8, 2, ok);
    if (!ok || result.month < 1 || result.month > 12 || result.day < 1 || result.year < 1)
        return false;
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A year divisible by 100 is a leap year only when divisible by 400, so February has 29 days
    // in year 2000 but not in 1900.
    const bool leap = (result.year % 4 == 0 && result.year % 100 != 0) || result.year % 400 == 0;
    if (result.day > days[result.month - 1] + (result.month == 2 && leap ? 1 : 0))
        return false;
    // A date alone leaves the time fields as the caller set them, zero from ReadDateTime.
    if (text.size() == 10)
        return true;
    // A time: " HH:MM", ":SS" and a fraction of a second optional; 'T' may stand for the blank.
    if ((text[10] != ' ' && text[10] != 'T') || text.size() < 16 || text[13] != ':')
        return false;
    result.hour = ParseFixedDigits(text, 11, 2, ok);
    result.minute = ParseFixedDigits(text, 14, 2, ok);
    // Sixteen characters end after the minutes; longer text must go on with ':' and two second
    // digits, then may end with '.' and at least one digit, which are checked but not stored.
    size_t at = 16;
    if (at < text.size()) {
        if (text[at] != ':')
            return false;
        result.second = ParseFixedDigits(text, at + 1, 2, ok);
        at += 3;
        if (at < text.size()) {
            if (text[at] != '.' || at + 1 == text.size())
                return false;
            for (++at; at < text.size(); ++at)
                if (!IsDigit(text[at]))
                    return false;
        }
    }
    // Ranges are checked last; a failed ParseFixedDigits call has already cleared ok.
    return ok && result.hour < 24 && result.minute < 60 && result.second < 60;
}

// to_chars gives the shortest text that reads back as the same double; "?" comes only if the
// buffer is too small.
std::string RealText(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace

// Accepts an optional sign, digits and at most one '.', with digits on at least one side: ".5" and
// "5." read, "." and "" do not. Example: "-.5" gives digits 5 with point 0, so -5000.
bool ParseTenThousandths(std::string_view text, int64_t& result)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (whole.empty() && fraction.empty())
        return false;
    // A second '.' lands in the fraction and fails here, as does any blank or exponent.
    for (std::string_view part : {whole, fraction})
        for (char c : part)
            if (!IsDigit(c))
                return false;
    std::string digits;
    digits.reserve(whole.size() + fraction.size());
    digits.append(whole).append(fraction);
    return ScaleDigits(negative, digits, long(whole.size()), result);
}

// Rounds the exact binary value of the double, not its decimal text, half to even.
bool RealToTenThousandths(double value, int64_t& result)
{
    if (!std::isfinite(value))
        return false;
    // value = mantissa * 2^exponent exactly, the mantissa a whole number below 2^53; times
    // 10000 it stays below 2^67, so the product is exact in 128 bits.
    int exponent = 0;
    // frexp gives a fraction in [0.5, 1), so scaling it by 2^53 yields the exact whole mantissa.
    // Example: 1.5 is 0.75 * 2^1, so mantissa 3 * 2^51 and exponent -52.
    const double fraction = std::frexp(std::fabs(value), &exponent);
    const auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    using Wide = unsigned __int128;
    const Wide product = Wide(mantissa) * 10000u;
    constexpr Wide limit = Wide(std::numeric_limits<int64_t>::max());
    Wide whole = 0;
    if (exponent >= 0) {
        // Any shift that keeps a non-zero product in range is far below 64.
        if (product != 0 && (exponent >= 64 || product > (limit >> exponent)))
            return false;
        whole = product << exponent;
    } else if (exponent > -128) {
        const int shift = -exponent;
        // Example continued: 3 * 2^51 * 10000 shifted right by 52 gives 15000 with nothing left
        // over.
        whole = product >> shift;
        const Wide rest = product - (whole << shift);
        // half is the remainder lying exactly halfway; such ties go to an even result.
        const Wide half = Wide(1) << (shift - 1);
        if (rest > half || (rest == half && (whole & 1) != 0))
            ++whole;
    }
    // A shift of 128 or more leaves less than a half: the value rounds to zero.
    if (whole > limit)
        return false;
    // signbit carries the sign over, and -0 yields 0.
    result = std::signbit(value) ? -int64_t(whole) : int64_t(whole);
    return true;
}

// Used only in error text; blobs show their size, not their bytes, and text is quoted as stored,
// trailing blanks included.
std::string Describe(const StoredValue& value)
{
    switch (value.storage) {
    case Storage::Null:
        return "NULL";
    case Storage::Integer:
        return std::to_string(value.integer);
    case Storage::Real:
        return RealText(value.real);
    case Storage::Text:
        return "\"" + std::string(value.text) + "\"";
    case Storage::Blob:
        return "(binary data of " + std::to_string(value.text.size()) + " bytes)";
    }
    return "?";
}

// Integers and reals become decimal text; blob bytes are returned as text, trailing blanks removed
// as for text.
std::string ReadText(const StoredValue& value)
{
    switch (value.storage) {
    case Storage::Null:
        return std::string();
    case Storage::Integer:
        return std::to_string(value.integer);
    case Storage::Real:
        return RealText(value.real);
    case Storage::Text:
    case Storage::Blob:
        break;
    }
    return std::string(TrimTrailingBlanks(value.text));
}

int32_t ReadInteger(const StoredValue& value, std::string_view column)
{
    switch (value.storage) {
    case Storage::Null:
        return 0;
    // Integers outside int32 fail rather than wrap; reals and blobs are never read as integers.
    case Storage::Integer:
        if (value.integer >= std::numeric_limits<int32_t>::min() && value.integer <= std::numeric_limits<int32_t>::max())
            return int32_t(value.integer);
        break;
    case Storage::Text: {
        int32_t result = 0;
        if (ParseInt32(TrimTrailingBlanks(value.text), result))
            return result;
        break;
    }
    default:
        break;
    }
    Unreadable(value, column, "an integer");
}

bool ReadBoolean(const StoredValue& value, std::string_view column)
{
    switch (value.storage) {
    case Storage::Null:
        return false;
    // Only 0 and 1 are logical values; text must be exactly T, True, F or False, case included.
    case Storage::Integer:
        if (value.integer == 0 || value.integer == 1)
            return value.integer == 1;
        break;
    case Storage::Text: {
        const std::string_view text = TrimTrailingBlanks(value.text);
        if (text == "T" || text == "True")
            return true;
        if (text == "F" || text == "False")
            return false;
        break;
    }
    default:
        break;
    }
    Unreadable(value, column, "a logical value");
}

int64_t ReadCurrency(const StoredValue& value, std::string_view column)
{
    int64_t result = 0;
    switch (value.storage) {
    case Storage::Null:
        return 0;
    case Storage::Integer:
        // Example: 12 gives 120000; the symmetric bound keeps the product within int64 in both
        // directions.
        if (value.integer <= std::numeric_limits<int64_t>::max() / 10000 &&
            value.integer >= -(std::numeric_limits<int64_t>::max() / 10000))
            return value.integer * 10000;
        break;
    case Storage::Real:
        if (RealToTenThousandths(value.real, result))
            return result;
        break;
    case Storage::Text:
        if (ParseTenThousandths(TrimTrailingBlanks(value.text), result))
            return result;
        break;
    case Storage::Blob:
        break;
    }
    Unreadable(value, column, "a currency amount");
}

double ReadFloat(const StoredValue& value, std::string_view column)
{
    switch (value.storage) {
    case Storage::Null:
        return 0;
    case Storage::Integer:
        return double(value.integer);
    case Storage::Real:
        return value.real;
    case Storage::Text: {
        const std::string_view text = TrimTrailingBlanks(value.text);
        double result = 0;
        const char* first = text.data();
        if (!text.empty() && text[0] == '+')
            ++first;
        // The fixed format refuses exponents, so "1e5" fails; a leading '+' is skipped, and empty
        // text fails.
        const auto [end, error] = std::from_chars(first, text.data() + text.size(), result, std::chars_format::fixed);
        if (!text.empty() && error == std::errc() && end == text.data() + text.size())
            return result;
        break;
    }
    case Storage::Blob:
        break;
    }
    Unreadable(value, column, "a number");
}

DateTime ReadDateTime(const StoredValue& value, std::string_view column)
{
    DateTime result;
    // Only text storage can hold a date; any other storage, NULL included, raises.
    if (value.storage == Storage::Text && ParseDate(TrimTrailingBlanks(value.text), result))
        return result;
    Unreadable(value, column, "a date");
}

}  // namespace platform::db
