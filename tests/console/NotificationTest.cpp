// The unread alert as a notification of the desktop's notification server, where there is no
// XEmbed tray (a StatusNotifier tray, or none): what is sent, its click, its withdrawal by read
// marking and by the program's end. The server is the test's own, on a private session bus of
// the test program: it records the calls and sends the signals a real one sends.
#include "tests/console/ConsoleFixture.h"

#include "kit/TrayIcon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString ServerName = u"org.freedesktop.Notifications"_s;
const QString ServerPath = u"/org/freedesktop/Notifications"_s;
const QString WatcherName = u"org.kde.StatusNotifierWatcher"_s;
const QString ServerConnection = u"stand-in-notification-server"_s;

// A session bus of the test program's own, started before the first test and given to Qt
// through the environment before anything asks for the session bus.
class TPrivateBus : public ::testing::Environment {
public:
    void SetUp() override
    {
        FILE *out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        ASSERT_NE(out, nullptr);
        char address[1024] = {};
        char pid[64] = {};
        const bool read = fgets(address, sizeof address, out) && fgets(pid, sizeof pid, out);
        pclose(out);
        ASSERT_TRUE(read) << "dbus-daemon did not start";
        Address = QString::fromLocal8Bit(address).trimmed();
        Pid = QByteArray(pid).trimmed().toLongLong();
        qputenv("DBUS_SESSION_BUS_ADDRESS", Address.toLocal8Bit());
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(ServerConnection);
        if (Pid > 0)
            ::kill(pid_t(Pid), SIGTERM);
    }
    static inline QString Address;
    qint64 Pid = 0;
};

const auto *const Bus = ::testing::AddGlobalTestEnvironment(new TPrivateBus);

struct TNotifyCall {
    QString App;
    uint Replaces = 0;
    QString Icon;
    QString Summary;
    QString Body;
    QStringList Actions;
    QVariantMap Hints;
    int Timeout = 0;
    uint Id = 0;
};

// The stand-in notification server. It answers from a thread of its own, so that a caller
// that waits for its answer (the program's end) is answered.
class TNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<TNotifyCall> Notified() const { QMutexLocker lock(&FLock); return FNotified; }
    QList<uint> Closed() const { QMutexLocker lock(&FLock); return FClosed; }
    void Forget() { QMutexLocker lock(&FLock); FNotified.clear(); FClosed.clear(); }

    // What a server sends for a click on the notification (or for another button) and after it.
    static void SendAction(uint id, const QString &action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(ServerPath, ServerName, u"ActionInvoked"_s);
        signal << id << action;
        QDBusConnection(ServerConnection).send(signal);
    }
    static void SendClosed(uint id, uint reason)
    {
        QDBusMessage signal = QDBusMessage::createSignal(ServerPath, ServerName, u"NotificationClosed"_s);
        signal << id << reason;
        QDBusConnection(ServerConnection).send(signal);
    }

public slots:
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        QMutexLocker lock(&FLock);
        const uint id = replaces != 0 ? replaces : ++FNextId;
        FNotified.append({app, replaces, icon, summary, body, actions, hints, timeout, id});
        return id;
    }
    void CloseNotification(uint id)
    {
        {
            QMutexLocker lock(&FLock);
            FClosed.append(id);
        }
        SendClosed(id, 3);
    }
    QStringList GetCapabilities() { return {u"actions"_s, u"body"_s}; }

private:
    mutable QMutex FLock;
    QList<TNotifyCall> FNotified;
    QList<uint> FClosed;
    uint FNextId = 0;
};

// A StatusNotifier watcher that reports a host, so the tray counts as a StatusNotifier tray.
class TWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
public:
    bool HostRegistered() const { return true; }
};

enum class TTray { StatusNotifier, None };

class NotificationTest : public ConsoleFixture, public ::testing::WithParamInterface<TTray> {
protected:
    static void SetUpTestSuite()
    {
        QGuiApplication::setDesktopFileName(u"zeltaro"_s);
        ServerThread = new QThread;
        ServerThread->start();
        Server = new TNotificationServer;
        Server->moveToThread(ServerThread);
        Watcher = new TWatcher;
        Watcher->moveToThread(ServerThread);
        QDBusConnection server = QDBusConnection::connectToBus(TPrivateBus::Address, ServerConnection);
        ASSERT_TRUE(server.isConnected()) << server.lastError().message().toStdString();
        ASSERT_TRUE(server.registerObject(ServerPath, Server, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(server.registerService(ServerName));
        ASSERT_TRUE(server.registerObject(u"/StatusNotifierWatcher"_s, Watcher, QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(server.registerService(WatcherName));
    }
    static void TearDownTestSuite()
    {
        QDBusConnection server(ServerConnection);
        server.unregisterService(ServerName);
        server.unregisterService(WatcherName);
        server.unregisterObject(ServerPath);
        server.unregisterObject(u"/StatusNotifierWatcher"_s);
        ServerThread->quit();
        ServerThread->wait();
        delete Server;
        delete Watcher;
        delete ServerThread;
    }

    void SetUp() override { Server->Forget(); }

    // A started console whose ticks the test runs itself, with unread messages waiting.
    TFormMain &StartWithUnread()
    {
        InsertSmallFixture(Db.Admin());
        ConnectTo(Db);
        TFormMain &form = Start();
        form.TimerUserList->stop();
        form.TimerNotify->stop();
        const bool trayHost = GetParam() == TTray::StatusNotifier;
        form.TrayIcon->HostProbe = [trayHost] { return trayHost; };
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.NewMessage = true;
        return form;
    }

    // The minute tick that starts the alert, and the notification it sent.
    TNotifyCall AlertTick(TFormMain &form)
    {
        form.TimerNotifyTimer();
        EXPECT_TRUE(QTest::qWaitFor([] { return !Server->Notified().isEmpty(); }, 5000));
        const QList<TNotifyCall> sent = Server->Notified();
        EXPECT_EQ(sent.size(), 1);
        // Time for the server's answer (the id) to reach the console before the test speaks
        // for the server about that id.
        QTest::qWait(300);
        return sent.isEmpty() ? TNotifyCall() : sent.constFirst();
    }

    static bool WaitClosed(uint id)
    {
        return QTest::qWaitFor([id] { return Server->Closed().contains(id); }, 5000);
    }

    static inline QThread *ServerThread = nullptr;
    static inline TNotificationServer *Server = nullptr;
    static inline TWatcher *Watcher = nullptr;
    TScratchDatabase Db;
};

std::string TrayName(const ::testing::TestParamInfo<TTray> &info)
{
    return info.param == TTray::StatusNotifier ? "StatusNotifierTray" : "NoTray";
}

} // namespace

TEST_P(NotificationTest, TheAlertIsANotificationWithTheTextsTheDefaultActionAndNormalUrgency)
{
    TFormMain &form = StartWithUnread();
    const TNotifyCall sent = AlertTick(form);

    EXPECT_EQ(sent.Summary, u"Техподдержка"_s);
    EXPECT_EQ(sent.Body, u"У вас есть не прочитанные сообщения!"_s);
    EXPECT_EQ(sent.Actions, (QStringList{u"default"_s, u"Открыть"_s}));
    ASSERT_TRUE(sent.Hints.contains(u"urgency"_s));
    EXPECT_EQ(sent.Hints.value(u"urgency"_s).metaType(), QMetaType::fromType<uchar>()) << "a byte, as the servers read it";
    EXPECT_EQ(sent.Hints.value(u"urgency"_s).value<uchar>(), 1);
    EXPECT_EQ(sent.Hints.value(u"desktop-entry"_s).toString(), u"zeltaro"_s);
    EXPECT_EQ(sent.Icon, u"zeltaro"_s);
    EXPECT_EQ(sent.Replaces, 0u);
    EXPECT_TRUE(form.TrayIcon->NotificationOnDisplay());
    EXPECT_TRUE(form.TrayIcon->BalloonOnDisplay());
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
}

// The default action is the balloon click: the alert is dismissed and the window toggled
// (hidden on a tray, iconified without one).
TEST_P(NotificationTest, TheDefaultActionDismissesTheAlertAndTogglesTheWindow)
{
    TFormMain &form = StartWithUnread();
    const TNotifyCall sent = AlertTick(form);
    ASSERT_TRUE(form.Alert().Phase() == TAlertPhase::Alerting);

    // Another program's notification clicked, and another action of ours: not our click.
    TNotificationServer::SendAction(sent.Id + 100, u"default"_s);
    TNotificationServer::SendAction(sent.Id, u"other"_s);
    QTest::qWait(200);
    EXPECT_TRUE(form.Alert().Phase() == TAlertPhase::Alerting);
    EXPECT_TRUE(form.TrayIcon->Animated());

    TNotificationServer::SendAction(sent.Id, u"default"_s);
    TNotificationServer::SendClosed(sent.Id, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Alert().Phase() == TAlertPhase::Dismissed; }, 5000));
    EXPECT_FALSE(form.TrayIcon->Animated());
    EXPECT_FALSE(form.TrayIcon->BalloonOnDisplay());
    if (GetParam() == TTray::StatusNotifier)
        EXPECT_FALSE(form.isVisible());
    else
        EXPECT_TRUE(form.isVisible() && (form.windowState() & Qt::WindowMinimized)) << "iconified, not hidden";
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
}

// Closed by the user without the action: the alert goes on.
TEST_P(NotificationTest, ANotificationClosedWithoutTheActionIsNoClick)
{
    TFormMain &form = StartWithUnread();
    const TNotifyCall sent = AlertTick(form);

    TNotificationServer::SendClosed(sent.Id, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.TrayIcon->NotificationOnDisplay(); }, 5000));
    EXPECT_TRUE(form.Alert().Phase() == TAlertPhase::Alerting);
    EXPECT_TRUE(form.TrayIcon->Animated());
    EXPECT_TRUE(form.isVisible() && !(form.windowState() & Qt::WindowMinimized));
}

TEST_P(NotificationTest, ReadMarkingWithdrawsTheNotification)
{
    TFormMain &form = StartWithUnread();
    const TNotifyCall sent = AlertTick(form);

    form.MarkReadMessage(true);
    EXPECT_TRUE(WaitClosed(sent.Id));
    EXPECT_FALSE(form.TrayIcon->NotificationOnDisplay());

    // The next alert is a new notification, not a replacement of the withdrawn one.
    Server->Forget();
    form.NewMessage = true;
    const TNotifyCall next = AlertTick(form);
    EXPECT_EQ(next.Replaces, 0u);
    EXPECT_NE(next.Id, sent.Id);
}

TEST_P(NotificationTest, TheProgramsEndWithdrawsTheNotification)
{
    TFormMain &form = StartWithUnread();
    const TNotifyCall sent = AlertTick(form);

    Stop();
    EXPECT_TRUE(WaitClosed(sent.Id));
    EXPECT_TRUE(LogLines().last().endsWith(u" Завершение"_s));
}

INSTANTIATE_TEST_SUITE_P(Notifications, NotificationTest,
                         ::testing::Values(TTray::StatusNotifier, TTray::None), TrayName);

#include "NotificationTest.moc"
