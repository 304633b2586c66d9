/*
 * Gives each server test a known process-wide environment and takes it away afterwards. SetUp
 * points the global registry, log, prompt, launcher and end-of-program hook at members of the
 * fixture, and TearDown detaches them. A test fills the registry through the setters, runs server
 * code, then looks at the log lines or the count of program ends. Because those globals belong to
 * the process, two such tests cannot run at once in the same process.
 */
#pragma once
// A fixture for the server modules: a temporary program folder with its run log, an in-memory
// registry, a scripted prompt, a recording document opener and the shared state at its defaults.
#include "platform/app/ProgramInfo.h"
#include "platform/launcher/FakeDocumentLauncher.h"
#include "platform/registry/MemoryRegistryStore.h"
#include "platform/text/Ansi.h"
#include "server/exmerge/mdlExMerge.h"
#include "server/state/ProgramEnd.h"
#include "server/state/ServerState.h"
#include "support/log/Log.h"
#include "support/process/Utilities.h"
#include "support/prompt/Prompt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace servertest {

inline const QString kSystemParameters = QStringLiteral("SOFTWARE\\Telvanor\\SystemParameters\\1.0");
inline const QString kExchangeSetup = QStringLiteral("Software\\Microsoft\\Exchange\\Setup");
inline const QString kExchange2000ProgId = QStringLiteral("TlQelADSvr.TlQelAD.1");
inline const QString kExchange55ProgId = QStringLiteral("TlDSEx55.TlQelEx55.1");

// A file that cannot be opened and an empty file both give an empty array, so check existence
// separately where the difference matters.
inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates missing parent folders and replaces old content; a short write counts as failure.
inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::ProgramInfo::overrideProgramFolder(dir.path());
        platform::ProgramInfo::overrideProgramBaseName(QStringLiteral("Movarex"));
        platform::ProgramInfo::overrideArguments({});
        platform::setRegistry(&registry);
        mvx::LogEnvironment env;
        env.programFolder = dir.path();
        env.launcher = launcher;
        mvx::resetGLog(env);
        // The first line creates the log and its folder, where ExMerge writes its own log too.
        mvx::gLog().log(QStringLiteral("test start"));
        mvx::setPrompt(&answers);
        mvx::setApplicationLauncher(launcher);
        // The hook captures this, so it must not outlive the fixture; TearDown removes it.
        mvx::setEndProgramHook([this] { ++ended; });
        mvx::resetExMergePaths();
        mvx::fExchange2000 = false;
        mvx::fMergeMessages = true;
    }

    // Runs before the members are destroyed, so no global is left pointing at registry or answers.
    // The flags and ExMerge paths are reset here as well as in SetUp, so a test that changes them
    // does not affect later tests that do not use this fixture.
    void TearDown() override
    {
        mvx::setEndProgramHook(nullptr);
        mvx::setApplicationLauncher(nullptr);
        mvx::setPrompt(nullptr);
        mvx::releaseGLog();
        platform::setRegistry(nullptr);
        platform::ProgramInfo::clearOverrides();
        mvx::resetExMergePaths();
        mvx::fExchange2000 = false;
        mvx::fMergeMessages = true;
    }

    // The result of createKey is ignored, so several values can be set under one key by repeated
    // calls.
    void setText(const QString& key, const QString& name, const QString& value)
    {
        registry.createKey(key, nullptr);
        registry.writeValue(key, name, platform::RegistryValue::fromText(value));
    }
    void setDword(const QString& key, const QString& name, quint32 value)
    {
        registry.createKey(key, nullptr);
        registry.writeValue(key, name, platform::RegistryValue::fromDword(value));
    }
    void setMailstore(const QString& progId) { setText(kSystemParameters, QStringLiteral("QelProgID"), progId); }

    QString path(const QString& relative) const { return dir.filePath(relative); }

    // The run log so far.
    QString logText() const { return platform::fromAnsi(readBytes(mvx::gLog().strLogFile())); }
    // Its lines that hold every one of the pieces.
    QStringList logLinesWith(const QStringList& pieces) const
    {
        // A line counts only if it holds all the pieces itself, in any order and with matching
        // case. With no pieces every line matches, including the empty one after a final line
        // break.
        QStringList hits;
        for (const QString& line : logText().split(QStringLiteral("\r\n"))) {
            bool all = true;
            for (const QString& p : pieces)
                all = all && line.contains(p);
            if (all)
                hits << line;
        }
        return hits;
    }

    QTemporaryDir dir;
    platform::MemoryRegistryStore registry;
    mvx::ScriptedPrompt answers;
    // Shared with the log environment and the application launcher, so a test sees documents
    // opened through either in this one object.
    std::shared_ptr<platform::FakeDocumentLauncher> launcher = std::make_shared<platform::FakeDocumentLauncher>();
    int ended = 0;
};

} // namespace servertest
