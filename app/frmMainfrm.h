#pragma once
// The main window: the user's entries, the scrub run, hold marking and the hidden components
// (query statements, the Error list, the practice database connection).
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AgentInterfaces.h"
#include "Database.h"

namespace Ui {
class TfrmQVMain;
}
namespace platform {
class Dialogs;
class PrintService;
class Clock;
class ComponentState;
class TextFile;
}  // namespace platform

class TfrmOutput;
class TfrmProgress;
class TfrmAbout;
class TfrmScrubberOrder;
struct ExtractState;

// What the main window is given from outside; tests pass fakes.
struct MainWindowServices {
    platform::Dialogs* dialogs = nullptr;
    platform::PrintService* printing = nullptr;
    const platform::Clock* clock = nullptr;
    // The decimal symbol of amounts and units in the extract; empty: the regional settings'.
    std::string decimalSymbol;
    // The least time between two handlings of window messages while the extract is built:
    // enough for the windows to follow at a person's pace without an event-loop turn per line.
    std::chrono::milliseconds buildMessageInterval{10};
    std::unique_ptr<IMod25> Mod251;
    std::unique_ptr<IProcessNC> ProcessNC1;
    std::unique_ptr<IProcess> Process1;
    QStringList arguments;  // the command line, program name first
};

// The other windows, created after the main window and owned by the application.
struct SecondaryWindows {
    TfrmOutput* frmOutput = nullptr;
    TfrmScrubberOrder* frmScrubberOrder = nullptr;
    TfrmAbout* frmAbout = nullptr;
    TfrmProgress* frmProgress = nullptr;
};

class TfrmQVMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmQVMain(MainWindowServices services, QWidget* parent = nullptr);
    ~TfrmQVMain() override;

    void AttachWindows(const SecondaryWindows& windows) { m_windows = windows; }

    // Published methods.
    void Vorlscrub(const std::string& PayerID, const std::string& Location, const std::string& UniqueID,
                   const std::string& Mod25Option, bool NCMode);
    void MarkHold(const std::string& ReportPath);

    // Event handlers.
    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();

    Ui::TfrmQVMain* ui() const { return m_ui.get(); }
    platform::Connection& cnnDatapath() { return m_cnnDatapath; }
    // The settings store: the five entries kept in "VADSetup.ini" of the practice folder.
    std::unique_ptr<platform::ComponentState> CompState;

    // The Error list, one line per entry.
    void AppendErrorLine(const std::string& line);
    const std::vector<std::string>& ErrorLines() const { return m_errorLines; }
    void ClearErrorList();

    // The build stretch of a scrub run: writes the whole extract into the open file.
    void BuildExtract(platform::TextFile& extract, bool NCMode);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Per-claim steps of the build.
    void WriteClaimRecord(platform::TextFile& extract);
    void OpenClaimCharges();
    int64_t WriteChargeRecord(platform::TextFile& extract);

    // The inputs (the Legacy box excepted) and the four buttons, locked during a scrub run.
    void SetInputsEnabled(bool enabled);
    void SetOuterSize();
    void SetButtonsEnabled(bool enabled);

    // Runs an event handler, showing any error in the default error dialog, so that no
    // exception crosses the event loop.
    void Guarded(const std::function<void()>& handler);

    std::unique_ptr<Ui::TfrmQVMain> m_ui;
    MainWindowServices m_services;
    SecondaryWindows m_windows;
    platform::Connection m_cnnDatapath;
    std::vector<std::string> m_errorLines;  // the lines shown in mmoError
    std::unique_ptr<ExtractState> m_extract;  // column handles and line buffer of the build
    // True while a scrub run is under way: it is not started again, and the window does not
    // close, until it has ended.
    bool m_running = false;
};
