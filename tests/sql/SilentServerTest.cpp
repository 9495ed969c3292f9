// A server that stops answering (its process stopped, its connections open): the connection's
// time-outs, from its parameters or else its defaults, decide how long a statement waits before
// the link counts as lost. The server is released after each case's own time-out, so a client
// that waits without end holds the test no longer than that.
#include "tests/sql/SqlTestSupport.h"
#include "tests/support/ExpectThrow.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct TSilenceCase {
    const char *Name;
    std::optional<QString> ReadTimeoutParam;     // the parameter line's value, when present
    TSqlConnection::TTimeouts Defaults;
    bool GivesUp;                                // else it waits until the server is back
    qint64 AtLeastMs;
    qint64 AtMostMs;
};

TEST(SilentServer, AStatementWaitsAsTheTimeOutsSayThenTheLinkIsLost)
{
    TPrivateServer server(u"sqlsilent"_s);
    TScratchDatabase db(server.Address());
    // The server is released after this long, whatever the client does.
    constexpr auto ThawAfter = std::chrono::seconds(6);

    const std::vector<TSilenceCase> cases = {
        // No time-out in the file: the defaults, the connect's among them, which also bounds
        // the repair's attempts (a stopped server still takes the connection but never greets).
        {"defaults", std::nullopt, {1, 2, 2}, true, 2000, 7500},
        // The file's time-out wins over the default.
        {"parameter", u"1"_s, {1, 30, 30}, true, 1000, 6500},
        // A parameter of 0 keeps the library's own wait, which has no end.
        {"parameter of 0", u"0"_s, {1, 2, 2}, false, 5000, 9000},
    };
    for (const TSilenceCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TSqlConnection connection;
        PointAt(connection, db);
        RemoveParamLine(connection.Params(), u"LoginTimeout"_s);
        if (c.ReadTimeoutParam)
            SetParamLine(connection.Params(), u"ReadTimeout"_s, *c.ReadTimeoutParam);
        connection.DefaultTimeouts = c.Defaults;
        connection.Reconnect.DelayMs = 0;
        TSqlEvents log;
        log.Watch(connection);
        connection.Open();
        TSqlQuery query(connection, u"FDQueryUserList"_s);
        log.Watch(query);
        query.SetSQL({u"SELECT COUNT(*) FROM zeltaro_users"_s});

        server.Freeze(ThawAfter);
        QElapsedTimer clock;
        clock.start();
        std::optional<EMySQLNativeException> error;
        try {
            query.Open();
        } catch (const EMySQLNativeException &e) {
            error = e;
        }
        const qint64 elapsed = clock.elapsed();
        server.Thaw();

        EXPECT_GE(elapsed, c.AtLeastMs);
        EXPECT_LE(elapsed, c.AtMostMs);
        if (!c.GivesUp) {
            EXPECT_FALSE(error) << error->what();
            EXPECT_TRUE(query.Active());
            continue;
        }
        ASSERT_TRUE(error) << "the statement did not give up";
        EXPECT_TRUE(error->IsConnectionLost()) << error->what();
        // Lost as any link is: the statement's line, the connection's, one line per attempt
        // of the repair, and the repair's giving up.
        ASSERT_EQ(log.Lines.size(), 6) << log.Lines.join(u'\n').toStdString();
        EXPECT_TRUE(log.Lines[0].startsWith(u"query: Lost connection"_s)) << log.Lines[0].toStdString();
        EXPECT_EQ(log.Lines[1], u"conn: "_s + log.Lines[0].mid(7));
        EXPECT_EQ(log.Count(u"conn: "_s), 4);
        EXPECT_EQ(log.Lines.last(), u"lost"_s);
        EXPECT_FALSE(connection.Connected());

        // Back, the server is reached again by the next statement.
        EXPECT_NO_THROW(query.Open());
    }
}

// A write on a link whose server has stopped answering: the check before it finds the link
// lost and sends nothing, so the write is not "perhaps stored" but plainly not stored, and the
// log blames the link, not the write.
TEST(SilentServer, AWriteNotYetSentWhenTheServerFellSilentIsNotAnUnknownOutcome)
{
    TPrivateServer server(u"sqlsilent-write"_s);
    TScratchDatabase db(server.Address());
    TSqlConnection connection;
    PointAt(connection, db);
    RemoveParamLine(connection.Params(), u"LoginTimeout"_s);
    connection.DefaultTimeouts = {1, 2, 2};
    connection.Reconnect.DelayMs = 0;
    TSqlEvents log;
    log.Watch(connection);
    connection.Open();
    TSqlQuery insert(connection, u"FDQuerySend"_s);
    log.Watch(insert);
    insert.SetSQL({u"INSERT INTO zeltaro_users (account_id, login) VALUES (9, 'silent')"_s});

    server.Freeze(std::chrono::seconds(12));
    QElapsedTimer clock;
    clock.start();
    const auto e = ExpectThrow<EMySQLNativeException>([&] { insert.ExecSQL(); }, "a write on a silent server");
    EXPECT_LE(clock.elapsed(), 7500);
    server.Thaw();

    ASSERT_TRUE(e);
    EXPECT_TRUE(e->IsConnectionLost()) << e->what();
    EXPECT_EQ(log.Count(u"query: "_s), 0) << log.Lines.join(u'\n').toStdString();
    ASSERT_FALSE(log.Lines.isEmpty());
    EXPECT_TRUE(log.Lines[0].startsWith(u"conn: "_s)) << log.Lines[0].toStdString();
    EXPECT_TRUE(log.Lines[0].endsWith(u"(the link was found lost before the statement was sent)"_s)) << log.Lines[0].toStdString();
    EXPECT_EQ(log.Lines.last(), u"lost"_s);
    EXPECT_EQ(db.Admin().Scalar(u"SELECT COUNT(*) FROM zeltaro_users WHERE login = 'silent'"_s), QByteArray("0"));
}

} // namespace
