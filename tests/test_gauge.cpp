/*
 * Tests platform::Gauge, a progress bar, using a table of call sequences applied to a fresh gauge.
 * Each sequence is checked against the resulting position, maximum and whole percentage. Further
 * tests cover the error raised for a negative maximum and check that values set through Qt's
 * property system are held to the same limits. Other tests render the gauge into a fixed-size
 * image and inspect single pixels for the border, the black fill growing from the left and the
 * percentage text.
 */
#include <QImage>
#include <QPainter>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

#include "Error.h"
#include "Gauge.h"

namespace {

// steps runs on a default gauge (range 0 to 100). progress, maxValue and percent are what it must
// show afterwards.
struct GaugeCase {
    const char* name;
    std::function<void(platform::Gauge&)> steps;
    int progress;
    int maxValue;
    int percent;
};

// Test output names a case by its name instead of dumping its bytes.
void PrintTo(const GaugeCase& gaugeCase, std::ostream* out)
{
    *out << gaugeCase.name;
}

class GaugeRules : public ::testing::TestWithParam<GaugeCase> {};

TEST_P(GaugeRules, PositionMaximumAndPercentage)
{
    platform::Gauge gauge;
    GetParam().steps(gauge);
    EXPECT_EQ(gauge.Progress(), GetParam().progress);
    EXPECT_EQ(gauge.MaxValue(), GetParam().maxValue);
    // The percentage is truncated: 2 of 3 gives 66, and 999 of 1000 gives 99.
    EXPECT_EQ(gauge.PercentDone(), GetParam().percent);
    EXPECT_EQ(gauge.MinValue(), 0);
}

// Position is held within 0..maximum, including when the maximum is lowered below it. In
// HugeValuesDoNotOverflow, multiplying progress by 100 in int would overflow, yet the test
// requires 99.
INSTANTIATE_TEST_SUITE_P(
    Table, GaugeRules,
    ::testing::Values(
        GaugeCase{"Fresh", [](platform::Gauge&) {}, 0, 100, 0},
        GaugeCase{"HalfOfDefault", [](platform::Gauge& g) { g.SetProgress(50); }, 50, 100, 50},
        GaugeCase{"FractionDropped", [](platform::Gauge& g) { g.SetMaxValue(3); g.SetProgress(2); }, 2, 3, 66},
        GaugeCase{"AlmostDone", [](platform::Gauge& g) { g.SetMaxValue(1000); g.SetProgress(999); }, 999, 1000, 99},
        GaugeCase{"AboveMaximumHeld", [](platform::Gauge& g) { g.SetMaxValue(7); g.SetProgress(9); }, 7, 7, 100},
        GaugeCase{"BelowZeroHeld", [](platform::Gauge& g) { g.SetProgress(-5); }, 0, 100, 0},
        GaugeCase{"MaximumZeroShowsZero", [](platform::Gauge& g) { g.SetMaxValue(0); g.SetProgress(5); }, 0, 0, 0},
        GaugeCase{"MaximumBelowPositionLowersIt", [](platform::Gauge& g) { g.SetProgress(80); g.SetMaxValue(30); }, 30, 30, 100},
        GaugeCase{"MaximumAbovePositionKeepsIt", [](platform::Gauge& g) { g.SetProgress(20); g.SetMaxValue(400); }, 20, 400, 5},
        GaugeCase{"AddProgressHeld", [](platform::Gauge& g) { g.SetMaxValue(4); g.AddProgress(3); g.AddProgress(3); }, 4, 4, 100},
        GaugeCase{"HugeValuesDoNotOverflow", [](platform::Gauge& g) { g.SetMaxValue(INT_MAX); g.SetProgress(INT_MAX - 1); }, INT_MAX - 1, INT_MAX, 99},
        GaugeCase{"RefusedMaximumChangesNothing",
                  [](platform::Gauge& g) {
                      g.SetProgress(40);
                      // A refused maximum leaves the earlier maximum of 100 and the position of 40
                      // untouched.
                      EXPECT_THROW(g.SetMaxValue(-1), platform::Error);
                  },
                  40, 100, 40}),
    [](const ::testing::TestParamInfo<GaugeCase>& info) { return std::string(info.param.name); });

TEST(Gauge, NegativeMaximumIsRefusedWithTheGaugeMessage)
{
    platform::Gauge gauge;
    try {
        gauge.SetMaxValue(-3);
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        // The message gives the accepted range, 0 to INT_MAX.
        EXPECT_STREQ(error.what(), "Value must be between 0 and 2147483647");
    }
}

TEST(Gauge, PropertiesReachTheRulesThroughTheMetaObject)
{
    platform::Gauge gauge;
    ASSERT_TRUE(gauge.setProperty("MaxValue", 10));
    ASSERT_TRUE(gauge.setProperty("Progress", 25));
    // 25 set as a property is held to the maximum of 10, so property writes go through the same
    // rules as SetProgress.
    EXPECT_EQ(gauge.property("Progress").toInt(), 10);
}

// Paints the gauge into an image the way the screen would.
QImage Render(platform::Gauge& gauge)
{
    gauge.resize(273, 17);
    QImage image(gauge.size(), QImage::Format_RGB32);
    // A gray background tells unpainted pixels apart from the black and white the gauge draws.
    image.fill(Qt::gray);
    gauge.render(&image);
    return image;
}

TEST(Gauge, PaintsABorderedBarFilledFromTheLeft)
{
    platform::Gauge gauge;
    gauge.SetMaxValue(4);
    gauge.SetProgress(1);  // 25%
    const QImage image = Render(gauge);
    EXPECT_EQ(image.pixelColor(0, 8), QColor(Qt::black)) << "border";
    EXPECT_EQ(image.pixelColor(272, 8), QColor(Qt::black)) << "border";
    EXPECT_EQ(image.pixelColor(135, 0), QColor(Qt::black)) << "border";
    // One quarter of 273 pixels is about 68, so x=60 falls inside the fill and x=75 outside it.
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::black)) << "filled part";
    EXPECT_EQ(image.pixelColor(60, 3), QColor(Qt::black)) << "filled part";
    EXPECT_EQ(image.pixelColor(75, 3), QColor(Qt::white)) << "rest";
    EXPECT_EQ(image.pixelColor(268, 13), QColor(Qt::white)) << "rest";

    // The percentage is written in the middle: dark pixels appear there on the white part.
    int dark = 0;
    // The middle band, x 100 to 172 and y 2 to 14. More than 5 pixels of the opposite shade there
    // shows that text was drawn.
    for (int x = 100; x < 173; ++x)
        for (int y = 2; y < 15; ++y)
            if (qGray(image.pixel(x, y)) < 128)
                ++dark;
    EXPECT_GT(dark, 5);
}

TEST(Gauge, TextOverTheFillIsWhite)
{
    platform::Gauge gauge;
    gauge.SetProgress(100);
    const QImage image = Render(gauge);
    int light = 0;
    for (int x = 100; x < 173; ++x)
        for (int y = 2; y < 15; ++y)
            if (qGray(image.pixel(x, y)) > 128)
                ++light;
    EXPECT_GT(light, 5) << "the text must stay readable on the black fill";
    // At 100 percent the fill reaches both ends inside the border.
    EXPECT_EQ(image.pixelColor(5, 8), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(268, 8), QColor(Qt::black));
}

TEST(Gauge, ZeroMaximumPaintsAnEmptyBar)
{
    platform::Gauge gauge;
    gauge.SetMaxValue(0);
    const QImage image = Render(gauge);
    // With a maximum of 0 nothing is filled, so the inside stays white.
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white));
}

}  // namespace
