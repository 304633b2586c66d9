#pragma once
// Removal of a moved subscriber's old directory object through the server's directory-service
// component: strip the object of its subscriber properties, or delete it.
#include <QString>

namespace mvx {

// Strips (fDelete false) or deletes (fDelete true) the directory object with that directory id,
// through "TlDSAD.TlDSAD.1" on Exchange 2000/2003, else "TlDSEx55.TlDSEx55.1". Refused, with an
// error line, when the id is empty or a subscriber of the server database is bound to that object
// (such as the one just moved onto it), or when that cannot be checked. Failures are logged; the
// callers go on either way. True when the component did the removal.
bool removeSubscriber(const QString& strDirectoryID, bool fDelete);

} // namespace mvx
