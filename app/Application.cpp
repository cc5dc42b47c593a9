#include "Application.h"

#include <QFont>

#include "Outputfrm.h"
#include "frmAboutfrm.h"
#include "frmProgressfrm.h"
#include "frmScrubberOrderfrm.h"

CorvaneApplication::CorvaneApplication(MainWindowServices services)
{
    // The windows are laid out for MS Sans Serif 8 pt; Liberation Sans has the closest widths here.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));

    platform::Dialogs& dialogs = *services.dialogs;
    platform::PrintService& printing = *services.printing;
    m_frmQVMain = std::make_unique<TfrmQVMain>(std::move(services));
    m_frmOutput = std::make_unique<TfrmOutput>(dialogs, printing);
    m_frmScrubberOrder = std::make_unique<TfrmScrubberOrder>(printing);
    m_frmAbout = std::make_unique<TfrmAbout>();
    m_frmProgress = std::make_unique<TfrmProgress>();
    m_frmQVMain->AttachWindows(
        {m_frmOutput.get(), m_frmScrubberOrder.get(), m_frmAbout.get(), m_frmProgress.get()});
}

// The main window goes first: its destroy event may still save the entries, and it must not
// outlive the windows it refers to.
CorvaneApplication::~CorvaneApplication()
{
    m_frmQVMain.reset();
}
