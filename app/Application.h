#pragma once
// The program's five windows, created in their fixed order and kept until the program ends.
#include <memory>

#include "frmMainfrm.h"

class CorvaneApplication {
public:
    // Creates, hidden, the main window (which becomes the main form), the output window, the
    // order form, the about box and the progress window.
    explicit CorvaneApplication(MainWindowServices services);
    ~CorvaneApplication();

    TfrmQVMain& frmQVMain() const { return *m_frmQVMain; }
    TfrmOutput& frmOutput() const { return *m_frmOutput; }
    TfrmScrubberOrder& frmScrubberOrder() const { return *m_frmScrubberOrder; }
    TfrmAbout& frmAbout() const { return *m_frmAbout; }
    TfrmProgress& frmProgress() const { return *m_frmProgress; }

private:
    std::unique_ptr<TfrmQVMain> m_frmQVMain;
    std::unique_ptr<TfrmOutput> m_frmOutput;
    std::unique_ptr<TfrmScrubberOrder> m_frmScrubberOrder;
    std::unique_ptr<TfrmAbout> m_frmAbout;
    std::unique_ptr<TfrmProgress> m_frmProgress;
};
