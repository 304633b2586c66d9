#pragma once
// The about box: Movarex's version, and a menu of the language libraries found beside the program
// that switches every loaded window to the chosen language at once. Its one instance is loaded at
// the first showing and only ever hidden, so its menu is built once per run.
#include <QDialog>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace mvx {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    // Builds and loads the box (Form_Load).
    explicit frmAbout(QWidget* parent = nullptr);
    ~frmAbout() override;

    // The localised captions; the language switch calls it by name.
    Q_INVOKABLE void frmAbout_Auto_Init();

    QMenu* languageMenu() const { return mnuSelectLanguage_; }
    // The entries of the language menu, in their order.
    QList<QAction*> languageItems() const { return mnuLanguageList_; }
    // The language switch to the language of entry index.
    void mnuLanguageList_Click(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void buildLanguageMenu();
    QAction* languageItem(int index);
    void lblChangeLanguage_Click();
    void cmdOK_Click();

    QLabel* lblVersionTitle1_ = nullptr;
    QLabel* lblVersion_ = nullptr;
    QLabel* lblChangeLanguage_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QMenu* mnuSelectLanguage_ = nullptr;
    QList<QAction*> mnuLanguageList_;
};

// The run's about box, loaded at its first use (parent only matters then).
frmAbout& aboutBox(QWidget* parent = nullptr);
// nullptr while it has not been loaded.
frmAbout* loadedAboutBox();
// Tests: deletes the box, so the next use loads it afresh.
void releaseAboutBox();

// Shows the run's about box modally; returns when it is hidden.
void showAboutBox(QWidget* parent = nullptr);

} // namespace mvx
