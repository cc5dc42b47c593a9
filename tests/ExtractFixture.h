/*
 * Tests fill a practice through Practice() and the Add helpers, call Open() to commit it and
 * create the main window on its connection path, then call Build() to write the extract and read
 * it back. The Add helpers only insert rows; links between them (provider, carrier, chart and case
 * codes) must be kept by the test. State shared across calls includes the builder, the window and
 * m_entry, which numbers every charge the fixture adds. The clock and message interval are read
 * only when Open() runs.
 */
#pragma once
// A small real practice in a temporary folder, a main window with a fixed clock and scripted
// dialogs on it, and a build of the claim extract into a real file.
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "Dialogs.h"
#include "Error.h"
#include "Gauge.h"
#include "Paths.h"
#include "PracticeBuilder.h"
#include "frmMainfrm.h"
#include "frmProgressfrm.h"
#include "ui_frmMainfrm.h"

class ExtractFixture : public ::testing::Test {
protected:
    using Value = practice::Value;

    // A fatal failure here stops the test before its body runs.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Both paths lie inside the temporary folder and go away with it.
    std::string PracticeFolder() const { return m_dir.filePath("practice").toStdString(); }
    std::string ExtractPath() const { return m_dir.filePath("CLAIMS.TXT").toStdString(); }

    // A new, empty practice; closed (committed) by Open().
    practice::PracticeBuilder& Practice(practice::Layout layout = practice::Layout::Dictionary)
    {
        // Replaces any earlier builder of the fixture.
        m_practice = std::make_unique<practice::PracticeBuilder>(PracticeFolder(), layout);
        return *m_practice;
    }

    // The main window on the practice; `decimalSymbol` empty takes the regional settings'.
    TfrmQVMain& Open(const std::string& decimalSymbol = ".")
    {
        // m_connectionPath is used only when no builder was made. The builder's path is read
        // before Close() commits it.
        std::string path = m_connectionPath;
        if (m_practice) {
            path = m_practice->ConnectionPath();
            m_practice->Close();
        }
        // The services take the fixture's values as they are now. Changing m_runClock or
        // m_buildMessageInterval later does not reach this window.
        MainWindowServices services;
        services.dialogs = &m_dialogs;
        services.clock = m_runClock;
        services.decimalSymbol = decimalSymbol;
        services.buildMessageInterval = m_buildMessageInterval;
        m_main = std::make_unique<TfrmQVMain>(std::move(services));
        m_progress = std::make_unique<TfrmProgress>();
        SecondaryWindows windows;
        windows.frmProgress = m_progress.get();
        m_main->AttachWindows(windows);
        // The path is set after the secondary windows are attached.
        m_main->cnnDatapath().SetPath(path);
        return *m_main;
    }

    // One build as a scrub run frames it: the connection dropped, the file created, built and
    // closed (also after a failure, which is then raised again).
    std::string Build(bool NCMode = true)
    {
        // Needs Open() first. The connection is dropped before the extract file is created.
        m_main->cnnDatapath().Drop();
        platform::TextFile extract;
        extract.Rewrite(ExtractPath());
        try {
            // On failure the file is closed before the exception is raised again, so the test sees
            // the original error.
            m_main->BuildExtract(extract, NCMode);
        } catch (...) {
            extract.Close();
            throw;
        }
        extract.Close();
        // Reads the file back from disk, so the text is what was written before Close().
        return platform::ReadWholeFile(ExtractPath());
    }

    std::string FileText() const { return platform::ReadWholeFile(ExtractPath()); }

    // Lines joined with CR LF after each, as the file holds them.
    static std::string Lines(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        return text;
    }

    // The practice row, a carrier and a procedure most cases need.
    void AddPractice(practice::PracticeBuilder& p, const Value& name = "Riverside Family Medicine, P.A.",
                     const Value& type = "Medical")
    {
        p.Insert("MWPRA", {{"Practice Name", name},
                           {"Street 1", "1200 Oak St."},
                           {"Street 2", "Suite #4"},
                           {"City", "Spring-field"},
                           {"State", "IL"},
                           {"Practice Type", type}});
    }

    // The practice row, provider P1, procedure 99213, carrier MCARE (Medicare) and patient
    // SMI00001 with case 1: what a practice of one provider's claims needs.
    void AddOneProviderBasics(practice::PracticeBuilder& p)
    {
        // Claims and charges added afterwards refer to these codes: P1, 99213, MCARE and SMI00001
        // with case 1.
        AddPractice(p);
        AddProvider(p, "P1");
        AddProcedure(p, "99213");
        AddCarrier(p, "MCARE", "Medicare");
        AddPatient(p, {1, "SMI00001", "Smith"});
    }

    void AddProvider(practice::PracticeBuilder& p, const std::string& code, const Value& last = "Hart",
                     const Value& first = "Grace", const Value& initial = "M", const Value& specialty = "Family Practice",
                     const Value& upin = "U10037", const Value& medicare = true, const Value& clia = "14D0654321")
    {
        // By default the provider takes part in Medicare.
        p.Insert("MWPhy", {{"Code", code},
                           {"Last Name", last},
                           {"First Name", first},
                           {"Middle Initial", initial},
                           {"Specialty", specialty},
                           {"UPIN", upin},
                           {"Medicare Particp Provider", medicare},
                           {"CLIA Number", clia}});
    }

    void AddCarrier(practice::PracticeBuilder& p, const std::string& code, const Value& type, const Value& codeSet = "1")
    {
        p.Insert("MWINS", {{"Code", code}, {"Type", type}, {"Procedure Code Set", codeSet}});
    }

    void AddProcedure(practice::PracticeBuilder& p, const std::string& code1, const Value& code2 = nullptr,
                      const Value& code3 = nullptr)
    {
        // nullptr leaves the unused code columns as null values.
        p.Insert("MWPRO", {{"Code 1", code1}, {"Code 2", code2}, {"Code 3", code3}});
    }

    void AddReferrer(practice::PracticeBuilder& p, const std::string& code, const Value& last, const Value& first,
                     const Value& upin)
    {
        p.Insert("MWRPH", {{"Code", code}, {"Last Name", last}, {"First Name", first}, {"UPIN", upin}});
    }

    // Filled in order, so {1, "SMI00001", "Smith"} sets the case, the chart and the last name, and
    // the rest keep their defaults.
    struct Patient {
        int caseNumber;
        std::string chart;
        Value last = "Doe";
        Value first = "John";
        Value initial = nullptr;
        Value birth = "1980-07-04";
        Value sex = "Male";
        Value accept = true;
        Value lastSeen = nullptr;
        Value supervising = nullptr;
        Value referring = nullptr;
        Value emergency = false;
    };

    // A patient with one case of the same number.
    void AddPatient(practice::PracticeBuilder& p, const Patient& patient)
    {
        // The patient row and its case row are linked by the chart number.
        p.Insert("MWPAT", {{"Chart Number", patient.chart},
                           {"Last Name", patient.last},
                           {"First Name", patient.first},
                           {"Middle Initial", patient.initial},
                           {"Date of Birth", patient.birth},
                           {"Sex", patient.sex}});
        p.Insert("MWCAS", {{"Case Number", patient.caseNumber},
                           {"Chart Number", patient.chart},
                           {"Accept Assignment #1", patient.accept},
                           {"Date Last Seen PCP", patient.lastSeen},
                           {"Supervising Provider", patient.supervising},
                           {"Referring Provider", patient.referring},
                           {"Emergency", patient.emergency}});
    }

    void AddClaim(practice::PracticeBuilder& p, int claim, const std::string& provider, int caseNumber,
                  const std::string& chart, const std::string& carrier, const Value& status = "1")
    {
        // Ties the claim to chart, case, provider and first carrier; status defaults to "1".
        p.Insert("MWCLA", {{"Claim Number", claim},
                           {"Chart Number", chart},
                           {"Case Number", caseNumber},
                           {"Provider", provider},
                           {"Claim Status 1", status},
                           {"Insurance Carrier 1", carrier}});
    }

    // A qualifying charge unless `extra` says otherwise; `extra` overrides or adds columns.
    void AddCharge(practice::PracticeBuilder& p, int claim, int caseNumber, const Value& amount,
                   const std::string& procedure = "99213", const practice::Row& extra = {})
    {
        // Entry numbers start at 1 and rise across every AddCharge of the fixture, also across
        // practices, so each charge row gets a distinct number.
        practice::Row row = {{"Entry Number", ++m_entry},
                             {"Claim Number", claim},
                             {"Case Number", caseNumber},
                             {"Transaction Type", "A"},
                             {"Insurance 1 Responsible", true},
                             {"Date From", "2024-03-01"},
                             {"Date To", "2024-03-02"},
                             {"Place of Service", "11"},
                             {"Procedure Code", procedure},
                             {"Amount", amount},
                             {"Diagnosis Code 1", "E11.9"},
                             {"Diagnosis 1", true},
                             {"Units", 1.0}};
        // An extra column replaces each entry of the same name in place, keeping column order, or
        // is appended when new. Passing {"Diagnosis Code 2", "I10"} appends a column, while
        // {"Units", 2.0} overrides one.
        for (const auto& [column, value] : extra) {
            bool replaced = false;
            for (auto& entry : row)
                if (entry.first == column) {
                    entry.second = value;
                    replaced = true;
                }
            if (!replaced)
                row.emplace_back(column, value);
        }
        p.Insert("MWTRN", row);
    }

    // Needs Open() first.
    std::vector<std::string> ErrorLines() const { return m_main->ErrorLines(); }

    QTemporaryDir m_dir;
    platform::ScriptedDialogs m_dialogs;
    platform::FixedClock m_clock{QDate(2024, 6, 11)};
    // Reassign before Open() to give the window another clock. What it points to must outlive
    // m_main.
    const platform::Clock* m_runClock = &m_clock;  // the clock Open() gives the main window
    // Handed to the window by Open().
    std::chrono::milliseconds m_buildMessageInterval{10};
    std::unique_ptr<practice::PracticeBuilder> m_practice;
    std::string m_connectionPath;  // of a practice written without m_practice
    std::unique_ptr<TfrmQVMain> m_main;
    std::unique_ptr<TfrmProgress> m_progress;
    int m_entry = 0;
};
