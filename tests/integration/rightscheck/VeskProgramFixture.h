#pragma once
// The vesk program itself, run in a work folder of its own with a registry file there: its input
// list, result file and run log are read back from that folder.
#include "VeskDomain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vesktest {

class VeskProgram : public ::testing::Test {
protected:
    QByteArray read(const QString& name) const
    {
        QFile f(work.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(work.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QString registryFile() const { return work.filePath(QStringLiteral("registry.reg")); }

    // Runs vesk in the work folder with the registry file; its exit code, or -1 when it did not end
    // normally within the time limit (it is then killed).
    int vesk(const QStringList& arguments, int timeLimitMs = 300000)
    {
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MOVAREX_REGISTRY"), registryFile());
        p.setProcessEnvironment(environment);
        p.setWorkingDirectory(work.path());
        // Started from the work folder, vesk writes its run log there.
        const QString program = work.filePath(QStringLiteral("vesk"));
        if (!QFile::exists(program) && !QFile::link(QStringLiteral(VESK_PROGRAM), program))
            return -1;
        p.start(program, arguments);
        if (!p.waitForFinished(timeLimitMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        if (p.exitStatus() != QProcess::NormalExit)
            return -1;
        return p.exitCode();
    }

    QTemporaryDir work;
};

} // namespace vesktest
