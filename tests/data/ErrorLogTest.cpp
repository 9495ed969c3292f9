// What reaches the log and what reaches the caller when the database refuses: the prefixes of
// each component, the order of the two lines of a failing statement, and the errors of the
// layer itself that are raised but never logged.
#include "tests/data/DMFixture.h"
#include "tests/support/Readings.h"

#include <gtest/gtest.h>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// What a call raised, in the terms the console cares about.
struct TOutcome {
    QString Kind;       // "none", "native", "database", "io"
    QString Message;
    unsigned Code = 0;
};

template <typename F>
TOutcome Outcome(F &&action)
{
    try {
        action();
        return {u"none"_s, {}};
    } catch (const EMySQLNativeException &e) {
        return {u"native"_s, e.Message(), e.ErrorCode()};
    } catch (const EDatabaseError &e) {
        return {u"database"_s, e.Message()};
    } catch (const EInOutError &e) {
        return {u"io"_s, e.Message()};
    }
}

// Counts the openings of the connection (the hook runs before each one).
int *CountConnects(TDM &dm)
{
    auto count = std::make_shared<int>(0);
    auto original = dm.FDConnection.BeforeConnect;
    dm.FDConnection.BeforeConnect = [count, original] {
        ++*count;
        original();
    };
    return count.get();   // kept alive by the hook
}

QStringList Replaced(QStringList params, const QString &name, const QString &value)
{
    SetParamLine(params, name, value);
    return params;
}

QStringList Without(QStringList params, const QString &name)
{
    RemoveParamLine(params, name);
    return params;
}

} // namespace

// A failing statement writes two lines with the same message: its own query's prefix first,
// then the connection's; the error still reaches the caller.
TEST(DMErrorLog, EachFailingStatementLogsItsQueryThenTheConnection)
{
    TScratchDatabase db;
    TConnectedDM connected(db.ConnectionParams());
    TDM &dm = *connected.DM;
    ASSERT_TRUE(dm.ConnectDB());
    ASSERT_TRUE(WaitForReadings(dm));
    db.Admin().Exec(u"DROP TABLE zeltaro_message; DROP TABLE zeltaro_users"_s);

    const struct {
        TSqlQuery &Query;
        QString Prefix;
        std::function<void()> Action;
    } cases[] = {
        {dm.FDQueryUserList, u"FDQueryUserListError: "_s, [&] { dm.FDQueryUserList.Close(); dm.FDQueryUserList.Open(); }},
        {dm.FDQueryNotify, u"FDQueryNotifyError: "_s, [&] { dm.FDQueryNotify.Close(); dm.FDQueryNotify.Open(); }},
        {dm.FDQueryMessageList, u"FDQueryMessageListError: "_s,
         [&] {
             dm.FDQueryMessageList.ParamByName(u"account_id"_s).SetAsInteger(1);
             dm.FDQueryMessageList.Open();
         }},
        {dm.FDQuerySend, u"FDQuerySendError: "_s,
         [&] {
             dm.FDQuerySend.ParamByName(u"account"_s).SetAsInteger(1);
             dm.FDQuerySend.ParamByName(u"author"_s).SetAsString(u"a"_s);
             dm.FDQuerySend.ParamByName(u"Text"_s).SetAsString(u"t"_s);
             dm.FDQuerySend.ExecSQL();
         }},
        {dm.FDQueryNotifyPost, u"FDQueryNotifyPostError: "_s,
         [&] {
             dm.FDQueryNotifyPost.ParamByName(u"author"_s).SetAsString(u"a"_s);
             dm.FDQueryNotifyPost.ParamByName(u"Text"_s).SetAsString(u"t"_s);
             dm.FDQueryNotifyPost.ExecSQL();
         }},
        {dm.FDQueryMarkAsRead, u"FDQueryMarkAsReadError: "_s,
         [&] {
             dm.FDQueryMarkAsRead.SetSQL({u"UPDATE zeltaro_users SET admin01_read = 1 WHERE account_id = 1"_s});
             dm.FDQueryMarkAsRead.ExecSQL();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Query.Name().toStdString());
        connected.Log.Lines.clear();
        const TOutcome outcome = Outcome(c.Action);
        ASSERT_EQ(outcome.Kind, u"native"_s) << outcome.Message.toStdString();
        EXPECT_EQ(outcome.Code, 1146u);
        EXPECT_EQ(connected.Log.Lines, (QStringList{c.Prefix + outcome.Message, u"FDConnectionError: "_s + outcome.Message}));
    }
}

// A refused login is not a lost connection: one line per attempt (the block makes the second),
// no repair, and the password appears nowhere.
TEST(DMErrorLog, RefusedLoginLogsOneLinePerAttemptWithoutThePassword)
{
    TScratchDatabase db;
    const QString wrongPassword = u"Wr0ng-pa55-Zx"_s;
    TConnectedDM connected(Replaced(db.ConnectionParams(), u"Password"_s, wrongPassword));
    TDM &dm = *connected.DM;
    dm.FDConnection.Reconnect.DelayMs = 10;
    const int *connects = CountConnects(dm);

    const TOutcome outcome = Outcome([&] { dm.ConnectDB(); });
    EXPECT_EQ(outcome.Kind, u"native"_s);
    EXPECT_EQ(outcome.Code, 1045u);
    EXPECT_EQ(*connects, 2);
    ASSERT_EQ(connected.Log.Lines.size(), 2) << connected.Log.Lines.join(u'\n').toStdString();
    for (const QString &line : connected.Log.Lines) {
        EXPECT_TRUE(line.startsWith(u"FDConnectionError: "_s)) << line.toStdString();
        EXPECT_FALSE(line.contains(wrongPassword)) << line.toStdString();
    }
    EXPECT_FALSE(outcome.Message.contains(wrongPassword));
    EXPECT_FALSE(dm.FDQueryUserList.Active());
}

// The file replaces the built-in list, so a file without DriverID leaves no driver: the
// layer's own error, raised and not logged.
TEST(DMErrorLog, ParameterFileWithoutDriverCannotConnect)
{
    TScratchDatabase db;
    TConnectedDM connected(Without(db.ConnectionParams(), u"DriverID"_s));
    TDM &dm = *connected.DM;
    EXPECT_FALSE(dm.FDConnection.HasParam(u"DriverID"_s));

    const TOutcome outcome = Outcome([&] { dm.ConnectDB(); });
    EXPECT_EQ(outcome.Kind, u"database"_s) << outcome.Message.toStdString();
    EXPECT_FALSE(outcome.Message.isEmpty());
    EXPECT_TRUE(connected.Log.Lines.isEmpty()) << connected.Log.Lines.join(u'\n').toStdString();
    EXPECT_FALSE(dm.FDConnection.Connected());
}

TEST(DMErrorLog, MissingParameterFileKeepsTheBuiltInList)
{
    TExeFolder folder;
    TLogRecorder log;
    TDM dm(folder.Path(), log.Callback());
    const TOutcome outcome = Outcome([&] { dm.DataModuleCreate(); });
    EXPECT_EQ(outcome.Kind, u"io"_s);
    EXPECT_EQ(dm.FFileNameDBINI, folder.Path() + u"ZeltaroDB.ini"_s);
    EXPECT_EQ(dm.VendorLib, folder.Path() + QStringLiteral(ZELTARO_CLIENT_LIBRARY_NAME));
    EXPECT_EQ(dm.FDConnection.Params(),
              (QStringList{u"CharacterSet=cp1251"_s, u"ReadTimeout=1000"_s, u"DriverID=MySQL"_s}));
    EXPECT_TRUE(log.Lines.isEmpty());
}

// The library is taken from the executable's folder only, even though the system has one; its
// absence is not logged and the block of ConnectDB tries a second time.
TEST(DMErrorLog, MissingClientLibraryIsRaisedNotLogged)
{
    TScratchDatabase db;
    TExeFolder folder;
    folder.WriteConnectionFile(db.ConnectionParams());
    TLogRecorder log;
    auto dm = CreateDM(folder, log);
    const int *connects = CountConnects(*dm);

    const TOutcome outcome = Outcome([&] { dm->ConnectDB(); });
    EXPECT_EQ(outcome.Kind, u"database"_s) << outcome.Message.toStdString();
    EXPECT_EQ(*connects, 2);
    EXPECT_TRUE(log.Lines.isEmpty()) << log.Lines.join(u'\n').toStdString();
    EXPECT_EQ(dm->FDConnection.VendorLib, folder.Path() + QStringLiteral(ZELTARO_CLIENT_LIBRARY_NAME));
}

// ConnectDB returns true once the connection opened, and the lists arrive after it, a failure
// of theirs logged when it arrives; when the connection failed, the block's own error wins, and
// step 1's error is raised even when the block's second attempt opened both lists.
TEST(DMConnectDB, RaisesTheBlocksErrorElseTheFirstAttempts)
{
    const struct {
        const char *Name;
        std::set<int> RefusedConnects;
        QString Setup;
        QString Raised;      // empty: returns true
        bool UserListOpen;
        bool NotifyOpen;
        QString LoggedOnArrival;
    } cases[] = {
        {"all succeed", {}, {}, {}, true, true, {}},
        {"first attempt fails, block succeeds", {1}, {}, u"refused attempt 1"_s, true, true, {}},
        {"both attempts fail", {1, 2}, {}, u"refused attempt 2"_s, false, false, {}},
        {"announcement list fails", {}, u"DROP TABLE zeltaro_message"_s, {}, true, false, u"FDQueryNotifyError: "_s},
        {"user list fails", {}, u"DROP TABLE zeltaro_users"_s, {}, false, true, u"FDQueryUserListError: "_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TScratchDatabase db;
        if (!c.Setup.isEmpty())
            db.Admin().Exec(c.Setup);
        TConnectedDM connected(db.ConnectionParams());
        TDM &dm = *connected.DM;
        auto original = dm.FDConnection.BeforeConnect;
        int attempt = 0;
        dm.FDConnection.BeforeConnect = [&] {
            ++attempt;
            original();
            if (c.RefusedConnects.count(attempt))
                throw EDatabaseError(u"refused attempt %1"_s.arg(attempt));
        };
        bool result = false;
        const TOutcome outcome = Outcome([&] { result = dm.ConnectDB(); });
        ASSERT_TRUE(WaitForReadings(dm));
        if (c.Raised.isEmpty()) {
            EXPECT_EQ(outcome.Kind, u"none"_s) << outcome.Message.toStdString();
            EXPECT_TRUE(result);
        } else {
            EXPECT_NE(outcome.Kind, u"none"_s);
            EXPECT_TRUE(outcome.Message.contains(c.Raised)) << outcome.Message.toStdString();
        }
        EXPECT_EQ(dm.FDQueryUserList.Active(), c.UserListOpen);
        EXPECT_EQ(dm.FDQueryNotify.Active(), c.NotifyOpen);
        const QStringList logged = connected.Log.Lines;
        if (c.LoggedOnArrival.isEmpty()) {
            EXPECT_TRUE(logged.isEmpty() || !c.Raised.isEmpty()) << logged.join(u'\n').toStdString();
        } else {
            // The statement's line, then the connection's, as a failure on the window's thread.
            ASSERT_EQ(logged.size(), 2) << logged.join(u'\n').toStdString();
            EXPECT_TRUE(logged[0].startsWith(c.LoggedOnArrival)) << logged[0].toStdString();
            EXPECT_EQ(logged[1], u"FDConnectionError: "_s + logged[0].mid(c.LoggedOnArrival.size()));
        }
    }
}
