// A list reader on its own, against the real server: a reading arrives once, a request while
// one is under way is refused or makes one more reading after it (the latest only), a reading
// made stale by one done elsewhere says so, and the end stops a statement still running on the
// server.
#include "data/ListReader.h"
#include "tests/data/DMFixture.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ListReaderTest : public ::testing::Test {
protected:
    ListReaderTest() : Connected(Db.ConnectionParams()) {}

    // A reader over the test database, recording what it hands over and what it passes by.
    std::unique_ptr<TListReader> MakeReader(TListReader::TRule rule)
    {
        TDM &dm = *Connected.DM;
        auto reader = std::make_unique<TListReader>(
            rule, TListReader::TParts{u"FDQueryTest"_s, nullptr,
                                      [&dm] {
                                          return TListFetcher::TSettings{dm.FDConnection.Params(), dm.VendorLib,
                                                                         dm.FDConnection.Reconnect, {10, 0, 0}};
                                      },
                                      [this](const std::vector<TListFetcher::TEvent> &) { ++Passed; }, nullptr});
        QObject::connect(reader.get(), &TListReader::Arrived, [this](const TListReading &reading) { Arrived.push_back(reading); });
        return reader;
    }

    // The statement the server runs for `session` now (empty: none).
    QString RunningOn(unsigned long session)
    {
        const std::vector<TRow> rows =
            Db.Admin().Rows(u"SELECT INFO FROM information_schema.PROCESSLIST WHERE ID = %1"_s.arg(session));
        return rows.empty() || !rows[0][0] ? QString() : QString::fromUtf8(*rows[0][0]);
    }

    // Starts `reader` on a statement that waits for the lock the test holds, and returns once
    // the server is seen waiting in it.
    void StartBlocked(TListReader &reader)
    {
        ASSERT_EQ(Db.Admin().Scalar(u"SELECT GET_LOCK('%1', 0)"_s.arg(LockName)), "1");
        ASSERT_TRUE(reader.Read({u"SELECT GET_LOCK('%1', 60) AS got"_s.arg(LockName)}));
        ASSERT_TRUE(WaitUntil([&] { return reader.SessionId() != 0 && RunningOn(reader.SessionId()).contains(u"GET_LOCK"_s); }));
    }

    void ReleaseLock() { Db.Admin().Exec(u"DO RELEASE_LOCK('%1')"_s.arg(LockName)); }

    // The number in the column `column` of a reading's first row.
    static int Number(const TListReading &reading, const QString &column = u"n"_s)
    {
        TSqlConnection connection;
        TSqlQuery query(connection, u"FDQueryShown"_s);
        query.Open(std::move(reading.Outcome->Rows));
        return query.FieldByName(column).AsInteger();
    }

    TScratchDatabase Db;
    TConnectedDM Connected;
    // A lock of this case's own: the server's locks are shared by every case running beside it.
    const QString LockName = u"zeltaro-list-reader-"_s + Db.Name();
    std::vector<TListReading> Arrived;
    int Passed = 0;
};

TEST_F(ListReaderTest, AReadingArrivesOnceWithItsRowsOrItsError)
{
    const auto reader = MakeReader(TListReader::TRule::RefuseWhileReading);
    ASSERT_TRUE(reader->Read({u"SELECT 7 AS n"_s}));
    EXPECT_TRUE(reader->Reading());
    ASSERT_TRUE(WaitUntil([&] { return !reader->Reading(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(Arrived.size(), 1u);
    EXPECT_FALSE(Arrived[0].Stale);
    EXPECT_FALSE(Arrived[0].Outcome->Error);
    EXPECT_EQ(Number(Arrived[0]), 7);

    ASSERT_TRUE(reader->Read({u"SELECT * FROM no_such_table"_s}));
    ASSERT_TRUE(WaitUntil([&] { return !reader->Reading(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(Arrived.size(), 2u);
    EXPECT_TRUE(Arrived[1].Outcome->Error);
    // A failing statement's two error events, the query's first, as the module logs them.
    ASSERT_EQ(Arrived[1].Outcome->Events.size(), 2u);
    EXPECT_EQ(Arrived[1].Outcome->Events[0].Source, TListFetcher::TEvent::TSource::Query);
    EXPECT_EQ(Arrived[1].Outcome->Events[1].Source, TListFetcher::TEvent::TSource::Connection);
    EXPECT_EQ(Passed, 0);
}

// The user list's rule: a request while a reading is under way starts nothing, and a reading
// made elsewhere meanwhile makes the one under way stale; the next one is not.
TEST_F(ListReaderTest, RefusedWhileReadingAndStaleAfterAReadingElsewhere)
{
    const auto reader = MakeReader(TListReader::TRule::RefuseWhileReading);
    StartBlocked(*reader);
    EXPECT_FALSE(reader->Read({u"SELECT 2 AS n"_s}));
    reader->ReadElsewhere();
    ReleaseLock();
    ASSERT_TRUE(WaitUntil([&] { return !reader->Reading(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(Arrived.size(), 1u) << "the refused request read nothing";
    EXPECT_TRUE(Arrived[0].Stale);
    EXPECT_EQ(Number(Arrived[0], u"got"_s), 1);

    ASSERT_TRUE(reader->Read({u"SELECT 3 AS n"_s}));
    ASSERT_TRUE(WaitUntil([&] { return !reader->Reading(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(Arrived.size(), 2u);
    EXPECT_FALSE(Arrived[1].Stale);
    EXPECT_EQ(Number(Arrived[1]), 3);
}

// The announcements' and the count's rule: requests while a reading is under way make one
// more reading after it, of the latest statement, and only that one arrives.
TEST_F(ListReaderTest, RequestsWhileReadingCoalesceIntoOneReadingOfTheLatest)
{
    const auto reader = MakeReader(TListReader::TRule::ReadAgainAfter);
    StartBlocked(*reader);
    EXPECT_TRUE(reader->Read({u"SELECT 2 AS n"_s}));
    EXPECT_TRUE(reader->Read({u"SELECT 3 AS n"_s}));
    ReleaseLock();
    ASSERT_TRUE(WaitUntil([&] { return !Arrived.empty(); }));
    EXPECT_FALSE(reader->Reading());
    QCoreApplication::processEvents();
    ASSERT_EQ(Arrived.size(), 1u);
    EXPECT_FALSE(Arrived[0].Stale);
    EXPECT_EQ(Number(Arrived[0]), 3);
    EXPECT_EQ(Passed, 1) << "the superseded reading's events are passed on, its rows not";
}

// The end lets go of the reading at once, names the session whose statement is still running
// on the server for the caller to stop there, and nothing arrives afterwards.
TEST_F(ListReaderTest, CancelNamesTheSessionStillRunningAndNothingArrives)
{
    auto reader = MakeReader(TListReader::TRule::ReadAgainAfter);
    StartBlocked(*reader);
    const unsigned long session = reader->SessionId();
    EXPECT_TRUE(reader->Read({u"SELECT 2 AS n"_s})) << "one more reading asked for, to be dropped";
    EXPECT_EQ(reader->Cancel(), session);
    EXPECT_FALSE(reader->Reading());
    EXPECT_TRUE(RunningOn(session).contains(u"GET_LOCK"_s)) << "the cancel only lets go of the link";
    Db.Admin().Exec(u"KILL QUERY %1"_s.arg(session));
    EXPECT_FALSE(reader->Read({u"SELECT 1"_s})) << "a cancelled reader reads nothing more";
    EXPECT_EQ(reader->Cancel(), 0u);
    reader->Stop();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Arrived.empty());
    EXPECT_EQ(Passed, 0);
    ReleaseLock();

    // A reader with nothing under way names no session.
    reader = MakeReader(TListReader::TRule::RefuseWhileReading);
    EXPECT_EQ(reader->Cancel(), 0u);
}

} // namespace
