#pragma once
// The charge line ("CL:") of the claim extract file, built from the current row of the charge
// query.
#include <cstdint>
#include <string>
#include <string_view>

#include "ColumnCache.h"
#include "Database.h"

struct ChargeRecord {
    std::string line;    // without line end
    int64_t amount = 0;  // the charge's "Amount" in ten-thousandths
};

// Builds the charge line of the current row of `charges`. Raises on a column that is missing or
// cannot be read as the kind asked, except the two dates, which then stay empty. Touches
// neither file nor counters.
ChargeRecord FormatChargeRecord(const platform::Query& charges, const std::string& procedureCodeSet,
                                const std::string& practiceType);
ChargeRecord FormatChargeRecord(const platform::Query& charges, const std::string& procedureCodeSet,
                                const std::string& practiceType, std::string_view decimalSymbol);

// The same for a loop over many rows: the columns are found once per statement and the line is
// built into the caller's buffer.
class ChargeRecordFormatter {
public:
    explicit ChargeRecordFormatter(std::string decimalSymbol) : m_decimalSymbol(std::move(decimalSymbol)) {}

    void SetDecimalSymbol(std::string symbol) { m_decimalSymbol = std::move(symbol); }
    // After each opening of the charge query.
    void Follow(const platform::Query& charges) { m_columns.Follow(charges); }
    void Forget() { m_columns.Forget(); }

    // Replaces `line` by the line of the followed query's current row; returns the amount.
    int64_t Format(std::string& line, std::string_view procedureCodeSet, std::string_view practiceType);

    enum Column : size_t {
        DateFrom, DateTo, PlaceOfService, ProcedureCode, Code2, Code3,
        Modifier1, Modifier2, Modifier3, Modifier4, Amount,
        Diagnosis1, Diagnosis2, Diagnosis3, Diagnosis4,
        DiagnosisCode1, DiagnosisCode2, DiagnosisCode3, DiagnosisCode4,
        Units, Minutes, Emergency, ColumnCount
    };

private:
    void AppendDate(std::string& line, Column column);

    ColumnCache<ColumnCount> m_columns{{
        "Date From", "Date To", "Place of Service", "Procedure Code", "Code 2", "Code 3",
        "Modifier 1", "Modifier 2", "Modifier 3", "Modifier 4", "Amount",
        "Diagnosis 1", "Diagnosis 2", "Diagnosis 3", "Diagnosis 4",
        "Diagnosis Code 1", "Diagnosis Code 2", "Diagnosis Code 3", "Diagnosis Code 4",
        "Units", "Minutes", "Emergency",
    }};
    std::string m_decimalSymbol;
};
