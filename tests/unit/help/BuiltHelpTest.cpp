// The help file the build compiles is where getHelpFileName looks, and holds the project's pages.
#include "platform/app/ProgramInfo.h"
#include "platform/locale/UserLocale.h"
#include "support/help/mdlHTMLHelp.h"
#include "support/log/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(BuiltHelp, FrenchUserGetsTheEnglishHelpBesideTheProgram)
{
#ifndef MVX_HELP_BUILT
    GTEST_SKIP() << "chmcmd was not found, so the build made no help file";
#else
    QTemporaryDir logs;
    mvx::LogEnvironment env;
    env.programFolder = logs.path();
    mvx::resetGLog(env);
    // The test program lands in the program folder, beside the help file.
    platform::ProgramInfo::overrideProgramFolder(QCoreApplication::applicationDirPath());
    platform::UserLocale::overrideUserDefaultLangId(0x040C);
    const QString path = mvx::getHelpFileName();
    platform::UserLocale::clearOverride();
    platform::ProgramInfo::clearOverrides();
    mvx::releaseGLog();

    EXPECT_TRUE(path.endsWith(QLatin1String("/Movarex_ENU.chm")));
    QFile chm(path);
    ASSERT_TRUE(chm.open(QIODevice::ReadOnly));
    const QByteArray bytes = chm.readAll();
    EXPECT_TRUE(bytes.startsWith("ITSF"));
    for (const char* page : {"/index.htm", "/requirements.htm", "/rights.htm", "/Movarex.hhc"})
        EXPECT_TRUE(bytes.contains(page)) << page;
#endif
}
