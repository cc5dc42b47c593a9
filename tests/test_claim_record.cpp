// Claim lines through a whole build of a one-provider practice: names, dates, the sex and
// carrier-type tables, the supervising-provider lookup, the referring UPIN and claims without
// charges.
#include "ExtractFixture.h"

namespace {

// One practice with provider P1 and procedure 99213, two referrers whose names carry punctuation
// and blanks, and carriers whose type names test the exact matching of the carrier table.
class ClaimRecordTest : public ExtractFixture {
protected:
    void SetUp() override
    {
        ExtractFixture::SetUp();
        practice::PracticeBuilder& p = Practice();
        AddPractice(p);
        AddProvider(p, "P1");
        AddProcedure(p, "99213");
        AddReferrer(p, "R01", "St. James", "Paul", "S45678");
        AddReferrer(p, "R02", "O'Connor", "  Liam ", "O23,456");
        AddCarrier(p, "MCARE", "Medicare");
        AddCarrier(p, "MCAID", "Medicaid");
        AddCarrier(p, "BCBS", "Blue Cross/Shield");
        AddCarrier(p, "CAPS", "MEDICARE");
        AddCarrier(p, "BLUE", "Blue Cross");
        AddCarrier(p, "NONE", nullptr);
        AddCarrier(p, "PLUS", "Medicaid Plus");
    }

    // The header and provider lines that the build writes before any claim; every expected file
    // starts with them.
    const std::string m_head = Lines({"HM:Riverside Family Medicine PA,1200 Oak St,Suite 4,Springfield,IL,06112024",
                                      "BD:Riverside Family Medicine PA,Hart,Grace,M,Family Practice,U10037,Y,14D0654321"});
};

TEST_F(ClaimRecordTest, EveryFieldOfTheClaimLine)
{
    practice::PracticeBuilder& p = *m_practice;
    struct Case {
        Patient patient;
        const char* carrier;
        const char* line;
    };
    // Worked cases: punctuation in names is removed and a name made only of punctuation becomes
    // empty, while inner double blanks and a comma in the middle name stay. Unreadable birth dates
    // are left empty. Only "Female" and "Male", with trailing blanks cut, map to F and M, and
    // every other spelling is empty. Only the carrier types Medicare, Medicaid and Blue
    // Cross/Shield give C, D and G; all others, including null, give F.
    const Case cases[] = {
        {{1, "SMI00001", "Smith, Jr.", " Anne  Marie ", "Q,R", "1975-02-03", "Female", true, "2024-01-02 10:30:00", "R01", "R02"},
         "MCARE", "PD:1,Smith Jr,Anne  Marie,Q,R,02031975,F,C,Y,01022024,St James,Paul,O23,456"},
        {{2, "DOE00002", "Doe", "John", nullptr, nullptr, "Male", false, nullptr, nullptr, nullptr},
         "MCAID", "PD:2,Doe,John,,,M,D,N,,,,"},
        {{3, "LEE00003", "Lee", "Ann", "K", "1975-02-30", "female", true, "yesterday", "R99", "R98"},
         "BCBS", "PD:3,Lee,Ann,K,,,G,Y,,,,"},
        {{4, "NG000004", "Ng", "Bo", nullptr, "2001-12-31", "M", nullptr, "2023-11-05", nullptr, "R01"},
         "CAPS", "PD:4,Ng,Bo,,12312001,,F,N,11052023,,,S45678"},
        {{5, "KIM00005", "Kim", "Al", nullptr, "1990-01-01", "", true, nullptr, "R02", nullptr},
         "BLUE", "PD:5,Kim,Al,,01011990,,F,Y,,OConnor,Liam,"},
        {{6, "VAN00006", "Van der Berg", "Eva", nullptr, nullptr, nullptr, true, nullptr, nullptr, nullptr},
         "NONE", "PD:6,Van der Berg,Eva,,,,F,Y,,,,"},
        {{7, "OKA00007", "O'Kafor-Obi", "Chi", nullptr, nullptr, "Male  ", true, nullptr, nullptr, nullptr},
         "PLUS", "PD:7,OKaforObi,Chi,,,M,F,Y,,,,"},
        {{8, "WAS00008", "...", "-", nullptr, nullptr, " Male", true, nullptr, nullptr, nullptr},
         "MCAID", "PD:8,,,,,,D,Y,,,,"},
    };
    std::vector<std::string> expected;
    // Claims are inserted in reverse; the file lists them by ascending number.
    for (int i = int(std::size(cases)) - 1; i >= 0; --i) {
        // Referrer codes: the first code given to a patient supplies last and first name through
        // the lookup, and the second supplies only the UPIN. Unknown codes leave both empty, and a
        // UPIN keeps its comma.
        const Case& c = cases[i];
        AddPatient(p, c.patient);
        AddClaim(p, c.patient.caseNumber, "P1", c.patient.caseNumber, c.patient.chart, c.carrier);
        // Every claim gets one charge of 12.5 tied to its own case number, so each PD line is
        // followed by the same CL line.
        AddCharge(p, c.patient.caseNumber, c.patient.caseNumber, 12.5);
    }
    for (const Case& c : cases) {
        expected.push_back(c.line);
        expected.push_back("CL:03012024,03022024,11,99213,,,,,12.5,E11.9,,,,1,N,N");
    }
    // Totals line: claims written, charge lines written and the amount sum, 8 × 12.5 = 100.
    expected.push_back("BE:8,8,100");
    expected.push_back("HE:1");
    Open();
    EXPECT_EQ(Build(), m_head + Lines(expected));
    // A fully readable practice puts nothing in the error lines.
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(ClaimRecordTest, ClaimsWithoutChargesAreWrittenCountedAndReported)
{
    practice::PracticeBuilder& p = *m_practice;
    AddPatient(p, {1, "SMI00001", "Smith"});
    AddPatient(p, {2, "DOE00002", "Doe"});
    // Claim 31 is the only one with a charge the query keeps. The totals count three claims but
    // one charge line and an amount of 7, and claims 30 and 32 still get their PD lines.
    AddClaim(p, 30, "P1", 1, "SMI00001", "MCARE");
    AddClaim(p, 31, "P1", 2, "DOE00002", "MCARE");
    AddClaim(p, 32, "P1", 1, "SMI00001", "MCARE");
    // Claim 30 has only transactions the charge query leaves out: a payment, one the primary
    // insurance is not responsible for, an unknown procedure and an unknown case.
    AddCharge(p, 30, 1, -20.0, "99213", {{"Transaction Type", "P"}});
    AddCharge(p, 30, 1, 20.0, "99213", {{"Insurance 1 Responsible", false}});
    AddCharge(p, 30, 1, 20.0, "XXXXX");
    AddCharge(p, 30, 77, 20.0);
    AddCharge(p, 31, 2, 7.0);
    Open();
    EXPECT_EQ(Build(), m_head + Lines({"PD:30,Smith,John,,07041980,M,C,Y,,,,",
                                       "PD:31,Doe,John,,07041980,M,C,Y,,,,",
                                       "CL:03012024,03022024,11,99213,,,,,7,E11.9,,,,1,N,N",
                                       "PD:32,Smith,John,,07041980,M,C,Y,,,,",
                                       "BE:3,1,7",
                                       "HE:1"}));
    // Each claim without charges gets its own block: claim and chart number, four lines of
    // possible causes and a blank line, ordered by claim number.
    const std::vector<std::string> group[] = {
        {"Claim Number: 30 Chart Number: SMI00001 has no charges."},
        {"Claim Number: 32 Chart Number: SMI00001 has no charges."},
    };
    std::vector<std::string> expected;
    for (const auto& first : group) {
        expected.push_back(first.front());
        expected.push_back("Make sure that the Primary Insurance is marked responsible for at least one transaction.");
        expected.push_back("And make sure that the Primary Insurance is not marked complete for all transactions on this claim.");
        expected.push_back("Other possible causes are, the Case that the transaction(s) are tied does not exist, or");
        expected.push_back("the Procedure Code in the transaction does not exist in the Procedure Code List.");
        expected.push_back("");
    }
    EXPECT_EQ(ErrorLines(), expected);
}

TEST_F(ClaimRecordTest, SupervisingLookupIsClosedAroundEachUse)
{
    practice::PracticeBuilder& p = *m_practice;
    // Two claims use the lookup in turn, so a lookup left open after the first would show in the
    // second claim's line.
    AddPatient(p, {1, "SMI00001", "Smith", "Al", nullptr, nullptr, "Male", true, nullptr, "R01", nullptr});
    AddPatient(p, {2, "DOE00002", "Doe", "Bo", nullptr, nullptr, "Male", true, nullptr, "R02", nullptr});
    AddClaim(p, 1, "P1", 1, "SMI00001", "MCARE");
    AddClaim(p, 2, "P1", 2, "DOE00002", "MCARE");
    Open();
    const std::string text = Build();
    EXPECT_NE(text.find("PD:1,Smith,Al,,,M,C,Y,,St James,Paul,\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("PD:2,Doe,Bo,,,M,C,Y,,OConnor,Liam,\r\n"), std::string::npos) << text;
    // After the build the lookup is closed, and its statement still selects by the :cod parameter.
    EXPECT_FALSE(m_main->ui()->qrySup->Active());
    // Its statement is the layout's own; the build never replaces it.
    EXPECT_EQ(m_main->ui()->qrySup->SQL(), (QStringList{"Select", " sup.\"Last Name\",", " sup.\"First Name\",", " sup.\"UPIN\"",
                                                         "From MWRPH sup", "Where", " sup.\"Code\" = :cod"}));
}

TEST_F(ClaimRecordTest, AnUnreadableClaimValueStopsBeforeTheLine)
{
    practice::PracticeBuilder& p = *m_practice;
    AddPatient(p, {1, "SMI00001", "Smith"});
    // The patient's flag field holds text that is neither true nor false, so reading claim 2
    // raises.
    AddPatient(p, {2, "DOE00002", "Doe", "Bo", nullptr, nullptr, "Male", "maybe"});
    AddClaim(p, 1, "P1", 1, "SMI00001", "MCARE");
    AddClaim(p, 2, "P1", 2, "DOE00002", "MCARE");
    AddCharge(p, 1, 1, 5.0);
    Open();
    // Build stops with platform::Error, but the file keeps what was written before: claim 1's
    // lines are complete and nothing of claim 2 appears.
    EXPECT_THROW(Build(), platform::Error);
    EXPECT_EQ(FileText(), m_head + Lines({"PD:1,Smith,John,,07041980,M,C,Y,,,,", "CL:03012024,03022024,11,99213,,,,,5,E11.9,,,,1,N,N"}));
}

}  // namespace
