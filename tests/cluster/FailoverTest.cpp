// The console on a Galera cluster of three nodes, reached through HAProxy or through a list of
// the nodes in its Server parameter. The node it uses is killed at each kind of moment of its
// work; it must go on on another node without a box and without losing or doubling a row, and
// a user who writes through yet another node must still bring the alert.
#include "tests/cluster/TestCluster.h"
#include "tests/console/ConsoleFixture.h"
#include "tests/support/LogStamp.h"

#include "data/UnitDM.h"
#include "kit/DesktopIntegration.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <iostream>

using namespace Qt::StringLiterals;

namespace {

const QString AlertText = u"У вас есть не прочитанные сообщения!"_s;
const QString LineLost = u"ConnectionLost!"_s;
constexpr int Users = 3;        // InsertSmallFixture's

enum class TRoute { Proxy, HostList };

std::string RouteName(TRoute route) { return route == TRoute::Proxy ? "Proxy" : "HostList"; }

// One tick of `timer` as the event loop delivers it, through the console's guard; the lists it
// had read have arrived, and a box the tick raised has been shown, when this returns.
void Tick(QTimer *timer)
{
    bool ticked = false;
    const int interval = timer->interval();
    // Connected after the console's own handler, so it runs once that one has returned.
    const auto stop = QObject::connect(timer, &QTimer::timeout, timer, [&] {
        ticked = true;
        timer->stop();
    });
    timer->start(0);
    for (int i = 0; i < 12000 && !ticked; ++i)
        QTest::qWait(10);
    QObject::disconnect(stop);
    timer->setInterval(interval);
    QTest::qWait(20);
    ASSERT_TRUE(ticked);
    if (DM != nullptr)
        ASSERT_TRUE(WaitForReadings(*DM));
}

} // namespace

class FailoverTest : public ConsoleFixture, public testing::WithParamInterface<TRoute> {
protected:
    static TTestCluster &Cluster()
    {
        static TTestCluster cluster(u"failover"_s);
        return cluster;
    }

    // CTest's set-up test has started the cluster; run alone, the program starts it itself.
    // Each case then brings back whatever node an earlier one left dead.
    void SetUp() override { Cluster().Start(); }

    // The console on `db`, through the route under test, with the real pauses of the repair,
    // its timers stopped so that the test runs every tick itself.
    TFormMain &StartOn(const TClusterDatabase &db)
    {
        QStringList params = ConnectionParamsFor(Cluster().Proxy(), db.Name());
        if (GetParam() == TRoute::HostList) {
            // Each node names its own port; Port would apply only to a node without one.
            SetParamLine(params, u"Server"_s, Cluster().HostList());
            RemoveParamLine(params, u"Port"_s);
        }
        // A reply that never comes fails the case instead of hanging it.
        SetParamLine(params, u"ReadTimeout"_s, u"60"_s);
        WriteConnectionFile(params);
        TFormMain &form = Start(3000);
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        form.UserList().TimerUserList->stop();
        form.ReadMarking().TimerNotify->stop();
        return form;
    }

    static void Report(const QString &text) { std::cout << "[failover] " << text.toStdString() << std::endl; }
};

// Each step kills the node the console is using at one kind of moment and then lets a user
// write through another node. The steps run in order on one console, the killed node rejoining
// after each, so that every later step kills another node than the one before it.
TEST_P(FailoverTest, NodeInUseKilledAtEachKindOfMoment)
{
    TClusterDatabase db(Cluster());
    {
        TAdminConnection admin(Cluster().Proxy(), db.Name());
        InsertSmallFixture(admin);
    }
    int messages = 2 * Users;   // the fixture's two announcements
    TFormMain &form = StartOn(db);
    const QString table = u"`%1`.zeltaro_message"_s.arg(db.Name());
    const QString users = u"`%1`.zeltaro_users"_s.arg(db.Name());
    const QString route = QString::fromStdString(RouteName(GetParam()));
    int account = 0;

    const struct {
        const char *Name;
        bool DuringStatement;   // else killed while the console sits between ticks
        bool OnListReader;      // the statement is the list's reader's, else the window's
        std::function<void()> Prepare;
        std::function<void()> Act;
        int Stored;             // message rows the act adds
        std::function<void(TNodeReader &)> Check;
    } steps[] = {
        {"(a) between ticks", false, true, [] {}, [&] { Tick(form.UserList().TimerUserList); }, 0, [](TNodeReader &) {}},
        {"(b) list tick", true, true, [] {}, [&] { Tick(form.UserList().TimerUserList); }, 0, [](TNodeReader &) {}},
        {"(c) reply", true, false,
         [&] {
             account = form.UserList().SelectedAccount();
             ASSERT_NE(account, 0);
             Parts(form).MemoSend->setPlainText(u"Ответ %1 через %2"_s.arg(account).arg(route));
         },
         [&] { Parts(form).BitBtnSend->click(); }, 1,
         [&](TNodeReader &node) {
             EXPECT_EQ(node.Scalar(u"SELECT COUNT(*) FROM %1 WHERE account_id = %2 AND direction = 1 AND text = 'Ответ %2 через %3'"_s
                                       .arg(table).arg(account).arg(route)),
                       "1");
             EXPECT_TRUE(Parts(form).MemoSend->toPlainText().isEmpty());
         }},
        {"(d) marking", true, false,
         [&] {
             account = form.UserList().SelectedAccount();
             ASSERT_NE(account, 0);
             db.Exec(u"UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = %1"_s.arg(account));
         },
         [&] { Parts(form).ButtonMarkAsRead->click(); }, 0,
         [&](TNodeReader &node) {
             EXPECT_EQ(node.Scalar(u"SELECT admin01_read FROM %1 WHERE account_id = %2"_s.arg(users).arg(account)), "1");
         }},
        {"(e) announcement to all", true, false,
         [&] {
             Parts(form).RGNotifyPostAll->setChecked(true);
             Parts(form).MemoNotify->setPlainText(u"Объявление через %1"_s.arg(route));
         },
         [&] { Parts(form).ButtonNotify->click(); }, Users,
         [&](TNodeReader &node) {
             EXPECT_EQ(node.Scalar(u"SELECT CONCAT(COUNT(*), '/', COUNT(DISTINCT account_id)) FROM %1"
                                   " WHERE masss_message = 1 AND text = 'Объявление через %2'"_s.arg(table, route)),
                       QByteArray::number(Users) + '/' + QByteArray::number(Users));
             EXPECT_TRUE(Parts(form).MemoNotify->toPlainText().isEmpty());
         }},
    };

    int userMessages = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.Name);
        // Nothing unread and the balloon armed, so that the alert after the kill is the new
        // message's.
        Parts(form).ButtonMarkAllAsRead->click();
        ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        ASSERT_FALSE(Parts(form).TrayIcon->Animated());
        // The console has a session for the window's statements and one for each list's reader,
        // which may sit on different nodes after a failover: the node killed is the one whose
        // session runs the step's statement.
        const unsigned long session = step.OnListReader ? DM->UserListReaderSession() : DM->FDConnection.ServerThreadId();
        ASSERT_NE(session, 0u);
        const std::optional<int> used = Cluster().NodeHoldingSession(db.Name(), session);
        ASSERT_TRUE(used.has_value()) << "session " << session << " on no node, or on two";
        step.Prepare();
        const qsizetype logBefore = LogLines().size();

        QElapsedTimer clock;
        bool seen = false;
        if (step.DuringStatement) {
            clock.start();
            seen = Cluster().KillDuringStatement(*used, step.Act);
            EXPECT_TRUE(seen) << "no statement of the console reached node " << *used;
        } else {
            Cluster().Kill(*used);
            QTest::qWait(200);
            clock.start();
            step.Act();
        }
        const qint64 elapsed = clock.elapsed();
        const QStringList repairLines = Unstamped(LogLines(), logBefore);
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        EXPECT_FALSE(repairLines.contains(LineLost)) << repairLines.join(u'\n').toStdString();
        const std::optional<int> now = Cluster().NodeServing(db.Name());
        ASSERT_TRUE(now.has_value());
        EXPECT_NE(*now, *used);
        messages += step.Stored;

        // A user writes through a surviving node that the console does not use.
        const std::vector<int> alive = Cluster().RunningNodes();
        ASSERT_EQ(alive.size(), size_t(TTestCluster::NodeCount - 1));
        const int writer = alive.front() == *now ? alive.back() : alive.front();
        ++userMessages;
        TNodeReader(Cluster(), writer)
            .Exec(u"INSERT INTO %1 (account_id, `date`, direction, text) VALUES (103, NOW(), 0, 'Вопрос %2');"
                  "UPDATE %3 SET date_last_write = NOW(), admin01_read = 0 WHERE account_id = 103"_s
                      .arg(table)
                      .arg(userMessages)
                      .arg(users));
        ++messages;
        // The list ticks until it sees the message (the node the console reads from applies
        // the other node's write a moment later), then the minute's tick alerts.
        int ticks = 0;
        for (; ticks < 50 && !form.UserList().NewMessage; ++ticks) {
            Tick(form.UserList().TimerUserList);
            if (!form.UserList().NewMessage)
                QTest::qWait(100);
        }
        EXPECT_TRUE(form.UserList().NewMessage);
        Tick(form.ReadMarking().TimerNotify);
        EXPECT_TRUE(Parts(form).TrayIcon->Animated());
        EXPECT_EQ(Parts(form).TrayIcon->LastBalloonHint(), AlertText);
        const QStringList allLines = Unstamped(LogLines(), logBefore);
        EXPECT_FALSE(allLines.contains(LineLost));
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();

        // Every row once on each surviving node, and on the killed one once it is back.
        QStringList counts;
        for (int n : alive) {
            TNodeReader node(Cluster(), n);
            EXPECT_EQ(node.Scalar(u"SELECT COUNT(*) FROM %1"_s.arg(table)), QByteArray::number(messages)) << "node " << n;
            step.Check(node);
            counts << u"node %1: %2 rows"_s.arg(n).arg(QString::fromLatin1(node.Scalar(u"SELECT COUNT(*) FROM %1"_s.arg(table))));
        }
        QElapsedTimer rejoin;
        rejoin.start();
        Cluster().Rejoin(*used);
        const qint64 rejoinMs = rejoin.elapsed();
        {
            TNodeReader node(Cluster(), *used);
            EXPECT_EQ(node.Scalar(u"SELECT COUNT(*) FROM %1"_s.arg(table)), QByteArray::number(messages)) << "rejoined node " << *used;
            step.Check(node);
            counts << u"rejoined node %1: %2 rows"_s.arg(*used).arg(QString::fromLatin1(node.Scalar(u"SELECT COUNT(*) FROM %1"_s.arg(table))));
        }
        Report(u"%1 %2: node %3 killed%4; console on node %5 after %6 ms; user wrote through node %7, alert after %8 list tick(s);"
               " expected %9 rows; %10; node %3 rejoined in %11 ms; log:\n    %12"_s
                   .arg(route, QString::fromLatin1(step.Name))
                   .arg(*used)
                   .arg(step.DuringStatement ? (seen ? u" with the statement in its socket"_s : u" (statement not seen)"_s) : QString())
                   .arg(*now)
                   .arg(elapsed)
                   .arg(writer)
                   .arg(ticks)
                   .arg(messages)
                   .arg(counts.join(u", "_s))
                   .arg(rejoinMs)
                   .arg(allLines.join(u"\n    "_s)));
    }
}

// A node that leaves the cluster without dying stays up and answers connections, but refuses
// statements. Measured: what the console shows while its node is cut off, and that nothing is
// stored twice once the node is back and the administrator sends again.
TEST_P(FailoverTest, NodeInUseCutOffFromTheCluster)
{
    TClusterDatabase db(Cluster());
    {
        TAdminConnection admin(Cluster().Proxy(), db.Name());
        InsertSmallFixture(admin);
    }
    TFormMain &form = StartOn(db);
    const QString table = u"`%1`.zeltaro_message"_s.arg(db.Name());
    const QString route = QString::fromStdString(RouteName(GetParam()));
    const std::optional<int> used = Cluster().NodeServing(db.Name());
    ASSERT_TRUE(used.has_value());
    const int account = form.UserList().SelectedAccount();
    ASSERT_NE(account, 0);
    const QString reply = u"Ответ при отрезанном узле через %1"_s.arg(route);
    // By its text: to whom it goes is the selection's business, not the cluster's.
    const auto stored = [&](int node) {
        return TNodeReader(Cluster(), node).Scalar(u"SELECT COUNT(*) FROM %1 WHERE text = '%2'"_s.arg(table, reply)).toInt();
    };

    Cluster().Isolate(*used, true);
    // Give the proxy's check the time to see the node's state, as a console between two
    // ticks would.
    QTest::qWait(2500);
    const qsizetype logBefore = LogLines().size();
    Boxes.clear();
    Tick(form.UserList().TimerUserList);
    const size_t tickBoxes = Boxes.size();
    Parts(form).MemoSend->setPlainText(reply);
    Parts(form).BitBtnSend->click();
    const size_t replyBoxes = Boxes.size() - tickBoxes;
    const bool replyKept = !Parts(form).MemoSend->toPlainText().isEmpty();
    const std::optional<int> during = Cluster().NodeServing(db.Name());
    const QStringList cutOffLines = Unstamped(LogLines(), logBefore);
    QStringList boxes;
    for (const TRecordedBox &box : Boxes)
        boxes << box.Text;
    // What the cluster holds meanwhile: the reply once if it went, else nothing.
    for (int n : Cluster().RunningNodes()) {
        if (n != *used) {
            EXPECT_EQ(stored(n), replyKept ? 0 : 1) << "node " << n;
        }
    }

    Cluster().Isolate(*used, false);
    // Back: the next tick works, and a reply still in its box is sent again by the
    // administrator.
    Boxes.clear();
    Tick(form.UserList().TimerUserList);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    if (replyKept) {
        Parts(form).BitBtnSend->click();
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    }
    EXPECT_TRUE(Parts(form).MemoSend->toPlainText().isEmpty());
    QStringList counts;
    for (int n : Cluster().RunningNodes()) {
        EXPECT_EQ(stored(n), 1) << "node " << n;
        counts << u"node %1: %2"_s.arg(n).arg(stored(n));
    }
    // Through the proxy the cut-off node fails its check and loses its sessions, so the
    // console reconnects to a node that works and the administrator sees nothing.
    if (GetParam() == TRoute::Proxy) {
        EXPECT_EQ(tickBoxes + replyBoxes, 0u) << boxes.join(u'\n').toStdString();
        EXPECT_FALSE(replyKept);
        EXPECT_NE(during.value_or(*used), *used);
    }
    const QByteArray to = TNodeReader(Cluster(), *used).Scalar(u"SELECT GROUP_CONCAT(account_id) FROM %1 WHERE text = '%2'"_s.arg(table, reply));
    Report(u"%1 cut-off node %2: list tick %3 box(es), reply %4 box(es), reply %5; console on node %6 meanwhile;"
           " after the node's return the reply is stored %7 (selected before the cut: %10, stored for: %11); boxes: [%8]; log:\n    %9"_s
               .arg(route)
               .arg(*used)
               .arg(tickBoxes)
               .arg(replyBoxes)
               .arg(replyKept ? u"kept in its box"_s : u"sent"_s)
               .arg(during ? QString::number(*during) : u"none"_s)
               .arg(counts.join(u", "_s))
               .arg(boxes.join(u" | "_s))
               .arg(cutOffLines.join(u"\n    "_s))
               .arg(account)
               .arg(QString::fromLatin1(to)));
}

INSTANTIATE_TEST_SUITE_P(Routes, FailoverTest, testing::Values(TRoute::Proxy, TRoute::HostList),
                         [](const testing::TestParamInfo<TRoute> &info) { return RouteName(info.param); });
