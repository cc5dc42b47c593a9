/*
 * Exercises the output window against a scripted print service that writes PDFs, reading the
 * results back with pdfinfo, pdftotext and pdffonts. Covered here are its designed layout, modal
 * showing, which only hides on close, printing (job title, copies, page ranges, errors) and
 * loading plain or RTF reports. ShowModalAndRun runs test code from a zero-delay timer inside the
 * modal wait, with a ten-second guard that hides the window if the code never closes it.
 */
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>

#include "Dialogs.h"
#include "Error.h"
#include "Outputfrm.h"
#include "ScriptedPrintService.h"
#include "WindowFrame.h"
#include "support/Fifo.h"
#include "support/Slowdown.h"

namespace {

// Failures are non-fatal expectations, and whatever output arrived is still returned.
QString RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int PageCount(const QString& pdf)
{
    // `mid(6)` skips the six characters of "Pages:"; -1 means pdfinfo printed no page count.
    for (const QString& line : RunTool("pdfinfo", {pdf}).split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

QString PdfTitle(const QString& pdf)
{
    for (const QString& line : RunTool("pdfinfo", {pdf}).split('\n'))
        if (line.startsWith("Title:"))
            return line.mid(6).trimmed();
    return {};
}

// -layout keeps the page's lines as lines of text, so one printed line shows as one text line.
QString PdfText(const QString& pdf)
{
    return RunTool("pdftotext", {"-layout", pdf, "-"});
}

class OutputWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_pdf = m_folder.filePath("printed.pdf");
        m_printing = std::make_unique<platform::ScriptedPrintService>(m_pdf);
        // The window holds the dialogs and print service by reference. Both are declared before
        // `m_window`, so they are destroyed after it.
        m_window = std::make_unique<TfrmOutput>(m_dialogs, *m_printing);
    }

    // Shows the window modally; `whileShown` runs inside the modal showing and must close it.
    void ShowModalAndRun(std::function<void()> whileShown)
    {
        bool ran = false;
        // Fires only once ShowModal's wait is running. `ran` is set after `whileShown`, so a fatal
        // assertion inside it leaves `ran` false and shows up below.
        QTimer::singleShot(0, m_window.get(), [&] {
            QCoreApplication::processEvents();
            whileShown();
            ran = true;
        });
        // A safety net, so a fault never leaves the test waiting.
        QTimer guard;
        guard.setSingleShot(true);
        // Hiding the window ends the modal wait. A guard still active afterwards proves the test
        // closed the window itself.
        QObject::connect(&guard, &QTimer::timeout, m_window.get(), [&] { m_window->hide(); });
        guard.start(10000);
        m_window->ShowModal();
        EXPECT_TRUE(ran);
        EXPECT_TRUE(guard.isActive()) << "the window was not closed by the test";
    }

    QTemporaryDir m_folder;
    QString m_pdf;
    platform::ScriptedDialogs m_dialogs;
    std::unique_ptr<platform::ScriptedPrintService> m_printing;
    std::unique_ptr<TfrmOutput> m_window;
};

TEST_F(OutputWindow, LayoutAsDesigned)
{
    TfrmOutput& w = *m_window;
    EXPECT_EQ(w.objectName(), "frmOutput");
    EXPECT_EQ(w.windowTitle(), "frmOutput");
    EXPECT_FALSE(w.isVisible());
    // 865 by 679 frame included, at 362, 184: the client leaves room for the window manager's
    // frame (an assumed one here, where no window manager frames the window).
    EXPECT_EQ(w.size(), platform::ClientSizeFor(QSize(865, 679), platform::FrameMargins(w)));
    EXPECT_LT(w.width(), 865);
    EXPECT_LT(w.height(), 679);
    EXPECT_EQ(w.pos(), QPoint(362, 184));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);

    QTextEdit* memo = w.mmoOutput();
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->objectName(), "mmoOutput");
    EXPECT_EQ(memo->toPlainText(), "mmoOutput");
    EXPECT_EQ(memo->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_EQ(w.centralWidget()->findChild<QTextEdit*>(), memo);

    QMenuBar* bar = w.menuBar();
    EXPECT_EQ(bar->objectName(), "MainMenu1");
    ASSERT_EQ(bar->actions().size(), 1);
    QAction* print = bar->actions().front();
    EXPECT_EQ(print->objectName(), "Print1");
    EXPECT_EQ(print->text(), "&Print");
    EXPECT_EQ(print->menu(), nullptr) << "the item stands directly on the bar";
    // The '&' before P makes Alt+P the item's mnemonic.
    EXPECT_EQ(QKeySequence::mnemonic(print->text()), QKeySequence(Qt::ALT | Qt::Key_P));
}

TEST_F(OutputWindow, TextFillsTheClientAreaAndFollowsItsSize)
{
    ShowModalAndRun([&] {
        QTextEdit* memo = m_window->mmoOutput();
        EXPECT_EQ(memo->size(), m_window->centralWidget()->size());
        // The window is shown maximised, so it must be restored before a resize takes effect.
        m_window->showNormal();
        m_window->resize(500, 400);
        QCoreApplication::processEvents();
        EXPECT_EQ(memo->width(), 500);
        // The memo fills the client area below the menu bar.
        EXPECT_EQ(memo->height(), 400 - m_window->menuBar()->height());
        m_window->close();
    });
}

TEST_F(OutputWindow, ShowModalWaitsUntilClosedAndClosingOnlyHides)
{
    m_window->SetLines({"first", "second"});
    m_window->setWindowTitle("Claims with Errors");
    ShowModalAndRun([&] {
        EXPECT_TRUE(m_window->isVisible());
        EXPECT_TRUE(m_window->isModal());
        m_window->mmoOutput()->append("typed");
        EXPECT_TRUE(m_window->close());
    });
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_window->windowTitle(), "Claims with Errors");
    EXPECT_EQ(m_window->mmoOutput()->toPlainText(), "first\nsecond\ntyped") << "edits stay until replaced";
    m_window->SetLines({"next"});
    EXPECT_EQ(m_window->mmoOutput()->toPlainText(), "next");
}

TEST_F(OutputWindow, ShowModalOnAVisibleWindowIsRefused)
{
    m_window->show();
    // Showing modally an already visible window throws. It is hidden afterwards so the fixture
    // ends with the window closed.
    EXPECT_THROW(m_window->ShowModal(), platform::Error);
    m_window->hide();
}

TEST_F(OutputWindow, MaximisedAtEveryShowingEvenAfterARestore)
{
    const QRect available = m_window->screen()->availableGeometry();
    ShowModalAndRun([&] {
        EXPECT_TRUE(m_window->isMaximized());
        // The maximised frame must cover the available screen area within 8 px.
        EXPECT_NEAR(m_window->frameGeometry().width(), available.width(), 8);
        EXPECT_NEAR(m_window->frameGeometry().height(), available.height(), 8);
        m_window->showNormal();
        QCoreApplication::processEvents();
        EXPECT_FALSE(m_window->isMaximized());
        // With the frame the platform reports once the window is framed, which it looks at a
        // little after the restore.
        const QSize restored = platform::ClientSizeFor(QSize(865, 679), platform::FrameMargins(*m_window));
        QElapsedTimer waited;
        waited.start();
        // Polls in 50 ms slices for up to 3 s until the client reaches the restored size.
        while (m_window->size() != restored && waited.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(m_window->size(), restored) << "restored to the designed size";
        EXPECT_EQ(m_window->frameGeometry().topLeft(), QPoint(362, 184));
        m_window->close();
    });
    // The first showing ended restored, yet the next one is maximised again.
    ShowModalAndRun([&] {
        EXPECT_TRUE(m_window->isMaximized());
        EXPECT_NEAR(m_window->frameGeometry().width(), available.width(), 8);
        EXPECT_NEAR(m_window->frameGeometry().height(), available.height(), 8);
        m_window->close();
    });
}

TEST_F(OutputWindow, PrintsTheEditedTextAsOneNamedJob)
{
    m_window->SetLines({"Claim 1001 is missing a diagnosis", "Claim 1002 has no provider"});
    QTextCursor cursor(m_window->mmoOutput()->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText("\nEdited by the user");
    m_printing->QueueConfirm();

    m_window->menuBar()->actions().front()->trigger();

    ASSERT_TRUE(QFile::exists(m_pdf));
    const QString text = PdfText(m_pdf);
    EXPECT_TRUE(text.contains("Claim 1001 is missing a diagnosis"));
    EXPECT_TRUE(text.contains("Edited by the user"));
    EXPECT_FALSE(text.contains("CorvaneQV Report")) << "the job name is not printed on the page";
    // A line holding only "1" would be a page number.
    EXPECT_FALSE(text.contains(QRegularExpression("^\\s*1\\s*$", QRegularExpression::MultilineOption)))
        << "no page number";
    EXPECT_EQ(PageCount(m_pdf), 1);
    EXPECT_EQ(PdfTitle(m_pdf), "CorvaneQV Report");
    EXPECT_EQ(m_printing->PreparedJobs(), std::vector<std::string>{"CorvaneQV Report"});
    EXPECT_TRUE(m_dialogs.shown().empty());

    // The dialog runs on the current printer with the window as parent, and offers none of page
    // range, selection, print to file or current page.
    ASSERT_EQ(m_printing->DialogCalls().size(), 1u);
    const auto& call = m_printing->DialogCalls().front();
    EXPECT_TRUE(call.onCurrentPrinter);
    EXPECT_EQ(call.parent, m_window.get());
    EXPECT_FALSE(call.options & QAbstractPrintDialog::PrintPageRange);
    EXPECT_FALSE(call.options & QAbstractPrintDialog::PrintSelection);
    EXPECT_FALSE(call.options & QAbstractPrintDialog::PrintToFile);
    EXPECT_FALSE(call.options & QAbstractPrintDialog::PrintCurrentPage);
}

TEST_F(OutputWindow, LongTextContinuesOnAsManyPagesAsItNeeds)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= 400; ++i)
        lines.push_back("Report line " + std::to_string(i));
    // A line far wider than the page is not lost on paper.
    lines.push_back(std::string(60, 'W') + " tail-of-a-very-long-line " + std::string(300, 'x'));
    m_window->SetLines(lines);

    EXPECT_TRUE(m_window->PrintReport("Scrub errors", false));
    EXPECT_TRUE(m_printing->DialogCalls().empty()) << "no dialog when not asked";
    EXPECT_GE(PageCount(m_pdf), 3);
    const QString text = PdfText(m_pdf);
    EXPECT_TRUE(text.contains("Report line 1\n") || text.contains("Report line 1 "));
    EXPECT_TRUE(text.contains("Report line 400"));
    EXPECT_TRUE(text.contains("tail-of-a-very-long-line"));
    // Every line printed once, none lost at a page break.
    for (int i = 1; i <= 400; ++i)
        ASSERT_TRUE(text.contains(QRegularExpression(QString("Report line %1\\b").arg(i)))) << i;
    EXPECT_EQ(PdfTitle(m_pdf), "Scrub errors");
}

// A page range left on the printer (by another program's dialog, say) does not shorten the print.
TEST_F(OutputWindow, PrintsTheWholeTextWhateverPageRangeThePrinterHolds)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= 200; ++i)
        lines.push_back("Report line " + std::to_string(i));
    m_window->SetLines(lines);
    QPrinter& printer = m_printing->CurrentPrinter();
    // A 2–2 range is set on the printer before each print, both with and without a dialog; the
    // whole 200-line text must still print on at least three pages.
    for (const bool askPrinter : {true, false}) {
        SCOPED_TRACE(askPrinter ? "after the dialog" : "without a dialog");
        QFile::remove(m_pdf);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 2);
        if (askPrinter)
            m_printing->QueueConfirm();
        EXPECT_TRUE(m_window->PrintReport("Whole text", askPrinter));
        EXPECT_GE(PageCount(m_pdf), 3);
        const QString text = PdfText(m_pdf);
        EXPECT_TRUE(text.contains(QRegularExpression("Report line 1\\b")));
        EXPECT_TRUE(text.contains("Report line 200"));
    }
}

TEST_F(OutputWindow, CopiesChosenInTheDialogArePrinted)
{
    m_window->SetLines({"one page of text"});
    m_printing->QueueConfirm(3);
    EXPECT_TRUE(m_window->PrintReport("Copies", true));
    EXPECT_EQ(PageCount(m_pdf), 3);
    EXPECT_EQ(PdfText(m_pdf).count("one page of text"), 3);
}

TEST_F(OutputWindow, ConfirmedChoiceStaysTheCurrentPrinter)
{
    m_window->SetLines({"text"});
    m_printing->QueueConfirm(2);
    // The dialog's two copies stay on the current printer, so the dialog-less second print also
    // gives two pages and overwrites the PDF with the title "Second".
    EXPECT_TRUE(m_window->PrintReport("First", true));
    // The next print without a dialog uses what the dialog chose.
    EXPECT_TRUE(m_window->PrintReport("Second", false));
    EXPECT_EQ(PageCount(m_pdf), 2);
    EXPECT_EQ(PdfTitle(m_pdf), "Second");
}

// Both a direct PrintReport and the menu handler meet a cancel. Neither writes a file or shows a
// message, and both queued answers are used.
TEST_F(OutputWindow, CancelledDialogPrintsNothing)
{
    m_window->SetLines({"not to be printed"});
    m_printing->QueueCancel();
    EXPECT_FALSE(m_window->PrintReport("CorvaneQV Report", true));
    EXPECT_FALSE(QFile::exists(m_pdf));

    m_printing->QueueCancel();
    m_window->Print1Click();
    EXPECT_FALSE(QFile::exists(m_pdf));
    EXPECT_TRUE(m_dialogs.shown().empty()) << "a cancel shows no message";
    EXPECT_EQ(m_printing->DialogCalls().size(), 2u);
    EXPECT_FALSE(m_printing->HasUnansweredDialog());
}

TEST_F(OutputWindow, PrintErrorsPassToTheCaller)
{
    m_window->SetLines({"text"});
    // The failure message must reach the caller unchanged.
    m_printing->QueueFailure("The printer is out of order");
    try {
        m_window->PrintReport("Job", true);
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_STREQ(error.what(), "The printer is out of order");
    }

    // With no printer, PrintReport throws before any dialog, so the call count stays at the one
    // from the failure above.
    m_printing->SetHasPrinter(false);
    EXPECT_THROW(m_window->PrintReport("Job", false), platform::Error);
    EXPECT_EQ(m_printing->DialogCalls().size(), 1u) << "no dialog without a printer";
}

TEST_F(OutputWindow, AFailedJobRaises)
{
    m_window->SetLines({"text"});
    m_printing->CurrentPrinter().setOutputFileName(m_folder.filePath("no such folder/out.pdf"));
    EXPECT_THROW(m_window->PrintReport("Job", false), platform::Error);
}

// Inside the modal showing, one failure comes from the dialog and one from an unreachable output
// file. Both reach the error dialog, and the window and its text survive.
TEST_F(OutputWindow, PrintMenuErrorsReachTheErrorDialogAndTheWindowStaysOpen)
{
    m_window->SetLines({"kept text"});
    ShowModalAndRun([&] {
        m_printing->QueueFailure("The printer is out of order");
        m_window->menuBar()->actions().front()->trigger();
        m_printing->CurrentPrinter().setOutputFileName(m_folder.filePath("missing/out.pdf"));
        m_printing->QueueConfirm();
        m_window->Print1Click();
        EXPECT_TRUE(m_window->isVisible());
        m_window->close();
    });
    const auto errors = m_dialogs.Texts(platform::ScriptedDialogs::Kind::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "The printer is out of order");
    EXPECT_FALSE(errors[1].empty());
    EXPECT_EQ(m_window->mmoOutput()->toPlainText(), "kept text");
}

TEST_F(OutputWindow, LoadsPlainAndRtfFiles)
{
    const QString plainPath = m_folder.filePath("report.txt");
    QFile plain(plainPath);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // The CRLF line ends become single newlines, and the trailing one leaves no empty last line.
    plain.write("Patient Name: DOE, JANE  Claim Number: 17\r\nPatient Name: ROE, RICH  Claim Number: 18\r\n");
    plain.close();
    m_window->LoadFromFile(plainPath.toStdString());
    EXPECT_EQ(m_window->mmoOutput()->toPlainText(),
              "Patient Name: DOE, JANE  Claim Number: 17\nPatient Name: ROE, RICH  Claim Number: 18");

    const QString rtfPath = m_folder.filePath("report.rtf");
    QFile rtf(rtfPath);
    ASSERT_TRUE(rtf.open(QIODevice::WriteOnly));
    // A Courier New report in RTF; the bold run must come through as plain text "Styled report".
    rtf.write("{\\rtf1{\\fonttbl{\\f0 Courier New;}}\\f0\\fs20 Styled \\b report\\b0\\par second}");
    rtf.close();
    // The caller names the file in Windows form, with backslashes and the case it likes.
    std::string windowsPath = rtfPath.toUpper().toStdString();
    std::replace(windowsPath.begin(), windowsPath.end(), '/', '\\');
    m_window->LoadFromFile(windowsPath);
    EXPECT_EQ(m_window->mmoOutput()->toPlainText(), "Styled report\nsecond");

    // Printed in the text's own font.
    EXPECT_TRUE(m_window->PrintReport("Styled", false));
    EXPECT_TRUE(PdfText(m_pdf).contains("Styled report"));
    // pdffonts must list a font whose name contains "Mono".
    EXPECT_TRUE(RunTool("pdffonts", {m_pdf}).contains("Mono")) << RunTool("pdffonts", {m_pdf}).toStdString();

    // A missing file throws, and the box keeps its text.
    EXPECT_THROW(m_window->LoadFromFile(m_folder.filePath("missing.txt").toStdString()), platform::Error);
    EXPECT_EQ(m_window->mmoOutput()->toPlainText(), "Styled report\nsecond") << "a failed load keeps the text";
}

// A report whose formatting changes every few characters: loading it and showing it takes time in
// proportion to its size, so the window is up at once even for a long report.
TEST_F(OutputWindow, ShowingAReportTakesTimeInProportionToItsFormattingChanges)
{
    // `runs` pairs of a plain "a" and a bold "b". For example, two runs give "{\rtf1a\b b\b0 a\b
    // b\b0 }", and the box shows "abab".
    const auto secondsToShow = [&](int runs) {
        std::string bytes = "{\\rtf1";
        for (int i = 0; i < runs; ++i)
            bytes += "a\\b b\\b0 ";
        bytes += '}';
        const QString path = m_folder.filePath(QString("runs%1.rtf").arg(runs));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.close();

        // Processor time, so that other work on the machine does not count.
        const std::clock_t start = std::clock();
        m_window->LoadFromFile(path.toStdString());
        double seconds = 0;
        ShowModalAndRun([&] {
            m_window->mmoOutput()->viewport()->repaint();
            seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
            m_window->close();
        });
        const QString text = m_window->mmoOutput()->toPlainText();
        EXPECT_EQ(text, QString("ab").repeated(runs));
        QTextCursor at(m_window->mmoOutput()->document());
        at.setPosition(text.size());  // after the last run's bold "b"
        EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
        at.setPosition(text.size() - 1);  // after its plain "a"
        EXPECT_EQ(at.charFormat().fontWeight(), QFont::Normal);
        return seconds;
    };
    const double tenThousand = secondsToShow(10000);
    const double hundredThousand = secondsToShow(100000);
    std::printf("shown in %.3f s (10,000 runs) and %.3f s (100,000 runs)\n", tenThousand, hundredThousand);
    // A fixed one-second limit for 10,000 runs, scaled by `testsupport::kSlowdown`.
    EXPECT_LT(tenThousand, 1.0 * testsupport::kSlowdown);
    // Ten times the runs; squared growth would take a hundred times as long.
    EXPECT_LT(hundredThousand, 25 * std::max(tenThousand, 0.02));
}

// A report that is a pipe is refused at once, and the box keeps its text.
TEST_F(OutputWindow, AReportThatIsNoFileIsRefusedWithoutWaiting)
{
    m_window->SetLines({"kept"});
    // A pipe carrying a text report's name, so the file name alone gives no hint that it is not a
    // regular file.
    testsupport::Fifo pipe(m_folder.filePath("report.txt").toStdString());
    ASSERT_TRUE(pipe.Made());
    try {
        m_window->LoadFromFile(pipe.Path());
        ADD_FAILURE() << "no error";
    } catch (const platform::Error& error) {
        // The message must name the path exactly as the caller gave it.
        EXPECT_EQ(std::string(error.what()), "Cannot open file " + pipe.Path() + ": it is not a regular file");
    }
    EXPECT_FALSE(pipe.Waited());
    EXPECT_EQ(m_window->mmoOutput()->toPlainText(), "kept");
}

}  // namespace
