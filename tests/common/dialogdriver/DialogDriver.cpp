/*
 * Answers modal dialogs in tests while the code under test waits in them. A timer runs poll(),
 * which offers the open modal windows to the head of queue_; on a match the entry is removed and
 * its action runs from a later event loop turn. Expectations are met strictly in the order of the
 * expect() calls. An expectation that waits too long, or a dialog that nobody expected, becomes a
 * test failure and the dialog is closed so the test can go on.
 */
#include "tests/common/dialogdriver/DialogDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QThread>
#include <gtest/gtest.h>

namespace mvxtest {

namespace {

constexpr int pollMs = 20;

QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

QString describe(QWidget* w)
{
    QString d = QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") + w->windowTitle() +
                QStringLiteral("\"");
    if (auto* box = qobject_cast<QMessageBox*>(w))
        d += QStringLiteral(": ") + box->text();
    return d;
}

void failAndClose(QWidget* dialog, const QString& why)
{
    // The description is taken before closing, since closing may destroy the dialog.
    ADD_FAILURE() << why.toStdString() << " in " << describe(dialog).toStdString();
    DialogDriver::closeDialog(dialog);
}

} // namespace

DialogDriver::DialogDriver(int timeoutMs) : timeoutMs_(timeoutMs)
{
    connect(&poller_, &QTimer::timeout, this, &DialogDriver::poll);
    poller_.start(pollMs);
}

DialogDriver::~DialogDriver()
{
    // Unmet expectations are reported first, then dialogs still open are failed and closed,
    // including those an action has already handled.
    verify();
    for (QWidget* w : openModalDialogs())
        failAndClose(w, QStringLiteral("Dialog left open at the end of the test"));
}

DialogDriver& DialogDriver::expect(const QString& what, Match match, Action action)
{
    queue_.append({what, std::move(match), std::move(action)});
    // Only the head of the queue is timed. A later entry gets its full timeout from the moment it
    // becomes the head, however long the earlier ones took.
    if (queue_.size() == 1)
        startHead();
    return *this;
}

void DialogDriver::startHead()
{
    headTimer_.start();
}

bool DialogDriver::verify()
{
    const bool all = queue_.isEmpty();
    for (const Expectation& e : queue_)
        ADD_FAILURE() << "Expected dialog never appeared: " << e.what.toStdString();
    // Emptied so that the destructor does not report the same expectations again after an explicit
    // call.
    queue_.clear();
    return all;
}

QList<QWidget*> DialogDriver::openModalDialogs()
{
    QList<QWidget*> found;
    // The active modal widget goes first, so poll() offers the dialog in front to the matcher
    // before those behind it.
    if (QWidget* active = QApplication::activeModalWidget(); active && active->isVisible())
        found.append(active);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isModal() && !found.contains(w))
            found.append(w);
    return found;
}

void DialogDriver::closeDialog(QWidget* dialog)
{
    if (!dialog)
        return;
    if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        // Clicking the escape button gives the box a regular answer. A box without one is rejected
        // like other dialogs.
        if (QAbstractButton* escape = box->escapeButton()) {
            escape->click();
            return;
        }
    }
    if (auto* d = qobject_cast<QDialog*>(dialog))
        d->reject();
    // Reached by widgets that are no QDialog, and by dialogs whose reject() left them visible.
    if (dialog->isVisible())
        dialog->close();
}

void DialogDriver::poll()
{
    QList<QWidget*> open = openModalDialogs();
    // A dialog stays visible until its action has closed it. Without this filter the next poll
    // could match it against the following expectation as well.
    open.erase(std::remove_if(open.begin(), open.end(),
                              [this](QWidget* w) { return actedOn_.contains(QPointer<QWidget>(w)); }),
               open.end());
    // A QPointer turns null when its widget is destroyed; those entries are dropped here.
    actedOn_.removeAll(QPointer<QWidget>());

    if (!queue_.isEmpty()) {
        for (QWidget* w : open) {
            // A dialog that does not match is left open for now, and is closed only if the head
            // times out.
            if (!queue_.first().match(w))
                continue;
            Expectation e = queue_.takeFirst();
            ++handled_;
            seen_.append(describe(w));
            actedOn_.append(w);
            if (!queue_.isEmpty())
                startHead();
            // Act outside this timer call, so a dialog that the action opens is polled for too.
            QPointer<QWidget> target(w);
            // The dialog may be gone before this runs; the action is then skipped, although
            // handled_ and seen_ already count it.
            QTimer::singleShot(0, this, [target, action = std::move(e.action)] {
                if (target)
                    action(target);
            });
            return;
        }
        if (headTimer_.elapsed() > timeoutMs_) {
            const Expectation e = queue_.takeFirst();
            ADD_FAILURE() << "Dialog did not appear within " << timeoutMs_ << " ms: " << e.what.toStdString();
            // The open dialogs are closed too, because one of them may be what keeps the expected
            // dialog from appearing.
            for (QWidget* w : open)
                failAndClose(w, QStringLiteral("Closed while waiting for \"") + e.what + QStringLiteral("\""));
            if (!queue_.isEmpty())
                startHead();
        }
        return;
    }

    // Nothing expected: a modal dialog that stays open would block the test for good.
    if (open.isEmpty()) {
        unexpected_.clear();
        return;
    }
    // The clock restarts whenever another dialog comes first, so each gets the full timeout to
    // close by itself.
    if (unexpected_ != open.first()) {
        unexpected_ = open.first();
        unexpectedTimer_.start();
    } else if (unexpectedTimer_.elapsed() > timeoutMs_) {
        failAndClose(open.first(), QStringLiteral("Unexpected dialog"));
        unexpected_.clear();
    }
}

DialogDriver::Match DialogDriver::anyDialog()
{
    return [](QWidget*) { return true; };
}

DialogDriver::Match DialogDriver::messageBoxContaining(const QString& text)
{
    return [text](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        return box && box->text().contains(text);
    };
}

DialogDriver::Match DialogDriver::named(const QString& objectName)
{
    return [objectName](QWidget* w) { return w->objectName() == objectName; };
}

DialogDriver::Action DialogDriver::clickButton(const QString& textOrObjectName)
{
    return [textOrObjectName](QWidget* dialog) {
        const QString wanted = withoutMnemonic(textOrObjectName);
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
            // "&Save" and "Save" both find a button labelled "&Save". The empty check keeps an
            // empty name from matching buttons without text. The first hit decides, even if it
            // turns out to be disabled.
            if (b->objectName() == textOrObjectName || (!wanted.isEmpty() && withoutMnemonic(b->text()) == wanted)) {
                if (!b->isEnabled() || !b->isVisibleTo(dialog)) {
                    failAndClose(dialog, QStringLiteral("Button \"") + textOrObjectName +
                                             QStringLiteral("\" cannot be clicked"));
                    return;
                }
                b->click();
                return;
            }
        }
        failAndClose(dialog, QStringLiteral("No button \"") + textOrObjectName + QStringLiteral("\""));
    };
}

DialogDriver::Action DialogDriver::press(QMessageBox::StandardButton button)
{
    return [button](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // Null both for a dialog that is no message box and for a box without this button; either
        // is a failure.
        QAbstractButton* b = box ? box->button(button) : nullptr;
        if (!b) {
            failAndClose(dialog, QStringLiteral("No such standard button"));
            return;
        }
        b->click();
    };
}

DialogDriver::Action DialogDriver::accept()
{
    return [](QWidget* dialog) {
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->accept();
        else
            failAndClose(dialog, QStringLiteral("Not a QDialog, cannot accept"));
    };
}

DialogDriver::Action DialogDriver::reject()
{
    // Uses closeDialog() so that a message box is answered through its escape button.
    return [](QWidget* dialog) { closeDialog(dialog); };
}

DialogDriver::Action DialogDriver::setText(const QString& lineEditObjectName, const QString& text)
{
    return [lineEditObjectName, text](QWidget* dialog) {
        // An empty name takes the first line edit found in the dialog.
        QLineEdit* edit = lineEditObjectName.isEmpty() ? dialog->findChild<QLineEdit*>()
                                                       : dialog->findChild<QLineEdit*>(lineEditObjectName);
        if (!edit) {
            failAndClose(dialog, QStringLiteral("No text field \"") + lineEditObjectName + QStringLiteral("\""));
            return;
        }
        edit->setText(text);
    };
}

DialogDriver::Action DialogDriver::all(QList<Action> actions)
{
    return [actions](QWidget* dialog) {
        QPointer<QWidget> guard(dialog);
        for (const Action& a : actions) {
            // An earlier action may have destroyed the dialog; the remaining ones are then skipped
            // without a failure.
            if (!guard)
                return;
            a(guard);
        }
    };
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        // The condition is tested before the clock, so it is evaluated at least once even with a
        // timeout of 0.
        if (t.elapsed() > timeoutMs)
            return false;
        // Events must be handled here, or timers and repaints that the condition depends on would
        // stand still.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

} // namespace mvxtest
