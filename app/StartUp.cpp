// Start-up and end of the main window: the practice folder, the caption, the connection path,
// and the five entries kept in the settings file.
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include "ComponentState.h"
#include "Dialogs.h"
#include "Paths.h"
#include "RadioGroup.h"
#include "Tellwick.h"
#include "frmMainfrm.h"
#include "ui_frmMainfrm.h"

namespace {

constexpr int OuterWidth = 500;
constexpr int OuterHeight = 230;

// The frame is not known before the window manager has framed the window: until then a
// Windows-like frame is assumed.
QSize FrameOf(const QWidget& window)
{
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    return frame.width() <= 0 && frame.height() <= 0 ? QSize(8, 34) : frame;
}

// The frame's corner is placed, so that the window manager puts the frame, whatever its size,
// where it is asked to.
void CentreOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (screen == nullptr)
        return;
    const QPoint corner = screen->availableGeometry().center() - QPoint(OuterWidth / 2, OuterHeight / 2);
    if (QWindow* handle = window.windowHandle())
        handle->setFramePosition(corner);
    else
        window.move(corner);
}

// The window manager frames the window only after it has been shown, and tells no event of it:
// at each exposure the frame is looked at again, and the size set anew (and the window centred
// again) when it differs from the one assumed.
class OuterSizeKeeper : public QObject {
public:
    static constexpr const char* Name = "OuterSizeKeeper";

    OuterSizeKeeper(QWidget& window, QWindow& handle) : QObject(&window), m_window(window)
    {
        setObjectName(QLatin1String(Name));
        handle.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_window.isVisible() && m_window.minimumSize() != ClientSize())
            QTimer::singleShot(0, this, [this] {
                m_window.setFixedSize(ClientSize());
            });
        return false;
    }

private:
    QSize ClientSize() const { return QSize(OuterWidth, OuterHeight) - FrameOf(m_window); }

    QWidget& m_window;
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
    setFixedSize(QSize(OuterWidth, OuterHeight) - FrameOf(*this));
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
void TfrmQVMain::Button2Click()
{
    TerminateApplication();
}

void TfrmQVMain::closeEvent(QCloseEvent* event)
{
    // The window closes even when the entries cannot be written.
    Guarded([this] { CompState->OnCloseQuery(); });
    event->accept();
}
