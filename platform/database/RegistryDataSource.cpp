#include "platform/database/DataSource.h"
#include "platform/database/DbError.h"

#include "platform/registry/PlatformSettings.h"
#include "platform/registry/RegistryStore.h"

namespace platform {

namespace {

const QString kSection = QStringLiteral("Database");
const QString kDefault = QStringLiteral("Default");

// A time-out in seconds, or the fallback when the value is not there. One that cannot be used is
// named in *problem (when that is still empty) and gives the fallback.
int readTimeout(const QString& section, const QString& name, int fallback, QString* problem)
{
    // A value that is missing or cannot be read counts as not set, as every other setting does.
    const std::optional<quint32> seconds = platformSettingDwordIfSet(section, name, problem);
    if (!seconds)
        return fallback;
    if (*seconds > quint32(maxTimeoutSeconds)) {
        if (problem->isEmpty())
            *problem = platformSettingName(section, name) + QStringLiteral(" is out of range: at most ") +
                       QString::number(maxTimeoutSeconds) + QStringLiteral(" seconds (0: no limit)");
        return fallback;
    }
    return int(*seconds);
}

std::optional<DataSourceSettings> readSection(const QString& subkey)
{
    const QString section = kSection + u'\\' + subkey;
    if (registry().openKey(platformSettingsKey(section), KeyAccess::Read) != RegStatus::Ok)
        return std::nullopt;
    DataSourceSettings s;
    s.registrySection = section;
    s.driver = platformSettingText(section, QStringLiteral("Driver"), &s.problem);
    if (s.driver.isEmpty() && s.problem.isEmpty())
        return std::nullopt;
    s.file = platformSettingText(section, QStringLiteral("File"), &s.problem);
    s.connectionString = platformSettingText(section, QStringLiteral("ConnectionString"), &s.problem);
    s.passwordFile = platformSettingText(section, QStringLiteral("PasswordFile"), &s.problem);
    s.options = platformSettingText(section, QStringLiteral("Options"), &s.problem);
    s.dialect = platformSettingText(section, QStringLiteral("Dialect"), &s.problem);
    s.loginTimeoutSeconds = readTimeout(section, QStringLiteral("LoginTimeoutSeconds"), s.loginTimeoutSeconds, &s.problem);
    s.lockTimeoutSeconds = readTimeout(section, QStringLiteral("LockTimeoutSeconds"), s.lockTimeoutSeconds, &s.problem);
    return s;
}

} // namespace

QString DataSourceSettings::registryKey(const QString& dataSource)
{
    return platformSettingsKey(kSection + u'\\' + dataSource);
}

QString DataSourceSettings::defaultRegistryKey()
{
    return platformSettingsKey(kSection + u'\\' + kDefault);
}

std::optional<DataSourceSettings> registryDataSourceSettings(const QString& dataSource)
{
    // A name that would reach into another key is no data source of its own.
    if (!dataSource.isEmpty() && !dataSource.contains(u'\\'))
        if (auto own = readSection(dataSource))
            return own;
    return readSection(kDefault);
}

} // namespace platform
