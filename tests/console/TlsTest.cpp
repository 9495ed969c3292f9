// TLS that checks whom it talks to, against MariaDB instances of the test's own that speak TLS
// with certificates made at test time: the server's CA accepted, an unknown CA and a certificate
// for another host refused with a word on TLS and why, and an account that requires TLS told so.
#include "tests/console/ConsoleFixture.h"
#include "tests/sql/SqlTestSupport.h"
#include "tests/support/ExpectThrow.h"

#include "data/UnitDM.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// A connection to `address` that asks for TLS, with `extra` parameter lines.
void PointAtTls(TSqlConnection &connection, const TServerAddress &address, const QStringList &extra)
{
    connection.Params() = ConnectionParamsFor(address);
    connection.Params() << u"UseSSL=True"_s << extra;
    connection.VendorLib = SystemClientLibrary();
    connection.Reconnect.DelayMs = 0;
}

QString SessionCipher(TSqlConnection &connection)
{
    TSqlQuery query(connection, u"Cipher"_s);
    query.SetSQL({u"SHOW SESSION STATUS LIKE 'Ssl_cipher'"_s});
    query.Open();
    return query.Field(1).AsString();
}

// A CA nobody else knows, made here.
QString StrayCa(const QTemporaryDir &dir)
{
    const QString ca = dir.path() + u"/stray-ca.pem"_s;
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"30"_s,
                                 u"-subj"_s, u"/CN=Stray CA"_s, u"-keyout"_s, dir.path() + u"/stray-key.pem"_s,
                                 u"-out"_s, ca});
    EXPECT_TRUE(openssl.waitForFinished(60000));
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    return ca;
}

struct TRefusalCase {
    const char *Name;
    QStringList Extra;
    QString Says;       // what the refusal must say besides "TLS"
};

} // namespace

TEST(Tls, ServerCertificateIsVerifiedAgainstTheSystemStoreOrTheNamedCa)
{
    TPrivateServer server(u"tls-right"_s, u"127.0.0.1"_s);
    const TServerAddress address = server.Address();
    ASSERT_FALSE(address.TlsCa.isEmpty());
    QTemporaryDir temp;
    const QString stray = StrayCa(temp);

    // Its own CA: accepted, and the session is encrypted.
    {
        TSqlConnection connection;
        PointAtTls(connection, address, {u"SSLCA="_s + address.TlsCa});
        ASSERT_NO_THROW(connection.Open());
        EXPECT_FALSE(SessionCipher(connection).isEmpty());
    }

    const std::vector<TRefusalCase> cases = {
        {"system store only", {}, u"not signed by a CA this system trusts"_s},
        {"another CA", {u"SSLCA="_s + stray}, u"not signed by the CA in \"%1\""_s.arg(stray)},
    };
    for (const TRefusalCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TSqlConnection connection;
        PointAtTls(connection, address, c.Extra);
        TSqlEvents log;
        log.Watch(connection);
        const auto e = ExpectThrow<EConnectionFailure>([&] { connection.Open(); }, "Open with an unverifiable certificate");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ErrorCode(), 2026u);
        EXPECT_TRUE(e->Message().startsWith(u"TLS connection to \"127.0.0.1\" refused: "_s)) << e->what();
        EXPECT_TRUE(e->Message().contains(c.Says)) << e->what();
        EXPECT_FALSE(connection.Connected());
        // Refused once, not repaired: the same certificate would be refused again.
        EXPECT_EQ(log.Lines.size(), 1) << log.Lines.join(u'\n').toStdString();
    }

    // A CA file that cannot be read is named before anything is sent.
    {
        TSqlConnection connection;
        PointAtTls(connection, address, {u"SSLCA="_s + temp.path() + u"/missing.pem"_s});
        const auto e = ExpectThrow<EDatabaseError>([&] { connection.Open(); }, "Open with a missing CA file");
        ASSERT_TRUE(e);
        EXPECT_EQ(dynamic_cast<const EMySQLNativeException *>(&*e), nullptr);
        EXPECT_TRUE(e->Message().contains(u"SSLCA"_s) && e->Message().contains(u"missing.pem"_s)) << e->what();
    }

    // Checking can be switched off on purpose; the link is still encrypted.
    {
        TSqlConnection connection;
        PointAtTls(connection, address, {u"SSLVerify=False"_s});
        ASSERT_NO_THROW(connection.Open());
        EXPECT_FALSE(SessionCipher(connection).isEmpty());
    }
}

TEST(Tls, CertificateForAnotherHostIsRefusedEvenFromTheRightCa)
{
    TPrivateServer server(u"tls-wrong"_s, u"db.elsewhere.invalid"_s);
    const TServerAddress address = server.Address();
    TSqlConnection connection;
    PointAtTls(connection, address, {u"SSLCA="_s + address.TlsCa});

    const auto e = ExpectThrow<EConnectionFailure>([&] { connection.Open(); }, "Open with a certificate for another host");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 2026u);
    EXPECT_TRUE(e->Message().startsWith(
        u"TLS connection to \"127.0.0.1\" refused: the server's certificate is not issued for the host name \"127.0.0.1\""_s))
        << e->what();
    EXPECT_FALSE(connection.Connected());
}

using TlsConsoleTest = ConsoleFixture;

// An account that requires TLS, reached by a console that does not use it: the box says TLS and
// how to turn it on; with UseSSL=True and the CA the console starts and shows its lists.
TEST_F(TlsConsoleTest, AccountThatRequiresTlsIsToldAboutTlsAndConnectsWithIt)
{
    TPrivateServer server(u"tls-account"_s, u"127.0.0.1"_s);
    TServerAddress address = server.Address();
    TScratchDatabase db(address);
    InsertSmallFixture(db.Admin());
    db.Admin().Exec(u"CREATE OR REPLACE USER 'zeltaro_tls'@'127.0.0.1' IDENTIFIED BY 'tls-only-account' REQUIRE SSL;"
                    " GRANT ALL PRIVILEGES ON *.* TO 'zeltaro_tls'@'127.0.0.1'"_s);
    address.User = u"zeltaro_tls"_s;
    address.Password = u"tls-only-account"_s;
    const QStringList params = ConnectionParamsFor(address, db.Name(), u"cp1251"_s);

    WriteConnectionFile(params);
    TFormMain &form = Start();

    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_TRUE(Boxes[0].Text.contains(u"Access denied"_s)) << Boxes[0].Text.toStdString();
    EXPECT_TRUE(Boxes[0].Text.contains(u"does not use TLS"_s) && Boxes[0].Text.contains(u"UseSSL=True"_s))
        << Boxes[0].Text.toStdString();
    EXPECT_FALSE(form.UserList().TimerUserList->isActive());
    EXPECT_FALSE(LogLines().filter(u"FDConnectionError: "_s).filter(u"TLS"_s).isEmpty());

    WriteConnectionFile(params + QStringList{u"UseSSL=True"_s, u"SSLCA="_s + address.TlsCa});
    Boxes.clear();
    TFormMain &again = Start();
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    EXPECT_TRUE(again.UserList().TimerUserList->isActive());
    EXPECT_EQ(Parts(again).DBGrid1->model()->rowCount(), 3);
}
