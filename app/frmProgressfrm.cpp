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
