// Whole builds of the claim extract on small real practices: framing, line order, counters and
// totals, statements, progress window, Error list and failures.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <csignal>
#include <map>
#include <cstdlib>
#include <sys/resource.h>

#include "Error.h"
#include "ExtractFixture.h"
#include "PracticeGenerator.h"
#include "support/LocaleChild.h"

namespace {

// The header line expected whenever the practice is added with its default fields. Its last eight
// characters are the run's date, which TwoRunsUseTheSameStatements swaps after moving the fixture
// clock.
const char* const kHead = "HM:Riverside Family Medicine PA,1200 Oak St,Suite 4,Springfield,IL,06112024";

// Expected extracts depend on the row order of the provider query. So the helpers read that order
// from the database, instead of fixing it in the test.
class ExtractBuilderTest : public ExtractFixture {
protected:
    // The provider codes in the order the provider query returns them, which has no ordering
    // clause of its own.
    std::vector<std::string> ProviderOrder()
    {
        // Runs the provider memo's statement on the build's own connection. The codes then come
        // back in whatever order the database yields for that statement.
        platform::Query query;
        query.SetConnection(&m_main->cnnDatapath());
        query.SetSQL(m_main->ui()->mmoProv->toPlainText().split('\n'));
        query.Open();
        std::vector<std::string> codes;
        // Walks the result with First, Eof and Next, keeping one code per row.
        for (query.First(); !query.Eof(); query.Next())
            codes.push_back(query.FieldByName("Provider").AsString());
        return codes;
    }

    // A generated practice of two providers, three charges to each claim, in the dictionary.
    void OpenGeneratedPractice(int claims)
    {
        // Starts from the "tiny" preset and then overrides only the claim and charge counts.
        practice::GeneratorOptions options = practice::Preset("tiny");
        options.claims = claims;
        options.chargesPerClaim = 3;
        practice::Generate(PracticeFolder(), options);
        // Open connects through m_connectionPath, so it must point at the dictionary the generator
        // just wrote into the practice folder.
        m_connectionPath = PracticeFolder() + "/MWDDF.ADD";
        Open();
    }

    // Two providers with claims, one whose claims join nothing, amounts that test the totals.
    void TwoProvidersAndAnEmptyOne()
    {
        practice::PracticeBuilder& p = Practice();
        // The ampersand, comma and period are dropped from the written name. The expected lines
        // show "Riverside & Sons, Inc." as "Riverside  Sons Inc", with the two spaces kept.
        AddPractice(p, "Riverside & Sons, Inc.");
        // Punctuation inside fields is stripped the same way: O'Brien becomes OBrien, Mary-Kate
        // becomes MaryKate, J. becomes J, and U-1 becomes U1.
        AddProvider(p, "P1", "O'Brien", "Mary-Kate", "J.", "Family Practice", "U-1");
        // Null fields and a specialty of only periods are all written as empty, giving
        // "Lee,Ann,,,,N,".
        AddProvider(p, "P2", "Lee", "Ann", nullptr, "...", nullptr, nullptr, "");
        // The comma inside "CLIA,3" is kept as written, so P3's BD line ends with ",CLIA,3".
        AddProvider(p, "P3", "Ng", "Bo", "K", "Radiology", "U3", false, "CLIA,3");
        AddProcedure(p, "99213");
        AddCarrier(p, "MCARE", "Medicare");
        AddPatient(p, {1, "SMI00001", "Smith"});
        AddPatient(p, {2, "DOE00002", "Doe", "Jane", nullptr, nullptr, "Female"});
        AddClaim(p, 1, "P1", 1, "SMI00001", "MCARE");
        // P1's total is 10.10 + 20.20 - 0.5 + 0.50 = 30.3. Its BE line reads 2 claims, 4 charges,
        // 30.3. The held claim 6 adds nothing.
        AddCharge(p, 1, 1, 10.10);
        AddCharge(p, 1, 1, 20.20);
        AddClaim(p, 2, "P1", 2, "DOE00002", "MCARE");
        AddCharge(p, 2, 2, -0.5);
        // An amount given as text is read as a number and written as 0.5, like the numeric one.
        AddCharge(p, 2, 2, "0.50");
        AddClaim(p, 3, "P2", 1, "SMI00001", "MCARE");
        // Each 0.005 charge is written as 0.01, but the BE total is 0.01, not 0.02. So the total
        // comes from the summed amounts, not from the rounded lines. Units are written to one
        // decimal: 2.25 gives 2.3 here.
        AddCharge(p, 3, 1, 0.005, "99213", {{"Units", 2.25}});
        // 0.15 units is written as 0.1.
        AddCharge(p, 3, 1, 0.005, "99213", {{"Units", 0.15}});
        // P3's claims name a case and a carrier that do not exist; one of P1 is on hold.
        AddClaim(p, 4, "P3", 99, "SMI00001", "MCARE");
        // Neither this claim nor claim 4 produces a PD or CL line. P3's block is then only its BD
        // and "BE:0,0,0", and three Error lines follow.
        AddClaim(p, 5, "P3", 1, "SMI00001", "NOPE");
        AddClaim(p, 6, "P1", 1, "SMI00001", "MCARE", "0");
        AddCharge(p, 6, 1, 1000.0);
    }

    // Builds the whole expected file with the given decimal symbol in every amount. Each
    // provider's block is joined in ProviderOrder, so the test holds for any row order. A PD
    // line's first field is the claim number, which is why P2's patient line is PD:3.
    std::string ExpectedForTwoProvidersAndAnEmptyOne(const std::string& symbol)
    {
        const std::string head = "HM:Riverside  Sons Inc,1200 Oak St,Suite 4,Springfield,IL,06112024";
        std::map<std::string, std::vector<std::string>> blocks;
        blocks["P1"] = {"BD:Riverside  Sons Inc,OBrien,MaryKate,J,Family Practice,U1,Y,14D0654321",
                        "PD:1,Smith,John,,07041980,M,C,Y,,,,",
                        "CL:03012024,03022024,11,99213,,,,,10" + symbol + "1,E11.9,,,,1,N,N",
                        "CL:03012024,03022024,11,99213,,,,,20" + symbol + "2,E11.9,,,,1,N,N",
                        "PD:2,Doe,Jane,,,F,C,Y,,,,",
                        "CL:03012024,03022024,11,99213,,,,,-0" + symbol + "5,E11.9,,,,1,N,N",
                        "CL:03012024,03022024,11,99213,,,,,0" + symbol + "5,E11.9,,,,1,N,N",
                        "BE:2,4,30" + symbol + "3"};
        blocks["P2"] = {"BD:Riverside  Sons Inc,Lee,Ann,,,,N,",
                        "PD:3,Smith,John,,07041980,M,C,Y,,,,",
                        "CL:03012024,03022024,11,99213,,,,,0" + symbol + "01,E11.9,,,,2" + symbol + "3,N,N",
                        "CL:03012024,03022024,11,99213,,,,,0" + symbol + "01,E11.9,,,,0" + symbol + "1,N,N",
                        "BE:1,2,0" + symbol + "01"};
        blocks["P3"] = {"BD:Riverside  Sons Inc,Ng,Bo,K,Radiology,U3,N,CLIA,3", "BE:0,0,0"};
        std::vector<std::string> lines{head};
        for (const std::string& code : ProviderOrder())
            lines.insert(lines.end(), blocks[code].begin(), blocks[code].end());
        // HE counts the BD blocks written, including P3's empty one, so the count is 3.
        lines.push_back("HE:3");
        return Lines(lines);
    }
};

TEST_F(ExtractBuilderTest, NoProviderRowsGiveHeadAndTrailerOnly)
{
    practice::PracticeBuilder& p = Practice();
    AddPractice(p);
    AddProvider(p, "P1");
    AddCarrier(p, "MCARE", "Medicare");
    AddPatient(p, {1, "DOE00001"});
    // The only claim is on hold, so the provider query returns no rows.
    AddClaim(p, 1, "P1", 1, "DOE00001", "MCARE", "0");
    Open();
    // Gives the gauge a non-zero position and records the label. The build must then reset the
    // gauge to 0 of 0 while leaving the label untouched.
    const QString label = m_progress->Label1()->text();
    m_progress->gTotal()->SetMaxValue(50);
    m_progress->gTotal()->SetProgress(20);

    EXPECT_EQ(Build(), Lines({kHead, "HE:0"}));
    EXPECT_EQ(m_progress->gTotal()->MaxValue(), 0);
    EXPECT_EQ(m_progress->gTotal()->Progress(), 0);
    EXPECT_EQ(m_progress->Label1()->text(), label);
    EXPECT_TRUE(m_progress->Showing());
    // The title carries "(NC)" when Build runs with its default argument.
    // TwoRunsUseTheSameStatements shows that Build(false) leaves it out.
    EXPECT_EQ(m_progress->windowTitle(), "Building File (NC)....");
    EXPECT_TRUE(ErrorLines().empty());
}

TEST_F(ExtractBuilderTest, ProvidersInQueryOrderWithExactTotals)
{
    TwoProvidersAndAnEmptyOne();
    Open();
    const std::string text = Build();
    EXPECT_EQ(text, ExpectedForTwoProvidersAndAnEmptyOne("."));
    // Each provider without valid claims adds three Error lines: two messages and an empty line.
    EXPECT_EQ(ErrorLines(), (std::vector<std::string>{"Provider: P3 has no valid claims claims.",
                                                      "Possible causes for this are, the Patient, Case, or Insurance does not exist.",
                                                      ""}));
    // CR LF after every line, no byte-order mark, nothing else.
    ASSERT_GE(text.size(), 3u);
    // The file starts directly with "HM:", so no byte-order mark comes before it.
    EXPECT_EQ(text.substr(0, 3), "HM:");
    // Every LF must follow a CR. Together with the check on the last two bytes, this means every
    // line ends in CR LF.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << i;
        }
    }
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(ExtractBuilderTest, FreeTablesGiveTheSameFile)
{
    // Same data in the FreeTables layout. The extract must not differ from the dictionary
    // layout's.
    practice::PracticeBuilder& p = Practice(practice::Layout::FreeTables);
    AddOneProviderBasics(p);
    AddClaim(p, 1, "P1", 1, "SMI00001", "MCARE");
    AddCharge(p, 1, 1, 10.10);
    Open();
    EXPECT_EQ(Build(), Lines({kHead, "BD:Riverside Family Medicine PA,Hart,Grace,M,Family Practice,U10037,Y,14D0654321",
                              "PD:1,Smith,John,,07041980,M,C,Y,,,,",
                              "CL:03012024,03022024,11,99213,,,,,10.1,E11.9,,,,1,N,N", "BE:1,1,10.1", "HE:1"}));
}

TEST_F(ExtractBuilderTest, InjectedCommaSymbol)
{
    TwoProvidersAndAnEmptyOne();
    // Injects "," as the decimal symbol, so every amount and unit count is written with a comma.
    Open(",");
    EXPECT_EQ(Build(), ExpectedForTwoProvidersAndAnEmptyOne(","));
}

// No symbol is injected: the build takes it from the locale, here a German one in a child process.
TEST_F(ExtractBuilderTest, RegionalCommaSymbol)
{
    // Returns a symbol only inside the child started under the German locale, and the build runs
    // there. In the parent it is null, and the parent falls through to start that child.
    if (const char* symbol = testsupport::DecimalSymbolOfTheChild()) {
        TwoProvidersAndAnEmptyOne();
        // An empty symbol means none is injected, so the build takes the symbol from the locale.
        Open("");
        EXPECT_EQ(Build(), ExpectedForTwoProvidersAndAnEmptyOne(symbol));
        return;
    }
    testsupport::RunThisTestUnderLocale("de_DE.UTF-8", ",");
}

TEST_F(ExtractBuilderTest, PracticeTypeDecidesUnitsOrMinutes)
{
    // Only the exact "Anesthesia" switches to minutes. Lower case, a leading space and an empty
    // type all keep units.
    for (const char* type : {"Anesthesia", "anesthesia", " Anesthesia", ""}) {
        SCOPED_TRACE(type);
        m_entry = 0;
        // Removes the previous pass's practice, so each type is built into a fresh folder.
        QDir(QString::fromStdString(PracticeFolder())).removeRecursively();
        practice::PracticeBuilder& p = Practice();
        AddPractice(p, "Gas Works", type);
        AddProvider(p, "P1");
        AddProcedure(p, "00790");
        AddCarrier(p, "MCARE", "Medicare");
        AddPatient(p, {1, "SMI00001", "Smith", "Al", nullptr, nullptr, "Male", true, nullptr, nullptr, nullptr, true});
        AddClaim(p, 1, "P1", 1, "SMI00001", "MCARE");
        AddCharge(p, 1, 1, 800.0, "00790", {{"Units", 2.0}, {"Minutes", 37.5}});
        Open();
        const bool anesthesia = std::string(type) == "Anesthesia";
        const std::string text = Build();
        // Anesthesia writes the minutes, 37.5, followed by ", Y" with a space. Any other type
        // writes the 2 units followed by "Y".
        EXPECT_NE(text.find(anesthesia ? "\r\nCL:03012024,03022024,11,00790,,,,,800,E11.9,,,,37.5, Y,N\r\n"
                                       : "\r\nCL:03012024,03022024,11,00790,,,,,800,E11.9,,,,2,Y,N\r\n"),
                  std::string::npos)
            << text;
    }
}

TEST_F(ExtractBuilderTest, ProcedureCodeSetOfTheClaimsCarrier)
{
    practice::PracticeBuilder& p = Practice();
    AddPractice(p);
    AddProvider(p, "P1");
    AddProcedure(p, "99213", "G0463", "99213A");
    AddProcedure(p, "36415", nullptr, "36415C");
    // Each case pairs a carrier's code-set value with the procedure charged and the code expected
    // on the CL line.
    const struct {
        const char* carrier;
        Value codeSet;
        const char* procedure;
        const char* written;
    } cases[] = {
        {"S1", "1", "99213", "99213"},  {"S2", "2", "99213", "G0463"}, {"S3", "3", "99213", "99213A"},
        {"N2", "2", "36415", ""},       {"B1", " 1", "99213", "99213"}, {"Z1", "01", "99213", "99213"},
        {"S4", "4", "99213", "99213"},  {"E0", "", "99213", "99213"},   {"NL", nullptr, "99213", "99213"},
    };
    AddPatient(p, {1, "SMI00001", "Smith"});
    int claim = 0;
    std::vector<std::string> lines{kHead, "BD:Riverside Family Medicine PA,Hart,Grace,M,Family Practice,U10037,Y,14D0654321"};
    for (const auto& c : cases) {
        AddCarrier(p, c.carrier, "Medicare", c.codeSet);
        AddClaim(p, ++claim, "P1", 1, "SMI00001", c.carrier);
        AddCharge(p, claim, 1, 1.0, c.procedure);
        lines.push_back("PD:" + std::to_string(claim) + ",Smith,John,,07041980,M,C,Y,,,,");
        lines.push_back(std::string("CL:03012024,03022024,11,") + c.written + ",,,,,1,E11.9,,,,1,N,N");
    }
    // Nine claims of one charge each at 1.0 give 9 claims, 9 charges and a total of 9. They form a
    // single provider block.
    lines.push_back("BE:9,9,9");
    lines.push_back("HE:1");
    Open();
    EXPECT_EQ(Build(), Lines(lines));
}

TEST_F(ExtractBuilderTest, TwoRunsUseTheSameStatements)
{
    TwoProvidersAndAnEmptyOne();
    Open();
    const std::string first = Build();
    // The second run uses a later clock date and the other title argument. Nothing else about the
    // practice changes.
    m_clock.Set(QDate(2024, 6, 12));
    const std::string second = Build(false);
    // Only the header's last eight characters, the date, differ. Every line after the header must
    // match the first run byte for byte.
    EXPECT_EQ(second.substr(0, first.find("\r\n")), std::string(first.substr(0, first.find("\r\n") - 8)) + "06122024");
    EXPECT_EQ(second.substr(second.find("\r\n")), first.substr(first.find("\r\n")));
    EXPECT_EQ(m_progress->windowTitle(), "Building File ....");

    QStringList expected = m_main->ui()->mmoPat->toPlainText().split('\n');
    // The patient statement is the memo's lines plus one ordering clause. A count of exactly one
    // shows the second run does not append it again.
    expected << "Order By \"Claim Number\"";
    EXPECT_EQ(m_main->ui()->qryPatient->SQL(), expected);
    EXPECT_EQ(m_main->ui()->qryPatient->SQL().count("Order By \"Claim Number\""), 1);
    EXPECT_EQ(m_main->ui()->qryDetail->SQL(), m_main->ui()->mmoDetail->toPlainText().split('\n'));
    EXPECT_EQ(m_main->ui()->qryProvider->SQL().size(), 14);
    EXPECT_EQ(m_main->ui()->qryProvider->SQL().last(), "");
    EXPECT_EQ(m_main->ui()->qryMWPRAC->SQL(), m_main->ui()->mmoPrac->toPlainText().split('\n'));
    // The Error list only grows: the scrub run empties it, not the build.
    EXPECT_EQ(ErrorLines().size(), 6u);
}

TEST_F(ExtractBuilderTest, EachRunReadsThePracticeTypeAgain)
{
    practice::PracticeBuilder& p = Practice();
    AddPractice(p, "Gas Works", "Anesthesia");
    AddProvider(p, "P1");
    AddProcedure(p, "00790");
    AddCarrier(p, "MCARE", "Medicare");
    AddPatient(p, {1, "SMI00001", "Smith"});
    AddClaim(p, 1, "P1", 1, "SMI00001", "MCARE");
    AddCharge(p, 1, 1, 800.0, "00790", {{"Units", 2.0}, {"Minutes", 30.0}});
    Open();
    // Under Anesthesia the minutes, 30, are written with the space before the next field.
    EXPECT_NE(Build().find(",30, N,N\r\n"), std::string::npos);
    platform::Query update;
    update.SetConnection(&m_main->cnnDatapath());
    // Changes the practice type through a separate query on the same connection. The next build
    // must pick this up instead of keeping the first run's type.
    update.SetSQL({"Update MWPRA Set \"Practice Type\" = 'Medical'"});
    update.ExecSQL();
    EXPECT_NE(Build().find(",2,N,N\r\n"), std::string::npos);
}

TEST_F(ExtractBuilderTest, ProgressWindowFollowsTheBuild)
{
    TwoProvidersAndAnEmptyOne();
    Open();
    Build(true);
    const std::vector<std::string> order = ProviderOrder();
    // Counts the valid claims of whichever provider comes last: P1 has two (claim 6 is held), P2
    // has one, and P3 has none. The lower gauge ends at that count.
    const int lastClaims = order.back() == "P1" ? 2 : order.back() == "P2" ? 1 : 0;
    EXPECT_EQ(m_progress->Label1()->text(), "Provider 3 of 3");
    EXPECT_EQ(m_progress->windowTitle(), "Building File (NC)....");
    EXPECT_EQ(m_progress->gTotal()->MaxValue(), 3);
    EXPECT_EQ(m_progress->gTotal()->Progress(), 3);
    EXPECT_EQ(m_progress->gCurrent()->MaxValue(), lastClaims);
    EXPECT_EQ(m_progress->gCurrent()->Progress(), lastClaims);
    EXPECT_TRUE(m_progress->Showing());
}

TEST_F(ExtractBuilderTest, ClosedProgressWindowIsShownAgain)
{
    TwoProvidersAndAnEmptyOne();
    // Messages at every point of the build, so the close arrives just as the second provider
    // starts.
    m_buildMessageInterval = std::chrono::milliseconds(0);
    Open();
    // The user closes the window while the second provider is being started.
    bool closed = false;
    QTimer watcher;
    // A zero-interval timer fires only when the build hands control to the event loop. The close
    // therefore happens inside the build, at the first turn showing provider 2.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!closed && m_progress->Label1()->text() == "Provider 2 of 3") {
            m_progress->Close();
            closed = true;
        }
    });
    watcher.start(0);
    Build(true);
    watcher.stop();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(m_progress->Showing());
    EXPECT_EQ(m_progress->windowTitle(), "Progress");
    // Shown again with both positions at 0: the upper gauge counts the providers since.
    EXPECT_EQ(m_progress->gTotal()->Progress(), 2);
    EXPECT_EQ(m_progress->Label1()->text(), "Provider 3 of 3");
}

// A long build handles window messages about every 10 ms instead of before every line: at its
// first point (before the first provider's line) and once more after its last line.
TEST_F(ExtractBuilderTest, WindowMessagesAtAPersonsPace)
{
    // 2000 claims of three charges each give 2000 PD lines and 6000 CL lines.
    OpenGeneratedPractice(2000);

    struct Turn {
        QString label;
        int providersDone;
    };
    std::vector<Turn> turns;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout,
                     [&] { turns.push_back({m_progress->Label1()->text(), m_progress->gTotal()->Progress()}); });
    watcher.start(0);
    QElapsedTimer clock;
    clock.start();
    Build();
    const qint64 elapsed = clock.elapsed();
    watcher.stop();

    // Over 8000 lines, each of which used to cost a turn of the event loop.
    ASSERT_GE(turns.size(), 2u);
    // Allows about one turn per 10 ms of build time, plus three more.
    EXPECT_LE(turns.size(), size_t(elapsed / 10 + 3)) << elapsed << " ms";
    // The first turn comes before any provider is counted, and the last after both are.
    EXPECT_EQ(turns.front().label, "Provider 1 of 2");
    EXPECT_EQ(turns.front().providersDone, 0);
    EXPECT_EQ(turns.back().label, "Provider 2 of 2");
    EXPECT_EQ(turns.back().providersDone, 2);
}

TEST_F(ExtractBuilderTest, MissingColumnStopsTheBuild)
{
    TwoProvidersAndAnEmptyOne();
    Open();
    QString detail = m_main->ui()->mmoDetail->toPlainText();
    // Removing the Units column from the detail statement makes the first read of that field fail
    // partway through the build.
    detail.replace(" trn.\"Units\",\n", "");
    m_main->ui()->mmoDetail->setPlainText(detail);
    try {
        Build();
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        // The raised error names the missing column.
        EXPECT_NE(std::string(error.what()).find("Units"), std::string::npos) << error.what();
    }
    // HM, the first provider's BD and its first claim line; no CL, BE or HE.
    const std::string text = FileText();
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "HM:Riverside  Sons Inc,1200 Oak St,Suite 4,Springfield,IL,06112024");
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    const std::string firstProvider = ProviderOrder().front();
    // If P3 comes first, its BD and BE lines are written with no field read. The file then holds
    // HM, P3's BD and BE, the next BD and a PD, which is five lines. Otherwise it holds HM, BD and
    // PD, which is three.
    EXPECT_EQ(lines, firstProvider == "P3" ? 5u : 3u) << text;
    EXPECT_EQ(text.find("CL:"), std::string::npos);
    EXPECT_EQ(text.find("HE:"), std::string::npos);
}

TEST_F(ExtractBuilderTest, WriteFailureRaisesAndStops)
{
    OpenGeneratedPractice(1000);
    const std::string complete = Build();
    // The full run is the reference that the partial file is compared against.
    ASSERT_GT(complete.size(), 100000u);

    // A device that takes no byte.
    m_main->cnnDatapath().Drop();
    {
        platform::TextFile full;
        // On Linux /dev/full opens normally, but every write to it fails, so the first line
        // written raises.
        full.Rewrite("/dev/full");
        EXPECT_THROW(m_main->BuildExtract(full, true), platform::Error);
    }
    // The gauge stops short of its maximum, showing the build stopped early.
    EXPECT_LT(m_progress->gTotal()->Progress(), m_progress->gTotal()->MaxValue());

    // A real file that may not grow past 20000 bytes: it keeps a part of the lines and never
    // the totals of the provider that was being written nor the trailer.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // Lowers only the soft limit to 20000 bytes. The old limits are kept so they can be restored.
    limited.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool raised = false;
    {
        platform::TextFile extract;
        extract.Rewrite(ExtractPath());
        m_main->cnnDatapath().Drop();
        try {
            m_main->BuildExtract(extract, true);
        } catch (const platform::Error&) {
            raised = true;
        }
    }
    // Restores the limit before any assertion, so later files in this process can grow normally.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(raised);
    const std::string partial = FileText();
    EXPECT_LE(partial.size(), 20000u);
    // The partial file must be an exact prefix of the complete run, with no line altered or
    // reordered.
    EXPECT_EQ(complete.substr(0, partial.size()), partial);
    EXPECT_EQ(partial.find("BE:"), std::string::npos);
    EXPECT_EQ(partial.find("HE:"), std::string::npos);
}

// The generator's own count of what an extract of its practice must hold.
TEST_F(ExtractBuilderTest, GeneratedPracticeMatchesItsSummary)
{
    practice::GeneratorOptions options = practice::Preset("demo");
    const practice::GeneratorSummary summary = practice::Generate(PracticeFolder(), options);
    m_connectionPath = PracticeFolder() + "/MWDDF.ADD";
    Open();
    const std::string text = Build();
    // HE starts at -1, so an extract without a trailer line fails the comparison.
    int bd = 0, be = 0, pd = 0, cl = 0, he = -1;
    int claimsInTotals = 0, chargesInTotals = 0;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        const std::string tag = line.substr(0, 3);
        bd += tag == "BD:";
        pd += tag == "PD:";
        cl += tag == "CL:";
        if (tag == "BE:") {
            ++be;
            int claims = 0, charges = 0;
            // Reads only the claim and charge counts at the front of each BE line. The amount
            // after them is ignored.
            ASSERT_EQ(std::sscanf(line.c_str(), "BE:%d,%d,", &claims, &charges), 2) << line;
            claimsInTotals += claims;
            chargesInTotals += charges;
        }
        if (tag == "HE:")
            he = std::atoi(line.c_str() + 3);
        start = end + 2;
    }
    EXPECT_EQ(bd, summary.providerRows);
    EXPECT_EQ(be, summary.providerRows);
    EXPECT_EQ(he, summary.providerRows);
    EXPECT_EQ(pd, summary.claimRows);
    EXPECT_EQ(cl, summary.chargeRows);
    EXPECT_EQ(claimsInTotals, summary.claimRows);
    EXPECT_EQ(chargesInTotals, summary.chargeRows);
    // Each provider without claims adds three Error lines, and each claim without charges adds
    // six.
    EXPECT_EQ(ErrorLines().size(), size_t(summary.providersWithoutClaims * 3 + summary.claimsWithoutCharges * 6));
}

}  // namespace
