#pragma once
// The server database side of the tests, kept out of the files that include the directory layer
// (the two platform layers are not included together).
#include "server/subdata/classSubData.h"

#include <QString>

namespace synctest {

// A new SQLite database file with the schema of the newer generation and the two locations.
void createTestDatabase(const QString& file, const QString& primaryLocation, const QString& otherLocation);

struct TestSubscriber {
    QString objectId, directoryId, alias, firstName, lastName, callHandlerId, extension, locationId;
    int type = 1;
};
void addTestSubscriber(const QString& file, const TestSubscriber& s);

// Names the file as the data source's in the registry store and opens gConn on it.
bool openServerDatabase(const QString& dataSource, const QString& file);
void closeServerDatabase();

bool moveSubscriber(const mvx::classSubData& objSub, const mvx::classSubData& objNonSub);

} // namespace synctest
