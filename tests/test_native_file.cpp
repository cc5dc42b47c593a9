// Whole files on native paths: what is read and what is refused, and how a file is replaced.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "Error.h"
#include "NativeFile.h"
#include "Paths.h"
#include "support/Fifo.h"
#include "support/Files.h"
#include "support/WindowsText.h"

using platform::NativeFileRead;
using testsupport::Backslashed;

namespace {

class NativeFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::string PathOf(const std::string& name) const { return m_dir.path().toStdString() + "/" + name; }

    QTemporaryDir m_dir;
};

// A pipe nobody writes to, or a device, in place of a report or settings file: refused at once
// with a reason, never waited on or read.
TEST_F(NativeFileTest, WhatIsNoRegularFileIsRefusedWithoutWaitingOnIt)
{
    testsupport::Fifo pipe(PathOf("report.txt"));
    ASSERT_TRUE(pipe.Made());
    for (const std::string& path : {pipe.Path(), std::string("/dev/null")}) {
        const NativeFileRead read = platform::ReadNativeFile(path);
        EXPECT_EQ(read.failure, NativeFileRead::Failure::NotRegular) << path;
        EXPECT_EQ(read.content, "") << path;

        const std::string windowsPath = Backslashed(path);
        try {
            platform::ReadWholeFile(windowsPath);
            ADD_FAILURE() << "no error for " << path;
        } catch (const platform::Error& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot open file " + windowsPath + ": it is not a regular file");
        }
    }
    EXPECT_FALSE(pipe.Waited());
    EXPECT_TRUE(pipe.StillThere());
}

TEST_F(NativeFileTest, FilesFoldersAndMissingFilesReadAsBefore)
{
    testsupport::WriteFile(PathOf("report.txt"), "line\r\n");
    EXPECT_EQ(platform::ReadNativeFile(PathOf("report.txt")).content, "line\r\n");

    const NativeFileRead folder = platform::ReadNativeFile(m_dir.path().toStdString());
    EXPECT_EQ(folder.failure, NativeFileRead::Failure::Open);
    EXPECT_EQ(folder.error, EISDIR);

    const NativeFileRead missing = platform::ReadNativeFile(PathOf("missing.txt"));
    EXPECT_EQ(missing.failure, NativeFileRead::Failure::Open);
    EXPECT_EQ(missing.error, ENOENT);
}

// Replacing a file first removes the temporary files that killed replacements of the same file
// left in its folder: its own names only, and none that a replacement still going on holds.
TEST_F(NativeFileTest, ReplacingRemovesTheTemporaryFilesKilledReplacementsLeft)
{
    const std::string left[] = {".VADSetup.ini.tmp4242-0", ".VADSetup.ini.tmp1-17"};
    const std::string kept[] = {
        ".VADSetup.ini.tmp4243-1",      // held: its replacement is still going on
        ".Other.ini.tmp4242-0",         // another file's
        "VADSetup.ini.tmp4242-0",       // not one of our names
        ".VADSetup.ini.tmp4242-",
        ".VADSetup.ini.tmpx-1",
        ".VADSetup.ini.tmp4242-0.bak",
        ".vadsetup.ini.tmp4242-0",
    };
    for (const std::string& name : left)
        testsupport::WriteFile(PathOf(name), "half");
    for (const std::string& name : kept)
        testsupport::WriteFile(PathOf(name), "half");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("sub"));
    testsupport::WriteFile(PathOf("sub/.VADSetup.ini.tmp4242-0"), "half");  // another folder's
    const int held = ::open(PathOf(kept[0]).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    testsupport::WriteFile(PathOf("VADSetup.ini"), "old");
    EXPECT_TRUE(platform::ReplaceFileAtomically(PathOf("VADSetup.ini"), "new", 0644, platform::KeepMode::Required));
    ::close(held);

    EXPECT_EQ(testsupport::ReadFile(PathOf("VADSetup.ini")), "new");
    for (const std::string& name : left)
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(PathOf(name)))) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(testsupport::ReadFile(PathOf(name)), "half") << name;
    EXPECT_EQ(testsupport::ReadFile(PathOf("sub/.VADSetup.ini.tmp4242-0")), "half");
}

}  // namespace
