#include "Outputfrm.h"

#include <QEventLoop>
#include <QPointer>
#include <QShowEvent>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include "Dialogs.h"
#include "Error.h"
#include "Paths.h"
#include "Printing.h"
#include "RichText.h"
#include "WindowFrame.h"
#include "ui_Outputfrm.h"

TfrmOutput::TfrmOutput(platform::Dialogs& dialogs, platform::PrintService& printing, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TfrmOutput>()), m_dialogs(dialogs), m_printing(printing)
{
    m_ui->setupUi(this);
    m_restoredFrame = platform::FrameMargins(*this);
    SetRestoredGeometry();
    connect(m_ui->Print1, &QAction::triggered, this, &TfrmOutput::Print1Click);
}

namespace {

// The size and place the window takes when the user restores it from maximised, frame included.
const QPoint kRestoredCorner(362, 184);
const QSize kRestoredOuterSize(865, 679);

}  // namespace

void TfrmOutput::SetRestoredGeometry()
{
    m_restoredSize = platform::ClientSizeFor(kRestoredOuterSize, m_restoredFrame);
    resize(m_restoredSize);
    // The frame's corner is placed, so that the window manager puts the frame where it is asked to.
    if (QWindow* handle = windowHandle())
        handle->setFramePosition(kRestoredCorner);
    else
        move(kRestoredCorner);
}

// The restored size depends on the frame, which the window manager makes known only once the
// window has been framed unmaximised, a little after it was restored; a maximised window's frame
// is another. When the frame turns out other than assumed, size and place are set anew, unless
// the user has sized the window in the meantime. The frame and the restored size may arrive in
// either order, so both a while after the restore and at every resize the window is looked at.
void TfrmOutput::FitRestoredFrame()
{
    const QWindow* handle = windowHandle();
    if (!isVisible() || handle == nullptr ||
        (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    const QMargins frame = handle->frameMargins();
    if (frame.isNull() || frame == m_restoredFrame || size() != m_restoredSize)
        return;
    m_restoredFrame = frame;
    SetRestoredGeometry();
}

void TfrmOutput::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    for (const int delay : {100, 400, 1500})
        QTimer::singleShot(delay, this, &TfrmOutput::FitRestoredFrame);
}

void TfrmOutput::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FitRestoredFrame();
}

TfrmOutput::~TfrmOutput()
{
    if (m_modalLoop)
        m_modalLoop->quit();
}

QTextEdit* TfrmOutput::mmoOutput() const
{
    return m_ui->mmoOutput;
}

void TfrmOutput::SetLines(const std::vector<std::string>& lines)
{
    QString text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += QLatin1Char('\n');
        text += QString::fromStdString(lines[i]);
    }
    m_ui->mmoOutput->setPlainText(text);
}

void TfrmOutput::LoadFromFile(const std::string& windowsPath)
{
    const std::string bytes = platform::ReadWholeFile(windowsPath);
    platform::LoadRichText(*m_ui->mmoOutput->document(), bytes);
}

void TfrmOutput::ShowModal()
{
    if (isVisible() || m_modalLoop)
        throw platform::Error("Cannot make a visible window modal");
    setWindowModality(Qt::ApplicationModal);
    show();
    QPointer<TfrmOutput> self(this);
    QEventLoop loop;
    m_modalLoop = &loop;
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (!self)
        return;
    m_modalLoop = nullptr;
    setWindowModality(Qt::NonModal);
}

bool TfrmOutput::PrintReport(const std::string& Title, bool AskPrinter)
{
    if (!m_printing.HasPrinter())
        throw platform::Error("There is no default printer currently selected");
    QPrinter& printer = m_printing.CurrentPrinter();
    m_printing.PrepareJob(printer, Title);
    if (AskPrinter) {
        // No page range, selection or file: the whole text is always printed.
        const QAbstractPrintDialog::PrintDialogOptions options =
            QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize;
        if (!m_printing.ExecPrintDialog(printer, options, this))
            return false;
    }
    platform::PrintTextDocument(*m_ui->mmoOutput->document(), printer);
    return true;
}

void TfrmOutput::Print1Click()
{
    try {
        PrintReport("CorvaneQV Report", true);
    } catch (const std::exception& error) {
        m_dialogs.ShowError(error.what());
    }
}

void TfrmOutput::FormShow()
{
    setWindowState(Qt::WindowMaximized);
}

void TfrmOutput::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system (un-minimising), not from a showing.
    if (!event->spontaneous())
        FormShow();
    QMainWindow::showEvent(event);
}

void TfrmOutput::hideEvent(QHideEvent* event)
{
    // Minimising also hides spontaneously; only a real hide ends a modal showing.
    if (!event->spontaneous() && m_modalLoop)
        m_modalLoop->quit();
    QMainWindow::hideEvent(event);
}
