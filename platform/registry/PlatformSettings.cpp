/*
 * Reads typed settings from the registry store, one store read per call. The public readers go
 * through one helper that checks the stored type, and they differ in what they make of a value
 * that is missing or of the wrong type: a fallback, a problem text or an empty optional.
 */
#include "platform/registry/PlatformSettings.h"

#include "platform/registry/RegistryStore.h"

#include <optional>

namespace platform {

namespace {

// The value when it is there with that type; a problem naming it when it is there with another.
std::optional<RegistryValue> readTyped(const QString& section, const QString& name, quint32 type, QString* problem)
{
    RegistryValue value;
    if (registry().readValue(platformSettingsKey(section), name, &value) != RegStatus::Ok)
        return std::nullopt;
    // The size test keeps a dword-typed value of another length, which the store can hold as raw
    // bytes, from reaching dword().
    if (value.type == type && (type != RegDword || value.data.size() == 4))
        return value;
    // The first problem wins, so several reads can share one string. A missing value leaves it
    // untouched.
    if (problem && problem->isEmpty())
        *problem = platformSettingName(section, name) +
                   (type == RegDword ? QStringLiteral(" must be a number (dword:...)") : QStringLiteral(" must be a text (\"...\")"));
    return std::nullopt;
}

} // namespace

QString platformSettingsKey(const QString& section)
{
    const QString base = QString::fromLatin1(kPlatformSettingsKey);
    return section.isEmpty() ? base : base + QChar('\\') + section;
}

QString platformSettingName(const QString& section, const QString& name)
{
    return QStringLiteral("the setting \"%1\" under %2").arg(name, platformSettingsKey(section));
}

QString platformSettingText(const QString& section, const QString& name, const QString& fallback)
{
    // Without a problem string, a value of the wrong type silently gives the fallback.
    const std::optional<RegistryValue> value = readTyped(section, name, RegSz, nullptr);
    return value ? value->text() : fallback;
}

quint32 platformSettingDword(const QString& section, const QString& name, quint32 fallback)
{
    const std::optional<RegistryValue> value = readTyped(section, name, RegDword, nullptr);
    return value ? value->dword() : fallback;
}

QString platformSettingText(const QString& section, const QString& name, QString* problem)
{
    const std::optional<RegistryValue> value = readTyped(section, name, RegSz, problem);
    return value ? value->text() : QString();
}

quint32 platformSettingDword(const QString& section, const QString& name, QString* problem)
{
    // A missing setting and a stored 0 both give 0 with no problem set; platformSettingDwordIfSet
    // tells them apart.
    return platformSettingDwordIfSet(section, name, problem).value_or(0);
}

std::optional<quint32> platformSettingDwordIfSet(const QString& section, const QString& name, QString* problem)
{
    const std::optional<RegistryValue> value = readTyped(section, name, RegDword, problem);
    if (!value)
        return std::nullopt;
    return value->dword();
}

} // namespace platform
