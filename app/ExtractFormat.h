#pragma once
// How values are written into the claim extract file: dates as MMDDYYYY, amounts and units as
// decimal text ("0.##" / "0.#") and counts as plain decimal digits. Every function appends to a
// caller's buffer so a line is built in one string without temporaries.
#include <QDate>
#include <cstdint>
#include <string>
#include <string_view>

#include "Database.h"

namespace ExtractFormat {

// The decimal symbol of the user's regional settings: its first character, "." when it
// cannot be read.
std::string RegionalDecimalSymbol();

// MMDDYYYY; the time of day is ignored. Raises for a date that is not a calendar date.
void AppendDate(std::string& out, const platform::DateTime& date);
void AppendDate(std::string& out, const QDate& date);

// Decimal digits, "-" before a negative value.
void AppendCount(std::string& out, int64_t value);

// A currency amount in ten-thousandths written with "0.##".
void AppendAmount(std::string& out, int64_t tenThousandths, std::string_view decimalSymbol);

// A floating-point value written with "0.#" (units, minutes).
void AppendUnits(std::string& out, double value, std::string_view decimalSymbol);

// The general rule behind both: |value| to 18 significant digits, cut after `decimals`
// decimals with a half going away from zero, trailing zero decimals and a bare symbol dropped,
// "-" only when the result is not zero.
void AppendDecimal(std::string& out, long double value, int decimals, std::string_view decimalSymbol);

// Conveniences returning the text.
std::string Date(const platform::DateTime& date);
std::string Amount(int64_t tenThousandths, std::string_view decimalSymbol);
std::string Units(double value, std::string_view decimalSymbol);

}  // namespace ExtractFormat
