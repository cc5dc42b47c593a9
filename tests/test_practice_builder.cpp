// The practice generator: its practices hold what its summary says, as the system's own
// statements read them, in both layouts; the builder and the command line refuse bad input.
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#include "Database.h"
#include "Error.h"
#include "MainStatements.h"
#include "PracticeGenerator.h"

using practice::Layout;
using practice::PracticeBuilder;

namespace {

// Walks a practice the way the extract does, counting what it finds.
struct Walk {
    int providerRows = 0, claimRows = 0, chargeRows = 0, claimsWithoutCharges = 0, providersWithoutClaims = 0;
    int64_t amountTotal = 0;
    std::set<std::string> lastNames;
    int nullBirthDates = 0, unreadableBirthDates = 0, supervisorsMissing = 0, referringWithoutUpin = 0;
};

// One connection serves four queries. For each provider, claims is reopened with "prov". For each
// claim, supervisor is reopened with "cod" when a supervising provider is set, and charges with
// "clm". Any conversion that throws platform::Error, other than the birth date, ends the walk and
// fails the test.
Walk WalkPractice(const std::string& path)
{
    const MainStatements statements = MainStatements::Load();
    platform::Connection connection;
    connection.SetPath(path);
    platform::Query providers, claims, charges, supervisor;
    for (platform::Query* query : {&providers, &claims, &charges, &supervisor})
        query->SetConnection(&connection);
    providers.SetSQL(statements.providers);
    claims.SetSQL(statements.claims);
    // The clause is appended to the loaded claims statement, so claims are visited in claim-number
    // order.
    claims.AppendSQL(QStringLiteral("Order By \"Claim Number\""));
    charges.SetSQL(statements.charges);
    supervisor.SetSQL(statements.supervisor);

    Walk walk;
    providers.Open();
    for (providers.First(); !providers.Eof(); providers.Next()) {
        ++walk.providerRows;
        // Each query is closed before its parameter changes and then reopened, so every open runs
        // with the new value.
        claims.Close();
        claims.SetParamText("prov", providers.FieldByName("Provider").AsString());
        claims.Open();
        if (claims.RecordCount() == 0)
            ++walk.providersWithoutClaims;
        for (claims.First(); !claims.Eof(); claims.Next()) {
            ++walk.claimRows;
            walk.lastNames.insert(claims.FieldByName("pLastName").AsString());
            const platform::Field birth = claims.FieldByName("Date Of Birth");
            if (birth.IsNull()) {
                ++walk.nullBirthDates;
            } else {
                try {
                    // The value is thrown away; only whether the conversion throws is counted.
                    birth.AsDateTime();
                } catch (const platform::Error&) {
                    ++walk.unreadableBirthDates;
                }
            }
            if (!claims.FieldByName("Supervising Provider").IsNull()) {
                supervisor.Close();
                supervisor.SetParamText("cod", claims.FieldByName("Supervising Provider").AsString());
                supervisor.Open();
                // The bool adds as 0 or 1: one for each supervising provider that has no row.
                walk.supervisorsMissing += supervisor.RecordCount() == 0;
            }
            // This counts claims that name a referring provider while their UPIN is null.
            walk.referringWithoutUpin +=
                !claims.FieldByName("Referring Provider").IsNull() && claims.FieldByName("UPIN").IsNull();
            charges.Close();
            charges.SetParamInteger("clm", claims.FieldByName("Claim Number").AsInteger());
            charges.Open();
            if (charges.RecordCount() == 0)
                ++walk.claimsWithoutCharges;
            for (charges.First(); !charges.Eof(); charges.Next()) {
                ++walk.chargeRows;
                walk.amountTotal += charges.FieldByName("Amount").AsCurrency();
                // These values are read only to prove they convert; the results are discarded.
                charges.FieldByName("Units").AsFloat();
                charges.FieldByName("Diagnosis 1").AsBoolean();
            }
        }
    }
    return walk;
}

class GeneratedPractice : public ::testing::TestWithParam<Layout> {
protected:
    // The practice goes into a subfolder of a temporary folder that QTemporaryDir removes when the
    // fixture is destroyed.
    std::string Folder() const { return m_dir.path().toStdString() + "/practice"; }
    QTemporaryDir m_dir;
};

TEST_P(GeneratedPractice, DemoHoldsWhatItsSummarySays)
{
    practice::GeneratorOptions options = practice::Preset("demo");
    options.layout = GetParam();
    const practice::GeneratorSummary summary = practice::Generate(Folder(), options);
    // The Dictionary layout is opened through its MWDDF.ADD file, while FreeTables is opened
    // through the folder itself.
    const std::string path = options.layout == Layout::Dictionary ? Folder() + "/MWDDF.ADD" : Folder();
    const Walk walk = WalkPractice(path);

    // Each count from the walk must match the generator's own summary, and so must the amount
    // total.
    EXPECT_EQ(walk.providerRows, summary.providerRows);
    EXPECT_EQ(walk.claimRows, summary.claimRows);
    EXPECT_EQ(walk.chargeRows, summary.chargeRows);
    EXPECT_EQ(walk.claimsWithoutCharges, summary.claimsWithoutCharges);
    EXPECT_EQ(walk.providersWithoutClaims, summary.providersWithoutClaims);
    EXPECT_EQ(walk.amountTotal, summary.amountTotal);

    // The awkward cases the demo promises.
    EXPECT_GE(walk.claimRows, 30);
    EXPECT_LE(walk.claimRows, 50);
    EXPECT_GE(walk.claimsWithoutCharges, 2);
    EXPECT_GE(walk.providersWithoutClaims, 1);
    EXPECT_GE(walk.nullBirthDates, 1);
    EXPECT_GE(walk.unreadableBirthDates, 1);
    EXPECT_GE(walk.supervisorsMissing, 1);
    EXPECT_GE(walk.referringWithoutUpin, 1);
    EXPECT_TRUE(walk.lastNames.count("O'Brien, Jr."));
    // Leading blanks survive the read, so the two spaces before St. Clair must still be there.
    EXPECT_TRUE(walk.lastNames.count("  St. Clair"));  // trailing blanks read away, leading ones stay
}

TEST_P(GeneratedPractice, TinyAndCustomSizes)
{
    practice::GeneratorOptions options = practice::Preset("tiny");
    options.layout = GetParam();
    practice::Generate(Folder(), options);
    const std::string path = options.layout == Layout::Dictionary ? Folder() + "/MWDDF.ADD" : Folder();
    Walk walk = WalkPractice(path);
    EXPECT_EQ(walk.providerRows, 2);
    EXPECT_EQ(walk.claimRows, 4);
    EXPECT_EQ(walk.chargeRows, 8);

    // The second practice goes into its own folder. 300 claims with 3 charges each gives 900
    // charge rows, and the held and excluded counts leave those totals unchanged.
    QTemporaryDir other;
    options.providers = 7;
    options.claims = 300;
    options.chargesPerClaim = 3;
    options.heldClaims = 20;
    options.excludedCharges = 50;
    options.practiceType = "Anesthesia";
    const practice::GeneratorSummary summary = practice::Generate(other.path().toStdString(), options);
    walk = WalkPractice(options.layout == Layout::Dictionary ? other.path().toStdString() + "/MWDDF.ADD"
                                                             : other.path().toStdString());
    EXPECT_EQ(walk.providerRows, 7);
    EXPECT_EQ(walk.claimRows, 300);
    EXPECT_EQ(walk.chargeRows, 900);
    EXPECT_EQ(walk.amountTotal, summary.amountTotal);
}

// The name generator gives each instance a readable suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(Layouts, GeneratedPractice, ::testing::Values(Layout::Dictionary, Layout::FreeTables),
                         [](const auto& info) { return info.param == Layout::Dictionary ? "Dictionary" : "FreeTables"; });

// Every row of a table as one text, to compare whole practices.
std::vector<std::string> Rows(const std::string& path, const char* table)
{
    // Each row becomes its six columns joined with '|'. The rows are taken in rowid order, so
    // comparing the vectors checks both content and order.
    platform::Connection connection;
    connection.SetPath(path);
    platform::Query query;
    query.SetConnection(&connection);
    query.SetSQL({QStringLiteral("Select * From %1 Order By rowid").arg(QLatin1String(table))});
    query.Open();
    std::vector<std::string> rows;
    const auto columns = {"Claim Number", "Date From", "Amount", "Procedure Code", "Units", "Transaction Type"};
    for (query.First(); !query.Eof(); query.Next()) {
        std::string row;
        for (const char* column : columns)
            row += query.FieldByName(column).AsString() + "|";
        rows.push_back(row);
    }
    return rows;
}

TEST(PracticeGenerator, SameSeedSamePractice)
{
    QTemporaryDir dir;
    const std::string base = dir.path().toStdString();
    practice::GeneratorOptions options = practice::Preset("demo");
    // a and b share the preset seed and must match row for row; c changes only the seed and must
    // differ.
    practice::Generate(base + "/a", options);
    practice::Generate(base + "/b", options);
    options.seed = 8;
    practice::Generate(base + "/c", options);
    const auto a = Rows(base + "/a/MWDDF.ADD", "MWTRN");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, Rows(base + "/b/MWDDF.ADD", "MWTRN"));
    EXPECT_NE(a, Rows(base + "/c/MWDDF.ADD", "MWTRN"));
}

TEST(PracticeGenerator, RefusesUnknownPresetsAndImpossibleSizes)
{
    // An unknown preset and a size of zero providers are both refused with std::invalid_argument.
    EXPECT_THROW(practice::Preset("huge"), std::invalid_argument);
    QTemporaryDir dir;
    practice::GeneratorOptions options;
    options.providers = 0;
    EXPECT_THROW(practice::Generate(dir.path().toStdString(), options), std::invalid_argument);
}

TEST(PracticeBuilder, InsertsOnlyTheColumnsNamed)
{
    QTemporaryDir dir;
    for (Layout layout : {Layout::Dictionary, Layout::FreeTables}) {
        const std::string folder = dir.path().toStdString() + (layout == Layout::Dictionary ? "/dict" : "/free");
        PracticeBuilder builder(folder, layout);
        // Table names match whatever their case. A misspelt column, an unknown table and a
        // duplicate claim number each throw std::runtime_error.
        builder.Insert("mwcla", {{"Claim Number", 5}, {"Provider", "P1"}});
        EXPECT_THROW(builder.Insert("MWCLA", {{"Claim Nmber", 6}}), std::runtime_error);
        EXPECT_THROW(builder.Insert("MWNOPE", {{"Code", 1}}), std::runtime_error);
        // The claim number is a key: a second claim 5 is refused.
        EXPECT_THROW(builder.Insert("MWCLA", {{"Claim Number", 5}}), std::runtime_error);

        platform::Connection connection;
        connection.SetPath(builder.ConnectionPath());
        platform::Query query;
        query.SetConnection(&connection);
        query.SetSQL({QStringLiteral("Select * From MWCLA")});
        query.Open();
        ASSERT_EQ(query.RecordCount(), 1);
        EXPECT_EQ(query.FieldByName("Claim Number").AsInteger(), 5);
        EXPECT_EQ(query.FieldByName("Provider").AsString(), "P1");
        // Columns that Insert did not name stay NULL.
        for (const char* column : {"Chart Number", "Case Number", "Claim Status 1", "Insurance Carrier 1"})
            EXPECT_TRUE(query.FieldByName(column).IsNull()) << column;

        // The join keys are indexed.
        query.SetSQL({layout == Layout::Dictionary
                          ? QStringLiteral("Select count(*) \"n\" From sqlite_master Where type = 'index' And tbl_name = 'MWTRN'")
                          : QStringLiteral("Select count(*) \"n\" From MWTRN.sqlite_master Where type = 'index'")});
        query.Open();
        EXPECT_EQ(query.FieldByName("n").AsInteger(), 3);

        // A practice is never written over.
        EXPECT_THROW(PracticeBuilder(folder, layout), std::runtime_error);
    }
}

class PracticeTool : public ::testing::Test {
protected:
    // Run starts the built tool and waits up to 60 s. It joins stdout then stderr into m_output
    // and returns the exit code.
    int Run(const QStringList& arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral(CORVANE_BINARY_DIR "/tools/practice/corvane-practice"), arguments);
        // EXPECT rather than ASSERT lets the function still return the exit code when the wait
        // times out.
        EXPECT_TRUE(tool.waitForFinished(60000));
        m_output = tool.readAllStandardOutput().toStdString() + tool.readAllStandardError().toStdString();
        return tool.exitCode();
    }
    QString Folder() const { return m_dir.path() + QStringLiteral("/p"); }
    QTemporaryDir m_dir;
    std::string m_output;
};

TEST_F(PracticeTool, WritesEitherLayoutAndRefusesToOverwrite)
{
    const QStringList free = {"--out", Folder(), "--layout", "free", "--claims", "40", "--providers", "3",
                              "--charges-per-claim", "2", "--seed", "9"};
    ASSERT_EQ(Run(free), 0) << m_output;
    for (const std::string& name : PracticeBuilder::FileNames(Layout::FreeTables))
        EXPECT_TRUE(std::filesystem::exists(Folder().toStdString() + "/" + name)) << name;
    const Walk walk = WalkPractice(Folder().toStdString());
    EXPECT_EQ(walk.providerRows, 3);
    EXPECT_EQ(walk.claimRows, 40);
    EXPECT_EQ(walk.chargeRows, 80);

    // A second run into an existing practice exits with 1 and says so in its output; adding
    // --force succeeds.
    EXPECT_EQ(Run(free), 1);
    EXPECT_NE(m_output.find("exists already"), std::string::npos) << m_output;
    EXPECT_EQ(Run(QStringList(free) << "--force"), 0) << m_output;

    // Forcing the tiny preset into the free-table folder leaves a dictionary practice: MWDDF.ADD
    // is there and MWCLA.db is gone.
    EXPECT_EQ(Run({"--out", Folder(), "--preset", "tiny", "--force"}), 0) << m_output;
    EXPECT_TRUE(std::filesystem::exists(Folder().toStdString() + "/MWDDF.ADD"));
    EXPECT_FALSE(std::filesystem::exists(Folder().toStdString() + "/MWCLA.db"));
}

TEST_F(PracticeTool, RefusesBadOptions)
{
    // The cases are a bad number, an unknown layout, an unknown preset, an unknown option and a
    // missing --out. Each must exit with 2 and create no folder.
    for (const QStringList& arguments : std::vector<QStringList>{{"--out", Folder(), "--claims", "many"},
                                                                 {"--out", Folder(), "--layout", "tables"},
                                                                 {"--out", Folder(), "--preset", "huge"},
                                                                 {"--out", Folder(), "--colour", "red"},
                                                                 {"--claims", "5"}}) {
        EXPECT_EQ(Run(arguments), 2) << arguments.join(' ').toStdString();
        EXPECT_FALSE(std::filesystem::exists(Folder().toStdString())) << arguments.join(' ').toStdString();
    }
}

}  // namespace
