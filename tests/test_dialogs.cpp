// The real message, question and error boxes: what they show is the text exactly as written,
// markup included, since it comes from reports, the agent and the practice data.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "Dialogs.h"

namespace {

struct Seen {
    QString text;
    Qt::TextFormat boxFormat = Qt::AutoText;
    Qt::TextFormat labelFormat = Qt::AutoText;
    QString labelText;
};

// Runs `show` and, once its box is up, records what it shows and presses the button `press`.
Seen WhileShown(const std::function<void()>& show, const QString& press)
{
    Seen seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.text = box->text();
        seen.boxFormat = box->textFormat();
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            seen.labelFormat = label->textFormat();
            seen.labelText = label->text();
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text().remove(QLatin1Char('&')) == press)
                button->click();
    });
    show();
    return seen;
}

class QtDialogsText : public ::testing::TestWithParam<const char*> {};

TEST_P(QtDialogsText, IsShownAsWritten)
{
    const std::string text = GetParam();
    const QString expected = QString::fromStdString(text);
    platform::QtDialogs dialogs;

    const std::vector<std::pair<std::function<void()>, QString>> boxes = {
        {[&] { dialogs.ShowMessage(text); }, QStringLiteral("OK")},
        {[&] { EXPECT_TRUE(dialogs.AskYesNo(text)); }, QStringLiteral("Yes")},
        {[&] { dialogs.ShowError(text); }, QStringLiteral("OK")},
    };
    for (const auto& [show, press] : boxes) {
        const Seen seen = WhileShown(show, press);
        EXPECT_EQ(seen.text, expected);
        EXPECT_EQ(seen.boxFormat, Qt::PlainText);
        EXPECT_EQ(seen.labelFormat, Qt::PlainText);
        EXPECT_EQ(seen.labelText, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Markup, QtDialogsText,
                         ::testing::Values("There was a problem marking claim <b>17</b>",
                                           "<code>E7</code> licence expired",
                                           "Patient Name: O&apos;Neil &amp; Sons  Claim Number: 3"));

}  // namespace
