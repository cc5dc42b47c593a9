#pragma once
// The message boxes the system shows: a plain message (OK only), a Yes/No question of the
// information kind, and the default error dialog for an error nobody handled.
#include <deque>
#include <string>
#include <vector>

namespace platform {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void ShowMessage(const std::string& text) = 0;
    // True for Yes.
    virtual bool AskYesNo(const std::string& text) = 0;
    virtual void ShowError(const std::string& text) = 0;
};

// Real modal boxes. Plain boxes and the error dialog carry the program file's name as title;
// the question carries "Information" and the buttons "&Yes" and "&No".
class QtDialogs : public Dialogs {
public:
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& text) override;
    void ShowError(const std::string& text) override;
};

// For tests: answers questions from a queue and records everything shown. A question with no
// queued answer is recorded as unanswered and answered No, so a test never blocks.
class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Message, Question, Error, UnansweredQuestion };
    struct Shown {
        Kind kind;
        std::string text;
    };

    void QueueAnswer(bool yes) { m_answers.push_back(yes); }
    void ShowMessage(const std::string& text) override { m_shown.push_back({Kind::Message, text}); }
    bool AskYesNo(const std::string& text) override;
    void ShowError(const std::string& text) override { m_shown.push_back({Kind::Error, text}); }

    const std::vector<Shown>& shown() const { return m_shown; }
    std::vector<std::string> Texts(Kind kind) const;
    bool HasUnansweredQuestion() const;
    void Clear() { m_shown.clear(); m_answers.clear(); }

private:
    std::deque<bool> m_answers;
    std::vector<Shown> m_shown;
};

}  // namespace platform
