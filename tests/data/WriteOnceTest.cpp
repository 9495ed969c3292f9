// Writes of the data module whose link is lost: a reply, a marking and an announcement are
// never run a second time when the server may already have run them, and still run once when
// the link died before they were sent.
#include "tests/data/DMFixture.h"
#include "tests/support/Readings.h"
#include "tests/support/CutProxy.h"
#include "tests/support/ExpectThrow.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString Utf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

class DMWriteOnceTest : public ::testing::Test {
protected:
    DMWriteOnceTest()
    {
        Db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, admin01_read) VALUES "
                        "(1, 'anna', 0), (2, 'boris', 1), (3, 'vera', 1)"_s);
        Connected.DM->FDConnection.Reconnect.DelayMs = 10;
        EXPECT_TRUE(Connected.DM->ConnectDB());
        EXPECT_TRUE(WaitForReadings(*Connected.DM));
    }
    TDM &DM() { return *Connected.DM; }
    int Count(const QString &sql) { return Utf8(Db.Admin().Scalar(sql)).toInt(); }
    // Copies of a stored text, per user that has any: "account:copies" in account order.
    QStringList CopiesPerUser(const QString &text)
    {
        QStringList copies;
        for (const TRow &row : Db.Admin().Rows(
                 u"SELECT CONCAT(account_id, ':', COUNT(*)) FROM zeltaro_message WHERE `text` = '%1' "
                 "GROUP BY account_id ORDER BY account_id"_s.arg(text)))
            copies << Utf8(*row[0]);
        return copies;
    }

    TScratchDatabase Db;
    TCutProxy Proxy{Db.Address()};
    TConnectedDM Connected{ConnectionParamsFor(Proxy.Address(), Db.Name())};
};

} // namespace

// The server runs the write and answers; the answer never arrives. Run again, the write would
// be stored twice: it is not, the administrator is told that its outcome is unknown, and the
// link is mended for the next write.
TEST_F(DMWriteOnceTest, AWriteWhoseAnswerIsLostIsStoredOnceAndReportedAsUnknown)
{
    const struct {
        const char *Name;
        QByteArray Marker;
        std::function<void()> Write;
        std::function<QStringList()> Stored;
        QStringList Once;
    } cases[] = {
        {"reply", "INSERT INTO", [&] { DM().StoreReply(1, u"Администратор"_s, u"ответ при обрыве"_s); },
         [&] { return CopiesPerUser(u"ответ при обрыве"_s); }, {u"1:1"_s}},
        {"announcement to all", "INSERT INTO", [&] { DM().PostAnnouncement(u"рассылка при обрыве"_s, false); },
         [&] { return CopiesPerUser(u"рассылка при обрыве"_s); }, {u"1:1"_s, u"2:1"_s, u"3:1"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Connected.Log.Lines.clear();
        const int cutsBefore = Proxy.Cuts();
        Proxy.CutAfterAnswerTo(c.Marker);

        const auto e = ExpectThrow<EWriteOutcomeUnknown>(c.Write, c.Name);
        EXPECT_EQ(Proxy.Cuts(), cutsBefore + 1);
        EXPECT_EQ(c.Stored(), c.Once);
        if (e) {
            EXPECT_EQ(e->ErrorCode(), 2013u);
            EXPECT_TRUE(e->Message().contains(u"неизвестно, сохранена ли она"_s)) << e->Message().toStdString();
        }
        // The loss is logged as any lost link is: the statement's line, then the connection's.
        ASSERT_GE(Connected.Log.Lines.size(), 2) << Connected.Log.Lines.join(u'\n').toStdString();
        EXPECT_TRUE(Connected.Log.Lines[1].startsWith(u"FDConnectionError: "_s));
        EXPECT_FALSE(Connected.Log.Lines.contains(u"ConnectionLost!"_s));

        // Mended: the next write goes through once, with no error.
        EXPECT_NO_THROW(DM().StoreReply(2, u"Администратор"_s, u"следующий ответ"_s));
    }
    EXPECT_EQ(CopiesPerUser(u"следующий ответ"_s), (QStringList{u"2:2"_s}));
}

// The marking reached the server; while the console mends the link, the user writes again.
// Run a second time, the marking would mark the new message read and its alert would never
// come.
TEST_F(DMWriteOnceTest, AMarkingWhoseAnswerIsLostNeverSwallowsTheUsersNextMessage)
{
    bool wroteAgain = false;
    DM().SetLog([&](const QString &line) {
        if (!wroteAgain && line.startsWith(u"FDConnectionError: "_s)) {
            wroteAgain = true;
            Db.Admin().Exec(u"UPDATE zeltaro_users SET admin01_read = 0, date_last_write = NOW() WHERE account_id = 1"_s);
        }
    });
    Proxy.CutAfterAnswerTo("UPDATE");

    ExpectThrow<EWriteOutcomeUnknown>([&] { DM().MarkRead(u"admin01_read"_s, 1); }, "marking");

    EXPECT_TRUE(wroteAgain);
    EXPECT_EQ(Proxy.Cuts(), 1);
    EXPECT_EQ(Count(u"SELECT admin01_read FROM zeltaro_users WHERE account_id = 1"_s), 0)
        << "the user's new message was marked read";
}

// A link the server dropped while the console sat idle: the write is sent on a mended link,
// stored once, and no error reaches the administrator.
TEST_F(DMWriteOnceTest, AWriteOnALinkTheServerDroppedIsSentOnceOnTheMendedLink)
{
    // The window's own session: the lists' readers have sessions of their own.
    Db.Admin().Exec(u"KILL CONNECTION %1"_s.arg(DM().FDConnection.ServerThreadId()));
    Connected.Log.Lines.clear();

    EXPECT_NO_THROW(DM().StoreReply(3, u"Администратор"_s, u"после простоя"_s));

    EXPECT_EQ(CopiesPerUser(u"после простоя"_s), (QStringList{u"3:1"_s}));
    // The dead link is the connection's failure, found before the reply was sent: its line
    // alone, saying so; the reply itself failed nowhere.
    ASSERT_EQ(Connected.Log.Lines.size(), 1) << Connected.Log.Lines.join(u'\n').toStdString();
    EXPECT_TRUE(Connected.Log.Lines[0].startsWith(u"FDConnectionError: "_s)) << Connected.Log.Lines[0].toStdString();
    EXPECT_TRUE(Connected.Log.Lines[0].endsWith(u" (the link was found lost before the statement was sent)"_s))
        << Connected.Log.Lines[0].toStdString();
}

// The client stops waiting for a slow write (a short ReadTimeout, a write the server takes
// seconds over): the server still finishes it. Run again on each time-out, one click stored it
// four times.
TEST(DMWriteOnce, AWriteThatOutlivesTheReadTimeOutIsNotRunAgain)
{
    TScratchDatabase db;
    db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login) VALUES (1, 'anna')"_s);
    QStringList params = db.ConnectionParams();
    SetParamLine(params, u"ReadTimeout"_s, u"1"_s);
    TConnectedDM connected(params);
    TDM &dm = *connected.DM;
    dm.FDConnection.Reconnect.DelayMs = 10;
    ASSERT_TRUE(dm.ConnectDB());
    ASSERT_TRUE(WaitForReadings(dm));

    db.Admin().Exec(u"CREATE TRIGGER slow_write BEFORE INSERT ON zeltaro_message FOR EACH ROW SET @slept = SLEEP(2)"_s);
    ExpectThrow<EWriteOutcomeUnknown>([&] { dm.StoreReply(1, u"Администратор"_s, u"медленный ответ"_s); }, "slow reply");

    // The server finishes what it was given; nothing else arrives.
    int stored = 0;
    for (int i = 0; i < 50 && stored == 0; ++i) {
        stored = QString::fromUtf8(db.Admin().Scalar(u"SELECT COUNT(*) FROM zeltaro_message WHERE `text` = 'медленный ответ'"_s)).toInt();
        if (stored == 0)
            QThread::msleep(100);
    }
    QThread::msleep(2500);
    EXPECT_EQ(QString::fromUtf8(db.Admin().Scalar(u"SELECT COUNT(*) FROM zeltaro_message WHERE `text` = 'медленный ответ'"_s)).toInt(), 1);
}
