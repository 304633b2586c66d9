/*
 * Runs a picker with two modes: a plain list of servers, or a list of domains with a container
 * tree that is read one level at a time as nodes are opened. Each choice of a server or node goes
 * at once into shared variables such as strServer and strNodeTag; the values from before are kept
 * aside, Cancel puts them back and OK drops them. While a read runs, a counter marks the picker
 * busy: clicks and expansions are refused, and a close is put off until the read ends. Set-up
 * comes first, since it fixes the mode and fills the lists.
 */
#include "windows/picker/DomainServerPickerLogic.h"

#include "platform/com/ComError.h"
#include "server/state/ServerState.h"
#include "support/common/AppError.h"
#include "support/localize/modLocalize.h"
#include "support/log/ErrorLimit.h"
#include "support/log/Log.h"
#include "windows/picker/results/PickerResults.h"

namespace mvx {

namespace {

const QString kModule = QStringLiteral("dlgDomainServerPicker");

QString formTag(const char* procedure)
{
    return QLatin1Char('[') + kModule + QLatin1Char(']') + QLatin1String(procedure);
}

// What a list control answers when an entry that it lacks is selected.
constexpr qint32 kInvalidPropertyValue = 380;
const QString kInvalidPropertyValueText = QStringLiteral("Invalid property value");
// A value that cannot be walked or read as a text.
constexpr qint32 kTypeMismatch = 13;
const QString kTypeMismatchText = QStringLiteral("Type mismatch");

// Twips of the dialog's outer height in each mode.
constexpr int kExchange55Height = 1395;
constexpr int kActiveDirectoryHeight = 4230;

struct Failure {
    qint32 number;
    QString description;
};

// Runs one statement and hands back its failure, if any, so the caller can log it and go on.
template <class F>
std::optional<Failure> attempt(F&& statement)
{
    // The two error classes with a number of their own are caught first, so that number reaches
    // the log; other standard exceptions get the general Fail code.
    try {
        statement();
        return std::nullopt;
    } catch (const AppError& e) {
        return Failure{e.number(), e.description()};
    } catch (const platform::ComError& e) {
        return Failure{e.code(), e.description()};
    } catch (const std::exception& e) {
        return Failure{platform::comcode::Fail, QString::fromLocal8Bit(e.what())};
    }
}

// Logs each failure of a procedure that has no error limit.
void logFailure(const ProcScope& scope, const std::optional<Failure>& failure)
{
    if (failure)
        scope.logError(failure->number, failure->description);
}

// Counts a failure, if any, under the call's error limit; false when the limit was passed.
bool countFailure(ErrorLimit& errors, const std::optional<Failure>& failure, int line)
{
    // Without a failure the limit is not touched and the answer is true, so a caller can wrap a
    // step directly and go on while it gets true.
    return !failure || errors.add(failure->number, failure->description, line);
}

void logRefused(const QString& tag)
{
    gLog().log(QStringLiteral("Ignored while the directory is being read."), lvlWarning, tag);
}

} // namespace

// Marks a list fill; when the outermost one ends, a close that came in meanwhile is carried out.
class DomainServerPickerLogic::Busy {
public:
    // The marks nest: Initialize raises the counter to 1, domainClick to 2 and expandTreeviewNode
    // to 3, and each destructor takes one off, on early returns too. Copying is ruled out because
    // a copy would count down without having counted up.
    explicit Busy(DomainServerPickerLogic& logic) : logic_(logic) { ++logic_.busy_; }
    ~Busy() { logic_.leaveBusy(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    DomainServerPickerLogic& logic_;
};

DomainServerPickerLogic::DomainServerPickerLogic(std::shared_ptr<PickerServices> services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
}

DomainServerPickerLogic::~DomainServerPickerLogic() = default;

void DomainServerPickerLogic::leaveBusy()
{
    // The count must drop first, since CancelButton_Click refuses while busy. The pending mark is
    // cleared before the call, so one close request leads to one Cancel.
    --busy_;
    if (busy_ == 0 && closePending_) {
        closePending_ = false;
        CancelButton_Click();
    }
}

// An id is a position in nodes_. The pointer leads into that list, so do not keep it across
// addNode or clearNodes, which can move or drop the entries.
const PickerNode* DomainServerPickerLogic::node(int id) const
{
    if (id < 0 || id >= nodes_.size() || nodes_.at(id).id < 0)
        return nullptr;
    return &nodes_.at(id);
}

int DomainServerPickerLogic::findNode(const QString& text, int parent) const
{
    // An unknown parent gives an empty list and so -1. The conditional yields a temporary list,
    // which the const reference keeps alive to the end of the function.
    const QList<int>& ids = parent < 0 ? roots_ : (node(parent) ? node(parent)->children : QList<int>{});
    for (int id : ids) {
        if (nodes_.at(id).text == text)
            return id;
    }
    return -1;
}

// The parent must be negative or the id of a present node, because it is used as an index without
// a check. The node is stored and linked before the signal, so a receiver can already look it up.
int DomainServerPickerLogic::addNode(int parent, const QString& text, const QString& tag, int image,
                                     int expandedImage)
{
    PickerNode n;
    n.id = int(nodes_.size());
    n.parent = parent;
    n.text = text;
    n.tag = tag;
    n.image = image;
    n.expandedImage = expandedImage;
    nodes_.append(n);
    if (parent < 0)
        roots_.append(n.id);
    else
        nodes_[parent].children.append(n.id);
    Q_EMIT nodeAdded(n.id);
    return n.id;
}

void DomainServerPickerLogic::removeNode(int id)
{
    if (!node(id))
        return;
    // A copy is walked because each recursive call takes its node out of the original list.
    const QList<int> children = nodes_.at(id).children;
    for (int child : children)
        removeNode(child);
    const int parent = nodes_.at(id).parent;
    if (parent < 0)
        roots_.removeAll(id);
    else
        nodes_[parent].children.removeAll(id);
    if (selected_ == id)
        selected_ = -1;
    Q_EMIT nodeRemoved(id);
    // The slot is marked last, so receivers of nodeRemoved can still look the node up. The entry
    // itself stays: erasing it would shift the ids of all later nodes.
    nodes_[id].id = -1;
}

// Ids start again at 0 afterwards, so an id kept from before may then name a different node.
void DomainServerPickerLogic::clearNodes()
{
    nodes_.clear();
    roots_.clear();
    selected_ = -1;
    Q_EMIT treeCleared();
}

void DomainServerPickerLogic::setServers(const QStringList& servers, int index)
{
    servers_ = servers;
    serverIndex_ = index;
    // Index -1 selects nothing, and value() then gives an empty text, so the shared text is
    // emptied as well.
    strComboServerText = serverText();
    Q_EMIT serversChanged();
}

// Only the first call of a choice stores anything. A second Initialize before OK or Cancel
// therefore keeps the original source and not a half-made choice.
void DomainServerPickerLogic::rememberSource()
{
    if (!before_)
        before_ = std::make_unique<Source>(Source{strServer, strComboServerText, strNodeTag});
}

void DomainServerPickerLogic::restoreSource()
{
    if (!before_)
        return;
    strServer = before_->server;
    strComboServerText = before_->serverListText;
    strNodeTag = before_->nodeTag;
    // The list follows the restored text when it still holds it: with servers A and B, B selected
    // and A restored, the index goes from 1 to 0. A text that is not in the list leaves the index
    // alone.
    const int index = servers_.indexOf(strComboServerText);
    if (index >= 0 && index != serverIndex_) {
        serverIndex_ = index;
        Q_EMIT serversChanged();
    }
    // The selection must not offer a node other than the source now in force.
    if (node(selected_) && node(selected_)->tag != strNodeTag) {
        selected_ = -1;
        updateOKButton();
    }
}

void DomainServerPickerLogic::Form_Load()
{
    ProcScope scope(formTag("Form_Load"));
    Initialize();
    // Needed after Initialize because the server mode, and a domain read that ends early, never
    // work out the OK state themselves.
    updateOKButton();
}

void DomainServerPickerLogic::Initialize()
{
    ProcScope scope(formTag("Initialize"));
    if (busy()) {
        logRefused(scope.tag());
        return;
    }
    Busy busy(*this);
    ErrorLimit errors(scope);
    // Must come before the lists are filled: enumerateServers starts by emptying
    // strComboServerText, which would otherwise be lost to Cancel.
    rememberSource();

    Q_EMIT applyFontsAndCaptions();
    activeDirectory_ = fExchange2000;
    caption_ = myLoadResString(activeDirectory_ ? 1097 : 1044);
    heightTwips_ = activeDirectory_ ? kActiveDirectoryHeight : kExchange55Height;

    // The dialog is disabled and the wait pointer announced before the first directory call.
    enabled_ = false;
    services_->showStatus(caption_ + QStringLiteral("      ") + myLoadResString(1000));
    waitCursor_ = true;
    Q_EMIT stateChanged();

    // Undoes the status text, the disabling and the pointer. Each return below has to call it
    // first, or the dialog would stay disabled.
    auto endSetUp = [this] {
        services_->hideStatus();
        enabled_ = true;
        waitCursor_ = false;
        Q_EMIT stateChanged();
    };

    if (!activeDirectory_) {
        enumerateServers();
    } else {
        // A failure within the limit is counted and set-up goes on to the next query; one that
        // passes the limit ends set-up here.
        if (!countFailure(errors, attempt([this] { services_->openADConnection(); }), 4)) {
            endSetUp();
            return;
        }
        DomainList found;
        if (!countFailure(errors, attempt([&] { found = services_->getDomainList(); }), 4)) {
            endSetUp();
            return;
        }
        dictDomains_ = found;
        domains_ = dictDomains_.keys();
        domainIndex_ = -1;
        Q_EMIT domainsChanged();
        if (domains_.isEmpty()) {
            // Nothing to select: the tree keeps what it had.
            if (!countFailure(errors, Failure{kInvalidPropertyValue, kInvalidPropertyValueText}, 4)) {
                endSetUp();
                return;
            }
        } else {
            // The first domain is chosen without the user. domainClick is called directly because
            // comboDomainList_Click would refuse while this set-up is busy.
            domainIndex_ = 0;
            Q_EMIT domainsChanged();
            domainClick();
        }
    }
    endSetUp();
}

void DomainServerPickerLogic::enumerateServers()
{
    ProcScope scope(formTag("enumerateServers"));
    // The old list goes first, so a failed read leaves an empty list and not servers from an
    // earlier one.
    setServers({}, -1);
    logFailure(scope, attempt([this] { services_->setConnectorDomainName(domainText()); }));

    platform::ComValue names;
    const std::optional<Failure> failed = attempt([&] { names = services_->enumerateExistingServers(); });
    logFailure(scope, failed);
    QStringList found;
    if (!failed) {
        if (!names.isArray()) {
            scope.logError(kTypeMismatch, kTypeMismatchText);
        } else {
            for (const platform::ComValue& name : names.elements()) {
                const std::optional<QString> text = name.toText();
                // An entry without a text is logged and left out, and the rest of the array is
                // still read.
                if (!text) {
                    scope.logError(kTypeMismatch, kTypeMismatchText);
                    continue;
                }
                found << *text;
                gLog().log(myLoadResString(1045) + *text, lvlInfo, QStringLiteral("enumerateServers"));
            }
        }
    }
    setServers(found, -1);
    // The first server found is selected at once, which also sets strServer. With an empty list
    // strServer keeps its earlier value.
    if (servers_.isEmpty())
        scope.logError(kInvalidPropertyValue, kInvalidPropertyValueText);
    else
        serverClick(0);
}

void DomainServerPickerLogic::comboServer_Click(int index)
{
    if (busy()) {
        logRefused(formTag("comboServer_Click"));
        // Nothing has changed here, but the signal lets a dialog that has already moved its
        // selection return to serverIndex_.
        Q_EMIT serversChanged();
        return;
    }
    serverClick(index);
}

void DomainServerPickerLogic::serverClick(int index)
{
    ProcScope scope(formTag("comboServer_Click"));
    if (index < 0 || index >= servers_.size()) {
        scope.logError(kInvalidPropertyValue, kInvalidPropertyValueText);
        return;
    }
    serverIndex_ = index;
    strComboServerText = serverText();
    strServer = strComboServerText;
    Q_EMIT serversChanged();
}

void DomainServerPickerLogic::comboDomainList_Click(int index)
{
    if (busy()) {
        logRefused(formTag("comboDomainList_Click"));
        Q_EMIT domainsChanged();
        return;
    }
    if (index < 0 || index >= domains_.size()) {
        ProcScope scope(formTag("comboDomainList_Click"));
        scope.logError(kInvalidPropertyValue, kInvalidPropertyValueText);
        return;
    }
    domainIndex_ = index;
    Q_EMIT domainsChanged();
    domainClick();
}

void DomainServerPickerLogic::domainClick()
{
    ProcScope scope(formTag("comboDomainList_Click"));
    // For a user's click this is the outermost mark, so it keeps other events out while the tree
    // is rebuilt; during set-up it only nests.
    Busy busy(*this);
    gLog().log(QStringLiteral("Selected Domain = ") + domainText(), lvlInfo, QStringLiteral("comboDomainList_Click"));
    initADTreeview();
    updateOKButton();
}

void DomainServerPickerLogic::initADTreeview()
{
    ProcScope scope(QStringLiteral("initADTreeview"));
    clearNodes();
    const QString namingContext = QStringLiteral("GC://") + dictDomains_.item(domainText());
    scope.log(QStringLiteral("Naming Context = ") + namingContext);
    const int root = addNode(-1, domainText(), namingContext, kFolderClosedImage, kFolderClosedImage);
    // Without this child expandTreeviewNode would take the root for one already read and return at
    // once.
    addNode(root, QString(), QLatin1String(kPlaceholderTag), kFolderClosedImage, 0);
    nodes_[root].expanded = true;
    Q_EMIT nodeExpandedChanged(root, true);
    // Called directly, since treeviewAD_Expand would refuse under the busy mark held by
    // domainClick.
    expandEvent(root);
}

void DomainServerPickerLogic::treeviewAD_Expand(int nodeId)
{
    if (busy()) {
        logRefused(QStringLiteral("treeviewAD_Expand"));
        // Sends the stored state back, so that a view which has already opened the node can close
        // it again.
        if (node(nodeId))
            Q_EMIT nodeExpandedChanged(nodeId, node(nodeId)->expanded);
        return;
    }
    expandEvent(nodeId);
}

void DomainServerPickerLogic::expandEvent(int nodeId)
{
    ProcScope scope(QStringLiteral("treeviewAD_Expand"));
    if (!node(nodeId))
        return;
    // Set before the read, because expandTreeviewNode turns it back to false when no containers
    // are found.
    nodes_[nodeId].expanded = true;
    expandTreeviewNode(nodeId);
}

// Allowed even during a read, as it changes one flag only. The children stay, so opening the node
// again needs no directory call.
void DomainServerPickerLogic::treeviewAD_Collapse(int nodeId)
{
    if (node(nodeId))
        nodes_[nodeId].expanded = false;
}

void DomainServerPickerLogic::expandTreeviewNode(int nodeId)
{
    ProcScope scope(QStringLiteral("expandTreeviewNode"));
    const PickerNode* n = node(nodeId);
    if (!n)
        return;
    scope.log(QStringLiteral("Node = ") + n->text);
    // Read once: only a node that still has its placeholder is read.
    if (n->children.isEmpty() || !nodes_.at(n->children.first()).isPlaceholder())
        return;
    Busy busy(*this);
    // The path is copied before the tree changes: n points into nodes_, and the appends below can
    // move its entries.
    const QString context = n->tag;
    removeNode(n->children.first());

    platform::Recordset rs;
    logFailure(scope, attempt([&] { rs = services_->getContainers(context); }));
    // A node without containers is closed again. Its placeholder is already gone, so opening it
    // later does not query the directory.
    if (rs.recordCount() < 1) {
        nodes_[nodeId].expanded = false;
        Q_EMIT nodeExpandedChanged(nodeId, false);
        return;
    }
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        BoundContainer bound;
        const QString path = rs.value(QStringLiteral("AdsPath")).toString();
        const std::optional<Failure> failed = attempt([&] { bound = services_->bindContainer(path); });
        if (failed) {
            // A row that cannot be bound gets no node: nothing of another row is reused for it.
            logFailure(scope, failed);
            continue;
        }
        // The tag is the container's own path, which becomes the context of the query when this
        // child is opened.
        const int child = addNode(nodeId, bound.name, bound.adsPath, kFolderClosedImage, kFolderClosedImage);
        // Lets the child be opened without asking yet whether it holds anything. Three containers
        // thus add six nodes, three real ones and a placeholder under each.
        addNode(child, QString(), QLatin1String(kPlaceholderTag), kFolderClosedImage, 0);
    }
}

void DomainServerPickerLogic::treeviewAD_NodeClick(int nodeId)
{
    ProcScope scope(QStringLiteral("treeviewAD_NodeClick"));
    if (busy()) {
        logRefused(scope.tag());
        Q_EMIT stateChanged();
        return;
    }
    const PickerNode* n = node(nodeId);
    // A placeholder cannot be chosen, so its marker tag never reaches strNodeTag as if it were a
    // path.
    if (!n || n->isPlaceholder())
        return;
    selected_ = nodeId;
    strNodeTag = n->tag;
    updateOKButton();
}

// The server mode always allows OK. The domain mode needs a domain and a selected node that still
// exists: after clearNodes selected_ is -1, node() gives nullptr and OK goes off.
void DomainServerPickerLogic::updateOKButton()
{
    okEnabled_ = !activeDirectory_ || (!domainText().isEmpty() && node(selected_) != nullptr);
    Q_EMIT stateChanged();
}

bool DomainServerPickerLogic::OKButton_Click()
{
    if (busy()) {
        logRefused(formTag("OKButton_Click"));
        return false;
    }
    if (!okEnabled_)
        return false;
    fPickerCancelled = false;
    // The choice is already in the shared variables, so accepting only drops the saved source. The
    // next Initialize then remembers the accepted one.
    before_.reset();
    Q_EMIT hideRequested(true);
    return true;
}

bool DomainServerPickerLogic::CancelButton_Click()
{
    if (busy()) {
        logRefused(formTag("CancelButton_Click"));
        return false;
    }
    fPickerCancelled = true;
    // The source is put back before the window is asked to hide, so receivers of hideRequested
    // already see the earlier values.
    restoreSource();
    before_.reset();
    Q_EMIT hideRequested(false);
    return true;
}

bool DomainServerPickerLogic::closeBox()
{
    if (busy()) {
        // Only noted here; leaveBusy carries out the Cancel once the outermost read has ended.
        closePending_ = true;
        return false;
    }
    return CancelButton_Click();
}

} // namespace mvx
