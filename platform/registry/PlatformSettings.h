#pragma once
// The platform layers keep their own settings in the registry store, below one key of their own,
// e.g. "SOFTWARE\Movarex Platform\Database".
#include <QString>
#include <QtGlobal>

namespace platform {

inline constexpr char kPlatformSettingsKey[] = "SOFTWARE\\Movarex Platform";

// "SOFTWARE\Movarex Platform\<section>"; the bare key for an empty section.
QString platformSettingsKey(const QString& section);

// A text (REG_SZ) setting of that section, or fallback when it is missing, unreadable or of another type.
QString platformSettingText(const QString& section, const QString& name, const QString& fallback = QString());
// A REG_DWORD setting of that section, or fallback likewise.
quint32 platformSettingDword(const QString& section, const QString& name, quint32 fallback = 0);

} // namespace platform
