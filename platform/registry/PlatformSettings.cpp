#include "platform/registry/PlatformSettings.h"

#include "platform/registry/RegistryStore.h"

namespace platform {

QString platformSettingsKey(const QString& section)
{
    const QString base = QString::fromLatin1(kPlatformSettingsKey);
    return section.isEmpty() ? base : base + QChar('\\') + section;
}

QString platformSettingText(const QString& section, const QString& name, const QString& fallback)
{
    RegistryValue value;
    if (registry().readValue(platformSettingsKey(section), name, &value) != RegStatus::Ok || value.type != RegSz)
        return fallback;
    return value.text();
}

quint32 platformSettingDword(const QString& section, const QString& name, quint32 fallback)
{
    RegistryValue value;
    if (registry().readValue(platformSettingsKey(section), name, &value) != RegStatus::Ok ||
        value.type != RegDword || value.data.size() != 4)
        return fallback;
    return value.dword();
}

} // namespace platform
