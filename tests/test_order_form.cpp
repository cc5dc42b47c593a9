// The order form: its printed page (checked in the PDF it prints to), the Print dialog's
// choices, the progress window, and the registry flag written by the main window's order action.
#include <QApplication>
#include <algorithm>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "Printing.h"
#include "Tellwick.h"
#include "frmAboutfrm.h"
#include "frmMainfrm.h"
#include "frmScrubberOrderfrm.h"

namespace {

// A print service whose Print dialog answers from a queue and whose printer writes PDF files.
class FakePrintService : public platform::PrintService {
public:
    // One queued reply of the Print dialog. With `confirm` false the dialog returns false and
    // leaves the printer untouched. Unset optionals leave the printer's orientation and page range
    // as they were.
    struct Answer {
        bool confirm = true;
        int copies = 1;
        QString outputFile;  // empty: keep the printer
        std::optional<QPageLayout::Orientation> orientation;
        std::optional<std::pair<int, int>> pageRange;

        static Answer Cancel()
        {
            Answer answer;
            answer.confirm = false;
            return answer;
        }
        // An empty `outputFile` keeps the file the printer already writes to, so a confirm with no
        // name reprints over the same PDF.
        static Answer Confirm(int copies = 1, const QString& outputFile = {})
        {
            Answer answer;
            answer.copies = copies;
            answer.outputFile = outputFile;
            return answer;
        }
    };
    // What the printer held when a dialog opened, before any answer was applied. Tests use it to
    // see what a later dialog starts from, such as the copies left by an earlier confirm.
    struct Offered {
        int copies;
        QPrinter::PrintRange range;
        QPageLayout::Orientation orientation;
        QString outputFile;
        QAbstractPrintDialog::PrintDialogOptions options;
    };

    // The printer writes PDF files, by default to `defaultFile`, so each print can be read back
    // with pdfinfo and pdftotext.
    explicit FakePrintService(const QString& defaultFile) : m_current(QPrinter::HighResolution)
    {
        m_current.setOutputFormat(QPrinter::PdfFormat);
        m_current.setOutputFileName(defaultFile);
        m_current.setCopyCount(7);  // the report starts from one copy whatever the system holds
    }

    bool HasPrinter() const override { return hasPrinter; }
    QPrinter& CurrentPrinter() override { return m_current; }
    // Applies the next queued answer to the printer passed in. A cancel returns false before any
    // setting changes, so copies, orientation and range chosen earlier stay on the printer for the
    // next dialog.
    bool ExecPrintDialog(QPrinter& printer, QAbstractPrintDialog::PrintDialogOptions options, QWidget*) override
    {
        // Recorded before the queue is checked, so cancelled and unanswered dialogs are counted in
        // `offered` too.
        offered.push_back({printer.copyCount(), printer.printRange(), printer.pageLayout().orientation(),
                           printer.outputFileName(), options});
        // An empty queue fails the test but still counts as a cancel, so the code under test keeps
        // running.
        if (answers.empty()) {
            ADD_FAILURE() << "Print dialog shown without a queued answer";
            return false;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        if (!answer.confirm)
            return false;
        printer.setCopyCount(answer.copies);
        if (!answer.outputFile.isEmpty())
            printer.setOutputFileName(answer.outputFile);
        if (answer.orientation)
            printer.setPageOrientation(*answer.orientation);
        // A chosen range sets both the range mode and its bounds. For example, {1, 1} gives
        // PageRange from 1 to 1.
        if (answer.pageRange) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(answer.pageRange->first, answer.pageRange->second);
        }
        return true;
    }

    // Public so tests can set it and queue answers directly.
    bool hasPrinter = true;
    std::deque<Answer> answers;
    std::vector<Offered> offered;

private:
    QPrinter m_current;
};

using Answer = FakePrintService::Answer;

// One word's box in PDF points, as pdftotext -bbox reports it. Pages are counted from 1.
struct Word {
    int page;
    double xMin, yMin, xMax, yMax;
    std::string text;
};

// Waits up to 30 s. A timeout or non-zero exit adds a non-fatal failure, but whatever standard
// output was collected is still returned, so callers carry on with empty or partial text.
QByteArray RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput();
}

// The regex alternation matches each page opening as well as each word. Every "<page" bumps the
// counter, and each word takes the number of the last page opened. The first page is therefore 1,
// not 0.
std::vector<Word> WordsOf(const QString& pdf)
{
    const QString html = QString::fromUtf8(RunTool("pdftotext", {"-bbox", pdf, "-"}));
    static const QRegularExpression token(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    int page = 0;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(0).startsWith("<page")) {
            ++page;
            continue;
        }
        words.push_back({page, match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3).toDouble(),
                         match.captured(4).toDouble(), match.captured(5).toStdString()});
    }
    return words;
}

// Returns -1 when pdfinfo's output has no "Pages:" line, as when the file was never written.
int PageCount(const QString& pdf)
{
    const QString info = QString::fromUtf8(RunTool("pdfinfo", {pdf}));
    const auto match = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// An unreadable or missing file reads as an empty string. Tests that must tell "absent" from
// "empty" check `QFile::exists` alongside.
std::string ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// One label as it must stand on paper: its text and font, its place in pixels from the band's
// corner (the band sits at 48, 48 on the page), and, for a fill-in line, the width the form's
// layout gives it.
struct ExpectedLabel {
    // Pixels down from the band's top. The band sits 48 px below the page's top.
    double top;
    double left;  // < 0: centred in the band's 720 pixels
    std::string text;
    double points;
    bool bold;
    bool italic;
    double designedWidth;  // 0: not a fill-in line
};

std::string Underscores(int count) { return std::string(count, '_'); }
std::string Blanks(int count) { return std::string(count, ' '); }

// Labels that share a top (168, 352, 392) stand on one line. ExpectPageLayout checks that each
// ends before the next one starts.
const std::vector<ExpectedLabel>& ExpectedLabels()
{
    static const std::vector<ExpectedLabel> labels = {
        {24, -1, "VorlScrubber QV", 14, true, false, 0},
        {80, -1, "Registration Form and Shipping Instructions", 14, false, false, 0},
        {168, 16, "Dealer Name: ", 10, true, false, 0},
        {168, 112, "Tellwick Computer Solutions", 12, true, false, 0},
        {208, 16, "Customer Name:" + Underscores(68), 10, true, false, 582},
        {256, 16, "Address:" + Underscores(75), 10, true, false, 580},
        {304, 16, "City, State Zip:" + Underscores(70), 10, true, false, 583},
        {352, 16, "Contact:" + Underscores(41), 10, true, false, 340},
        {352, 360, "Practice Management Software:", 10, true, false, 0},
        {352, 568, "Medisoft", 12, true, false, 0},
        {392, 16, "Phone:" + Underscores(30), 10, true, false, 256},
        {392, 280, "Fax:" + Underscores(33), 10, true, false, 260},
        {432, 16, "E-mail:" + Underscores(72), 10, true, false, 549},
        {488, 16,
         "Qty" + Blanks(7) + "Item" + Blanks(10) + "Version" + Blanks(10) + "Description" + Blanks(45) + "Price" +
             Blanks(12) + "Total",
         10, true, true, 0},
        {664, 16, "SOFTWARE" + Blanks(29) + "VERSION" + Blanks(30) + "ITEM", 10, true, false, 0},
        {688, 16, "VorlScrubber" + Blanks(27) + "QV" + Blanks(40) + "VKRQV", 10, false, false, 0},
    };
    return labels;
}

// Converts PDF points to 96-dpi pixels. For example, a word at yMin 54 pt is at 72 px; minus the
// band's 48 that gives top 24, the title's row.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

// The label's font as a 96-dpi screen renders it: hinted to whole-pixel advances, not kerned.
QFontMetricsF ScreenMetrics(const ExpectedLabel& label)
{
    // Built once. Nothing is drawn on it; only its resolution matters, so metrics taken against it
    // give 96-dpi pixel widths.
    static QImage screen = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);  // 96 dpi
        image.setDotsPerMeterY(3780);
        return image;
    }();
    QFont font("Liberation Sans");
    font.setPointSizeF(label.points);
    font.setBold(label.bold);
    font.setItalic(label.italic);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferFullHinting);
    return QFontMetricsF(font, &screen);
}

// The words of a text and the runs of blanks between them.
struct Split {
    std::vector<std::string> words;
    std::vector<int> blanks;  // between word i and word i+1
};

// Example: "Qty" + 7 blanks + "Item" gives words {"Qty", "Item"} and blanks {7}. Leading and
// trailing blanks are skipped and recorded nowhere, so `blanks` always holds one entry fewer than
// `words` (none for an empty text).
Split SplitWords(const std::string& text)
{
    Split split;
    size_t at = text.find_first_not_of(' ');
    while (at != std::string::npos) {
        // For the last word `find` returns npos; clamping to the size ends the word at the text's
        // end.
        const size_t end = std::min(text.find(' ', at), text.size());
        split.words.push_back(text.substr(at, end - at));
        at = text.find_first_not_of(' ', end);
        if (at != std::string::npos)
            split.blanks.push_back(static_cast<int>(at - end));
    }
    return split;
}

// A label's words found on its line, in a row: none may have run into a neighbour's.
std::vector<const Word*> FindLabel(const std::vector<const Word*>& line, const std::vector<std::string>& expected)
{
    // Slides along the line, which is sorted by left edge, looking for the expected words as
    // consecutive exact matches. The first match wins. A word printed run together with its
    // neighbour, such as "Name:Tellwick", matches nothing, so the label counts as not found and an
    // empty vector is returned.
    for (size_t i = 0; i + expected.size() <= line.size(); ++i) {
        size_t k = 0;
        while (k < expected.size() && line[i + k]->text == expected[k])
            ++k;
        if (k == expected.size())
            return std::vector<const Word*>(line.begin() + static_cast<std::ptrdiff_t>(i),
                                            line.begin() + static_cast<std::ptrdiff_t>(i + k));
    }
    return {};
}

// Checks every label of one printed page, and that the page holds nothing else. Places and
// widths in layout pixels from the band's corner.
void ExpectPageLayout(const std::vector<Word>& words, int page)
{
    // Every word some label claimed. After all labels, any word on the page not in here is
    // reported as stray.
    std::set<const Word*> used;
    // `nextLeft` is filled only in the second pass, once all labels on the line are known.
    struct Extent {
        double top, left, right, nextLeft;
    };
    std::vector<Extent> extents;
    for (const ExpectedLabel& label : ExpectedLabels()) {
        SCOPED_TRACE("label \"" + label.text.substr(0, 16) + "\" at top " + std::to_string(label.top));
        std::vector<const Word*> line;
        std::string lineText;
        for (const Word& word : words) {
            // A word is on the label's line when its top, converted to pixels and shifted by the
            // band's 48, lies within 1.5 px of `label.top`. Two labels with the same top therefore
            // see the same words.
            if (word.page == page && std::abs(word.yMin * kPixelsPerPoint - 48 - label.top) <= 1.5) {
                line.push_back(&word);
                lineText += word.text + " | ";
            }
        }
        std::sort(line.begin(), line.end(), [](const Word* a, const Word* b) { return a->xMin < b->xMin; });
        const Split split = SplitWords(label.text);
        const std::vector<const Word*> found = FindLabel(line, split.words);
        // An ASSERT here returns from ExpectPageLayout, so the remaining labels and the stray-text
        // check are skipped for this page.
        ASSERT_EQ(found.size(), split.words.size()) << "label not found on page " << page << " in: " << lineText;
        used.insert(found.begin(), found.end());
        // Example: xMin 48 pt is 64 px, minus the band's 48 gives 16, the left column of most
        // labels.
        const double left = found.front()->xMin * kPixelsPerPoint - 48;
        const double right = found.back()->xMax * kPixelsPerPoint - 48;

        // As wide as the screen lays it out (a trailing blank leaves no mark).
        const QFontMetricsF screen = ScreenMetrics(label);
        const QString text = QString::fromStdString(label.text);
        const double laidOut = screen.horizontalAdvance(text.trimmed());
        // The tolerance is 1% of the screen width; for a 580 px fill-in line that is 5.8 px.
        EXPECT_NEAR(right - left, laidOut, laidOut * 0.01) << "laid out " << laidOut << " px";
        if (label.designedWidth > 0) {
            // Liberation Sans's whole-pixel advances differ from Arial's here and there.
            EXPECT_NEAR(right - left, label.designedWidth, label.designedWidth * 0.015);
        }
        if (label.left < 0)
            EXPECT_NEAR((left + right) / 2, 360, 1.0);
        else
            EXPECT_NEAR(left, label.left, 1.0);

        const double blank = screen.horizontalAdvance(QLatin1Char(' '));
        for (size_t k = 0; k < split.blanks.size(); ++k) {
            // A difference of two edges, so the band offset cancels. The gap divided by one
            // blank's width must equal the run's blank count within 0.3; after "Qty" that is 7.
            const double gap = (found[k + 1]->xMin - found[k]->xMax) * kPixelsPerPoint;
            EXPECT_NEAR(gap / blank, split.blanks[k], 0.3)
                << "blank run after \"" << split.words[k] << "\" is " << gap << " px";
        }
        extents.push_back({label.top, left, right, 0});
    }

    // No label reaches the next one on its line, nor the band's right edge.
    for (Extent& extent : extents) {
        // Each label's limit is the band's right edge, or the nearest label starting to its right
        // on the same top. Example: the Contact line at left 16 must end before 360, where
        // "Practice Management Software:" begins.
        extent.nextLeft = 720;
        for (const Extent& other : extents)
            if (other.top == extent.top && other.left > extent.left)
                extent.nextLeft = std::min(extent.nextLeft, other.left);
        EXPECT_LT(extent.right, extent.nextLeft) << "label at top " << extent.top << ", left " << extent.left;
    }
    for (const Word& word : words) {
        if (word.page == page) {
            EXPECT_TRUE(used.count(&word)) << "stray text \"" << word.text << "\" on page " << page;
        }
    }
}

// Each test gets a new temporary folder, a registry file path inside it (not created yet), a fake
// printer writing order.pdf there, and a main window wired to the order form and the about box.
class OrderFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_registry = m_dir.filePath("registry.reg");
        // The variable is overwritten (last argument 1), so the registry file the tests read is
        // the one in the temporary folder.
        setenv("CORVANE_REGISTRY", m_registry.toLocal8Bit().constData(), 1);
        m_printing = std::make_unique<FakePrintService>(Pdf());
        MainWindowServices services;
        services.dialogs = &m_dialogs;
        services.printing = m_printing.get();
        m_main = std::make_unique<TfrmQVMain>(std::move(services));
        m_order = std::make_unique<TfrmScrubberOrder>(*m_printing);
        m_about = std::make_unique<TfrmAbout>();
        m_main->AttachWindows({nullptr, m_order.get(), m_about.get(), nullptr});
    }
    // Cleared so no later test sees a path into a folder that is already deleted.
    void TearDown() override { unsetenv("CORVANE_REGISTRY"); }

    QString Pdf(const QString& name = "order.pdf") const { return m_dir.filePath(name); }
    // Runs the whole order action synchronously, so the dialog's answer must be queued before the
    // click.
    void ClickOrder() { m_main->findChild<QPushButton*>("Button3")->click(); }
    FakePrintService& Printing() { return *m_printing; }
    std::vector<std::string> Errors() const { return m_dialogs.Texts(platform::ScriptedDialogs::Kind::Error); }

    QTemporaryDir m_dir;
    QString m_registry;
    platform::ScriptedDialogs m_dialogs;
    std::unique_ptr<FakePrintService> m_printing;
    std::unique_ptr<TfrmQVMain> m_main;
    std::unique_ptr<TfrmScrubberOrder> m_order;
    std::unique_ptr<TfrmAbout> m_about;
};

// The section line and the value line the tests look for in the registry file's text.
const char* const kFlagKey = "[HKEY_CURRENT_USER\\Software\\Dunmore\\Corvane]";
const char* const kFlagSet = "\"ScrubberOrdered\"=\"1\"";

TEST_F(OrderFormTest, PrintedPageHoldsEveryLabelAtItsPlace)
{
    Printing().answers.push_back(Answer::Confirm());
    ClickOrder();
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    // One confirmed copy makes exactly one page of 612 x 792 points, US Letter.
    ASSERT_EQ(PageCount(Pdf()), 1);

    const QString info = QString::fromUtf8(RunTool("pdfinfo", {Pdf()}));
    EXPECT_TRUE(info.contains(QRegularExpression(R"(Page size:\s+612 x 792 pts)"))) << info.toStdString();

    const std::vector<Word> words = WordsOf(Pdf());
    ExpectPageLayout(words, 1);

    // Reading order and whole texts, words joined by single blanks.
    const std::string raw = RunTool("pdftotext", {"-raw", Pdf(), "-"}).toStdString();
    EXPECT_NE(raw.find("Customer Name:" + Underscores(68) + "\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("Dealer Name: Tellwick Computer Solutions\n"), std::string::npos) << raw;
    EXPECT_LT(raw.find("VorlScrubber QV\n"), raw.find("Registration Form and Shipping Instructions"));
    EXPECT_LT(raw.find("Qty Item Version Description Price Total"), raw.find("SOFTWARE VERSION ITEM"));
    EXPECT_LT(raw.find("SOFTWARE VERSION ITEM"), raw.find("VorlScrubber QV VKRQV"));

    // The form printed its page without being shown.
    EXPECT_FALSE(m_order->isVisible());
}

// The lines are checked on the page drawn at screen resolution, where one printer pixel is one
// layout pixel.
TEST(OrderFormDrawing, RuleAndOrderRowsRunThroughTheMiddleOfTheirBoxes)
{
    // With no file name the printer is never used; DrawPage paints straight into the image below.
    FakePrintService printing(QString{});
    TfrmScrubberOrder order(printing);
    // 816 x 1056 pixels is the 612 x 792 point page at 96/72.
    QImage page(816, 1056, QImage::Format_RGB32);
    page.setDotsPerMeterX(3780);
    page.setDotsPerMeterY(3780);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        order.DrawPage(painter, 96);
    }
    // A pixel counts as ink when its grey value is below 128.
    auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };

    struct Line {
        int top, left, width, pen;
    };
    // Each entry gives top, left, width and pen thickness. The rule at 464 is 3 px thick; the
    // three order rows at 528, 568 and 608 are 1 px thick in six columns.
    std::vector<Line> lines = {{464, 16, 673, 3}};
    const int lefts[] = {16, 64, 136, 208, 456, 536};
    const int widths[] = {41, 57, 57, 241, 65, 65};
    for (int top : {528, 568, 608})
        for (int column = 0; column < 6; ++column)
            lines.push_back({top, lefts[column], widths[column], 1});

    for (const Line& line : lines) {
        SCOPED_TRACE("line at top " + std::to_string(line.top) + ", left " + std::to_string(line.left));
        // Each line has a 17-pixel box, and its ink must centre on boxTop + 8.5. For the rule,
        // boxTop is 512, so a 3-pixel pen on rows 519–521 gives (519 + 521 + 1) / 2 = 520.5.
        const int boxTop = 48 + line.top;
        const int x0 = 48 + line.left;
        const int x1 = x0 + line.width;
        const int middleX = (x0 + x1) / 2;
        std::vector<int> rows;
        for (int y = boxTop; y < boxTop + 17; ++y)
            if (dark(middleX, y))
                rows.push_back(y);
        ASSERT_EQ(static_cast<int>(rows.size()), line.pen);
        EXPECT_EQ(rows.back() - rows.front() + 1, line.pen) << "line is not solid";
        const double centre = (rows.front() + rows.back() + 1) / 2.0;
        EXPECT_NEAR(centre, boxTop + 8.5, 1.0);
        const int y = rows.front();
        // Scans inward from 5 px outside each end along the line's first ink row. Both ends must
        // be within 1 px of the box's edges, with no gap between them.
        int first = x0 - 5;
        while (first < x1 && !dark(first, y))
            ++first;
        int last = x1 + 5;
        while (last > x0 && !dark(last, y))
            --last;
        EXPECT_NEAR(first, x0, 1);
        EXPECT_NEAR(last + 1, x1, 1);
        for (int x = first; x <= last; ++x)
            ASSERT_TRUE(dark(x, y)) << "gap at x " << x;
    }
}

// Run once with no registry file and once with the flag already set. Either way a cancel must
// leave the file byte for byte as it was, or still absent.
TEST_F(OrderFormTest, CancelledDialogPrintsNothingAndLeavesTheRegistry)
{
    struct Case {
        const char* name;
        std::string registryBefore;  // empty: no registry file
    };
    const Case cases[] = {
        {"no registry yet", ""},
        {"flag from an earlier run",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Dunmore\\Corvane]\r\n"
         "\"ScrubberOrdered\"=\"1\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_registry);
        if (!c.registryBefore.empty()) {
            QFile file(m_registry);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.registryBefore.data(), static_cast<qint64>(c.registryBefore.size()));
        }
        Printing().answers.push_back(Answer::Cancel());
        ClickOrder();
        EXPECT_EQ(m_order->Tag(), 1);
        EXPECT_TRUE(Errors().empty());
        EXPECT_FALSE(QFile::exists(Pdf()));
        EXPECT_EQ(QFile::exists(m_registry), !c.registryBefore.empty());
        EXPECT_EQ(ReadFile(m_registry), c.registryBefore);
    }
    // One dialog per case, so each click really reached the dialog.
    EXPECT_EQ(Printing().offered.size(), 2u);
}

// Three copies with page range 1–1 still yield three full pages, one per copy. The later dialogs
// are offered 1, 3, 3 and 2 copies: the first starts from one although the printer held 7, a
// cancel keeps 3, and the confirmed 2 carries on.
TEST_F(OrderFormTest, ChosenCopiesPrintAndStayForTheNextDialog)
{
    Answer threeCopies = Answer::Confirm(3);
    threeCopies.pageRange = std::pair{1, 1};
    Printing().answers.push_back(threeCopies);
    ClickOrder();
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    EXPECT_EQ(m_order->Tag(), 0);
    ASSERT_EQ(PageCount(Pdf()), 3);
    const std::vector<Word> words = WordsOf(Pdf());
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE("copy " + std::to_string(page));
        ExpectPageLayout(words, page);
    }

    // A cancelled dialog keeps the choice; the next print uses it on another file.
    Printing().answers.push_back(Answer::Cancel());
    Printing().answers.push_back(Answer::Confirm(2, Pdf("second.pdf")));
    Printing().answers.push_back(Answer::Cancel());
    ClickOrder();
    EXPECT_EQ(m_order->Tag(), 1);
    ClickOrder();
    EXPECT_EQ(m_order->Tag(), 0);
    EXPECT_EQ(PageCount(Pdf("second.pdf")), 2);
    ClickOrder();

    const auto& offered = Printing().offered;
    ASSERT_EQ(offered.size(), 4u);
    const int copiesOffered[] = {1, 3, 3, 2};
    for (size_t i = 0; i < offered.size(); ++i) {
        SCOPED_TRACE("dialog " + std::to_string(i + 1));
        EXPECT_EQ(offered[i].copies, copiesOffered[i]);
        // Each dialog is offered all pages even after the first chose 1–1, yet the page-range
        // choice stays enabled.
        EXPECT_EQ(offered[i].range, QPrinter::AllPages);
        EXPECT_EQ(offered[i].orientation, QPageLayout::Portrait);
        EXPECT_TRUE(offered[i].options.testFlag(QAbstractPrintDialog::PrintPageRange));
    }
    EXPECT_EQ(offered[0].outputFile, Pdf());
    EXPECT_EQ(offered[3].outputFile, Pdf("second.pdf"));
}

// The second dialog is offered Landscape, and the PDF page is 792 x 612 points, Letter turned.
TEST_F(OrderFormTest, OrientationChosenInTheDialogStays)
{
    Answer landscape = Answer::Confirm();
    landscape.orientation = QPageLayout::Landscape;
    Printing().answers.push_back(landscape);
    Printing().answers.push_back(Answer::Cancel());
    ClickOrder();
    ClickOrder();
    ASSERT_EQ(Printing().offered.size(), 2u);
    EXPECT_EQ(Printing().offered[1].orientation, QPageLayout::Landscape);
    const QString info = QString::fromUtf8(RunTool("pdfinfo", {Pdf()}));
    EXPECT_TRUE(info.contains(QRegularExpression(R"(Page size:\s+792 x 612 pts)"))) << info.toStdString();
}

// After the flag is cleared by a direct write, a second print sets it again, so every print writes
// it rather than only the first.
TEST_F(OrderFormTest, EveryPrintWritesTheFlag)
{
    ASSERT_FALSE(QFile::exists(m_registry));
    Printing().answers.push_back(Answer::Confirm());
    ClickOrder();
    ASSERT_TRUE(Errors().empty()) << Errors().front();
    std::string registry = ReadFile(m_registry);
    EXPECT_NE(registry.find(kFlagKey), std::string::npos) << registry;
    EXPECT_NE(registry.find(kFlagSet), std::string::npos) << registry;

    Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", false);
    ASSERT_EQ(ReadFile(m_registry).find(kFlagSet), std::string::npos);
    Printing().answers.push_back(Answer::Confirm());
    ClickOrder();
    registry = ReadFile(m_registry);
    EXPECT_NE(registry.find(kFlagSet), std::string::npos) << registry;
}

// Without a printer the error comes before any dialog: nothing is offered, and neither the
// registry nor the PDF is created.
TEST_F(OrderFormTest, NoPrinterFailsBeforeAnyDialog)
{
    Printing().hasPrinter = false;
    ClickOrder();
    EXPECT_TRUE(Printing().offered.empty());
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors().front(), "There is no default printer currently selected");
    EXPECT_FALSE(QFile::exists(m_registry));
    EXPECT_FALSE(QFile::exists(Pdf()));
}

TEST_F(OrderFormTest, FailedPrintWritesNoFlag)
{
    // A folder that does not exist makes the print fail; the error must name this path and no flag
    // is written.
    const QString unreachable = m_dir.filePath("missing-folder/order.pdf");
    Printing().answers.push_back(Answer::Confirm(1, unreachable));
    ClickOrder();
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors().front().find(unreachable.toStdString()), std::string::npos) << Errors().front();
    EXPECT_FALSE(QFile::exists(m_registry));
}

TEST_F(OrderFormTest, StoppingFromTheProgressWindowStillWritesTheFlag)
{
    bool sawProgress = false;
    bool formShown = false;
    // A zero-interval timer fires whenever events are processed during the print. It finds the
    // visible progress window, notes whether the order form was visible meanwhile, and clicks the
    // window's first push button.
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(widget);
            if (progress && progress->isVisible()) {
                sawProgress = true;
                formShown = formShown || m_order->isVisible();
                if (auto* button = progress->findChild<QPushButton*>())
                    button->click();
            }
        }
    });
    stopper.start(0);
    Printing().answers.push_back(Answer::Confirm(3));
    ClickOrder();
    stopper.stop();

    EXPECT_TRUE(sawProgress);
    EXPECT_FALSE(formShown);
    EXPECT_TRUE(Errors().empty());
    // A missing file counts as zero pages. Stopping must leave fewer than the three copies asked
    // for.
    EXPECT_LT(QFile::exists(Pdf()) ? PageCount(Pdf()) : 0, 3);
    EXPECT_NE(ReadFile(m_registry).find(kFlagSet), std::string::npos);
}

}  // namespace
