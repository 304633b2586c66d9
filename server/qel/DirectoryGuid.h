#pragma once
// The GUID text of a directory object bound by its path (kept apart from the database code).
#include <QString>
#include <QtGlobal>

namespace mvx {

struct BoundGuid {
    qint32 code = 0;  // negative when the object could not be bound or has no GUID
    QString description;
    QString guid;     // 32 hex digits in byte order
};

BoundGuid guidOfObject(const QString& adsPath);

} // namespace mvx
