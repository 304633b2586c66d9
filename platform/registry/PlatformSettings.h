#pragma once
// The platform layers keep their own settings in the registry store, below one key of their own,
// e.g. "SOFTWARE\Movarex Platform\Database".
#include <QString>
#include <QtGlobal>

#include <optional>

namespace platform {

inline constexpr char kPlatformSettingsKey[] = "SOFTWARE\\Movarex Platform";

// "SOFTWARE\Movarex Platform\<section>"; the bare key for an empty section.
QString platformSettingsKey(const QString& section);

// A text (REG_SZ) setting of that section, or fallback when it is missing, unreadable or of another type.
QString platformSettingText(const QString& section, const QString& name, const QString& fallback = QString());
// A REG_DWORD setting of that section, or fallback likewise.
quint32 platformSettingDword(const QString& section, const QString& name, quint32 fallback = 0);

// The same reads for the settings a connection needs, which must not be passed over in silence: a
// value that is there but of another type (a number written as text) reads as missing, and sets
// *problem, when that is still empty, to a message that names the setting and the type it needs.
QString platformSettingText(const QString& section, const QString& name, QString* problem);
quint32 platformSettingDword(const QString& section, const QString& name, QString* problem);
// The same dword read for a setting whose absence means its default: nothing when it is missing,
// and nothing (with *problem set) when it is of another type.
std::optional<quint32> platformSettingDwordIfSet(const QString& section, const QString& name, QString* problem);

// How a message names a setting: "the setting "<name>" under <key>".
QString platformSettingName(const QString& section, const QString& name);

} // namespace platform
