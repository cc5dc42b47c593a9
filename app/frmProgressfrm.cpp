#include "frmProgressfrm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>

#include "Error.h"
#include "Gauge.h"
#include "ui_frmProgressfrm.h"

TfrmProgress::TfrmProgress(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_ui(std::make_unique<Ui::TfrmProgress>())
{
    m_ui->setupUi(this);
    setFixedSize(303, 75);
}

TfrmProgress::~TfrmProgress() = default;

platform::Gauge* TfrmProgress::gTotal() const
{
    return m_ui->gTotal;
}

platform::Gauge* TfrmProgress::gCurrent() const
{
    return m_ui->gCurrent;
}

QLabel* TfrmProgress::Label1() const
{
    return m_ui->Label1;
}

void TfrmProgress::Show()
{
    show();
    raise();
}

bool TfrmProgress::Showing() const
{
    return isVisible();
}

void TfrmProgress::SetFocus()
{
    if (!isVisible() || !isEnabled())
        throw platform::Error("Cannot focus a disabled or invisible window");
    // The build asks for the focus at every claim: asking the window manager again while the
    // window is active, or while it has not yet answered the last request, only floods it.
    if (isActiveWindow() || m_activationAsked)
        return;
    m_activationAsked = true;
    activateWindow();
    setFocus();
}

void TfrmProgress::SetCaption(const std::string& caption)
{
    setWindowTitle(QString::fromStdString(caption));
}

void TfrmProgress::Close()
{
    close();
}

void TfrmProgress::FormShow()
{
    setWindowTitle(QStringLiteral("Progress"));
    m_ui->gTotal->SetProgress(0);
    m_ui->gCurrent->SetProgress(0);
}

bool TfrmProgress::event(QEvent* event)
{
    // The window manager has answered (or the user has moved the focus): the next SetFocus may ask again.
    const QEvent::Type type = event->type();
    if (type == QEvent::WindowActivate || type == QEvent::WindowDeactivate || type == QEvent::Hide)
        m_activationAsked = false;
    return QWidget::event(event);
}

void TfrmProgress::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        FormShow();
        if (!m_shownBefore) {
            m_shownBefore = true;
            // Centred the first time only; later showings keep where the user left it.
            QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen();
            if (display) {
                QRect frame = frameGeometry();
                frame.moveCenter(display->geometry().center());
                move(frame.topLeft());
            }
        }
    }
    QWidget::showEvent(event);
}
