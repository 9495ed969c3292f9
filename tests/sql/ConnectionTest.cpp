// Opening the connection: driver, client library, parameters, events, character set.
#include "tests/sql/SqlTestSupport.h"
#include "tests/support/ExpectThrow.h"

#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Open runs BeforeConnect and then AfterConnect, which gets the open connection and may run
// statements on it; a session variable set there is seen by later queries on the same connection,
// and the Cyrillic marker must survive the trip through cp1251 both ways.
TEST(Connection, OpensRunsSetupAndCloses)
{
    TScratchDatabase db;
    TSqlConnection connection;
    PointAt(connection, db, u"cp1251"_s);
    TSqlEvents log;
    log.Watch(connection);
    QStringList order;
    connection.BeforeConnect = [&] { order << u"before"_s; };
    connection.AfterConnect = [&](TSqlConnection &c) {
        order << u"after"_s;
        c.ExecDirect(u"SET @zeltaro_marker = 'жук'"_s);
    };
    connection.Open();
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(connection.CharacterSet(), u"cp1251"_s);
    EXPECT_EQ(order, (QStringList{u"before"_s, u"after"_s}));
    connection.Open();   // already open: nothing runs again
    EXPECT_EQ(order.size(), 2);

    TSqlQuery query(connection, u"Q"_s);
    // The server's own character_set_client shows that the set given to PointAt reached the
    // session, not only the value CharacterSet reports at 610.
    query.SetSQL({u"SELECT @zeltaro_marker AS m, @@session.character_set_client AS cs"_s});
    query.Open();
    EXPECT_EQ(query.FieldByName(u"m"_s).AsString(), u"жук"_s);
    EXPECT_EQ(query.FieldByName(u"cs"_s).AsString(), u"cp1251"_s);

    // Close also deactivates the query opened on this connection; a clean run leaves no error or
    // lost lines in the log, and the busy notices that came are all balanced.
    connection.Close();
    EXPECT_FALSE(connection.Connected());
    EXPECT_FALSE(query.Active());
    EXPECT_TRUE(log.Lines.isEmpty()) << log.Lines.join(u'\n').toStdString();
    EXPECT_EQ(log.BusyDepth, 0);
    EXPECT_GT(log.BusyCalls, 0);
}

// A query opened on a closed connection opens it first, and the connect hooks run exactly once for
// that.
TEST(Connection, OpeningAQueryConnectsFirst)
{
    TScratchDatabase db;
    TSqlConnection connection;
    PointAt(connection, db);
    int connects = 0;
    connection.AfterConnect = [&](TSqlConnection &) { ++connects; };
    TSqlQuery query(connection, u"Q"_s);
    query.SetSQL({u"SELECT 1 AS one"_s});
    query.Open();
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(query.FieldByName(u"one"_s).AsInteger(), 1);
}

TEST(Connection, WithoutDriverItCannotConnectAndFiresNothing)
{
    TScratchDatabase db;
    // Two ways to lack the driver: no DriverID line at all, and a line naming a driver other than
    // mysql.
    for (const QString &driver : {QString(), u"DriverID=SQLite"_s}) {
        TSqlConnection connection;
        PointAt(connection, db);
        // PointAt writes its own DriverID line, so it is removed first; otherwise the appended
        // line would sit beside it.
        RemoveParamLine(connection.Params(), u"DriverID"_s);
        if (!driver.isEmpty())
            connection.Params() << driver;
        TSqlEvents log;
        log.Watch(connection);
        // An error of the layer, not a server error: the missing driver stops it before any connect.
        const auto e = ExpectThrow<EDatabaseError, EMySQLNativeException>([&] { connection.Open(); },
                                                                          "Open without a driver");
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->Message().contains(u"DriverID"_s)) << e->what();
        EXPECT_FALSE(connection.Connected());
        // An empty log shows that no connection attempt was even reported.
        EXPECT_TRUE(log.Lines.isEmpty());
    }
    // The value matches without regard to case.
    TSqlConnection connection;
    PointAt(connection, db);
    SetParamLine(connection.Params(), u"DriverID"_s, u"mysql"_s);
    EXPECT_NO_THROW(connection.Open());
}

// Three unusable libraries: a path in a directory that does not exist, a file with the right name
// but text content, and a real shared library without the client's functions.
TEST(Connection, UnusableClientLibraryNamesThePathAndFiresNothing)
{
    TScratchDatabase db;
    QTemporaryDir dir;
    const QString notALibrary = dir.filePath(QStringLiteral(ZELTARO_CLIENT_LIBRARY_NAME));
    QFile file(notALibrary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no library");
    file.close();
    // A real shared library that is not the client library.
    Dl_info info{};
    // dladdr gives 0 when the address belongs to no loaded object, hence the check before
    // dli_fname is read.
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&qVersion), &info), 0);
    const QString otherLibrary = QFile::decodeName(info.dli_fname);

    for (const QString &path : {dir.filePath(u"missing/"_s + QStringLiteral(ZELTARO_CLIENT_LIBRARY_NAME)), notALibrary, otherLibrary}) {
        TSqlConnection connection;
        PointAt(connection, db);
        connection.VendorLib = path;
        TSqlEvents log;
        log.Watch(connection);
        const auto e = ExpectThrow<EDatabaseError>([&] { connection.Open(); }, "Open with " + path.toStdString());
        ASSERT_TRUE(e);
        // The path has to appear inside double quotes, so a message naming only part of it does
        // not pass.
        EXPECT_TRUE(e->Message().contains(u'"' + path + u'"')) << e->what();
        EXPECT_TRUE(log.Lines.isEmpty()) << log.Lines.join(u'\n').toStdString();
        EXPECT_FALSE(connection.Connected());
    }
}

// BeforeConnect runs before the library is loaded, so a VendorLib set there replaces the unusable
// path; without that, Open would fail as in the test above.
TEST(Connection, BeforeConnectMayChooseTheLibrary)
{
    TScratchDatabase db;
    TSqlConnection connection;
    PointAt(connection, db);
    connection.VendorLib = u"/nonexistent/"_s + QStringLiteral(ZELTARO_CLIENT_LIBRARY_NAME);
    connection.BeforeConnect = [&] { connection.VendorLib = SystemClientLibrary(); };
    connection.Open();
    EXPECT_TRUE(connection.Connected());
}

// Each wrong-password Open gives 1045 and exactly one more conn line (1, then 2): a refused login
// is not retried, and the password shows in neither the message nor the log.
TEST(Connection, RefusedLoginFiresOnceNoRepairNoPassword)
{
    TScratchDatabase db;
    const QString password = u"Wrong-Secret-81723"_s;
    TSqlConnection connection;
    PointAt(connection, db);
    SetParamLine(connection.Params(), u"Password"_s, password);
    TSqlEvents log;
    log.Watch(connection);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const auto e = ExpectThrow<EMySQLNativeException>([&] { connection.Open(); }, "Open with a wrong password");
        ASSERT_TRUE(e);
        EXPECT_EQ(e->ErrorCode(), 1045u);
        EXPECT_FALSE(e->Message().contains(password));
        EXPECT_EQ(log.Count(u"conn: "_s), attempt);
    }
    EXPECT_EQ(log.Count(u"lost"_s), 0);
    EXPECT_FALSE(log.Lines.join(u'\n').contains(password));
    EXPECT_EQ(log.BusyDepth, 0);
}

// A closed port gives 2003 and counts as an outage: four attempts, each with its own BeforeConnect
// and conn line, and then one lost line.
TEST(Connection, UnreachablePortFiresFourErrorsThenLost)
{
    TScratchDatabase db;
    TSqlConnection connection;
    PointAt(connection, db);
    SetParamLine(connection.Params(), u"Port"_s, QString::number(ClosedPort()));
    int beforeConnects = 0;
    connection.BeforeConnect = [&] { ++beforeConnects; };
    TSqlEvents log;
    log.Watch(connection);
    const auto e = ExpectThrow<EMySQLNativeException>([&] { connection.Open(); }, "Open on a closed port");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 2003u);
    // The fourth line carries the thrown message, so the exception is the last attempt's error;
    // value() gives an empty string if there are fewer lines, and the size assert below names the
    // count.
    EXPECT_EQ(log.Lines.value(3), u"conn: "_s + e->Message());
    ASSERT_EQ(log.Lines.size(), 5) << log.Lines.join(u'\n').toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(log.Lines[i].startsWith(u"conn: "_s)) << log.Lines[i].toStdString();
    EXPECT_EQ(log.Lines[4], u"lost"_s);
    EXPECT_EQ(beforeConnects, 4);
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(log.BusyDepth, 0);
}

// An unknown host is a refusal, not an outage: one error, no repair. (A missing local socket
// is an outage, repaired: LocalSocketTest.)
TEST(Connection, UnknownHostIsNotRepaired)
{
    TScratchDatabase db;
    TSqlConnection connection;
    PointAt(connection, db);
    // Names under .invalid are reserved and never resolve, so this fails without any server
    // answering.
    SetParamLine(connection.Params(), u"Server"_s, u"no-such-host.invalid"_s);
    SetParamLine(connection.Params(), u"LoginTimeout"_s, u"2"_s);
    TSqlEvents log;
    log.Watch(connection);
    const auto e = ExpectThrow<EMySQLNativeException>([&] { connection.Open(); }, "Open on an unknown host");
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->IsConnectionLost()) << e->ErrorCode() << " " << e->what();
    // One line means one attempt: no repair after the first error.
    EXPECT_EQ(log.Lines.size(), 1) << log.Lines.join(u'\n').toStdString();
}

TEST(Connection, UnknownCharacterSetOfTheServerIsAClearError)
{
    TScratchDatabase db;
    TSqlConnection connection;
    PointAt(connection, db, u"swe7"_s);   // the server knows it; we do not
    TSqlEvents log;
    log.Watch(connection);
    const auto e = ExpectThrow<EDatabaseError, EMySQLNativeException>([&] { connection.Open(); },
                                                                      "Open with a set we cannot convert");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->Message().contains(u"swe7"_s)) << e->what();
    EXPECT_FALSE(connection.Connected());
    EXPECT_TRUE(log.Lines.isEmpty());
}

TEST(Connection, OptionsReachTheServer)
{
    TScratchDatabase db;
    TSqlConnection connection;
    PointAt(connection, db);
    // ReadTimeout and WriteTimeout are only required to be accepted; the query below checks the
    // database name and the compression state.
    connection.Params() << u"ReadTimeout=1000"_s << u"WriteTimeout=50"_s;
    connection.Open();
    TSqlQuery query(connection, u"Q"_s);
    query.SetSQL({u"SELECT DATABASE() AS db, s.VARIABLE_VALUE AS compressed"_s,
                  u"FROM information_schema.SESSION_STATUS s WHERE s.VARIABLE_NAME = 'COMPRESSION'"_s});
    query.Open();
    EXPECT_EQ(query.FieldByName(u"db"_s).AsString(), db.Name());
    EXPECT_EQ(query.FieldByName(u"compressed"_s).AsString(), u"ON"_s);   // on when absent
    connection.Close();

    // Changing a parameter takes effect at the next connect; query.Open reconnects the closed
    // connection, as shown in OpeningAQueryConnectsFirst.
    SetParamLine(connection.Params(), u"Compress"_s, u"False"_s);
    query.Open();
    EXPECT_EQ(query.FieldByName(u"compressed"_s).AsString(), u"OFF"_s);
    connection.Close();

    // A port that is not a number is refused by the layer before any connect.
    SetParamLine(connection.Params(), u"Port"_s, u"x12"_s);
    EXPECT_THROW(connection.Open(), EDatabaseError);
}

// A port the library would cut to 16 bits (the server's own port plus 65536 would reach the
// server itself) or take as "the default" (0) is refused before any connect, naming the port.
TEST(Connection, PortOutsideOneTo65535IsRefusedNamingIt)
{
    TScratchDatabase db;
    const int real = db.Address().Port;
    // With the server at 3306, wrapped is 69162; cut to 16 bits, 69162 - 65536 = 3306, the server
    // itself.
    const QString wrapped = QString::number(real + 65536);
    struct TCase {
        const char *Label;
        QString Port;          // empty: no Port line
        QString Server;
        QString Named;         // what the error must show
    };
    const std::vector<TCase> cases = {
        {"Port wraps to the server's", wrapped, u"127.0.0.1"_s, wrapped},
        {"Port zero", u"0"_s, u"127.0.0.1"_s, u"\"0\""_s},
        {"Port far beyond", u"4294967295"_s, u"127.0.0.1"_s, u"4294967295"_s},
        {"own port of the one server", QString(), u"127.0.0.1:"_s + wrapped, wrapped},
        {"own port in a list", QString(), u"127.0.0.1:%1,127.0.0.1:"_s.arg(real) + wrapped, wrapped},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        TSqlConnection connection;
        PointAt(connection, db);
        TSqlEvents log;
        log.Watch(connection);
        SetParamLine(connection.Params(), u"Server"_s, c.Server);
        // With no Port line, the port comes from the host:port form in Server, alone or in a comma
        // list.
        if (c.Port.isEmpty())
            RemoveParamLine(connection.Params(), u"Port"_s);
        else
            SetParamLine(connection.Params(), u"Port"_s, c.Port);
        int connects = 0;
        connection.AfterConnect = [&](TSqlConnection &) { ++connects; };
        try {
            connection.Open();
            ADD_FAILURE() << "connected";
        } catch (const EMySQLNativeException &e) {
            ADD_FAILURE() << "reached the client library: " << e.what();
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains(c.Named)) << e.what();
            EXPECT_TRUE(e.Message().contains(u"1 to 65535"_s)) << e.what();
        }
        // No AfterConnect, no connection and an empty log: the refusal came before any attempt.
        EXPECT_EQ(connects, 0);
        EXPECT_FALSE(connection.Connected());
        EXPECT_TRUE(log.Lines.isEmpty()) << log.Lines.join(u'\n').toStdString();
    }
    // The edges themselves are ports: 65535 is tried (nothing answers there), 1 too.
    for (const QString &edge : {u"65535"_s, u"1"_s}) {
        TSqlConnection connection;
        PointAt(connection, db);
        SetParamLine(connection.Params(), u"Server"_s, u"127.0.0.1"_s);
        SetParamLine(connection.Params(), u"Port"_s, edge);
        // A refused edge port is retried like any closed port; no delay keeps those retries short.
        connection.Reconnect.DelayMs = 0;
        const auto e = ExpectThrow<EMySQLNativeException>([&] { connection.Open(); }, "Open at an edge port");
        // The code is read only when ExpectThrow gave an exception.
        if (e) {
            EXPECT_EQ(e->ErrorCode(), 2003u) << e->what();
        }
    }
}

TEST(Connection, EnforcedEncryptionIsRequested)
{
    // The test server offers no encryption, so a connection that demands it must fail.
    TScratchDatabase db;
    TSqlConnection connection;
    PointAt(connection, db);
    TSqlEvents log;
    log.Watch(connection);
    connection.Params() << u"UseSSL=True"_s;
    const auto e = ExpectThrow<EMySQLNativeException>([&] { connection.Open(); }, "Open asking for SSL");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 2026u) << e->what();   // an SSL connection error, not a repair case
    EXPECT_FALSE(connection.Connected());
    // A single line means the encryption failure is not retried.
    EXPECT_EQ(log.Lines.size(), 1) << log.Lines.join(u'\n').toStdString();
    // Off, the same parameters connect.
    SetParamLine(connection.Params(), u"UseSSL"_s, u"False"_s);
    // The same object connects after the failure once encryption is off.
    EXPECT_NO_THROW(connection.Open());
}

} // namespace
