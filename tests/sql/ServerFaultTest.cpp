// The server goes away in the middle of the work: it comes back during the repair, or it
// does not come back. Each case runs an instance of its own.
#include "tests/sql/SqlTestSupport.h"
#include "tests/support/ExpectThrow.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

TEST(ServerFault, ServerBackDuringTheRepairWithRealPauses)
{
    TPrivateServer server(u"sqlfault-back"_s);
    TScratchDatabase db(server.Address());
    db.Admin().Exec(u"CREATE TABLE t (v INT)"_s);
    TSqlConnection connection;
    PointAt(connection, db);
    connection.Reconnect.DelayMs = 3000;   // the real pause, in this one test
    TSqlEvents log;
    log.Watch(connection);
    connection.Open();

    server.Stop();
    std::thread restart([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        server.Start();
    });
    TSqlQuery insert(connection, u"FDQuerySend"_s);
    log.Watch(insert);
    insert.SetSQL({u"INSERT INTO t VALUES (7)"_s});
    QElapsedTimer clock;
    clock.start();
    EXPECT_NO_THROW(insert.ExecSQL());
    const qint64 elapsed = clock.elapsed();
    restart.join();

    EXPECT_TRUE(connection.Connected());
    TAdminConnection admin(server.Address(), db.Name());
    EXPECT_EQ(admin.Scalar(u"SELECT COUNT(*) FROM t WHERE v = 7"_s), QByteArray("1"));
    // The first error once, the link's (the write's check found it before the write was
    // sent), one line per failed attempt, no "lost".
    ASSERT_GE(log.Lines.size(), 2) << log.Lines.join(u'\n').toStdString();
    EXPECT_TRUE(log.Lines[0].startsWith(u"conn: "_s));
    EXPECT_TRUE(log.Lines[0].endsWith(u" (the link was found lost before the statement was sent)"_s)) << log.Lines[0].toStdString();
    EXPECT_EQ(log.Count(u"query: "_s), 0);
    EXPECT_EQ(log.Count(u"lost"_s), 0);
    const qsizetype failedAttempts = log.Lines.size() - 1;
    // The server restarts a second after the cut, so the first attempt finds it down.
    EXPECT_GE(failedAttempts, 1);
    EXPECT_LE(failedAttempts, 2);
    // Each failed attempt was followed by a pause of the full length.
    EXPECT_GE(elapsed, failedAttempts * 3000);
    EXPECT_EQ(log.BusyDepth, 0);
}

TEST(ServerFault, ServerThatStaysDownEndsInLostAndTheError)
{
    TPrivateServer server(u"sqlfault-down"_s);
    TScratchDatabase db(server.Address());
    TSqlConnection connection;
    PointAt(connection, db);
    TSqlEvents log;
    log.Watch(connection);
    TSqlQuery list(connection, u"FDQueryUserList"_s);
    log.Watch(list);
    list.SetSQL({u"SELECT 1 AS one"_s});
    list.Open();

    server.Stop();
    list.Close();
    const auto e = ExpectThrow<EMySQLNativeException>([&] { list.Open(); }, "Open with the server down");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 2003u) << e->what();
    EXPECT_EQ(log.Lines.value(4), u"conn: "_s + e->Message());
    // The statement's error (query, connection), three failed attempts, then lost.
    ASSERT_EQ(log.Lines.size(), 6) << log.Lines.join(u'\n').toStdString();
    EXPECT_TRUE(log.Lines[0].startsWith(u"query: "_s));
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(log.Lines[i].startsWith(u"conn: "_s)) << log.Lines[i].toStdString();
    EXPECT_EQ(log.Lines[5], u"lost"_s);
    EXPECT_FALSE(connection.Connected());
    EXPECT_FALSE(list.Active());

    // The next operation connects again by itself: four connection errors and lost, no query error.
    log.Lines.clear();
    EXPECT_THROW(list.Open(), EMySQLNativeException);
    EXPECT_EQ(log.Lines, (QStringList{log.Lines.value(0), log.Lines.value(0), log.Lines.value(0), log.Lines.value(0), u"lost"_s}));
    EXPECT_TRUE(log.Lines.value(0).startsWith(u"conn: "_s));

    // Once the server is back, the same query opens.
    server.Start();
    log.Lines.clear();
    list.Open();
    EXPECT_EQ(list.FieldByName(u"one"_s).AsInteger(), 1);
    EXPECT_TRUE(log.Lines.isEmpty());
}

} // namespace
