// Whole files on native paths: what is read and what is refused.
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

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

}  // namespace
