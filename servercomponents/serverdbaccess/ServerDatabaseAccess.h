#pragma once
// The server components' own road to the server database: the database "OndrelDb" of the data
// source named by "ServerDataSource" under the components' settings, else the local computer name.
// Kept apart from the directory code: the two platform layers are not included together.
#include "platform/database/DbConnection.h"

namespace mvx {

// Opens the connection there unless it is open already; throws platform::DbError when it cannot.
void openServerDatabase(platform::DbConnection& connection);

} // namespace mvx
