// TLS that checks whom it talks to, against MariaDB instances of the test's own that speak TLS
// with certificates made at test time: the server's CA accepted; an unknown CA, a certificate
// for another host, one that has expired or is not valid yet, and a server without TLS refused
// with a word on TLS and why; SSLVerify=False leaving out the host name, and without SSLCA every
// check; and an account that requires TLS told so.
#include "tests/console/ConsoleFixture.h"
#include "tests/sql/SqlTestSupport.h"
#include "tests/support/ExpectThrow.h"

#include "data/UnitDM.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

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

bool RunOpenssl(const QStringList &arguments, const QString &folder)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.start(u"openssl"_s, arguments);
    EXPECT_TRUE(openssl.waitForFinished(60000));
    EXPECT_EQ(openssl.exitCode(), 0) << arguments.join(u' ').toStdString() << ": "
                                     << openssl.readAllStandardError().toStdString();
    return openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}

// The certificates of a TLS instance, swapped while it runs (FLUSH SSL reads its files again):
// each one issued by the instance's own CA for a host name and a time span of the test's
// choosing. The instance's own certificate is back when the object goes.
class TServerCertificates {
public:
    TServerCertificates(const TPrivateServer &server, const TServerAddress &address)
        : FTls(server.Folder() + u"/tls/"_s), FAddress(address)
    {
        for (const QString &name : {u"server-cert.pem"_s, u"server-key.pem"_s}) {
            QFile file(FTls + name);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            FOriginal.push_back(file.readAll());
        }
        // A signing database of openssl's own, which `openssl ca` keeps beside what it signs.
        WriteLinesFile(FDir.path() + u"/ca.cnf"_s,
                       {u"[ca]"_s, u"default_ca = test"_s, u"[test]"_s, u"database = index.txt"_s, u"new_certs_dir = ."_s,
                        u"serial = serial"_s, u"default_md = sha256"_s, u"policy = any"_s, u"unique_subject = no"_s,
                        u"[any]"_s, u"commonName = supplied"_s});
        WriteLinesFile(FDir.path() + u"/index.txt"_s, {});
        WriteLinesFile(FDir.path() + u"/serial"_s, {u"01"_s});
        RunOpenssl({u"req"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-subj"_s, u"/CN=zeltaro test server"_s,
                    u"-keyout"_s, u"key.pem"_s, u"-out"_s, u"request.csr"_s},
                   FDir.path());
    }
    ~TServerCertificates()
    {
        const QStringList names = {u"server-cert.pem"_s, u"server-key.pem"_s};
        for (qsizetype i = 0; i < names.size(); ++i) {
            QFile file(FTls + names[i]);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(FOriginal[size_t(i)]);
        }
        try {
            TAdminConnection(FAddress).Exec(u"FLUSH SSL"_s);
        } catch (const std::exception &) {
        }
    }
    // The server now shows a certificate for `host` (an address, or a name), valid from
    // `from` until `until` (openssl's YYYYMMDDHHMMSSZ).
    void Install(const QString &host, const QString &from, const QString &until)
    {
        const QString name = u"cert-%1.pem"_s.arg(++FIssued);
        const bool address = !host.isEmpty() && std::all_of(host.begin(), host.end(), [](QChar c) { return c.isDigit() || c == u'.'; });
        WriteLinesFile(FDir.path() + u"/names.ext"_s, {u"subjectAltName=%1:%2"_s.arg(address ? u"IP"_s : u"DNS"_s, host)});
        ASSERT_TRUE(RunOpenssl({u"ca"_s, u"-batch"_s, u"-notext"_s, u"-config"_s, u"ca.cnf"_s, u"-cert"_s, FTls + u"ca.pem"_s,
                                u"-keyfile"_s, FTls + u"ca-key.pem"_s, u"-in"_s, u"request.csr"_s, u"-out"_s, name,
                                u"-startdate"_s, from, u"-enddate"_s, until, u"-extfile"_s, u"names.ext"_s},
                               FDir.path()));
        for (const auto &[from, to] : {std::pair{name, u"server-cert.pem"_s}, std::pair{u"key.pem"_s, u"server-key.pem"_s}}) {
            QFile::remove(FTls + to);
            ASSERT_TRUE(QFile::copy(FDir.path() + u'/' + from, FTls + to));
        }
        TAdminConnection(FAddress).Exec(u"FLUSH SSL"_s);
    }

private:
    QString FTls;
    TServerAddress FAddress;
    QTemporaryDir FDir;
    std::vector<QByteArray> FOriginal;
    int FIssued = 0;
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

struct TCertificateCase {
    const char *Name;
    QString Host;                // the certificate's
    QString From, Until;
    QStringList Extra;           // parameter lines beside UseSSL=True
    QString Says;                // the refusal's reason; empty: the connection is made, encrypted
};

// What the library says of a certificate, said in the box in words an administrator can act on
// (its own words after them); with SSLVerify=False the CA that SSLCA names still decides, and
// only without SSLCA does nothing stand in the way.
TEST(Tls, EachRefusalSaysWhyAndSslVerifyOffLeavesOutOnlyWhatItSays)
{
    TPrivateServer server(u"tls-certs"_s, u"127.0.0.1"_s);
    const TServerAddress address = server.Address();
    ASSERT_FALSE(address.TlsCa.isEmpty());
    TServerCertificates certificates(server, address);
    QTemporaryDir temp;
    const QString stray = StrayCa(temp);
    const QString ownCa = u"SSLCA="_s + address.TlsCa;
    const QString past = u"20200101000000Z"_s, pastEnd = u"20200201000000Z"_s;
    const QString now = u"20240101000000Z"_s, future = u"20400101000000Z"_s, futureEnd = u"20410101000000Z"_s;
    const QString expired = u"the server's certificate has expired, or the date on this computer is wrong"_s;

    const std::vector<TCertificateCase> cases = {
        {"valid", u"127.0.0.1"_s, now, future, {ownCa}, {}},
        {"expired", u"127.0.0.1"_s, past, pastEnd, {ownCa}, expired},
        {"not valid yet", u"127.0.0.1"_s, future, futureEnd, {ownCa},
         u"the server's certificate is not valid yet, or the date on this computer is wrong"_s},
        {"another host", u"db.elsewhere.invalid"_s, now, future, {ownCa},
         u"the server's certificate is not issued for the host name \"127.0.0.1\""_s},
        {"unknown CA", u"127.0.0.1"_s, now, future, {u"SSLCA="_s + stray},
         u"the server's certificate is not signed by the CA in \"%1\""_s.arg(stray)},
        // SSLVerify=False leaves out the host name, and nothing else, while a CA is named.
        {"no host check: another host", u"db.elsewhere.invalid"_s, now, future, {ownCa, u"SSLVerify=False"_s}, {}},
        {"no host check: unknown CA", u"127.0.0.1"_s, now, future, {u"SSLCA="_s + stray, u"SSLVerify=False"_s},
         u"the server's certificate is not signed by the CA in \"%1\""_s.arg(stray)},
        {"no host check: expired", u"127.0.0.1"_s, past, pastEnd, {ownCa, u"SSLVerify=False"_s}, expired},
        // Without a CA, SSLVerify=False only encrypts.
        {"no checks: expired, another host", u"db.elsewhere.invalid"_s, past, pastEnd, {u"SSLVerify=False"_s}, {}},
    };
    for (const TCertificateCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(certificates.Install(c.Host, c.From, c.Until));
        TSqlConnection connection;
        PointAtTls(connection, address, c.Extra);
        if (c.Says.isEmpty()) {
            ASSERT_NO_THROW(connection.Open());
            EXPECT_FALSE(SessionCipher(connection).isEmpty());
            continue;
        }
        const auto e = ExpectThrow<EConnectionFailure>([&] { connection.Open(); }, c.Name);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ErrorCode(), 2026u);
        EXPECT_TRUE(e->Message().startsWith(u"TLS connection to \"127.0.0.1\" refused: "_s + c.Says + u" ("_s)) << e->what();
        EXPECT_FALSE(connection.Connected());
    }
}

// A server that does not speak TLS at all, whichever checks are asked for: the refusal says so,
// not that a CA is missing.
TEST(Tls, ServerWithoutTlsIsToldAsSuch)
{
    TScratchDatabase db;
    QTemporaryDir temp;
    const QString stray = StrayCa(temp);
    const std::vector<TRefusalCase> cases = {
        {"checks on", {}, {}},
        {"a CA named", {u"SSLCA="_s + stray}, {}},
        {"checks off", {u"SSLVerify=False"_s}, {}},
    };
    for (const TRefusalCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TSqlConnection connection;
        PointAtTls(connection, db.Address(), c.Extra);
        TSqlEvents log;
        log.Watch(connection);
        const auto e = ExpectThrow<EConnectionFailure>([&] { connection.Open(); }, c.Name);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ErrorCode(), 2026u);
        EXPECT_TRUE(e->Message().startsWith(
            u"TLS connection to \"%1\" refused: the server does not offer encrypted connections"_s.arg(db.Address().Host)))
            << e->what();
        EXPECT_FALSE(connection.Connected());
        EXPECT_EQ(log.Lines.size(), 1) << log.Lines.join(u'\n').toStdString();
    }
}
