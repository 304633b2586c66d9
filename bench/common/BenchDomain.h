#pragma once
// What the benchmark drivers share: their command-line parsing and common options, the test domain
// they run against (their own, started in a temporary folder and stopped at the end, or a running
// one named by its env file), directory settings for its accounts, timed child processes and the median of the rounds.
#include "tests/integration/common/TestDomainEnv.h"

#include "platform/directory/DirectorySettings.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

namespace mvxbench {

// A command-line option: "--name value", or "--name" alone for a flag (whose handler gets an empty value).
struct Option {
    QString name;
    std::function<void(const QString& value)> set;
    bool flag = false;
};

// Hands each option in args to its handler, in order; the argument after an option is its value even
// when it looks like an option. False on an unknown option or a value missing at the end.
bool parseOptions(const QStringList& args, const QList<Option>& options);

struct CommonOptions {
    int rounds = 5;
    QString address;  // for an own domain
    QString envFile;  // a running domain instead of an own one
    bool keep = false;  // leave an own domain and the temporary folder behind

    // The common options for parseOptions, setting these fields.
    QList<Option> table();
    static QString usage() { return QStringLiteral("[--rounds R] [--address 127.0.0.x] [--env FILE] [--keep]"); }
};

class BenchDomain {
public:
    BenchDomain() = default;
    ~BenchDomain() { stop(); }
    BenchDomain(const BenchDomain&) = delete;
    BenchDomain& operator=(const BenchDomain&) = delete;

    // Without an env file in the options, starts a domain in <folder>/domain with the given extra
    // start arguments (e.g. --users N), and prints how long that took.
    bool open(const CommonOptions& options, const QString& folder, const QStringList& startArguments,
              QString* error);
    // Stops an own domain unless it is to be kept; nothing for one given by its env file.
    void stop();

    const mvxtest::TestDomainEnv& env() const { return env_; }

    // Simple bind over StartTLS as that account, to the domain's LDAP and global catalog ports.
    platform::DirectorySettings settingsFor(const QString& upn, const QString& passwordFile) const;
    platform::DirectorySettings adminSettings() const { return settingsFor(env_.adminUpn, env_.adminPasswordFile); }

    // ldapsearch's environment (the CA to trust) and its arguments up to the search base: no LDIF
    // comments, StartTLS required, a simple bind as that account with its password file.
    QProcessEnvironment ldapEnvironment() const;
    QStringList ldapsearchBind(int port, const QString& upn, const QString& passwordFile) const;
    // The same connection and bind for any of the ldap tools (ldapmodify has no -L).
    QStringList ldapBind(int port, const QString& upn, const QString& passwordFile) const;

private:
    mvxtest::TestDomainEnv env_;
    QString domainDir_;
    bool own_ = false;
    bool keep_ = false;
};

// A registry file for a program started with MOVAREX_REGISTRY pointing at it, holding only these
// directory settings.
bool writeDirectoryRegistry(const QString& path, const platform::DirectorySettings& settings);

// ldapsearch on PATH, or empty.
QString ldapsearchProgram();

// A child process run to its end with its standard output thrown away.
struct TimedRun {
    double seconds = -1;  // -1: it did not start, crashed or ended with a non-zero code
    QString error;        // its standard error then
    bool ok() const { return seconds >= 0; }
};
TimedRun runTimed(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                  const QString& workingDirectory = QString());

double median(QList<double> values);

// Prints "<program>: <why>" to standard error and gives the exit code of a benchmark that could not run.
int fail(const char* program, const QString& why);

} // namespace mvxbench
