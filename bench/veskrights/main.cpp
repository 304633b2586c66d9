// Runs the real vesk over 500 mailbox stores of a test domain, bound as the account that holds
// Send-As and Receive-As on them, and times it against ldapsearch reading the same 500 security
// descriptors from the same server in the same run.
//
//   bench_veskrights [--stores N] [--rounds R] [--address 127.0.0.x] [--env FILE] [--keep]
//
// Without --env it starts its own test domain (scripts/testdomain/testdomain.sh) in a temporary
// folder and stops it at the end (--keep leaves it running). The stores are mailbox-store objects in
// a container of their own in the mail organisation of the configuration partition, made once and
// reused when present; each holds the two rights for the rights holder, as the seed's store A does.
//
// Each round runs, alternating which goes first:
//   - vesk /I:VESKINPUT.TXT /O:VESKOUTPUT.TXT over the stores' DNs (one process, one bind, every
//     store checked one line at a time); its result file must name every store with "1";
//   - one ldapsearch per store: a base-scope read of its nTSecurityDescriptor (owner, group and
//     DACL, through the SD-flags control), each run connecting and binding as the same account;
//   - one ldapsearch that reads the same descriptors one store at a time over a single connection
//     (its -f option): the floor for a client that reads each store by its own name.
// The figures are the medians of the rounds' ratios of vesk to the per-store runs (goal: at most 2)
// and to the single-connection floor (goal: at most 5).
#include "bench/common/BenchDomain.h"

#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryText.h"
#include "platform/security/SecurityDescriptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr double kGoal = 2.0;
constexpr double kFloorGoal = 5.0;
constexpr char kProgram[] = "bench_veskrights";
const QString kContainerRdn = QStringLiteral("CN=Vesk Bench Stores");

QString ldapPath(const QString& dn)
{
    return platform::AdsPath::ldap(dn).toString();
}

QString storeName(int i)
{
    return QStringLiteral("Bench Store %1").arg(i, 4, 10, QLatin1Char('0'));
}

// The value of the SD-flags control for owner, group and DACL, as ldapsearch's -E takes it.
QString sdFlagsControlArgument()
{
    const platform::LdapControl c =
        platform::sdFlagsControl(platform::sdflags::Owner | platform::sdflags::Group | platform::sdflags::Dacl);
    return u'!' + QString::fromLatin1(c.oid) + QStringLiteral("=::") + QString::fromLatin1(c.value.toBase64());
}

struct Rights {
    platform::Sid holder;
    platform::Guid sendAs;
    platform::Guid receiveAs;
};

bool readRightsGuid(platform::Directory& admin, const QString& configDn, const QString& right, platform::Guid& guid,
                    QString* error)
{
    auto entry = admin.readObject(ldapPath(QStringLiteral("CN=%1,CN=Extended-Rights,%2").arg(right, configDn)),
                                  {QStringLiteral("rightsGUID")});
    const auto parsed = entry ? platform::Guid::fromString(entry.value.firstString(QStringLiteral("rightsGUID")))
                              : std::nullopt;
    if (!parsed) {
        *error = QStringLiteral("reading the GUID of ") + right + QStringLiteral(": ") + entry.status.message();
        return false;
    }
    guid = *parsed;
    return true;
}

bool allowsRight(const platform::Acl& dacl, const platform::Sid& trustee, const platform::Guid& right)
{
    for (const platform::Ace& ace : dacl.aces) {
        if (ace.type() == platform::AceType::AccessAllowedObject && !ace.isInheritOnly() && ace.sid() == trustee &&
            (ace.mask() & platform::AccessRight::DsControlAccess) && ace.objectType() == right)
            return true;
    }
    return false;
}

bool holdsBoth(const QByteArray& descriptor, const Rights& rights)
{
    const auto sd = platform::SecurityDescriptor::parse(descriptor);
    return sd && sd->dacl && allowsRight(*sd->dacl, rights.holder, rights.sendAs) &&
           allowsRight(*sd->dacl, rights.holder, rights.receiveAs);
}

// Both rights for the holder at the front of the store's DACL, as the seed gives them to store A.
bool grantBoth(platform::Directory& admin, const QString& dn, const Rights& rights, QString* error)
{
    auto read = admin.readSecurityDescriptor(ldapPath(dn));
    auto sd = read ? platform::SecurityDescriptor::parse(read.value) : std::nullopt;
    if (!sd || !sd->dacl) {
        *error = QStringLiteral("reading the descriptor of ") + dn + QStringLiteral(": ") + read.status.message();
        return false;
    }
    auto& aces = sd->dacl->aces;
    for (const platform::Guid& right : {rights.receiveAs, rights.sendAs})
        aces.insert(aces.begin(), platform::Ace::allowedObject(rights.holder, platform::AccessRight::DsControlAccess, 0, right));
    if (platform::DirectoryStatus s = admin.writeSecurityDescriptor(ldapPath(dn), sd->toBytes()); !s) {
        *error = QStringLiteral("writing the descriptor of ") + dn + QStringLiteral(": ") + s.message();
        return false;
    }
    return true;
}

// The container with `count` stores, each with both rights for the holder; made or completed where
// something is missing. The stores' DNs in order.
bool prepareStores(platform::Directory& admin, const QString& container, int count, const Rights& rights,
                   QStringList& dns, QString* error)
{
    if (auto found = admin.readObject(ldapPath(container), {QStringLiteral("1.1")}); !found) {
        if (found.code() != platform::dircode::NoSuchObject) {
            *error = QStringLiteral("reading ") + container + QStringLiteral(": ") + found.status.message();
            return false;
        }
        if (platform::DirectoryStatus s =
                admin.addObject(ldapPath(container), {{QStringLiteral("objectClass"), {"container"}}});
            !s) {
            *error = QStringLiteral("adding ") + container + QStringLiteral(": ") + s.message();
            return false;
        }
    }
    platform::DirectorySearch listing;
    listing.basePath = ldapPath(container);
    listing.scope = platform::SearchScope::OneLevel;
    listing.filter = QStringLiteral("(objectClass=msExchPrivateMDB)");
    listing.attributes = {QStringLiteral("cn"), QStringLiteral("nTSecurityDescriptor")};
    listing.sdFlags = platform::sdflags::Dacl;
    auto present = admin.search(listing);
    if (!present) {
        *error = QStringLiteral("listing the stores: ") + present.status.message();
        return false;
    }
    QHash<QString, QByteArray> descriptors;
    for (const platform::DirectoryEntry& e : present.value)
        descriptors.insert(e.firstString(QStringLiteral("cn")).toLower(), e.firstValue(QStringLiteral("nTSecurityDescriptor")));

    int added = 0, granted = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= count; ++i) {
        const QString name = storeName(i);
        const QString dn = QStringLiteral("CN=") + platform::escapeDnValue(name) + u',' + container;
        const auto it = descriptors.constFind(name.toLower());
        if (it == descriptors.constEnd()) {
            if (platform::DirectoryStatus s =
                    admin.addObject(ldapPath(dn), {{QStringLiteral("objectClass"), {"msExchPrivateMDB"}}});
                !s) {
                *error = QStringLiteral("adding ") + dn + QStringLiteral(": ") + s.message();
                return false;
            }
            ++added;
        }
        if (it == descriptors.constEnd() || !holdsBoth(it.value(), rights)) {
            if (!grantBoth(admin, dn, rights, error))
                return false;
            ++granted;
        }
        dns << dn;
    }
    std::printf("%d stores under %s: %d added, %d given the rights, %lld reused (%.1f s)\n", count,
                qPrintable(container), added, granted, qlonglong(count - added), t.elapsed() / 1000.0);
    return true;
}

bool writeLines(const QString& path, const QStringList& lines, const char* end)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString& line : lines)
        f.write(line.toUtf8() + end);
    return f.flush();
}

// Every store named once, in input order, with the digit 1.
QString checkResults(const QString& path, const QStringList& dns)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("no result file ") + path;
    const QList<QByteArray> lines = f.readAll().split('\n');
    // The last split piece is what follows the final line end: nothing.
    if (lines.size() - 1 != dns.size())
        return QStringLiteral("the result file has %1 lines, not %2").arg(lines.size() - 1).arg(dns.size());
    for (qsizetype i = 0; i < dns.size(); ++i) {
        const QByteArray expected = '"' + dns[i].toLatin1() + "\",\"1\"\r";
        if (lines[i] != expected)
            return QStringLiteral("result line %1 is %2").arg(i + 1).arg(QString::fromLatin1(lines[i]));
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    int stores = 500;
    mvxbench::CommonOptions options;
    options.address = QStringLiteral("127.0.0.14");
    QList<mvxbench::Option> table = options.table();
    table.append({QStringLiteral("--stores"), [&](const QString& v) { stores = qMax(1, v.toInt()); }});
    if (!mvxbench::parseOptions(app.arguments().mid(1), table))
        return mvxbench::fail(kProgram, QStringLiteral("usage: bench_veskrights [--stores N] ") +
                                            mvxbench::CommonOptions::usage());
    const QString ldapsearch = mvxbench::ldapsearchProgram();
    if (ldapsearch.isEmpty())
        return mvxbench::fail(kProgram, QStringLiteral("ldapsearch is not on PATH (scripts/setup.sh installs it)"));
    const QString vesk = QCoreApplication::applicationDirPath() + QStringLiteral("/vesk");
    if (!QFileInfo(vesk).isExecutable())
        return mvxbench::fail(kProgram, QStringLiteral("no vesk beside this program (build the rightscheck_main target)"));

    QTemporaryDir dir;
    if (!dir.isValid())
        return mvxbench::fail(kProgram, QStringLiteral("no temporary folder"));
    dir.setAutoRemove(!options.keep);

    mvxbench::BenchDomain domain;
    QString error;
    if (!domain.open(options, dir.path(), {}, &error))
        return mvxbench::fail(kProgram, error);
    const mvxtest::TestDomainEnv& env = domain.env();
    const QString holderUpn = env.value(QStringLiteral("RIGHTS_HOLDER_UPN"));
    const QString holderPasswordFile = env.value(QStringLiteral("RIGHTS_HOLDER_PASSWORD_FILE"));
    const auto holderSid = platform::Sid::fromString(env.value(QStringLiteral("RIGHTS_HOLDER_SID")));
    const QString organisation = env.value(QStringLiteral("EXCH_ORG_DN"));
    if (holderUpn.isEmpty() || holderPasswordFile.isEmpty() || !holderSid || organisation.isEmpty())
        return mvxbench::fail(kProgram, QStringLiteral("the env file names no rights holder or mail organisation"));

    // The stores, made as the administrator.
    const QString container = kContainerRdn + u',' + organisation;
    QStringList dns;
    {
        platform::Directory admin(domain.adminSettings());
        Rights rights{*holderSid, {}, {}};
        if (!readRightsGuid(admin, env.configDn, QStringLiteral("Send-As"), rights.sendAs, &error) ||
            !readRightsGuid(admin, env.configDn, QStringLiteral("Receive-As"), rights.receiveAs, &error) ||
            !prepareStores(admin, container, stores, rights, dns, &error))
            return mvxbench::fail(kProgram, error);
    }

    // Vesk's folder: its input list, its registry with the holder's directory settings, and the
    // program linked in, so that its run log lands here too.
    const QString work = dir.filePath(QStringLiteral("work"));
    QDir().mkpath(work);
    const QString registry = work + QStringLiteral("/registry.reg");
    if (!mvxbench::writeDirectoryRegistry(registry, domain.settingsFor(holderUpn, holderPasswordFile)) ||
        !writeLines(work + QStringLiteral("/VESKINPUT.TXT"), dns, "\r\n") ||
        !QFile::link(vesk, work + QStringLiteral("/vesk")))
        return mvxbench::fail(kProgram, QStringLiteral("cannot set up the work folder ") + work);
    QProcessEnvironment veskEnvironment = QProcessEnvironment::systemEnvironment();
    veskEnvironment.insert(QStringLiteral("MOVAREX_REGISTRY"), registry);
    const QStringList veskArgs = {QStringLiteral("/I:VESKINPUT.TXT"), QStringLiteral("/O:VESKOUTPUT.TXT")};

    // The same account, port and descriptor parts for ldapsearch.
    const QStringList bind = domain.ldapsearchBind(env.ldapPort, holderUpn, holderPasswordFile);
    const QStringList read = {QStringLiteral("-E"), sdFlagsControlArgument()};
    const QProcessEnvironment ldapEnvironment = domain.ldapEnvironment();
    QStringList names;
    for (int i = 1; i <= stores; ++i)
        names << storeName(i);
    const QString namesFile = work + QStringLiteral("/names.txt");
    if (!writeLines(namesFile, names, "\n"))
        return mvxbench::fail(kProgram, QStringLiteral("cannot write ") + namesFile);
    const QStringList oneConnectionArgs =
        bind + QStringList{QStringLiteral("-b"), container, QStringLiteral("-s"), QStringLiteral("one"),
                           QStringLiteral("-f"), namesFile} +
        read + QStringList{QStringLiteral("(cn=%s)"), QStringLiteral("nTSecurityDescriptor")};

    auto timeVesk = [&]() -> double {
        QFile::remove(work + QStringLiteral("/VESKOUTPUT.TXT"));
        const mvxbench::TimedRun run = mvxbench::runTimed(work + QStringLiteral("/vesk"), veskArgs, veskEnvironment, work);
        if (!run.ok()) {
            error = run.error;
            return -1;
        }
        if (const QString wrong = checkResults(work + QStringLiteral("/VESKOUTPUT.TXT"), dns); !wrong.isEmpty()) {
            error = QStringLiteral("vesk: ") + wrong + QStringLiteral(" (run log in ") + work + u')';
            return -1;
        }
        return run.seconds;
    };
    auto timePerStore = [&]() -> double {
        QElapsedTimer t;
        t.start();
        for (const QString& dn : dns) {
            const mvxbench::TimedRun run = mvxbench::runTimed(
                ldapsearch,
                bind + QStringList{QStringLiteral("-b"), dn, QStringLiteral("-s"), QStringLiteral("base")} + read +
                    QStringList{QStringLiteral("(objectClass=*)"), QStringLiteral("nTSecurityDescriptor")},
                ldapEnvironment);
            if (!run.ok()) {
                error = run.error;
                return -1;
            }
        }
        return t.nsecsElapsed() / 1e9;
    };
    auto timeOneConnection = [&]() -> double {
        const mvxbench::TimedRun run = mvxbench::runTimed(ldapsearch, oneConnectionArgs, ldapEnvironment);
        if (!run.ok())
            error = run.error;
        return run.seconds;
    };

    // Once, before the clock: ldapsearch really gets a descriptor of every store.
    {
        QProcess p;
        p.setProcessEnvironment(ldapEnvironment);
        p.start(ldapsearch, oneConnectionArgs);
        p.waitForFinished(-1);
        const QByteArray out = p.readAllStandardOutput();
        const qsizetype descriptors = out.count("\nnTSecurityDescriptor::");
        if (p.exitCode() != 0 || descriptors != stores)
            return mvxbench::fail(kProgram, QStringLiteral("ldapsearch read %1 descriptors, not %2: %3")
                                                .arg(descriptors)
                                                .arg(stores)
                                                .arg(QString::fromLocal8Bit(p.readAllStandardError())));
    }

    std::printf("%d stores, bound as %s, %d rounds, %s build\n", stores, qPrintable(holderUpn), options.rounds,
                MVX_BUILD_TYPE);
    if (QLatin1String(MVX_BUILD_TYPE) != QLatin1String("Release"))
        std::printf("(a figure to report comes from a Release build)\n");
    std::printf("round   vesk s   ldapsearch per store s   ratio   ldapsearch one connection s   ratio\n");
    QList<double> veskTimes, perStoreTimes, oneTimes, ratios, oneRatios;
    for (int r = 0; r < options.rounds; ++r) {
        double v = 0, p = 0;
        if (r % 2 == 0) {
            v = timeVesk();
            p = v < 0 ? -1 : timePerStore();
        } else {
            p = timePerStore();
            v = p < 0 ? -1 : timeVesk();
        }
        const double o = v < 0 || p < 0 ? -1 : timeOneConnection();
        if (v < 0 || p < 0 || o < 0)
            return mvxbench::fail(kProgram, error);
        veskTimes << v;
        perStoreTimes << p;
        oneTimes << o;
        ratios << v / p;
        oneRatios << v / o;
        std::printf("%5d   %6.3f   %22.3f   %5.2f   %27.3f   %5.1f\n", r + 1, v, p, v / p, o, v / o);
        std::fflush(stdout);
    }
    const double ratio = mvxbench::median(ratios);
    std::printf("median: vesk %.3f s, ldapsearch per store %.3f s, ratio %.2f (goal: at most %.1f) %s\n",
                mvxbench::median(veskTimes), mvxbench::median(perStoreTimes), ratio, kGoal,
                ratio <= kGoal ? "met" : "MISSED");
    const double floorRatio = mvxbench::median(oneRatios);
    std::printf("        ldapsearch over one connection %.3f s, ratio %.1f (goal: at most %.1f) %s\n",
                mvxbench::median(oneTimes), floorRatio, kFloorGoal, floorRatio <= kFloorGoal ? "met" : "MISSED");
    domain.stop();
    return ratio <= kGoal && floorRatio <= kFloorGoal ? 0 : 1;
}
