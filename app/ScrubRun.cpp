// The road of one scrub request: check the inputs, build the extract, hand it to the agent,
// show its answer, the Error list and the report, and put the reported claims on hold.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include "Dialogs.h"
#include "Error.h"
#include "MessagePump.h"
#include "Outputfrm.h"
#include "Paths.h"
#include "RadioGroup.h"
#include "Tellwick.h"
#include "frmMainfrm.h"
#include "frmProgressfrm.h"
#include "ui_frmMainfrm.h"

namespace {

// The report name is the unique ID as typed when it holds a letter or digit, and is joined to
// the program folder, so then it must not be able to name a file anywhere else. A unique ID
// without letters or digits gives the fixed fallback names and needs no check.
std::string UnsafeUniqueIDReason(const std::string& uniqueID, const std::string& cleanedID)
{
    if (cleanedID.empty())
        return {};
    for (unsigned char c : uniqueID)
        if (c == '/' || c == '\\' || c < 32 || c == 127)
            return "The Unique ID may not contain \"/\", \"\\\" or control characters.";
    return {};
}

// The result line sizes itself to its text, so a long answer is shown whole.
void SetResult(QLabel& label, const QString& text)
{
    label.setText(text);
    label.adjustSize();
}

}  // namespace

void TfrmQVMain::Button1Click()
{
    const std::string UniqueID = m_ui->edtUniqueID->text().toStdString();
    const std::string Mod25Option = std::to_string(m_ui->rbMod25->ItemIndex());
    const bool NCMode = !m_ui->chLegacy->isChecked();
    const std::string Location = m_ui->edtLocation->text().toStdString();
    const std::string PayerID = m_ui->edtPayerID->text().toStdString();
    Vorlscrub(PayerID, Location, UniqueID, Mod25Option, NCMode);
}

void TfrmQVMain::SetInputsEnabled(bool enabled)
{
    m_ui->rbMod25->setEnabled(enabled);
    m_ui->edtPayerID->setEnabled(enabled);
    m_ui->edtLocation->setEnabled(enabled);
    m_ui->edtUniqueID->setEnabled(enabled);
}

void TfrmQVMain::SetButtonsEnabled(bool enabled)
{
    m_ui->Button1->setEnabled(enabled);
    m_ui->Button2->setEnabled(enabled);
    m_ui->Button3->setEnabled(enabled);
    m_ui->Button4->setEnabled(enabled);
}

void TfrmQVMain::Vorlscrub(const std::string& PayerID, const std::string& Location, const std::string& UniqueID,
                           const std::string& Mod25Option, bool NCMode)
{
    // The run handles window messages at several points and while the agent works; whatever
    // arrives then must not start a second run.
    if (m_running)
        return;
    const QScopedValueRollback<bool> running(m_running, true);

    platform::ProcessMessages();
    if (PayerID.empty() || Location.empty()) {
        m_services.dialogs->ShowMessage("Could not determine the Payer ID or the Location.");
        return;
    }
    const std::string cleanedID = Tellwick::CleanText(UniqueID, false);
    if (const std::string reason = UnsafeUniqueIDReason(UniqueID, cleanedID); !reason.empty()) {
        m_services.dialogs->ShowMessage(reason);
        return;
    }

    SetInputsEnabled(false);
    ClearErrorList();

    std::string ExtractPath =
        Tellwick::GetAppFolder() + (cleanedID.empty() ? std::string("scrubber.txt") : cleanedID + ".QVZ");

    // A build that failed is not sent to the agent: the file is closed, the window unlocked,
    // and the build's own error reported.
    platform::TextFile extract;
    try {
        if (platform::FileExists(ExtractPath))
            platform::DeleteFile(ExtractPath);
        extract.Rewrite(ExtractPath);
        SetButtonsEnabled(false);
        m_cnnDatapath.Drop();
        BuildExtract(extract, NCMode);
        extract.Close();
    } catch (...) {
        if (extract.IsOpen()) {
            try {
                extract.Close();
            } catch (...) {
                // The build's error is the one worth reporting.
            }
        }
        m_windows.frmProgress->Close();
        SetInputsEnabled(true);
        SetButtonsEnabled(true);
        throw;
    }

    try {
        ExtractPath = Tellwick::ToForwardSlashes(ExtractPath);
        const std::string AppDir = Tellwick::ToForwardSlashes(Tellwick::GetAppFolder());
        m_windows.frmProgress->Close();
        platform::ProcessMessages();

        const std::string ReportName = cleanedID.empty() ? std::string("scrubbed") : UniqueID;
        const std::string oldReport = AppDir + ReportName + ".txt";
        if (platform::FileExists(oldReport))
            platform::DeleteFile(oldReport);

        if (NCMode) {
            if (m_services.Mod251->SetModifier25Option(Mod25Option) == "OK")
                SetResult(*m_ui->lblResult, QStringLiteral("Modifier 25, OK"));
            else
                m_services.dialogs->ShowMessage("Modifier 25 Option Failed Setup.");
        }

        platform::ProcessMessages();
        SetResult(*m_ui->lblResult,
                  NCMode ? QStringLiteral("Now scrubbing (NC)....") : QStringLiteral("Now scrubbing ...."));
        platform::ProcessMessages();

        const std::string answer =
            NCMode ? m_services.ProcessNC1->ScrubExtract(ReportName, ExtractPath, AppDir, PayerID, Location)
                   : m_services.Process1->ScrubExtract(ReportName, ExtractPath, AppDir, PayerID, Location);
        SetResult(*m_ui->lblResult, QString::fromStdString(answer));

        if (!m_errorLines.empty() &&
            m_services.dialogs->AskYesNo(
                "Some Claims were found to have problems. Would you like to view/print a report on those claims?")) {
            m_windows.frmOutput->SetLines(m_errorLines);
            m_windows.frmOutput->setWindowTitle(QStringLiteral("Claims with Errors"));
            m_windows.frmOutput->ShowModal();
        }

        platform::ProcessMessages();
        if (m_ui->lblResult->text() == QLatin1String("OK")) {
            const std::string reportPath = Tellwick::GetAppFolder() + ReportName + ".txt";
            m_windows.frmOutput->LoadFromFile(reportPath);
            // The caption shows the path as the user's own system writes it.
            m_windows.frmOutput->setWindowTitle(QString::fromStdString(platform::NativePath(reportPath)));
            m_windows.frmOutput->ShowModal();
            if (m_services.dialogs->AskYesNo("Would you like to place the claims on the report on Hold?"))
                MarkHold(reportPath);
        }
    } catch (...) {
        // The window is unlocked again so a later run needs no restart.
        SetInputsEnabled(true);
        SetButtonsEnabled(true);
        throw;
    }

    SetInputsEnabled(true);
    SetButtonsEnabled(true);
}
