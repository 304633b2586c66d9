// The SQL Server road through the real FreeTDS driver, against a stand-in on the loopback that
// speaks enough TDS to show what the driver puts on the wire.
#include "platform/database/DbConnection.h"
#include "tests/integration/database/DbFixture.h"
#include "tests/integration/testdatabase/TdsListener.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

using mvxtest::TdsListener;
using platform::DbError;

namespace {

class FreeTds : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (mvxtest::freeTdsLibrary().isEmpty())
            GTEST_SKIP() << "FreeTDS is not installed";
    }

    static platform::DataSourceSettings settings(const TdsListener& server)
    {
        platform::DataSourceSettings s;
        s.driver = QStringLiteral("QODBC");
        s.connectionString = server.connectionString();
        s.loginTimeoutSeconds = 5;
        return s;
    }

    // Opens, runs the calls, closes; the message of a refusal, empty when all went through.
    static QString run(const platform::DataSourceSettings& s, const std::function<void(platform::DbConnection&)>& calls = {})
    {
        platform::DbConnection c;
        try {
            c.open(s, QStringLiteral("OndrelDb"));
            if (calls)
                calls(c);
        } catch (const DbError& e) {
            return e.description();
        }
        return QString();
    }

    static QByteArray utf16(const QString& s) { return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2); }
};

// FreeTDS reads a braced password as written: braces, '=' and ';' reach the server as they stand,
// and a password FreeTDS cannot carry is refused before anything is sent.
TEST_F(FreeTds, LogsInWithThePasswordAsWritten)
{
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath(QStringLiteral("db.pw"));
    for (const char* password : {"plain", "a;b", "a=b", "a{b", "a}b", "ab}", "{p;w}d=x}", "a};b"}) {
        SCOPED_TRACE(password);
        QFile f(passwordFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(password) + '\n');
        f.close();
        QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        TdsListener server;
        platform::DataSourceSettings s = settings(server);
        s.passwordFile = passwordFile;
        const QString refusal = run(s);
        if (QByteArray(password).contains("};")) {
            EXPECT_TRUE(refusal.contains(QLatin1String("PasswordFile"))) << refusal.toStdString();
            EXPECT_FALSE(refusal.contains(QLatin1String(password)));
            continue;
        }
        EXPECT_EQ(refusal, QString());
        EXPECT_EQ(server.seen().password, QString::fromLatin1(password));
    }
}

// Every text goes as nvarchar in UTF-16, whatever Qt's driver chooses for FreeTDS, and an nvarchar
// column comes back whole: the server sees "@P1 NVARCHAR(11)" and the name's UTF-16 bytes.
TEST_F(FreeTds, TextsTravelAsNvarcharAndReadBackWhole)
{
    const QString name = QString::fromUtf8("Zieli\u0144ski \u65B0");
    const QString other = QString::fromUtf8("\u0141ukasik \u65B0\u65B0\u65B0 ") + QString::fromUtf8("\U0001F600").repeated(3);
    TdsListener server({name, other});
    QStringList read;
    EXPECT_EQ(run(settings(server),
                  [&](platform::DbConnection& c) {
                      c.execute(QStringLiteral("UPDATE Subscriber SET LastName = ? WHERE SubscriberObjectID = ?"),
                                {name, QStringLiteral("id-1")});
                      platform::Recordset rs =
                          c.query(QStringLiteral("SELECT LastName AS Value FROM Subscriber WHERE Alias = ?"), {name});
                      for (rs.moveFirst(); !rs.eof(); rs.moveNext())
                          read << (rs.value(0).isNull() ? QStringLiteral("<null>") : rs.value(0).toString());
                  }),
              QString());
    EXPECT_EQ(read, QStringList({name, other}));

    const TdsListener::Seen seen = server.seen();
    QByteArray wire;
    for (const QByteArray& call : seen.calls)
        wire += call;
    const QByteArray declaration = wire.mid(wire.indexOf(utf16(QStringLiteral("@P1 "))), 80);
    const std::string declared =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(declaration.constData()), declaration.size() / 2)
            .toStdString();
    EXPECT_TRUE(wire.contains(utf16(QStringLiteral("@P1 NVARCHAR(11),@P2 NVARCHAR(4)")))) << declared;
    EXPECT_FALSE(wire.contains(utf16(QStringLiteral(" VARCHAR(")))) << declared;
    // nvarchar of 22 bytes, then the value: 5A 00 69 00 65 00 6C 00 69 00 44 01 73 00 6B 00 69 00 20 00 B0 65
    EXPECT_TRUE(wire.contains(QByteArray::fromHex("e7160016005a00690065006c00690044017300") + QByteArray::fromHex("6b006900200" "0b065")))
        << wire.toHex().toStdString();
}

// SQL Server follows an error with "The statement has been terminated." (3621), both in the login's
// language: the error's own number decides, and a lock time-out names the setting that set it.
TEST_F(FreeTds, TheErrorBeforeTheStatementsEndDecidesInAnyLanguage)
{
    const TdsListener::Message terminated{3621, 0, QStringLiteral("Die Anweisung wurde beendet.")};
    const struct {
        TdsListener::Message error;
        qint32 expected;
        const char* named;
    } cases[] = {
        {{1222, 16, QStringLiteral("Das Timeout f\u00FCr die Sperranforderung wurde \u00FCberschritten.")},
         DbError::LockTimeout,
         "(lock time-out: the setting LockTimeoutSeconds, 30 s)"},
        {{2627, 14, QStringLiteral("Verletzung der PRIMARY KEY-Einschr\u00E4nkung 'PK_Subscriber'.")},
         DbError::IntegrityViolation,
         ""},
        {{8152, 16, QStringLiteral("Zeichenfolgen- oder Bin\u00E4rdaten w\u00FCrden abgeschnitten.")}, DbError::DataOverflow, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.number);
        TdsListener server({}, {c.error, terminated});
        qint32 number = 0;
        QString message;
        platform::DbConnection connection;
        connection.open(settings(server), QStringLiteral("OndrelDb"));
        try {
            connection.execute(QStringLiteral("UPDATE Subscriber SET Alias = ? WHERE SubscriberObjectID = ?"),
                               {QStringLiteral("a"), QStringLiteral("b")});
        } catch (const DbError& e) {
            number = e.number();
            message = e.description();
        }
        connection.close();
        EXPECT_EQ(number, c.expected);
        EXPECT_TRUE(message.contains(c.error.text)) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.named))) << message.toStdString();
    }
}

// The lock time-out reaches the session as it starts, once, before the program's first statement.
TEST_F(FreeTds, TheSessionStartsWithItsLockTimeOut)
{
    for (int seconds : {30, 0}) {
        TdsListener server;
        platform::DataSourceSettings s = settings(server);
        s.lockTimeoutSeconds = seconds;
        EXPECT_EQ(run(s, [](platform::DbConnection& c) { c.execute(QStringLiteral("SELECT 1 WHERE 1 = 0")); }), QString());
        const QStringList batches = server.seen().batches;
        const QStringList expected = seconds ? QStringList{QStringLiteral("SET LOCK_TIMEOUT 30000")} : QStringList();
        EXPECT_EQ(batches.filter(QStringLiteral("LOCK_TIMEOUT")), expected) << batches.join(u'|').toStdString();
        EXPECT_EQ(batches.indexOf(QStringLiteral("SELECT 1 WHERE 1 = 0")), seconds ? 1 : 0) << batches.join(u'|').toStdString();
    }
}

// A server that takes the connection and never answers: FreeTDS, which has no login time-out of its
// own, gives up at the setting's, and the message names it.
TEST_F(FreeTds, ALoginToAServerThatNeverAnswersEndsAtTheLoginTimeOut)
{
    QTcpServer silent;  // the kernel completes the handshake; nothing ever reads or answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    platform::DataSourceSettings s;
    s.driver = QStringLiteral("QODBC");
    s.connectionString = QStringLiteral("Driver=") + mvxtest::freeTdsLibrary() +
                         QStringLiteral(";Server=127.0.0.1;Port=") + QString::number(silent.serverPort()) +
                         QStringLiteral(";TDS_Version=7.4;UID=mvx");
    s.loginTimeoutSeconds = 2;

    QElapsedTimer clock;
    clock.start();
    const QString message = run(s);
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(message.contains(QLatin1String("the setting LoginTimeoutSeconds, 2 s"))) << message.toStdString();
}

} // namespace
