#pragma once
// The server database: the one shared connection, its opening and schema probe, and the move of a
// subscriber onto a new directory account.
#include "platform/database/DbConnection.h"
#include "server/subdata/classSubData.h"

#include <QString>

namespace mvx {

class MoveDatabase;

// The one connection of the run, created at its first use and never released. The temporary table
// "#NonSubscribers" lives on it, so every reader of that table uses it.
platform::DbConnection& gConn();

// Opens cn on the server database of the data source. False when it was open already (it is then
// left as it is) or when the open failed (logged).
bool openOndrelDB(platform::DbConnection& cn, const QString& strDataSource);

// True when the database has the newer schema (read subscribers through the views): its
// GlobalSubscriber has no DtmfAccessId column.
bool determineViewsSupport(platform::DbConnection& cn);

// Moves the source subscriber onto the target mail user: an optional Inbox merge first (fMergeMessages),
// then its Subscriber row and its call handler's alias ("ch_" and the new alias), both in one
// transaction on gConn. False, with nothing changed, when an id or the new alias is empty, when the
// source subscriber is bound to another directory id than its record holds (moved since it was read),
// when a Subscriber row (the source's own included) already holds the target's directory id, when the merge
// files cannot be written, when the user stops after a failed merge, or when a database step fails.
// The move decides from the rows it reads in its transaction (locked until it commits), never from
// the drivers' counts of changed rows.
bool moveSubscriberData(const classSubData& objSub, const classSubData& objNonSub);
// The same on the given database instead of gConn.
bool moveSubscriberData(const classSubData& objSub, const classSubData& objNonSub, MoveDatabase& db);

// The Subscriber rows (SubscriberObjectID, Alias) bound to the directory id bound to its one
// placeholder, the ids compared without regard to letter case. Inside a transaction on SQL Server the
// rows, and the gap where such a row would go, stay locked until it ends, so no other connection can
// bind a subscriber to that id meanwhile; outside one it is a plain read.
QString subscribersHoldingDirectoryIdQuery(const platform::SqlDialect& dialect);

// LocationObjectId of the primary (undeletable) location; empty when none can be read.
QString getPrimaryLocationObjectId();

} // namespace mvx
