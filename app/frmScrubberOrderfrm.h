#pragma once
// The order form: never shown; holds the one-page order report that is printed.
#include <QPrinter>
#include <QWidget>
#include <memory>

class QPainter;
namespace platform {
class PrintService;
}

class TfrmScrubberOrder : public QWidget {
    Q_OBJECT
public:
    explicit TfrmScrubberOrder(platform::PrintService& printing, QWidget* parent = nullptr);
    ~TfrmScrubberOrder() override;

    // The report's printer-setup operation: Tag becomes 0 on confirm, 1 on cancel. Raises when
    // no printer is installed at all, before any dialog.
    void PrinterSetup();
    // The report's print operation, with a progress window from which the user may stop.
    void Print();
    int Tag() const { return m_tag; }

    // Draws the page on any paint device whose resolution is known (the printer, a PDF file).
    void DrawPage(QPainter& painter, double dotsPerInch) const;

private:
    // The report's own printer, made on first use from the system's current printer.
    QPrinter& ReportPrinter();

    platform::PrintService& m_printing;
    std::unique_ptr<QPrinter> m_reportPrinter;
    int m_tag = 0;
};
