#pragma once
// Sample contents of a server database, the same for every run with the same options: subscribers
// of the five listed types (1, 2, 5, 7, 8), and beside them rows the subscriber list must leave out
// (the built-in "EAdmin", other subscriber types, a subscriber without extension, a row that is no
// real subscriber), subscribers of other servers in the global list, system call handlers with and
// without extensions, a primary and a delivery location, and mailbox stores (one of them unused).
#include "servercomponents/serverdb/ServerSchema.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace platform {
class DbConnection;
}

namespace mvx {

class ServerDbWriter;

struct SampleOptions {
    int subscribers = 30;  // rows the subscriber list shows
    // Directory ids of existing directory objects, by subscriber type: the n-th listed subscriber of
    // a type is bound to the n-th id of its type; the others get made-up ids.
    QHash<int, QStringList> boundDirectoryIds;
};

struct SampleSummary {
    QString primaryLocationId;
    // What the subscriber list shows, in its order (by alias, ignoring case).
    QStringList listedAliases;
    // This server's rows the subscriber list leaves out.
    QStringList unlistedAliases;
    // Aliases only in the global subscriber list; "TwinRemote" is there twice.
    QStringList remoteAliases;
    // Directory ids of the stores that subscribers use, in store order, and of the store none uses.
    QStringList usedStoreDirectoryIds;
    QString unusedStoreDirectoryId;
};

// Names of the rows every sample holds.
inline constexpr char kBuiltInAlias[] = "EAdmin";
inline constexpr char kNoExtensionAlias[] = "NoExtension";
inline constexpr char kNotSubscriberAlias[] = "NotASubscriber";
inline constexpr char kTwinRemoteAlias[] = "TwinRemote";

// A stable object id for a name: "{8-4-4-4-12}" hex digits.
QString sampleObjectId(const QString& name);
// A stable directory id for a name: 32 hex digits, the form the directory layer gives a GUID.
QString sampleDirectoryId(const QString& name);

SampleSummary writeSample(ServerDbWriter& writer, const SampleOptions& options);

// A new SQLite database file with the schema and the sample, written in one transaction. Refuses a
// file that exists; leaves no file behind when it fails. Throws platform::DbError.
SampleSummary createServerDatabase(const QString& file, SchemaGeneration generation, const SampleOptions& options);

} // namespace mvx
