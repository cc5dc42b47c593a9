#pragma once
// The program's printers and the Print dialog. Windows reach them through this interface so
// tests can confirm or cancel the dialog and print into a PDF file.
#include <QAbstractPrintDialog>
#include <QPrinter>
#include <memory>
#include <string>

class QTextDocument;
class QWidget;

namespace platform {

class PrintService {
public:
    virtual ~PrintService() = default;
    // False when the system has no printer at all (not even the PDF file printer).
    virtual bool HasPrinter() const = 0;
    // The program's current printer: at first the system's default printer, or the PDF file
    // printer where the system has none.
    virtual QPrinter& CurrentPrinter() = 0;
    // Shows the Print dialog on `printer`; true when the user confirmed, and `printer` then
    // holds the choice. Options without a page range, selection or current page offer no
    // choice of pages at all: the printer is left set to all pages.
    virtual bool ExecPrintDialog(QPrinter& printer, QAbstractPrintDialog::PrintDialogOptions options,
                                 QWidget* parent) = 0;
    // Names the next job on `printer` (the name the system lists it under). Called before the
    // Print dialog, so a file printer can offer a file named after the job.
    virtual void PrepareJob(QPrinter& printer, const std::string& jobName);
};

// The system's printers through Qt PrintSupport. The current printer is made at first use:
// the system's default printer, or, where the system has no printer, the PDF file printer
// writing "<job name>.pdf" into the user's documents folder (else the home folder).
class QtPrintService : public PrintService {
public:
    QtPrintService();
    ~QtPrintService() override;

    bool HasPrinter() const override { return true; }  // the PDF file printer always exists
    QPrinter& CurrentPrinter() override;
    bool ExecPrintDialog(QPrinter& printer, QAbstractPrintDialog::PrintDialogOptions options,
                         QWidget* parent) override;
    void PrepareJob(QPrinter& printer, const std::string& jobName) override;

    // The file the PDF file printer writes for a job of this name.
    static QString PdfFileForJob(const std::string& jobName);

private:
    std::unique_ptr<QPrinter> m_printer;
    bool m_systemHasPrinters = false;
    QString m_autoFileName;  // the file name last given by PrepareJob, not by the user
};

// Prints the whole document as one job on `printer`, whatever page range the printer holds: laid out over the printable area of each
// page, on as many pages as it needs, without header, footer or page numbers, with the
// printer's copy count. Raises Error when the printer is not valid or the job fails.
void PrintTextDocument(const QTextDocument& document, QPrinter& printer);

}  // namespace platform
