/*
 * Builds the "CL:" charge line. The free FormatChargeRecord overloads make a one-shot
 * ChargeRecordFormatter for the query's current row. The build loop instead reuses the formatter
 * in ExtractState, whose column handles persist across rows. Format writes the fields,
 * comma-separated, in a fixed order and returns the amount for the provider's total.
 * WriteChargeRecord reads the procedure code set and practice type into ExtractState only when
 * they are unset; OpenClaimCharges clears the first per claim and BuildExtract clears both per
 * run.
 */
#include "ChargeRecord.h"

#include "ExtractFormat.h"
#include "ExtractState.h"
#include "Paths.h"
#include "frmMainfrm.h"
#include "ui_frmMainfrm.h"

// The field keeps its position even on failure. With line "CL:" (size 3) and a date that throws,
// the line is cut back to 3 and the comma gives "CL:,".
void ChargeRecordFormatter::AppendDate(std::string& line, Column column)
{
    // A date that cannot be found, read or written leaves its field empty.
    const size_t start = line.size();
    try {
        // The column lookup is inside the try, so a missing date column is caught here too, not
        // only an unreadable value.
        const platform::Field& field = m_columns[column];
        if (!field.IsNull())
            ExtractFormat::AppendDate(line, field.AsDateTime());
    } catch (...) {
        line.resize(start);
    }
    line += ',';
}

int64_t ChargeRecordFormatter::Format(std::string& line, std::string_view procedureCodeSet, std::string_view practiceType)
{
    // assign keeps the buffer's capacity, so formatting row after row into state.line does not
    // reallocate.
    line.assign("CL:");
    AppendDate(line, DateFrom);
    AppendDate(line, DateTo);
    line += m_columns[PlaceOfService].AsString();
    line += ',';

    // The set "2" picks "Code 2" and "3" picks "Code 3"; any other text, empty included, picks
    // "Procedure Code".
    Column code = ProcedureCode;
    if (procedureCodeSet == "2")
        code = Code2;
    else if (procedureCodeSet == "3")
        code = Code3;
    line += m_columns[code].AsString();
    line += ',';

    // Every modifier field gets its comma even when empty, so later fields stay in place.
    for (Column modifier : {Modifier1, Modifier2, Modifier3, Modifier4}) {
        line += m_columns[modifier].AsString();
        line += ',';
    }

    const int64_t amount = m_columns[Amount].AsCurrency();
    ExtractFormat::AppendAmount(line, amount, m_decimalSymbol);
    line += ',';

    // This relies on the enum order: Diagnosis1..4 and DiagnosisCode1..4 are consecutive. For n =
    // 2 the flag Diagnosis3 decides whether DiagnosisCode3 is written; otherwise the field is left
    // empty.
    for (size_t n = 0; n < 4; ++n) {
        if (m_columns[Diagnosis1 + n].AsBoolean())
            line += m_columns[DiagnosisCode1 + n].AsString();
        line += ',';
    }

    // Anesthesia practices report Minutes instead of Units, and that field is followed by ", "
    // with a space instead of ",".
    if (practiceType == "Anesthesia") {
        ExtractFormat::AppendUnits(line, m_columns[Minutes].AsFloat(), m_decimalSymbol);
        line += ", ";
    } else {
        ExtractFormat::AppendUnits(line, m_columns[Units].AsFloat(), m_decimalSymbol);
        line += ',';
    }

    // Emergency gives Y or N, always followed by a fixed ",N" field.
    line += m_columns[Emergency].AsBoolean() ? "Y,N" : "N,N";
    return amount;
}

ChargeRecord FormatChargeRecord(const platform::Query& charges, const std::string& procedureCodeSet,
                                const std::string& practiceType, std::string_view decimalSymbol)
{
    // A fresh cache, so Follow looks the columns up anew for this query.
    ChargeRecordFormatter formatter{std::string(decimalSymbol)};
    formatter.Follow(charges);
    ChargeRecord record;
    record.amount = formatter.Format(record.line, procedureCodeSet, practiceType);
    return record;
}

ChargeRecord FormatChargeRecord(const platform::Query& charges, const std::string& procedureCodeSet,
                                const std::string& practiceType)
{
    return FormatChargeRecord(charges, procedureCodeSet, practiceType, ExtractFormat::RegionalDecimalSymbol());
}

int64_t TfrmQVMain::WriteChargeRecord(platform::TextFile& extract)
{
    // m_extract must already exist; BuildExtract creates it before any row is written.
    ExtractState& state = *m_extract;
    // Both stay the same for every charge of a claim (and of the run): read them once.
    if (!state.procedureCodeSet)
        state.procedureCodeSet = state.claim[ExtractState::ProcedureCodeSet].AsString();
    if (!state.practiceType)
        state.practiceType = m_ui->qryMWPRAC->FieldByName("Practice Type").AsString();
    // Format overwrites state.line; WriteLine adds the line end.
    const int64_t amount = state.charges.Format(state.line, *state.procedureCodeSet, *state.practiceType);
    extract.WriteLine(state.line);
    return amount;
}
