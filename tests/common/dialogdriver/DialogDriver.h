#pragma once
// Answers the modal dialogs that a window test's action opens. Arm it with the dialogs you expect,
// in order, then run the action: a timer looks for a visible modal dialog (offscreen windows are never
// activated, so it does not wait for activation), and when one matches it runs that dialog's action.
// A dialog that does not appear in time fails the test, and any modal dialog still open is closed, so
// a test fails but never hangs. While the driver lives, a modal dialog that nobody expects is failed
// and closed the same way.
#include <QElapsedTimer>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace mvxtest {

class DialogDriver : public QObject {
    Q_OBJECT
public:
    using Match = std::function<bool(QWidget* dialog)>;
    using Action = std::function<void(QWidget* dialog)>;

    explicit DialogDriver(int timeoutMs = 10000);
    // Fails every expectation still waiting and closes what is left open.
    ~DialogDriver() override;

    // Queues an expected dialog. Its time limit starts when the dialog before it has been handled.
    DialogDriver& expect(const QString& what, Match match, Action action);

    // Fails each expectation not yet met; true when all were.
    bool verify();
    int pending() const { return int(queue_.size()); }
    int handled() const { return handled_; }
    // The window title and, for message boxes, the text of every dialog acted on, in order.
    const QStringList& seen() const { return seen_; }

    // Matches.
    static Match anyDialog();
    static Match messageBoxContaining(const QString& text);
    static Match named(const QString& objectName);
    template <class T>
    static Match ofType()
    {
        return [](QWidget* w) { return qobject_cast<T*>(w) != nullptr; };
    }

    // Actions. Each one fails the test and closes the dialog when it cannot do what it says.
    static Action clickButton(const QString& textOrObjectName);  // text compared without '&'
    static Action press(QMessageBox::StandardButton button);
    static Action accept();
    static Action reject();
    static Action setText(const QString& lineEditObjectName, const QString& text);  // empty name: first one
    static Action all(QList<Action> actions);

    // The visible modal dialogs, the active modal widget first.
    static QList<QWidget*> openModalDialogs();
    // Closes a dialog as its close box would, so a running exec() returns.
    static void closeDialog(QWidget* dialog);

private:
    struct Expectation {
        QString what;
        Match match;
        Action action;
    };
    void poll();
    void startHead();

    QList<Expectation> queue_;
    QList<QPointer<QWidget>> actedOn_;
    QPointer<QWidget> unexpected_;
    QElapsedTimer headTimer_;
    QElapsedTimer unexpectedTimer_;
    QTimer poller_;
    QStringList seen_;
    int timeoutMs_;
    int handled_ = 0;
};

// Runs the event loop until the condition holds or the time limit passes; returns the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace mvxtest
