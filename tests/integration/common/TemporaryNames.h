#pragma once
// Names for what a test adds to the shared test domain, and tests for what the seed holds. The
// integration tests run as parallel processes on one domain, so a name a test makes carries its
// process id and a count of that process: no test that runs at the same time makes it too.
#include <QString>

namespace platform {
class Directory;
}

namespace mvxtest {

// "mvxtmp-<purpose>-<pid>-<n>": the name of a container a test adds below the domain root.
QString temporaryName(const QString& purpose);
// True for the value of a name made by temporaryName(), in this process or another.
bool isTemporaryName(const QString& name);
// True for a DN below the domain root whose top RDN (the one right below baseDn) has a temporary
// name: an object of some test, which that test may remove at any time.
bool isInTemporaryContainer(const QString& dn, const QString& baseDn);

// Removes the object and everything below it, one object a request, deepest first; nothing there
// is no failure. A single tree delete of a large container keeps every other writer of the shared
// domain waiting for seconds. Falls back to a tree delete for what could not be removed that way.
void removeTree(platform::Directory& directory, const QString& dn);

// A sAMAccountName (20 characters at most, unique in the domain) made of the stem and a tag of this
// process and count; the stem is cut short to make room for the tag.
QString uniqueAccountName(const QString& stem);

// True for the directory id (objectGUID bytes as 32 hex digits in byte order) of a seeded object:
// every one has a fixed GUID of the form 4d5658KK-0000-4000-8000-0000000000NN.
bool isSeededDirectoryId(const QString& directoryId);

} // namespace mvxtest
