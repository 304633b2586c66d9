/*
 * Sends messages and questions to one replaceable Prompt. prompt() returns the object given to
 * setPrompt, or else a fallback that prints to stderr and gives the default answer without
 * waiting. ScriptedPrompt records requests and plays back prepared answers.
 */
#include "support/prompt/Prompt.h"

#include <cstdio>

namespace mvx {
namespace {

class StderrPrompt : public Prompt {
public:
    PromptAnswer ask(const PromptRequest& request) override
    {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(request.title), qUtf8Printable(request.text));
        return request.defaultAnswer;
    }
};

StderrPrompt defaultPrompt;
Prompt* current = nullptr;

} // namespace

Prompt& prompt() { return current ? *current : defaultPrompt; }

// The pointer is not owned, so the object must outlive its use here; nullptr brings the stderr
// fallback back.
void setPrompt(Prompt* p) { current = p; }

void showMessage(const QString& text, PromptIcon icon, const QString& title)
{
    PromptRequest request;
    request.text = text;
    request.title = title;
    request.icon = icon;
    prompt().ask(request);
}

PromptAnswer ScriptedPrompt::ask(const PromptRequest& request)
{
    asked_.append(request);
    // Once the prepared answers run out, requests are still recorded but get their default answer.
    if (answers_.empty())
        return request.defaultAnswer;
    PromptAnswer answer = answers_.front();
    answers_.pop_front();
    return answer;
}

} // namespace mvx
