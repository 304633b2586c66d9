/*
 * Wraps the outside programs a benchmark depends on and turns their outcome into return values and
 * error texts. open() either runs the start script or takes the env file it is given, and both
 * ways end in loading env_, from which the account settings and the ldap tool arguments are built,
 * so it has to succeed before those are asked for. own_ records that a domain was started here;
 * stop() acts only while it is set. runTimed() and median() are independent of the domain and
 * supply the figures.
 */
#include "bench/common/BenchDomain.h"

#include "tests/integration/common/TestDomainSettings.h"

#include "platform/registry/FileRegistryStore.h"
#include "platform/registry/PlatformSettings.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>

#ifndef MVX_SOURCE_DIR
#error "MVX_SOURCE_DIR must name the source tree (for the test domain script)"
#endif

namespace mvxbench {

namespace {

// Standard error is merged into standard output, so the text a caller reports holds both in the
// order they came. If the script cannot be started, output is left as it was.
bool runScript(const QStringList& args, QString* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(MVX_SOURCE_DIR "/scripts/testdomain/testdomain.sh"), args);
    if (!p.waitForStarted())
        return false;
    // No time limit: the default of 30 seconds could give up on a script that is still at work.
    p.waitForFinished(-1);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// Handlers run while the list is being read, so the options before a bad one have already taken
// effect when this returns false.
bool parseOptions(const QStringList& args, const QList<Option>& options)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const auto option = std::find_if(options.begin(), options.end(),
                                          [&](const Option& o) { return o.name == args[i]; });
        if (option == options.end())
            return false;
        if (option->flag) {
            option->set(QString());
            continue;
        }
        if (i + 1 == args.size())
            return false;
        // Steps over the value as well. With "--rounds 3 --keep", i goes from 0 to 1 here to take
        // "3", and the loop then moves on to "--keep" at 2.
        option->set(args[++i]);
    }
    return true;
}

QList<Option> CommonOptions::table()
{
    // The handlers capture this, so the CommonOptions object has to outlive the table and stay
    // where it is. Text that is no number converts to 0 and becomes 1 round.
    return {
        {QStringLiteral("--rounds"), [this](const QString& v) { rounds = qMax(1, v.toInt()); }},
        {QStringLiteral("--address"), [this](const QString& v) { address = v; }},
        {QStringLiteral("--env"), [this](const QString& v) { envFile = v; }},
        {QStringLiteral("--keep"), [this](const QString&) { keep = true; }, true},
    };
}

bool BenchDomain::open(const CommonOptions& options, const QString& folder, const QStringList& startArguments,
                       QString* error)
{
    keep_ = options.keep;
    QString envFile = options.envFile;
    if (envFile.isEmpty()) {
        domainDir_ = folder + QStringLiteral("/domain");
        QElapsedTimer t;
        t.start();
        QString out;
        QStringList args = {QStringLiteral("start"), domainDir_};
        if (!options.address.isEmpty())
            args << QStringLiteral("--address") << options.address;
        if (!runScript(args + startArguments, &out)) {
            // A half-started domain is stopped too, kept or not.
            own_ = true;
            // stop() would only print a message if keep_ were still set, so it is cleared first.
            keep_ = false;
            stop();
            *error = QStringLiteral("the test domain did not start:\n") + out;
            return false;
        }
        own_ = true;
        std::printf("test domain started in %.1f s\n", t.elapsed() / 1000.0);
        envFile = domainDir_ + QStringLiteral("/env");
    }
    env_ = mvxtest::TestDomainEnv::load(envFile);
    // When the domain was started above, own_ stays set on this failure, so a later stop() or the
    // destructor still deals with it.
    if (!env_.loaded()) {
        *error = env_.error;
        return false;
    }
    return true;
}

void BenchDomain::stop()
{
    if (!own_)
        return;
    // Cleared before anything else, so the destructor does nothing after an explicit stop().
    own_ = false;
    if (keep_)
        std::printf("test domain left running; env %s\n", qPrintable(domainDir_ + QStringLiteral("/env")));
    else
        runScript({QStringLiteral("stop"), domainDir_}, nullptr);
}

platform::DirectorySettings BenchDomain::settingsFor(const QString& upn, const QString& passwordFile) const
{
    platform::DirectorySettings s = mvxtest::accountSettings(env_, upn, passwordFile);
    s.timeoutSeconds = 60;  // a long listing waits longer for an answer than a test does
    return s;
}

QProcessEnvironment BenchDomain::ldapEnvironment() const
{
    // Starts from this process's own environment, so PATH and the rest still reach the tool; only
    // the CA file is added or replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LDAPTLS_CACERT"), env_.caCert);
    return env;
}

QStringList BenchDomain::ldapsearchBind(int port, const QString& upn, const QString& passwordFile) const
{
    return QStringList{QStringLiteral("-LLL")} + ldapBind(port, upn, passwordFile);
}

QStringList BenchDomain::ldapBind(int port, const QString& upn, const QString& passwordFile) const
{
    return {QStringLiteral("-ZZ"),
            QStringLiteral("-H"),
            QStringLiteral("ldap://%1:%2").arg(env_.address).arg(port),
            QStringLiteral("-x"),
            QStringLiteral("-D"),
            upn,
            QStringLiteral("-y"),
            passwordFile};
}

// The writes are chained with &&, so the first one that fails ends the work and leaves the earlier
// values in the store.
bool writeDirectoryRegistry(const QString& path, const platform::DirectorySettings& s)
{
    platform::FileRegistryStore store(path);
    const QString key = platform::platformSettingsKey(QString::fromLatin1(platform::kDirectorySettingsSection));
    if (store.createKey(key, nullptr) != platform::RegStatus::Ok)
        return false;
    const auto text = [&](const char* name, const QString& value) {
        return store.writeValue(key, QLatin1String(name), platform::RegistryValue::fromText(value)) ==
               platform::RegStatus::Ok;
    };
    const auto dword = [&](const char* name, int value) {
        return store.writeValue(key, QLatin1String(name), platform::RegistryValue::fromDword(quint32(value))) ==
               platform::RegStatus::Ok;
    };
    // StartTLS is the fallback: a mode other than Ldaps or None is written as "starttls". The bind
    // mode below falls back to "gssapi" in the same way.
    const QString tls = s.tls == platform::DirectoryTls::Ldaps ? QStringLiteral("ldaps")
                        : s.tls == platform::DirectoryTls::None ? QStringLiteral("none")
                                                                 : QStringLiteral("starttls");
    const QString mode =
        s.bindMode == platform::DirectoryBindMode::Simple ? QStringLiteral("simple") : QStringLiteral("gssapi");
    return text("Server", s.server) && dword("Port", s.port) && dword("GCPort", s.gcPort) && text("TLS", tls) &&
           text("CACertFile", s.caCertFile) && text("BindMode", mode) && text("BindUser", s.bindUser) &&
           text("PasswordFile", s.passwordFile) && dword("TimeoutSeconds", s.timeoutSeconds);
}

QString ldapsearchProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("ldapsearch"));
}

TimedRun runTimed(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                  const QString& workingDirectory)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        p.setWorkingDirectory(workingDirectory);
    // The output goes straight to the null device instead of through a pipe, so reading it costs
    // this process no time. Standard error stays readable for the message.
    p.setStandardOutputFile(QProcess::nullDevice());
    TimedRun run;
    QElapsedTimer t;
    // Started before the process, so the time includes creating it and its own start-up.
    t.start();
    p.start(program, arguments);
    p.waitForFinished(-1);
    const double seconds = t.nsecsElapsed() / 1e9;
    // A program that never started still reports a normal exit with code 0, so that case needs its
    // own test.
    if (p.error() == QProcess::FailedToStart || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        run.error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
        return run;
    }
    run.seconds = seconds;
    return run;
}

// Sorts its own copy, so the caller's list keeps its order. {7, 1, 4, 2} becomes {1, 2, 4, 7} and
// gives (2 + 4) / 2 = 3; an empty list gives 0.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.isEmpty())
        return 0;
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int fail(const char* program, const QString& why)
{
    // Buffered progress lines go out first, so they come before the error when both streams end up
    // in one place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program, qPrintable(why));
    return 2;
}

} // namespace mvxbench
