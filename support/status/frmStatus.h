#pragma once
// The two status windows, frmStatus and frmStatus2: one design, one default instance each, loaded at
// first use and never unloaded, so text and progress values remain between uses.
#include "support/status/StatusWindow.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

class QGroupBox;
class QLabel;
class QProgressBar;

namespace mvx {

class AnimationView;

class StatusForm : public QDialog, public StatusWindow {
    Q_OBJECT
public:
    // name is the window's name, "frmStatus" or "frmStatus2": its object name and its trace tags.
    explicit StatusForm(const QString& name, QWidget* parent = nullptr);
    ~StatusForm() override;

    void setStatus(const QString& strStatus) override;
    void displayStatus(qint16 nAnimation) override;
    void hideStatus() override;
    StatusProgressBar& progressBar() override;

    // The caption routine that the language switch calls by the window's name.
    Q_INVOKABLE void frmStatus_Auto_Init() { autoInit(); }
    Q_INVOKABLE void frmStatus2_Auto_Init() { autoInit(); }
    void autoInit();

    QProgressBar* progressBarWidget() const { return progressBar_; }
    AnimationView* animation() const { return animationSync_; }
    QLabel* statusLabel() const { return lblStatus_; }

public Q_SLOTS:
    // Esc does not take the window away from the step that shows it.
    void reject() override {}

private:
    class Progress;

    // Shows the window and paints it before returning.
    void showPainted();
    // Lets the windows repaint when the last time is long enough ago.
    void keepPainted();

    QGroupBox* frameStatus_;
    QLabel* lblStatus_;
    AnimationView* animationSync_;
    QProgressBar* progressBar_;
    Progress* progress_;
    bool placed_ = false;
    QElapsedTimer sinceEvents_;  // since the event loop last ran for a shown window
    qint64 nextEventsMs_ = 0;    // how long after that it runs again
};

// The default instances, created at their first use.
StatusForm& frmStatus();
StatusForm& frmStatus2();
// Whether the default instance has been created (the language switch redoes loaded windows only).
bool frmStatusLoaded();
bool frmStatus2Loaded();
void frmStatus_Auto_Init();
void frmStatus2_Auto_Init();

// Tests: delete both default instances, so the next use loads them afresh.
void releaseStatusWindows();

} // namespace mvx
