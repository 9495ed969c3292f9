// The data module against a server of the test's own that is down, goes away in the middle of
// a statement, stops answering, or runs with the full-group-by mode that MySQL 5.7 and 8 switch
// on by default.
#include "data/ListReader.h"
#include "tests/data/DMFixture.h"
#include "tests/support/Readings.h"
#include "tests/support/ExpectThrow.h"

#include <QElapsedTimer>
#include <QThread>
#include <QFile>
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
        QString Prefix;     // the statement's line; none when the link's check met the loss
        std::function<void()> Action;
    } cases[] = {
        {"user list refresh", u"FDQueryUserListError: "_s,
         [&] {
             dm.FDQueryUserList.Close();
             dm.FDQueryUserList.Open();
         }},
        // A write checks the link first: the loss is the link's, and the reply was not sent.
        {"reply", QString(),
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
        if (c.Prefix.isEmpty()) {
            ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
            EXPECT_TRUE(lines[0].startsWith(u"FDConnectionError: "_s)) << lines[0].toStdString();
            EXPECT_TRUE(lines[0].endsWith(u" (the link was found lost before the statement was sent)"_s)) << lines[0].toStdString();
            continue;
        }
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

// The example connection file names no ReadTimeout or WriteTimeout: the window's link still
// gives a silent server a bounded wait, and a time-out the file names is the one used.
TEST(DMSilentServer, TheWindowsLinkWaitsABoundedTimeWhenTheFileNamesNone)
{
    QFile example(SourceDir() + u"/dist/ZeltaroDB.ini.example"_s);
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QStringList exampleLines = QString::fromUtf8(example.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(exampleLines.filter(u"LoginTimeout="_s).isEmpty());
    ASSERT_TRUE(exampleLines.filter(u"ReadTimeout="_s).isEmpty());

    QStringList withoutLogin = exampleLines;
    RemoveParamLine(withoutLogin, u"LoginTimeout"_s);
    QStringList withRead = exampleLines;
    SetParamLine(withRead, u"readtimeout"_s, u"5"_s);
    QStringList withZero = exampleLines;
    SetParamLine(withZero, u"WriteTimeout"_s, u"0"_s);
    const struct {
        const char *Name;
        QStringList Lines;
        TSqlConnection::TTimeouts Expected;
    } cases[] = {
        {"the example file", exampleLines, {10, 30, 30}},
        {"no time-out at all", withoutLogin, {10, 30, 30}},
        {"the file's own read time-out", withRead, {10, 5, 30}},
        {"a time-out of 0 is the library's own wait", withZero, {10, 30, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TConnectedDM connected(c.Lines);
        const TSqlConnection::TTimeouts timeouts = connected.DM->FDConnection.Timeouts();
        EXPECT_EQ(timeouts.Login, c.Expected.Login);
        EXPECT_EQ(timeouts.Read, c.Expected.Read);
        EXPECT_EQ(timeouts.Write, c.Expected.Write);
    }
}

// A server that stops answering (its process stopped; the file's time-outs shortened to keep
// the test short): a statement of the window gives up within its time-out and the repair's,
// as on a lost link, and the window goes on once the server answers again. A reply met the
// silence before it was sent: it is plainly not stored, not "perhaps stored".
TEST(DMSilentServer, TheWindowsStatementGivesUpWithinItsTimeOutAsALostLink)
{
    TPrivateServer server(u"dm-silent"_s);
    TScratchDatabase db(server.Address());
    db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login) VALUES (1, 'anna')"_s);
    QStringList params = db.ConnectionParams();
    SetParamLine(params, u"ReadTimeout"_s, u"2"_s);
    SetParamLine(params, u"LoginTimeout"_s, u"1"_s);
    TConnectedDM connected(params);
    TDM &dm = *connected.DM;
    dm.FDConnection.Reconnect.DelayMs = 100;
    ASSERT_TRUE(dm.ConnectDB());
    ASSERT_TRUE(WaitForReadings(dm));

    const struct {
        const char *Name;
        QString FirstLine;      // how the first log line begins
        std::function<void()> Action;
    } cases[] = {
        {"conversation", u"FDQueryMessageListError: Lost connection"_s, [&] { dm.OpenConversation(1); }},
        {"reply", u"FDConnectionError: Lost connection"_s, [&] { dm.StoreReply(1, u"Администратор"_s, u"в тишину"_s); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        connected.Log.Lines.clear();
        // Released after this long in any case, so a statement that waits without end holds
        // the test no longer.
        server.Freeze(std::chrono::seconds(20));
        QElapsedTimer clock;
        clock.start();
        const auto e = ExpectThrow<EMySQLNativeException>(c.Action, c.Name);
        const qint64 elapsed = clock.elapsed();
        server.Thaw();

        // 2 s of read time-out, three connects of 1 s and two pauses between them.
        EXPECT_GE(elapsed, 2000);
        EXPECT_LE(elapsed, 8000);
        ASSERT_TRUE(e);
        EXPECT_TRUE(e->IsConnectionLost()) << e->what();
        const QStringList &lines = connected.Log.Lines;
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.first().startsWith(c.FirstLine)) << lines.join(u'\n').toStdString();
        EXPECT_EQ(lines.last(), u"ConnectionLost!"_s) << lines.join(u'\n').toStdString();

        EXPECT_NO_THROW(dm.OpenConversation(1));
    }
    EXPECT_EQ(db.Admin().Scalar(u"SELECT COUNT(*) FROM zeltaro_message WHERE `text` = 'в тишину'"_s), QByteArray("0"));
}

// The end cancels a reader whose connect waits for a server that has not greeted yet (a
// connect cannot be cut short). When the server answers after all, the cancelled link goes no
// further: a statement started on it could be stopped by nothing, and the end, which waits for
// the reader's thread, would wait for it.
TEST(DMSilentServer, AReaderCancelledDuringItsConnectRunsNothingWhenTheServerAnswers)
{
    TPrivateServer server(u"dm-reader-connect"_s);
    TScratchDatabase db(server.Address());
    const QString lock = u"zeltaro-cancelled-connect"_s;
    ASSERT_EQ(db.Admin().Scalar(u"SELECT GET_LOCK('%1', 0)"_s.arg(lock)), "1");
    QStringList params = db.ConnectionParams();
    SetParamLine(params, u"LoginTimeout"_s, u"30"_s);
    TConnectedDM connected(params);
    TDM &dm = *connected.DM;
    auto reader = std::make_unique<TListReader>(
        TListReader::TRule::RefuseWhileReading,
        TListReader::TParts{u"FDQueryTest"_s, nullptr,
                            [&dm] {
                                return TListFetcher::TSettings{dm.FDConnection.Params(), dm.VendorLib,
                                                               dm.FDConnection.Reconnect, {}};
                            },
                            nullptr, nullptr});

    server.Freeze(std::chrono::seconds(20));
    ASSERT_TRUE(reader->Read({u"SELECT GET_LOCK('%1', 60) AS got"_s.arg(lock)}));
    // The reader's thread reaches the server, which takes the connection and says nothing.
    QThread::msleep(500);
    EXPECT_EQ(reader->Cancel(), 0u) << "no session is open yet";
    server.Thaw();

    // Long enough for a connect the server now greets, and for the statement after it.
    const auto runningOnServer = [&] {
        return db.Admin().Scalar(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                 "WHERE ID <> CONNECTION_ID() AND INFO LIKE 'SELECT GET%'"_s);
    };
    bool ran = false;
    for (int i = 0; i < 30 && !ran; ++i) {
        ran = runningOnServer() != "0";
        QThread::msleep(100);
    }
    EXPECT_FALSE(ran) << "the cancelled reader ran its statement";
    db.Admin().Exec(u"DO RELEASE_LOCK('%1')"_s.arg(lock));
    reader.reset();
}
