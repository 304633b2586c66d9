/*
 * Keeps directory objects in a map keyed by lower-case DN and answers binds, SID searches,
 * descriptor reads and caller or account queries from it. A bind resolves its path to a DN and
 * returns an entry that holds that DN and looks the object up again when used. Values put on an
 * entry wait there until SetInfo moves them into the map, where reads through other entries then
 * see them. Failures are driven by public fields that a test sets before the call, and by objects
 * or attributes it leaves out.
 */
#include "FakeDirectory.h"

#include "rightscheck/adsi/Adsi.h"

#include "platform/directory/AdsPath.h"

namespace vesktest {

using vesk::HRESULT;

namespace {

// Refers to its object by DN, not by pointer, so a change a test makes after the bind shows in the
// next read.
class FakeEntry final : public vesk::BoundEntry {
public:
    FakeEntry(FakeDirectory& directory, QString dn, QString path)
        : directory_(directory), dn_(std::move(dn)), path_(std::move(path))
    {
    }

    QString DistinguishedName() const override { return dn_; }
    QString Path() const override { return path_; }

    HRESULT Get(const QString& attribute, QList<QByteArray>& values) override
    {
        // Pending values win over stored ones, so a caller reads back its own Put before SetInfo
        // has run.
        const QString key = attribute.toLower();
        if (pending_.contains(key)) {
            values = pending_.value(key);
            return vesk::S_OK;
        }
        FakeObject* object = directory_.find(dn_);
        if (!object)
            return vesk::hresult(0x80072030u);
        // The DN comes from the entry itself, so objects need no stored copy of it. The root entry
        // has an empty DN and falls through to its stored attributes.
        if (key == QLatin1String("distinguishedname") && !dn_.isEmpty()) {
            values = {dn_.toUtf8()};
            return vesk::S_OK;
        }
        // A missing key gives an empty list, so an attribute set to {} reads exactly like one that
        // was never set. Tests use this to take an attribute away.
        values = object->attributes.value(key);
        return values.isEmpty() ? vesk::E_ADS_PROPERTY_NOT_FOUND : vesk::S_OK;
    }

    void Put(const QString& attribute, const QList<QByteArray>& values) override { pending_[attribute.toLower()] = values; }

    HRESULT SetInfo() override
    {
        // Leaves before anything is recorded or stored: the pending values stay and
        // descriptorWrites does not grow.
        if (directory_.failWrites != vesk::S_OK)
            return directory_.failWrites;
        FakeObject* object = directory_.find(dn_);
        if (!object)
            return vesk::hresult(0x80072030u);
        for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) {
            if (it.key() == QLatin1String("ntsecuritydescriptor")) {
                // Records the bytes as the caller sent them, before the merge below, so a test can
                // tell a write from its effect.
                directory_.descriptorWrites.append({dn_, it.value().value(0)});
                // Only the DACL is written: owner and group stay as the directory had them.
                auto written = platform::SecurityDescriptor::parse(it.value().value(0));
                auto stored = platform::SecurityDescriptor::parse(object->attributes.value(it.key()).value(0));
                // If either side does not parse, the stored bytes stay as they are, yet the write
                // is recorded and the call still succeeds.
                if (written && stored) {
                    stored->dacl = written->dacl;
                    // Takes the one DaclPresent bit from the written descriptor and the other
                    // control bits from the stored one, so a write can also turn the bit off.
                    stored->control = (stored->control & ~platform::SdControl::DaclPresent) |
                                      (written->control & platform::SdControl::DaclPresent);
                    object->attributes[it.key()] = {stored->toCompactBytes()};
                }
            } else {
                object->attributes[it.key()] = it.value();
            }
        }
        pending_.clear();
        return vesk::S_OK;
    }

    std::unique_ptr<vesk::BoundEntry> Clone() const override
    {
        // The copy starts without the values still pending here and reads what the directory
        // holds.
        return std::make_unique<FakeEntry>(directory_, dn_, path_);
    }

private:
    FakeDirectory& directory_;
    QString dn_;
    QString path_;
    QMap<QString, QList<QByteArray>> pending_;
};

// Only the filter Vesk sends: "(objectSid=\XX\XX...)".
std::optional<QByteArray> sidOfFilter(const QString& filter)
{
    const QString prefix = QStringLiteral("(objectSid=");
    if (!filter.startsWith(prefix) || !filter.endsWith(u')'))
        return std::nullopt;
    const QString value = filter.mid(prefix.size(), filter.size() - prefix.size() - 1);
    QByteArray bytes;
    // One byte takes three characters, a backslash and two hex digits: "\01\02" has six characters
    // and gives the bytes 1 and 2.
    if (value.size() % 3 != 0)
        return std::nullopt;
    for (qsizetype i = 0; i < value.size(); i += 3) {
        if (value.at(i) != u'\\')
            return std::nullopt;
        bool ok = false;
        bytes.append(char(value.mid(i + 1, 2).toInt(&ok, 16)));
        if (!ok)
            return std::nullopt;
    }
    return bytes;
}

} // namespace

FakeDirectory::FakeDirectory()
{
    // The root entry exists from the start, so setText(QString(), ...) works without an add()
    // before it.
    add(QString(), {});
}

FakeObject& FakeDirectory::add(const QString& dn, const QStringList& objectClasses, const platform::Guid& guid)
{
    // Adding a DN again, in whatever case, reuses the object and its attributes; just the DN's
    // spelling, and the classes and GUID if given, are replaced.
    FakeObject& object = objects_[dn.toLower()];
    object.dn = dn;
    QList<QByteArray> classes;
    for (const QString& c : objectClasses)
        classes << c.toUtf8();
    if (!classes.isEmpty())
        object.attributes[QStringLiteral("objectclass")] = classes;
    if (!guid.isNull())
        object.attributes[QStringLiteral("objectguid")] = {guid.toByteArray()};
    return object;
}

FakeObject* FakeDirectory::find(const QString& dn)
{
    auto it = objects_.find(dn.toLower());
    return it == objects_.end() ? nullptr : &it.value();
}

void FakeDirectory::set(const QString& dn, const QString& attribute, const QList<QByteArray>& values)
{
    // The object must have been added before, since the result of find() is used unchecked. The
    // same holds for setText() and setDescriptor(), which end here.
    find(dn)->attributes[attribute.toLower()] = values;
}

void FakeDirectory::setText(const QString& dn, const QString& attribute, const QString& value)
{
    set(dn, attribute, {value.toUtf8()});
}

void FakeDirectory::setDescriptor(const QString& dn, const platform::SecurityDescriptor& descriptor)
{
    set(dn, QStringLiteral("nTSecurityDescriptor"), {descriptor.toBytes()});
}

platform::SecurityDescriptor FakeDirectory::descriptor(const QString& dn)
{
    return *platform::SecurityDescriptor::parse(find(dn)->attributes.value(QStringLiteral("ntsecuritydescriptor")).value(0));
}

HRESULT FakeDirectory::Bind(const QString& path, std::unique_ptr<vesk::BoundEntry>& entry)
{
    // Counted before the path is parsed, so failed binds count too.
    ++binds;
    const std::optional<platform::AdsPath> parsed = platform::AdsPath::parse(path);
    if (!parsed)
        return vesk::E_ADS_BAD_PATHNAME;
    QString dn;
    if (parsed->isRootDse()) {
        dn = QString();
    } else if (parsed->isGuidBinding()) {
        const std::optional<platform::Guid> guid = platform::guidFromByteOrderHex(parsed->guid());
        const FakeObject* match = nullptr;
        // GUIDs are compared as stored bytes over the whole map. Hex text that gives no GUID
        // matches nothing and ends as an unknown object.
        for (const FakeObject& o : objects_) {
            if (guid && o.attributes.value(QStringLiteral("objectguid")).value(0) == guid->toByteArray())
                match = &o;
        }
        if (!match)
            return vesk::hresult(0x80072030u);
        dn = match->dn;
    } else {
        dn = parsed->dn();
        // An empty DN is refused here, so the root entry is reached by a root DSE path alone.
        if (dn.isEmpty() || !find(dn))
            return vesk::hresult(0x80072030u);
    }
    entry = std::make_unique<FakeEntry>(*this, dn, path);
    return vesk::S_OK;
}

HRESULT FakeDirectory::Search(const QString& basePath, const QString& filter, const QStringList& attributes,
                              QList<platform::DirectoryEntry>& rows)
{
    ++searches;
    const std::optional<platform::AdsPath> base = platform::AdsPath::parse(basePath);
    if (!base || !find(base->dn()))
        return vesk::hresult(0x80072030u);
    const std::optional<QByteArray> sid = sidOfFilter(filter);
    if (!sid)
        return vesk::hresult(0x8007203Eu);
    rows.clear();
    for (const FakeObject& o : objects_) {
        // A suffix match takes in the base object itself and what lies below it at whatever depth.
        if (!o.dn.endsWith(base->dn(), Qt::CaseInsensitive))
            continue;
        if (o.attributes.value(QStringLiteral("objectsid")).value(0) != *sid)
            continue;
        platform::DirectoryEntry row(o.dn, platform::AdsPath::ldap(o.dn));
        for (const QString& a : attributes) {
            // Values are stored under the name as the caller spelled it. An attribute the object
            // lacks is left out of the row instead of being added empty.
            if (a.compare(QLatin1String("distinguishedName"), Qt::CaseInsensitive) == 0)
                row.setValues(a, {o.dn.toUtf8()});
            else if (o.attributes.contains(a.toLower()))
                row.setValues(a, o.attributes.value(a.toLower()));
        }
        rows << row;
    }
    return vesk::S_OK;
}

HRESULT FakeDirectory::ReadSecurityDescriptor(const QString& dn, QByteArray& descriptor)
{
    const FakeObject* object = find(dn);
    if (!object)
        return vesk::hresult(0x80072030u);
    // The output is overwritten even on failure: an object without a descriptor gives empty bytes
    // and an error code.
    descriptor = object->attributes.value(QStringLiteral("ntsecuritydescriptor")).value(0);
    return descriptor.isEmpty() ? vesk::hresult(0x80070005u) : vesk::S_OK;
}

HRESULT FakeDirectory::CallerIdentity(QByteArray& userSid, QList<QByteArray>& groupSids)
{
    if (!callerKnown)
        return vesk::hresult(0x8007203Au);
    userSid = callerSid.toBytes();
    groupSids.clear();
    for (const platform::Sid& g : callerGroups)
        groupSids << g.toBytes();
    return vesk::S_OK;
}

HRESULT FakeDirectory::DomainControllerName(QString& name)
{
    name = domainControllerName;
    return name.isEmpty() ? vesk::E_FAIL : vesk::S_OK;
}

HRESULT FakeDirectory::ReachDomainController(const QString&)
{
    return domainControllerAnswers ? vesk::S_OK : vesk::hresult(0x8007203Au);
}

HRESULT FakeDirectory::AccountName(const QByteArray& sid, QString& name)
{
    // A SID that does not parse and one without a name give the same code, and neither touches the
    // output.
    const std::optional<platform::Sid> parsed = platform::Sid::fromBytes(sid);
    if (!parsed || !accountNames.contains(parsed->toString()))
        return vesk::hresult(0x80072030u);
    name = accountNames.value(parsed->toString());
    return vesk::S_OK;
}

} // namespace vesktest
