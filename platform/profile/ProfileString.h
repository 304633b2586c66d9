#pragma once
// Settings files of the "[section]" / "key=value" kind that Windows programs read, written and read
// the way the Windows profile-string services do: one call changes one entry and rewrites the file,
// lines end in CR LF and the text is ANSI (Windows-1252). Section and key names compare without case.
#include <QString>
#include <optional>

namespace platform {

// Sets key=value in the section, creating the file, the section or the key as needed; an existing
// key keeps its place and gets the new value. No value removes the key; no key removes the whole
// section. False (with the reason in *error) when a name or the value could not be stored as one
// line (CR or LF anywhere, '=' in a key, ']' in a section name, an empty section or key name) or
// when the file could not be read or written; the file is then unchanged.
bool writePrivateProfileString(const QString& section, const std::optional<QString>& key,
                               const std::optional<QString>& value, const QString& file, QString* error = nullptr);

// The value of key in the section, blanks around it removed and one pair of enclosing double quotes
// taken off, or fallback when the file, the section or the key is missing.
QString getPrivateProfileString(const QString& section, const QString& key, const QString& fallback,
                                const QString& file);

} // namespace platform
