// Start-up and end of the main window: the practice folder, the caption, the connection path,
// and the five entries kept in the settings file.
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <cstdlib>

#include "ComponentState.h"
#include "Dialogs.h"
#include "Paths.h"
#include "RadioGroup.h"
#include "Tellwick.h"
#include "WindowFrame.h"
#include "frmMainfrm.h"
#include "ui_frmMainfrm.h"

namespace {

constexpr int OuterWidth = 500;
constexpr int OuterHeight = 230;

// The client size that makes the outer size, with the frame the window manager has put around
// the window (read from the native window: the widget's own frame geometry lags behind it).
QSize ClientSizeOf(const QWidget& window)
{
    return platform::ClientSizeFor(QSize(OuterWidth, OuterHeight), platform::FrameMargins(window));
}

// Where the frame's corner goes for the window to stand in the middle of its screen.
QPoint CentredCorner(const QWidget& window)
{
    const QScreen* screen = window.screen();
    if (screen == nullptr)
        return window.pos();
    return screen->availableGeometry().center() - QPoint(OuterWidth / 2, OuterHeight / 2);
}

// The frame's corner is placed, so that the window manager puts the frame, whatever its size,
// where it is asked to.
void CentreOnScreen(QWidget& window)
{
    if (QWindow* handle = window.windowHandle())
        handle->setFramePosition(CentredCorner(window));
    else
        window.move(CentredCorner(window));
}

// The window manager frames the window only after it has been shown, and Qt learns the frame
// only from a geometry notice that follows: so at the first exposure the position is asked for
// once more (the manager answers with such a notice), and the frame is looked at then, a
// little later, and whenever the window is exposed, activated or moved. When the size or the
// place do not match the frame, the size is set anew and the window centred again.
class OuterSizeKeeper : public QObject {
public:
    static constexpr const char* Name = "OuterSizeKeeper";

    OuterSizeKeeper(QWidget& window, QWindow& handle) : QObject(&window), m_window(window)
    {
        setObjectName(QLatin1String(Name));
        window.installEventFilter(this);
        handle.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Expose && !m_asked && m_window.isVisible()) {
            m_asked = true;
            QTimer::singleShot(0, this, [this] { CentreOnScreen(m_window); });
            for (const int delay : {100, 400, 1500})
                QTimer::singleShot(delay, this, [this, delay] {
                    Fit();
                    m_settled = delay == 1500;
                });
        }
        if (type == QEvent::Expose || type == QEvent::WindowActivate || type == QEvent::Move)
            QTimer::singleShot(0, this, [this] { Fit(); });
        return false;
    }

private:
    QSize ClientSize() const { return ClientSizeOf(m_window); }

    // The place is looked at only while the window is being framed (afterwards the user may
    // move it), and a few times at most: a window manager may keep the window elsewhere.
    void Fit()
    {
        if (!m_window.isVisible())
            return;
        const bool sized = m_window.minimumSize() == ClientSize();
        const QPoint offset = m_window.windowHandle()->framePosition() - CentredCorner(m_window);
        const bool placed = m_settled || m_fits >= 5 || (std::abs(offset.x()) <= 2 && std::abs(offset.y()) <= 2);
        if (sized && placed)
            return;
        m_window.setFixedSize(ClientSize());
        if (!m_settled && m_fits < 5) {
            ++m_fits;
            CentreOnScreen(m_window);
        }
    }

    QWidget& m_window;
    bool m_asked = false;
    bool m_settled = false;
    int m_fits = 0;
};

// Quits the message loop at its next turn without closing any window (QCoreApplication::quit
// would close them all, which counts as the user closing the main window). Queued, so that it
// also ends a loop that has not started yet.
void TerminateApplication()
{
    QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace

void TfrmQVMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

// Sets the outer size (frame included) to 500 by 230, fixed, centred on the screen; the memos
// and the Error list below that area stay out of sight.
void TfrmQVMain::SetOuterSize()
{
    setFixedSize(ClientSizeOf(*this));
    CentreOnScreen(*this);
    QWindow* handle = windowHandle();
    if (handle != nullptr &&
        findChild<QObject*>(QLatin1String(OuterSizeKeeper::Name), Qt::FindDirectChildrenOnly) == nullptr)
        new OuterSizeKeeper(*this, *handle);
}

void TfrmQVMain::FormShow()
{
    SetOuterSize();
    m_ui->edtPayerID->clear();
    m_ui->edtLocation->clear();
    m_ui->edtUniqueID->clear();

    const QStringList& arguments = m_services.arguments;
    const std::string folder = arguments.size() >= 3 ? Tellwick::NormalizeDataPath(arguments.at(2).toStdString())
                                                     : Tellwick::GetMedisoftCurrentPractice();

    setWindowTitle(QString::fromStdString("VorlLink QV Version: " +
                                          Tellwick::FileVersionOf(platform::ProgramFilePath(), *m_services.dialogs)));

    if (folder.empty()) {
        m_services.dialogs->ShowMessage("Datapath was blank.");
        TerminateApplication();
        return;
    }

    m_cnnDatapath.Drop();
    const std::string dictionary = folder + "\\MWDDF.ADD";
    m_cnnDatapath.SetPath(platform::FileExists(dictionary) ? dictionary : folder);

    const std::string settingsFile = folder + "VADSetup.ini";
    try {
        const std::string oldSettings = folder + "VADSetup.xml";
        if (platform::FileExists(oldSettings))
            platform::DeleteFile(oldSettings);
        CompState->SetIniFileName(settingsFile);
        CompState->RestoreState();
        CompState->SetActive(true);
    } catch (...) {
        // Whatever went wrong, the settings file goes and the entries are not kept this run.
        platform::DeleteFile(CompState->IniFileName());
        CompState->SetActive(false);
    }

    if (m_ui->rbMod25->ItemIndex() < 0)
        m_ui->rbMod25->SetItemIndex(0);
}

// Ends the program without closing the window: the entries are saved when it is destroyed.
// Refused during a scrub run, like closing the window.
void TfrmQVMain::Button2Click()
{
    if (m_running)
        return;
    TerminateApplication();
}

// Closing the main window ends the program, whatever other window is still showing; it closes
// even when the entries cannot be written. During a scrub run the request is refused: the run
// still has the agent's answer, its dialogs and the holds to come, and ending the message loop
// under it would end its dialogs unanswered.
void TfrmQVMain::closeEvent(QCloseEvent* event)
{
    if (m_running) {
        event->ignore();
        return;
    }
    Guarded([this] { CompState->OnCloseQuery(); });
    event->accept();
    TerminateApplication();
}
