#pragma once
// The about box: its caption and a "&Close" button.
#include <QDialog>
#include <memory>

namespace Ui {
class TfrmAbout;
}

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
    ~TfrmAbout() override;
    void Button1Click();
    Ui::TfrmAbout* ui() const { return m_ui.get(); }

protected:
    // Centred on the screen at every showing.
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TfrmAbout> m_ui;
};
