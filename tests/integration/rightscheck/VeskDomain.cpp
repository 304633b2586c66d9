/*
 * Sets up the accounts, groups and store objects that the rights tests need in a live test domain,
 * and takes them away again. The first call of get() creates the single instance and runs build(),
 * which connects as administrator, makes a container and fills it with accounts, then groups, then
 * memberships. Helpers report failure by a false or empty return and leave the reason in error_ or
 * in the caller's string. Objects are created and read through the administrator's directory
 * connection, whereas descriptors are written by running Samba's tools as separate processes.
 * tearDown() has to run at the end, since it deletes the container from the domain.
 */
#include "VeskDomain.h"

#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryText.h"
#include "platform/registry/FileRegistryStore.h"
#include "platform/registry/PlatformSettings.h"
#include "platform/security/Guid.h"
#include "tests/integration/common/TemporaryNames.h"
#include "tests/integration/common/TestDomainSettings.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>

namespace vesktest {

namespace {

// Owned here and freed only by tearDown(), which sets it back to null, so a later get() would
// build everything anew.
VeskDomain* g_domain = nullptr;

QString ldapPath(const QString& dn)
{
    return platform::AdsPath::ldap(dn).toString();
}

// The fixed start and end supply a capital, a small letter, a digit and a sign, so the password
// meets the usual complexity rules whatever the random part holds. It is 26 characters long: 3 +
// 20 + 3.
QString newPassword()
{
    QString body;
    const QString alphabet = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QFile random(QStringLiteral("/dev/urandom"));
    random.open(QIODevice::ReadOnly);
    // The cast keeps bytes above 127 from becoming negative indexes. The alphabet has 57
    // characters, so byte 200 gives 200 % 57 = 29, which is "E".
    for (char c : random.read(20))
        body += alphabet.at(static_cast<unsigned char>(c) % alphabet.size());
    return QStringLiteral("Vk-") + body + QStringLiteral("7a!");
}

// Active Directory takes a new password in this attribute only as UTF-16, low byte first, and
// inside double quotes. A leading "V" after the quote thus becomes the bytes 22 00 56 00.
QByteArray unicodePwd(const QString& password)
{
    const QString quoted = u'"' + password + u'"';
    QByteArray bytes;
    for (const QChar c : quoted) {
        bytes.append(char(c.unicode() & 0xff));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Runs a tool to its end and counts it as done only if it exits normally with code 0 within 120
// seconds. A program that can't be started fails the same wait. The channels are merged so that
// the error text includes what the tool wrote to stderr.
bool runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
             QString* error)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

} // namespace

// Samba's Python modules may be installed for one interpreter only, so the choice is read from the
// first line of samba-tool. For example, "#!/usr/bin/python3 -s" gives "/usr/bin/python3", the
// options being cut at the first space. If the tool can't be found or read, the usual path is
// returned.
QString sambaPython()
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("samba-tool"));
    QFile f(tool);
    if (tool.isEmpty() || !f.open(QIODevice::ReadOnly))
        return QStringLiteral("/usr/bin/python3");
    QString line = QString::fromLocal8Bit(f.readLine()).trimmed();
    line.remove(0, 2);   // "#!"
    line = line.trimmed();
    return line.section(u' ', 0, 0);
}

// Constructor and destructor are defined here because the header only declares
// platform::Directory, and the unique_ptr member needs the full type to delete it.
VeskDomain::VeskDomain() = default;
VeskDomain::~VeskDomain() = default;

// A failed setup keeps its instance, so it isn't tried again for every test; each fixture finds
// the same text in error() and stops. The general message is used only when build() left no reason
// of its own.
VeskDomain& VeskDomain::get()
{
    if (!g_domain) {
        g_domain = new VeskDomain;
        if (!g_domain->env().loaded())
            g_domain->error_ = g_domain->env().error;
        else if (!g_domain->build() && g_domain->error_.isEmpty())
            g_domain->error_ = QStringLiteral("setting up the test objects failed");
    }
    return *g_domain;
}

void VeskDomain::tearDown()
{
    if (!g_domain)
        return;
    // Must come before the delete, as it needs the administrator's connection and the container's
    // name.
    g_domain->removeAll();
    delete g_domain;
    g_domain = nullptr;
}

platform::DirectorySettings VeskDomain::settingsFor(const Account& account) const
{
    return mvxtest::accountSettings(env(), account.upn, account.passwordFile);
}

bool VeskDomain::build()
{
    // Only the two fields that settingsFor() reads are filled; this account never gets a DN or
    // SID.
    Account administrator;
    administrator.upn = env().adminUpn;
    administrator.passwordFile = env().adminPasswordFile;
    admin_ = std::make_unique<platform::Directory>(settingsFor(administrator));

    // The process id keeps the account names of test programs running at the same time apart:
    // process 4321 gets vk4321p, vk4321m, vk4321grp and so on.
    const QString tag = QString::number(::getpid());
    container = QStringLiteral("CN=") + mvxtest::temporaryName(QStringLiteral("vesk")) + u',' + env().baseDn;
    // Clears away what an earlier run may have left under this name. The outcome is not looked at,
    // because the add below fails if the name is still taken.
    mvxtest::removeTree(*admin_, container);
    if (platform::DirectoryStatus s = admin_->addObject(ldapPath(container), {{QStringLiteral("objectClass"), {"container"}}});
        !s) {
        error_ = QStringLiteral("adding the container: ") + s.message();
        return false;
    }
    // Each call sets error_ itself, and the chain stops at the first failure, so the text names
    // the step that went wrong.
    if (!addAccount(plain, QStringLiteral("vk%1p").arg(tag)) || !addAccount(member, QStringLiteral("vk%1m").arg(tag)) ||
        !addAccount(builtinAdmin, QStringLiteral("vk%1b").arg(tag)) ||
        !addAccount(nestedAdmin, QStringLiteral("vk%1n").arg(tag)) || !addAccount(granter, QStringLiteral("vk%1g").arg(tag)))
        return false;
    if (!addGroup(QStringLiteral("vk%1grp").arg(tag), group, groupSid) ||
        !addGroup(QStringLiteral("vk%1nst").arg(tag), nestedGroup, nestedGroupSid))
        return false;
    const QString administrators = QStringLiteral("CN=Administrators,CN=Builtin,") + env().baseDn;
    builtinMembersAdded_ = true;
    // Accounts and groups must exist before they can be linked. The nested administrator joins
    // only nestedGroup, and that group joins Administrators, so its rights come through two steps.
    // The plain account and the granter join nothing.
    return addMember(group, member.dn) && addMember(nestedGroup, nestedAdmin.dn) &&
           addMember(administrators, builtinAdmin.dn) && addMember(administrators, nestedGroup);
}

// Fills the given account as it goes: names before the object is added, password file and SID
// after. On failure the account is left partly filled and build() gives up.
bool VeskDomain::addAccount(Account& account, const QString& name)
{
    account.name = name;
    account.dn = QStringLiteral("CN=%1,%2").arg(name, container);
    account.upn = name + u'@' + env().dnsDomain;
    const QString password = newPassword();
    const platform::DirectoryStatus s = admin_->addObject(
        ldapPath(account.dn), {{QStringLiteral("objectClass"), {"user"}},
                               {QStringLiteral("sAMAccountName"), {name.toUtf8()}},
                               {QStringLiteral("userPrincipalName"), {account.upn.toUtf8()}},
                               {QStringLiteral("unicodePwd"), {unicodePwd(password)}},
                               {QStringLiteral("userAccountControl"), {"512"}}});
    if (!s) {
        error_ = QStringLiteral("adding ") + name + QStringLiteral(": ") + s.message();
        return false;
    }
    account.passwordFile = secrets_.filePath(name + QStringLiteral(".password"));
    QFile f(account.passwordFile);
    // The file is limited to its owner before the password is written, so the text is never in a
    // file that others may read. It lies in secrets_, which deletes its contents together with
    // this object.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        error_ = QStringLiteral("writing the password file of ") + name;
        return false;
    }
    f.write(password.toUtf8() + '\n');
    f.close();
    // The domain assigns the SID when it creates the account, so it has to be read back. The tests
    // put its text form into their SDDL.
    auto entry = admin_->readObject(ldapPath(account.dn), {QStringLiteral("objectSid")});
    const auto sid = entry ? platform::Sid::fromBytes(entry.value.firstValue(QStringLiteral("objectSid"))) : std::nullopt;
    if (!sid) {
        error_ = QStringLiteral("reading the SID of ") + name;
        return false;
    }
    account.sid = sid->toString();
    return true;
}

// The DN is set before the group is added and so is filled even on failure; the SID is set only on
// success.
bool VeskDomain::addGroup(const QString& name, QString& dn, QString& sid)
{
    dn = QStringLiteral("CN=%1,%2").arg(name, container);
    const platform::DirectoryStatus s = admin_->addObject(
        ldapPath(dn), {{QStringLiteral("objectClass"), {"group"}}, {QStringLiteral("sAMAccountName"), {name.toUtf8()}}});
    if (!s) {
        error_ = QStringLiteral("adding group ") + name + QStringLiteral(": ") + s.message();
        return false;
    }
    auto entry = admin_->readObject(ldapPath(dn), {QStringLiteral("objectSid")});
    const auto parsed = entry ? platform::Sid::fromBytes(entry.value.firstValue(QStringLiteral("objectSid"))) : std::nullopt;
    if (!parsed) {
        error_ = QStringLiteral("reading the SID of ") + name;
        return false;
    }
    sid = parsed->toString();
    return true;
}

bool VeskDomain::addMember(const QString& groupDn, const QString& memberDn)
{
    // Adds a single value and leaves the other members in place. That matters for the built-in
    // Administrators group, which is not ours; replacing the attribute would throw out its real
    // members.
    const platform::DirectoryStatus s = admin_->modify(
        ldapPath(groupDn), {{platform::LdapModification::Op::Add, QStringLiteral("member"), {memberDn.toUtf8()}}});
    if (!s)
        error_ = QStringLiteral("adding ") + memberDn + QStringLiteral(" to ") + groupDn + QStringLiteral(": ") + s.message();
    return s.ok();
}

void VeskDomain::removeAll()
{
    // There is no connection if the environment was not loaded, since get() then skips build().
    if (!admin_ || container.isEmpty())
        return;
    // Deleting the accounts also takes them out of the Builtin Administrators group.
    mvxtest::removeTree(*admin_, container);
}

// An object of the same name is deleted first, so a test begins with a new GUID and without the
// old entries. That first deletion may find nothing, and its outcome is ignored. The rdn must
// already be escaped; the DN comes back, or an empty string on failure.
QString VeskDomain::createObject(const QString& rdn, const QStringList& objectClasses, QString* error)
{
    const QString dn = rdn + u',' + container;
    admin_->deleteObject(ldapPath(dn));
    QList<QByteArray> classes;
    for (const QString& c : objectClasses)
        classes << c.toUtf8();
    const platform::DirectoryStatus s = admin_->addObject(ldapPath(dn), {{QStringLiteral("objectClass"), classes}});
    if (!s) {
        if (error)
            *error = QStringLiteral("adding ") + dn + QStringLiteral(": ") + s.message();
        return {};
    }
    return dn;
}

QString VeskDomain::createStore(const QString& name, QString* error)
{
    // Escaping keeps a comma in the store's name from being read as the end of this part of the
    // DN. The object class is what sets a store apart from the container that
    // GrantRefusesWhatIsNoMailboxStore uses.
    return createObject(QStringLiteral("CN=") + platform::escapeDnValue(name), {QStringLiteral("msExchPrivateMDB")}, error);
}

// The script runs under Samba's own interpreter, as it needs Samba's modules. It is given the path
// of the password file, not the password.
bool VeskDomain::setDescriptor(const QString& dn, const QString& sddl, QString* error)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QStringList arguments = {QStringLiteral(VESK_SET_DESCRIPTOR_SCRIPT), QStringLiteral("--conf"), env().value("SMB_CONF"),
                             QStringLiteral("--url"), QStringLiteral("ldap://%1:%2").arg(env().address).arg(env().ldapPort),
                             QStringLiteral("--user"), QStringLiteral("Administrator"), QStringLiteral("--password-file"),
                             env().adminPasswordFile, QStringLiteral("--dn"), dn, QStringLiteral("--sddl"), sddl};
    return runTool(sambaPython(), arguments, environment, error);
}

bool VeskDomain::addAces(const QString& dn, const QString& sddl, QString* error)
{
    // The password comes from its file through the environment, never on the command line.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PASSWD_FILE"), env().adminPasswordFile);
    // If samba-tool is not installed, the program name is empty, the start fails, and the caller
    // gets false with an error text.
    return runTool(QStandardPaths::findExecutable(QStringLiteral("samba-tool")),
                   {QStringLiteral("dsacl"), QStringLiteral("set"), QStringLiteral("-s"), env().value("SMB_CONF"),
                    QStringLiteral("-H"), QStringLiteral("ldap://%1:%2").arg(env().address).arg(env().ldapPort),
                    QStringLiteral("-U"), QStringLiteral("Administrator"), QStringLiteral("--objectdn=") + dn,
                    QStringLiteral("--sddl=") + sddl},
                   environment, error);
}

// Reading as administrator lets a test look at descriptors that give its own accounts no access,
// such as the empty DACL. A failed read gives nullopt.
std::optional<platform::SecurityDescriptor> VeskDomain::descriptor(const QString& dn)
{
    auto read = admin_->readSecurityDescriptor(ldapPath(dn));
    if (!read)
        return std::nullopt;
    return platform::SecurityDescriptor::parse(read.value);
}

// The digits follow the order of the stored bytes, the form used for DirectoryId and for the lines
// handed to the check. Empty if the object can't be read.
QString VeskDomain::guidHex(const QString& dn)
{
    auto entry = admin_->readObject(ldapPath(dn), {QStringLiteral("objectGUID")});
    return entry ? entry.value.guid() : QString();
}

// Stored bytes and written text differ in order, because the first three groups are held low byte
// first: 541a72ab2f1ed011981900aa0040529b is written ab721a54-1e2f-11d0-9819-00aa0040529b. Pasting
// the hex form into SDDL would therefore name another GUID.
QString VeskDomain::guidText(const QString& dn)
{
    const auto guid = platform::guidFromByteOrderHex(guidHex(dn));
    return guid ? guid->toUuidString() : QString();
}

bool VeskDomain::writeRegistry(const QString& path, const Account& account) const
{
    return writeRegistryFor(path, settingsFor(account));
}

// Static and given complete settings, so a test can also describe a server that doesn't exist.
// Writing stops at the first value that fails, which may leave a partly filled file behind a false
// result.
bool VeskDomain::writeRegistryFor(const QString& path, const platform::DirectorySettings& s)
{
    platform::FileRegistryStore store(path);
    const QString key = platform::platformSettingsKey(QStringLiteral("Directory"));
    // The key has to be there before the values below can be written into it.
    if (store.createKey(key, nullptr) != platform::RegStatus::Ok)
        return false;
    const auto text = [&](const char* name, const QString& value) {
        return store.writeValue(key, QLatin1String(name), platform::RegistryValue::fromText(value)) == platform::RegStatus::Ok;
    };
    const auto dword = [&](const char* name, int value) {
        return store.writeValue(key, QLatin1String(name), platform::RegistryValue::fromDword(quint32(value))) ==
               platform::RegStatus::Ok;
    };
    // The last choice in each chain is a catch-all: a TLS mode other than Ldaps or None is written
    // as "starttls", and a bind mode other than Simple as "gssapi". A new enum value needs its own
    // branch here, or Vesk would be told something different from what the settings hold.
    return text("Server", s.server) && dword("Port", s.port) && dword("GCPort", s.gcPort) &&
           text("TLS", s.tls == platform::DirectoryTls::Ldaps ? QStringLiteral("ldaps")
                       : s.tls == platform::DirectoryTls::None ? QStringLiteral("none")
                                                                : QStringLiteral("starttls")) &&
           text("CACertFile", s.caCertFile) &&
           text("BindMode", s.bindMode == platform::DirectoryBindMode::Simple ? QStringLiteral("simple")
                                                                               : QStringLiteral("gssapi")) &&
           text("BindUser", s.bindUser) && text("PasswordFile", s.passwordFile) && dword("TimeoutSeconds", s.timeoutSeconds);
}

} // namespace vesktest
