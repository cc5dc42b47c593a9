// The main window's order and about actions.
#include "Tellwick.h"
#include "frmAboutfrm.h"
#include "frmMainfrm.h"
#include "frmScrubberOrderfrm.h"

void TfrmQVMain::Button3Click()
{
    TfrmScrubberOrder& order = *m_windows.frmScrubberOrder;
    order.PrinterSetup();
    if (order.Tag() == 1)
        return;
    order.Print();
    // Errors above skip this: only a form that went to the printer is recorded.
    Tellwick::WriteRegBool("Corvane", "ScrubberOrdered", true);
}

void TfrmQVMain::Button4Click() { m_windows.frmAbout->exec(); }
