#pragma once
// The ".reg" text form of the local machine hive: reading (tolerant, with a list of what was
// wrong) and writing (always readable again to the same keys and values).
#include "platform/registry/RegistryKey.h"

#include <QByteArray>
#include <QStringList>

namespace platform {

inline constexpr char kRegFileHeader[] = "Windows Registry Editor Version 5.00";
inline constexpr char kLocalMachineName[] = "HKEY_LOCAL_MACHINE";

struct RegFileContent {
    RegistryKey root{QString::fromLatin1(kLocalMachineName)};
    // One line per thing that could not be read, "line <n>: <what>"; what could be read is in root.
    QStringList problems;
};

// UTF-8 (with or without a byte-order mark) or UTF-16LE with its byte-order mark.
RegFileContent parseRegFile(const QByteArray& bytes);

// UTF-8, one section per key (parents before children), in the order keys and values were added.
QByteArray formatRegFile(const RegistryKey& root);

} // namespace platform
