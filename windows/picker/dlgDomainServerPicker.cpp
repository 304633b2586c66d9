/*
 * Turns user events into calls on the logic object and redraws the widgets from the signals it
 * sends back. Tree items are tied to logic nodes by an integer id, kept in the item for events and
 * in a hash for updates. While widgets are redrawn, syncing_ mutes the event handlers, so an
 * update does not come back as a user action. One dialog is kept between showings: the first loads
 * it, later ones set it up again, and a modal loop then runs until the dialog is hidden.
 */
#include "windows/picker/dlgDomainServerPicker.h"

#include "support/common/Twips.h"
#include "support/localize/modLocalize.h"
#include "support/dialogs/ControlPlacement.h"
#include "support/dialogs/IgnoredKeys.h"
#include "windows/picker/DomainServerPickerLogic.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

namespace mvx {

namespace {

constexpr int kClientWidth = 7800;
// The layout's outer heights include a title bar and frame of this height.
constexpr int kFrameHeight = 375;

// Turns null by itself when the dialog is deleted, for instance together with its parent, so the
// next showing creates a new one instead of using a dangling pointer.
QPointer<dlgDomainServerPicker> g_picker;

} // namespace

// The controls must exist before the connects, which take their pointers. The logic is not
// initialised here: Form_Load does that later, when its signals already have receivers.
dlgDomainServerPicker::dlgDomainServerPicker(QWidget* parent, std::shared_ptr<PickerServices> services)
    : QDialog(parent), logic_(std::make_unique<DomainServerPickerLogic>(services ? services : defaultPickerServices()))
{
    setObjectName(QStringLiteral("dlgDomainServerPicker"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    buildControls();

    DomainServerPickerLogic* l = logic_.get();
    connect(l, &DomainServerPickerLogic::applyFontsAndCaptions, this, [this] {
        setFontsForForm(this);
        dlgDomainServerPicker_Auto_Init();
    });
    connect(l, &DomainServerPickerLogic::stateChanged, this, &dlgDomainServerPicker::syncState);
    connect(l, &DomainServerPickerLogic::serversChanged, this, &dlgDomainServerPicker::syncServers);
    connect(l, &DomainServerPickerLogic::domainsChanged, this, &dlgDomainServerPicker::syncDomains);
    connect(l, &DomainServerPickerLogic::treeCleared, this, &dlgDomainServerPicker::clearTree);
    connect(l, &DomainServerPickerLogic::nodeAdded, this, &dlgDomainServerPicker::addNodeItem);
    connect(l, &DomainServerPickerLogic::nodeRemoved, this, &dlgDomainServerPicker::removeNodeItem);
    connect(l, &DomainServerPickerLogic::nodeExpandedChanged, this, &dlgDomainServerPicker::setNodeExpanded);
    connect(l, &DomainServerPickerLogic::hideRequested, this, &dlgDomainServerPicker::finish);

    connect(comboServer_, &QComboBox::activated, this, [this](int index) {
        if (!syncing_)
            logic_->comboServer_Click(index);
    });
    // Picking the domain that is already current is dropped here, whereas the server list above
    // passes on a repeated pick too.
    connect(comboDomainList_, &QComboBox::activated, this, [this](int index) {
        if (!syncing_ && index != logic_->domainIndex())
            logic_->comboDomainList_Click(index);
    });
    // The node is looked up again after the logic has handled the expansion, since the item must
    // end in the state the logic holds. If n->expanded is false by then, the item folds up again;
    // if the node is gone, nothing is drawn.
    connect(treeviewAD_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (syncing_)
            return;
        const int id = nodeIdOf(item);
        logic_->treeviewAD_Expand(id);
        if (const PickerNode* n = logic_->node(id))
            setNodeExpanded(id, n->expanded);
    });
    connect(treeviewAD_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (!syncing_)
            logic_->treeviewAD_Collapse(nodeIdOf(item));
    });
    // Clearing the selection also raises this signal, so only a single selected item counts as a
    // click on a node.
    connect(treeviewAD_, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (syncing_)
            return;
        const QList<QTreeWidgetItem*> selected = treeviewAD_->selectedItems();
        if (selected.size() == 1)
            logic_->treeviewAD_NodeClick(nodeIdOf(selected.first()));
    });
    // Covers a click on an item that is already highlighted, which raises no selection change. The
    // id comparison keeps an ordinary click from reaching the logic twice once the selection
    // handler has made that node the selected one.
    connect(treeviewAD_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const int id = nodeIdOf(item);
        if (!syncing_ && id != logic_->selectedNode())
            logic_->treeviewAD_NodeClick(id);
    });
    connect(OKButton_, &QPushButton::clicked, this, [this] { logic_->OKButton_Click(); });
    connect(CancelButton_, &QPushButton::clicked, this, [this] { logic_->CancelButton_Click(); });
}

dlgDomainServerPicker::~dlgDomainServerPicker() = default;

void dlgDomainServerPicker::buildControls()
{
    frmExchange55_ = placeControl<QFrame>(this, "frmExchange55", twipsRect(120, 60, 6195, 975));
    frmExchange55_->setFrameShape(QFrame::NoFrame);
    lblServer_ = placeControl<QLabel>(frmExchange55_, "lblServer", twipsRect(120, 120, 1455, 255));
    comboServer_ = placeControl<QComboBox>(frmExchange55_, "comboServer", twipsRect(1680, 60, 4335, 315));

    frmActiveDirectory_ = placeControl<QFrame>(this, "frmActiveDirectory", twipsRect(120, 0, 6195, 3795));
    frmActiveDirectory_->setFrameShape(QFrame::NoFrame);
    lblDomain_ = placeControl<QLabel>(frmActiveDirectory_, "lblDomain", twipsRect(120, 120, 1455, 255));
    comboDomainList_ = placeControl<QComboBox>(frmActiveDirectory_, "comboDomainList", twipsRect(1680, 60, 4275, 315));
    lblContainer_ = placeControl<QLabel>(frmActiveDirectory_, "lblContainer", twipsRect(120, 480, 1455, 255));
    treeviewAD_ = placeControl<QTreeWidget>(frmActiveDirectory_, "treeviewAD", twipsRect(1680, 420, 4275, 3315));
    treeviewAD_->setHeaderHidden(true);
    treeviewAD_->setColumnCount(1);
    treeviewAD_->setSelectionMode(QAbstractItemView::SingleSelection);
    treeviewAD_->setIconSize(QSize(16, 16));

    // imagelistTree: keyDomain, keyFolderClosed, keyFolderOpen, keyFolderOpenWait.
    QStyle* s = style();
    // The order matters: nodes refer to these icons by numbers starting at 1, so image 1 is the
    // first entry here and image 3 the open folder.
    const QList<QIcon> images = {s->standardIcon(QStyle::SP_DriveNetIcon), s->standardIcon(QStyle::SP_DirClosedIcon),
                                 s->standardIcon(QStyle::SP_DirOpenIcon), s->standardIcon(QStyle::SP_DirLinkIcon)};
    imagelistTree_ = images;

    OKButton_ = placeControl<QPushButton>(this, "OKButton", twipsRect(6480, 60, 1215, 375));
    OKButton_->setEnabled(false);
    CancelButton_ = placeControl<QPushButton>(this, "CancelButton", twipsRect(6480, 540, 1215, 375));
    // Neither button answers Enter.
    neverDefault({OKButton_, CancelButton_});

    setTabOrder(comboServer_, CancelButton_);
    setTabOrder(CancelButton_, OKButton_);
    setTabOrder(OKButton_, comboDomainList_);
    setTabOrder(comboDomainList_, treeviewAD_);

    setFixedSize(px(kClientWidth), px(1395 - kFrameHeight));
}

void dlgDomainServerPicker::Form_Load()
{
    logic_->Form_Load();
}

void dlgDomainServerPicker::Initialize()
{
    logic_->Initialize();
}

void dlgDomainServerPicker::dlgDomainServerPicker_Auto_Init()
{
    OKButton_->setText(myLoadResString(1037));
    CancelButton_->setText(myLoadResString(1017));
    lblServer_->setText(myLoadResString(1045));
    lblDomain_->setText(myLoadResString(1025));
    lblContainer_->setText(myLoadResString(1096));
}

// Until the logic reports a height above zero, the frames, title and size stay as they are. After
// that the mode decides which frame shows, and the fixed height follows the logic: 1395 twips
// outside gives 1395 - 375 = 1020 twips inside.
void dlgDomainServerPicker::syncState()
{
    const DomainServerPickerLogic& l = *logic_;
    if (l.heightTwips() > 0) {
        const bool ad = l.activeDirectoryMode();
        frmExchange55_->setVisible(!ad);
        comboDomainList_->setVisible(ad);
        frmActiveDirectory_->setVisible(ad);
        setWindowTitle(l.caption());
        setFixedSize(px(kClientWidth), px(l.heightTwips() - kFrameHeight));
    }
    setEnabled(l.dialogEnabled());
    if (l.waitCursor())
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
    OKButton_->setEnabled(l.okEnabled());

    // The tree shows the logic's selection, never one of its own.
    syncing_ = true;
    // An id without an item yields nullptr, which clears the highlight. An item already selected
    // is left alone, so the tree's current item is not set again needlessly.
    QTreeWidgetItem* selected = items_.value(l.selectedNode());
    if (!selected)
        treeviewAD_->clearSelection();
    else if (!selected->isSelected())
        treeviewAD_->setCurrentItem(selected);
    syncing_ = false;
}

// The list is rebuilt in full and the index set last, because clear() drops the current one. An
// index of -1 leaves nothing selected.
void dlgDomainServerPicker::syncServers()
{
    syncing_ = true;
    comboServer_->clear();
    comboServer_->addItems(logic_->servers());
    comboServer_->setCurrentIndex(logic_->serverIndex());
    syncing_ = false;
}

void dlgDomainServerPicker::syncDomains()
{
    syncing_ = true;
    comboDomainList_->clear();
    comboDomainList_->addItems(logic_->domains());
    comboDomainList_->setCurrentIndex(logic_->domainIndex());
    syncing_ = false;
}

// Clearing the widget deletes its items, so the hash must be emptied along with it or later
// lookups would return dangling pointers.
void dlgDomainServerPicker::clearTree()
{
    syncing_ = true;
    treeviewAD_->clear();
    items_.clear();
    syncing_ = false;
}

// A parent has to be added before its children: a node whose parent id is not in the hash lands at
// the top level. An id unknown to the logic adds nothing.
void dlgDomainServerPicker::addNodeItem(int id)
{
    const PickerNode* n = logic_->node(id);
    if (!n)
        return;
    syncing_ = true;
    QTreeWidgetItem* parent = items_.value(n->parent);
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(treeviewAD_);
    item->setText(0, n->text);
    item->setData(0, Qt::UserRole, id);
    item->setData(0, Qt::UserRole + 1, n->tag);
    // An image number of 0 looks up index -1, for which value() returns an empty icon instead of
    // failing.
    item->setIcon(0, imagelistTree_.value(n->image - 1));
    items_.insert(id, item);
    syncing_ = false;
}

void dlgDomainServerPicker::removeNodeItem(int id)
{
    syncing_ = true;
    // take() removes the hash entry before the item dies. For an unknown id it returns nullptr,
    // and deleting that does nothing.
    delete items_.take(id);
    syncing_ = false;
}

// Picks the icon along with the state. With image 2 and expandedImage 3, an open node takes index
// 2, the open folder, and a folded one index 1, the closed folder; without an expandedImage both
// states use image. syncing_ is a plain flag, not a counter, so calling this inside another
// guarded block would end that block's protection early.
void dlgDomainServerPicker::setNodeExpanded(int id, bool expanded)
{
    QTreeWidgetItem* item = items_.value(id);
    const PickerNode* n = logic_->node(id);
    if (!item || !n)
        return;
    syncing_ = true;
    item->setExpanded(expanded);
    const int image = expanded && n->expandedImage > 0 ? n->expandedImage : n->image;
    item->setIcon(0, imagelistTree_.value(image - 1));
    syncing_ = false;
}

int dlgDomainServerPicker::nodeIdOf(QTreeWidgetItem* item) const
{
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

QTreeWidgetItem* dlgDomainServerPicker::nodeItem(int id) const
{
    return items_.value(id);
}

// Ends the exec() loop in showMailUserSourcePicker. The result code is not used there; the
// caller's answer comes from fPickerCancelled.
void dlgDomainServerPicker::finish(bool accepted)
{
    done(accepted ? QDialog::Accepted : QDialog::Rejected);
}

// Does not call QDialog::accept, so the dialog stays open unless the logic answers with
// hideRequested.
void dlgDomainServerPicker::accept()
{
    logic_->OKButton_Click();
}

void dlgDomainServerPicker::reject()
{
    // A hidden dialog has nothing to cancel, so the logic is not told and the last choice stands.
    if (isVisible())
        logic_->closeBox();
}

void dlgDomainServerPicker::closeEvent(QCloseEvent* event)
{
    // The close box is Cancel; while a list is read the close waits for it.
    if (!isVisible() || logic_->closeBox())
        event->accept();
    else
        event->ignore();
}

// The base class would press a default button on Enter and reject on Escape, so these keys must
// not reach it.
void dlgDomainServerPicker::keyPressEvent(QKeyEvent* event)
{
    // Neither Enter nor Escape chooses or cancels.
    if (!ignoreKeys(event, {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}))
        QDialog::keyPressEvent(event);
}

dlgDomainServerPicker* loadedDomainServerPicker()
{
    return g_picker;
}

void releaseDomainServerPicker()
{
    delete g_picker;
}

// The parent counts only when the dialog is created; later calls keep the first one.
bool showMailUserSourcePicker(QWidget* parent)
{
    if (!g_picker) {
        g_picker = new dlgDomainServerPicker(parent);
        g_picker->Form_Load();
    } else {
        g_picker->Initialize();
    }
    g_picker->exec();
    return !fPickerCancelled;
}

} // namespace mvx
