// Whole scrub runs started from the "&Scrub Claims" button: a real practice in a temporary
// folder, the stand-in agent activated on a private bus, and this test program's folder as the
// program folder where the extract and the report are written. Every test uses unique IDs of
// its own, since the test programs share that folder and their tests run in parallel.
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QTimer>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

#include "Application.h"
#include "Connectors.h"
#include "ExtractFixture.h"
#include "RadioGroup.h"
#include "ScriptedPrintService.h"
#include "support/PrivateBus.h"
#include "support/RunWatch.h"

using testsupport::PrivateBus;
using testsupport::RunWatch;
using Strings = std::vector<std::string>;

namespace {

const std::string kGuard = "Could not determine the Payer ID or the Location.";
const std::string kMod25Failed = "Modifier 25 Option Failed Setup.";
const std::string kErrorListQuestion =
    "Some Claims were found to have problems. Would you like to view/print a report on those claims?";
const std::string kHoldQuestion = "Would you like to place the claims on the report on Hold?";
const std::string kNotSeparatorsMessage = "The Unique ID may not contain \"/\", \"\\\" or control characters.";

const QString Mod25Name = QString::fromLatin1(TMod25::Class.busName);
const QString ProcessNCName = QString::fromLatin1(TProcessNC::Class.busName);
const QString ProcessName = QString::fromLatin1(TProcess::Class.busName);

std::string ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

void WriteFile(const QString& path, const std::string& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

Strings Split(const std::string& text, const std::string& separator)
{
    Strings parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + separator.size();
    }
}

// The lines of a CR LF text, without the empty piece after the last line end.
Strings FileLines(const std::string& text)
{
    Strings lines = Split(text, "\r\n");
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// True when this process holds an open descriptor on the file.
bool HeldOpen(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (!target.isEmpty() && QFile::symLinkTarget(descriptors.filePath(entry)) == target)
            return true;
    return false;
}

// The number that tells the instances of a parameterised test apart, for names of their own.
std::string InstanceNumber()
{
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return name.substr(name.rfind('/') + 1);
}

// The inputs and then the buttons (count 4: the inputs alone) locked or unlocked, in order.
Strings Enabling(const char* verb, size_t count = 8)
{
    Strings entries;
    for (const char* name : {"rbMod25", "edtPayerID", "edtLocation", "edtUniqueID", "Button1", "Button2",
                             "Button3", "Button4"})
        entries.push_back(std::string(verb) + " " + name);
    entries.resize(count);
    return entries;
}

Strings Concat(std::initializer_list<Strings> pieces)
{
    Strings all;
    for (const Strings& piece : pieces)
        all.insert(all.end(), piece.begin(), piece.end());
    return all;
}

class ScrubRunTest : public ExtractFixture {
protected:
    void TearDown() override
    {
        m_application.reset();
        m_bus.reset();
        for (const QString& name : m_programFolderFiles) {
            const QString path = InProgramFolder(name);
            if (QFileInfo(path).isDir())
                QDir().rmdir(path);
            else
                QFile::remove(path);
        }
    }

    // One provider with claims waiting to be sent: 1 clean, 2 without date of birth, 3 with a
    // charge that names no diagnosis (the agent flags 2 and 3), and 4 without charges (an
    // Error list entry) when asked; 9 is on hold already.
    void WritePractice(bool claimWithoutCharges = false, const std::string& missingTable = "")
    {
        practice::PracticeBuilder& p = Practice();
        AddPractice(p);
        AddProvider(p, "P1");
        AddProcedure(p, "99213");
        AddCarrier(p, "MCARE", "Medicare");
        AddPatient(p, {1, "DOE00001", "Doe", "John"});
        AddPatient(p, {2, "ROE00002", "Roe", "Rita", nullptr, nullptr, "Female"});
        AddPatient(p, {3, "POE00003", "Poe", "Paul"});
        AddPatient(p, {4, "NOC00004", "Noc", "Nina"});
        AddClaim(p, 1, "P1", 1, "DOE00001", "MCARE");
        AddCharge(p, 1, 1, 75.0);
        AddClaim(p, 2, "P1", 2, "ROE00002", "MCARE");
        AddCharge(p, 2, 2, 80.0);
        AddClaim(p, 3, "P1", 3, "POE00003", "MCARE");
        AddCharge(p, 3, 3, 90.0, "99213", {{"Diagnosis 1", false}});
        if (claimWithoutCharges)
            AddClaim(p, 4, "P1", 4, "NOC00004", "MCARE");
        AddClaim(p, 9, "P1", 1, "DOE00001", "MCARE", "0");
        if (!missingTable.empty())
            p.Execute(missingTable, "DROP TABLE " + missingTable);
    }

    // The bus (its agent started by activation, with these settings) and the program's windows
    // on the practice written before.
    void Start(std::vector<std::pair<QString, QString>> agentSettings = {},
               const QString& busConfig = PrivateBus::WithAgent())
    {
        agentSettings.emplace_back(QStringLiteral("CORVANE_AGENT_LOG"), AgentLogPath());
        m_bus.emplace(PrivateBus::Options{busConfig, agentSettings});
        m_printing = std::make_unique<platform::ScriptedPrintService>(m_dir.filePath(QStringLiteral("print.pdf")));

        MainWindowServices services;
        services.dialogs = &m_watch;
        services.printing = m_printing.get();
        services.clock = &m_clock;
        services.decimalSymbol = ".";
        // The practice folder as the second argument, for a test that shows the window.
        services.arguments = {QStringLiteral("corvaneqv"), QStringLiteral("test"),
                              QString::fromStdString(PracticeFolder())};
        auto mod25 = std::make_unique<TMod25>(m_bus->Connection());
        auto processNC = std::make_unique<TProcessNC>(m_bus->Connection());
        auto process = std::make_unique<TProcess>(m_bus->Connection());
        m_mod25 = mod25.get();
        m_processNC = processNC.get();
        m_process = process.get();
        services.Mod251 = std::move(mod25);
        services.ProcessNC1 = std::move(processNC);
        services.Process1 = std::move(process);
        m_application = std::make_unique<CorvaneApplication>(std::move(services));
        m_watch.Attach(*m_application);

        const std::string path = m_practice->ConnectionPath();
        m_practice->Close();
        Main().cnnDatapath().SetPath(path);
    }

    TfrmQVMain& Main() const { return m_application->frmQVMain(); }
    Ui::TfrmQVMain& UI() const { return *Main().ui(); }
    std::string ResultLine() const { return UI().lblResult->text().toStdString(); }

    void Enter(const std::string& payerID, const std::string& location, const std::string& uniqueID,
               int mod25Index = 0, bool legacy = false)
    {
        UI().edtPayerID->setText(QString::fromStdString(payerID));
        UI().edtLocation->setText(QString::fromStdString(location));
        UI().edtUniqueID->setText(QString::fromStdString(uniqueID));
        UI().rbMod25->SetItemIndex(mod25Index);
        UI().chLegacy->setChecked(legacy);
    }

    // Clicks "&Scrub Claims" with the answers to the run's questions queued; returns when the
    // run has ended.
    void Scrub(std::initializer_list<bool> answers = {})
    {
        for (bool answer : answers)
            m_watch.QueueAnswer(answer);
        m_watch.StartPump();
        UI().Button1->click();
        m_watch.StopPump();
        EXPECT_FALSE(m_watch.HasUnansweredQuestion());
    }

    // Files of the program folder the test writes or lets the run write; removed at the end.
    QString ProgramFile(const QString& name)
    {
        m_programFolderFiles.push_back(name);
        return InProgramFolder(name);
    }
    static QString InProgramFolder(const QString& name)
    {
        return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    }
    // The program folder as the agent gets it, and as the system writes it.
    static std::string AppDir() { return QCoreApplication::applicationDirPath().toStdString() + "/"; }
    static std::string WindowsAppFolder()
    {
        std::string folder = AppDir();
        for (char& c : folder)
            if (c == '/')
                c = '\\';
        return folder;
    }

    QString AgentLogPath() const { return m_dir.filePath(QStringLiteral("agent.log")); }
    // Each call the agent took: its pid, interface, method and arguments.
    std::vector<Strings> AgentCalls() const
    {
        std::vector<Strings> calls;
        for (const std::string& line : Split(ReadFile(AgentLogPath()), "\n"))
            if (!line.empty())
                calls.push_back(Split(line, "\t"));
        return calls;
    }
    std::string AgentPid() const { return std::to_string(m_bus->OwnerPid(Mod25Name)); }
    bool AgentStarted() const
    {
        return !m_bus->Owner(Mod25Name).isEmpty() || !m_bus->Owner(ProcessNCName).isEmpty() ||
               !m_bus->Owner(ProcessName).isEmpty();
    }

    // "Claim Status 1" of every claim, read straight from the practice's file.
    std::map<int, std::string> ClaimStatuses() const
    {
        std::map<int, std::string> statuses;
        sqlite3* db = nullptr;
        const std::string file = PracticeFolder() + "/MWDDF.ADD";
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << file;
            sqlite3_close(db);
            return statuses;
        }
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT \"Claim Number\", \"Claim Status 1\" FROM MWCLA", -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            statuses[sqlite3_column_int(statement, 0)] =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return statuses;
    }

    // The timeline of a run that reaches the agent and ends normally, up to its report.
    static Strings RoadToTheAnswer(bool NCMode, const std::string& before, bool mod25Accepted = true)
    {
        const std::string mod25 = NCMode && mod25Accepted ? "Modifier 25, OK" : before;
        return Concat({{"pump: " + before},
                       Enabling("disable"),
                       {"progress shown", "progress hidden", "pump: " + before},
                       NCMode && !mod25Accepted ? Strings{"message: " + kMod25Failed} : Strings{},
                       {"pump: " + mod25, NCMode ? "pump: Now scrubbing (NC)...." : "pump: Now scrubbing ...."}});
    }

    RunWatch m_watch;
    std::optional<PrivateBus> m_bus;
    std::unique_ptr<platform::ScriptedPrintService> m_printing;
    std::unique_ptr<CorvaneApplication> m_application;
    TMod25* m_mod25 = nullptr;
    TProcessNC* m_processNC = nullptr;
    TProcess* m_process = nullptr;
    std::vector<QString> m_programFolderFiles;
};

struct RoadCase {
    const char* name;
    bool legacy;
    int mod25Index;
    const char* interfaceName;
    const char* reportHeading;
};
void PrintTo(const RoadCase& road, std::ostream* os) { *os << road.name; }

class ScrubRoad : public ScrubRunTest, public ::testing::WithParamInterface<RoadCase> {};

// The whole road of a run in each mode: the calls the agent takes and their arguments, the
// result line at each handling of messages, the extract left in the program folder, the report
// shown under its path, and the window unlocked at the end.
TEST_P(ScrubRoad, BuildsSendsShowsTheReportAndUnlocks)
{
    const RoadCase& road = GetParam();
    const std::string uniqueID = std::string("Road-") + road.name + " 7";
    const std::string extractName = std::string("Road") + road.name + "7.QVZ";
    const QString extractFile = ProgramFile(QString::fromStdString(extractName));
    const QString reportFile = ProgramFile(QString::fromStdString(uniqueID + ".txt"));
    WriteFile(extractFile, "an extract of an earlier run\r\n");
    WritePractice();
    Start();
    Enter(" P 01", "Main  St ", uniqueID, road.mod25Index, road.legacy);

    // The old extract is still there while the inputs are locked, and replaced by an empty file
    // by the time the buttons are.
    // Ticking the Legacy box during the run (it stays enabled) changes only the next run.
    std::map<std::string, std::string> extractAt;
    m_watch.onEntry = [&](const std::string& entry) {
        if (entry == "disable edtUniqueID" || entry == "disable Button1")
            extractAt[entry] = ReadFile(extractFile);
        if (entry == "progress shown")
            UI().chLegacy->setChecked(!road.legacy);
    };
    Scrub({false});

    const std::string reportPath = AppDir() + uniqueID + ".txt";
    EXPECT_EQ(m_watch.Entries(), Concat({RoadToTheAnswer(!road.legacy, "Result"),
                                         {"pump: OK", "window: " + reportPath, "question: " + kHoldQuestion},
                                         Enabling("enable")}));
    EXPECT_EQ(extractAt["disable edtUniqueID"], "an extract of an earlier run\r\n");
    EXPECT_EQ(extractAt["disable Button1"], "");
    EXPECT_EQ(UI().chLegacy->isChecked(), !road.legacy);

    const std::string pid = AgentPid();
    const std::string extractPath = AppDir() + extractName;
    std::vector<Strings> expected;
    if (!road.legacy)
        expected.push_back({pid, "com.vorl.QVAgent.IMod25", "SetModifier25Option", std::to_string(road.mod25Index)});
    expected.push_back(
        {pid, road.interfaceName, "ScrubExtract", uniqueID, extractPath, AppDir(), " P 01", "Main  St "});
    EXPECT_EQ(AgentCalls(), expected);
    EXPECT_EQ(ResultLine(), "OK");

    // The built extract stays in the program folder; the agent read it.
    const Strings extract = FileLines(ReadFile(extractFile));
    ASSERT_FALSE(extract.empty());
    EXPECT_EQ(extract.back(), "HE:1");
    const std::string report = ReadFile(reportFile);
    const Strings reportLines = FileLines(report);
    ASSERT_GE(reportLines.size(), 2u);
    EXPECT_EQ(reportLines[0], std::string("Claim scrubber report (") + road.reportHeading + ")");
    EXPECT_EQ(reportLines[1], "Modifier 25 option: " + std::to_string(road.legacy ? 0 : road.mod25Index));
    EXPECT_NE(report.find("Claims checked: 3"), std::string::npos) << report;

    ASSERT_EQ(m_watch.Outputs().size(), 1u);
    const RunWatch::OutputShown& shown = m_watch.Outputs()[0];
    EXPECT_EQ(shown.lines, reportLines);
    EXPECT_TRUE(shown.maximised);
    EXPECT_TRUE(shown.modal);
    EXPECT_FALSE(m_application->frmOutput().isVisible());
    EXPECT_FALSE(m_application->frmProgress().isVisible());
    EXPECT_FALSE(HeldOpen(extractFile));
    // No hold was asked for.
    EXPECT_EQ(ClaimStatuses(), (std::map<int, std::string>{{1, "1"}, {2, "1"}, {3, "1"}, {9, "0"}}));
}

INSTANTIATE_TEST_SUITE_P(Modes, ScrubRoad,
                         ::testing::Values(RoadCase{"NC", false, 1, "com.vorl.QVAgent.IProcessNC", "NC"},
                                           RoadCase{"Legacy", true, 1, "com.vorl.QVAgent.IProcess", "legacy"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrubRunTest, AModifier25AnswerOtherThanOKIsReportedAndTheScrubStillGoesToProcessNC)
{
    ProgramFile(QStringLiteral("Mod25lower.QVZ"));
    ProgramFile(QStringLiteral("Mod25lower.txt"));
    WritePractice();
    Start({{QStringLiteral("CORVANE_AGENT_MOD25_ANSWER"), QStringLiteral("ok")}});
    Enter("P", "L", "Mod25lower");
    Scrub({false});

    EXPECT_EQ(m_watch.Entries(),
              Concat({RoadToTheAnswer(true, "Result", false),
                      {"pump: OK", "window: " + AppDir() + "Mod25lower.txt", "question: " + kHoldQuestion},
                      Enabling("enable")}));
    const auto calls = AgentCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(Strings(calls[0].begin() + 1, calls[0].end()),
              (Strings{"com.vorl.QVAgent.IMod25", "SetModifier25Option", "0"}));
    EXPECT_EQ(calls[1][1], "com.vorl.QVAgent.IProcessNC");
}

// Any scrub answer but exactly "OK" is only shown: no report window and no hold question, and
// the report of an earlier run with the same name is gone all the same.
class ScrubAnswer : public ScrubRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ScrubAnswer, IsShownAsItIsAndNothingMore)
{
    const std::string answer = GetParam();
    const std::string uniqueID = "Answer-" + InstanceNumber();
    const QString oldReport = ProgramFile(QString::fromStdString(uniqueID + ".txt"));
    ProgramFile(QString::fromStdString("Answer" + InstanceNumber() + ".QVZ"));
    WriteFile(oldReport, "x  Patient Name: Roe, Rita  Claim Number: 2\r\n");
    WritePractice(true);
    Start({{QStringLiteral("CORVANE_AGENT_ANSWER"), QString::fromStdString(answer)}});
    Enter("P", "L", uniqueID);
    Scrub({false});

    // The Error list is still offered.
    EXPECT_EQ(m_watch.Entries(), Concat({RoadToTheAnswer(true, "Result"),
                                         {"question: " + kErrorListQuestion, "pump: " + answer},
                                         Enabling("enable")}));
    EXPECT_EQ(ResultLine(), answer);
    EXPECT_TRUE(m_watch.Outputs().empty());
    EXPECT_FALSE(QFile::exists(oldReport));
    EXPECT_EQ(ClaimStatuses().at(2), "1");
}

INSTANTIATE_TEST_SUITE_P(NotOK, ScrubAnswer,
                         ::testing::Values("OK ", "ok", "Busy", " OK", "",
                                           "<b>Scrubber busy</b>, try again in a minute please"));

// A claim without charges fills the Error list: it is offered first, then the report, then
// the hold question; Yes to that puts exactly the claims the report names on hold.
class ErrorListAndHold : public ScrubRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ErrorListAndHold, ErrorListFirstThenReportThenHolds)
{
    const bool viewErrors = GetParam();
    const std::string uniqueID = viewErrors ? "Hold-view" : "Hold-skip";
    ProgramFile(QString::fromStdString(viewErrors ? "Holdview.QVZ" : "Holdskip.QVZ"));
    const QString reportFile = ProgramFile(QString::fromStdString(uniqueID + ".txt"));
    WritePractice(true);
    Start();
    Enter("P", "L", uniqueID);
    Scrub({viewErrors, true});

    const std::string reportPath = AppDir() + uniqueID + ".txt";
    const Strings errorWindow = viewErrors ? Strings{"window: Claims with Errors"} : Strings{};
    EXPECT_EQ(m_watch.Entries(),
              Concat({RoadToTheAnswer(true, "Result"), {"question: " + kErrorListQuestion}, errorWindow,
                      {"pump: OK", "window: " + reportPath, "question: " + kHoldQuestion}, Enabling("enable")}));

    const Strings errorLines = Main().ErrorLines();
    ASSERT_EQ(errorLines.size(), 6u);
    EXPECT_EQ(errorLines[0], "Claim Number: 4 Chart Number: NOC00004 has no charges.");
    ASSERT_EQ(m_watch.Outputs().size(), viewErrors ? 2u : 1u);
    if (viewErrors) {
        EXPECT_EQ(m_watch.Outputs()[0].lines, errorLines);
        EXPECT_TRUE(m_watch.Outputs()[0].maximised);
        EXPECT_TRUE(m_watch.Outputs()[0].modal);
    }
    EXPECT_EQ(m_watch.Outputs().back().lines, FileLines(ReadFile(reportFile)));

    // The agent flagged claims 2 and 3; those, and only those, are now on hold.
    const std::string report = ReadFile(reportFile);
    EXPECT_NE(report.find("Patient Name: Roe, Rita  Claim Number: 2"), std::string::npos) << report;
    EXPECT_NE(report.find("Patient Name: Poe, Paul  Claim Number: 3"), std::string::npos) << report;
    EXPECT_EQ(ClaimStatuses(), (std::map<int, std::string>{{1, "1"}, {2, "0"}, {3, "0"}, {4, "1"}, {9, "0"}}));
    EXPECT_TRUE(m_watch.Texts(platform::ScriptedDialogs::Kind::Message).empty());
}

INSTANTIATE_TEST_SUITE_P(ViewedOrNot, ErrorListAndHold, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Viewed" : "Skipped"; });

TEST_F(ScrubRunTest, TwoRunsUseTheSameAttachedAgent)
{
    ProgramFile(QStringLiteral("Twice.QVZ"));
    ProgramFile(QStringLiteral("Twice.txt"));
    WritePractice();
    Start();
    Enter("P", "L", "Twice");
    Scrub({false});
    const QString mod25Owner = m_mod25->AttachedOwner();
    const QString processOwner = m_processNC->AttachedOwner();
    ASSERT_FALSE(mod25Owner.isEmpty());
    EXPECT_EQ(processOwner, mod25Owner) << "one agent process serves both classes";
    EXPECT_TRUE(m_process->AttachedOwner().isEmpty()) << "legacy mode was not used";

    // The second run starts with the first run's answer still in the result line.
    m_watch.Forget();
    Scrub({false});
    EXPECT_EQ(m_watch.Entries(),
              Concat({RoadToTheAnswer(true, "OK"),
                      {"pump: OK", "window: " + AppDir() + "Twice.txt", "question: " + kHoldQuestion},
                      Enabling("enable")}));
    EXPECT_EQ(m_mod25->AttachedOwner(), mod25Owner);
    EXPECT_EQ(m_processNC->AttachedOwner(), processOwner);

    const auto calls = AgentCalls();
    ASSERT_EQ(calls.size(), 4u);
    for (const Strings& call : calls)
        EXPECT_EQ(call[0], AgentPid());
    EXPECT_EQ(calls[2][1], "com.vorl.QVAgent.IMod25");
    EXPECT_EQ(calls[3][1], "com.vorl.QVAgent.IProcessNC");
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// While the agent works on the scrub, the window goes on handling messages (a timer of the
// window thread fires, the result line repaints) with its controls locked: a close request is
// refused, "E&xit" does nothing and no second run starts. The run then ends as usual, and the
// window closes again.
TEST_F(ScrubRunTest, TheWindowHandlesMessagesWhileTheAgentWorks)
{
    ProgramFile(QStringLiteral("Slow.QVZ"));
    ProgramFile(QStringLiteral("Slow.txt"));
    ProgramFile(QStringLiteral("Second.QVZ"));
    WritePractice();
    Start({{QStringLiteral("CORVANE_AGENT_SCRUB_DELAY_MS"), QStringLiteral("1500")}});
    Main().show();
    QCoreApplication::processEvents();
    Enter("P", "L", "Slow");
    PaintCounter paints(*UI().lblResult);

    struct {
        bool seen = false;
        int paintsBefore = 0;
        bool repainted = false;
        bool closed = true;
        bool locked = false;
    } duringTheCall;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        // The agent has taken the scrub call and not answered yet.
        if (AgentCalls().size() != 2 || ResultLine() != "Now scrubbing (NC)....")
            return;
        if (duringTheCall.seen) {
            duringTheCall.repainted = duringTheCall.repainted || paints.count > duringTheCall.paintsBefore;
            return;
        }
        duringTheCall.seen = true;
        duringTheCall.paintsBefore = paints.count;
        UI().lblResult->update();
        duringTheCall.closed = Main().close();
        duringTheCall.locked = !UI().Button1->isEnabled() && !UI().Button2->isEnabled() &&
                               !UI().edtPayerID->isEnabled() && UI().chLegacy->isEnabled();
        UI().Button2->click();
        Main().Vorlscrub("P", "L", "Second", "0", true);
    });
    look.start();
    Scrub({false});
    look.stop();

    EXPECT_TRUE(duringTheCall.seen) << "no timer fired while the agent worked";
    EXPECT_TRUE(duringTheCall.repainted);
    EXPECT_FALSE(duringTheCall.closed);
    EXPECT_TRUE(Main().isVisible());
    EXPECT_TRUE(duringTheCall.locked);
    // The run went its usual way, and nothing of a second one happened.
    EXPECT_EQ(m_watch.Entries(), Concat({RoadToTheAnswer(true, "Result"),
                                         {"pump: OK", "window: " + AppDir() + "Slow.txt",
                                          "question: " + kHoldQuestion},
                                         Enabling("enable")}));
    EXPECT_EQ(AgentCalls().size(), 2u);
    EXPECT_FALSE(QFile::exists(InProgramFolder(QStringLiteral("Second.QVZ"))));
    EXPECT_EQ(ResultLine(), "OK");
    EXPECT_TRUE(Main().close());
}

struct GuardCase {
    const char* payerID;
    const char* location;
};

class ScrubGuard : public ScrubRunTest, public ::testing::WithParamInterface<GuardCase> {};

// An empty payer ID or location ends the run with the message alone: nothing locked, cleared,
// deleted or sent.
TEST_P(ScrubGuard, EmptyPayerOrLocationOnlyShowsTheMessage)
{
    const std::string uniqueID = "Guarded" + InstanceNumber();
    const QString extractFile = ProgramFile(QString::fromStdString(uniqueID + ".QVZ"));
    const QString reportFile = ProgramFile(QString::fromStdString(uniqueID + ".txt"));
    WriteFile(extractFile, "earlier extract\r\n");
    WriteFile(reportFile, "earlier report\r\n");
    WritePractice();
    Start();
    Main().AppendErrorLine("a line of the last run");
    UI().lblResult->setText(QStringLiteral("Busy"));
    Enter(GetParam().payerID, GetParam().location, uniqueID);
    Scrub();

    EXPECT_EQ(m_watch.Entries(), (Strings{"pump: Busy", "message: " + kGuard}));
    EXPECT_EQ(Main().ErrorLines(), Strings{"a line of the last run"});
    EXPECT_EQ(ResultLine(), "Busy");
    EXPECT_EQ(ReadFile(extractFile), "earlier extract\r\n");
    EXPECT_EQ(ReadFile(reportFile), "earlier report\r\n");
    EXPECT_FALSE(AgentStarted());
    EXPECT_TRUE(AgentCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(Empty, ScrubGuard,
                         ::testing::Values(GuardCase{"P01", ""}, GuardCase{"", "Main"}, GuardCase{"", ""}));

TEST_F(ScrubRunTest, BlankPayerAndLocationPassTheGuardAndAreSentAsTyped)
{
    ProgramFile(QStringLiteral("Blanks.QVZ"));
    ProgramFile(QStringLiteral("Blanks.txt"));
    WritePractice();
    Start();
    Enter("  ", " ", "Blanks");
    Scrub({false});

    EXPECT_TRUE(m_watch.Texts(platform::ScriptedDialogs::Kind::Message).empty());
    const auto calls = AgentCalls();
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_EQ(calls[1].size(), 8u);
    EXPECT_EQ(calls[1][6], "  ");
    EXPECT_EQ(calls[1][7], " ");
    EXPECT_EQ(ResultLine(), "OK");
}

// The extract is named after the unique ID's letters and digits, the report after the unique
// ID as typed; with no letter or digit both fall back. One test, so that the fallback names are
// not used by two tests at once.
TEST_F(ScrubRunTest, ExtractAndReportNamesFollowTheUniqueID)
{
    struct NameCase {
        std::string uniqueID;
        std::string extractName;
        std::string reportName;
    };
    const std::vector<NameCase> cases = {
        {"", "scrubber.txt", "scrubbed"},
        {"AB-1 x", "AB1x.QVZ", "AB-1 x"},
        {" -#- ", "scrubber.txt", "scrubbed"},
        {"Zoë's 2nd", "Zos2nd.QVZ", "Zoë's 2nd"},
        // Without a letter or digit nothing of the ID reaches a file name, so path characters
        // do no harm there.
        {"-/-", "scrubber.txt", "scrubbed"},
        {"..", "scrubber.txt", "scrubbed"},
        {".", "scrubber.txt", "scrubbed"},
        {"\\\t/", "scrubber.txt", "scrubbed"},
    };
    for (const NameCase& c : cases) {
        ProgramFile(QString::fromStdString(c.extractName));
        ProgramFile(QString::fromStdString(c.reportName + ".txt"));
    }
    WritePractice();
    Start();
    for (const NameCase& c : cases) {
        SCOPED_TRACE("unique ID \"" + c.uniqueID + "\"");
        m_watch.Forget();
        const QString reportFile = InProgramFolder(QString::fromStdString(c.reportName + ".txt"));
        QFile::remove(reportFile);
        const size_t before = AgentCalls().size();
        Enter("P", "L", c.uniqueID);
        Scrub({false});

        const auto calls = AgentCalls();
        ASSERT_EQ(calls.size(), before + 2);
        const Strings& scrub = calls.back();
        ASSERT_EQ(scrub.size(), 8u);
        EXPECT_EQ(scrub[3], c.reportName);
        EXPECT_EQ(scrub[4], AppDir() + c.extractName);
        EXPECT_EQ(FileLines(ReadFile(InProgramFolder(QString::fromStdString(c.extractName)))).back(), "HE:1");
        EXPECT_TRUE(QFile::exists(reportFile));
        ASSERT_EQ(m_watch.Outputs().size(), 1u);
        EXPECT_EQ(m_watch.Outputs()[0].caption, AppDir() + c.reportName + ".txt");
    }
}

// A unique ID that could name a file outside the program folder is refused before anything is
// touched.
struct UnsafeCase {
    const char* uniqueID;
    std::string message;
    const char* extractName;  // of its letters and digits; none when that is the fallback
};

class UnsafeUniqueID : public ScrubRunTest, public ::testing::WithParamInterface<UnsafeCase> {};

TEST_P(UnsafeUniqueID, IsRefusedWithNothingTouched)
{
    const std::string uniqueID = GetParam().uniqueID;
    // An extract of the same name from an earlier run is not deleted.
    QString extractFile;
    if (GetParam().extractName) {
        extractFile = ProgramFile(QString::fromLatin1(GetParam().extractName));
        WriteFile(extractFile, "kept\r\n");
    }
    // Removed should a faulty run let the agent write it.
    const QString reportFile = ProgramFile(QString::fromStdString(uniqueID + ".txt"));
    WritePractice();
    Start();
    Main().AppendErrorLine("a line of the last run");
    Enter("P", "L", uniqueID);
    Scrub();

    EXPECT_EQ(m_watch.Entries(), (Strings{"pump: Result", "message: " + GetParam().message}));
    EXPECT_EQ(Main().ErrorLines(), Strings{"a line of the last run"});
    if (!extractFile.isEmpty()) {
        EXPECT_EQ(ReadFile(extractFile), "kept\r\n");
    }
    EXPECT_FALSE(QFile::exists(reportFile));
    EXPECT_FALSE(AgentStarted());
    EXPECT_TRUE(AgentCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(PathCharacters, UnsafeUniqueID,
                         ::testing::Values(UnsafeCase{"Un/safe", kNotSeparatorsMessage, "Unsafe.QVZ"},
                                           UnsafeCase{"Bad\\slash", kNotSeparatorsMessage, "Badslash.QVZ"},
                                           UnsafeCase{"tab\there", kNotSeparatorsMessage, "tabhere.QVZ"},
                                           UnsafeCase{"../../etc/passwd", kNotSeparatorsMessage, "etcpasswd.QVZ"},
                                           UnsafeCase{"..\\..\\x", kNotSeparatorsMessage, "x.QVZ"},
                                           UnsafeCase{"a/b", kNotSeparatorsMessage, "ab.QVZ"}));

// Failures once the extract is built are shown with their own text and leave the window
// unlocked for the next run.
struct AgentFailureCase {
    const char* name;
    bool legacy;
    bool installed;
    std::vector<std::pair<QString, QString>> agentSettings;
    const char* error;  // of an installed agent's failure
};
void PrintTo(const AgentFailureCase& failure, std::ostream* os) { *os << failure.name; }

class AgentFailure : public ScrubRunTest, public ::testing::WithParamInterface<AgentFailureCase> {
protected:
    // The error text the bus gives when asked to start a class of an agent that is not there.
    std::string ActivationError(const QString& busName) const
    {
        const QDBusReply<void> reply =
            m_bus->Connection().interface()->startService(busName);
        EXPECT_FALSE(reply.isValid());
        return reply.error().message().toStdString();
    }
};

TEST_P(AgentFailure, IsShownAndTheWindowUnlocked)
{
    const AgentFailureCase& failure = GetParam();
    const std::string uniqueID = std::string("Failing") + failure.name;
    ProgramFile(QString::fromStdString(uniqueID + ".QVZ"));
    const QString reportFile = ProgramFile(QString::fromStdString(uniqueID + ".txt"));
    WritePractice(true);
    Start(failure.agentSettings, failure.installed ? PrivateBus::WithAgent() : PrivateBus::WithoutAgent());
    Enter("P", "L", uniqueID, 0, failure.legacy);
    Scrub();

    const Strings errors = m_watch.Texts(platform::ScriptedDialogs::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    const std::string scrubbing = failure.legacy ? "pump: Now scrubbing ...." : "pump: Now scrubbing (NC)....";
    const Strings locked =
        Concat({{"pump: Result"}, Enabling("disable"), {"progress shown", "progress hidden", "pump: Result"}});
    if (!failure.installed) {
        // The agent cannot be started: the first call through either connector fails with the
        // bus's own text.
        EXPECT_EQ(errors[0], ActivationError(failure.legacy ? ProcessName : Mod25Name));
        EXPECT_EQ(m_watch.Entries(),
                  Concat({locked, failure.legacy ? Strings{"pump: Result", scrubbing} : Strings{},
                          Enabling("enable"), {"error: " + errors[0]}}));
        EXPECT_TRUE(AgentCalls().empty());
    } else {
        EXPECT_EQ(errors[0], failure.error);
        EXPECT_EQ(m_watch.Entries(),
                  Concat({locked, {"pump: Modifier 25, OK", scrubbing}, Enabling("enable"), {"error: " + errors[0]}}));
        ASSERT_EQ(AgentCalls().size(), 2u);
        EXPECT_EQ(AgentCalls()[1][1], "com.vorl.QVAgent.IProcessNC");
    }
    EXPECT_TRUE(m_watch.Outputs().empty()) << "neither the Error list nor a report is offered";
    EXPECT_FALSE(QFile::exists(reportFile));
    EXPECT_EQ(Main().ErrorLines().size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Agents, AgentFailure,
    ::testing::Values(AgentFailureCase{"NotInstalledNC", false, false, {}, nullptr},
                      AgentFailureCase{"NotInstalledLegacy", true, false, {}, nullptr},
                      // The bus answers for an agent that left without replying.
                      AgentFailureCase{"Dying",
                                       false,
                                       true,
                                       {{QStringLiteral("CORVANE_AGENT_DIE_ON_SCRUB"), QStringLiteral("1")}},
                                       "Message recipient disconnected from message bus without replying"},
                      AgentFailureCase{"Refusing",
                                       false,
                                       true,
                                       {{QStringLiteral("CORVANE_AGENT_SCRUB_ERROR"),
                                         QStringLiteral("The scrubber's licence has expired.")}},
                                       "The scrubber's licence has expired."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrubRunTest, AnAnswerOKWithoutItsReportIsAnErrorAndTheWindowIsUnlocked)
{
    ProgramFile(QStringLiteral("Noreport.QVZ"));
    WritePractice();
    Start({{QStringLiteral("CORVANE_AGENT_ANSWER"), QStringLiteral("OK")}});
    Enter("P", "L", "Noreport");
    Scrub();

    const std::string reportPath = WindowsAppFolder() + "Noreport.txt";
    EXPECT_EQ(m_watch.Entries(),
              Concat({RoadToTheAnswer(true, "Result"),
                      {"pump: OK"},
                      Enabling("enable"),
                      {"error: Cannot open file " + reportPath}}));
}

// A build that fails (a table of the practice is missing) never reaches the agent: the file is
// closed, the progress window hidden, the window unlocked, and the build's error shown once.
class BuildFailure : public ScrubRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BuildFailure, DoesNotReachTheAgent)
{
    const std::string table = GetParam();
    const QString extractFile = ProgramFile(QString::fromStdString("Broken" + table + ".QVZ"));
    const QString reportFile = ProgramFile(QString::fromStdString("Broken" + table + ".txt"));
    WritePractice(false, table);
    Start();
    Enter("P", "L", "Broken" + table);
    Scrub();

    const Strings errors = m_watch.Texts(platform::ScriptedDialogs::Kind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(table), std::string::npos) << errors[0];
    // The practice query runs before the progress window shows, the claim query after.
    const Strings progress = table == "MWPRA" ? Strings{} : Strings{"progress shown", "progress hidden"};
    EXPECT_EQ(m_watch.Entries(),
              Concat({{"pump: Result"}, Enabling("disable"), progress, Enabling("enable"), {"error: " + errors[0]}}));
    EXPECT_FALSE(AgentStarted());
    EXPECT_TRUE(AgentCalls().empty());
    EXPECT_EQ(ResultLine(), "Result");
    EXPECT_FALSE(QFile::exists(reportFile));
    EXPECT_TRUE(QFile::exists(extractFile));
    EXPECT_FALSE(HeldOpen(extractFile));
    EXPECT_FALSE(m_application->frmProgress().isVisible());
}

INSTANTIATE_TEST_SUITE_P(MissingTable, BuildFailure, ::testing::Values("MWPRA", "MWPAT"));

TEST_F(ScrubRunTest, AnExtractThatCannotBeCreatedIsReportedWithItsOwnError)
{
    // A folder where the extract file would go.
    const QString extractFile = ProgramFile(QStringLiteral("Blocked.QVZ"));
    ASSERT_TRUE(QDir().mkpath(extractFile));
    WritePractice();
    Start();
    Enter("P", "L", "Blocked");
    Scrub();

    // The buttons were never locked; the inputs are unlocked again.
    const std::string error = "Cannot create file " + WindowsAppFolder() + "Blocked.QVZ: Is a directory";
    EXPECT_EQ(m_watch.Entries(),
              Concat({{"pump: Result"},
                      Enabling("disable", 4),
                      Enabling("enable", 4),
                      {"error: " + error}}));
    EXPECT_FALSE(AgentStarted());
}

}  // namespace
