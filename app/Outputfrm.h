#pragma once
// The output window: shows a text maximised over the whole screen and prints it on request.
#include <QMainWindow>
#include <QMargins>
#include <QSize>
#include <memory>
#include <string>
#include <vector>

class QTextEdit;
namespace Ui {
class TfrmOutput;
}
namespace platform {
class Dialogs;
class PrintService;
}  // namespace platform

class TfrmOutput : public QMainWindow {
    Q_OBJECT
public:
    TfrmOutput(platform::Dialogs& dialogs, platform::PrintService& printing, QWidget* parent = nullptr);
    ~TfrmOutput() override;

    QTextEdit* mmoOutput() const;
    // Replaces the text by a copy of the lines.
    void SetLines(const std::vector<std::string>& lines);
    // Replaces the text by a file's content: RTF when it starts with {\rtf, else plain text.
    void LoadFromFile(const std::string& windowsPath);
    // Shows the window modally, maximised; returns when the user has closed it.
    void ShowModal();

    bool PrintReport(const std::string& Title, bool AskPrinter);
    void Print1Click();
    void FormShow();

    Ui::TfrmOutput* ui() const { return m_ui.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sets the size and place of the restored window for the frame last seen around it.
    void SetRestoredGeometry();
    void FitRestoredFrame();

    std::unique_ptr<Ui::TfrmOutput> m_ui;
    platform::Dialogs& m_dialogs;
    platform::PrintService& m_printing;
    class QEventLoop* m_modalLoop = nullptr;
    QMargins m_restoredFrame;  // the frame around the restored window, as last seen or assumed
    QSize m_restoredSize;      // the client size set for it
};
