// The component-state store on a small window named like the main window, with a real INI file.
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ComponentState.h"
#include "Error.h"
#include "RadioGroup.h"
#include "support/Files.h"
#include "support/PermissionsBind.h"

using platform::ComponentState;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Each entry is a component name, a dot and a property name. A new section gets its keys in this
// order.
const std::vector<std::string> kStoredLines = {"edtLocation.Text", "edtPayerID.Text", "edtUniqueID.Text",
                                               "rbMod25.ItemIndex", "chLegacy.Checked"};

// The main window's stored controls, laid out inside a plain widget the way a form holds them.
struct Window {
    Window()
    {
        // The panel nests two edits one level down, so the restores and saves show that the store
        // searches the whole widget tree, not only direct children.
        auto* panel = new QWidget(&form);  // the store finds components below the top level too
        location = new QLineEdit(panel);
        location->setObjectName("edtLocation");
        payer = new QLineEdit(panel);
        payer->setObjectName("edtPayerID");
        unique = new QLineEdit(&form);
        unique->setObjectName("edtUniqueID");
        mod25 = new platform::RadioGroup(&form);
        mod25->setObjectName("rbMod25");
        // Two items make the valid index range -1 to 1, which the clamping cases rely on.
        mod25->SetItems({"Process All Procedures", "Process Procedures 10000-69999 Only"});
        mod25->SetItemIndex(0);
        legacy = new QCheckBox(&form);
        legacy->setObjectName("chLegacy");
    }

    QWidget form;
    QLineEdit* location;
    QLineEdit* payer;
    QLineEdit* unique;
    platform::RadioGroup* mod25;
    QCheckBox* legacy;
};

class ComponentStateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::string IniPath() const { return m_dir.path().toStdString() + "/VADSetup.ini"; }

    // The section and entry list match the main window's. The file name is a parameter so that one
    // test can point at a folder that does not exist.
    std::unique_ptr<ComponentState> StoreFor(Window& window, const std::string& fileName)
    {
        auto store = std::make_unique<ComponentState>(&window.form);
        store->SetSection("TfrmQVMain");
        store->SetStoredProperties(kStoredLines);
        store->SetIniFileName(fileName);
        return store;
    }
    std::unique_ptr<ComponentState> StoreFor(Window& window) { return StoreFor(window, IniPath()); }

    // Restores and arms, as start-up does.
    std::unique_ptr<ComponentState> ArmedStoreFor(Window& window)
    {
        auto store = StoreFor(window);
        store->RestoreState();
        store->SetActive(true);
        return store;
    }

    bool Exists() const { return QFileInfo::exists(QString::fromStdString(IniPath())); }

    QTemporaryDir m_dir;
};

TEST_F(ComponentStateTest, SectionStartsAsTheOwnersClassName)
{
    // Without SetSection the section is the owner's class name from Qt's meta-object, here
    // QWidget.
    QWidget owner;
    EXPECT_EQ(ComponentState(&owner).Section(), "QWidget");
}

TEST_F(ComponentStateTest, SaveWritesTheFiveKeysInOrderInTheirForms)
{
    Window window;
    auto store = ArmedStoreFor(window);
    window.location->setText(" \tLOC 7\t ");
    window.payer->setText("  P-100  ");
    window.unique->setText("");
    window.mod25->SetItemIndex(1);
    window.legacy->setChecked(true);

    // On save, blanks and tabs around the edit texts are cut, a new file uses CRLF line ends, the
    // index is written in decimal and the check box as True or False.
    store->SaveState();

    EXPECT_TRUE(store->Saved());
    EXPECT_EQ(ReadFile(IniPath()), "[TfrmQVMain]\r\n"
                                   "edtLocation.Text=LOC 7\r\n"
                                   "edtPayerID.Text=P-100\r\n"
                                   "edtUniqueID.Text=\r\n"
                                   "rbMod25.ItemIndex=1\r\n"
                                   "chLegacy.Checked=True\r\n");
}

TEST_F(ComponentStateTest, ExistingKeysAreReplacedWhereTheyStand)
{
    WriteFile(IniPath(), "[Other]\nx=1\n[TFRMQVMAIN]\nchLegacy.Checked=True\nedtPayerID.Text=OLD\nextra=kept\n");
    Window window;
    auto store = ArmedStoreFor(window);
    // Restoring also reads from a section whose name differs in case.
    EXPECT_EQ(window.payer->text(), "OLD");
    window.payer->setText("NEW");
    window.legacy->setChecked(false);

    store->SaveState();

    // The store matches the section ignoring case and keeps that spelling and the LF line ends. It
    // rewrites existing keys in their positions, keeps foreign keys and other sections, and
    // appends the missing keys after them in list order.
    EXPECT_EQ(ReadFile(IniPath()), "[Other]\nx=1\n[TFRMQVMAIN]\n"
                                   "chLegacy.Checked=False\n"
                                   "edtPayerID.Text=NEW\n"
                                   "extra=kept\n"
                                   "edtLocation.Text=\n"
                                   "edtUniqueID.Text=\n"
                                   "rbMod25.ItemIndex=0\n");
}

TEST_F(ComponentStateTest, EntriesComeBackInTheNextRun)
{
    {
        Window first;
        auto store = ArmedStoreFor(first);
        first.location->setText("  Main Street  ");
        first.payer->setText("PAYER");
        first.unique->setText("U 1");
        first.mod25->SetItemIndex(1);
        first.legacy->setChecked(true);
        // OnCloseQuery alone saves. The window and store then go out of scope before the second
        // run reads the file.
        store->OnCloseQuery();
    }
    Window second;
    auto store = StoreFor(second);
    store->RestoreState();
    EXPECT_TRUE(store->Restored());
    EXPECT_EQ(second.location->text(), "Main Street");
    EXPECT_EQ(second.payer->text(), "PAYER");
    EXPECT_EQ(second.unique->text(), "U 1");
    EXPECT_EQ(second.mod25->ItemIndex(), 1);
    EXPECT_TRUE(second.legacy->isChecked());
}

TEST_F(ComponentStateTest, WithoutAFileTheControlsKeepTheirValues)
{
    Window window;
    window.location->setText("kept");
    window.mod25->SetItemIndex(1);
    window.legacy->setChecked(true);
    auto store = StoreFor(window);
    // A missing file still counts as a successful restore, so the store may save afterwards.
    store->RestoreState();
    EXPECT_TRUE(store->Restored());
    EXPECT_EQ(window.location->text(), "kept");
    EXPECT_EQ(window.mod25->ItemIndex(), 1);
    EXPECT_TRUE(window.legacy->isChecked());
    EXPECT_FALSE(Exists());  // restoring writes nothing
}

struct IndexCase {
    const char* stored;
    int before;
    int after;
};

TEST_F(ComponentStateTest, StoredIndexIsADecimalKeptWithinTheOptions)
{
    // A stored index that is decimal text with an optional sign, after blanks and quotes are
    // stripped, is clamped into -1 to the last item, so 7 becomes 1 and -4 becomes -1. Anything
    // else leaves the previous index: hex, a fraction, a double sign, two numbers, empty text or a
    // value past the integer range.
    const IndexCase cases[] = {
        {"7", 0, 1},      {"-4", 0, -1},   {"1", 0, 1},      {" 0 ", 1, 0},  {"+1", 0, 1},
        {"yes", 1, 0},    {"", 1, 0},      {"1.0", 1, 0},    {"0x1", 1, 0},  {"99999999999", 1, 0},
        {"-1", 1, -1},    {"+-1", 1, 0},   {"\"1\"", 0, 1},  {"1 1", 1, 0},
    };
    for (const IndexCase& c : cases) {
        WriteFile(IniPath(), std::string("[TfrmQVMain]\nrbMod25.ItemIndex=") + c.stored + "\n");
        Window window;
        window.mod25->SetItemIndex(c.before);
        StoreFor(window)->RestoreState();
        EXPECT_EQ(window.mod25->ItemIndex(), c.after) << "stored \"" << c.stored << "\"";
    }
}

struct FlagCase {
    const char* stored;
    bool before;
    bool after;
};

TEST_F(ComponentStateTest, StoredFlagMatchesTrueOrFalseIgnoringCaseElseLeavesTheBox)
{
    // Only true or false, in any case and with surrounding blanks, change the box. Yes, 1, 0,
    // empty text and Truely leave it as it was.
    const FlagCase cases[] = {
        {"TRUE", false, true},  {"true", false, true},  {" True ", false, true}, {"False", true, false},
        {"fAlSe", true, false}, {"yes", false, false},  {"yes", true, true},     {"1", false, false},
        {"0", true, true},      {"", true, true},       {"Truely", false, false},
    };
    for (const FlagCase& c : cases) {
        WriteFile(IniPath(), std::string("[TfrmQVMain]\nchLegacy.Checked=") + c.stored + "\n");
        Window window;
        window.legacy->setChecked(c.before);
        StoreFor(window)->RestoreState();
        EXPECT_EQ(window.legacy->isChecked(), c.after) << "stored \"" << c.stored << "\" over " << c.before;
    }
}

TEST_F(ComponentStateTest, StoredTextsAreTrimmedAndCutToTheBuffer)
{
    const std::string longText(3000, 'L');
    // Texts lose surrounding blanks and tabs, then enclosing double quotes and the blanks inside
    // them, and are cut to 2047 characters, so the 3000-character value arrives shortened.
    WriteFile(IniPath(), "[TfrmQVMain]\r\n"
                         "edtLocation.Text=\t  spaced out \t\r\n"
                         "edtPayerID.Text=\" quoted \"\r\n"
                         "edtUniqueID.Text=" + longText + "\r\n");
    Window window;
    window.location->setText("old");
    StoreFor(window)->RestoreState();
    EXPECT_EQ(window.location->text(), "spaced out");
    EXPECT_EQ(window.payer->text(), "quoted");  // quotes go, then the blanks they held
    EXPECT_EQ(window.unique->text().toStdString(), std::string(2047, 'L'));
}

TEST_F(ComponentStateTest, LinesThatNameNothingArePassedOver)
{
    // Entries that name no component, have no dot, or name a property the store does not handle
    // are skipped. Property names match ignoring case, so edtPayerID.TEXT finds the edit.
    WriteFile(IniPath(), "[TfrmQVMain]\nedtNone.Text=x\nedtPayerID.NoSuch=x\nedtPayerID.TEXT=found\n"
                         "edtLocation.Font=x\n");
    Window window;
    auto store = StoreFor(window);
    store->SetStoredProperties({"edtNone.Text", "edtPayerID", "edtPayerID.NoSuch", "edtLocation.Font",
                                "edtPayerID.TEXT", "chLegacy.checked"});
    store->RestoreState();
    EXPECT_EQ(window.payer->text(), "found");

    store->SetActive(true);
    window.legacy->setChecked(true);
    // On save, skipped entries leave their lines untouched. chLegacy.checked is written with the
    // list's spelling and appended, because the file held no such key.
    store->SaveState();
    EXPECT_TRUE(store->Saved());
    EXPECT_EQ(ReadFile(IniPath()), "[TfrmQVMain]\nedtNone.Text=x\nedtPayerID.NoSuch=x\nedtPayerID.TEXT=found\n"
                                   "edtLocation.Font=x\nchLegacy.checked=True\n");
}

TEST_F(ComponentStateTest, NothingIsWrittenUnlessActiveAndRestored)
{
    Window window;
    // Neither close nor destroy writes before a restore, nor after a restore while the store is
    // inactive, and no file is created.
    auto store = StoreFor(window);
    store->SetActive(true);
    store->OnCloseQuery();  // active, but no restore yet
    store->OnDestroy();
    EXPECT_FALSE(Exists());

    store->SetActive(false);
    store->RestoreState();  // restored, but never armed
    store->OnCloseQuery();
    store->OnDestroy();
    EXPECT_FALSE(Exists());
    EXPECT_FALSE(store->Saved());
}

TEST_F(ComponentStateTest, CreateRestoresOnlyAnActiveStore)
{
    WriteFile(IniPath(), "[TfrmQVMain]\nedtPayerID.Text=FROMFILE\n");
    Window window;
    auto store = StoreFor(window);
    // An inactive store ignores OnCreate; after SetActive(true) the same call restores.
    store->OnCreate();
    EXPECT_FALSE(store->Restored());
    EXPECT_EQ(window.payer->text(), "");

    store->SetActive(true);
    store->OnCreate();
    EXPECT_TRUE(store->Restored());
    EXPECT_EQ(window.payer->text(), "FROMFILE");
}

TEST_F(ComponentStateTest, ClosingSavesOnceAndDestroyDoesNotSaveAgain)
{
    Window window;
    auto store = ArmedStoreFor(window);
    window.payer->setText("AT CLOSE");
    store->OnCloseQuery();
    const std::string atClose = ReadFile(IniPath());
    EXPECT_NE(atClose.find("edtPayerID.Text=AT CLOSE"), std::string::npos);

    // OnDestroy after a successful close-time save writes nothing, so later changes are not
    // stored.
    window.payer->setText("AFTER CLOSE");
    store->OnDestroy();
    EXPECT_EQ(ReadFile(IniPath()), atClose);
}

TEST_F(ComponentStateTest, DestroySavesWhenNothingWasSaved)
{
    Window window;
    auto store = ArmedStoreFor(window);
    window.payer->setText("AT EXIT");
    // With no earlier save, OnDestroy saves and sets Saved.
    store->OnDestroy();
    EXPECT_TRUE(store->Saved());
    EXPECT_NE(ReadFile(IniPath()).find("edtPayerID.Text=AT EXIT"), std::string::npos);
}

TEST_F(ComponentStateTest, ARestoreClearsTheSavedFlag)
{
    Window window;
    auto store = ArmedStoreFor(window);
    store->OnCloseQuery();
    ASSERT_TRUE(store->Saved());
    // RestoreState clears Saved, which lets the next OnDestroy write again.
    store->RestoreState();
    EXPECT_FALSE(store->Saved());
    window.payer->setText("AGAIN");
    store->OnDestroy();
    EXPECT_NE(ReadFile(IniPath()).find("edtPayerID.Text=AGAIN"), std::string::npos);
}

TEST_F(ComponentStateTest, ControlCharactersNeverReachTheFile)
{
    Window window;
    auto store = ArmedStoreFor(window);
    // Control characters, CR, LF and tab included, are dropped rather than replaced, and the rest
    // is trimmed. The text therefore stays one value and cannot start a new section or key in the
    // file.
    window.location->setText("\x01 Suite 4\r\n[Evil]\r\nchLegacy.Checked=True\t\x02");
    window.payer->setText("A\tB");
    store->SaveState();

    EXPECT_EQ(ReadFile(IniPath()), "[TfrmQVMain]\r\n"
                                   "edtLocation.Text=Suite 4[Evil]chLegacy.Checked=True\r\n"
                                   "edtPayerID.Text=AB\r\n"
                                   "edtUniqueID.Text=\r\n"
                                   "rbMod25.ItemIndex=0\r\n"
                                   "chLegacy.Checked=False\r\n");
    Window next;
    StoreFor(next)->RestoreState();
    EXPECT_EQ(next.location->text(), "Suite 4[Evil]chLegacy.Checked=True");
    EXPECT_FALSE(next.legacy->isChecked());
}

TEST_F(ComponentStateTest, AFailedWriteIsReportedWithTheFileNameAndTriedAgainOnDestroy)
{
    // The folder "gone" is never created, so every write fails.
    const std::string name = m_dir.path().toStdString() + "/gone/VADSetup.ini";
    Window window;
    auto store = StoreFor(window, name);
    store->RestoreState();
    store->SetActive(true);

    // Both events raise platform::Error naming the file. Saved stays false after the first
    // failure, so OnDestroy tries the save again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                store->OnCloseQuery();
            else
                store->OnDestroy();
            ADD_FAILURE() << "no error on attempt " << attempt;
        } catch (const platform::Error& error) {
            EXPECT_EQ(std::string(error.what()), "Unable to write to " + name);
        }
        EXPECT_FALSE(store->Saved());
    }
}

TEST_F(ComponentStateTest, AReadOnlyFolderGivesUnableToWrite)
{
    Window window;
    auto store = ArmedStoreFor(window);
    // The folder is made read-only after the restore, so only the save meets it.
    ASSERT_EQ(::chmod(m_dir.path().toLocal8Bit().constData(), 0555), 0);
    std::string message;
    try {
        testsupport::PermissionsBind asAnyUser;
        store->SaveState();
    } catch (const platform::Error& error) {
        message = error.what();
    }
    ::chmod(m_dir.path().toLocal8Bit().constData(), 0755);
    EXPECT_EQ(message, "Unable to write to " + IniPath());
    // No file appears, not even a partial one.
    EXPECT_FALSE(Exists());
}

// A save that cannot be written whole (the file size limit binds every user, so the second key
// does not fit while the first would): none of its keys are written, and the old file stays
// as it was.
TEST_F(ComponentStateTest, AFailedSaveLeavesTheOldFileWhole)
{
    const std::string before = "[TfrmQVMain]\r\nedtLocation.Text=old\r\n";
    WriteFile(IniPath(), before);
    Window window;
    auto store = ArmedStoreFor(window);
    window.location->setText("L");
    window.payer->setText(QString(200, 'P'));
    window.unique->setText("U");

    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that going past RLIMIT_FSIZE makes the write fail with an error
    // instead of ending the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        store->SaveState();
    } catch (const platform::Error& error) {
        message = error.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(message, "Unable to write to " + IniPath());
    EXPECT_FALSE(store->Saved());
    // The old content stays, and the listing shows no leftover file beside the INI file.
    EXPECT_EQ(ReadFile(IniPath()), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"VADSetup.ini"});
}

// Saves killed at random moments, over and over, each while it alternates between two sets of
// entries: every kill leaves one whole save, never keys of one beside keys of the other; and
// the next save removes whatever temporary files the killed ones left.
TEST_F(ComponentStateTest, AKilledSaveLeavesTheOldFileOrTheNewOneAndTheNextSaveClearsUp)
{
    Window first;
    Window second;
    // Two armed stores on the same file with different values give two distinct whole files to
    // compare against.
    auto firstStore = ArmedStoreFor(first);
    auto secondStore = ArmedStoreFor(second);
    first.location->setText("L1");
    first.payer->setText("P1");
    first.unique->setText("U1");
    second.location->setText("L2");
    second.payer->setText("P2");
    second.unique->setText("U2");
    second.mod25->SetItemIndex(1);
    second.legacy->setChecked(true);
    secondStore->SaveState();
    const std::string secondFile = ReadFile(IniPath());
    // firstStore saves last, so firstFile is what the file holds when the first child starts.
    firstStore->SaveState();
    const std::string firstFile = ReadFile(IniPath());
    ASSERT_NE(firstFile, secondFile);

    // A fixed seed makes the kill delays, up to 20 ms, the same in every run.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> delay(0, 20000);
    int mixed = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The forked child holds copies of both stores and saves them in turn until it is killed.
        // Catching any exception and calling _exit keeps the child from returning into the test
        // framework or running destructors of the parent's objects.
        if (child == 0) {
            try {
                for (;;) {
                    secondStore->SaveState();
                    firstStore->SaveState();
                }
            } catch (...) {
            }
            ::_exit(1);
        }
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WIFSIGNALED confirms that the kill ended the child, not an error that broke its loop.
        EXPECT_TRUE(WIFSIGNALED(status)) << "the saving process ended by itself";
        const std::string left = ReadFile(IniPath());
        // mixed counts every round whose file is neither whole save, and only the first such file
        // is printed.
        if (left != firstFile && left != secondFile && mixed++ == 0)
            ADD_FAILURE() << "a killed save left:\n" << left;
    }
    EXPECT_EQ(mixed, 0);

    // One more save in the parent must give the whole file and leave no temporary file from the
    // killed children, hidden or system files included.
    secondStore->SaveState();
    EXPECT_EQ(ReadFile(IniPath()), secondFile);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).join(' ').toStdString(),
              "VADSetup.ini");
}

}  // namespace
