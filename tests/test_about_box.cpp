// The about box: its look, and its modal showing from the main window, closed by its button or Esc.
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "Dialogs.h"
#include "frmAboutfrm.h"
#include "frmMainfrm.h"

namespace {

QPushButton* CloseButton(TfrmAbout& about) { return about.findChild<QPushButton*>("Button1"); }

TEST(AboutBox, LooksAsDesigned)
{
    TfrmAbout about;
    EXPECT_EQ(about.objectName(), "frmAbout");
    EXPECT_EQ(about.windowTitle(), "About CorvaneQV");
    EXPECT_EQ(about.minimumSize(), QSize(502, 168));
    EXPECT_EQ(about.maximumSize(), QSize(502, 168));

    const Qt::WindowFlags flags = about.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    for (Qt::WindowType absent : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                  Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags.testFlag(absent)) << "caption offers " << absent;

    QPushButton* close = CloseButton(about);
    EXPECT_EQ(close->text(), "&Close");
    EXPECT_EQ(close->geometry(), QRect(200, 136, 75, 25));
    // The caption and the button are all the box shows.
    EXPECT_EQ(about.findChildren<QWidget*>().size(), 1);
}

class AboutFromMainWindow : public ::testing::Test {
protected:
    AboutFromMainWindow()
    {
        MainWindowServices services;
        services.dialogs = &m_dialogs;
        m_main = std::make_unique<TfrmQVMain>(std::move(services));
        m_main->AttachWindows({nullptr, nullptr, &m_about, nullptr});
    }

    // Clicks "&About" and, once the box runs modally, lets `close` act on it. Returns whether
    // the box was seen modal; a box left open is closed by a guard so the test never blocks.
    bool ShowAndClose(const std::function<void(TfrmAbout&)>& close)
    {
        bool sawModal = false;
        QTimer::singleShot(0, [&] {
            sawModal = QApplication::activeModalWidget() == &m_about && m_about.isVisible();
            const QRect available = m_about.screen()->availableGeometry();
            EXPECT_LE((m_about.geometry().center() - available.center()).manhattanLength(), 2);
            close(m_about);
        });
        bool guardFired = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            guardFired = true;
            m_about.done(QDialog::Accepted);
        });
        guard.start(3000);
        m_main->findChild<QPushButton*>("Button4")->click();
        EXPECT_FALSE(guardFired) << "the about box did not close";
        EXPECT_FALSE(m_about.isVisible());
        EXPECT_EQ(m_about.result(), QDialog::Rejected);
        return sawModal;
    }

    platform::ScriptedDialogs m_dialogs;
    TfrmAbout m_about;
    std::unique_ptr<TfrmQVMain> m_main;
};

TEST_F(AboutFromMainWindow, ClosesWithItsButtonOrEsc)
{
    struct Case {
        const char* name;
        std::function<void(TfrmAbout&)> close;
    };
    const Case cases[] = {
        {"click on &Close", [](TfrmAbout& about) { CloseButton(about)->click(); }},
        {"Esc",
         [](TfrmAbout& about) {
             QWidget* target = about.focusWidget() ? about.focusWidget() : &about;
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(target, &press);
         }},
    };
    // Twice each: the box is hidden between showings, not destroyed.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_TRUE(ShowAndClose(c.close));
        }
    EXPECT_TRUE(m_dialogs.shown().empty());
}

TEST_F(AboutFromMainWindow, EscRunsTheCloseHandler)
{
    int clicks = 0;
    QObject::connect(CloseButton(m_about), &QPushButton::clicked, [&] { ++clicks; });
    ShowAndClose([](TfrmAbout& about) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&about, &press);
    });
    EXPECT_EQ(clicks, 1);
}

}  // namespace
