#pragma once
// How a stored SQLite value is read as each column kind the system asks for. Every reader
// raises an Error naming the column and the value when the value cannot be read as that kind.
#include <cstdint>
#include <string>
#include <string_view>

#include "Database.h"

namespace platform::db {

enum class Storage : uint8_t { Null, Integer, Real, Text, Blob };

// One stored value; text points into the query's row buffer.
struct StoredValue {
    Storage storage = Storage::Null;
    int64_t integer = 0;
    double real = 0;
    std::string_view text;
};

std::string ReadText(const StoredValue& value);
int32_t ReadInteger(const StoredValue& value, std::string_view column);
bool ReadBoolean(const StoredValue& value, std::string_view column);
int64_t ReadCurrency(const StoredValue& value, std::string_view column);
double ReadFloat(const StoredValue& value, std::string_view column);
DateTime ReadDateTime(const StoredValue& value, std::string_view column);

// A plain decimal number ([+-]digits[.digits], or .digits) as ten-thousandths, rounded half
// to even past the fourth decimal; false when the text is no such number or out of range.
bool ParseTenThousandths(std::string_view text, int64_t& result);
// A double as ten-thousandths: the double's exact binary value times 10000, to the nearest
// whole number, ties to the even one, so 0.04495 (just below it) gives 449 and 0.03125 gives
// 312; false for NaN, infinities and out-of-range values.
bool RealToTenThousandths(double value, int64_t& result);

// The value as it appears in an error message.
std::string Describe(const StoredValue& value);

}  // namespace platform::db
