#pragma once
// For tests: a print service whose current printer writes a PDF file, and whose Print dialog
// is answered from a queue instead of being shown. A dialog with no queued answer is recorded
// as unanswered and cancelled, so a test never blocks.
#include <QString>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "Printing.h"

namespace platform {

class ScriptedPrintService : public PrintService {
public:
    explicit ScriptedPrintService(const QString& pdfPath);
    ~ScriptedPrintService() override;

    // The next dialog is confirmed; with copies > 0 the user also chose that many copies.
    void QueueConfirm(int copies = 0);
    void QueueCancel();
    // The next dialog fails with this message, as a broken printer driver would.
    void QueueFailure(const std::string& message);
    void SetHasPrinter(bool hasPrinter) { m_hasPrinter = hasPrinter; }

    bool HasPrinter() const override { return m_hasPrinter; }
    QPrinter& CurrentPrinter() override { return *m_printer; }
    bool ExecPrintDialog(QPrinter& printer, QAbstractPrintDialog::PrintDialogOptions options,
                         QWidget* parent) override;
    void PrepareJob(QPrinter& printer, const std::string& jobName) override;

    struct DialogCall {
        QAbstractPrintDialog::PrintDialogOptions options;
        QWidget* parent = nullptr;
        bool onCurrentPrinter = false;  // opened on the program's current printer
        bool answered = false;          // false: nothing was queued
        bool confirmed = false;
    };
    const std::vector<DialogCall>& DialogCalls() const { return m_calls; }
    const std::vector<std::string>& PreparedJobs() const { return m_jobs; }
    bool HasUnansweredDialog() const;

private:
    struct Answer {
        bool confirm = false;
        int copies = 0;
        std::optional<std::string> failure;
    };
    std::unique_ptr<QPrinter> m_printer;
    bool m_hasPrinter = true;
    std::deque<Answer> m_answers;
    std::vector<DialogCall> m_calls;
    std::vector<std::string> m_jobs;
};

}  // namespace platform
