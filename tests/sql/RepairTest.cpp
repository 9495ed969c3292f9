// A connection cut from another session is repaired and the statement runs again.
#include "tests/sql/SqlTestSupport.h"
#include "tests/support/ExpectThrow.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

qulonglong ThreadIdOf(TSqlConnection &connection)
{
    TSqlQuery query(connection, u"Id"_s);
    query.SetSQL({u"SELECT CONNECTION_ID() AS id"_s});
    query.Open();
    return qulonglong(query.FieldByName(u"id"_s).AsLargeInt());
}

TEST(Repair, KilledConnectionIsRepairedAndTheStatementRunsAgain)
{
    TScratchDatabase db;
    db.Admin().Exec(u"CREATE TABLE t (v INT)"_s);
    TSqlConnection connection;
    PointAt(connection, db);
    TSqlEvents log;
    log.Watch(connection);
    int connects = 0;
    connection.AfterConnect = [&](TSqlConnection &c) {
        ++connects;
        c.ExecDirect(u"SET @after_connect = 1"_s);
    };
    const qulonglong first = ThreadIdOf(connection);

    // A list opened before the cut keeps its rows through the repair.
    TSqlQuery list(connection, u"List"_s);
    list.SetSQL({u"SELECT 'kept' AS k"_s});
    list.Open();

    db.Admin().Exec(u"KILL %1"_s.arg(first));

    TSqlQuery insert(connection, u"FDQuerySend"_s);
    log.Watch(insert);
    insert.SetSQL({u"INSERT INTO t (v) SELECT @after_connect"_s});
    EXPECT_NO_THROW(insert.ExecSQL());

    EXPECT_EQ(db.Admin().Scalar(u"SELECT COUNT(*) FROM t WHERE v = 1"_s), QByteArray("1"));
    EXPECT_EQ(connects, 2);
    EXPECT_NE(ThreadIdOf(connection), first);
    // The write's check of the link met the loss before the write was sent: the link's line
    // alone, saying so, and not the write's.
    ASSERT_EQ(log.Lines.size(), 1) << log.Lines.join(u'\n').toStdString();
    EXPECT_TRUE(log.Lines[0].startsWith(u"conn: "_s)) << log.Lines[0].toStdString();
    EXPECT_TRUE(log.Lines[0].endsWith(u" (the link was found lost before the statement was sent)"_s)) << log.Lines[0].toStdString();
    EXPECT_TRUE(list.Active());
    EXPECT_EQ(list.FieldByName(u"k"_s).AsString(), u"kept"_s);
    EXPECT_EQ(log.BusyDepth, 0);
}

TEST(Repair, StatementThatKeepsLosingItsConnectionStops)
{
    // Every new connection is cut at once from the side, so every re-run meets a lost
    // connection again: the layer must give up rather than repair for ever.
    TScratchDatabase db;
    TSqlConnection connection;
    PointAt(connection, db);
    TSqlEvents log;
    log.Watch(connection);
    int connects = 0;
    // The newest session on the test's own database, other than the admin's, is the one that
    // has just connected.
    const QString newest = u"SELECT MAX(ID) FROM information_schema.PROCESSLIST WHERE DB = '%1' AND ID <> CONNECTION_ID()"_s.arg(db.Name());
    connection.AfterConnect = [&](TSqlConnection &) {
        ++connects;
        db.Admin().Exec(u"KILL %1"_s.arg(QString::fromLatin1(db.Admin().Scalar(newest))));
    };
    TSqlQuery query(connection, u"Q"_s);
    log.Watch(query);
    query.SetSQL({u"SELECT 1"_s});
    const auto e = ExpectThrow<EMySQLNativeException>([&] { query.Open(); }, "Open with every repair killed");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->IsConnectionLost()) << e->what();
    EXPECT_EQ(connects, 4);   // the first connect and three repairs, each followed by a re-run
    EXPECT_EQ(log.Count(u"query: "_s), 4);
    EXPECT_EQ(log.Lines.last(), u"lost"_s);
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(log.BusyDepth, 0);
}

} // namespace
