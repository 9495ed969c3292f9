// The unread alert as a notification of the desktop's notification server, where there is no
// XEmbed tray (a StatusNotifier tray, or none): what is sent, its click, its withdrawal by read
// marking and by the program's end. The server is the test's own, on a private session bus of
// the test program: it records the calls and sends the signals a real one sends.
#include "tests/console/ConsoleFixture.h"
#include "tests/support/PrivateBusEnvironment.h"
#include "tests/support/StandInDesktop.h"

#include "kit/DesktopIntegration.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const auto *const Bus = ::testing::AddGlobalTestEnvironment(new TPrivateBus);

enum class TTray { StatusNotifier, None };

class NotificationTest : public ConsoleFixture, public ::testing::WithParamInterface<TTray> {
protected:
    static void SetUpTestSuite()
    {
        QGuiApplication::setDesktopFileName(u"zeltaro"_s);
        Desktop = TPrivateBus::Desktop.get();
        Server = &Desktop->Server();
        // A watcher that reports a host: the tray counts as a StatusNotifier tray.
        ASSERT_TRUE(Desktop->AddNotificationServer());
        ASSERT_TRUE(Desktop->AddWatcher());
    }
    static void TearDownTestSuite()
    {
        Desktop->RemoveNotificationServer();
        Desktop->RemoveWatcher();
    }

    void SetUp() override { Server->Forget(); }

    // A started console whose ticks the test runs itself, with unread messages waiting.
    TFormMain &StartWithUnread()
    {
        InsertSmallFixture(Db.Admin());
        ConnectTo(Db);
        TFormMain &form = Start();
        form.UserList().TimerUserList->stop();
        form.ReadMarking().TimerNotify->stop();
        const bool trayHost = GetParam() == TTray::StatusNotifier;
        Parts(form).TrayIcon->HostProbe = [trayHost] { return trayHost; };
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.UserList().NewMessage = true;
        return form;
    }

    // The minute tick that starts the alert, and the notification it sent.
    TNotifyCall AlertTick(TFormMain &form)
    {
        form.ReadMarking().TimerNotifyTimer();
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

    static inline TStandInDesktop *Desktop = nullptr;
    static inline TStandInNotificationServer *Server = nullptr;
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
    // The icon by its file too, for servers whose theme lacks it: a picture that can be read.
    const QString iconFile = sent.Hints.value(u"image-path"_s).toString();
    EXPECT_FALSE(iconFile.isEmpty());
    EXPECT_FALSE(QImage(iconFile).isNull()) << iconFile.toStdString();
    // It stays until acted on or withdrawn; this server keeps no notifications, so none is
    // asked to be resident.
    EXPECT_EQ(sent.Timeout, 0);
    EXPECT_FALSE(sent.Hints.contains(u"resident"_s));
    EXPECT_EQ(sent.Replaces, 0u);
    EXPECT_TRUE(Parts(form).TrayIcon->NotificationOnDisplay());
    EXPECT_TRUE(Parts(form).TrayIcon->BalloonOnDisplay());
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
}

// The default action ("Открыть") dismisses the alert and opens the window wherever it is, and
// never hides it; the notification is taken away, also from a server that would leave it on
// screen after its action.
TEST_P(NotificationTest, TheDefaultActionDismissesTheAlertOpensTheWindowAndClosesTheNotification)
{
    TFormMain &form = StartWithUnread();
    const TNotifyCall sent = AlertTick(form);
    ASSERT_TRUE(form.ReadMarking().Alert().Phase() == TAlertPhase::Alerting);

    // Another program's notification clicked, and another action of ours: not our click.
    Server->SendAction(sent.Id + 100, u"default"_s);
    Server->SendAction(sent.Id, u"other"_s);
    QTest::qWait(200);
    EXPECT_TRUE(form.ReadMarking().Alert().Phase() == TAlertPhase::Alerting);
    EXPECT_TRUE(Parts(form).TrayIcon->Animated());
    EXPECT_FALSE(Server->Closed().contains(sent.Id));

    // The window on view: it stays there.
    Server->SendAction(sent.Id, u"default"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ReadMarking().Alert().Phase() == TAlertPhase::Dismissed; }, 5000));
    EXPECT_FALSE(Parts(form).TrayIcon->Animated());
    EXPECT_FALSE(Parts(form).TrayIcon->BalloonOnDisplay());
    EXPECT_TRUE(form.isVisible() && !(form.windowState() & Qt::WindowMinimized)) << "the action put the window away";
    EXPECT_TRUE(WaitClosed(sent.Id)) << "the notification was left to the server";
    EXPECT_FALSE(Parts(form).TrayIcon->NotificationOnDisplay());
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
}

TEST_P(NotificationTest, TheDefaultActionBringsBackAWindowPutAway)
{
    TFormMain &form = StartWithUnread();
    form.Visibility().TrayIconClick();
    QCoreApplication::processEvents();
    ASSERT_TRUE(!form.isVisible() || (form.windowState() & Qt::WindowMinimized));
    const TNotifyCall sent = AlertTick(form);

    Server->SendAction(sent.Id, u"default"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.ReadMarking().Alert().Phase() == TAlertPhase::Dismissed; }, 5000));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
}

// Where the notification server shows the alert, the window does not ask the window manager
// for attention as well (GNOME would turn that into a second banner); without a server it does,
// on every minute's alert, where no tray holds the window.
TEST_P(NotificationTest, AttentionIsAskedOnlyWhereNoNotificationServerShowsTheAlert)
{
    TFormMain &form = StartWithUnread();
    form.showMinimized();
    QCoreApplication::processEvents();
    AlertTick(form);
    EXPECT_EQ(form.Visibility().AttentionRequests(), 0);

    Desktop->RemoveNotificationServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Parts(form).TrayIcon->BalloonsThroughNotifier(); }, 5000));
    form.ReadMarking().TimerNotifyTimer();
    form.ReadMarking().TimerNotifyTimer();
    const int expected = GetParam() == TTray::None ? 2 : 0;
    EXPECT_EQ(form.Visibility().AttentionRequests(), expected);
    ASSERT_TRUE(Desktop->AddNotificationServer());
}

// Closed by the user without the action: the alert goes on.
TEST_P(NotificationTest, ANotificationClosedWithoutTheActionIsNoClick)
{
    TFormMain &form = StartWithUnread();
    const TNotifyCall sent = AlertTick(form);

    Server->SendClosed(sent.Id, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Parts(form).TrayIcon->NotificationOnDisplay(); }, 5000));
    EXPECT_TRUE(form.ReadMarking().Alert().Phase() == TAlertPhase::Alerting);
    EXPECT_TRUE(Parts(form).TrayIcon->Animated());
    EXPECT_TRUE(form.isVisible() && !(form.windowState() & Qt::WindowMinimized));
}

TEST_P(NotificationTest, ReadMarkingWithdrawsTheNotification)
{
    TFormMain &form = StartWithUnread();
    const TNotifyCall sent = AlertTick(form);

    form.ReadMarking().MarkReadMessage(true);
    EXPECT_TRUE(WaitClosed(sent.Id));
    EXPECT_FALSE(Parts(form).TrayIcon->NotificationOnDisplay());

    // The next alert is a new notification, not a replacement of the withdrawn one.
    Server->Forget();
    form.UserList().NewMessage = true;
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

// A server that keeps notifications (one with a list of its own) is asked to keep ours
// resident, so that it stays on view until acted on or withdrawn.
TEST_P(NotificationTest, AServerThatKeepsNotificationsIsAskedForAResidentOne)
{
    Server->SetCapabilities({u"actions"_s, u"body"_s, u"persistence"_s});
    TFormMain &form = StartWithUnread();
    const TNotifyCall sent = AlertTick(form);
    Server->SetCapabilities({u"actions"_s, u"body"_s});
    EXPECT_EQ(sent.Hints.value(u"resident"_s).toBool(), true);
    EXPECT_EQ(sent.Timeout, 0);
}

INSTANTIATE_TEST_SUITE_P(Notifications, NotificationTest,
                         ::testing::Values(TTray::StatusNotifier, TTray::None), TrayName);

