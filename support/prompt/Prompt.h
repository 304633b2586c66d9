#pragma once
// Every message box and modal question of Movarex goes through this interface, so engine code can
// ask and tests can answer. The window layer installs a QMessageBox implementation at start-up.
#include <QList>
#include <QString>
#include <deque>

namespace mvx {

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptIcon { None, Information, Warning, Critical, Question };
enum class PromptAnswer { Ok, Cancel, Yes, No };

struct PromptRequest {
    QString text;
    QString title;  // empty: the program's title
    PromptButtons buttons = PromptButtons::Ok;
    PromptIcon icon = PromptIcon::None;
    PromptAnswer defaultAnswer = PromptAnswer::Ok;  // what Enter gives
};

class Prompt {
public:
    virtual ~Prompt() = default;
    virtual PromptAnswer ask(const PromptRequest& request) = 0;
};

// The prompt in force: the installed one, else one that prints to stderr and takes the default.
Prompt& prompt();
// Installs a prompt (not owned); nullptr goes back to the default.
void setPrompt(Prompt* prompt);

// Shorthand for a message with an OK button.
void showMessage(const QString& text, PromptIcon icon = PromptIcon::None, const QString& title = {});

// Answers from a script and remembers what was asked. Past the script it answers the request's default.
class ScriptedPrompt : public Prompt {
public:
    void queue(PromptAnswer answer) { answers_.push_back(answer); }
    PromptAnswer ask(const PromptRequest& request) override;

    const QList<PromptRequest>& asked() const { return asked_; }
    void clear() { asked_.clear(); answers_.clear(); }

private:
    std::deque<PromptAnswer> answers_;
    QList<PromptRequest> asked_;
};

// Installs a prompt for the lifetime of a scope (tests).
class ScopedPrompt {
public:
    explicit ScopedPrompt(Prompt& p) { setPrompt(&p); }
    ~ScopedPrompt() { setPrompt(nullptr); }
    ScopedPrompt(const ScopedPrompt&) = delete;
    ScopedPrompt& operator=(const ScopedPrompt&) = delete;
};

} // namespace mvx
