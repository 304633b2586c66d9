#pragma once
// The language libraries the build makes with the PE toolchain (see CMakeLists.txt).
#include <QByteArray>
#include <QFile>
#include <QString>
#include "QStringPrinter.h"
#include <gtest/gtest.h>

namespace test {

inline QString fixtureLibrary(const char* name)
{
    const QString folder = QStringLiteral(MVX_LOCALIZE_FIXTURES);
    if (folder.isEmpty())
        ADD_FAILURE() << "x86_64-w64-mingw32-windres / -ld were not found when the build was configured";
    return folder + QLatin1Char('/') + QLatin1String(name);
}

inline QByteArray fixtureBytes(const char* name)
{
    QFile file(fixtureLibrary(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
    return file.readAll();
}

// The German library's text 1001.
inline QString longGermanText() { return QStringLiteral("0123456789").repeated(130); }

} // namespace test
