#include "Printing.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QShowEvent>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTextFrame>

#include "Error.h"

namespace platform {

void PrintService::PrepareJob(QPrinter& printer, const std::string& jobName)
{
    printer.setDocName(QString::fromStdString(jobName));
}

namespace {

constexpr QAbstractPrintDialog::PrintDialogOptions kPageChoices =
    QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintSelection | QAbstractPrintDialog::PrintCurrentPage;

// Qt's dialog on a CUPS system offers a page range and odd or even pages (applied by the print
// server) even when the caller asks for no page choice. A caller that asks for none always
// prints the whole document, so here the dialog offers none.
class WholeDocumentPrintDialog : public QPrintDialog {
public:
    using QPrintDialog::QPrintDialog;

protected:
    // Sent after the dialog has set up its widgets for this showing and before it appears.
    void showEvent(QShowEvent* event) override
    {
        if (auto* pages = findChild<QWidget*>(QStringLiteral("gbPrintRange")))
            pages->hide();
        QPrintDialog::showEvent(event);
    }
};

}  // namespace

QtPrintService::QtPrintService() = default;
QtPrintService::~QtPrintService() = default;

QPrinter& QtPrintService::CurrentPrinter()
{
    if (m_printer)
        return *m_printer;
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    m_systemHasPrinters = !printers.isEmpty();
    if (m_systemHasPrinters) {
        QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            info = printers.front();
        m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
    }
    return *m_printer;
}

bool QtPrintService::ExecPrintDialog(QPrinter& printer, QAbstractPrintDialog::PrintDialogOptions options,
                                     QWidget* parent)
{
    CurrentPrinter();  // learns whether the system has printers
    std::unique_ptr<QPrintDialog> dialog;
    if (options & kPageChoices) {
        dialog = std::make_unique<QPrintDialog>(&printer, parent);
    } else {
        dialog = std::make_unique<WholeDocumentPrintDialog>(&printer, parent);
        // The dialog starts from the printer's range; with none offered it must be all pages.
        printer.setPrintRange(QPrinter::AllPages);
        printer.setFromTo(0, 0);
    }
    // Without system printers the file printer is the only one, and the dialog lists it only
    // when printing to a file is allowed.
    if (!m_systemHasPrinters)
        options |= QAbstractPrintDialog::PrintToFile;
    dialog->setOptions(options);
    return dialog->exec() == QDialog::Accepted;
}

void QtPrintService::PrepareJob(QPrinter& printer, const std::string& jobName)
{
    PrintService::PrepareJob(printer, jobName);
    if (printer.outputFormat() != QPrinter::PdfFormat)
        return;
    // A file the user chose in the dialog is kept; only our own default follows the job name.
    const QString current = printer.outputFileName();
    if (current.isEmpty() || current == m_autoFileName) {
        m_autoFileName = PdfFileForJob(jobName);
        printer.setOutputFileName(m_autoFileName);
    }
}

QString QtPrintService::PdfFileForJob(const std::string& jobName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QString name = QString::fromStdString(jobName);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.remove(QChar(0));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("document");
    return QDir(folder).filePath(name + QStringLiteral(".pdf"));
}

namespace {

void DrawPage(QPainter& painter, QTextDocument& document, int index, const QSizeF& page)
{
    painter.save();
    const QRectF view(0, index * page.height(), page.width(), page.height());
    painter.translate(0, -view.top());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    // Paper is white whatever the screen's colours are.
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

}  // namespace

void PrintTextDocument(const QTextDocument& document, QPrinter& printer)
{
    if (!printer.isValid())
        throw Error("Printer selected is not valid");
    const std::string jobName = printer.docName().toStdString();

    QPainter painter;
    if (!painter.begin(&printer))
        throw Error("Printing \"" + jobName + "\" failed: the printer cannot be opened");

    // A copy laid out on the printer itself, so fonts keep their sizes on paper, over the whole
    // printable area, wrapped at the page width.
    std::unique_ptr<QTextDocument> copy(document.clone());
    QTextOption option = copy->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    copy->setDefaultTextOption(option);
    QTextFrameFormat frame = copy->rootFrame()->frameFormat();
    frame.setMargin(0);
    frame.setPadding(0);
    copy->rootFrame()->setFrameFormat(frame);
    copy->documentLayout()->setPaintDevice(&printer);
    const QSizeF page(printer.width(), printer.height());
    copy->setPageSize(page);
    const int pages = std::max(1, copy->pageCount());

    // Printers that cannot make copies themselves get each copy drawn.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());
    const bool collate = printer.collateCopies();
    const int outer = collate ? copies : 1;
    const int inner = collate ? 1 : copies;
    bool first = true;
    for (int round = 0; round < outer; ++round) {
        for (int index = 0; index < pages; ++index) {
            for (int repeat = 0; repeat < inner; ++repeat) {
                if (!first && !printer.newPage()) {
                    painter.end();
                    throw Error("Printing \"" + jobName + "\" failed");
                }
                first = false;
                DrawPage(painter, *copy, index, page);
            }
        }
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw Error("Printing \"" + jobName + "\" failed");
}

}  // namespace platform
