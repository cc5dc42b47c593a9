// Start-up and end of the main window, in-process: real practice folders, a real registry file,
// real settings files, and the message loop asked whether it was told to end.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Application.h"
#include "ComponentState.h"
#include "Dialogs.h"
#include "Outputfrm.h"
#include "PracticeBuilder.h"
#include "RadioGroup.h"
#include "Registry.h"
#include "ScriptedPrintService.h"
#include "frmAboutfrm.h"
#include "frmMainfrm.h"
#include "frmProgressfrm.h"
#include "frmScrubberOrderfrm.h"
#include "ui_frmMainfrm.h"
#include "support/Fifo.h"
#include "support/Files.h"
#include "support/PracticePrint.h"
#include "support/WindowsText.h"

using platform::ScriptedDialogs;
using practice::Layout;
using practice::PracticeBuilder;
using testsupport::ReadFileIfPresent;
using testsupport::Upper;
using testsupport::WriteFile;

namespace {

const std::string kCaption = "VorlLink QV Version: ";  // the test program carries no version note

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// Runs the message loop over what is queued so far: 0 when start-up or "E&xit" told the
// program to end, 1 when nothing did. The loop goes through everything posted before it stops,
// so the check is posted from a posted call: it runs only on a second turn, which a loop told
// to end does not take.
int TurnOfTheLoop()
{
    QObject sentinel;  // its queued calls are dropped with it
    QMetaObject::invokeMethod(
        &sentinel,
        [&sentinel] {
            QMetaObject::invokeMethod(&sentinel, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return QCoreApplication::exec();
}

// The settings file's content as the store writes it.
std::string SettingsFile(const std::string& location, const std::string& payer, const std::string& unique,
                         int index, bool legacy)
{
    return "[TfrmQVMain]\r\nedtLocation.Text=" + location + "\r\nedtPayerID.Text=" + payer +
           "\r\nedtUniqueID.Text=" + unique + "\r\nrbMod25.ItemIndex=" + std::to_string(index) +
           "\r\nchLegacy.Checked=" + (legacy ? "True" : "False") + "\r\n";
}

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        if (const char* previous = std::getenv("CORVANE_REGISTRY"))
            m_previousRegistry = previous;
        setenv("CORVANE_REGISTRY", RegistryFile().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_previousRegistry)
            setenv("CORVANE_REGISTRY", m_previousRegistry->c_str(), 1);
        else
            unsetenv("CORVANE_REGISTRY");
    }

    std::string Root() const { return m_root.path().toStdString(); }
    std::string RegistryFile() const { return Root() + "/registry.reg"; }

    // A practice in <root>/<name> (lower case) whose referring-provider table holds one row.
    std::string MakePractice(const std::string& name, Layout layout)
    {
        const std::string folder = Root() + "/" + name;
        PracticeBuilder builder(folder, layout);
        builder.Insert("MWRPH", {{"Code", "R1"}, {"Last Name", "Lamb"}, {"First Name", "Ada"}, {"UPIN", "U1"}});
        return folder;
    }

    void SetCurrentPractice(const std::string& text)
    {
        platform::Registry registry("Software");
        registry.CreateKey("Medisoft");
        registry.WriteString("Medisoft", "Current Practice", text);
    }

    std::unique_ptr<TfrmQVMain> MakeWindow(const QStringList& arguments)
    {
        MainWindowServices services;
        services.dialogs = &m_dialogs;
        services.arguments = arguments;
        return std::make_unique<TfrmQVMain>(std::move(services));
    }

    std::unique_ptr<TfrmQVMain> Start(const QStringList& arguments)
    {
        auto window = MakeWindow(arguments);
        window->show();
        return window;
    }

    // The referring provider's name read through the window's own connection.
    static std::string ReadThroughConnection(TfrmQVMain& window)
    {
        platform::Query& query = *window.ui()->qrySup;
        query.SetParamText("cod", "R1");
        query.Open();
        const std::string name = query.FieldByName("Last Name").AsString();
        query.Close();
        return name;
    }

    QTemporaryDir m_root;
    ScriptedDialogs m_dialogs;
    std::optional<std::string> m_previousRegistry;
};

// --- The practice folder --------------------------------------------------------------------

class FolderFromArgument : public StartUpTest, public ::testing::WithParamInterface<Layout> {};

// The second argument names a lower-case folder in other letters: the folder text is that
// argument upper-cased with a backslash added, and every file is found in the real folder.
TEST_P(FolderFromArgument, IsUpperCasedAndReachesTheRealFolder)
{
    const Layout layout = GetParam();
    const std::string folder = MakePractice("practice", layout);
    WriteFile(folder + "/VADSetup.xml", "<old/>");
    SetCurrentPractice(Root() + "/elsewhere\\");  // not used when the argument is there
    const std::string argument = Root() + "/PracTice";
    const std::string folderText = Upper(argument) + "\\";

    auto window = Start({"corvaneqv", "first", QString::fromStdString(argument)});

    EXPECT_EQ(window->windowTitle().toStdString(), kCaption);
    EXPECT_EQ(window->cnnDatapath().Path(),
              layout == Layout::Dictionary ? folderText + "\\MWDDF.ADD" : folderText);
    EXPECT_EQ(ReadThroughConnection(*window), "Lamb");
    EXPECT_EQ(window->CompState->IniFileName(), folderText + "VADSetup.ini");
    EXPECT_TRUE(window->CompState->Active());
    EXPECT_FALSE(Exists(folder + "/VADSetup.xml"));
    EXPECT_TRUE(m_dialogs.shown().empty());
    EXPECT_EQ(TurnOfTheLoop(), 1);

    window->ui()->edtPayerID->setText("P1");
    window->close();
    EXPECT_EQ(TurnOfTheLoop(), 0);
    EXPECT_EQ(ReadFileIfPresent(folder + "/VADSetup.ini"), SettingsFile("", "P1", "", 0, false));
}

INSTANTIATE_TEST_SUITE_P(Layouts, FolderFromArgument, ::testing::Values(Layout::Dictionary, Layout::FreeTables));

// With fewer than two arguments the registry's folder is used as stored; without a trailing
// backslash the settings files are joined to the folder's last name and lie beside it, while
// the dictionary is still found inside.
struct RegistryCase {
    const char* name;
    QStringList arguments;
    bool trailingBackslash;
};

std::ostream& operator<<(std::ostream& os, const RegistryCase& c) { return os << c.name; }

class FolderFromRegistry : public StartUpTest, public ::testing::WithParamInterface<RegistryCase> {};

TEST_P(FolderFromRegistry, IsUsedAsStored)
{
    const RegistryCase& c = GetParam();
    const std::string folder = MakePractice("practice", Layout::Dictionary);
    const std::string folderText = folder + (c.trailingBackslash ? "\\" : "");
    SetCurrentPractice(folderText);
    // Where the settings files go, and where they must not.
    const std::string settings = c.trailingBackslash ? folder + "/VADSetup.ini" : folder + "VADSetup.ini";
    const std::string old = c.trailingBackslash ? folder + "/VADSetup.xml" : folder + "VADSetup.xml";
    const std::string otherOld = c.trailingBackslash ? folder + "VADSetup.xml" : folder + "/VADSetup.xml";
    WriteFile(old, "<old/>");
    WriteFile(otherOld, "<kept/>");
    WriteFile(settings, SettingsFile("LOC", "PAY", "UNI", 1, true));

    auto window = Start(c.arguments);

    EXPECT_EQ(window->cnnDatapath().Path(), folderText + "\\MWDDF.ADD");
    EXPECT_EQ(ReadThroughConnection(*window), "Lamb");
    EXPECT_EQ(window->CompState->IniFileName(), folderText + "VADSetup.ini");
    EXPECT_EQ(window->ui()->edtPayerID->text(), "PAY");
    EXPECT_EQ(window->ui()->edtLocation->text(), "LOC");
    EXPECT_EQ(window->ui()->edtUniqueID->text(), "UNI");
    EXPECT_EQ(window->ui()->rbMod25->ItemIndex(), 1);
    EXPECT_TRUE(window->ui()->chLegacy->isChecked());
    EXPECT_FALSE(Exists(old));
    EXPECT_TRUE(Exists(otherOld));

    window->ui()->edtUniqueID->setText("NEW");
    window.reset();  // destroyed without closing: saved now
    EXPECT_EQ(ReadFileIfPresent(settings), SettingsFile("LOC", "PAY", "NEW", 1, true));
    EXPECT_TRUE(m_dialogs.shown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderFromRegistry,
    ::testing::Values(RegistryCase{"ProgramOnlyWithBackslash", {"corvaneqv"}, true},
                      RegistryCase{"OneArgumentWithBackslash", {"corvaneqv", "/somewhere/else"}, true},
                      RegistryCase{"ProgramOnlyWithoutBackslash", {"corvaneqv"}, false},
                      RegistryCase{"OneArgumentWithoutBackslash", {"corvaneqv", "/somewhere/else"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty folder text (no registry file, or an empty value) ends the program after the message.
// The names formed from it would be relative ones, so the settings files are put in the current
// folder: none of them may be read, written or deleted.
// Two practice folders whose names differ only in case: the upper-cased folder text could mean
// either, so start-up names both and uses neither: no connection, no settings read or written.
TEST_F(StartUpTest, TwinFoldersAreNamedAndNeitherIsUsed)
{
    const std::string right = MakePractice("twins/clinic", Layout::Dictionary);
    const std::string other = MakePractice("twins/CLINIC", Layout::Dictionary);
    const std::string stored = SettingsFile("LOC", "OTHER", "", 1, true);
    WriteFile(other + "/VADSetup.ini", stored);

    auto window = Start({"corvaneqv", "x", QString::fromStdString(right)});
    TurnOfTheLoop();
    const std::string folderText = Upper(right) + "\\";
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.shown()[0].kind, ScriptedDialogs::Kind::Error);
    EXPECT_EQ(m_dialogs.shown()[0].text, "The path " + folderText + "\\MWDDF.ADD is ambiguous: it matches " +
                                             other + ", " + right + ", whose names differ only in case");
    EXPECT_EQ(window->ui()->edtPayerID->text().toStdString(), "");
    EXPECT_FALSE(window->CompState->Active());
    EXPECT_EQ(window->cnnDatapath().Path(), "");

    window->ui()->edtPayerID->setText("TYPED");
    window->close();
    window.reset();
    EXPECT_EQ(ReadFileIfPresent(other + "/VADSetup.ini"), stored);
    EXPECT_FALSE(Exists(right + "/VADSetup.ini"));
}

class BlankFolder : public StartUpTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BlankFolder, ShowsTheMessageAndEndsTheProgramTouchingNothing)
{
    const bool registryHasEmptyValue = GetParam();
    if (registryHasEmptyValue)
        SetCurrentPractice("");
    const std::string current = Root() + "/current";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(current)));
    const std::string stored = SettingsFile("LOC", "FROMFILE", "", 1, true);
    WriteFile(current + "/VADSetup.ini", stored);
    WriteFile(current + "/VADSetup.xml", "<old/>");
    const QString previousFolder = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(current)));

    auto window = Start({"corvaneqv", "one argument only"});
    const int loop = TurnOfTheLoop();
    const std::string payer = window->ui()->edtPayerID->text().toStdString();
    const bool active = window->CompState->Active();
    const bool restored = window->CompState->Restored();
    window->ui()->edtPayerID->setText("TYPED");
    window.reset();
    QDir::setCurrent(previousFolder);

    EXPECT_EQ(loop, 0);
    ASSERT_EQ(m_dialogs.shown().size(), 1u);
    EXPECT_EQ(m_dialogs.shown()[0].kind, ScriptedDialogs::Kind::Message);
    EXPECT_EQ(m_dialogs.shown()[0].text, "Datapath was blank.");
    EXPECT_EQ(payer, "");
    EXPECT_FALSE(active);
    EXPECT_FALSE(restored);
    EXPECT_EQ(ReadFileIfPresent(current + "/VADSetup.ini"), stored);
    EXPECT_EQ(ReadFileIfPresent(current + "/VADSetup.xml"), "<old/>");
    EXPECT_EQ(QDir(QString::fromStdString(current)).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"VADSetup.ini", "VADSetup.xml"}));
}

TEST_P(BlankFolder, SetsTheCaptionFirst)
{
    if (GetParam())
        SetCurrentPractice("");
    auto window = Start({"corvaneqv"});
    EXPECT_EQ(window->windowTitle().toStdString(), kCaption);
    EXPECT_EQ(window->cnnDatapath().Path(), "");
    EXPECT_EQ(TurnOfTheLoop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Registry, BlankFolder, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "EmptyValue" : "NoRegistryFile"; });

// --- The entries kept in the settings file ---------------------------------------------------

TEST_F(StartUpTest, EntriesComeBackTrimmedInTheNextRun)
{
    const std::string folder = MakePractice("practice", Layout::FreeTables);
    const QStringList arguments{"corvaneqv", "x", QString::fromStdString(folder)};

    auto first = MakeWindow(arguments);
    first->ui()->edtPayerID->setText("typed before the showing");
    first->show();
    // A first run without a settings file: empty boxes, option 0, the legacy box not ticked.
    EXPECT_EQ(first->ui()->edtPayerID->text(), "");
    EXPECT_EQ(first->ui()->edtLocation->text(), "");
    EXPECT_EQ(first->ui()->edtUniqueID->text(), "");
    EXPECT_EQ(first->ui()->rbMod25->ItemIndex(), 0);
    EXPECT_FALSE(first->ui()->chLegacy->isChecked());
    EXPECT_FALSE(Exists(folder + "/VADSetup.ini"));

    first->ui()->edtPayerID->setText("  PAYER 1  ");
    first->ui()->edtLocation->setText("\tMain St ");
    first->ui()->edtUniqueID->setText(" ");
    first->ui()->rbMod25->SetItemIndex(1);
    first->ui()->chLegacy->setChecked(true);
    first->close();
    EXPECT_EQ(TurnOfTheLoop(), 0);
    first.reset();
    EXPECT_EQ(ReadFileIfPresent(folder + "/VADSetup.ini"), SettingsFile("Main St", "PAYER 1", "", 1, true));

    auto second = Start(arguments);
    EXPECT_EQ(second->ui()->edtPayerID->text(), "PAYER 1");
    EXPECT_EQ(second->ui()->edtLocation->text(), "Main St");
    EXPECT_EQ(second->ui()->edtUniqueID->text(), "");
    EXPECT_EQ(second->ui()->rbMod25->ItemIndex(), 1);
    EXPECT_TRUE(second->ui()->chLegacy->isChecked());
    EXPECT_TRUE(m_dialogs.shown().empty());
}

struct StoredChoice {
    const char* index;
    const char* legacy;
    bool tickedBefore;  // the legacy box as the window had it before start-up
    int expectedIndex;
    bool expectedTicked;
};

std::ostream& operator<<(std::ostream& os, const StoredChoice& c)
{
    return os << "index \"" << c.index << "\", legacy \"" << c.legacy << "\", ticked before " << c.tickedBefore;
}

class StoredChoices : public StartUpTest, public ::testing::WithParamInterface<StoredChoice> {};

TEST_P(StoredChoices, AreReadBackAsTheWindowTakesThem)
{
    const StoredChoice& c = GetParam();
    const std::string folder = MakePractice("practice", Layout::Dictionary);
    WriteFile(folder + "/VADSetup.ini", std::string("[TfrmQVMain]\r\nrbMod25.ItemIndex=") + c.index +
                                            "\r\nchLegacy.Checked=" + c.legacy + "\r\n");

    auto window = MakeWindow({"corvaneqv", "x", QString::fromStdString(folder)});
    window->ui()->chLegacy->setChecked(c.tickedBefore);
    window->show();

    EXPECT_EQ(window->ui()->rbMod25->ItemIndex(), c.expectedIndex);
    EXPECT_EQ(window->ui()->chLegacy->isChecked(), c.expectedTicked);
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoredChoices,
    ::testing::Values(StoredChoice{"7", "TRUE", false, 1, true},    // above 1 keeps to 1
                      StoredChoice{"-4", "yes", false, 0, false},   // below -1: no option, then option 0
                      StoredChoice{"-1", "yes", true, 0, true},     // "yes" leaves the box as it was
                      StoredChoice{"abc", "fAlSe", true, 0, false}, // not a number counts as 0
                      StoredChoice{"1x", "1", false, 0, false},
                      StoredChoice{"  1  ", "  true  ", false, 1, true},
                      StoredChoice{"", "", true, 0, true}));

// Nothing in restoring a settings file raises: a settings file that is a folder reads as empty,
// so start-up goes on with the store armed and the folder left alone; only the save fails.
// The write failures are reported with the file's name, on closing and again on destroy, or
// once on destroy after "E&xit"; the window closes all the same.
struct FailedWriteCase {
    const char* name;
    bool closeFirst;
    int expectedErrors;
};

std::ostream& operator<<(std::ostream& os, const FailedWriteCase& c) { return os << c.name; }

class FailedWrite : public StartUpTest, public ::testing::WithParamInterface<FailedWriteCase> {};

TEST_P(FailedWrite, ShowsUnableToWriteToTheFile)
{
    const FailedWriteCase& c = GetParam();
    const std::string folder = MakePractice("practice", Layout::Dictionary);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/VADSetup.ini")));
    const std::string argument = folder + "\\";

    auto window = Start({"corvaneqv", "x", QString::fromStdString(argument)});
    EXPECT_TRUE(window->CompState->Active());
    EXPECT_TRUE(m_dialogs.shown().empty());
    if (c.closeFirst) {
        EXPECT_TRUE(window->close());
        EXPECT_FALSE(window->isVisible());
    } else {
        window->ui()->Button2->click();
    }
    EXPECT_EQ(TurnOfTheLoop(), 0);
    window.reset();

    const std::string message = "Unable to write to " + Upper(argument) + "VADSetup.ini";
    EXPECT_EQ(m_dialogs.Texts(ScriptedDialogs::Kind::Error), std::vector<std::string>(c.expectedErrors, message));
    EXPECT_EQ(m_dialogs.shown().size(), static_cast<size_t>(c.expectedErrors));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder + "/VADSetup.ini")).isDir());
}

INSTANTIATE_TEST_SUITE_P(Ends, FailedWrite,
                         ::testing::Values(FailedWriteCase{"Closing", true, 2}, FailedWriteCase{"Exit", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A settings file that is a pipe: start-up goes on at once with the entries as they were and
// leaves the pipe where it is, as it does with a folder; only the save fails.
TEST_F(StartUpTest, ASettingsPipeIsNeverWaitedOnAndLeftAlone)
{
    const std::string folder = MakePractice("practice", Layout::Dictionary);
    testsupport::Fifo pipe(folder + "/VADSetup.ini");
    ASSERT_TRUE(pipe.Made());
    const std::string argument = folder + "\\";

    auto window = Start({"corvaneqv", "x", QString::fromStdString(argument)});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->CompState->Active());
    EXPECT_EQ(window->ui()->edtPayerID->text(), "");
    EXPECT_EQ(window->ui()->rbMod25->ItemIndex(), 0);
    EXPECT_TRUE(m_dialogs.shown().empty());

    EXPECT_TRUE(window->close());
    EXPECT_EQ(TurnOfTheLoop(), 0);
    window.reset();
    const std::string message = "Unable to write to " + Upper(argument) + "VADSetup.ini";
    EXPECT_EQ(m_dialogs.Texts(ScriptedDialogs::Kind::Error), std::vector<std::string>(2, message));
    EXPECT_FALSE(pipe.Waited());
    EXPECT_TRUE(pipe.StillThere());
}

// --- The end of the program ------------------------------------------------------------------

class ProgramEnd : public StartUpTest {
protected:
    void SetUp() override
    {
        StartUpTest::SetUp();
        m_folder = MakePractice("practice", Layout::Dictionary);
        MainWindowServices services;
        services.dialogs = &m_dialogs;
        services.printing = &m_printing;
        services.arguments = {"corvaneqv", "x", QString::fromStdString(m_folder)};
        m_program = std::make_unique<CorvaneApplication>(std::move(services));
    }

    std::string SettingsPath() const { return m_folder + "/VADSetup.ini"; }

    std::string m_folder;
    platform::ScriptedPrintService m_printing{QDir::temp().filePath("start_up_unused.pdf")};
    std::unique_ptr<CorvaneApplication> m_program;
};

TEST_F(ProgramEnd, ExitEndsTheProgramWithoutClosingAndSavesOnceAtTheEnd)
{
    TfrmQVMain& window = m_program->frmQVMain();
    window.show();
    window.ui()->edtPayerID->setText("EXIT");

    window.ui()->Button2->click();
    EXPECT_EQ(TurnOfTheLoop(), 0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(Exists(SettingsPath()));

    m_program.reset();
    EXPECT_EQ(ReadFileIfPresent(SettingsPath()), SettingsFile("", "EXIT", "", 0, false));
    EXPECT_TRUE(m_dialogs.shown().empty());
}

// Closing ends the program even with another window showing.
TEST_F(ProgramEnd, ClosingSavesOnceAndNotAgainWhenDestroyed)
{
    TfrmQVMain& window = m_program->frmQVMain();
    window.show();
    m_program->frmProgress().show();
    window.ui()->edtPayerID->setText("CLOSED");

    EXPECT_TRUE(window.close());
    EXPECT_EQ(ReadFileIfPresent(SettingsPath()), SettingsFile("", "CLOSED", "", 0, false));
    EXPECT_EQ(TurnOfTheLoop(), 0);

    window.ui()->edtPayerID->setText("AFTER");
    ASSERT_TRUE(QFile::remove(QString::fromStdString(SettingsPath())));
    m_program.reset();
    EXPECT_FALSE(Exists(SettingsPath()));
}

TEST_F(ProgramEnd, TheWindowsAreCreatedHidden)
{
    EXPECT_FALSE(m_program->frmQVMain().isVisible());
    EXPECT_FALSE(m_program->frmOutput().isVisible());
    EXPECT_FALSE(m_program->frmScrubberOrder().isVisible());
    EXPECT_FALSE(m_program->frmAbout().isVisible());
    EXPECT_FALSE(m_program->frmProgress().isVisible());
    EXPECT_FALSE(m_program->frmQVMain().CompState->Active());
    // Nothing is saved for a main window that was never shown.
    m_program.reset();
    EXPECT_FALSE(Exists(SettingsPath()));
}

// --- The main window's layout ----------------------------------------------------------------

TEST_F(StartUpTest, ControlsStandWhereTheLayoutPutsThem)
{
    const std::string folder = MakePractice("practice", Layout::Dictionary);
    auto window = Start({"corvaneqv", "x", QString::fromStdString(folder)});
    const Ui::TfrmQVMain& ui = *window->ui();

    struct Placed {
        QWidget* widget;
        QRect geometry;  // an empty size: a label sized to its text
        QString caption;
    };
    const std::vector<Placed> placed = {
        {ui.Label2, QRect(8, 8, 0, 0), "Payer ID"},
        {ui.edtPayerID, QRect(120, 8, 121, 21), ""},
        {ui.Label3, QRect(8, 32, 0, 0), "Location"},
        {ui.edtLocation, QRect(120, 32, 121, 21), ""},
        {ui.Label4, QRect(8, 56, 0, 0), "Unique ID (Optional)"},
        {ui.edtUniqueID, QRect(120, 56, 121, 21), ""},
        {ui.rbMod25, QRect(8, 88, 289, 65), "Modifier 25 Options"},
        {ui.lblResult, QRect(8, 160, 0, 0), "Result"},
        {ui.chLegacy, QRect(8, 176, 145, 17), "Legacy VuvurudidaveDA"},
        {ui.Button1, QRect(384, 8, 107, 25), "&Scrub Claims"},
        {ui.Button4, QRect(384, 40, 105, 25), "&About"},
        {ui.Button3, QRect(384, 104, 107, 25), "&Order Vozivivurad"},
        {ui.Button2, QRect(384, 136, 107, 25), "E&xit"},
        {ui.mmoError, QRect(8, 256, 545, 121), ""},
    };
    for (const Placed& p : placed) {
        SCOPED_TRACE(p.widget->objectName().toStdString());
        EXPECT_EQ(p.widget->pos(), p.geometry.topLeft());
        if (!p.geometry.isEmpty())
            EXPECT_EQ(p.widget->size(), p.geometry.size());
        else
            EXPECT_EQ(p.widget->size(), p.widget->sizeHint());
        QString caption;
        if (auto* label = qobject_cast<QLabel*>(p.widget))
            caption = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(p.widget))
            caption = button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(p.widget))
            caption = group->title();
        EXPECT_EQ(caption, p.caption);
    }
    EXPECT_EQ(ui.rbMod25->Items(), (QStringList{"Process All Procedures", "Process Procedures 10000-69999 Only"}));
    EXPECT_EQ(ui.mmoError->lineWrapMode(), QTextEdit::NoWrap);

    // Fixed in size; the last visible control shows, the Error list lies below the shown area.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_LE(ui.chLegacy->geometry().bottom(), window->height());
    EXPECT_GT(ui.mmoError->y(), window->height());
    // No default button.
    for (QPushButton* button : {ui.Button1, ui.Button2, ui.Button3, ui.Button4}) {
        EXPECT_FALSE(button->isDefault());
        EXPECT_FALSE(button->autoDefault());
    }
}

// Where the keyboard focus goes when the key is pressed on the control that has it.
QWidget* AfterKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(QApplication::focusWidget(), &release);
    return QApplication::focusWidget();
}

std::string NameOf(const QWidget* widget) { return widget ? widget->objectName().toStdString() : "(none)"; }

// Tab stops at Button1, Button2, Button3, Button4, the radio group (once, at its selected item),
// the three boxes and the legacy box, then starts again at Button1; Shift+Tab runs back. The
// Error list and the statement memos below the shown area take no focus. The window starts
// with Button1 taking the focus.
TEST_F(StartUpTest, TabCyclesThroughTheNineStops)
{
    const std::string folder = MakePractice("practice", Layout::Dictionary);
    auto window = Start({"corvaneqv", "x", QString::fromStdString(folder)});
    const Ui::TfrmQVMain& ui = *window->ui();
    window->activateWindow();
    QCoreApplication::processEvents();
    ASSERT_EQ(NameOf(QApplication::focusWidget()), NameOf(ui.Button1));

    for (const int selected : {0, 1}) {
        SCOPED_TRACE(selected);
        ui.rbMod25->SetItemIndex(selected);
        const std::vector<QWidget*> stops = {ui.Button1, ui.Button2, ui.Button3, ui.Button4,
                                             ui.rbMod25->Button(selected), ui.edtPayerID, ui.edtLocation,
                                             ui.edtUniqueID, ui.chLegacy};
        ui.Button1->setFocus(Qt::TabFocusReason);
        for (size_t i = 1; i <= stops.size(); ++i)
            EXPECT_EQ(NameOf(AfterKey(Qt::Key_Tab)), NameOf(stops[i % stops.size()])) << "Tab number " << i;
        for (size_t i = stops.size(); i > 0; --i)
            EXPECT_EQ(NameOf(AfterKey(Qt::Key_Backtab, Qt::ShiftModifier)), NameOf(stops[i - 1]))
                << "Shift+Tab to stop " << i - 1;
    }
    for (QWidget* hidden : std::initializer_list<QWidget*>{ui.mmoError, ui.mmoPrac, ui.mmoProv, ui.mmoPat,
                                                           ui.mmoDetail})
        EXPECT_EQ(hidden->focusPolicy(), Qt::NoFocus) << NameOf(hidden);
}

}  // namespace
