// The claim line ("PD:") of the claim extract file and the opening of the claim's charges.
#include "Database.h"
#include "ExtractFormat.h"
#include "ExtractState.h"
#include "Paths.h"
#include "Tellwick.h"
#include "frmMainfrm.h"
#include "ui_frmMainfrm.h"

namespace {

// A date field followed by its separator; a date that cannot be found, read or written leaves
// the field empty.
template <typename Columns>
void AppendGuardedDate(std::string& line, Columns& columns, size_t column)
{
    // Records where the field starts so a throw mid-write can cut the partial date back off.
    const size_t start = line.size();
    try {
        const platform::Field& field = columns[column];
        if (!field.IsNull())
            ExtractFormat::AppendDate(line, field.AsDateTime());
    } catch (...) {
        line.resize(start);
    }
    line += ',';
}

// The comma is part of the returned text; any other value, empty included, yields an empty field.
const char* SexLetter(const std::string& sex)
{
    if (sex == "Female")
        return "F,";
    if (sex == "Male")
        return "M,";
    return ",";
}

// Every type not listed, empty included, is written as F.
const char* InsuranceTypeLetter(const std::string& type)
{
    if (type == "Medicare")
        return "C,";
    if (type == "Medicaid")
        return "D,";
    if (type == "Blue Cross/Shield")
        return "G,";
    return "F,";
}

}  // namespace

void TfrmQVMain::WriteClaimRecord(platform::TextFile& extract)
{
    using C = ExtractState;
    ExtractState& state = *m_extract;
    auto& claim = state.claim;
    // Follow compares only the statement text, so reopening qryPatient with another "prov"
    // parameter keeps the handles found for earlier claims.
    claim.Follow(*m_ui->qryPatient);

    std::string& line = state.line;
    line.assign("PD:");
    ExtractFormat::AppendCount(line, claim[C::ClaimNumber].AsInteger());
    line += ',';
    // Names go through Tellwick::CleanText; the initial is written as read.
    line += Tellwick::CleanText(claim[C::LastName].AsString(), true);
    line += ',';
    line += Tellwick::CleanText(claim[C::FirstName].AsString(), true);
    line += ',';
    line += claim[C::Initial].AsString();
    line += ',';
    AppendGuardedDate(line, claim, C::DateOfBirth);
    line += SexLetter(claim[C::Sex].AsString());
    line += InsuranceTypeLetter(claim[C::Type].AsString());
    line += claim[C::AcceptAssignment].AsBoolean() ? "Y," : "N,";
    AppendGuardedDate(line, claim, C::DateLastSeen);

    // Without a supervising provider the two supervisor name fields stay empty.
    const platform::Field& supervising = claim[C::SupervisingProvider];
    if (supervising.IsNull()) {
        line += ",,";
    } else {
        platform::Query& sup = *m_ui->qrySup;
        // Closed before the parameter is set so Open runs with the new code, and closed again
        // afterwards so the next claim starts from a closed query.
        sup.Close();
        sup.SetParamText("cod", supervising.AsString());
        sup.Open();
        state.supervisor.Follow(sup);
        // Without a row both names read as empty.
        const platform::Field& last = state.supervisor[C::SupervisorLastName];
        const platform::Field& first = state.supervisor[C::SupervisorFirstName];
        // Eof right after Open means the code matched no row.
        const bool found = !sup.Eof();
        line += found ? Tellwick::CleanText(last.AsString(), true) : std::string();
        line += ',';
        line += found ? Tellwick::CleanText(first.AsString(), true) : std::string();
        line += ',';
        sup.Close();
    }

    // The UPIN is the last field, so no comma follows; it is written only when a referring
    // provider is set.
    if (!claim[C::ReferringProvider].IsNull())
        line += claim[C::Upin].AsString();

    extract.WriteLine(line);
}

void TfrmQVMain::OpenClaimCharges()
{
    using C = ExtractState;
    ExtractState& state = *m_extract;
    platform::Query& charges = *m_ui->qryDetail;
    charges.Close();
    // Reopened per claim with its number as the "clm" parameter.
    charges.SetParamInteger("clm", state.claim[C::ClaimNumber].AsInteger());
    charges.Open();
    charges.First();
    state.charges.Follow(charges);
    // Cleared so WriteChargeRecord reads this claim's procedure code set again.
    state.procedureCodeSet.reset();

    // The PD line is already written; with no rows the caller's charge loop writes no CL lines, so
    // the claim only gets these messages.
    if (charges.RecordCount() == 0) {
        std::string first = "Claim Number: ";
        ExtractFormat::AppendCount(first, state.claim[C::ClaimNumber].AsInteger());
        first += " Chart Number: ";
        first += state.claim[C::ChartNumber].AsString();
        first += " has no charges.";
        AppendErrorLine(first);
        AppendErrorLine("Make sure that the Primary Insurance is marked responsible for at least one transaction.");
        AppendErrorLine("And make sure that the Primary Insurance is not marked complete for all transactions on this claim.");
        AppendErrorLine("Other possible causes are, the Case that the transaction(s) are tied does not exist, or");
        AppendErrorLine("the Procedure Code in the transaction does not exist in the Procedure Code List.");
        // The empty line separates this message from the next one.
        AppendErrorLine("");
    }
}
