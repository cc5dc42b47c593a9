#pragma once
// A scrub run watched from outside: every dialog, lock and window in the order the user meets
// them, with each handling of pending window messages.
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTextEdit>
#include <QThread>
#include <functional>
#include <string>
#include <vector>

#include "Application.h"
#include "Dialogs.h"
#include "Outputfrm.h"
#include "frmProgressfrm.h"
#include "ui_frmMainfrm.h"

namespace testsupport {

// What the user sees and what the run changes, in the order it happens: the dialogs (questions
// answered from a queue), the locking and unlocking of the main window's controls, the progress
// and output windows, and each handling of pending window messages outside the build, with the
// result line as it then reads. An output window is closed at the first handling of messages
// after it shows, as the user would close it.
class RunWatch : public QObject, public platform::ScriptedDialogs {
public:
    struct OutputShown {
        std::string caption;
        std::vector<std::string> lines;
        bool maximised = false;
        bool modal = false;
    };

    void ShowMessage(const std::string& text) override
    {
        Add("message: " + text);
        ScriptedDialogs::ShowMessage(text);
    }
    bool AskYesNo(const std::string& text) override
    {
        Add("question: " + text);
        return ScriptedDialogs::AskYesNo(text);
    }
    void ShowError(const std::string& text) override
    {
        Add("error: " + text);
        ScriptedDialogs::ShowError(text);
    }

    void Attach(CorvaneApplication& application)
    {
        m_application = &application;
        Ui::TfrmQVMain& ui = *application.frmQVMain().ui();
        for (QWidget* widget : std::initializer_list<QWidget*>{ui.rbMod25, ui.edtPayerID, ui.edtLocation,
                                                               ui.edtUniqueID, ui.Button1, ui.Button2, ui.Button3,
                                                               ui.Button4, ui.chLegacy})
            widget->installEventFilter(this);
        m_progress = &application.frmProgress();
        m_output = &application.frmOutput();
        m_progress->installEventFilter(this);
        m_output->installEventFilter(this);
    }

    // Each handling of pending messages from now on adds a "pump" entry.
    void StartPump()
    {
        m_pumping = true;
        Post();
    }
    void StopPump() { m_pumping = false; }

    const std::vector<std::string>& Entries() const { return m_entries; }
    const std::vector<OutputShown>& Outputs() const { return m_outputs; }
    void Forget()
    {
        m_entries.clear();
        m_outputs.clear();
        Clear();
    }
    // Called after each entry is added, to look at files or controls at that moment.
    std::function<void(const std::string&)> onEntry;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            auto* widget = static_cast<QWidget*>(watched);
            Add((widget->isEnabled() ? "enable " : "disable ") + widget->objectName().toStdString());
        } else if (watched == m_progress && event->type() == QEvent::Show) {
            Add("progress shown");
        } else if (watched == m_progress && event->type() == QEvent::Hide) {
            Add("progress hidden");
        } else if (watched == m_output && event->type() == QEvent::Show) {
            auto& output = static_cast<TfrmOutput&>(*watched);
            OutputShown shown;
            shown.caption = output.windowTitle().toStdString();
            for (const QString& line : output.mmoOutput()->toPlainText().split(QLatin1Char('\n')))
                shown.lines.push_back(line.toStdString());
            m_outputs.push_back(shown);
            Add("window: " + shown.caption);
        }
        return false;
    }

private:
    void Add(const std::string& entry)
    {
        m_entries.push_back(entry);
        if (onEntry)
            onEntry(entry);
    }

    // The result line's text, marked when the label is too narrow to show all of it.
    std::string ResultLine() const
    {
        const QLabel& label = *m_application->frmQVMain().ui()->lblResult;
        std::string text = label.text().toStdString();
        if (label.width() < label.fontMetrics().horizontalAdvance(label.text()))
            text += " [cut]";
        return text;
    }

    // A posted call that posts itself again: Qt delivers the events posted while it delivers
    // events only at its next pass, so each handling of pending messages runs it once. The
    // build's own handling (the progress window showing) is not counted; in the modal loop of
    // the output window it closes that window, which ends the loop with that pass. Any other
    // event loop is a wait for the agent's answer, whose passes are not counted either: how
    // many there are depends on how fast the agent answers.
    void Post()
    {
        if (m_posted)
            return;
        m_posted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_posted = false;
                if (!m_pumping || !m_output)
                    return;
                auto& output = static_cast<TfrmOutput&>(*m_output);
                if (output.isVisible()) {
                    m_outputs.back().maximised = output.windowState().testFlag(Qt::WindowMaximized);
                    m_outputs.back().modal = output.isModal();
                    output.close();
                } else if (m_progress && !static_cast<QWidget&>(*m_progress).isVisible() &&
                           QThread::currentThread()->loopLevel() == 0) {
                    m_entries.push_back("pump: " + ResultLine());
                }
                Post();
            },
            Qt::QueuedConnection);
    }

    CorvaneApplication* m_application = nullptr;
    // The windows are watched through guarded pointers: the watch outlives the application, and
    // its windows still send events while the application tears them down one by one, when
    // they are no longer windows of their own class.
    QPointer<QObject> m_progress;
    QPointer<QObject> m_output;
    std::vector<std::string> m_entries;
    std::vector<OutputShown> m_outputs;
    bool m_pumping = false;
    bool m_posted = false;
};

}  // namespace testsupport
