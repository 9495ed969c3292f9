// Server=localhost reaches the server through its local socket; an outage there answers 2002
// rather than the 2003 of TCP, and must be repaired and reported the same way. This program
// holds one case: the client library reads the socket's path from MYSQL_UNIX_PORT once, when
// the process first uses it, so nothing may have used the library before.
#include "tests/sql/SqlTestSupport.h"
#include "tests/support/ExpectThrow.h"

#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(LocalSocketFault, StoppedServerIsRepairedThenLost)
{
    TPrivateServer server(u"sqlfault-local"_s);
    const TServerAddress address = server.Address();
    ASSERT_FALSE(address.Socket.isEmpty());
    setenv("MYSQL_UNIX_PORT", QFile::encodeName(address.Socket).constData(), 1);
    TScratchDatabase db(address);
    TSqlConnection connection;
    PointAt(connection, db);
    SetParamLine(connection.Params(), u"Server"_s, u"localhost"_s);
    TSqlEvents log;
    log.Watch(connection);
    TSqlQuery list(connection, u"FDQueryUserList"_s);
    log.Watch(list);
    list.SetSQL({u"SELECT @@port AS port, @@socket AS sock"_s});
    list.Open();
    EXPECT_EQ(list.FieldByName(u"sock"_s).AsString(), address.Socket);

    // Stopped in the middle of the work: the statement's error, three failed attempts, lost.
    server.Stop();
    list.Close();
    EXPECT_THROW(list.Open(), EMySQLNativeException);
    ASSERT_EQ(log.Lines.size(), 6) << log.Lines.join(u'\n').toStdString();
    EXPECT_TRUE(log.Lines[0].startsWith(u"query: "_s));
    EXPECT_EQ(log.Lines[5], u"lost"_s);
    EXPECT_FALSE(connection.Connected());

    // The next operation finds the socket gone (2002): repaired like an unreachable server.
    log.Lines.clear();
    const auto e = ExpectThrow<EMySQLNativeException>([&] { list.Open(); }, "Open with the server down");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 2002u) << e->what();
    EXPECT_TRUE(e->IsConnectionLost());
    EXPECT_EQ(log.Count(u"conn: "_s), 4) << log.Lines.join(u'\n').toStdString();
    EXPECT_EQ(log.Lines.value(4), u"lost"_s);

    // Back again: the same query opens by itself.
    server.Start();
    log.Lines.clear();
    list.Open();
    EXPECT_TRUE(list.Active());
    EXPECT_TRUE(log.Lines.isEmpty());
}

} // namespace
