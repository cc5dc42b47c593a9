#include "frmScrubberOrderfrm.h"

#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPen>
#include <QProgressDialog>
#include <cmath>
#include <string>
#include <vector>

#include "Error.h"
#include "Printing.h"
#include "ScreenMetricsText.h"

namespace {

// The page is laid out in screen pixels, 96 to the inch, from the band's top-left corner; its
// labels are as wide as the screen made them.
constexpr double kLayoutDpi = platform::ScreenMetricsText::kScreenDpi;
constexpr double kBandLeft = 48.0;  // the band sits inside the 0.5 in margins
constexpr double kBandTop = 48.0;
constexpr double kBandWidth = 720.0;
constexpr double kShapeHeight = 17.0;  // a line shape runs through the middle of its box
constexpr int kCentred = -1;

// "Arial" is printed with its metric-compatible stand-in.
const char* const kFontFamily = "Liberation Sans";

struct Label {
    double top;
    int left;  // kCentred: centred in the band's width
    std::string text;
    double points;
    bool bold;
    bool italic;
};

struct Shape {
    double top;
    double left;
    double width;
    int pen;  // printer pixels
};

std::string Blanks(size_t count) { return std::string(count, ' '); }
std::string FillIn(const char* caption, size_t underscores) { return caption + std::string(underscores, '_'); }

const std::vector<Label>& Labels()
{
    static const std::vector<Label> labels = {
        {24, kCentred, "VorlScrubber QV", 14, true, false},
        {80, kCentred, "Registration Form and Shipping Instructions", 14, false, false},
        {168, 16, "Dealer Name: ", 10, true, false},
        {168, 112, "Tellwick Computer Solutions", 12, true, false},
        {208, 16, FillIn("Customer Name:", 68), 10, true, false},
        {256, 16, FillIn("Address:", 75), 10, true, false},
        {304, 16, FillIn("City, State Zip:", 70), 10, true, false},
        {352, 16, FillIn("Contact:", 41), 10, true, false},
        {352, 360, "Practice Management Software:", 10, true, false},
        {352, 568, "Medisoft", 12, true, false},
        {392, 16, FillIn("Phone:", 30), 10, true, false},
        {392, 280, FillIn("Fax:", 33), 10, true, false},
        {432, 16, FillIn("E-mail:", 72), 10, true, false},
        {488, 16,
         "Qty" + Blanks(7) + "Item" + Blanks(10) + "Version" + Blanks(10) + "Description" + Blanks(45) + "Price" +
             Blanks(12) + "Total",
         10, true, true},
        {664, 16, "SOFTWARE" + Blanks(29) + "VERSION" + Blanks(30) + "ITEM", 10, true, false},
        {688, 16, "VorlScrubber" + Blanks(27) + "QV" + Blanks(40) + "VKRQV", 10, false, false},
    };
    return labels;
}

std::vector<Shape> Shapes()
{
    std::vector<Shape> shapes = {{464, 16, 673, 3}};
    struct Column {
        double left;
        double width;
    };
    static constexpr Column columns[] = {{16, 41}, {64, 57}, {136, 57}, {208, 241}, {456, 65}, {536, 65}};
    for (double top : {528.0, 568.0, 608.0})
        for (const Column& column : columns)
            shapes.push_back({top, column.left, column.width, 1});
    return shapes;
}

QString PrinterDescription(const QPrinter& printer)
{
    return printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : printer.printerName();
}

// The single page is printed unless the chosen page range leaves it out.
bool PageOneInRange(const QPrinter& printer)
{
    if (printer.printRange() != QPrinter::PageRange || printer.fromPage() == 0)
        return true;
    return printer.fromPage() <= 1 && printer.toPage() >= 1;
}

}  // namespace

TfrmScrubberOrder::TfrmScrubberOrder(platform::PrintService& printing, QWidget* parent)
    : QWidget(parent), m_printing(printing)
{
    setObjectName(QStringLiteral("frmScrubberOrder"));
}

TfrmScrubberOrder::~TfrmScrubberOrder() = default;

QPrinter& TfrmScrubberOrder::ReportPrinter()
{
    if (!m_printing.HasPrinter())
        throw platform::Error("There is no default printer currently selected");
    if (!m_reportPrinter) {
        // Each run starts from the system's printer with the report's own page: Letter,
        // portrait, half-inch margins, one copy.
        const QPrinter& system = m_printing.CurrentPrinter();
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (system.outputFormat() == QPrinter::NativeFormat) {
            printer->setOutputFormat(QPrinter::NativeFormat);
            printer->setPrinterName(system.printerName());
        } else {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(system.outputFileName());
        }
        printer->setColorMode(system.colorMode());
        printer->setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                           QMarginsF(0.5, 0.5, 0.5, 0.5), QPageLayout::Inch));
        // Drawing starts at the paper's corner; the band keeps itself inside the margins.
        printer->setFullPage(true);
        printer->setCopyCount(1);
        printer->setDuplex(QPrinter::DuplexNone);
        printer->setPaperSource(QPrinter::Auto);
        printer->setPrintRange(QPrinter::AllPages);
        // Named as its own job, so a file printer does not offer the last report's file.
        m_printing.PrepareJob(*printer, "VorlScrubber QV Order Form");
        m_reportPrinter = std::move(printer);
    }
    return *m_reportPrinter;
}

void TfrmScrubberOrder::PrinterSetup()
{
    QPrinter& printer = ReportPrinter();
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(0, 0);
    const QAbstractPrintDialog::PrintDialogOptions options =
        QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
        QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize;
    m_tag = m_printing.ExecPrintDialog(printer, options, QApplication::activeWindow()) ? 0 : 1;
}

void TfrmScrubberOrder::Print()
{
    QPrinter& printer = ReportPrinter();
    if (!PageOneInRange(printer))
        return;

    // Where the printer cannot make copies itself, the page goes out once per copy.
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(1, printer.copyCount());

    QProgressDialog progress(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0, copies,
                             QApplication::activeWindow());
    progress.setWindowTitle(QStringLiteral("Printing"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);

    QPainter painter;
    if (!painter.begin(&printer))
        throw platform::Error("Unable to start printing on " + PrinterDescription(printer).toStdString());
    const double dpi = printer.resolution();
    for (int copy = 0; copy < copies; ++copy) {
        progress.setLabelText(QStringLiteral("Printing page %1 of %2").arg(copy + 1).arg(copies));
        progress.setValue(copy);
        if (progress.wasCanceled()) {
            // The user stopped: the job is dropped, and the order action goes on as after a print.
            printer.abort();
            painter.end();
            return;
        }
        if (copy > 0 && !printer.newPage()) {
            painter.end();
            throw platform::Error("Unable to start a new page on " + PrinterDescription(printer).toStdString());
        }
        DrawPage(painter, dpi);
    }
    progress.setValue(copies);
    if (!painter.end())
        throw platform::Error("Unable to finish printing on " + PrinterDescription(printer).toStdString());
}

void TfrmScrubberOrder::DrawPage(QPainter& painter, double dotsPerInch) const
{
    const double scale = dotsPerInch / kLayoutDpi;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);

    for (const Label& label : Labels()) {
        QFont font(QString::fromLatin1(kFontFamily));
        font.setPointSizeF(label.points);
        font.setBold(label.bold);
        font.setItalic(label.italic);
        const platform::ScreenMetricsText text(font, QString::fromStdString(label.text));
        // A centred label starts on a whole pixel, as on the screen.
        const double left = label.left == kCentred ? std::floor((kBandWidth - text.Width()) / 2) : label.left;
        const QPointF topLeft(kBandLeft + left, kBandTop + label.top);
        painter.fillRect(QRectF(topLeft * scale, QSizeF(text.Width(), text.Height()) * scale), Qt::white);
        painter.setPen(Qt::black);
        text.Draw(painter, topLeft, scale);
    }

    for (const Shape& shape : Shapes()) {
        QPen pen(Qt::black);
        pen.setWidth(shape.pen);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        const double y = (kBandTop + shape.top + kShapeHeight / 2) * scale;
        painter.drawLine(QPointF((kBandLeft + shape.left) * scale, y),
                         QPointF((kBandLeft + shape.left + shape.width) * scale, y));
    }
    painter.restore();
}
