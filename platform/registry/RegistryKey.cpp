/*
 * Keeps a tree of keys in which each key stores its children and values in vectors, in the order
 * they were added, and finds them through hashes from folded name to vector position. Entries are
 * only appended or overwritten in place here, so a stored position stays right. The path methods
 * walk one component at a time through child() or ensureChild().
 */
#include "platform/registry/RegistryKey.h"

namespace platform {

QString foldName(const QString& name)
{
    return name.toCaseFolded();
}

static bool isStorableText(const QString& text)
{
    // An unpaired surrogate has no UTF-8 form, so such a name could not be read back from the file
    // as it was.
    return QStringView(text).isValidUtf16() && !text.contains(QChar('\n')) && !text.contains(QChar('\r'));
}

bool isStorableValueName(const QString& name)
{
    return isStorableText(name);
}

bool isStorableKeyName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QChar('\\')) && isStorableText(name);
}

std::optional<QStringList> splitKeyPath(const QString& path)
{
    QString trimmed = path;
    // "A\B\" becomes {"A", "B"} and a lone "\" becomes the root. Only one separator is dropped, so
    // "A\B\\" still ends in an empty component and is refused below.
    if (trimmed.endsWith(QChar('\\')))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return QStringList();
    QStringList parts = trimmed.split(QChar('\\'));
    for (const QString& part : parts) {
        if (!isStorableKeyName(part))
            return std::nullopt;
    }
    return parts;
}

const RegistryKey* RegistryKey::child(const QString& name) const
{
    const auto it = childIndex_.constFind(foldName(name));
    return it == childIndex_.constEnd() ? nullptr : &children_[*it];
}

RegistryKey* RegistryKey::child(const QString& name)
{
    const auto it = childIndex_.constFind(foldName(name));
    return it == childIndex_.constEnd() ? nullptr : &children_[*it];
}

RegistryKey& RegistryKey::ensureChild(const QString& name, bool* existed)
{
    const QString folded = foldName(name);
    const auto it = childIndex_.constFind(folded);
    if (existed)
        *existed = it != childIndex_.constEnd();
    if (it != childIndex_.constEnd())
        return children_[*it];
    // size() is the position the new child is about to take, so the index entry has to be made
    // before the append. The returned reference lasts only until another child is added to this
    // key, which may move the vector.
    childIndex_.insert(folded, children_.size());
    children_.emplace_back(name);
    return children_.back();
}

const RegistryKey* RegistryKey::find(const QStringList& path) const
{
    const RegistryKey* key = this;
    for (const QString& part : path) {
        key = key->child(part);
        if (!key)
            return nullptr;
    }
    return key;
}

RegistryKey* RegistryKey::find(const QStringList& path)
{
    return const_cast<RegistryKey*>(std::as_const(*this).find(path));
}

RegistryKey& RegistryKey::ensurePath(const QStringList& path, bool* existed)
{
    RegistryKey* key = this;
    // An empty path leaves this true and returns the key itself.
    bool all = true;
    for (const QString& part : path) {
        bool found = false;
        key = &key->ensureChild(part, &found);
        all = all && found;
    }
    if (existed)
        *existed = all;
    return *key;
}

const RegistryValue* RegistryKey::value(const QString& name) const
{
    const auto it = valueIndex_.constFind(foldName(name));
    return it == valueIndex_.constEnd() ? nullptr : &values_[*it].second;
}

void RegistryKey::setValue(const QString& name, const RegistryValue& value)
{
    const QString folded = foldName(name);
    const auto it = valueIndex_.constFind(folded);
    if (it != valueIndex_.constEnd()) {
        values_[*it].second = value;
        return;
    }
    valueIndex_.insert(folded, values_.size());
    values_.emplace_back(name, value);
}

bool RegistryKey::operator==(const RegistryKey& other) const
{
    // Spelling and order count here, unlike in lookups. The indexes follow from the vectors and
    // need no comparison.
    return name_ == other.name_ && values_ == other.values_ && children_ == other.children_;
}

} // namespace platform
