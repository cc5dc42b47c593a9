// Puts on hold every claim that the agent's report names.
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "Dialogs.h"
#include "HoldReport.h"
#include "Paths.h"
#include "frmMainfrm.h"
#include "ui_frmMainfrm.h"

void TfrmQVMain::MarkHold(const std::string& ReportPath)
{
    // Read afresh: the user may have edited the copy shown in the output window.
    const std::string report = platform::ReadWholeFile(ReportPath);
    const std::vector<std::string_view> lines = hold::SplitReportLines(report);

    platform::Query& update = *m_ui->updtClaimStatus1;
    const std::size_t count = lines.size();
    for (std::size_t i = 0; i < count; ++i) {
        const auto mention = hold::FindClaimMention(lines[i]);
        if (!mention)
            continue;
        bool marked = false;
        if (mention->separated) {
            if (const auto number = hold::ParseClaimNumber(mention->text)) {
                try {
                    update.SetParamInteger("clm", *number);
                    update.ExecSQL();
                    marked = true;
                } catch (const std::exception&) {
                    // The error's own text is not for the user; the line's claim is.
                }
            }
        }
        if (!marked)
            m_services.dialogs->ShowMessage("There was a problem marking claim " + std::string(mention->text));
    }
}
