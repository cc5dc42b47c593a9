// The real program, driven as a user would: on a virtual X display with a window manager, with
// the stand-in agent on a private bus, against a generated demo practice. Keys and clicks go
// through the X server (xdotool); the test then reads what the run left behind: the settings
// file, the extract and the report beside the program, and the holds in the practice database.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMargins>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/PrivateBus.h"

namespace {

const QString kBinaryDir = QStringLiteral(CORVANE_BINARY_DIR);
constexpr int kWait = 20000;  // the longest any single step may take, in milliseconds

struct Outcome {
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a command to its end, killing it when it outlasts the time given.
Outcome RunCommand(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
            int milliseconds = kWait)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Outcome outcome;
    if (!process.waitForStarted(milliseconds)) {
        outcome.err = process.errorString();
        return outcome;
    }
    outcome.finished = process.waitForFinished(milliseconds);
    if (!outcome.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    outcome.exitCode = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err += QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

bool WaitUntil(const std::function<bool()>& done, int milliseconds = kWait)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QThread::msleep(25);
    }
    return true;
}

std::string ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// A process that lives as long as its owner: stopped, then killed, at the end.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    QProcess& Process() { return m_process; }
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

private:
    QProcess m_process;
};

// A window manager configuration of the test's own: Alt+F4 closes the active window, Alt+F5
// restores it from maximised, new windows take the focus, and the mouse is left to the windows
// (no grab on a click, so a click and the keys typed after it reach the program in the order
// sent).
const char* const kOpenboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind>
            <keybind key="A-F5"><action name="Unmaximize"/></keybind></keyboard>
  <mouse></mouse>
</openbox_config>
)";

// An X display of its own (Xvfb picks a free number) with a window manager, and the X tools
// that act on it.
class VirtualDesktop {
public:
    static constexpr int Width = 1280;
    static constexpr int Height = 1024;

    explicit VirtualDesktop(const QString& folder)
    {
        QProcess& server = m_server.Process();
        // No reset when the last client leaves: an X tool that comes and goes before the window
        // manager has connected would otherwise leave it a server in the middle of a reset.
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                              QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(Width).arg(Height),
                                              QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                              QStringLiteral("-noreset")});
        QByteArray number;
        while (server.waitForReadyRead(kWait)) {
            number += server.readAllStandardOutput();
            if (number.contains('\n'))
                break;
        }
        if (!number.contains('\n')) {
            m_problem = "Xvfb did not start: " + server.errorString().toStdString() + " " +
                        server.readAllStandardError().toStdString();
            return;
        }
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DISPLAY"), m_display);

        const QString config = folder + QStringLiteral("/openbox.xml");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly) || file.write(kOpenboxConfig) < 0) {
            m_problem = "cannot write " + config.toStdString();
            return;
        }
        file.close();
        QProcess& manager = m_manager.Process();
        manager.setProcessEnvironment(m_environment);
        const QString log = folder + QStringLiteral("/openbox.log");
        manager.setStandardOutputFile(log);
        manager.setStandardErrorFile(log, QIODevice::Append);
        manager.start(QStringLiteral("openbox"), {QStringLiteral("--config-file"), config, QStringLiteral("--sm-disable")});
        // The manager is ready once it has announced itself and what it supports on the root
        // window (a program started before reads no frame extents).
        if (!manager.waitForStarted(kWait) || !WaitUntil([this] {
                return Tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id") &&
                       Tool("xprop", {"-root", "_NET_SUPPORTED"}).contains("_NET_FRAME_EXTENTS");
            }))
            m_problem = "openbox did not start on " + m_display.toStdString() +
                        (manager.state() == QProcess::Running ? " (running): " : " (ended): ") + ReadFile(log);
    }

    // Empty when the display and the window manager run.
    const std::string& Problem() const { return m_problem; }
    const QProcessEnvironment& Environment() const { return m_environment; }

    // The output of an X tool, empty when it failed.
    QString Tool(const char* program, const QStringList& arguments) const
    {
        const Outcome outcome = RunCommand(QString::fromLatin1(program), arguments, m_environment);
        return outcome.finished && outcome.exitCode == 0 ? outcome.out.trimmed() : QString();
    }

    // The first visible window whose name matches the pattern; empty when none appears in time.
    QString WaitForWindow(const QString& pattern) const
    {
        QString window;
        WaitUntil([&] {
            window = Tool("xdotool", {"search", "--onlyvisible", "--name", pattern}).section(QLatin1Char('\n'), 0, 0);
            return !window.isEmpty();
        });
        return window;
    }

    // Whether a window of that name exists now, shown or not.
    bool HasWindow(const QString& pattern) const { return !Tool("xdotool", {"search", "--name", pattern}).isEmpty(); }

    // Brings the window to the front with the keyboard focus, as a click on its title would.
    bool Activate(const QString& window) const
    {
        const Outcome outcome = RunCommand(QStringLiteral("xdotool"), {"windowactivate", "--sync", window}, m_environment);
        return outcome.finished && outcome.exitCode == 0;
    }

    bool Xdotool(const QStringList& arguments) const
    {
        const Outcome outcome = RunCommand(QStringLiteral("xdotool"), arguments, m_environment);
        return outcome.finished && outcome.exitCode == 0;
    }

    // The keys go to the window, activated first.
    bool Keys(const QString& window, const QStringList& keys) const
    {
        return Activate(window) && Xdotool(QStringList{"key", "--clearmodifiers"} + keys);
    }

    // A click into the window at a point of its client area, then the text typed there.
    bool ClickAndType(const QString& window, int x, int y, const QString& text) const
    {
        return Xdotool({"mousemove", "--window", window, QString::number(x), QString::number(y), "click", "1"}) &&
               Xdotool({"type", "--delay", "5", text});
    }

    // The frame around a window and its client area on the screen.
    struct Placement {
        QRect client;
        QMargins frame;
        QRect Outer() const { return client.marginsAdded(frame); }
    };
    std::optional<Placement> PlacementOf(const QString& window) const
    {
        const QString info = Tool("xwininfo", {"-id", window});
        const QString extents = Tool("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
        auto number = [&](const char* label) {
            const auto match = QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
            return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
        };
        const auto frame = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
        const auto x = number("Absolute upper-left X"), y = number("Absolute upper-left Y");
        const auto width = number("Width"), height = number("Height");
        if (!frame.hasMatch() || !x || !y || !width || !height)
            return std::nullopt;
        return Placement{QRect(*x, *y, *width, *height),
                         QMargins(frame.captured(1).toInt(), frame.captured(3).toInt(), frame.captured(2).toInt(),
                                  frame.captured(4).toInt())};
    }

    // The names of the visible windows, for a failure's message.
    std::string WindowNames() const
    {
        return Tool("xdotool", {"search", "--onlyvisible", "--name", ".", "getwindowname", "%@"})
            .replace(QLatin1Char('\n'), QStringLiteral(" | "))
            .toStdString();
    }

private:
    Child m_server;
    Child m_manager;
    QString m_display;
    QProcessEnvironment m_environment;
    std::string m_problem;
};

// --- The practice database, read directly ---------------------------------------------------

class PracticeFile {
public:
    explicit PracticeFile(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path;
        sqlite3_busy_timeout(m_handle, 2000);
    }
    ~PracticeFile() { sqlite3_close(m_handle); }

    std::vector<std::vector<std::string>> Rows(const char* sql) const
    {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_handle, sql, -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_handle);
            return rows;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return rows;
    }

    std::map<int, std::string> ClaimStatuses() const
    {
        std::map<int, std::string> statuses;
        for (const auto& row : Rows("SELECT \"Claim Number\", \"Claim Status 1\" FROM MWCLA"))
            statuses[std::stoi(row[0])] = row[1];
        return statuses;
    }

private:
    sqlite3* m_handle = nullptr;
};

// Letters, digits and inner blanks, as the extract writes names.
std::string Cleaned(const std::string& text)
{
    std::string kept;
    for (const char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ')
            kept += c;
    const size_t first = kept.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : kept.substr(first, kept.find_last_not_of(' ') - first + 1);
}

// Files the program writes beside itself, removed at the end of the test.
struct RemovedAtEnd {
    QStringList files;
    ~RemovedAtEnd()
    {
        for (const QString& file : files)
            QFile::remove(file);
    }
};

// --- The program on the desktop ------------------------------------------------------------

// A demo practice in a temporary folder, the virtual desktop, the private bus with the agent,
// and the program started on them.
class ProgramOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_work.isValid());
        ASSERT_NO_FATAL_FAILURE(UsePractice(QStringLiteral("practice"), {}));
        m_desktop = std::make_unique<VirtualDesktop>(m_work.path());
        ASSERT_EQ(m_desktop->Problem(), "");
        m_bus = std::make_unique<testsupport::PrivateBus>();
    }

    void TearDown() override
    {
        m_program.reset();
        m_bus.reset();
        m_desktop.reset();
    }

    // A demo practice, with the generator's further options, in a folder of the temporary one;
    // the program is started on it from now on.
    void UsePractice(const QString& name, const QStringList& options)
    {
        m_practice = m_work.path() + QLatin1Char('/') + name;
        const Outcome generated = RunCommand(kBinaryDir + QStringLiteral("/tools/practice/corvane-practice"),
                                             QStringList{"--preset", "demo", "--out", m_practice} + options,
                                             QProcessEnvironment::systemEnvironment(), 60000);
        ASSERT_TRUE(generated.finished && generated.exitCode == 0) << generated.err.toStdString();
    }

    QString ProgramLog() const { return m_work.path() + QStringLiteral("/program.log"); }
    std::string Database() const { return (m_practice + QStringLiteral("/MWDDF.ADD")).toStdString(); }
    QString SettingsText() const { return QString::fromStdString(ReadFile(m_practice + QStringLiteral("/VADSetup.ini"))); }

    // Starts the program in the temporary folder and waits for the window of that name.
    QString Start(const QStringList& arguments, const QString& windowPattern)
    {
        QProcessEnvironment environment = m_desktop->Environment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->Address());
        environment.insert(QStringLiteral("CORVANE_REGISTRY"), m_work.path() + QStringLiteral("/registry.reg"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_work.path());
        m_program = std::make_unique<Child>();
        QProcess& process = m_program->Process();
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_work.path());
        process.setStandardOutputFile(ProgramLog());
        process.setStandardErrorFile(ProgramLog(), QIODevice::Append);
        process.start(kBinaryDir + QStringLiteral("/app/corvaneqv"), arguments);
        if (!process.waitForStarted(kWait))
            return {};
        return m_desktop->WaitForWindow(windowPattern);
    }
    QString StartOnPractice() { return Start({QStringLiteral("demo"), m_practice}, MainCaption()); }

    // Starts the program on the practice, types the payer ID "PAYER1", the location "LOC 1"
    // and the unique ID into their boxes and presses "&Scrub Claims".
    void StartScrub(const QString& uniqueID, QString* main)
    {
        *main = StartOnPractice();
        ASSERT_FALSE(main->isEmpty()) << State();
        ASSERT_TRUE(m_desktop->Activate(*main)) << State();
        ASSERT_TRUE(m_desktop->ClickAndType(*main, 180, 18, QStringLiteral("PAYER1")));
        ASSERT_TRUE(m_desktop->ClickAndType(*main, 180, 42, QStringLiteral("LOC 1")));
        ASSERT_TRUE(m_desktop->ClickAndType(*main, 180, 66, uniqueID));
        ASSERT_TRUE(m_desktop->Keys(*main, {"alt+s"}));
    }

    static QString MainCaption()
    {
        return QStringLiteral("^VorlLink QV Version: ") +
               QRegularExpression::escape(QStringLiteral(CORVANE_PROJECT_VERSION)) + QStringLiteral("$");
    }

    // True when the program has ended by itself, normally and with exit code 0.
    bool EndedNormally()
    {
        QProcess& process = m_program->Process();
        return process.waitForFinished(kWait) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    // What the desktop, the program and the bus show, for a failure's message.
    std::string State() const
    {
        return "\nwindows: " + m_desktop->WindowNames() + "\nprogram: " +
               ReadFile(ProgramLog()) +
               "\nbus: " + m_bus->Log();
    }

    static std::string Settings(const std::string& location, const std::string& payer, const std::string& unique)
    {
        return "[TfrmQVMain]\r\nedtLocation.Text=" + location + "\r\nedtPayerID.Text=" + payer +
               "\r\nedtUniqueID.Text=" + unique + "\r\nrbMod25.ItemIndex=0\r\nchLegacy.Checked=False\r\n";
    }

    QTemporaryDir m_work;
    QString m_practice;
    std::unique_ptr<VirtualDesktop> m_desktop;
    std::unique_ptr<testsupport::PrivateBus> m_bus;
    std::unique_ptr<Child> m_program;
};

// The main window at its outer size with the window manager's real frame, centred; typed
// entries are kept in the practice folder however the program ends: closing the window,
// "E&xit" by its accelerator, or Esc.
struct Ending {
    const char* name;
    QStringList keys;
};

class ProgramEnds : public ProgramOnDesktop, public ::testing::WithParamInterface<Ending> {};

TEST_P(ProgramEnds, SavesTheEntries)
{
    const QString main = StartOnPractice();
    ASSERT_FALSE(main.isEmpty()) << State();

    // The program fits its window to the frame once the window manager has framed it. Where
    // Qt learns the frame late, the window may stand off the middle by the frame's own width.
    std::optional<VirtualDesktop::Placement> placement;
    auto centred = [&] {
        const QRect outer = placement->Outer();
        return std::abs(outer.x() + outer.width() / 2 - VirtualDesktop::Width / 2) <= 2 + placement->frame.left() &&
               std::abs(outer.y() + outer.height() / 2 - VirtualDesktop::Height / 2) <= 2 + placement->frame.top();
    };
    EXPECT_TRUE(WaitUntil([&] {
        placement = m_desktop->PlacementOf(main);
        return placement && placement->Outer().size() == QSize(500, 230) && centred();
    }, 5000)) << "outer " << (placement ? placement->Outer().width() : 0) << "x"
              << (placement ? placement->Outer().height() : 0) << " at " << (placement ? placement->Outer().x() : 0)
              << "," << (placement ? placement->Outer().y() : 0) << State();

    ASSERT_TRUE(m_desktop->Activate(main)) << State();
    ASSERT_TRUE(m_desktop->ClickAndType(main, 180, 42, QStringLiteral("  Clinic 2  ")));
    ASSERT_TRUE(m_desktop->Keys(main, GetParam().keys));
    EXPECT_TRUE(EndedNormally()) << State();
    EXPECT_EQ(SettingsText().toStdString(), Settings("Clinic 2", "", ""));
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramEnds,
                         ::testing::Values(Ending{"Closing", {"alt+F4"}}, Ending{"Exit", {"alt+x"}},
                                           Ending{"Escape", {"Escape"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a second argument and without a practice in the registry: the message (a plain box
// with the program's name as its title), then the end, with no settings file anywhere.
TEST_F(ProgramOnDesktop, BlankDatapathEndsAfterTheMessage)
{
    const QString message = Start({QStringLiteral("demo")}, QStringLiteral("^corvaneqv$"));
    ASSERT_FALSE(message.isEmpty()) << State();
    // The main window, not shown yet, already carries its caption.
    EXPECT_TRUE(m_desktop->HasWindow(MainCaption())) << State();
    ASSERT_TRUE(m_desktop->Keys(message, {"Return"}));
    EXPECT_TRUE(EndedNormally()) << State();
    EXPECT_FALSE(QFile::exists(m_work.path() + QStringLiteral("/VADSetup.ini")));
    EXPECT_FALSE(QFile::exists(m_practice + QStringLiteral("/VADSetup.ini")));
}

// A whole scrub run on the demo practice: the entries typed, "&Scrub Claims", the Error list
// viewed, the agent's report viewed, the reported claims put on hold, Esc.
TEST_F(ProgramOnDesktop, ScrubsTheDemoPracticeAndPutsTheReportedClaimsOnHold)
{
    // What the run must find: the providers with pending claims, and every claim's status.
    std::set<std::string> providers;
    std::string practiceName;
    std::map<int, std::string> statusesBefore;
    {
        PracticeFile file(Database());
        for (const auto& row : file.Rows("SELECT DISTINCT cla.\"Provider\", phy.\"Last Name\", phy.\"First Name\" "
                                         "FROM MWPhy phy, MWCLA cla WHERE cla.\"Claim Status 1\" = '1' "
                                         "AND phy.\"Code\" = cla.\"Provider\""))
            providers.insert(Cleaned(row[1]) + "," + Cleaned(row[2]) + ",");
        practiceName = Cleaned(file.Rows("SELECT \"Practice Name\" FROM MWPRA")[0][0]);
        statusesBefore = file.ClaimStatuses();
    }
    ASSERT_FALSE(providers.empty());

    // The extract and the report are written beside the program, named after the unique ID.
    const QString uniqueID = QStringLiteral("E2E-%1").arg(::getpid());
    const QString programFolder = kBinaryDir + QStringLiteral("/app/");
    const QString extractPath = programFolder + QStringLiteral("E2E%1.QVZ").arg(::getpid());
    const QString reportPath = programFolder + uniqueID + QStringLiteral(".txt");
    const RemovedAtEnd cleanup{{extractPath, reportPath}};

    QString main;
    ASSERT_NO_FATAL_FAILURE(StartScrub(uniqueID, &main));

    // The demo practice has problem claims: view the Error list, then close it.
    QString question = m_desktop->WaitForWindow(QStringLiteral("^Information$"));
    ASSERT_FALSE(question.isEmpty()) << State();
    ASSERT_TRUE(m_desktop->Keys(question, {"alt+y"}));
    const QString errors = m_desktop->WaitForWindow(QStringLiteral("^Claims with Errors$"));
    ASSERT_FALSE(errors.isEmpty()) << State();
    ASSERT_TRUE(m_desktop->Keys(errors, {"alt+F4"}));

    // The agent answered "OK": its report is shown under its path, then closed.
    const QString report = m_desktop->WaitForWindow(QRegularExpression::escape(uniqueID + QStringLiteral(".txt")) +
                                                    QStringLiteral("$"));
    ASSERT_FALSE(report.isEmpty()) << State();
    ASSERT_TRUE(m_desktop->Keys(report, {"alt+F4"}));

    // Put the reported claims on hold (Yes is the default button).
    question = m_desktop->WaitForWindow(QStringLiteral("^Information$"));
    ASSERT_FALSE(question.isEmpty()) << State();
    ASSERT_TRUE(m_desktop->Keys(question, {"Return"}));

    // The claims the report names, and the run's end: every one of them held, nothing else.
    const std::string reportText = ReadFile(reportPath);
    std::set<int> named;
    auto mentions = QRegularExpression(QStringLiteral("Claim Number: (\\d+)"))
                        .globalMatch(QString::fromStdString(reportText));
    while (mentions.hasNext())
        named.insert(mentions.next().captured(1).toInt());
    ASSERT_FALSE(named.empty()) << reportText;
    std::map<int, std::string> statusesAfter;
    EXPECT_TRUE(WaitUntil([&] {
        statusesAfter = PracticeFile(Database()).ClaimStatuses();
        for (int claim : named)
            if (statusesAfter[claim] != "0")
                return false;
        return true;
    })) << State();
    std::map<int, std::string> expected = statusesBefore;
    for (int claim : named)
        expected[claim] = "0";
    EXPECT_EQ(statusesAfter, expected);

    // Esc ends the program (hold marking is over, so "E&xit" is enabled again); the entries
    // are saved in the practice folder.
    ASSERT_TRUE(m_desktop->Keys(main, {"Escape"}));
    EXPECT_TRUE(EndedNormally()) << State();
    EXPECT_EQ(SettingsText().toStdString(), Settings("LOC 1", "PAYER1", uniqueID.toStdString()));

    // The extract: the practice line first, one provider group per provider, the trailer last.
    const std::string extract = ReadFile(extractPath);
    ASSERT_FALSE(extract.empty()) << extractPath.toStdString();
    EXPECT_EQ(extract.rfind("HM:" + practiceName + ",", 0), 0u) << extract.substr(0, 80);
    const std::string trailer = "\r\nHE:" + std::to_string(providers.size()) + "\r\n";
    ASSERT_GE(extract.size(), trailer.size());
    EXPECT_EQ(extract.substr(extract.size() - trailer.size()), trailer);
    std::set<std::string> written;
    const std::string groupStart = "\r\nBD:" + practiceName + ",";
    for (size_t at = extract.find(groupStart); at != std::string::npos; at = extract.find(groupStart, at + 1)) {
        const size_t name = at + groupStart.size();
        const size_t second = extract.find(',', extract.find(',', name) + 1);
        written.insert(extract.substr(name, second + 1 - name));
    }
    EXPECT_EQ(written, providers);
}

// A slow agent: while it works on the scrub the window stays open against every close request
// (Alt+F4, Esc, "E&xit" by its accelerator and by a click); the run then goes on to the report
// and the hold question as usual, and the program ends when asked after it. A practice without
// problem claims, so that nothing but the run itself comes between the call and the report.
TEST_F(ProgramOnDesktop, RefusesToCloseWhileTheAgentWorks)
{
    constexpr int kAgentDelay = 5000;
    const QString agentLog = m_work.path() + QStringLiteral("/agent.log");
    m_bus = std::make_unique<testsupport::PrivateBus>(testsupport::PrivateBus::Options{
        testsupport::PrivateBus::WithAgent(),
        {{QStringLiteral("CORVANE_AGENT_SCRUB_DELAY_MS"), QString::number(kAgentDelay)},
         {QStringLiteral("CORVANE_AGENT_LOG"), agentLog}}});
    m_practice = m_work.path() + QStringLiteral("/tiny");
    const Outcome generated =
        RunCommand(kBinaryDir + QStringLiteral("/tools/practice/corvane-practice"),
                   {"--preset", "tiny", "--out", m_practice}, QProcessEnvironment::systemEnvironment());
    ASSERT_TRUE(generated.finished && generated.exitCode == 0) << generated.err.toStdString();

    const QString uniqueID = QStringLiteral("Slow-%1").arg(::getpid());
    const QString programFolder = kBinaryDir + QStringLiteral("/app/");
    const RemovedAtEnd cleanup{
        {programFolder + QStringLiteral("Slow%1.QVZ").arg(::getpid()), programFolder + uniqueID + ".txt"}};

    QString main;
    ASSERT_NO_FATAL_FAILURE(StartScrub(uniqueID, &main));

    // The agent has taken the scrub call; every way of ending the program is tried on it.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(agentLog).find("ScrubExtract") != std::string::npos; })) << State();
    QElapsedTimer call;
    call.start();
    for (const char* key : {"alt+F4", "Escape", "alt+x"})
        ASSERT_TRUE(m_desktop->Keys(main, {key})) << key;
    ASSERT_TRUE(m_desktop->Xdotool({"mousemove", "--window", main, "437", "148", "click", "1"}));
    ASSERT_TRUE(m_desktop->Keys(main, {"alt+F4"}));
    QThread::msleep(500);
    EXPECT_EQ(m_program->Process().state(), QProcess::Running) << State();
    EXPECT_TRUE(m_desktop->HasWindow(MainCaption())) << State();
    ASSERT_LT(call.elapsed(), kAgentDelay) << "the agent answered before all was tried";

    // The run goes on: the report is shown and closed, and no holds are placed.
    const QString report = m_desktop->WaitForWindow(QRegularExpression::escape(uniqueID + QStringLiteral(".txt")) +
                                                    QStringLiteral("$"));
    ASSERT_FALSE(report.isEmpty()) << State();
    ASSERT_TRUE(m_desktop->Keys(report, {"alt+F4"}));
    const QString question = m_desktop->WaitForWindow(QStringLiteral("^Information$"));
    ASSERT_FALSE(question.isEmpty()) << State();
    ASSERT_TRUE(m_desktop->Keys(question, {"alt+n"}));

    // Once the run has ended the window closes, saving the entries.
    ASSERT_TRUE(WaitUntil([&] { return !m_desktop->HasWindow(QStringLiteral("^Information$")); })) << State();
    ASSERT_TRUE(m_desktop->Keys(main, {"alt+F4"}));
    EXPECT_TRUE(EndedNormally()) << State();
    EXPECT_EQ(SettingsText().toStdString(), Settings("LOC 1", "PAYER1", uniqueID.toStdString()));
}

// The about box on the desktop: the window manager puts no frame around it, so no caption
// buttons and no window menu; its own caption bar shows the caption. Enter presses its focused
// "&Close" button.
TEST_F(ProgramOnDesktop, AboutBoxShowsNoCaptionButtonsAndClosesWithEnter)
{
    const QString main = StartOnPractice();
    ASSERT_FALSE(main.isEmpty()) << State();
    ASSERT_TRUE(m_desktop->Keys(main, {"alt+a"}));
    const QString about = m_desktop->WaitForWindow(QStringLiteral("^About CorvaneQV$"));
    ASSERT_FALSE(about.isEmpty()) << State();

    std::optional<VirtualDesktop::Placement> placement;
    ASSERT_TRUE(WaitUntil([&] { return (placement = m_desktop->PlacementOf(about)).has_value(); }, 5000)) << State();
    EXPECT_EQ(placement->frame, QMargins());

    ASSERT_TRUE(m_desktop->Keys(about, {"Return"}));
    EXPECT_TRUE(WaitUntil([&] {
        return m_desktop->Tool("xdotool", {"search", "--onlyvisible", "--name", "^About CorvaneQV$"}).isEmpty();
    }, 5000)) << State();
}

// What an X client listening with xev sees: the events of one kind on a window.
class XEvents {
public:
    XEvents(const VirtualDesktop& desktop, const QString& log, const QStringList& arguments) : m_log(log)
    {
        QProcess& listener = m_listener.Process();
        listener.setProcessEnvironment(desktop.Environment());
        listener.setStandardOutputFile(log);
        listener.start(QStringLiteral("xev"), arguments);
        m_started = listener.waitForStarted(kWait);
        QThread::msleep(300);  // until it listens
    }
    bool Started() const { return m_started; }
    // How many events name the atom.
    int Count(const QString& atom) const
    {
        return QString::fromStdString(ReadFile(m_log)).count(QLatin1Char('(') + atom + QLatin1Char(')'));
    }

private:
    QString m_log;
    Child m_listener;
    bool m_started = false;
};

// A scrub run started from the keyboard, up to the question whether to view the Error list,
// which the demo practice's problem claims bring up once the extract is built.
class ScrubOnDesktop : public ProgramOnDesktop {
protected:
    void TearDown() override
    {
        ProgramOnDesktop::TearDown();
        // The extract, and the report of a run that the end of the test let go on, beside the program.
        for (const char* extension : {".QVZ", ".txt"})
            QFile::remove(kBinaryDir + QStringLiteral("/app/") + UniqueID() + QLatin1String(extension));
    }

    static QString UniqueID() { return QStringLiteral("WIN%1").arg(::getpid()); }

    // The entries typed, then "&Scrub Claims"; false when the program did not take them.
    bool StartScrub()
    {
        const QString main = StartOnPractice();
        return !main.isEmpty() && m_desktop->Activate(main) &&
               m_desktop->ClickAndType(main, 180, 18, QStringLiteral("PAYER1")) &&
               m_desktop->ClickAndType(main, 180, 42, QStringLiteral("LOC 1")) &&
               m_desktop->ClickAndType(main, 180, 66, UniqueID()) && m_desktop->Keys(main, {"alt+s"});
    }

    // The question's window; empty when the run did not get there.
    QString TheErrorListQuestion() const { return m_desktop->WaitForWindow(QStringLiteral("^Information$")); }
};

// While the extract of ten thousand claims is built, the progress window, asked for the focus
// at every claim, asks the window manager only while it is not the active window. Each request
// stamps the window's user time and may send the manager an activation message.
TEST_F(ScrubOnDesktop, ALargeBuildAsksForTheFocusAFewTimesOnly)
{
    ASSERT_NO_FATAL_FAILURE(UsePractice(QStringLiteral("large"), {"--claims", "10000"}));
    XEvents activations(*m_desktop, m_work.path() + QStringLiteral("/root.log"), {"-root", "-event", "substructure"});
    ASSERT_TRUE(activations.Started());
    ASSERT_TRUE(StartScrub()) << State();
    const QString progress = m_desktop->WaitForWindow(QStringLiteral("^Building File"));
    ASSERT_FALSE(progress.isEmpty()) << State();
    XEvents stamps(*m_desktop, m_work.path() + QStringLiteral("/progress.log"), {"-id", progress, "-event", "property"});
    ASSERT_TRUE(stamps.Started());
    ASSERT_FALSE(TheErrorListQuestion().isEmpty()) << State();

    EXPECT_LE(stamps.Count(QStringLiteral("_NET_WM_USER_TIME")), 5);
    // The test's own activations of the main window count here too.
    EXPECT_LE(activations.Count(QStringLiteral("_NET_ACTIVE_WINDOW")), 10);
}

// The Error list's window is shown maximised; restored, it takes its outer size and place with
// the window manager's real frame.
TEST_F(ScrubOnDesktop, TheErrorListRestoresToItsOuterSizeAndPlace)
{
    ASSERT_TRUE(StartScrub()) << State();
    const QString question = TheErrorListQuestion();
    ASSERT_FALSE(question.isEmpty()) << State();
    ASSERT_TRUE(m_desktop->Keys(question, {"alt+y"}));
    const QString errors = m_desktop->WaitForWindow(QStringLiteral("^Claims with Errors$"));
    ASSERT_FALSE(errors.isEmpty()) << State();

    ASSERT_TRUE(m_desktop->Keys(errors, {"alt+F5"}));
    std::optional<VirtualDesktop::Placement> placement;
    EXPECT_TRUE(WaitUntil([&] {
        placement = m_desktop->PlacementOf(errors);
        return placement && placement->Outer() == QRect(362, 184, 865, 679);
    }, 5000)) << "outer " << (placement ? placement->Outer().width() : 0) << "x"
              << (placement ? placement->Outer().height() : 0) << " at " << (placement ? placement->Outer().x() : 0)
              << "," << (placement ? placement->Outer().y() : 0) << State();
}

}  // namespace
