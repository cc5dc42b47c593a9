/*
 * Shows each kind of box as a modal QMessageBox whose text is always plain, and gives the test
 * double its answers and lookups. QtDialogs sets every text through SetPlainText, so a "<b>" from
 * a report stays literal. ScriptedDialogs takes queued answers in order. It records each shown
 * text in m_shown, which Texts and HasUnansweredQuestion then search.
 */
#include "Dialogs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace platform {
namespace {

// No application title is set, so boxes carry the program file's name.
QString ProgramTitle()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// Texts come from reports, the agent and the practice data: a "<b>" in them is text, so Qt
// must not guess rich text.
void SetPlainText(QMessageBox& box, const std::string& text)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));
}

}  // namespace

void QtDialogs::ShowMessage(const std::string& text)
{
    // The box starts with an empty text, so SetPlainText can switch the format before the real
    // text goes in.
    QMessageBox box(QMessageBox::NoIcon, ProgramTitle(), QString(), QMessageBox::Ok);
    SetPlainText(box, text);
    box.exec();
}

bool QtDialogs::AskYesNo(const std::string& text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), QString());
    SetPlainText(box, text);
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    // Enter picks Yes; Escape picks No.
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    // Only Yes gives true; No, Escape or closing the box gives false.
    return box.clickedButton() == yes;
}

void QtDialogs::ShowError(const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, ProgramTitle(), QString(), QMessageBox::Ok);
    SetPlainText(box, text);
    box.exec();
}

bool ScriptedDialogs::AskYesNo(const std::string& text)
{
    if (m_answers.empty()) {
        // This is recorded under its own kind rather than Question, so Texts(Kind::Question) lists
        // only questions that got an answer.
        m_shown.push_back({Kind::UnansweredQuestion, text});
        return false;
    }
    const bool answer = m_answers.front();
    m_answers.pop_front();
    m_shown.push_back({Kind::Question, text});
    return answer;
}

std::vector<std::string> ScriptedDialogs::Texts(Kind kind) const
{
    std::vector<std::string> texts;
    for (const Shown& item : m_shown)
        if (item.kind == kind)
            texts.push_back(item.text);
    return texts;
}

bool ScriptedDialogs::HasUnansweredQuestion() const
{
    for (const Shown& item : m_shown)
        if (item.kind == Kind::UnansweredQuestion)
            return true;
    return false;
}

}  // namespace platform
