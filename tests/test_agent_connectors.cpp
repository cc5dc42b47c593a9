// The agent connectors against the real stand-in agent, activated on a private bus: attaching,
// the calls and their arguments, the failures, and the agent's own report.
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Connectors.h"
#include "Error.h"
#include "support/PrivateBus.h"

using testsupport::PrivateBus;

namespace {

// The bus names come from each connector's own class description, so the tests ask the bus about
// exactly the names the connectors call. They are converted once, for comparing with the bus's
// QString answers.
const QString Mod25Name = QString::fromLatin1(TMod25::Class.busName);
const QString ProcessNCName = QString::fromLatin1(TProcessNC::Class.busName);
const QString ProcessName = QString::fromLatin1(TProcess::Class.busName);

// Returns the whole file as bytes, or an empty string when it cannot be opened, so a report that
// was never written reads like an empty one and every find in it gives npos.
std::string ReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// Truncates before writing, so a file left from an earlier case is replaced. A failed ASSERT here
// returns from this helper only; the calling test goes on and reports its own mismatches.
void WriteFile(const QString& path, const std::string& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

// Keeps empty parts and always returns at least one: "a\tb\t" gives "a", "b", "" and an empty text
// gives one empty string.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        // On the last part find gives npos, and npos - start wraps to a huge length that substr
        // clamps to the rest of the text, so the tail is taken before the loop returns.
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// The message of the platform::Error that a call raises; fails the test when it raises none.
template <typename Call>
std::string ErrorOf(Call&& call)
{
    // Only platform::Error is caught; any other exception leaves this helper and fails the test as
    // an uncaught exception. After ADD_FAILURE the empty return lets the caller's own comparison
    // fail as well.
    try {
        call();
    } catch (const platform::Error& error) {
        return error.what();
    }
    ADD_FAILURE() << "no platform::Error was raised";
    return {};
}

// A test with its own folder and a bus whose agents log every call into that folder.
class AgentTest : public ::testing::Test {
protected:
    // The temporary folder is made when the fixture is built; a test stops here if that failed.
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    // Starts the private bus; the agent settings are environment variables of the daemon.
    PrivateBus& StartBus(std::vector<std::pair<QString, QString>> environment = {},
                         const QString& config = PrivateBus::WithAgent())
    {
        // The log path is added last and whatever the caller passes, so the agents of every bus
        // started here log into this test's folder.
        environment.emplace_back(QStringLiteral("CORVANE_AGENT_LOG"), LogPath());
        // emplace destroys a bus already held before starting the new one, so tests that call
        // StartBus once per case get a fresh daemon each time.
        m_bus.emplace(PrivateBus::Options{config, environment});
        return *m_bus;
    }

    QString LogPath() const { return m_folder.filePath(QStringLiteral("agent.log")); }
    QString Path(const QString& name) const { return m_folder.filePath(name); }
    // Ends with a slash; the reports of the calls below appear in the folder as "<report
    // name>.txt".
    std::string AppDir() const { return m_folder.path().toStdString() + "/"; }

    // Each logged call: agent pid, interface, method, arguments.
    std::vector<std::vector<std::string>> LoggedCalls() const
    {
        // Empty lines, including the one after the final newline, are skipped. Each remaining line
        // splits on tabs, so field 0 is the pid and fields from 3 on are the arguments in the
        // order sent.
        std::vector<std::vector<std::string>> calls;
        for (const std::string& line : Split(ReadFile(LogPath()), '\n'))
            if (!line.empty())
                calls.push_back(Split(line, '\t'));
        return calls;
    }

    // An agent started by hand on the bus, as a user would start one, logging into the folder.
    void StartAgentByHand(QProcess& agent) const
    {
        // Starts from this process's environment and overrides only the bus address and the log
        // path, so the hand-started agent joins the private bus, not the session bus.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->Address());
        environment.insert(QStringLiteral("CORVANE_AGENT_LOG"), LogPath());
        agent.setProcessEnvironment(environment);
        agent.start(PrivateBus::AgentProgram(), {});
        // This only confirms the process launched; callers still wait for its name on the bus
        // before calling.
        ASSERT_TRUE(agent.waitForStarted());
    }

    QDBusConnection Bus() const { return m_bus->Connection(); }
    // The decimal pid of a name's owner, in the same form as the first field of each logged line.
    std::string Pid(const QString& name) const { return std::to_string(m_bus->OwnerPid(name)); }

    // The bus is optional so each test, or each case in a loop, chooses when the daemon starts and
    // stops it with reset(). Declared after the folder, it is destroyed first, while the log
    // folder still exists.
    QTemporaryDir m_folder;
    std::optional<PrivateBus> m_bus;
};

// A small extract in the builder's layout: one provider with seven claims.
const char* const SampleExtract =
    "HM:Sample Practice,1 Main St,,Springfield,IL,01022024\r\n"
    "BD:Sample Practice,Doe,Jane,Q,Family Practice,UP123,Y,CLIA-1\r\n"
    "PD:101,Adams,Anna,A,01011970,F,C,Y,,,,\r\n"
    "CL:01022024,01022024,11,99213,,,,,75,J069,,,,1,N,N\r\n"
    "PD:102,Baker,Ben,,,M,F,N,,,,\r\n"
    "CL:01022024,01022024,11,99213,,,,,75,J069,,,,1,N,N\r\n"
    "PD:103,Clark,Cora,,02021980,F,F,N,,,,\r\n"
    "CL:01022024,01022024,11,36415,,,,,10,R51,,,,1,N,N\r\n"
    "CL:01022024,01022024,11,99213,,,,,75,,,,,1,N,N\r\n"
    "PD:104,Dunn,Dan,,03031990,M,F,N,,,,\r\n"
    "CL:01022024,01022024,11,99213,25,,,,75,J069,,,,1,N,N\r\n"
    "PD:105,Evans,Eve,,04041960,F,F,N,,,,\r\n"
    "CL:01022024,01022024,11,20610,,,25,,75,,,,M255,1,N,N\r\n"
    "PD:106,Fox,Finn,,,M,F,N,,,,\r\n"
    "CL:01022024,01022024,11,99214,,,,25,75,,,,,1,N,N\r\n"
    "PD:107,Gray,Gus,,05051950,M,F,N,,,,\r\n"
    "BE:7,8,610\r\n"
    "HE:1\r\n";

TEST_F(AgentTest, EachInterfaceReachesOneAgentWithItsArgumentsInOrder)
{
    StartBus();
    WriteFile(Path(QStringLiteral("extract.QVZ")), SampleExtract);
    const std::string extract = Path(QStringLiteral("extract.QVZ")).toStdString();

    // Building the connectors contacts nothing; the calls below are what bring the agent up.
    TMod25 mod25(Bus());
    TProcessNC processNC(Bus());
    TProcess process(Bus());
    EXPECT_EQ(mod25.SetModifier25Option("1"), "OK");
    // Leading and trailing spaces, doubled spaces, an apostrophe and non-ASCII letters: the logged
    // arguments show each string arrives unchanged.
    EXPECT_EQ(processNC.ScrubExtract("nc run", extract, AppDir(), " P 01 ", "Zoë's  office"), "OK");
    EXPECT_EQ(process.ScrubExtract("legacy-run", extract, AppDir(), "P02", ""), "OK");

    // One process owns all three names; every call went to it.
    const std::string agent = Pid(Mod25Name);
    // The same pid for all three names means a single process serves every interface.
    EXPECT_EQ(Pid(ProcessNCName), agent);
    EXPECT_EQ(Pid(ProcessName), agent);
    const std::vector<std::vector<std::string>> expected = {
        {agent, "com.vorl.QVAgent.IMod25", "SetModifier25Option", "1"},
        {agent, "com.vorl.QVAgent.IProcessNC", "ScrubExtract", "nc run", extract, AppDir(), " P 01 ",
         "Zoë's  office"},
        {agent, "com.vorl.QVAgent.IProcess", "ScrubExtract", "legacy-run", extract, AppDir(), "P02", ""},
    };
    // The log keeps call order, and the last call's empty location arrives as an empty field.
    EXPECT_EQ(LoggedCalls(), expected);

    // Each scrub wrote its report under its own name, noting the interface called.
    EXPECT_NE(ReadFile(Path(QStringLiteral("nc run.txt"))).find("(NC)"), std::string::npos);
    EXPECT_NE(ReadFile(Path(QStringLiteral("legacy-run.txt"))).find("(legacy)"), std::string::npos);
}

TEST_F(AgentTest, AConnectorAttachesOnceAndKeepsThatInstance)
{
    StartBus();
    TMod25 mod25(Bus());
    // Empty before any call: attaching happens at the first call, not at construction.
    EXPECT_TRUE(mod25.AttachedOwner().isEmpty());
    EXPECT_TRUE(m_bus->Owner(Mod25Name).isEmpty()) << "nothing is started before the first call";

    EXPECT_EQ(mod25.SetModifier25Option("0"), "OK");
    // The owner is the bus's unique connection name, which differs for every process that takes
    // the well-known name.
    const QString owner = mod25.AttachedOwner();
    EXPECT_EQ(owner, m_bus->Owner(Mod25Name));
    EXPECT_EQ(mod25.SetModifier25Option("1"), "OK");
    EXPECT_EQ(mod25.AttachedOwner(), owner);

    // A second connector finds the running instance instead of starting another.
    TProcessNC processNC(Bus());
    // The extract path does not exist, so the agent answers with text starting "Cannot read"
    // rather than an error reply; rfind at position 0 tests that prefix. The call is still logged,
    // making three.
    EXPECT_EQ(processNC.ScrubExtract("r", "/nowhere", AppDir(), "P", "L").rfind("Cannot read", 0), 0u);
    EXPECT_EQ(processNC.AttachedOwner(), owner);
    const auto calls = LoggedCalls();
    ASSERT_EQ(calls.size(), 3u);
    // All three logged pids are equal, so the second connector started no second agent.
    EXPECT_EQ(calls[0][0], calls[1][0]);
    EXPECT_EQ(calls[1][0], calls[2][0]);

    // A new connector attaches to the same instance too.
    TMod25 second(Bus());
    EXPECT_EQ(second.SetModifier25Option("0"), "OK");
    EXPECT_EQ(second.AttachedOwner(), owner);
}

// The attachment is to an instance, not to the name: when that instance has gone, the call
// made through it fails with the bus's error, starting nothing, and the connector's next call
// attaches afresh, as at its first.
TEST_F(AgentTest, AConnectorWhoseAgentWasKilledAttachesAfreshAtItsNextCall)
{
    StartBus();
    TMod25 mod25(Bus());
    EXPECT_EQ(mod25.SetModifier25Option("0"), "OK");
    const QString owner = mod25.AttachedOwner();
    // The pid is looked up from the attached unique name, so it is that exact process even if
    // another later takes the well-known name.
    const pid_t first = m_bus->OwnerPid(owner);

    ::kill(first, SIGKILL);
    // Waiting until the bus drops the name makes the next call meet a gone instance instead of
    // racing the kill.
    ASSERT_TRUE(m_bus->WaitForNoOwner(Mod25Name));
    const std::string error = ErrorOf([&] { mod25.SetModifier25Option("1"); });
    // The error names the dead unique name, so the call went to the attached instance and did not
    // fall back to the well-known name.
    EXPECT_NE(error.find(owner.toStdString()), std::string::npos) << error;
    EXPECT_TRUE(m_bus->Owner(Mod25Name).isEmpty()) << "the failing call started no agent";
    // The failure also clears the attachment, which is why the next call activates an agent again.
    EXPECT_TRUE(mod25.AttachedOwner().isEmpty());

    EXPECT_EQ(mod25.SetModifier25Option("1"), "OK");
    EXPECT_EQ(mod25.AttachedOwner(), m_bus->Owner(Mod25Name));
    EXPECT_NE(mod25.AttachedOwner(), owner);
    // Only two logged calls: the one made to the dead instance never reached an agent.
    const auto calls = LoggedCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0][0], std::to_string(first));
    EXPECT_EQ(calls[1][0], Pid(Mod25Name));
    EXPECT_NE(calls[1][0], calls[0][0]);
}

TEST_F(AgentTest, ARunningInstanceIsUsedWithoutActivation)
{
    StartBus({}, PrivateBus::WithoutAgent());
    QProcess agent;
    StartAgentByHand(agent);
    // The connector is used only once the name is owned; before that, with no activation
    // available, its call would fail.
    ASSERT_TRUE(m_bus->WaitForOwner(ProcessName));

    TProcess process(Bus());
    EXPECT_EQ(process.ScrubExtract("r", "/nowhere", AppDir(), "P", "L").rfind("Cannot read", 0), 0u);
    ASSERT_EQ(LoggedCalls().size(), 1u);
    // The single logged call carries the hand-started process's pid.
    EXPECT_EQ(LoggedCalls()[0][0], std::to_string(agent.processId()));

    // The hand-started agent is stopped and reaped before the fixture takes the bus down.
    agent.kill();
    agent.waitForFinished();
}

TEST_F(AgentTest, ActivationFailureCarriesTheBusText)
{
    StartBus({}, PrivateBus::WithoutAgent());
    // What the bus itself says when asked to start a name it has no service file for.
    const QDBusMessage refused = Bus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("StartServiceByName"))
        << Mod25Name << 0u);
    // Both checks guard the reference text, so the equality below cannot pass by comparing two
    // empty strings.
    ASSERT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    ASSERT_FALSE(refused.errorMessage().isEmpty());
    // The connector raises the bus's refusal text exactly as the bus gave it.
    EXPECT_EQ(ErrorOf([&] { TMod25(Bus()).SetModifier25Option("0"); }), refused.errorMessage().toStdString());

    const struct {
        const char* busName;
        std::function<void()> call;
    } cases[] = {
        {TProcessNC::Class.busName, [&] { TProcessNC(Bus()).ScrubExtract("r", "e", "a", "p", "l"); }},
        {TProcess::Class.busName, [&] { TProcess(Bus()).ScrubExtract("r", "e", "a", "p", "l"); }},
    };
    // For the other two connectors only the presence of the bus name and the word "service" is
    // checked, not the full text.
    for (const auto& c : cases) {
        const std::string message = ErrorOf(c.call);
        EXPECT_NE(message.find(c.busName), std::string::npos) << message;
        EXPECT_NE(message.find("service"), std::string::npos) << message;
    }
    // No agent ever ran, so there is no log file, ReadFile gives an empty text and no calls are
    // parsed.
    EXPECT_TRUE(LoggedCalls().empty());
}

TEST(AgentConnectors, NoBusIsAnErrorWithTheBusText)
{
    // A named connection can be removed from Qt's registry by that name once the inner scope has
    // dropped its copy.
    const QString name = QStringLiteral("corvane-no-bus");
    {
        const QDBusConnection nowhere =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/corvane-bus"), name);
        // Connecting to an address whose socket path does not exist gives a disconnected
        // connection rather than throwing.
        ASSERT_FALSE(nowhere.isConnected());
        // Only that the error carries some text is checked; its wording comes from Qt's bus layer.
        EXPECT_FALSE(ErrorOf([&] { TMod25(nowhere).SetModifier25Option("0"); }).empty());
    }
    QDBusConnection::disconnectFromBus(name);
}

// Objects that this test process serves on the bus, under the agent's names.
class OtherObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vorl.QVAgent.IOther")
public slots:
    // Same method name and argument count as the agent's scrub, but under another interface, so a
    // connector that checks the interface must refuse it.
    QString ScrubExtract(const QString&, const QString&, const QString&, const QString&, const QString&)
    {
        return QStringLiteral("wrong interface");
    }
};

class LocalProcessObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vorl.QVAgent.IProcess")
public slots:
    QString ScrubExtract(const QString& ReportName, const QString&, const QString&, const QString&,
                         const QString&)
    {
        // Echoing the report name shows the call reached this object with its first argument
        // intact.
        return QStringLiteral("served here: ") + ReportName;
    }
};

TEST_F(AgentTest, AnInstanceWithoutTheInterfaceIsRefused)
{
    enum Kind { Other, Process };
    const struct {
        const char* label;
        Kind kind;
        const char* path;
        const char* answer;  // nullptr: "Interface not supported"
    } cases[] = {
        {"another interface at the agent's path", Other, "/com/vorl/QVAgent/Process", nullptr},
        {"the interface at another path", Process, "/com/vorl/QVAgent/Elsewhere", nullptr},
        {"the interface at a path below", Process, "/com/vorl/QVAgent/Process/Inner", nullptr},
        {"the interface where it belongs", Process, "/com/vorl/QVAgent/Process", "served here: r"},
    };
    // Each case registers and unregisters its own object on a fresh bus, so nothing from one case
    // reaches the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        StartBus({}, PrivateBus::WithoutAgent());
        OtherObject other;
        LocalProcessObject local;
        QObject* object = c.kind == Other ? static_cast<QObject*>(&other) : &local;
        // ExportAllSlots makes ScrubExtract callable over the bus; the object path varies per case
        // while the interface stays fixed per kind.
        ASSERT_TRUE(Bus().registerObject(QString::fromLatin1(c.path), object, QDBusConnection::ExportAllSlots));
        // With no agent configured, this test process is the only owner the agent's name can have.
        ASSERT_TRUE(Bus().registerService(ProcessName));

        TProcess process(Bus());
        if (c.answer) {
            EXPECT_EQ(process.ScrubExtract("r", "e", "a", "p", "l"), c.answer);
        } else {
            // The refusal is an error with this fixed text, and the connector stays unattached so
            // a later call would try again.
            EXPECT_EQ(ErrorOf([&] { process.ScrubExtract("r", "e", "a", "p", "l"); }), "Interface not supported");
            EXPECT_TRUE(process.AttachedOwner().isEmpty());
        }
        Bus().unregisterService(ProcessName);
        Bus().unregisterObject(QString::fromLatin1(c.path));
        // Stops the daemon before the next case's StartBus.
        m_bus.reset();
    }
}

TEST_F(AgentTest, AnErrorReplyRaisesTheAgentsMessage)
{
    // These settings make the agent reply to every scrub and every option call with an error
    // carrying these texts.
    StartBus({{QStringLiteral("CORVANE_AGENT_SCRUB_ERROR"), QStringLiteral("Payer ID unknown: P 7")},
              {QStringLiteral("CORVANE_AGENT_MOD25_ERROR"), QStringLiteral("Option store is locked.")}});
    EXPECT_EQ(ErrorOf([&] { TMod25(Bus()).SetModifier25Option("1"); }), "Option store is locked.");
    EXPECT_EQ(ErrorOf([&] { TProcessNC(Bus()).ScrubExtract("r", "e", AppDir(), "P 7", "l"); }),
              "Payer ID unknown: P 7");
    EXPECT_EQ(ErrorOf([&] { TProcess(Bus()).ScrubExtract("r", "e", AppDir(), "P 7", "l"); }),
              "Payer ID unknown: P 7");
    // Each failing call was still logged, so the agent received it before replying with the error.
    EXPECT_EQ(LoggedCalls().size(), 3u);
}

TEST_F(AgentTest, AnAgentDyingDuringTheCallIsAnErrorNotAHang)
{
    StartBus({{QStringLiteral("CORVANE_AGENT_DIE_ON_SCRUB"), QStringLiteral("1")}});
    TProcessNC processNC(Bus());
    QElapsedTimer timer;
    timer.start();
    // The agent is set to exit while handling the scrub, so the call gets no reply from it.
    const std::string message = ErrorOf([&] { processNC.ScrubExtract("r", "e", AppDir(), "p", "l"); });
    EXPECT_FALSE(message.empty());
    // Well inside any default reply time-out: the bus reported the agent's death.
    EXPECT_LT(timer.elapsed(), 10000);
    // The dying agent logged the call before exiting.
    EXPECT_EQ(LoggedCalls().size(), 1u);
    // The failure dropped the attachment, so the next call looks for an owner again.
    EXPECT_TRUE(processNC.AttachedOwner().isEmpty());

    // The next call finds the instance running now (started by hand, so it does not die).
    QProcess agent;
    StartAgentByHand(agent);
    ASSERT_TRUE(m_bus->WaitForOwner(ProcessNCName));
    EXPECT_EQ(processNC.ScrubExtract("r", "/nowhere", AppDir(), "p", "l").rfind("Cannot read", 0), 0u);
    EXPECT_EQ(processNC.AttachedOwner(), m_bus->Owner(ProcessNCName));
    ASSERT_EQ(LoggedCalls().size(), 2u);
    // The second logged call is the hand-started agent's.
    EXPECT_EQ(LoggedCalls()[1][0], std::to_string(agent.processId()));
    agent.kill();
    agent.waitForFinished();
}

TEST_F(AgentTest, AnswersPassThroughUnchanged)
{
    const struct {
        const char* variable;
        const char* answer;
    } cases[] = {
        {"CORVANE_AGENT_ANSWER", "Busy"},
        {"CORVANE_AGENT_ANSWER", "OK "},
        {"CORVANE_AGENT_ANSWER", "ok"},
        {"CORVANE_AGENT_ANSWER", "Prüfung läuft – später"},
        {"CORVANE_AGENT_ANSWER", ""},
        {"CORVANE_AGENT_MOD25_ANSWER", "ok"},
        {"CORVANE_AGENT_MOD25_ANSWER", "OK "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.answer);
        // A fresh daemon per case, since the answer variable is part of the daemon's environment.
        StartBus({{QString::fromLatin1(c.variable), QString::fromUtf8(c.answer)}});
        if (std::string(c.variable) == "CORVANE_AGENT_ANSWER") {
            // A trailing space, another letter case, non-ASCII text or an empty answer comes back
            // byte for byte: the connectors neither trim nor judge the answer.
            EXPECT_EQ(TProcessNC(Bus()).ScrubExtract("forced", "e", AppDir(), "p", "l"), c.answer);
            EXPECT_EQ(TProcess(Bus()).ScrubExtract("forced", "e", AppDir(), "p", "l"), c.answer);
            // A forced answer comes with no report written.
            EXPECT_FALSE(QFile::exists(Path(QStringLiteral("forced.txt"))));
        } else {
            EXPECT_EQ(TMod25(Bus()).SetModifier25Option("1"), c.answer);
        }
        m_bus.reset();
    }
}

TEST_F(AgentTest, TheModifier25OptionTakesZeroOrOne)
{
    StartBus();
    TMod25 mod25(Bus());
    const struct {
        const char* option;
        bool accepted;
    } cases[] = {{"0", true}, {"1", true}, {"2", false}, {"", false}, {" 1", false}, {"01", false}, {"one", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string answer = mod25.SetModifier25Option(c.option);
        // A refusal is an answer, not an error; it must be neither empty nor "OK", so an empty
        // answer does not count as a refusal.
        if (c.accepted)
            EXPECT_EQ(answer, "OK");
        else
            EXPECT_TRUE(!answer.empty() && answer != "OK") << answer;
    }
}

// The flagged-claim lines of a report, and the claim number hold marking takes from each: the
// rest of the line after the first "Number:" and one separating character.
std::vector<std::string> FlaggedLines(const std::string& report, std::vector<std::string>* numbers)
{
    std::vector<std::string> lines;
    for (const std::string& line : Split(report, '\n')) {
        // A line counts only when it has both markers.
        if (line.find("Patient Name:") == std::string::npos || line.find("Number:") == std::string::npos)
            continue;
        // Drops the last character, the CR that splitting CRLF text on LF leaves behind: "...
        // Claim Number: 102\r" becomes "... Claim Number: 102".
        const std::string text = line.substr(0, line.size() - 1);
        lines.push_back(text);
        // +8 skips "Number:" (7 characters) and one separator, so "Claim Number: 102" gives "102";
        // the first "Number:" in the line is used.
        numbers->push_back(text.substr(text.find("Number:") + 8));
    }
    return lines;
}

TEST_F(AgentTest, TheReportNamesEachFlaggedClaim)
{
    const struct {
        const char* option;
        std::vector<std::string> lines;
    } cases[] = {
        {"0",
         {"No date of birth  Patient Name: Baker, Ben  Claim Number: 102",
          "Charge without diagnosis  Patient Name: Clark, Cora  Claim Number: 103",
          "No date of birth; Charge without diagnosis  Patient Name: Fox, Finn  Claim Number: 106"}},
        {"1",
         {"No date of birth  Patient Name: Baker, Ben  Claim Number: 102",
          "Charge without diagnosis  Patient Name: Clark, Cora  Claim Number: 103",
          "Modifier 25 on a procedure outside 10000-69999  Patient Name: Dunn, Dan  Claim Number: 104",
          "No date of birth; Charge without diagnosis; Modifier 25 on a procedure outside 10000-69999  "
          "Patient Name: Fox, Finn  Claim Number: 106"}},
    };
    // The extract is written once; each case rewrites only the report.
    const std::string extract = Path(QStringLiteral("scrubber.txt")).toStdString();
    WriteFile(QString::fromStdString(extract), SampleExtract);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("option ") + c.option);
        // A fresh agent per option, so the option set in one case is not left in a running agent
        // for the next.
        StartBus();
        // A report left from before is replaced, not appended to.
        WriteFile(Path(QStringLiteral("scrubbed.txt")), "old report\r\nx  Patient Name: Old, One  Claim Number: 1\r\n");
        // The option is set through its own connector before the scrub; both calls reach the one
        // activated agent.
        ASSERT_EQ(TMod25(Bus()).SetModifier25Option(c.option), "OK");
        ASSERT_EQ(TProcessNC(Bus()).ScrubExtract("scrubbed", extract, AppDir(), "P", "L"), "OK");

        const std::string report = ReadFile(Path(QStringLiteral("scrubbed.txt")));
        ASSERT_GE(report.size(), 2u);
        EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
        // Every LF in the report must follow a CR; a bare LF is reported with its byte offset.
        for (size_t at = report.find('\n'); at != std::string::npos; at = report.find('\n', at + 1))
            EXPECT_TRUE(at > 0 && report[at - 1] == '\r') << "bare LF at byte " << at;
        EXPECT_EQ(report.find("old report"), std::string::npos);

        std::vector<std::string> numbers;
        EXPECT_EQ(FlaggedLines(report, &numbers), c.lines);
        // Only the claim lines carry the markers, so hold marking reads exactly these numbers.
        std::vector<std::string> expectedNumbers;
        // The expected number is the text after the last space of each expected line, e.g. "Claim
        // Number: 106" gives "106".
        for (const std::string& line : c.lines)
            expectedNumbers.push_back(line.substr(line.rfind(' ') + 1));
        EXPECT_EQ(numbers, expectedNumbers);
        m_bus.reset();
    }
}

TEST_F(AgentTest, AnExtractThatCannotBeReadIsAnsweredInPlainText)
{
    StartBus();
    // Clears any r.txt left from an earlier test, so the existence checks below see only these
    // calls.
    QFile::remove(Path(QStringLiteral("r.txt")));
    const std::string missing = Path(QStringLiteral("missing.QVZ")).toStdString();
    const std::string folder = m_folder.path().toStdString();
    // A missing file and a directory both cannot be read as an extract; each is answered with the
    // same sentence naming the given path.
    for (const std::string& extract : {missing, folder}) {
        SCOPED_TRACE(extract);
        EXPECT_EQ(TProcessNC(Bus()).ScrubExtract("r", extract, AppDir(), "P", "L"),
                  "Cannot read the claim extract file " + extract + ".");
        EXPECT_FALSE(QFile::exists(Path(QStringLiteral("r.txt"))));
    }

    // A report name that would leave the folder is refused, and nothing is written.
    WriteFile(Path(QStringLiteral("extract.QVZ")), SampleExtract);
    // "../escaped" would put the report one folder above the test folder.
    const std::string answer = TProcess(Bus()).ScrubExtract(
        "../escaped", Path(QStringLiteral("extract.QVZ")).toStdString(), AppDir(), "P", "L");
    EXPECT_NE(answer, "OK");
    EXPECT_FALSE(QFile::exists(m_folder.filePath(QStringLiteral("../escaped.txt"))));

    // A folder that cannot be written is answered too.
    EXPECT_NE(TProcess(Bus()).ScrubExtract("r", Path(QStringLiteral("extract.QVZ")).toStdString(),
                                           AppDir() + "no-such-folder/", "P", "L"),
              "OK");
}

// The interfaces of an introspection document: for each, its methods with their argument
// names and types, in arguments and answers apart, and its annotations.
struct InterfaceShape {
    std::map<std::string, std::vector<std::string>> methods;  // "in name:type" / "out type"
    std::map<std::string, std::string> annotations;
};

// depth counts open elements: 1 the root node, 2 an interface, 3 a method or annotation, 4 an
// argument. Only those depths are read, so annotations on methods or arguments are ignored.
std::map<std::string, InterfaceShape> Shapes(const QString& xmlText)
{
    std::map<std::string, InterfaceShape> shapes;
    QXmlStreamReader xml(xmlText);
    // Pointers into the maps stay valid while later entries are added, since std::map never moves
    // its elements.
    InterfaceShape* current = nullptr;
    std::vector<std::string>* method = nullptr;
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        // An end element only closes a level; its name is not needed.
        if (token == QXmlStreamReader::EndElement) {
            --depth;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const auto name = xml.name();
        const auto attribute = [&](const char* key) {
            return xml.attributes().value(QLatin1String(key)).toString().toStdString();
        };
        if (depth == 2 && name == QLatin1String("interface")) {
            current = &shapes[attribute("name")];
        } else if (depth == 3 && current && name == QLatin1String("method")) {
            method = &current->methods[attribute("name")];
        } else if (depth == 3 && current && name == QLatin1String("annotation")) {
            current->annotations[attribute("name")] = attribute("value");
        } else if (depth == 4 && method && name == QLatin1String("arg")) {
            // Out arguments keep only their type, since their names are free; any other argument
            // keeps name and type, e.g. an arg named ReportName of type s gives "in ReportName:s".
            if (attribute("direction") == "out")
                method->push_back("out " + attribute("type"));
            else
                method->push_back("in " + attribute("name") + ":" + attribute("type"));
        }
    }
    // Answers are compared apart from arguments: their place among the args is free.
    for (auto& [interfaceName, shape] : shapes)
        for (auto& [methodName, args] : shape.methods)
            std::stable_partition(args.begin(), args.end(),
                                  [](const std::string& arg) { return arg.rfind("in ", 0) == 0; });
    // Partitioning keeps in-arguments in their order and moves answers after them.
    return shapes;
}

TEST_F(AgentTest, TheTypeLibraryMatchesTheConnectorsAndTheAgent)
{
    // The declared description is read from the source tree, found through a path the build
    // defines.
    QFile file(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/../agent/VorlQVAgent.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto library = Shapes(QString::fromUtf8(file.readAll()));
    // Exactly three interfaces, one for each connector class checked below.
    ASSERT_EQ(library.size(), 3u);

    StartBus();
    for (const AgentClass& agentClass : {TMod25::Class, TProcessNC::Class, TProcess::Class}) {
        SCOPED_TRACE(agentClass.interfaceName);
        const auto entry = library.find(agentClass.interfaceName);
        ASSERT_NE(entry, library.end());
        const InterfaceShape& declared = entry->second;
        // at() throws when an annotation is missing, which the test reports as a failure.
        EXPECT_EQ(declared.annotations.at("com.vorl.QVAgent.BusName"), agentClass.busName);
        EXPECT_EQ(declared.annotations.at("com.vorl.QVAgent.ObjectPath"), agentClass.objectPath);
        ASSERT_EQ(declared.methods.size(), 1u);

        // Introspection asked of the agent's bus name activates the agent, so the description it
        // serves is compared with the declared one.
        const QDBusMessage reply = Bus().call(QDBusMessage::createMethodCall(
            QString::fromLatin1(agentClass.busName), QString::fromLatin1(agentClass.objectPath),
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
        // The reply's first argument is the introspection XML text.
        const auto served = Shapes(reply.arguments().value(0).toString());
        ASSERT_EQ(served.count(agentClass.interfaceName), 1u);
        // Whole method maps are compared: method names, in-argument names, types and order, and
        // answer types must all match; served annotations are not compared.
        EXPECT_EQ(served.at(agentClass.interfaceName).methods, declared.methods);
    }
}

}  // namespace

#include "test_agent_connectors.moc"
