/*
 * Checks the progress window's designed layout and how it behaves when shown. Show and Qt's own
 * show reset the caption and both gauge positions but keep the gauge ranges and the label text,
 * and closing only hides the window. The window is centred on its first showing only, focus needs
 * a visible window, and an overlong label is clipped at its right edge. Each test gets a fresh
 * TfrmProgress from the fixture, and geometry is read only after events are processed so that
 * showing and layout have taken effect.
 */
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

#include "Error.h"
#include "Gauge.h"
#include "frmProgressfrm.h"

namespace {

// Each test constructs its own window with the fixture, and TearDown hides it so that no test
// leaves a window on screen.
class ProgressWindow : public ::testing::Test {
protected:
    void TearDown() override { m_window.hide(); }
    TfrmProgress m_window;
};

TEST_F(ProgressWindow, LayoutAsDesigned)
{
    TfrmProgress& w = m_window;
    EXPECT_EQ(w.objectName(), "frmProgress");
    EXPECT_EQ(w.windowTitle(), "Progress");
    // The mask keeps only the window-type bits, so the type must be exactly Qt::Tool whatever hint
    // flags are set.
    EXPECT_EQ((w.windowFlags() & Qt::WindowType_Mask), Qt::Tool);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(w.minimumSize(), QSize(303, 75));
    // Equal minimum and maximum sizes fix the window at 303 by 75.
    EXPECT_EQ(w.maximumSize(), QSize(303, 75)) << "not sizeable";
    EXPECT_FALSE(w.isVisible());

    w.Show();
    // Processing events lets the show and the layout happen before any geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(303, 75));
    auto* panel = w.findChild<QFrame*>("Panel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 303, 75)) << "fills the client area";
    EXPECT_EQ(w.gTotal()->parentWidget(), panel);
    EXPECT_EQ(w.gTotal()->objectName(), "gTotal");
    EXPECT_EQ(w.gTotal()->geometry(), QRect(16, 8, 273, 17));
    EXPECT_EQ(w.gCurrent()->objectName(), "gCurrent");
    EXPECT_EQ(w.gCurrent()->geometry(), QRect(16, 32, 273, 17));
    EXPECT_EQ(w.Label1()->objectName(), "Label1");
    EXPECT_EQ(w.Label1()->geometry(), QRect(16, 56, 273, 13));
    EXPECT_EQ(w.Label1()->text(), "___");
    // Both gauges start empty on a range of 0 to 100.
    for (platform::Gauge* gauge : {w.gTotal(), w.gCurrent()}) {
        EXPECT_EQ(gauge->Progress(), 0);
        EXPECT_EQ(gauge->MinValue(), 0);
        EXPECT_EQ(gauge->MaxValue(), 100);
    }
}

TEST_F(ProgressWindow, EveryShowingResetsCaptionAndPositionsOnly)
{
    TfrmProgress& w = m_window;
    // Everything is set before the first showing so the test can tell what Show resets: gauge
    // positions and the caption go back, while ranges and the label text stay.
    w.gTotal()->SetMaxValue(50);
    w.gCurrent()->SetMaxValue(7);
    w.gTotal()->SetProgress(30);
    w.gCurrent()->SetProgress(5);
    w.Label1()->setText("Provider: SMITH");
    w.SetCaption("Set before showing");

    w.Show();
    EXPECT_TRUE(w.Showing());
    EXPECT_EQ(w.windowTitle(), "Progress") << "a caption set before the showing is replaced";
    EXPECT_EQ(w.gTotal()->Progress(), 0);
    EXPECT_EQ(w.gCurrent()->Progress(), 0);

    w.SetCaption("Building File (NC)....");
    w.gTotal()->SetProgress(12);
    w.gCurrent()->SetProgress(3);
    w.Label1()->setText("Claim 77");
    EXPECT_EQ(w.windowTitle(), "Building File (NC)....");

    w.Close();
    EXPECT_FALSE(w.Showing());
    EXPECT_FALSE(w.isVisible());
    // The position set while showing survives Close and is cleared only by the next showing.
    EXPECT_EQ(w.gTotal()->Progress(), 12) << "closing only hides";

    w.Show();
    EXPECT_EQ(w.windowTitle(), "Progress");
    EXPECT_EQ(w.gTotal()->Progress(), 0);
    EXPECT_EQ(w.gCurrent()->Progress(), 0);
    EXPECT_EQ(w.gTotal()->MaxValue(), 50);
    EXPECT_EQ(w.gCurrent()->MaxValue(), 7);
    EXPECT_EQ(w.Label1()->text(), "Claim 77");

    // The user's close button does the same as Close.
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.Showing());
    w.gTotal()->SetProgress(9);
    // A plain QWidget::show resets the gauge and the caption too, so the reset does not depend on
    // calling Show.
    w.show();
    EXPECT_EQ(w.gTotal()->Progress(), 0);
    EXPECT_EQ(w.windowTitle(), "Progress");
}

TEST_F(ProgressWindow, CentredAtTheFirstShowingOnlyThenWhereItWasLeft)
{
    TfrmProgress& w = m_window;
    w.Show();
    QCoreApplication::processEvents();
    const QPoint screenCentre = w.screen()->geometry().center();
    const QPoint windowCentre = w.frameGeometry().center();
    // The two centres may differ by up to 6 pixels in Manhattan distance.
    EXPECT_LE((screenCentre - windowCentre).manhattanLength(), 6)
        << windowCentre.x() << "," << windowCentre.y();

    // After a move, closing and reshowing must keep the moved position, so centring happens at the
    // first showing only.
    w.move(40, 50);
    QCoreApplication::processEvents();
    const QPoint left = w.pos();
    w.Close();
    QCoreApplication::processEvents();
    w.Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.pos(), left);
}

TEST_F(ProgressWindow, FocusNeedsAVisibleWindow)
{
    EXPECT_THROW(m_window.SetFocus(), platform::Error);
    m_window.Show();
    EXPECT_NO_THROW(m_window.SetFocus());
}

TEST_F(ProgressWindow, LongLabelTextIsCutAtTheRightNotWrappedOrElided)
{
    TfrmProgress& w = m_window;
    // Eighty M characters overrun the 273-pixel label, and the bold tags check that markup is
    // shown as literal text rather than formatted.
    const QString text = "Provider: " + QString(80, 'M') + " <b>end</b>";
    w.Label1()->setText(text);
    w.Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Label1()->size(), QSize(273, 13));
    EXPECT_EQ(w.Label1()->text(), text);
    EXPECT_FALSE(w.Label1()->wordWrap());
    EXPECT_EQ(w.Label1()->textFormat(), Qt::PlainText);

    // Text is drawn right up to the right edge: cut there, not ended early by "...".
    QImage image(w.Label1()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    w.Label1()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    bool inkNearRightEdge = false;
    // Columns 262 to 272, the label's last 11, are searched for a pixel with a grey level below
    // 100; on the white fill, that can only be drawn text.
    for (int x = 262; x < 273; ++x)
        for (int y = 0; y < 13; ++y)
            if (qGray(image.pixel(x, y)) < 100)
                inkNearRightEdge = true;
    EXPECT_TRUE(inkNearRightEdge);
}

}  // namespace
