/*
 * Holds one directory object as a local cache and a queue of staged changes. bind parses the path
 * and fills the cache through getInfo; get answers from the cache and turns to the server for
 * names not asked before. putEx changes the cache and the queue together, so reads show a change
 * before setInfo sends the queue in one modify. asked_ ties the two sides together, telling an
 * attribute known to be absent from one not yet read. The Directory is held by plain pointer and
 * must outlive the object.
 */
#include "platform/directory/DirectoryObject.h"

#include "platform/directory/DirectoryText.h"

namespace platform {

namespace {

const QString kSecurityDescriptor = QStringLiteral("nTSecurityDescriptor");
// The SACL is left out because Active Directory shows it only to accounts with an extra privilege.
constexpr int kReadSdFlags = sdflags::Owner | sdflags::Group | sdflags::Dacl;

bool isSecurityDescriptor(const QString& attribute)
{
    return attribute.compare(kSecurityDescriptor, Qt::CaseInsensitive) == 0;
}

} // namespace

DirectoryResult<DirectoryObject> DirectoryObject::bind(Directory& directory, const QString& path)
{
    const std::optional<AdsPath> parsed = AdsPath::parse(path);
    if (!parsed)
        return DirectoryStatus::failure(dircode::BadPathname, path);
    DirectoryObject object;
    object.directory_ = &directory;
    object.path_ = *parsed;
    object.pathText_ = path;
    if (DirectoryStatus s = object.getInfo(); !s)
        return s;
    return object;
}

// The reads all pass through here, and the caller has checked directory_ first. A failed read
// leaves the cache and asked_ as they were.
DirectoryStatus DirectoryObject::load(const QStringList& attributes, int sdFlags)
{
    DirectoryResult<DirectoryEntry> entry = directory_->readObject(pathText_, attributes, sdFlags);
    if (!entry)
        return entry.status;
    // Names are marked even when the answer lacks them; otherwise get would go back to the server
    // at each call for an attribute the object does not have.
    for (const QString& a : attributes)
        asked_.insert(a.toLower());
    // The first answer fixes the DN, which turns an object bound by <GUID=...> into one with an
    // ordinary DN path. Later loads find the DN set and only merge their values, since a new entry
    // here would lose what was cached.
    if (cache_.distinguishedName().isEmpty() && !entry.value.distinguishedName().isEmpty())
        cache_ = DirectoryEntry(entry.value.distinguishedName(), path_.isRootDse() ? path_ : path_.withDn(entry.value.distinguishedName()));
    for (const DirectoryAttribute& a : entry.value.attributes()) {
        // The descriptor comes only through its own read, with the parts that read asks for.
        if (sdFlags < 0 && isSecurityDescriptor(a.name))
            continue;
        // Replaces rather than adds, so loading an attribute twice does not double its values.
        cache_.setValues(a.name, a.values);
    }
    return DirectoryStatus::success();
}

DirectoryStatus DirectoryObject::getInfo()
{
    if (!directory_)
        return DirectoryStatus::failure(dircode::Fail, QStringLiteral("not bound"));
    // Cleared before the read, so when it fails the object has an empty cache and nothing staged.
    // The empty DN is also what makes load build the entry anew.
    pending_.clear();
    cache_ = DirectoryEntry();
    asked_.clear();
    if (DirectoryStatus s = load({QStringLiteral("*")}, -1); !s)
        return s;
    asked_.insert(QStringLiteral("*"));
    return DirectoryStatus::success();
}

DirectoryStatus DirectoryObject::getInfoEx(const QStringList& attributes)
{
    if (!directory_)
        return DirectoryStatus::failure(dircode::Fail, QStringLiteral("not bound"));
    QStringList plain;
    bool descriptor = false;
    for (const QString& a : attributes) {
        if (isSecurityDescriptor(a))
            descriptor = true;
        else
            plain << a;
    }
    // With only nTSecurityDescriptor asked for, plain is empty and this read is skipped, as an
    // empty attribute list in a search means all attributes.
    if (!plain.isEmpty()) {
        if (DirectoryStatus s = load(plain, -1); !s)
            return s;
    }
    if (descriptor)
        return load({kSecurityDescriptor}, kReadSdFlags);
    return DirectoryStatus::success();
}

DirectoryResult<QList<QByteArray>> DirectoryObject::get(const QString& attribute)
{
    if (!directory_)
        return DirectoryStatus::failure(dircode::Fail, QStringLiteral("not bound"));
    // The "*" read at bind does not mark single names as asked, because constructed attributes
    // such as tokenGroups come only when named. A name missing from the cache therefore costs one
    // read of its own, after which its absence is taken as known.
    if (!cache_.has(attribute) && !asked_.contains(attribute.toLower())) {
        if (DirectoryStatus s = getInfoEx({attribute}); !s)
            return s;
    }
    if (!cache_.has(attribute))
        return DirectoryStatus::failure(dircode::PropertyNotFound, attribute);
    return cache_.values(attribute);
}

DirectoryResult<QString> DirectoryObject::getString(const QString& attribute)
{
    DirectoryResult<QList<QByteArray>> values = get(attribute);
    if (!values)
        return values.status;
    // get succeeds only with at least one value, so first() has something to take.
    return QString::fromUtf8(values.value.first());
}

DirectoryResult<QByteArray> DirectoryObject::securityDescriptor()
{
    DirectoryResult<QList<QByteArray>> values = get(kSecurityDescriptor);
    if (!values)
        return values.status;
    return values.value.first();
}

QString DirectoryObject::name() const
{
    return path_.isRootDse() ? QString() : firstRdn(cache_.distinguishedName());
}

QString DirectoryObject::parent() const
{
    if (path_.isRootDse())
        return {};
    return path_.withDn(parentDn(cache_.distinguishedName())).toString();
}

void DirectoryObject::put(const QString& attribute, const QList<QByteArray>& values)
{
    putEx(PutOp::Update, attribute, values);
}

void DirectoryObject::put(const QString& attribute, const QString& value)
{
    putEx(PutOp::Update, attribute, {value.toUtf8()});
}

void DirectoryObject::putEx(PutOp op, const QString& attribute, const QList<QByteArray>& values)
{
    LdapModification change;
    change.attribute = attribute;
    switch (op) {
    case PutOp::Clear:
        // In LDAP a replace without values removes the attribute and is no error when it is
        // already absent, whereas a delete would fail then.
        change.op = LdapModification::Op::Replace;
        cache_.remove(attribute);
        break;
    case PutOp::Update:
        change.op = LdapModification::Op::Replace;
        change.values = values;
        cache_.setValues(attribute, values);
        break;
    case PutOp::Append:
        change.op = LdapModification::Op::Add;
        change.values = values;
        cache_.addValues(attribute, values);
        break;
    case PutOp::Delete: {
        change.op = LdapModification::Op::Delete;
        change.values = values;
        // With a, b and c cached, deleting b leaves a and c. If nothing is left, the empty list
        // makes get report PropertyNotFound.
        QList<QByteArray> kept = cache_.values(attribute);
        for (const QByteArray& v : values)
            kept.removeAll(v);
        cache_.setValues(attribute, kept);
        break;
    }
    }
    // Without this mark, get after a Clear would find nothing cached, read the server and bring
    // back the old value while the change is still staged.
    asked_.insert(attribute.toLower());
    // The queue keeps the order of the calls, which counts in LDAP: a put of "x" followed by an
    // Append of "y" leaves both values.
    pending_ << change;
}

QString DirectoryObject::writePath() const
{
    // Writes name the object by DN, also when it was bound by GUID, on the server it was read from.
    return path_.withDn(cache_.distinguishedName()).toString();
}

DirectoryStatus DirectoryObject::setInfo()
{
    if (!directory_)
        return DirectoryStatus::failure(dircode::Fail, QStringLiteral("not bound"));
    if (pending_.isEmpty())
        return DirectoryStatus::success();
    if (path_.isRootDse())
        return DirectoryStatus::failure(dircode::NotSupported, QStringLiteral("the root entry cannot be changed"));
    QList<LdapControl> controls;
    // The control applies to the whole modify, so one is enough however many descriptor changes
    // are staged. It keeps the server from touching the owner, group and SACL.
    for (const LdapModification& m : pending_) {
        if (isSecurityDescriptor(m.attribute)) {
            controls << sdFlagsControl(sdflags::Dacl);
            break;
        }
    }
    DirectoryStatus s = directory_->modify(writePath(), pending_, controls);
    // After a failure the changes stay staged, so setInfo can be called again or getInfo can drop
    // them.
    if (s)
        pending_.clear();
    return s;
}

DirectoryStatus DirectoryObject::deleteObject(bool subtree)
{
    if (!directory_)
        return DirectoryStatus::failure(dircode::Fail, QStringLiteral("not bound"));
    if (path_.isRootDse())
        return DirectoryStatus::failure(dircode::NotSupported, QStringLiteral("the root entry cannot be deleted"));
    // Only the object on the server is deleted; the cache and the staged changes here stay as they
    // are.
    return directory_->deleteObject(writePath(), subtree);
}

} // namespace platform
