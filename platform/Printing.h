#pragma once
// The program's printers and the Print dialog. Windows reach them through this interface so
// tests can confirm or cancel the dialog and print into a PDF file.
#include <QAbstractPrintDialog>
#include <QPrinter>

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
    // holds the choice.
    virtual bool ExecPrintDialog(QPrinter& printer, QAbstractPrintDialog::PrintDialogOptions options,
                                 QWidget* parent) = 0;
};

}  // namespace platform
