// Start-up and end of the main window: the practice folder, the caption, the connection path,
// and the five entries kept in the settings file.
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>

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

}  // namespace

void TfrmQVMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

// Sets the outer size (frame included) to 500 by 230; the memos and the Error list below that
// area stay out of sight. Where the frame is not known yet, a Windows-like frame is assumed and
// the size is corrected once the window manager has framed the window.
void TfrmQVMain::SetOuterSize()
{
    QSize frame = frameGeometry().size() - geometry().size();
    if (frame.width() <= 0 && frame.height() <= 0)
        frame = QSize(8, 34);
    setFixedSize(OuterWidth - frame.width(), OuterHeight - frame.height());
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(OuterWidth / 2, OuterHeight / 2));
    }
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
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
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
        // An unreadable settings file is dropped; the entries are simply not kept this run.
        platform::DeleteFile(CompState->IniFileName());
        CompState->SetActive(false);
    }

    if (m_ui->rbMod25->ItemIndex() < 0)
        m_ui->rbMod25->SetItemIndex(0);
}

void TfrmQVMain::Button2Click()
{
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void TfrmQVMain::closeEvent(QCloseEvent* event)
{
    // The window closes even when the entries cannot be written.
    Guarded([this] { CompState->OnCloseQuery(); });
    event->accept();
}
