// The build stretch of a scrub run: the practice, provider, claim and charge queries walked in
// order, and every line of the claim extract file written.
#include <QLabel>
#include <QPlainTextEdit>

#include "Clock.h"
#include "Database.h"
#include "Error.h"
#include "ExtractFormat.h"
#include "ExtractState.h"
#include "Gauge.h"
#include "MessagePump.h"
#include "Paths.h"
#include "Tellwick.h"
#include "frmMainfrm.h"
#include "frmProgressfrm.h"
#include "ui_frmMainfrm.h"

namespace {

// A statement is the memo's lines in order, empty lines and blanks included.
QStringList MemoLines(const QPlainTextEdit& memo) { return memo.toPlainText().split(QLatin1Char('\n')); }

// FieldByName raises when the column is missing, which aborts the build.
void AppendCleaned(std::string& line, const platform::Query& query, std::string_view column)
{
    line += Tellwick::CleanText(query.FieldByName(column).AsString(), true);
}

// Shows the window again when the user has closed it; a showing resets caption and gauges.
void FocusOrShow(TfrmProgress& progress)
{
    // Showing resets the caption and gauges, so a window that is still open only gets the focus.
    if (progress.Showing())
        progress.SetFocus();
    else
        progress.Show();
}

void AddTotal(int64_t& total, int64_t amount)
{
    // On overflow the builtin returns true and the build stops with an error instead of writing a
    // wrapped total. For example, a total near INT64_MAX plus any positive amount raises.
    if (__builtin_add_overflow(total, amount, &total))
        throw platform::Error("Currency total out of range");
}

}  // namespace

void TfrmQVMain::BuildExtract(platform::TextFile& extract, bool NCMode)
{
    // The state outlives a run. Every cached handle, code set and practice type is cleared below,
    // so nothing carries over from an earlier run even when the statements are the same.
    if (!m_extract)
        m_extract = std::make_unique<ExtractState>();
    ExtractState& state = *m_extract;
    // A decimal symbol from the services takes precedence; an empty one means the regional symbol
    // is used.
    state.decimalSymbol = m_services.decimalSymbol.empty() ? ExtractFormat::RegionalDecimalSymbol() : m_services.decimalSymbol;
    state.charges.SetDecimalSymbol(state.decimalSymbol);
    state.claim.Forget();
    state.supervisor.Forget();
    state.charges.Forget();
    state.procedureCodeSet.reset();
    state.practiceType.reset();

    Ui::TfrmQVMain& ui = *m_ui;
    platform::Query& practice = *ui.qryMWPRAC;
    platform::Query& providers = *ui.qryProvider;
    platform::Query& claims = *ui.qryPatient;
    platform::Query& charges = *ui.qryDetail;
    TfrmProgress& progress = *m_windows.frmProgress;
    std::string& line = state.line;

    practice.SetSQL(MemoLines(*ui.mmoPrac));
    providers.SetSQL(MemoLines(*ui.mmoProv));
    claims.SetSQL(MemoLines(*ui.mmoPat));
    // The claims statement is the memo plus this ordering, so claims are written in claim-number
    // order within each provider.
    claims.AppendSQL(QStringLiteral("Order By \"Claim Number\""));
    charges.SetSQL(MemoLines(*ui.mmoDetail));
    // One snapshot for the whole build: a claim's charges and its provider's totals agree even
    // while the practice software writes. It ends with the build, also on an error, before the
    // file goes to the agent and before claims are put on hold.
    const platform::ReadTransaction read(m_cnnDatapath, {&practice, &providers, &claims, &charges, ui.qrySup});
    // Pump handles window messages at this interval during the loops; Finish ends the pacing after
    // the last line.
    platform::PacedMessagePump messages(m_services.buildMessageInterval);

    practice.Open();
    providers.Open();

    progress.gTotal()->SetProgress(0);
    progress.gCurrent()->SetProgress(0);
    // The total gauge counts providers, one step per BE line.
    progress.gTotal()->SetMaxValue(providers.RecordCount());
    progress.Show();
    // The caption is set after Show, because showing resets it.
    progress.SetCaption(NCMode ? "Building File (NC)...." : "Building File ....");

    // The header line: practice name and address fields, then today's date from the clock service.
    line.assign("HM:");
    AppendCleaned(line, practice, "Practice Name");
    line += ',';
    AppendCleaned(line, practice, "Street 1");
    line += ',';
    AppendCleaned(line, practice, "Street 2");
    line += ',';
    AppendCleaned(line, practice, "City");
    line += ',';
    AppendCleaned(line, practice, "State");
    line += ',';
    ExtractFormat::AppendDate(line, m_services.clock->Today());
    extract.WriteLine(line);

    int32_t providersWritten = 0;
    int32_t providerNumber = 0;
    providers.First();
    while (!providers.Eof()) {
        // Counts and the total restart for each provider and go into its BE line.
        int32_t claimCount = 0;
        int32_t chargeCount = 0;
        int64_t amountTotal = 0;
        ++providerNumber;

        progress.Label1()->setText(QStringLiteral("Provider %1 of %2").arg(providerNumber).arg(providers.RecordCount()));
        progress.SetFocus();
        messages.Pump();

        line.assign("BD:");
        AppendCleaned(line, practice, "Practice Name");
        line += ',';
        AppendCleaned(line, providers, "Last Name");
        line += ',';
        AppendCleaned(line, providers, "First Name");
        line += ',';
        AppendCleaned(line, providers, "Middle Initial");
        line += ',';
        AppendCleaned(line, providers, "Specialty");
        line += ',';
        AppendCleaned(line, providers, "UPIN");
        line += ',';
        line += providers.FieldByName("Medicare Particp Provider").AsBoolean() ? "Y," : "N,";
        // The CLIA number is the last field and is written as read, without cleaning.
        line += providers.FieldByName("CLIA Number").AsString();
        extract.WriteLine(line);

        claims.Close();
        const std::string providerCode = providers.FieldByName("Provider").AsString();
        claims.SetParamText("prov", providerCode);
        claims.Open();
        claims.First();

        // A provider without claims is still written: its BD line is already out, and a BE line
        // with counts 0 follows.
        if (claims.RecordCount() == 0) {
            AppendErrorLine("Provider: " + providerCode + " has no valid claims claims.");
            AppendErrorLine("Possible causes for this are, the Patient, Case, or Insurance does not exist.");
            AppendErrorLine("");
        }

        progress.gCurrent()->SetProgress(0);
        FocusOrShow(progress);
        // The maximum is set after FocusOrShow, since a fresh showing resets the gauges.
        progress.gCurrent()->SetMaxValue(claims.RecordCount());

        while (!claims.Eof()) {
            messages.Pump();
            // The claim's PD line comes before its charges, so each run of CL lines follows its
            // own claim.
            WriteClaimRecord(extract);
            OpenClaimCharges();
            while (!charges.Eof()) {
                messages.Pump();
                AddTotal(amountTotal, WriteChargeRecord(extract));
                ++chargeCount;
                charges.Next();
            }
            ++claimCount;
            progress.gCurrent()->AddProgress(1);
            FocusOrShow(progress);
            claims.Next();
        }

        // The trailer holds the claim count, the charge count and the amount total, with the run's
        // decimal symbol.
        line.assign("BE:");
        ExtractFormat::AppendCount(line, claimCount);
        line += ',';
        ExtractFormat::AppendCount(line, chargeCount);
        line += ',';
        ExtractFormat::AppendAmount(line, amountTotal, state.decimalSymbol);
        extract.WriteLine(line);
        ++providersWritten;
        progress.gTotal()->AddProgress(1);
        providers.Next();
    }

    line.assign("HE:");
    // Every provider gets a BE line, so this count equals the number of providers walked.
    ExtractFormat::AppendCount(line, providersWritten);
    extract.WriteLine(line);
    // The read transaction ends when `read` goes out of scope right after this, before the caller
    // passes the file on.
    messages.Finish();
}
