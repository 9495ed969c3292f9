// The data module against a server of the test's own that is down, goes away in the middle of
// a statement, or runs with the full-group-by mode that MySQL 5.7 and 8 switch on by default.
#include "tests/data/DMFixture.h"
#include "tests/support/Readings.h"
#include "tests/support/ExpectThrow.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Step 1 and the block each make a first attempt and three repairs before giving up.
TEST(DMServerFault, UnreachableServerIsTriedFourTimesByEachAttempt)
{
    TPrivateServer server(u"dm-down"_s);
    const TServerAddress address = server.Address();
    server.Stop();
    TConnectedDM connected(ConnectionParamsFor(address));
    TDM &dm = *connected.DM;
    dm.FDConnection.Reconnect.DelayMs = 10;

    const auto e = ExpectThrow<EMySQLNativeException>([&] { dm.ConnectDB(); }, "ConnectDB with the server down");
    // Connector/C reports a refused TCP connection as 2002, the layer as the 2003 it is.
    EXPECT_EQ(e ? e->ErrorCode() : 0u, 2003u);

    QStringList kinds;
    for (const QString &line : std::as_const(connected.Log.Lines))
        kinds << (line.startsWith(u"FDConnectionError: "_s) ? u"error"_s : line);
    const QStringList oneAttempt = {u"error"_s, u"error"_s, u"error"_s, u"error"_s, u"ConnectionLost!"_s};
    EXPECT_EQ(kinds, oneAttempt + oneAttempt) << connected.Log.Lines.join(u'\n').toStdString();
    EXPECT_FALSE(dm.FDConnection.Connected());
    EXPECT_FALSE(dm.FDQueryUserList.Active());
}

// The server goes away between two operations and is back by the first reconnection: the
// statement runs again, no error reaches the caller, and the log keeps the first failure.
TEST(DMServerFault, ServerBackDuringRepairRerunsTheStatement)
{
    TPrivateServer server(u"dm-restart"_s);
    TScratchDatabase db(server.Address());
    db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login) VALUES (1, 'bob'), (2, 'alice')"_s);
    TConnectedDM connected(db.ConnectionParams());
    TDM &dm = *connected.DM;
    dm.FDConnection.Reconnect.DelayMs = 200;
    ASSERT_TRUE(dm.ConnectDB());
    ASSERT_TRUE(WaitForReadings(dm));

    const struct {
        const char *Name;
        QString Prefix;
        std::function<void()> Action;
    } cases[] = {
        {"user list refresh", u"FDQueryUserListError: "_s,
         [&] {
             dm.FDQueryUserList.Close();
             dm.FDQueryUserList.Open();
         }},
        {"reply", u"FDQuerySendError: "_s,
         [&] {
             dm.FDQuerySend.ParamByName(u"account"_s).SetAsInteger(1);
             dm.FDQuerySend.ParamByName(u"author"_s).SetAsString(u"Администратор"_s);
             dm.FDQuerySend.ParamByName(u"Text"_s).SetAsString(u"после перезапуска"_s);
             dm.FDQuerySend.ExecSQL();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        server.Stop();
        QStringList lines;
        bool restarted = false;
        dm.SetLog([&](const QString &line) {
            lines << line;
            // The connection's line comes once the statement has failed, before the repair.
            if (!restarted && line.startsWith(u"FDConnectionError: "_s)) {
                restarted = true;
                server.Start();
            }
        });
        EXPECT_NO_THROW(c.Action());
        EXPECT_TRUE(restarted);
        ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
        ASSERT_TRUE(lines[0].startsWith(c.Prefix)) << lines[0].toStdString();
        EXPECT_EQ(lines[1], u"FDConnectionError: "_s + lines[0].mid(c.Prefix.size()));
    }
    EXPECT_TRUE(dm.FDQueryUserList.Active());
    EXPECT_EQ(dm.FDQueryUserList.RecordCount(), 2);
    // The server was down when the reply was sent, so it cannot have stored it before the
    // repair: exactly one row.
    TAdminConnection admin(server.Address(), db.Name());
    EXPECT_EQ(admin.Scalar(u"SELECT COUNT(*) FROM zeltaro_message WHERE `text` = 'после перезапуска'"_s), QByteArray("1"));
}

TEST(DMServerFault, AnnouncementListWorksUnderFullGroupByMode)
{
    TPrivateServer server(u"dm-fullgroup"_s);
    TScratchDatabase db(server.Address());
    db.Admin().Exec(u"INSERT INTO zeltaro_message (account_id, `date`, direction, author, masss_message, `text`) VALUES "
                    "(1, '2024-05-01 12:00:00', 1, 'Объявление', 1, 'первое'),"
                    "(2, '2024-05-01 12:00:00', 1, 'Объявление', 1, 'первое'),"
                    "(1, '2024-06-01 12:00:00', 1, 'Объявление', 1, 'второе')"_s);
    TAdminConnection(server.Address()).Exec(u"SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, ',ONLY_FULL_GROUP_BY')"_s);

    TConnectedDM connected(db.ConnectionParams());
    TDM &dm = *connected.DM;
    // The mode reaches every new session: as it stands, the statement is refused there.
    TAdminConnection fresh(server.Address(), db.Name());
    EXPECT_THROW(fresh.Rows(dm.FDQueryNotify.SQL().join(u'\n')), std::runtime_error);

    ASSERT_TRUE(dm.ConnectDB());

    ASSERT_TRUE(WaitForReadings(dm));
    const std::vector<QStringList> expected = {
        {u"2024-06-01 12:00:00"_s, u"второе"_s, u"1"_s},
        {u"2024-05-01 12:00:00"_s, u"первое"_s, u"1"_s},
    };
    EXPECT_EQ(ReadRows(dm.FDQueryNotify, {u"date"_s, u"text"_s, u"masss_message"_s}), expected);
    EXPECT_TRUE(connected.Log.Lines.isEmpty()) << connected.Log.Lines.join(u'\n').toStdString();

    // A repaired connection is a new session with the server's mode again: the list must still
    // open, here and on its reader's own connection, after the module's sessions (the window's
    // and the readers') have been killed.
    const std::vector<TRow> own = fresh.Rows(
        u"SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '%1' AND ID NOT IN (%2, %3)"_s
            .arg(db.Name()).arg(db.Admin().ThreadId()).arg(fresh.ThreadId()));
    ASSERT_EQ(own.size(), 3u) << "the window's connection and the two readers'";
    for (const TRow &row : own)
        fresh.Exec(u"KILL "_s + QString::fromLatin1(*row[0]));
    dm.FDQueryNotify.Close();
    EXPECT_NO_THROW(dm.FDQueryNotify.Open());
    EXPECT_EQ(dm.FDQueryNotify.RecordCount(), 2);
    ASSERT_EQ(connected.Log.Lines.size(), 2) << connected.Log.Lines.join(u'\n').toStdString();
    EXPECT_TRUE(connected.Log.Lines[0].startsWith(u"FDQueryNotifyError: "_s));

    dm.FetchAnnouncements();
    ASSERT_TRUE(WaitForReadings(dm));
    EXPECT_EQ(ReadRows(dm.FDQueryNotify, {u"date"_s, u"text"_s, u"masss_message"_s}), expected);
    ASSERT_EQ(connected.Log.Lines.size(), 4) << connected.Log.Lines.join(u'\n').toStdString();
    EXPECT_TRUE(connected.Log.Lines[2].startsWith(u"FDQueryNotifyError: "_s));
}
