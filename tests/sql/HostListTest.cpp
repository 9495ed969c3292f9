// Server may name several servers: the connection takes the first that answers, the repair of a
// lost connection goes on to the next, and a list where none answers fails as one server does.
#include "tests/sql/SqlTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString At(int port) { return u"127.0.0.1:%1"_s.arg(port); }

int PortOf(TSqlConnection &connection)
{
    TSqlQuery query(connection, u"Port"_s);
    query.SetSQL({u"SELECT @@port AS p"_s});
    query.Open();
    return query.FieldByName(u"p"_s).AsInteger();
}

// One account, of the same name and password, on each of `servers`, as the nodes of a cluster
// share theirs. Made once and never changed, so that cases running at once may share it.
TServerAddress SharedAccount(const std::vector<TServerAddress> &servers)
{
    TServerAddress account = servers.front();
    account.User = u"zeltaro_list"_s;
    account.Password = u"one-account-on-every-server"_s;
    for (const TServerAddress &server : servers)
        TAdminConnection(server).Exec(u"CREATE USER IF NOT EXISTS '%1'@'127.0.0.1' IDENTIFIED BY '%2';"
                                      " GRANT ALL PRIVILEGES ON *.* TO '%1'@'127.0.0.1'"_s.arg(account.User, account.Password));
    return account;
}

// A connection to `address`'s account with the given Server and Port lines (no Port line when
// `port` is empty) and no database.
void PointAtServers(TSqlConnection &connection, const TServerAddress &address, const QString &server, const QString &port)
{
    QStringList params = ConnectionParamsFor(address);
    SetParamLine(params, u"Server"_s, server);
    if (port.isEmpty())
        RemoveParamLine(params, u"Port"_s);
    else
        SetParamLine(params, u"Port"_s, port);
    connection.Params() = params;
    connection.VendorLib = SystemClientLibrary();
    connection.Reconnect.DelayMs = 50;
}

TEST(HostList, ConnectsToTheFirstServerThatAnswers)
{
    TPrivateServer other(u"hostlist-other"_s);
    const TServerAddress main = SharedAccount({TestServerAddress(), other.Address()});
    const int mainPort = main.Port, otherPort = other.Address().Port, closed = ClosedPort();
    const struct {
        const char *Name;
        QString Server;
        QString Port;
        int Expected;
    } cases[] = {
        {"first answers", At(mainPort) + u',' + At(otherPort), QString(), mainPort},
        {"order kept", At(otherPort) + u',' + At(mainPort), QString(), otherPort},
        {"first refuses", At(closed) + u',' + At(otherPort), QString(), otherPort},
        // Port is the port of every name that brings none of its own.
        {"Port for a bare name", At(closed) + u",127.0.0.1"_s, QString::number(mainPort), mainPort},
        {"own port wins over Port", At(otherPort), QString::number(mainPort), otherPort},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TSqlConnection connection;
        PointAtServers(connection, main, c.Server, c.Port);
        TSqlEvents log;
        log.Watch(connection);
        connection.Open();
        EXPECT_EQ(PortOf(connection), c.Expected);
        // A refusal inside the list is no error of the connection's.
        EXPECT_TRUE(log.Lines.isEmpty()) << log.Lines.join(u'\n').toStdString();
    }
}

TEST(HostList, RepairGoesOnToTheNextServer)
{
    // The same database on two servers, as on the nodes of a cluster.
    TPrivateServer first(u"hostlist-first"_s);
    TScratchDatabase db;
    const QString table = u"CREATE TABLE t (v INT)"_s;
    db.Admin().Exec(table);
    TAdminConnection(first.Address()).Exec(u"CREATE DATABASE `%1`; USE `%1`; %2"_s.arg(db.Name(), table));
    const int firstPort = first.Address().Port, secondPort = db.Address().Port;

    TSqlConnection connection;
    PointAtServers(connection, SharedAccount({db.Address(), first.Address()}), At(firstPort) + u',' + At(secondPort), QString());
    SetParamLine(connection.Params(), u"Database"_s, db.Name());
    TSqlEvents log;
    log.Watch(connection);
    connection.Open();
    ASSERT_EQ(PortOf(connection), firstPort);

    first.Stop();
    TSqlQuery insert(connection, u"FDQuerySend"_s);
    log.Watch(insert);
    insert.SetSQL({u"INSERT INTO t VALUES (7)"_s});
    EXPECT_NO_THROW(insert.ExecSQL());

    EXPECT_EQ(PortOf(connection), secondPort);
    EXPECT_EQ(db.Admin().Scalar(u"SELECT COUNT(*) FROM t WHERE v = 7"_s), QByteArray("1"));
    // The lost connection's error, once, found by the write's check of the link (the write
    // was not sent); the repair's first attempt reached the second server, so nothing else.
    ASSERT_EQ(log.Lines.size(), 1) << log.Lines.join(u'\n').toStdString();
    EXPECT_TRUE(log.Lines[0].startsWith(u"conn: "_s));
    EXPECT_TRUE(log.Lines[0].endsWith(u" (the link was found lost before the statement was sent)"_s)) << log.Lines[0].toStdString();

    first.Start();
    TAdminConnection(first.Address()).Exec(u"DROP DATABASE `%1`"_s.arg(db.Name()));
}

// Each of the servers refuses: the same events, in the same order, with the same texts, and the
// same error in the end, as with the first server alone.
TEST(HostList, NoServerAnsweringFailsAsOneServerDoes)
{
    const TServerAddress main = TestServerAddress();
    const int closed = ClosedPort();
    int alsoClosed = ClosedPort();
    while (alsoClosed == closed)
        alsoClosed = ClosedPort();
    const auto attempt = [&](const QString &server, unsigned &code) {
        TSqlConnection connection;
        PointAtServers(connection, main, server, QString());
        TSqlEvents log;
        log.Watch(connection);
        try {
            connection.Open();
            ADD_FAILURE() << "connected to " << server.toStdString();
        } catch (const EMySQLNativeException &e) {
            code = e.ErrorCode();
        }
        EXPECT_FALSE(connection.Connected());
        return log.Lines;
    };
    unsigned oneCode = 0, listCode = 0;
    const QStringList one = attempt(At(closed), oneCode);
    const QStringList list = attempt(At(alsoClosed) + u',' + At(closed), listCode);

    // The first attempt and the repair's three, then the repair gives up.
    ASSERT_EQ(one.size(), 5) << one.join(u'\n').toStdString();
    EXPECT_EQ(one.back(), u"lost"_s);
    EXPECT_EQ(list, one);
    EXPECT_EQ(oneCode, 2003u);
    EXPECT_EQ(listCode, oneCode);
}

} // namespace
