#pragma once
// The progress window: two gauges and one line of text while the extract is built.
#include <QWidget>
#include <memory>

namespace Ui {
class TfrmProgress;
}
namespace platform {
class Gauge;
}
class QLabel;

class TfrmProgress : public QWidget {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);
    ~TfrmProgress() override;

    platform::Gauge* gTotal() const;
    platform::Gauge* gCurrent() const;
    QLabel* Label1() const;

    // Shows the window (not modally); every showing runs FormShow first.
    void Show();
    bool Showing() const;
    // Makes the window the active one; nothing to do when it already is.
    void SetFocus();
    void SetCaption(const std::string& caption);
    // Hides the window.
    void Close();

    void FormShow();
    Ui::TfrmProgress* ui() const { return m_ui.get(); }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TfrmProgress> m_ui;
    bool m_shownBefore = false;
    bool m_activationAsked = false;  // a request for the focus has had no answer yet
};
