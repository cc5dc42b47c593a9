/*
 * Generates a whole practice database from one seeded random engine. Run checks the options, opens
 * a single transaction and prepares writers for MWCLA and MWTRN. It then writes the reference
 * tables, providers, patients with one case each, and regular and held claims with their charges.
 * With awkwardCases it adds hand-made awkward rows before closing the builder. Every random draw
 * comes from the one Random member in a fixed order, so the same options and seed give the same
 * rows. While writing, the generator counts into a GeneratorSummary what an extract of these rows
 * must find, and Run returns that summary.
 */
#include "PracticeGenerator.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace practice {
namespace {

// Wraps std::mt19937, and each helper reduces a single engine draw by modulo. Every call therefore
// uses exactly one draw, except Below with a count of 1 or less.
class Random {
public:
    explicit Random(uint32_t seed) : m_engine(seed) {}
    // Returns 0 to count - 1. A count of 0 or 1 gives 0 without touching the engine, so Below(1)
    // and Pick on a one-item array draw nothing.
    int Below(int count) { return count <= 1 ? 0 : int(m_engine() % uint32_t(count)); }
    // Chance(52) holds when the draw reduced into 0..99 is below 52. A percent of 0 never holds,
    // and 100 or more always holds.
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T, size_t N>
    const T& Pick(const T (&items)[N])
    {
        return items[Below(int(N))];
    }

private:
    std::mt19937 m_engine;
};

// Name pools contain apostrophes, hyphens, spaces and periods, so extracts meet punctuated names.
// Pick chooses from them by the reduced draw.
const char* const kLastNames[] = {"Smith", "Johnson", "O'Brien", "Garcia", "Smith-Jones", "Nguyen", "St. Clair",
                                  "de la Cruz", "Miller", "D'Angelo", "Washington", "MacDonald", "Kowalski",
                                  "Van der Berg", "Lee", "Brown", "Okafor", "Martinez", "Hughes", "Ng"};
const char* const kFirstNames[] = {"Mary", "James", "Anne-Marie", "Robert", "Patricia", "John", "Jennifer",
                                   "Michael", "Linda", "William", "Elizabeth", "David", "Barbara", "Richard",
                                   "Susan", "Joseph", "Jessica", "Thomas", "Sarah", "Charles"};
const char* const kInitials[] = {"A", "B", "C", "D", "E", "J", "K", "L", "M", "R", "S", "T"};
const char* const kSpecialties[] = {"Family Practice", "Internal Medicine", "Pediatrics", "Cardiology",
                                    "Orthopedics", "Anesthesiology", "Dermatology"};
const char* const kDiagnoses[] = {"E11.9", "I10", "J06.9", "M54.5", "Z00.00", "R51.9", "K21.9", "F41.1",
                                  "N39.0", "J45.909", "E78.5", "G43.909"};
// Repeating "11" makes it three times as likely to be picked as each of the other entries.
const char* const kPlaces[] = {"11", "11", "11", "22", "23", "21"};

struct Carrier {
    const char* code;
    const char* type;
    const char* codeSet;
};
// Each carrier code becomes a row of MWINS and is the value claims name in Insurance Carrier 1.
const Carrier kCarriers[] = {{"MCARE", "Medicare", "1"},         {"MCAID", "Medicaid", "1"},
                             {"BCBS", "Blue Cross/Shield", "2"}, {"AETNA", "Commercial", "1"},
                             {"CIGNA", "HMO", "3"},              {"UHC", "PPO", "1"},
                             {"TRI", "Champus", "2"},            {"HUM", "Medicare", "3"}};

struct Procedure {
    const char* code1;
    const char* code2;
    const char* code3;
    int cents;  // the usual fee
};
// A nullptr code leaves that column NULL in MWPRO. Only code1 goes into charges, and cents is the
// fee a charge starts from.
const Procedure kProcedures[] = {
    {"99213", "G0463", "99213A", 9500}, {"99214", "G0464", nullptr, 14500}, {"99203", nullptr, "99203A", 12000},
    {"36415", "36415", "36415", 1010},  {"81002", "81002", nullptr, 2020},   {"93000", "G0403", "93000A", 6550},
    {"71046", "71046", "71046B", 8875}, {"90471", "G0008", nullptr, 2500},   {"00790", "00790", "00790", 80000},
    {"20610", "20610", "20610A", 17000}};

struct Referrer {
    const char* code;
    const char* lastName;
    const char* firstName;
    const char* upin;
};
// R01 to R06 are the only codes written to MWRPH. Cases name them as supervising or referring
// provider, and the awkward rows add codes that have no row here.
const Referrer kReferrers[] = {{"R01", "Whitfield", "Grace", "W12345"},  {"R02", "O'Connor", "Liam", "O23456"},
                               {"R03", "Hart-Lyons", "Dana", "H34567"},  {"R04", "St. James", "Paul", "S45678"},
                               {"R05", "Alvarez", "Rosa", "A56789"},     {"R06", "Kim", "Daniel", "K67890"}};

// "YYYY-MM-DD" of a day counted from 1970-01-01.
std::string DateText(int days)
{
    // Shifts the count so that day 0 is a March 1 of year 0. Each 400-year era is then exactly
    // 146097 days, with the leap day last in its year. For negative days, era uses floor division.
    // Tracing day 0 gives era 4, yearOfEra 369, dayOfYear 306 and mp 10, which yields 1970-01-01.
    days += 719468;
    const int era = (days >= 0 ? days : days - 146096) / 146097;
    const int dayOfEra = days - era * 146097;
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // mp counts months from March, 0 to 11. mp 10 and 11 map to January and February, which belong
    // to the next year, hence the +1 on the year.
    const int mp = (5 * dayOfYear + 2) / 153;
    const int day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int month = mp < 10 ? mp + 3 : mp - 9;
    const int year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // The buffer holds any int year with a two-digit month and day, so the text is never cut.
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

constexpr int kDay2024 = 19723;  // 2024-01-01

// An amount in cents, stored as the REAL it is, or as an INTEGER when it is whole.
Value Amount(int cents, bool wholeAsInteger)
{
    // With wholeAsInteger, 9500 cents gives the INTEGER 95 and 9510 gives the REAL 95.1. Negative
    // whole amounts such as -9500 also become INTEGER, since -9500 % 100 is 0.
    if (wholeAsInteger && cents % 100 == 0)
        return Value(cents / 100);
    return Value(cents / 100.0);
}

class Generator {
public:
    // Members are built in declaration order, so m_random is seeded before the builder creates the
    // folder and its empty tables. The builder raises std::runtime_error when a database file is
    // already there.
    Generator(const std::string& folder, const GeneratorOptions& options)
        : m_options(options), m_random(options.seed), m_builder(folder, options.layout)
    {
    }

    GeneratorSummary Run()
    {
        // At least one provider is needed because claims are dealt out by i % providers and the
        // awkward rows use the first provider code.
        if (m_options.providers < 1 || m_options.claims < 0 || m_options.chargesPerClaim < 0 ||
            m_options.heldClaims < 0 || m_options.excludedCharges < 0)
            throw std::invalid_argument("A practice needs at least one provider and no negative counts");
        // One transaction spans every insert until Close commits it. The writers are prepared
        // after Begin and kept in optionals because RowWriter has no public constructor and
        // several methods use them.
        m_builder.Begin();
        m_claims = m_builder.Writer("MWCLA", {"Claim Number", "Chart Number", "Case Number", "Provider",
                                              "Claim Status 1", "Insurance Carrier 1"});
        m_charges = m_builder.Writer(
            "MWTRN", {"Entry Number", "Claim Number", "Case Number", "Chart Number", "Transaction Type",
                      "Insurance 1 Responsible", "Date From", "Date To", "Place of Service", "Procedure Code",
                      "Modifier 1", "Modifier 2", "Modifier 3", "Modifier 4", "Amount", "Diagnosis Code 1",
                      "Diagnosis Code 2", "Diagnosis Code 3", "Diagnosis Code 4", "Diagnosis 1", "Diagnosis 2",
                      "Diagnosis 3", "Diagnosis 4", "Units", "Minutes"});
        // The order matters. Claims and charges index m_charts, which WritePatients fills, and
        // claims name codes from WriteProviders. The awkward cases then continue the claim
        // counter, the entry counter and the chart list.
        WriteReferenceTables();
        WriteProviders();
        WritePatients();
        WriteClaims();
        if (m_options.awkwardCases)
            WriteAwkwardCases();
        // Close commits and closes every file, so m_claims and m_charges must not be written
        // through after this.
        m_builder.Close();
        return m_summary;
    }

private:
    void WriteReferenceTables()
    {
        // MWPRA gets a single row, with its name and type taken from the options.
        m_builder.Insert("MWPRA", {{"Practice Name", m_options.practiceName},
                                   {"Street 1", "1200 Oak St."},
                                   {"Street 2", "Suite #4"},
                                   {"City", "Springfield"},
                                   {"State", "IL"},
                                   {"Practice Type", m_options.practiceType}});
        for (const Carrier& carrier : kCarriers)
            m_builder.Insert("MWINS",
                             {{"Code", carrier.code}, {"Type", carrier.type}, {"Procedure Code Set", carrier.codeSet}});
        // The ternaries turn a null code into a NULL Value rather than passing nullptr to the
        // const char* constructor, which would build a std::string from it.
        for (const Procedure& procedure : kProcedures)
            m_builder.Insert("MWPRO", {{"Code 1", procedure.code1},
                                       {"Code 2", procedure.code2 ? Value(procedure.code2) : Value()},
                                       {"Code 3", procedure.code3 ? Value(procedure.code3) : Value()}});
        for (const Referrer& referrer : kReferrers)
            m_builder.Insert("MWRPH", {{"Code", referrer.code},
                                       {"Last Name", referrer.lastName},
                                       {"First Name", referrer.firstName},
                                       {"UPIN", referrer.upin}});
    }

    void WriteProviders()
    {
        // For i = 1 the code is P001 and the UPIN is U10037 (10000 + 37). Every third code (P003,
        // P006, ...) is not a Medicare participant. Even codes get an empty CLIA Number, not NULL.
        for (int i = 1; i <= m_options.providers; ++i) {
            char code[16];
            std::snprintf(code, sizeof code, "P%03d", i);
            m_providerCodes.emplace_back(code);
            char upin[16];
            std::snprintf(upin, sizeof upin, "U%05d", 10000 + i * 37);
            m_builder.Insert("MWPhy", {{"Code", code},
                                       {"Last Name", m_random.Pick(kLastNames)},
                                       {"First Name", m_random.Pick(kFirstNames)},
                                       {"Middle Initial", m_random.Pick(kInitials)},
                                       {"Specialty", m_random.Pick(kSpecialties)},
                                       {"UPIN", upin},
                                       {"Medicare Particp Provider", i % 3 != 0},
                                       {"CLIA Number", i % 2 ? Value("14D0" + std::to_string(654320 + i)) : Value("")}});
        }
    }

    void WritePatients()
    {
        // Allows one patient per two claims, held ones included, rounded up and at least one.
        // Tiny's 4 claims give 2 patients, and demo's 36 + 3 give 20.
        const int patients = std::max(1, (m_options.claims + m_options.heldClaims + 1) / 2);
        RowWriter patient = m_builder.Writer(
            "MWPAT", {"Chart Number", "Last Name", "First Name", "Middle Initial", "Date of Birth", "Sex"});
        RowWriter patientCase = m_builder.Writer(
            "MWCAS", {"Case Number", "Chart Number", "Accept Assignment #1", "Date Last Seen PCP",
                      "Supervising Provider", "Referring Provider", "Emergency"});
        // Case number i belongs to patient i alone, so m_charts[i - 1] is the chart of both.
        for (int i = 1; i <= patients; ++i) {
            const std::string lastName = m_random.Pick(kLastNames);
            std::string chart;
            // The chart takes the first three ASCII letters of the last name, upper-cased by
            // clearing bit 0x20, then the five-digit patient number. As patient 1, O'Brien gives
            // OBR00001, Ng gives NG00001 and de la Cruz gives DEL00001.
            for (char c : lastName)
                if (chart.size() < 3 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                    chart += char(c & ~0x20);
            char number[16];
            std::snprintf(number, sizeof number, "%05d", i);
            chart += number;
            m_charts.push_back(chart);
            // Draws happen in the written order, and braced lists evaluate left to right. Moving
            // or adding a draw here therefore changes every later row for the same seed.
            const bool female = m_random.Chance(52);
            // The && short-circuits: without awkwardCases the Chance(10) draw is not taken at all,
            // which shifts every later draw.
            const bool missingBirth = m_options.awkwardCases && m_random.Chance(10);
            // Birth days run from -14600 to 15399 days after 1970-01-01. The middle initial is
            // NULL 30% of the time.
            patient.Write({chart, lastName, m_random.Pick(kFirstNames),
                           m_random.Chance(70) ? Value(m_random.Pick(kInitials)) : Value(),
                           missingBirth ? Value() : Value(DateText(-14600 + m_random.Below(30000))),
                           female ? "Female" : "Male"});
            const bool supervised = m_random.Chance(25);
            const bool referred = m_random.Chance(35);
            // Date Last Seen PCP is NULL 30% of the time; otherwise it falls from kDay2024 - 400
            // to kDay2024 - 1. Supervising and referring codes always come from kReferrers, so
            // they always have a row in MWRPH.
            patientCase.Write({i, chart, m_random.Chance(85),
                               m_random.Chance(30) ? Value() : Value(DateText(kDay2024 - 400 + m_random.Below(400))),
                               supervised ? Value(m_random.Pick(kReferrers).code) : Value(),
                               referred ? Value(m_random.Pick(kReferrers).code) : Value(), m_random.Chance(5)});
        }
    }

    // A transaction of a claim; qualifying ones are what the charge query returns.
    void WriteCharge(int claim, int patient, bool qualifying, bool count)
    {
        // Half the time the usual fee gets 0 to 99 extra cents, so some amounts are not whole.
        const Procedure& procedure = m_random.Pick(kProcedures);
        int cents = procedure.cents + (m_random.Chance(50) ? 0 : m_random.Below(100));
        // Service days fall within the first 330 days of 2024. Date To equals Date From 90% of the
        // time; otherwise it is 1 to 3 days later.
        const int serviceDay = kDay2024 + m_random.Below(330);
        const int diagnoses = 1 + m_random.Below(4);
        const char* type = "A";
        bool responsible = true;
        if (!qualifying) {
            if (m_random.Chance(50)) {
                type = m_random.Chance(50) ? "I" : "P";  // payments
                cents = -cents;
            } else {
                responsible = false;
            }
        }
        const bool anesthesia = m_options.practiceType == "Anesthesia";
        // The values follow the writer's 25 MWTRN columns in order, with the patient number
        // doubling as case number. Diagnosis codes 2 to 4 and their Diagnosis flags are filled
        // together up to the drawn count. Units is 1.0, or else 1.5, 2.0 or 2.5. Minutes is set
        // only for an Anesthesia practice type, from 15 to 180 in steps of 15.
        m_charges->Write({++m_entry, claim, patient, m_charts[size_t(patient - 1)], type, responsible,
                         DateText(serviceDay), DateText(serviceDay + (m_random.Chance(90) ? 0 : 1 + m_random.Below(3))),
                         m_random.Pick(kPlaces), procedure.code1, m_random.Chance(15) ? Value("25") : Value(),
                         m_random.Chance(5) ? Value("59") : Value(), Value(), Value(),
                         Amount(cents, m_random.Chance(50)), m_random.Pick(kDiagnoses),
                         diagnoses >= 2 ? Value(m_random.Pick(kDiagnoses)) : Value(),
                         diagnoses >= 3 ? Value(m_random.Pick(kDiagnoses)) : Value(),
                         diagnoses >= 4 ? Value(m_random.Pick(kDiagnoses)) : Value(), true, diagnoses >= 2,
                         diagnoses >= 3, diagnoses >= 4, m_random.Chance(85) ? 1.0 : 1.5 + m_random.Below(3) * 0.5,
                         anesthesia ? Value(15.0 * (1 + m_random.Below(12))) : Value()});
        // Only counted rows add to the summary. amountTotal is in ten-thousandths, so 9510 cents
        // (95.10) adds 951000.
        if (count) {
            ++m_summary.chargeRows;
            m_summary.amountTotal += int64_t(cents) * 100;
        }
    }

    void WriteClaims()
    {
        // WritePatients makes at least one patient, so Below always gets a positive count.
        const int patients = int(m_charts.size());
        std::vector<bool> providerHasClaims(m_providerCodes.size(), false);
        std::vector<int> pendingClaims;
        for (int i = 0; i < m_options.claims + m_options.heldClaims; ++i) {
            // The first claims iterations are pending (status "1") and the remaining heldClaims
            // are on hold (status "0"). Held claims get charges that are written but not counted,
            // and they never enter pendingClaims.
            const bool held = i >= m_options.claims;
            const int claim = ++m_claimNumber;
            const int patient = 1 + m_random.Below(patients);
            // Providers are dealt out in turn over pending and held claims alike. With 4
            // providers, claim indexes 0, 4, 8, ... go to P001.
            const size_t provider = size_t(i % m_options.providers);
            m_claims->Write({claim, m_charts[size_t(patient - 1)], patient, m_providerCodes[provider],
                            held ? "0" : "1", m_random.Pick(kCarriers).code});
            for (int charge = 0; charge < m_options.chargesPerClaim; ++charge)
                WriteCharge(claim, patient, true, !held);
            if (!held) {
                providerHasClaims[provider] = true;
                // pendingClaims and m_claimPatients grow together, so the same index gives a claim
                // and its patient below.
                pendingClaims.push_back(claim);
                m_claimPatients.push_back(patient);
                ++m_summary.claimRows;
                if (m_options.chargesPerClaim == 0)
                    ++m_summary.claimsWithoutCharges;
            }
        }
        // Excluded transactions go to random pending claims and are never counted. With no pending
        // claims, none are written.
        for (int i = 0; i < m_options.excludedCharges && !pendingClaims.empty(); ++i) {
            const size_t pick = size_t(m_random.Below(int(pendingClaims.size())));
            WriteCharge(pendingClaims[pick], m_claimPatients[pick], false, false);
        }
        // Only providers with at least one pending claim count as provider rows. A provider whose
        // claims are all held, or who got no claim, is not counted.
        for (bool has : providerHasClaims)
            m_summary.providerRows += has ? 1 : 0;
    }

    // Appends a patient with one case, numbered by the new size of m_charts, so it follows the
    // generated patients. Unlike WritePatients it inserts row by row and draws nothing from
    // m_random.
    int AddPatient(const char* chart, const char* last, const char* first, Value initial, Value birth, Value sex,
                   Value lastSeen, Value supervising, Value referring)
    {
        m_charts.emplace_back(chart);
        const int number = int(m_charts.size());
        m_builder.Insert("MWPAT", {{"Chart Number", chart},
                                   {"Last Name", last},
                                   {"First Name", first},
                                   {"Middle Initial", initial},
                                   {"Date of Birth", birth},
                                   {"Sex", sex}});
        m_builder.Insert("MWCAS", {{"Case Number", number},
                                   {"Chart Number", chart},
                                   {"Accept Assignment #1", true},
                                   {"Date Last Seen PCP", lastSeen},
                                   {"Supervising Provider", supervising},
                                   {"Referring Provider", referring},
                                   {"Emergency", false}});
        return number;
    }

    // Writes a claim through the MWCLA writer, with the patient number as case number. The caller
    // decides whether the claim counts in the summary.
    int AddClaim(const std::string& provider, int patient, const char* carrier, const char* status = "1")
    {
        const int claim = ++m_claimNumber;
        m_claims->Write({claim, m_charts[size_t(patient - 1)], patient, provider, status, carrier});
        return claim;
    }

    // Relies on the writers and on at least one provider code, which Run has prepared. It draws
    // nothing random, so these rows are the same for every seed.
    void WriteAwkwardCases()
    {
        const std::string& first = m_providerCodes.front();
        // The three patients carry a comma and suffix in a name, a padded last name, the
        // impossible date 1975-02-30, lower-case sex, a last-seen value with a time, referrer
        // codes R99 and R98 that MWRPH lacks, a leap day and a NULL sex.
        const int obrien = AddPatient("OBRJR000", "O'Brien, Jr.", "Mary-Kate", "J.", Value(), "Female", Value(),
                                      "R02", "R03");
        const int stclair = AddPatient("STCAN000", "  St. Clair  ", "Anne Marie", Value(), "1975-02-30", "female",
                                       "2023-11-05 10:30:00", "R99", "R98");
        const int plain = AddPatient("DOEJO000", "Doe", "John", "Q", "1980-07-04", Value(), "2024-02-29", Value(),
                                     "R01");

        // Two charges whose amounts total exactly 30.3; one charge without dates.
        int claim = AddClaim(first, obrien, "BCBS");
        ++m_summary.claimRows;
        // The two amounts are written as REALs, while the summary adds their exact cents: 101000 +
        // 202000 = 303000 ten-thousandths.
        for (int cents : {1010, 2020}) {
            m_charges->Write({++m_entry, claim, obrien, "OBRJR000", "A", true, "2024-03-01", "2024-03-01", "11",
                             "36415", Value(), Value(), Value(), Value(), cents / 100.0, "E11.9", Value(), Value(),
                             Value(), true, false, false, false, 1.0, Value()});
            ++m_summary.chargeRows;
            m_summary.amountTotal += cents * 100;
        }
        // This row counts as a charge row, but its Amount is NULL, so it adds nothing to
        // amountTotal. Its dates, place and units are NULL too.
        m_charges->Write({++m_entry, claim, obrien, "OBRJR000", "B", true, Value(), Value(), Value(), "99213", "25",
                         Value(), Value(), Value(), Value(), "I10", "J06.9", Value(), Value(), true, true, false,
                         false, Value(), Value()});
        ++m_summary.chargeRows;

        // A claim without any transaction, and one whose transactions are all left out: a
        // payment, a charge the primary insurance is not responsible for, a procedure missing
        // from MWPRO and a case missing from MWCAS.
        AddClaim(first, stclair, "MCARE");
        claim = AddClaim(first, stclair, "UHC");
        // Both St. Clair claims count as claim rows without charge rows, because the charge query
        // leaves out every transaction of the second.
        m_summary.claimRows += 2;
        m_summary.claimsWithoutCharges += 2;
        const std::tuple<const char*, bool, const char*, int> leftOut[] = {
            {"I", true, "99213", stclair}, {"A", false, "99213", stclair}, {"A", true, "XXXXX", stclair},
            {"A", true, "99213", 999999}};
        // Each tuple gives type, responsible flag, procedure code and case number. The four rows
        // are a payment, a row not responsible, procedure XXXXX and case 999999.
        for (const auto& [type, responsible, code, caseNumber] : leftOut)
            m_charges->Write({++m_entry, claim, caseNumber, "STCAN000", type, responsible, "2024-04-02",
                             "2024-04-02", "11", code, Value(), Value(), Value(), Value(), 75.0, "I10", Value(),
                             Value(), Value(), true, false, false, false, 1.0, Value()});

        // A claim on hold and a claim of a provider missing from MWPhy: neither is read.
        AddClaim(first, plain, "AETNA", "0");
        // Neither claim adds to any summary count.
        AddClaim("GHOST", plain, "AETNA");

        // A provider whose pending claims join nothing: their case and carrier do not exist.
        m_builder.Insert("MWPhy", {{"Code", "ZZZ"},
                                   {"Last Name", "O'Neil-Smythe"},
                                   {"First Name", "Mary Ann"},
                                   {"Specialty", "Radiology"},
                                   {"UPIN", "Z99999"},
                                   {"CLIA Number", ""}});
        // Both orphan claims name chart NOBODY00 and case 888888, which no patient or case has.
        // NOPE also has no MWINS row.
        for (const char* carrier : {"NOPE", "MCARE"}) {
            const int orphan = ++m_claimNumber;
            m_claims->Write({orphan, "NOBODY00", 888888, "ZZZ", "1", carrier});
        }
        // ZZZ adds one provider row whose claim query is empty, so it also counts as a provider
        // without claims.
        ++m_summary.providerRows;
        ++m_summary.providersWithoutClaims;
    }

    GeneratorOptions m_options;
    Random m_random;
    PracticeBuilder m_builder;
    // Empty until Run prepares them after Begin.
    std::optional<RowWriter> m_claims;
    std::optional<RowWriter> m_charges;
    std::vector<std::string> m_providerCodes;
    std::vector<std::string> m_charts;   // by case number - 1: one case per patient
    std::vector<int> m_claimPatients;    // of the pending regular claims, in order
    // Last numbers handed out. They are incremented before use, so claims and entries start at 1
    // and continue from the regular rows into the awkward ones.
    int m_claimNumber = 0;
    int m_entry = 0;
    GeneratorSummary m_summary;
};

}  // namespace

// Tiny equals the default options, and only demo turns on awkwardCases. Large deals 105000 claims,
// 5000 of them held, to 52500 patients.
GeneratorOptions Preset(std::string_view name)
{
    GeneratorOptions options;
    if (name == "tiny") {
        options.providers = 2;
        options.claims = 4;
        options.chargesPerClaim = 2;
        options.seed = 1;
    } else if (name == "demo") {
        options.providers = 4;
        options.claims = 36;
        options.chargesPerClaim = 3;
        options.seed = 7;
        options.heldClaims = 3;
        options.excludedCharges = 6;
        options.awkwardCases = true;
    } else if (name == "large") {
        options.providers = 20;
        options.claims = 100000;
        options.chargesPerClaim = 4;
        options.seed = 42;
        options.heldClaims = 5000;
        options.excludedCharges = 25000;
    } else {
        throw std::invalid_argument("Unknown preset " + std::string(name) + " (tiny, demo or large)");
    }
    return options;
}

// The temporary Generator opens the builder in its constructor and closes it at the end of Run. If
// Run throws, the builder's destructor commits and closes.
GeneratorSummary Generate(const std::string& folder, const GeneratorOptions& options)
{
    return Generator(folder, options).Run();
}

}  // namespace practice
