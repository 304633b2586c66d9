#pragma once
// Stand-ins for the server's two directory-service objects, working on the LDAP directory: the
// object is the one whose objectGUID the directory id names; stripping removes its brantelDwelo*
// attributes and leaves the rest; deleting removes the object when nothing lies below it.
#include "servercomponents/dsobjects/DSObject.h"

#include "platform/com/ComponentRegistry.h"

namespace platform {
class Directory;
}

namespace mvx {

class DirectoryDSObject : public IDSObject {
public:
    enum class Kind { ActiveDirectory, Exchange55 };

    // directory: nullptr works on the directory in force (platform::directory()) at each call.
    explicit DirectoryDSObject(Kind kind, platform::Directory* directory = nullptr);

    void Remove(qint16 nKind, const platform::ComValue& vDirectoryId, platform::ComValue& vTags,
                platform::ComValue& vValues) override;

    Kind kind() const { return kind_; }

private:
    Kind kind_;
    platform::Directory* directory_;
};

// Registers both under their ProgIDs.
void registerDirectoryServiceObjects(platform::ComponentRegistry& registry = platform::componentRegistry());

} // namespace mvx
