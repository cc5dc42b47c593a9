/*
 * Tests for the platform print service and for printing a text document. TemporaryHome points HOME
 * and XDG_CONFIG_HOME at a temporary folder for one test and puts them back afterwards, so the PDF
 * paths PdfFileForJob picks can be predicted. The Qt service tests cover how PDF files are named,
 * how a job is prepared on the current printer, and which page choices the real Print dialog
 * shows. That dialog is driven from a zero-delay timer. The scripted service tests check a blank
 * page for empty text and record a dialog call that got no answer.
 */
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

#include "Error.h"
#include "Printing.h"
#include "ScriptedPrintService.h"

namespace {

// Points HOME (and the documents folder found from it) at a temporary folder for one test.
class TemporaryHome {
public:
    // The old values are read before the body overwrites them. m_folder is declared first, so it
    // already exists when the body uses its path.
    TemporaryHome() : m_oldHome(qgetenv("HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
    {
        qputenv("HOME", m_folder.path().toUtf8());
        // The config folder sits inside the temporary one, so nothing read from the user's real
        // config folder affects the test.
        qputenv("XDG_CONFIG_HOME", m_folder.filePath(".config").toUtf8());
    }
    ~TemporaryHome()
    {
        qputenv("HOME", m_oldHome);
        // An old value that was empty is treated as unset, so the variable is removed rather than
        // set to an empty string. HOME is always put back as it was read.
        if (m_oldConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    QString Path(const QString& name) const { return m_folder.filePath(name); }

private:
    // The destructor body runs before this member is destroyed, so the environment is restored
    // before the folder is deleted.
    QTemporaryDir m_folder;
    QByteArray m_oldHome;
    QByteArray m_oldConfig;
};

TEST(QtPrintService, FilePrinterNamesItsFileAfterTheJob)
{
    TemporaryHome home;
    // With no Documents folder, the file goes straight into HOME, named after the job with ".pdf"
    // added.
    EXPECT_EQ(platform::QtPrintService::PdfFileForJob("CorvaneQV Report"), home.Path("CorvaneQV Report.pdf"))
        << "no documents folder: the home folder";
    // Slashes and backslashes become underscores, so "a/b\c" gives "a_b_c.pdf".
    EXPECT_EQ(platform::QtPrintService::PdfFileForJob("a/b\\c"), home.Path("a_b_c.pdf"));
    // A job name of ".." falls back to "document.pdf".
    EXPECT_EQ(platform::QtPrintService::PdfFileForJob(".."), home.Path("document.pdf"));
    ASSERT_TRUE(QDir(home.Path("")).mkpath("Documents"));
    // Once Documents exists, the same call puts the file inside it.
    EXPECT_EQ(platform::QtPrintService::PdfFileForJob("Job"), home.Path("Documents/Job.pdf"));
}

TEST(QtPrintService, PrintsOnTheDefaultPrinter)
{
    TemporaryHome home;
    platform::QtPrintService service;
    EXPECT_TRUE(service.HasPrinter());
    QPrinter& printer = service.CurrentPrinter();
    EXPECT_EQ(&service.CurrentPrinter(), &printer) << "one current printer for the program";
    // PdfFormat means the default printer writes a file; any other format means a real printer is
    // present.
    if (printer.outputFormat() != QPrinter::PdfFormat)
        GTEST_SKIP() << "this system has a printer; nothing is printed on it from a test";

    QTextDocument document;
    document.setPlainText("Printed without a system printer");
    service.PrepareJob(printer, "First job");
    EXPECT_EQ(printer.docName(), "First job");
    platform::PrintTextDocument(document, printer);
    EXPECT_TRUE(QFile::exists(home.Path("First job.pdf")));

    // The next job gets its own file; a file the user chose instead is kept.
    service.PrepareJob(printer, "Second job");
    EXPECT_EQ(printer.outputFileName(), home.Path("Second job.pdf"));
    // A file name the user chose is kept by the next PrepareJob.
    printer.setOutputFileName(home.Path("chosen.pdf"));
    service.PrepareJob(printer, "Third job");
    EXPECT_EQ(printer.outputFileName(), home.Path("chosen.pdf"));
}

// The texts of the buttons and labels the user sees in a dialog, without their & marks.
QStringList VisibleTexts(const QWidget& dialog)
{
    QStringList texts;
    // The & marks are removed, so a label such as "Pages &from" compares as "Pages from".
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        if (button->isVisible())
            texts << QString(button->text()).remove(QLatin1Char('&'));
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        if (label->isVisible())
            texts << QString(label->text()).remove(QLatin1Char('&'));
    return texts;
}

// The real Print dialog, its options expanded as a user would, then confirmed. The printer
// still holds a page range from an earlier job.
TEST(QtPrintService, DialogOffersAChoiceOfPagesOnlyWhenAskedFor)
{
    TemporaryHome home;
    platform::QtPrintService service;
    QPrinter& printer = service.CurrentPrinter();
    const QAbstractPrintDialog::PrintDialogOptions plain =
        QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize;
    struct Case {
        const char* name;
        QAbstractPrintDialog::PrintDialogOptions options;
        bool pagesOffered;
    };
    const Case cases[] = {
        {"whole document", plain, false},
        {"page range asked for", plain | QAbstractPrintDialog::PrintPageRange, true},
    };
    const QStringList pageChoices = {"Print all", "Pages from", "Pages", "Page Set:", "Selection", "Current Page"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a leftover range of page 2 to 2. This shows whether a dialog
        // without PrintPageRange resets it to AllPages and 0 to 0.
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 2);
        QStringList seen;
        // The timer fires only once ExecPrintDialog's modal loop runs. It expands the options,
        // records the visible texts and accepts the dialog.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text().startsWith(QLatin1String("&Options")))
                    button->click();
            seen = VisibleTexts(*dialog);
            dialog->accept();
        });
        ASSERT_TRUE(service.ExecPrintDialog(printer, c.options, nullptr)) << "the dialog was not shown";
        // "Copies:" is visible only after the options are expanded, so its absence means the later
        // checks would prove nothing.
        ASSERT_TRUE(seen.contains("Copies:")) << "options not expanded: " << seen.join(" | ").toStdString();
        for (const QString& choice : pageChoices) {
            // Neither case asks for Selection or Current Page, so these are expected to be hidden
            // in both.
            if (choice == "Selection" || choice == "Current Page")
                EXPECT_FALSE(seen.contains(choice)) << choice.toStdString();
            else
                EXPECT_EQ(seen.contains(choice), c.pagesOffered) << choice.toStdString();
        }
        if (!c.pagesOffered) {
            EXPECT_EQ(printer.printRange(), QPrinter::AllPages);
            EXPECT_EQ(printer.fromPage(), 0);
            EXPECT_EQ(printer.toPage(), 0);
        }
    }
}

TEST(PrintTextDocument, EmptyTextPrintsOneBlankPage)
{
    QTemporaryDir folder;
    platform::ScriptedPrintService service(folder.filePath("empty.pdf"));
    QTextDocument document;
    service.PrepareJob(service.CurrentPrinter(), "Empty");
    platform::PrintTextDocument(document, service.CurrentPrinter());
    QProcess info;
    // pdfinfo prints the page count of the PDF. The pattern requires exactly one page.
    info.start("pdfinfo", {folder.filePath("empty.pdf")});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+1\\n")));
}

TEST(ScriptedPrintService, UnansweredDialogIsRecordedAndCancelled)
{
    QTemporaryDir folder;
    platform::ScriptedPrintService service(folder.filePath("x.pdf"));
    QPrinter other;
    // The printer passed in is not the service's current printer, so the recorded call has
    // onCurrentPrinter set to false.
    EXPECT_FALSE(service.ExecPrintDialog(other, {}, nullptr));
    EXPECT_TRUE(service.HasUnansweredDialog());
    ASSERT_EQ(service.DialogCalls().size(), 1u);
    EXPECT_FALSE(service.DialogCalls()[0].onCurrentPrinter);
}

}  // namespace
