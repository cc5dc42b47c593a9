/*
 * Plays the print service in tests. The answers queued by QueueConfirm, QueueCancel and
 * QueueFailure are used in order, one for each ExecPrintDialog. Every call is recorded with its
 * options, its parent and whether it was on the service's own PDF printer. PrepareJob records the
 * job name before the base class prepares the job.
 */
#include "ScriptedPrintService.h"

#include "Error.h"

namespace platform {

ScriptedPrintService::ScriptedPrintService(const QString& pdfPath)
    : m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(pdfPath);
}

ScriptedPrintService::~ScriptedPrintService() = default;

void ScriptedPrintService::QueueConfirm(int copies)
{
    m_answers.push_back({true, copies, std::nullopt});
}

void ScriptedPrintService::QueueCancel()
{
    m_answers.push_back({false, 0, std::nullopt});
}

void ScriptedPrintService::QueueFailure(const std::string& message)
{
    m_answers.push_back({false, 0, message});
}

bool ScriptedPrintService::ExecPrintDialog(QPrinter& printer, QAbstractPrintDialog::PrintDialogOptions options,
                                           QWidget* parent)
{
    DialogCall call;
    call.options = options;
    call.parent = parent;
    // Compared by address, so a dialog on any other printer object is recorded as not on the
    // current printer.
    call.onCurrentPrinter = &printer == m_printer.get();
    if (m_answers.empty()) {
        m_calls.push_back(call);
        // With nothing queued the call returns as cancelled and stays unanswered, which
        // HasUnansweredDialog reports.
        return false;
    }
    const Answer answer = m_answers.front();
    m_answers.pop_front();
    call.answered = true;
    call.confirmed = answer.confirm;
    m_calls.push_back(call);
    // The answer is taken and the call recorded before the throw, so DialogCalls still lists the
    // failed call.
    if (answer.failure)
        throw Error(*answer.failure);
    // A confirm with copies 0 leaves the printer's copy count as it was.
    if (answer.confirm && answer.copies > 0)
        printer.setCopyCount(answer.copies);
    return answer.confirm;
}

void ScriptedPrintService::PrepareJob(QPrinter& printer, const std::string& jobName)
{
    m_jobs.push_back(jobName);
    PrintService::PrepareJob(printer, jobName);
}

bool ScriptedPrintService::HasUnansweredDialog() const
{
    for (const DialogCall& call : m_calls)
        if (!call.answered)
            return true;
    return false;
}

}  // namespace platform
