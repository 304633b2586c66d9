#pragma once
// The message boxes of the windowed program: every mvx::prompt() question as a modal QMessageBox.
#include "support/prompt/Prompt.h"

class QMessageBox;

namespace mvx {

class QtPrompt final : public Prompt {
public:
    PromptAnswer ask(const PromptRequest& request) override;
};

// The box for a request, before it is shown: title ("Movarex" when the request has none), plain text,
// icon, buttons, the default button (Enter) and the escape button (Esc and the close box): Cancel
// where there is one, No in a Yes/No box, OK in an OK box.
QMessageBox* buildMessageBox(const PromptRequest& request);
// The answer of a closed box: the button clicked, else the escape button's.
PromptAnswer answerOf(const QMessageBox& box);

// Installs the one QtPrompt as the prompt in force; the program calls it at start-up.
void installQtPrompt();

} // namespace mvx
