// The build reads the practice as one consistent snapshot while the practice software writes
// beside it, and lets go of the practice as soon as it ends, also when it fails.
#include <QPlainTextEdit>
#include <functional>
#include <sqlite3.h>
#include <utility>

#include "ExtractFixture.h"

namespace {

using practice::Layout;

// The run date is asked for once the practice and provider queries are open and before the
// first claim is read: the moment the practice software writes in these tests.
class WritingClock : public platform::Clock {
public:
    QDate Today() const override
    {
        if (m_write)
            std::exchange(m_write, nullptr)();
        return QDate(2024, 6, 11);
    }
    void WriteAtNextCall(std::function<void()> write) { m_write = std::move(write); }

private:
    mutable std::function<void()> m_write;
};

// The practice software: a connection of its own to the file that holds a table, which does
// not wait for locks.
class PracticeSoftware {
public:
    PracticeSoftware(std::string folder, Layout layout) : m_folder(std::move(folder)), m_layout(layout) {}

    // Runs the statements in one write transaction; SQLite's result code.
    int Write(const std::string& table, const std::string& statements) const
    {
        sqlite3* handle = Open(table);
        const int rc = sqlite3_exec(handle, ("BEGIN IMMEDIATE;" + statements + ";COMMIT").c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
        return rc;
    }

    // Write-ahead logging, with which readers and a writer do not block each other.
    void UseWriteAheadLog() const
    {
        for (const std::string& file : practice::PracticeBuilder::FileNames(m_layout)) {
            sqlite3* handle = nullptr;
            sqlite3_open_v2((m_folder + "/" + file).c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
            EXPECT_EQ(sqlite3_exec(handle, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr), SQLITE_OK) << file;
            sqlite3_close(handle);
        }
    }

private:
    sqlite3* Open(const std::string& table) const
    {
        const std::string file = m_layout == Layout::Dictionary ? "MWDDF.ADD" : table + ".db";
        sqlite3* handle = nullptr;
        sqlite3_open_v2((m_folder + "/" + file).c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(handle, 0);
        return handle;
    }

    std::string m_folder;
    Layout m_layout;
};

class ExtractReadTest : public ExtractFixture, public ::testing::WithParamInterface<Layout> {
protected:
    // One provider with two claims of one patient.
    void SmallPractice()
    {
        practice::PracticeBuilder& p = Practice(GetParam());
        AddOneProviderBasics(p);
        AddClaim(p, 1, "P1", 1, "SMI00001", "MCARE");
        AddCharge(p, 1, 1, 10.10);
        AddCharge(p, 1, 1, 20.20);
        AddClaim(p, 2, "P1", 1, "SMI00001", "MCARE");
        AddCharge(p, 2, 1, 5.0);
        m_runClock = &m_writingClock;
        Open();
    }

    PracticeSoftware Software() const { return PracticeSoftware(PracticeFolder(), GetParam()); }

    // What the practice software does to the two claims: a charge more for the first, another
    // amount for the second, and a third claim.
    int WriteCharges() const
    {
        const PracticeSoftware software = Software();
        int rc = software.Write("MWTRN",
                                "Insert Into MWTRN (\"Claim Number\", \"Case Number\", \"Transaction Type\", "
                                "\"Insurance 1 Responsible\", \"Procedure Code\", \"Amount\") Values (1, 1, 'A', 1, '99213', 7.0);"
                                "Update MWTRN Set \"Amount\" = 99.0 Where \"Claim Number\" = 2");
        if (rc == SQLITE_OK)
            rc = software.Write("MWCLA",
                                "Insert Into MWCLA (\"Claim Number\", \"Chart Number\", \"Case Number\", \"Provider\", "
                                "\"Claim Status 1\", \"Insurance Carrier 1\") Values (3, 'SMI00001', 1, 'P1', '1', 'MCARE')");
        return rc;
    }

    // Takes claim 2 off hold and on again from outside: SQLite's result code of the update.
    int HoldClaimTwoFromOutside() const
    {
        return Software().Write("MWCLA", "Update MWCLA Set \"Claim Status 1\" = '0' Where \"Claim Number\" = 2;"
                                         "Update MWCLA Set \"Claim Status 1\" = '1' Where \"Claim Number\" = 2");
    }

    WritingClock m_writingClock;
};

TEST_P(ExtractReadTest, OneSnapshotWhileThePracticeSoftwareWrites)
{
    SmallPractice();
    Software().UseWriteAheadLog();
    const std::string before = Build();

    int written = -1;
    m_writingClock.WriteAtNextCall([&] { written = WriteCharges(); });
    const std::string during = Build();
    ASSERT_EQ(written, SQLITE_OK);
    // Claims, charges and totals as they stood when the build began.
    EXPECT_EQ(during, before);
    EXPECT_NE(before.find("BE:2,3,35.3\r\n"), std::string::npos) << before;

    // The next build sees everything that was written.
    const std::string after = Build();
    EXPECT_NE(after.find("PD:3,"), std::string::npos) << after;
    EXPECT_NE(after.find("BE:3,4,136.3\r\n"), std::string::npos) << after;
}

TEST_P(ExtractReadTest, ThePracticeIsHeldOnlyWhileTheBuildRuns)
{
    SmallPractice();
    int duringBuild = -1;
    m_writingClock.WriteAtNextCall([&] { duringBuild = HoldClaimTwoFromOutside(); });
    Build();
    // With a rollback journal the snapshot is a read lock: writers wait for the build's end.
    EXPECT_EQ(duringBuild, SQLITE_BUSY);
    EXPECT_FALSE(m_main->cnnDatapath().IsReading());
    EXPECT_EQ(HoldClaimTwoFromOutside(), SQLITE_OK);

    // A build that fails lets go as well.
    QString detail = m_main->ui()->mmoDetail->toPlainText();
    detail.replace(" trn.\"Units\",\n", "");
    m_main->ui()->mmoDetail->setPlainText(detail);
    EXPECT_THROW(Build(), platform::Error);
    EXPECT_FALSE(m_main->cnnDatapath().IsReading());
    EXPECT_EQ(HoldClaimTwoFromOutside(), SQLITE_OK);

    // Hold marking after it writes for good: another connection sees the claim on hold.
    const std::string report = m_dir.filePath("report.txt").toStdString();
    {
        platform::TextFile file;
        file.Rewrite(report);
        file.WriteLine("Missing modifier  Patient Name: Smith, John  Claim Number: 2");
        file.Close();
    }
    m_main->MarkHold(report);
    EXPECT_TRUE(m_dialogs.shown().empty());
    platform::Connection other;
    other.SetPath(m_main->cnnDatapath().Path());
    platform::Query status;
    status.SetConnection(&other);
    status.SetSQL({QStringLiteral("Select \"Claim Status 1\" From MWCLA Where \"Claim Number\" = 2")});
    status.Open();
    EXPECT_EQ(status.FieldByName("Claim Status 1").AsString(), "0");
}

INSTANTIATE_TEST_SUITE_P(Layouts, ExtractReadTest, ::testing::Values(Layout::Dictionary, Layout::FreeTables),
                         [](const auto& info) { return info.param == Layout::Dictionary ? "Dictionary" : "FreeTables"; });

}  // namespace
