#pragma once
// The rules of the mail-user source picker, without widgets: what the lists and the container tree
// hold, what is enabled, when the directory is read and what the results become. The dialog mirrors
// this state and forwards the user's actions; tests drive it through fakes of PickerServices.
#include "platform/com/ComValue.h"
#include "platform/recordset/Recordset.h"
#include "server/adqueries/ADSI.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace mvx {

class ProcScope;

// One organizational unit or container bound by its path.
struct BoundContainer {
    QString name;     // as the directory names it (its first RDN, "OU=Sales")
    QString adsPath;  // the path it was bound by
};

// What the picker reads and shows outside itself. Members raise AppError or platform::ComError.
class PickerServices {
public:
    virtual ~PickerServices() = default;
    // The directory connector (Exchange 5.5 mode): its DomainName, then its server names.
    virtual void setConnectorDomainName(const QString& name) = 0;
    virtual platform::ComValue enumerateExistingServers() = 0;
    // The Active Directory queries.
    virtual void openADConnection() = 0;
    virtual DomainList getDomainList() = 0;
    virtual platform::Recordset getContainers(const QString& contextPath) = 0;
    virtual BoundContainer bindContainer(const QString& adsPath) = 0;
    // The status window shown while the lists are read.
    virtual void showStatus(const QString& text) = 0;
    virtual void hideStatus() = 0;
};

// The run's services: the connector objQel, the module ADSI, the directory and frmStatus; or the
// ones a test put in place.
std::shared_ptr<PickerServices> defaultPickerServices();
// Tests: the services a picker loaded from now on takes; nullptr puts the run's back.
void setDefaultPickerServices(std::shared_ptr<PickerServices> services);

// A node of the container tree.
struct PickerNode {
    int id = -1;
    int parent = -1;  // -1 for a root
    QString text;
    QString tag;
    int image = 0;
    int expandedImage = 0;  // 0: none
    QList<int> children;
    bool expanded = false;
    bool isPlaceholder() const { return tag == QLatin1String("dummy"); }
};

class DomainServerPickerLogic : public QObject {
    Q_OBJECT
public:
    // Image numbers of imagelistTree (1-based): keyDomain, keyFolderClosed, keyFolderOpen, keyFolderOpenWait.
    static constexpr int kFolderClosedImage = 2;
    static constexpr char kPlaceholderTag[] = "dummy";

    explicit DomainServerPickerLogic(std::shared_ptr<PickerServices> services, QObject* parent = nullptr);
    ~DomainServerPickerLogic() override;

    // Window events and commands, as the dialog forwards them.
    void Form_Load();
    void Initialize();
    void comboServer_Click(int index);
    void comboDomainList_Click(int index);
    void treeviewAD_Expand(int nodeId);
    void treeviewAD_Collapse(int nodeId);
    void treeviewAD_NodeClick(int nodeId);
    // False when refused because a list is being read.
    bool OKButton_Click();
    bool CancelButton_Click();
    // The window's close box: Cancel. While a list is being read the close waits until it is read;
    // false then (the window stays open for now).
    bool closeBox();
    void updateOKButton();

    // State the dialog shows.
    bool activeDirectoryMode() const { return activeDirectory_; }
    QString caption() const { return caption_; }
    int heightTwips() const { return heightTwips_; }  // the dialog's outer height
    bool dialogEnabled() const { return enabled_; }
    bool waitCursor() const { return waitCursor_; }
    bool okEnabled() const { return okEnabled_; }
    bool busy() const { return busy_ > 0; }
    const QStringList& servers() const { return servers_; }
    int serverIndex() const { return serverIndex_; }
    QString serverText() const { return servers_.value(serverIndex_); }
    const QStringList& domains() const { return domains_; }
    int domainIndex() const { return domainIndex_; }
    QString domainText() const { return domains_.value(domainIndex_); }
    const DomainList& dictDomains() const { return dictDomains_; }

    // The tree: roots in order, nodes by id (nullptr for an unknown id).
    const QList<int>& rootNodes() const { return roots_; }
    const PickerNode* node(int id) const;
    int selectedNode() const { return selected_; }
    // The first node of the tree with this text and parent (-1: among the roots); -1 when none.
    int findNode(const QString& text, int parent = -1) const;

Q_SIGNALS:
    // Fonts and captions are to be applied (first step of each set-up).
    void applyFontsAndCaptions();
    // Mode, caption, height, enabled state, pointer or OK button changed.
    void stateChanged();
    void serversChanged();
    void domainsChanged();
    void treeCleared();
    void nodeAdded(int id);
    void nodeRemoved(int id);
    void nodeExpandedChanged(int id, bool expanded);
    // The dialog is to hide itself: accepted after OK, not after Cancel.
    void hideRequested(bool accepted);

private:
    class Busy;
    void enumerateServers();
    // The handlers as the set-up itself runs them, past the refusal while a list is read.
    void serverClick(int index);
    void domainClick();
    void expandEvent(int nodeId);
    void initADTreeview();
    void expandTreeviewNode(int nodeId);
    int addNode(int parent, const QString& text, const QString& tag, int image, int expandedImage);
    void removeNode(int id);
    void clearNodes();
    void setServers(const QStringList& servers, int index);
    void rememberSource();
    void restoreSource();
    void leaveBusy();

    std::shared_ptr<PickerServices> services_;
    bool activeDirectory_ = false;
    QString caption_;
    int heightTwips_ = 0;
    bool enabled_ = true;
    bool waitCursor_ = false;
    bool okEnabled_ = false;
    int busy_ = 0;
    bool closePending_ = false;

    QStringList servers_;
    int serverIndex_ = -1;
    QStringList domains_;
    int domainIndex_ = -1;
    DomainList dictDomains_;

    QList<PickerNode> nodes_;  // by id; removed nodes keep their slot with id -1
    QList<int> roots_;
    int selected_ = -1;

    // The source as it stood when this choice began; Cancel puts it back.
    struct Source {
        QString server;
        QString serverListText;
        QString nodeTag;
    };
    std::unique_ptr<Source> before_;
};

} // namespace mvx
