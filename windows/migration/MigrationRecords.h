#pragma once
// The two records of a migration, read from a grid row by column key: the subscriber that moves
// (source) and the mail user that takes it over (target). The main window's grids and the CSV grid
// name the same fields by different keys; a field without a key is left empty.
#include "server/subdata/classSubData.h"

#include <QString>
#include <functional>
#include <optional>

namespace mvx {

// The column keys of the record's fields in one grid.
struct RecordKeys {
    QString directoryId;
    QString objectId;
    QString displayName;
    QString firstName;
    QString lastName;
    QString extension;
    QString callHandlerObjectId;
    QString alias;
    QString subscriberType;
    QString mailboxDN;
    QString mailServer;
};

// The main window: gridSubscribers and gridNonSubscribers.
const RecordKeys& mainSubscriberKeys();
const RecordKeys& mainNonSubscriberKeys();
// The CSV window: the "Ondrel ..." and the "Mail ..." side of a row of myGrid.
const RecordKeys& csvSubscriberKeys();
const RecordKeys& csvNonSubscriberKeys();

// The text of the row's cell in the column of that key; nullopt when no column has the key.
using CellReader = std::function<std::optional<QString>(const QString& key)>;

// Error numbers a record fill raises (as AppError).
inline constexpr qint32 kErrSubscriptOutOfRange = 9;
inline constexpr qint32 kErrTypeMismatch = 13;

// A new record from the row. Raises AppError when a key names no column or the type cell holds no
// whole number, so no record is ever half filled.
classSubData readRecord(const RecordKeys& keys, const CellReader& cell);

// The subscriber type of a cell's text (the numeric code). Raises AppError for anything else.
qint32 subscriberTypeFromText(const QString& text);

} // namespace mvx
