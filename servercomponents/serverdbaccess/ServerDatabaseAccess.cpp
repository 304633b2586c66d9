/*
 * Works out which data source to use and opens the caller's connection on it, doing nothing when
 * that connection is already open.
 */
#include "servercomponents/serverdbaccess/ServerDatabaseAccess.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/registry/PlatformSettings.h"
#include "platform/workstation/Workstation.h"

namespace mvx {

void openServerDatabase(platform::DbConnection& connection)
{
    if (connection.isOpen())
        return;
    QString source;
    if (auto computer = platform::Workstation::system()->computer())
        source = computer->computerName;
    // The computer name found above is passed as the fallback; it is still empty when there is no
    // computer object.
    source = platform::platformSettingText(QString::fromLatin1(platform::kComponentsSettingsSection),
                                           QStringLiteral("ServerDataSource"), source);
    connection.open(source, QStringLiteral("OndrelDb"));
}

} // namespace mvx
