#pragma once
// The modal mail-user source picker: an Exchange 5.5 server, or an Active Directory domain and a
// node of its container tree. The widgets only mirror DomainServerPickerLogic, which holds the rules.
#include "windows/picker/results/PickerResults.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace mvx {

class DomainServerPickerLogic;
class PickerServices;

class dlgDomainServerPicker : public QDialog {
    Q_OBJECT
public:
    // services: nullptr takes the run's connector, directory queries and status window.
    explicit dlgDomainServerPicker(QWidget* parent = nullptr, std::shared_ptr<PickerServices> services = {});
    ~dlgDomainServerPicker() override;

    // The dialog's load: sets it up (Initialize) and then the OK button.
    void Form_Load();
    // Sets the dialog up for a new choice; may be called while it is hidden.
    void Initialize();

    DomainServerPickerLogic& logic() { return *logic_; }
    // The tree item that shows a node of the logic; nullptr for none.
    QTreeWidgetItem* nodeItem(int id) const;

public Q_SLOTS:
    // Localised captions of the buttons and labels; the language switch calls it by name.
    void dlgDomainServerPicker_Auto_Init();
    // Whatever closes the dialog goes through the same rules as its buttons: accept is OK,
    // reject is the close box (Cancel, or later while a list is being read).
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void syncState();
    void syncServers();
    void syncDomains();
    void clearTree();
    void addNodeItem(int id);
    void removeNodeItem(int id);
    void setNodeExpanded(int id, bool expanded);
    void finish(bool accepted);
    int nodeIdOf(QTreeWidgetItem* item) const;

    std::unique_ptr<DomainServerPickerLogic> logic_;
    QFrame* frmExchange55_ = nullptr;
    QLabel* lblServer_ = nullptr;
    QComboBox* comboServer_ = nullptr;
    QFrame* frmActiveDirectory_ = nullptr;
    QLabel* lblDomain_ = nullptr;
    QComboBox* comboDomainList_ = nullptr;
    QLabel* lblContainer_ = nullptr;
    QTreeWidget* treeviewAD_ = nullptr;
    QPushButton* OKButton_ = nullptr;
    QPushButton* CancelButton_ = nullptr;
    QList<QIcon> imagelistTree_;
    QHash<int, QTreeWidgetItem*> items_;
    bool syncing_ = false;
};

// The run's picker, created (and loaded) on first use; nullptr before that.
dlgDomainServerPicker* loadedDomainServerPicker();

// Tests: deletes the run's picker, so the next showing loads a new one.
void releaseDomainServerPicker();

// Shows the picker modally and returns when it is hidden. The first call loads it (which sets it up);
// every later call sets it up afresh from the directory first. Afterwards fPickerCancelled tells
// whether the choice was cancelled; a cancelled choice leaves the source chosen before. Returns
// !fPickerCancelled.
bool showMailUserSourcePicker(QWidget* parent = nullptr);

} // namespace mvx
