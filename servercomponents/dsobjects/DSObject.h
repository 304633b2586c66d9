#pragma once
// The voice-mail server's directory-service objects as the program calls them: Remove either strips
// an object of the server's subscriber properties or deletes the object.
#include "platform/com/ComValue.h"

#include <QtGlobal>

namespace mvx {

// For Active Directory (Exchange 2000/2003) and for Exchange 5.5.
inline constexpr char kDSADProgId[] = "TlDSAD.TlDSAD.1";
inline constexpr char kDSEx55ProgId[] = "TlDSEx55.TlDSEx55.1";

// The property tag whose Boolean True in a Remove asks for the object's deletion.
inline constexpr qint32 kDeleteObjectTag = 0x619A000B;
// The kind of object a Remove names: a subscriber's directory object.
inline constexpr qint16 kRemoveSubscriberObject = 1;

class IDSObject : public virtual platform::ComObject {
public:
    // nKind: kRemoveSubscriberObject. vDirectoryId: the object's directory id as text. vTags, vValues:
    // both Empty to strip the subscriber properties, or one-element arrays holding kDeleteObjectTag
    // (32-bit) and True to delete the object. Raises ComError when the removal fails; the object is
    // then as it was.
    virtual void Remove(qint16 nKind, const platform::ComValue& vDirectoryId, platform::ComValue& vTags,
                        platform::ComValue& vValues) = 0;
};

} // namespace mvx
