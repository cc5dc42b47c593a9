// The about box: its look, and its modal showing from the main window, closed by its button or Esc.
#include <QAbstractButton>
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
    EXPECT_EQ(about.font().family(), "MS Sans Serif");
    EXPECT_EQ(about.font().pointSize(), 8);

    // No border icons: the window manager is asked for no frame at all, so it adds no caption
    // buttons and no window menu; the box draws its own caption bar, without buttons, above
    // its client area.
    const Qt::WindowFlags flags = about.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    for (Qt::WindowType absent : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                  Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
        EXPECT_FALSE(flags.testFlag(absent)) << "caption offers " << absent;
    auto* client = about.findChild<QWidget*>("ClientArea");
    auto* caption = about.findChild<QWidget*>("OwnCaptionBar");
    ASSERT_NE(client, nullptr);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(client->size(), QSize(502, 168));
    EXPECT_EQ(caption->width(), client->width());
    EXPECT_EQ(caption->geometry().bottom() + 1, client->y());
    EXPECT_EQ(about.minimumSize(), about.maximumSize()) << "fixed in size";
    EXPECT_TRUE(about.rect().contains(client->geometry()));

    QPushButton* close = CloseButton(about);
    EXPECT_EQ(close->parentWidget(), client);
    EXPECT_EQ(close->text(), "&Close");
    EXPECT_EQ(close->geometry(), QRect(200, 136, 75, 25));
    // The caption and the button are all the box shows.
    EXPECT_EQ(about.findChildren<QAbstractButton*>(), QList<QAbstractButton*>{close});
    EXPECT_EQ(client->findChildren<QWidget*>(), QList<QWidget*>{close});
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
    bool ShowAndClose(const std::function<void(TfrmAbout&)>& close, const std::function<void()>& open = {})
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
        if (open)
            open();
        else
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

// Presses a key on a control, as the keyboard does on the control that has the focus.
void PressKey(QWidget& control, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&control, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(&control, &release);
}

struct ButtonKey {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
};
const ButtonKey kButtonKeys[] = {
    {"Enter", Qt::Key_Return, Qt::NoModifier},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
    {"Space", Qt::Key_Space, Qt::NoModifier},
};

// Enter, keypad Enter and Space on the focused button press it: "&About" on the main window
// opens the box, "&Close" (the box's only control, so the focused one) closes it.
TEST_F(AboutFromMainWindow, EnterOrSpaceOnTheFocusedButtonPressesIt)
{
    QPushButton* about = m_main->findChild<QPushButton*>("Button4");
    for (const ButtonKey& k : kButtonKeys) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(ShowAndClose(
            [&](TfrmAbout& box) { PressKey(*CloseButton(box), k.key, k.modifiers); },
            [&] { PressKey(*about, k.key, k.modifiers); }));
    }
}

// No button is a default button: Enter in an edit box presses none of them.
TEST_F(AboutFromMainWindow, EnterInAnEditBoxPressesNoButton)
{
    int clicks = 0;
    for (QPushButton* button : m_main->findChildren<QPushButton*>())
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    auto* payer = m_main->findChild<QWidget*>("edtPayerID");
    for (const ButtonKey& k : kButtonKeys)
        if (k.key != Qt::Key_Space)
            PressKey(*payer, k.key, k.modifiers);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(m_about.isVisible());
}

}  // namespace
