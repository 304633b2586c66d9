/*
 * Shows prompt requests as modal Qt message boxes and translates the clicked button back into an
 * answer. Building a box, running it and reading it are separate steps, so a box can be examined
 * without being shown. The answer list for a button set drives the rest: it decides which buttons
 * are added, which default is valid and what Escape means.
 */
#include "windows/prompt/QtPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace mvx {

namespace {

const QString programTitle = QStringLiteral("Movarex");

// The order matters: the first answer is the fallback when a requested default is not among them.
// The list is never empty, so first() is valid for callers.
QList<PromptAnswer> answersOf(PromptButtons buttons)
{
    switch (buttons) {
    case PromptButtons::Ok:
        return {PromptAnswer::Ok};
    case PromptButtons::OkCancel:
        return {PromptAnswer::Ok, PromptAnswer::Cancel};
    case PromptButtons::YesNo:
        return {PromptAnswer::Yes, PromptAnswer::No};
    case PromptButtons::YesNoCancel:
        return {PromptAnswer::Yes, PromptAnswer::No, PromptAnswer::Cancel};
    }
    return {PromptAnswer::Ok};
}

QMessageBox::StandardButton standardButton(PromptAnswer answer)
{
    switch (answer) {
    case PromptAnswer::Ok:
        return QMessageBox::Ok;
    case PromptAnswer::Cancel:
        return QMessageBox::Cancel;
    case PromptAnswer::Yes:
        return QMessageBox::Yes;
    case PromptAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon boxIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::None:
        return QMessageBox::NoIcon;
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Critical:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Esc and the close box: Cancel where there is one, else No, else the only button.
PromptAnswer escapeAnswer(const QList<PromptAnswer>& answers)
{
    if (answers.contains(PromptAnswer::Cancel))
        return PromptAnswer::Cancel;
    if (answers.contains(PromptAnswer::No))
        return PromptAnswer::No;
    return answers.first();
}

} // namespace

QMessageBox* buildMessageBox(const PromptRequest& request)
{
    auto* box = new QMessageBox(QApplication::activeWindow());
    box->setWindowTitle(request.title.isEmpty() ? programTitle : request.title);
    box->setTextFormat(Qt::PlainText);  // texts hold names from outside; never read them as markup
    box->setText(request.text);
    box->setIcon(boxIcon(request.icon));
    box->setWindowModality(Qt::ApplicationModal);

    const QList<PromptAnswer> answers = answersOf(request.buttons);
    for (PromptAnswer a : answers)
        box->addButton(standardButton(a));
    // A default that the box does not have falls to its first button, as a message box does.
    const PromptAnswer def = answers.contains(request.defaultAnswer) ? request.defaultAnswer : answers.first();
    // With OkCancel and a requested default of Yes, for example, def is Ok, the first answer in
    // the list.
    box->setDefaultButton(standardButton(def));
    // button() finds only buttons already added, so this has to follow the loop above.
    box->setEscapeButton(box->button(standardButton(escapeAnswer(answers))));
    return box;
}

PromptAnswer answerOf(const QMessageBox& box)
{
    // With no click recorded, the escape button supplies the answer, so a YesNoCancel box then
    // gives Cancel.
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked)
        clicked = box.escapeButton();
    switch (box.standardButton(clicked)) {
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    default:
        return PromptAnswer::Ok;
    }
}

PromptAnswer QtPrompt::ask(const PromptRequest& request)
{
    // The box is owned here and freed on return, after answerOf has read it.
    std::unique_ptr<QMessageBox> box(buildMessageBox(request));
    box->exec();
    return answerOf(*box);
}

void installQtPrompt()
{
    // Static, because setPrompt receives only a pointer and the object must outlive this call.
    // Repeated calls pass the same object.
    static QtPrompt qtPrompt;
    setPrompt(&qtPrompt);
}

} // namespace mvx
