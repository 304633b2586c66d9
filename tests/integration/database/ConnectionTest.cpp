// The connection layer on real database files, through both drivers.
#include "tests/integration/database/DbFixture.h"

#include "platform/registry/MemoryRegistryStore.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

using dbtest::Driver;
using dbtest::ServerDb;
using platform::DbError;
using platform::Recordset;
using Gen = mvx::SchemaGeneration;

namespace {

class Connection : public ::testing::TestWithParam<Driver> {
protected:
    ServerDb db_{GetParam(), Gen::New};
};

qint32 errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const DbError& e) {
        EXPECT_FALSE(e.description().isEmpty());
        return e.number();
    }
    return 0;
}

} // namespace

TEST_P(Connection, FindsTheDialectOfTheServerBehindTheDriver)
{
    EXPECT_EQ(db_.connection().dialect().kind(), platform::SqlDialect::Kind::SQLite);
}

TEST_P(Connection, BoundValuesArriveAsTheyAreWhateverCharactersTheyHold)
{
    platform::DbConnection& c = db_.connection();
    const QStringList values = {
        QStringLiteral("O'Brien"),
        QStringLiteral("x'); DROP TABLE Subscriber; --"),
        QString::fromUtf8("Zoë Łukasik-Ødegaard"),
        QString::fromUtf8("日本語の名前"),
        QString::fromUtf8("emoji \xF0\x9F\x98\x80 pair"),
        QStringLiteral("back\\slash \"quoted\" %_ ? :name"),
        QStringLiteral("tab\tnew\nline"),
    };
    int n = 0;
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        const QString id = QStringLiteral("{bound-") + QString::number(n++) + u'}';
        EXPECT_EQ(c.insertRow(QStringLiteral("Subscriber"),
                              {QStringLiteral("SubscriberObjectID"), QStringLiteral("Alias"), QStringLiteral("DisplayName"),
                               QStringLiteral("SubscriberType")},
                              {id, value, value, 2}),
                  1);
        Recordset rs = c.query(QStringLiteral("SELECT Alias, DisplayName, SubscriberType FROM Subscriber WHERE Alias = ?"),
                               {value});
        ASSERT_EQ(rs.recordCount(), 1);
        EXPECT_EQ(rs.value(QStringLiteral("Alias")).toString(), value);
        EXPECT_EQ(rs.value(QStringLiteral("DisplayName")).toString(), value);
        EXPECT_EQ(rs.value(QStringLiteral("SubscriberType")).toInt(), 2);
    }
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Subscriber WHERE SubscriberObjectID LIKE ?"),
                         {QStringLiteral("{bound-%")})
                  .toInt(),
              values.size());
}

TEST_P(Connection, NullAndEmptyTextStayApart)
{
    platform::DbConnection& c = db_.connection();
    const QString alias = db_.summary().listedAliases.first();
    EXPECT_EQ(c.updateRows(QStringLiteral("Subscriber"), {QStringLiteral("RemoteAddress"), QStringLiteral("FirstName")},
                           {QStringLiteral(""), QVariant()}, QStringLiteral("Alias"), alias),
              1);
    Recordset rs = c.query(QStringLiteral("SELECT RemoteAddress, FirstName, RemoteAddress IS NULL, FirstName IS NULL "
                                          "FROM Subscriber WHERE Alias = ?"),
                           {alias});
    ASSERT_FALSE(rs.eof());
    EXPECT_TRUE(rs.value(0).isValid());
    EXPECT_EQ(rs.value(0).toString(), QString());
    EXPECT_EQ(rs.value(2).toInt(), 0);
    EXPECT_TRUE(rs.value(1).isNull());
    EXPECT_EQ(rs.value(3).toInt(), 1);
}

TEST_P(Connection, ReportsRowsChangedAndNoRowForAnUnknownKey)
{
    platform::DbConnection& c = db_.connection();
    EXPECT_EQ(c.updateRows(QStringLiteral("CallHandler"), {QStringLiteral("Alias")}, {QStringLiteral("ch_x")},
                           QStringLiteral("CallHandlerObjectID"), QStringLiteral("{no-such-handler}")),
              0);
    EXPECT_EQ(c.execute(QStringLiteral("UPDATE Subscriber SET HomeServer = ? WHERE SubscriberType = ?"),
                        {QStringLiteral("MAIL09"), 2}),
              db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Subscriber WHERE SubscriberType = 2")).toLongLong());
}

TEST_P(Connection, MapsServerErrorsToTheProvidersCodes)
{
    platform::DbConnection& c = db_.connection();
    struct Case {
        const char* sql;
        qint32 expected;
    } cases[] = {
        {"SELECT DtmfAccessId FROM GlobalSubscriber", DbError::ErrorsInCommand},
        {"SELECT Alias FROM Subscriber WHERE NoSuchColumn = 1", DbError::ErrorsInCommand},
        {"SELEC Alias FROM Subscriber", DbError::ErrorsInCommand},
        {"SELECT * FROM NoSuchTable", DbError::NoSuchTable},
        {"DROP TABLE \"#NonSubscribers\"", DbError::NoSuchTable},
        {"INSERT INTO Subscriber (SubscriberObjectID, Alias) VALUES ('{x}', 'x')", DbError::IntegrityViolation},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        EXPECT_EQ(errorOf([&] { c.query(QString::fromLatin1(k.sql)); }), k.expected);
    }
    // The same with bound values, which go through a prepared statement.
    EXPECT_EQ(errorOf([&] { c.query(QStringLiteral("SELECT Nope FROM Subscriber WHERE Alias = ?"), {QStringLiteral("a")}); }),
              DbError::ErrorsInCommand);
    EXPECT_EQ(errorOf([&] { c.execute(QStringLiteral("UPDATE Nowhere SET a = ?"), {1}); }), DbError::NoSuchTable);
    // A failed statement leaves the connection usable.
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Location")).toInt(), 2);
}

TEST_P(Connection, OpenOnAnOpenConnectionIsRefusedAndChangesNothing)
{
    platform::DbConnection& c = db_.connection();
    EXPECT_EQ(errorOf([&] { c.open(mvxtest::sqliteFileSettings(GetParam(), QStringLiteral("/nonexistent/x.db")), QString()); }),
              DbError::ObjectOpen);
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Location")).toInt(), 2);
}

TEST_P(Connection, AClosedConnectionRefusesEveryCall)
{
    platform::DbConnection& c = db_.connection();
    c.close();
    c.close();
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(errorOf([&] { c.query(QStringLiteral("SELECT DtmfAccessId FROM GlobalSubscriber")); }), DbError::ObjectClosed);
    EXPECT_EQ(errorOf([&] { c.execute(QStringLiteral("DELETE FROM Subscriber")); }), DbError::ObjectClosed);
    EXPECT_EQ(errorOf([&] { c.beginTransaction(); }), DbError::ObjectClosed);
    // And it opens again.
    c.open(mvxtest::sqliteFileSettings(GetParam(), db_.file()), QStringLiteral("OndrelDb"));
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Location")).toInt(), 2);
}

TEST_P(Connection, AMissingDatabaseFileIsAnErrorAndIsNotCreated)
{
    const QString missing = db_.file() + QStringLiteral(".missing");
    platform::DbConnection c;
    const platform::DataSourceSettings s = mvxtest::sqliteFileSettings(GetParam(), missing);
    EXPECT_NE(errorOf([&] { c.open(s, QStringLiteral("OndrelDb")); }), 0);
    EXPECT_FALSE(c.isOpen());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_P(Connection, CommittedChangesStayAndRolledBackOnesLeaveNoTrace)
{
    platform::DbConnection& c = db_.connection();
    const QString alias = db_.summary().listedAliases.first();
    const QString changed = QStringLiteral("changed.alias");
    {
        platform::DbTransaction t(c);
        c.updateRows(QStringLiteral("Subscriber"), {QStringLiteral("Alias")}, {changed}, QStringLiteral("Alias"), alias);
        c.updateRows(QStringLiteral("CallHandler"), {QStringLiteral("Alias")}, {QStringLiteral("ch_") + changed},
                     QStringLiteral("Alias"), QStringLiteral("ch_") + alias);
        // No commit: leaving the scope rolls both back.
    }
    EXPECT_FALSE(c.inTransaction());
    auto other = db_.openAnother();
    auto count = [&](const QString& table, const QString& value) {
        return other->query(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE Alias = ?"), {value})
            .value(0)
            .toInt();
    };
    EXPECT_EQ(count(QStringLiteral("Subscriber"), alias), 1);
    EXPECT_EQ(count(QStringLiteral("CallHandler"), QStringLiteral("ch_") + alias), 1);
    {
        platform::DbTransaction t(c);
        c.updateRows(QStringLiteral("Subscriber"), {QStringLiteral("Alias")}, {changed}, QStringLiteral("Alias"), alias);
        c.updateRows(QStringLiteral("CallHandler"), {QStringLiteral("Alias")}, {QStringLiteral("ch_") + changed},
                     QStringLiteral("Alias"), QStringLiteral("ch_") + alias);
        t.commit();
    }
    EXPECT_EQ(count(QStringLiteral("Subscriber"), changed), 1);
    EXPECT_EQ(count(QStringLiteral("CallHandler"), QStringLiteral("ch_") + changed), 1);
}

TEST_P(Connection, AWriteBlockedByAnotherWriterFailsAndWritesNothing)
{
    auto writer = db_.openAnother();
    writer->beginTransaction();
    writer->execute(QStringLiteral("UPDATE Location SET DisplayName = ? WHERE Undeletable = 0"), {QStringLiteral("held")});

    platform::DbConnection& c = db_.connection();
    const QString alias = db_.summary().listedAliases.first();
    qint32 number = 0;
    try {
        platform::DbTransaction t(c);
        c.updateRows(QStringLiteral("Subscriber"), {QStringLiteral("DisplayName")}, {QStringLiteral("never")},
                     QStringLiteral("Alias"), alias);
        t.commit();
    } catch (const DbError& e) {
        number = e.number();
    }
    EXPECT_EQ(number, DbError::General);
    EXPECT_FALSE(c.inTransaction());
    writer->rollbackTransaction();

    EXPECT_NE(db_.scalar(QStringLiteral("SELECT DisplayName FROM Subscriber WHERE Alias = ?"), {alias}).toString(),
              QStringLiteral("never"));
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Location WHERE DisplayName = 'held'")).toInt(), 0);
}

TEST_P(Connection, ACommitThatAReaderBlocksFailsAndBothWritesAreUndone)
{
    auto reader = db_.openAnother();
    reader->beginTransaction();
    reader->query(QStringLiteral("SELECT COUNT(*) FROM Subscriber"));

    platform::DbConnection& c = db_.connection();
    const QString alias = db_.summary().listedAliases.first();
    bool failed = false;
    try {
        platform::DbTransaction t(c);
        c.updateRows(QStringLiteral("Subscriber"), {QStringLiteral("Alias")}, {QStringLiteral("moved")},
                     QStringLiteral("Alias"), alias);
        c.updateRows(QStringLiteral("CallHandler"), {QStringLiteral("Alias")}, {QStringLiteral("ch_moved")},
                     QStringLiteral("Alias"), QStringLiteral("ch_") + alias);
        t.commit();
    } catch (const DbError&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    reader->rollbackTransaction();

    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Subscriber WHERE Alias = ?"), {alias}).toInt(), 1);
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM CallHandler WHERE Alias = 'ch_moved'")).toInt(), 0);
    // The connection is usable for the next transaction.
    platform::DbTransaction again(c);
    EXPECT_EQ(c.updateRows(QStringLiteral("Subscriber"), {QStringLiteral("Alias")}, {QStringLiteral("moved")},
                           QStringLiteral("Alias"), alias),
              1);
    again.commit();
}

TEST_P(Connection, EachInstanceHasASessionOfItsOwn)
{
    auto other = db_.openAnother();
    EXPECT_NE(other->connectionName(), db_.connection().connectionName());
    db_.connection().createTempTable(QStringLiteral("#Mine"), {{QStringLiteral("A"), platform::SqlColumn::Type::Integer, 0}});
    EXPECT_EQ(errorOf([&] { other->query(QStringLiteral("SELECT * FROM \"#Mine\"")); }), DbError::NoSuchTable);
    other.reset();
    // Closing another instance leaves this one working.
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM \"#Mine\"")).toInt(), 0);
}

TEST_P(Connection, PreparedStatementRunsManyTimes)
{
    platform::DbConnection& c = db_.connection();
    platform::DbStatement insert =
        c.prepare(QStringLiteral("INSERT INTO Location (LocationObjectId, Alias, Undeletable) VALUES (?, ?, 0)"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(insert.execute({QStringLiteral("{loc-") + QString::number(i) + u'}', QStringLiteral("L") + QString::number(i)}), 1);
    platform::DbStatement select = c.prepare(QStringLiteral("SELECT Alias FROM Location WHERE LocationObjectId = ?"));
    EXPECT_EQ(select.query({QStringLiteral("{loc-3}")}).value(0).toString(), QStringLiteral("L3"));
    EXPECT_TRUE(select.query({QStringLiteral("{loc-9}")}).eof());
    c.close();
    EXPECT_THROW(select.query({QStringLiteral("{loc-3}")}), DbError);
}

INSTANTIATE_TEST_SUITE_P(Drivers, Connection, ::testing::Values(Driver::Sqlite, Driver::Odbc), dbtest::DriverName());

// Opening by data source name, as the program does with the computer name.
TEST(ConnectionByDataSource, UsesTheRegistrySettingsOfThatName)
{
    ServerDb db(Driver::Sqlite, Gen::Old);
    platform::MemoryRegistryStore store;
    platform::setRegistry(&store);
    const QString key = platform::DataSourceSettings::registryKey(QStringLiteral("VMHOST"));
    store.createKey(key, nullptr);
    store.writeValue(key, QStringLiteral("Driver"), platform::RegistryValue::fromText(QStringLiteral("QSQLITE")));
    store.writeValue(key, QStringLiteral("File"), platform::RegistryValue::fromText(db.file()));

    platform::DbConnection c;
    c.open(QStringLiteral("VMHOST"), QStringLiteral("OndrelDb"));
    EXPECT_EQ(c.query(QStringLiteral("SELECT COUNT(*) FROM Location")).value(0).toInt(), 2);

    platform::DbConnection unknown;
    EXPECT_EQ(errorOf([&] { unknown.open(QStringLiteral("ELSEWHERE"), QStringLiteral("OndrelDb")); }), DbError::General);
    EXPECT_FALSE(unknown.isOpen());
    platform::setRegistry(nullptr);
}

// An ODBC login's password comes from its file, and only from a file its owner alone can read.
TEST(ConnectionPassword, IsReadFromAnOwnerOnlyFile)
{
    ServerDb db(Driver::Odbc, Gen::New);
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath(QStringLiteral("db.pw"));
    QFile f(passwordFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not;used}\n");
    f.close();
    platform::DataSourceSettings s = mvxtest::sqliteFileSettings(Driver::Odbc, db.file());
    s.passwordFile = passwordFile;

    QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    platform::DbConnection refused;
    EXPECT_EQ(errorOf([&] { refused.open(s, QStringLiteral("OndrelDb")); }), DbError::General);
    EXPECT_FALSE(refused.isOpen());

    QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    platform::DbConnection c;
    c.open(s, QStringLiteral("OndrelDb"));
    EXPECT_EQ(c.query(QStringLiteral("SELECT COUNT(*) FROM Location")).value(0).toInt(), 2);
}

// The login time-out reaches the ODBC connection and the lock time-out the SQL Server session, as
// unixODBC's trace shows. The SQLite driver behind ODBC refuses SQL Server's SET: a session that
// cannot take its lock time-out is not used, and the message names the setting.
TEST(ConnectionTimeouts, ReachTheConnectionAndTheSession)
{
    ServerDb db(Driver::Odbc, Gen::New);
    QTemporaryDir dir;
    struct Case {
        const char* dialect;
        int login;
        int lock;
        const char* attribute;  // nullptr: none set
        const char* session;    // nullptr: none run
    } cases[] = {
        {"sqlserver", 7, 9, "SQL_ATTR_LOGIN_TIMEOUT = 0x7", "SET LOCK_TIMEOUT 9000"},
        {"sqlserver", 0, 0, nullptr, nullptr},
        {"sqlite", 12, 9, "SQL_ATTR_LOGIN_TIMEOUT = 0xc", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialect) + " login " + std::to_string(c.login) + " lock " + std::to_string(c.lock));
        const QString trace = dir.filePath(QStringLiteral("trace%1.log").arg(++n));
        platform::DataSourceSettings s = mvxtest::sqliteFileSettings(Driver::Odbc, db.file());
        s.options = mvxtest::odbcTraceOptions(trace);
        s.dialect = QLatin1String(c.dialect);
        s.loginTimeoutSeconds = c.login;
        s.lockTimeoutSeconds = c.lock;
        platform::DbConnection connection;
        QString refusal;
        try {
            connection.open(s, QStringLiteral("OndrelDb"));
        } catch (const DbError& e) {
            refusal = e.description();
        }
        connection.close();

        const QStringList attributes = mvxtest::odbcTracedConnectAttributes(trace);
        const QStringList logins = attributes.filter(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT"));
        EXPECT_EQ(logins, c.attribute ? QStringList{QLatin1String(c.attribute)} : QStringList());
        const QStringList sessions = mvxtest::odbcTracedStatements(trace).filter(QStringLiteral("LOCK_TIMEOUT"));
        EXPECT_EQ(sessions, c.session ? QStringList{QLatin1String(c.session)} : QStringList());
        EXPECT_EQ(refusal.contains(QLatin1String("LockTimeoutSeconds")), c.session != nullptr) << refusal.toStdString();
        EXPECT_EQ(refusal.isEmpty(), c.session == nullptr) << refusal.toStdString();
    }
}

// A server that takes the connection and never answers: FreeTDS, which has no login time-out of its
// own, gives up at the setting's, and the message names it.
TEST(ConnectionTimeouts, ALoginToAServerThatNeverAnswersEndsAtTheLoginTimeOut)
{
    const QString freeTds = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
    if (!QFile::exists(freeTds))
        GTEST_SKIP() << "FreeTDS is not installed";
    QTcpServer silent;  // the kernel completes the handshake; nothing ever reads or answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    platform::DataSourceSettings s;
    s.driver = QStringLiteral("QODBC");
    s.connectionString = QStringLiteral("Driver=") + freeTds + QStringLiteral(";Server=127.0.0.1;Port=") +
                         QString::number(silent.serverPort()) + QStringLiteral(";TDS_Version=7.4;UID=mvx");
    s.loginTimeoutSeconds = 2;

    QElapsedTimer clock;
    clock.start();
    platform::DbConnection c;
    QString message;
    try {
        c.open(s, QStringLiteral("OndrelDb"));
    } catch (const DbError& e) {
        message = e.description();
    }
    EXPECT_FALSE(c.isOpen());
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(message.contains(QLatin1String("the setting LoginTimeoutSeconds, 2 s"))) << message.toStdString();
}

namespace {

const QString kFreeTds = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");

// A listener on the loopback that takes one TDS 7.0 login and hands back the password in it (the
// login packet carries it as UTF-16 with each byte's halves swapped and XORed with 0xA5), then hangs up.
class LoginCatcher {
public:
    LoginCatcher()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port_ = ntohs(a.sin_port);
        password_ = std::async(std::launch::async, [fd = fd_] { return catchOne(fd); });
    }
    ~LoginCatcher()
    {
        ::shutdown(fd_, SHUT_RDWR);  // wakes an accept() that no login came to
        if (password_.valid())
            password_.wait();
        ::close(fd_);
    }
    quint16 port() const { return port_; }
    QString password() { return password_.wait_for(std::chrono::seconds(20)) == std::future_status::ready ? password_.get() : QStringLiteral("<no login>"); }

private:
    static bool readAll(int fd, char* out, size_t n)
    {
        for (size_t got = 0; got < n;) {
            const ssize_t r = ::read(fd, out + got, n - got);
            if (r <= 0)
                return false;
            got += size_t(r);
        }
        return true;
    }
    static QString catchOne(int listener)
    {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            return QStringLiteral("<no connection>");
        QByteArray login;
        for (;;) {  // the packets of one message, until the one marked last
            char head[8];
            if (!readAll(fd, head, 8))
                break;
            const int size = (quint8(head[2]) << 8) | quint8(head[3]);
            QByteArray body(size - 8, '\0');
            if (!readAll(fd, body.data(), size_t(body.size())))
                break;
            login += body;
            if (head[1] & 0x01)
                break;
        }
        ::close(fd);
        if (login.size() < 48)
            return QStringLiteral("<short login>");
        const auto word = [&](int at) { return quint8(login[at]) | (quint8(login[at + 1]) << 8); };
        const int offset = word(44);
        const int characters = word(46);
        QByteArray bytes = login.mid(offset, characters * 2);
        for (char& b : bytes) {
            const quint8 x = quint8(b) ^ 0xA5;
            b = char(quint8((x << 4) | (x >> 4)));
        }
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), characters);
    }

    int fd_ = -1;
    quint16 port_ = 0;
    std::future<QString> password_;
};

} // namespace

// FreeTDS reads a braced password as written: braces, '=' and ';' reach the server as they stand,
// and a password FreeTDS cannot carry is refused before anything is sent.
TEST(ConnectionPassword, FreeTdsLogsInWithThePasswordAsWritten)
{
    if (!QFile::exists(kFreeTds))
        GTEST_SKIP() << "FreeTDS is not installed";
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath(QStringLiteral("db.pw"));
    for (const char* password : {"a;b", "a=b", "a{b", "a}b", "ab}", "{p;w}d=x}", "a};b"}) {
        SCOPED_TRACE(password);
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(password);
        f.write("\n");
        f.close();
        QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        LoginCatcher server;
        platform::DataSourceSettings s;
        s.driver = QStringLiteral("QODBC");
        s.connectionString = QStringLiteral("Driver=") + kFreeTds + QStringLiteral(";Server=127.0.0.1;Port=") +
                             QString::number(server.port()) + QStringLiteral(";TDS_Version=7.0;UID=mvx");
        s.passwordFile = passwordFile;
        s.loginTimeoutSeconds = 5;
        platform::DbConnection c;
        QString refusal;
        try {
            c.open(s, QStringLiteral("OndrelDb"));
        } catch (const DbError& e) {
            refusal = e.description();
        }
        EXPECT_FALSE(c.isOpen());
        if (QByteArray(password).contains("};")) {
            EXPECT_TRUE(refusal.contains(QLatin1String("PasswordFile"))) << refusal.toStdString();
            EXPECT_FALSE(refusal.contains(QLatin1String(password)));
            continue;
        }
        EXPECT_EQ(server.password(), QString::fromLatin1(password));
    }
}
