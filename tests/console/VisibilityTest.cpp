// Showing, hiding and ending the window: close, minimise, the session's log-off query, the
// tray's clicks and "Выход", on a started console. The offscreen platform has no tray host, so
// the tests stand in for one (HostProbe) and speak for the tray through the signals Qt's tray
// icon gives. How the session manager reaches the log-off handler (commitDataRequest) needs an
// X11 session manager and cannot run offscreen; the handler itself is tested here.
#include "tests/console/ConsoleFixture.h"

#include "kit/DesktopIntegration.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

namespace {

class VisibilityTest : public ConsoleFixture {
protected:
    // A started console on a desktop with (or without) a tray.
    TFormMain &StartWithTray(bool trayHost = true)
    {
        ConnectTo(Db);
        TFormMain &form = Start();
        Parts(form).TrayIcon->HostProbe = [trayHost] { return trayHost; };
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        return form;
    }

    QSystemTrayIcon *QtTray(TFormMain &form) { return Parts(form).TrayIcon->findChild<QSystemTrayIcon *>(); }

    // What Qt's tray icon reports for one click, and for a double click (a press, then the
    // double-click report in place of the second press).
    void TrayClick(TFormMain &form) { emit QtTray(form)->activated(QSystemTrayIcon::Trigger); }
    void TrayDoubleClick(TFormMain &form)
    {
        emit QtTray(form)->activated(QSystemTrayIcon::Trigger);
        emit QtTray(form)->activated(QSystemTrayIcon::DoubleClick);
    }

    // The handlers that hide run after the minimise has finished, as queued calls.
    static void Settle() { QCoreApplication::processEvents(); }

    // The program goes on: the window exists with its timers running and no end was logged.
    void ExpectStillRunning(TFormMain &form)
    {
        EXPECT_EQ(Window(), &form);
        EXPECT_TRUE(form.UserList().TimerUserList->isActive());
        EXPECT_TRUE(form.ReadMarking().TimerNotify->isActive());
        EXPECT_TRUE(Parts(form).TrayIcon->Visible());
        for (const QString &line : LogLines())
            EXPECT_FALSE(line.endsWith(QStringLiteral(" Завершение"))) << line.toStdString();
    }

    TScratchDatabase Db;
};

enum class TWindowEvent { Close, Minimise, LogOffQuery };

struct TEventCase {
    const char *Name;
    TWindowEvent Event;
    bool TrayHost;
    bool Hidden;
};

class WindowEvents : public VisibilityTest, public ::testing::WithParamInterface<TEventCase> {};

} // namespace

TEST_P(WindowEvents, HideToTheTrayOnlyWhenThereIsOne)
{
    const TEventCase &c = GetParam();
    TFormMain &form = StartWithTray(c.TrayHost);
    ASSERT_TRUE(form.isVisible());

    switch (c.Event) {
    case TWindowEvent::Close:
        // The close button, the system menu's Close and Alt+F4 all put this question.
        EXPECT_FALSE(form.close());
        break;
    case TWindowEvent::Minimise:
        form.showMinimized();
        break;
    case TWindowEvent::LogOffQuery:
        EXPECT_FALSE(form.Visibility().SessionEndQuery()) << "the session may not end before \"Выход\"";
        break;
    }
    Settle();

    EXPECT_EQ(form.isVisible(), !c.Hidden);
    if (!c.TrayHost) {
        EXPECT_TRUE(form.windowState() & Qt::WindowMinimized) << "iconified to the taskbar";
    }
    if (c.Event == TWindowEvent::Minimise) {
        EXPECT_TRUE(form.windowState() & Qt::WindowMinimized) << "hidden, the window stays minimised";
    }
    ExpectStillRunning(form);
}

INSTANTIATE_TEST_SUITE_P(Visibility, WindowEvents,
                         ::testing::Values(TEventCase{"CloseHides", TWindowEvent::Close, true, true},
                                           TEventCase{"MinimiseHides", TWindowEvent::Minimise, true, true},
                                           TEventCase{"LogOffQueryHides", TWindowEvent::LogOffQuery, true, true},
                                           // Without a tray a hidden window could never come back: it
                                           // goes to the taskbar instead.
                                           TEventCase{"CloseWithoutTrayIconifies", TWindowEvent::Close, false, false},
                                           TEventCase{"MinimiseWithoutTrayIconifies", TWindowEvent::Minimise, false, false},
                                           TEventCase{"LogOffQueryWithoutTrayIconifies", TWindowEvent::LogOffQuery, false, false}),
                         [](const ::testing::TestParamInfo<TEventCase> &info) { return std::string(info.param.Name); });

namespace {

// How the window was sent to the tray, and the state the tray click must bring it back in: the
// system's restore command returns a minimised window to the state it had before, and a
// maximised one to its normal size.
enum class THideBy { Close, Minimise, TrayClick };

struct TRestoreCase {
    const char *Name;
    Qt::WindowState Before;
    THideBy HideBy;
    Qt::WindowStates Expected;
};

class TrayRestore : public VisibilityTest, public ::testing::WithParamInterface<TRestoreCase> {};

} // namespace

TEST_P(TrayRestore, TrayClickShowsTheWindowRestoredInFrontAndActive)
{
    const TRestoreCase &c = GetParam();
    TFormMain &form = StartWithTray();
    if (c.Before == Qt::WindowMaximized)
        form.showMaximized();
    Settle();
    const QRect normal = form.normalGeometry();

    switch (c.HideBy) {
    case THideBy::Close:
        form.close();
        break;
    case THideBy::Minimise:
        form.showMinimized();
        break;
    case THideBy::TrayClick:
        TrayClick(form);
        break;
    }
    Settle();
    ASSERT_FALSE(form.isVisible());

    TrayClick(form);
    Settle();
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowState() & ~Qt::WindowActive, c.Expected);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    if (c.Expected == Qt::WindowNoState) {
        EXPECT_EQ(form.normalGeometry().size(), normal.size());
    }
    ExpectStillRunning(form);

    // And the next click sends it back.
    TrayClick(form);
    Settle();
    EXPECT_FALSE(form.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Visibility, TrayRestore,
    ::testing::Values(TRestoreCase{"ClosedNormal", Qt::WindowNoState, THideBy::Close, Qt::WindowNoState},
                      TRestoreCase{"ClosedMaximisedComesBackNormal", Qt::WindowMaximized, THideBy::Close, Qt::WindowNoState},
                      TRestoreCase{"HiddenByTrayWhileMaximisedComesBackNormal", Qt::WindowMaximized, THideBy::TrayClick,
                                   Qt::WindowNoState},
                      TRestoreCase{"MinimisedComesBackNormal", Qt::WindowNoState, THideBy::Minimise, Qt::WindowNoState},
                      TRestoreCase{"MinimisedFromMaximisedComesBackMaximised", Qt::WindowMaximized, THideBy::Minimise,
                                   Qt::WindowMaximized}),
    [](const ::testing::TestParamInfo<TRestoreCase> &info) { return std::string(info.param.Name); });

TEST_F(VisibilityTest, DoubleClickOnTheIconTogglesOnce)
{
    TFormMain &form = StartWithTray();

    TrayDoubleClick(form);
    Settle();
    EXPECT_FALSE(form.isVisible());

    TrayDoubleClick(form);
    Settle();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);
}

TEST_F(VisibilityTest, MinimiseBeforeStartUpRoutesItLeavesTheWindowMinimisedOnView)
{
    // A window whose start-up never reached the step that installs the minimise handler.
    TFormMain &form = Build();
    Parts(form).TrayIcon->HostProbe = [] { return true; };
    ASSERT_FALSE(form.Visibility().MinimizeHandlerInstalled());

    form.showMinimized();
    Settle();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.windowState() & Qt::WindowMinimized);
}

namespace {

// "Выход" from the tray's menu, or, without a tray, from the window's own button.
enum class TExitBy { TrayMenu, WindowButton };

struct TExitCase {
    const char *Name;
    bool HiddenFirst;
    TExitBy By = TExitBy::TrayMenu;
};

class MenuExit : public VisibilityTest, public ::testing::WithParamInterface<TExitCase> {};

} // namespace

TEST_P(MenuExit, EndsTheMessageLoopAndTheEndIsLogged)
{
    const bool byButton = GetParam().By == TExitBy::WindowButton;
    TFormMain &form = StartWithTray(!byButton);
    form.Visibility().ShowWayOut();
    EXPECT_EQ(Parts(form).ButtonExit->isVisible(), byButton) << "the window's own way out only without a tray";
    if (GetParam().HiddenFirst) {
        form.close();
        ASSERT_FALSE(form.isVisible());
    }

    // The menu item as the tray's menu triggers it, or the window's button clicked, inside
    // the program's own message loop; a loop that does not end is cut off after a generous
    // while and fails the test.
    if (byButton) {
        EXPECT_EQ(Parts(form).ButtonExit->text(), QStringLiteral("Выход"));
        QTimer::singleShot(0, Parts(form).ButtonExit, [&form] { QTest::mouseClick(Parts(form).ButtonExit, Qt::LeftButton); });
    } else {
        QTimer::singleShot(0, Parts(form).D1, [&form] { Parts(form).D1->trigger(); });
    }
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(30000);
    const int status = QApplication::exec();
    watchdog.stop();

    EXPECT_EQ(status, 0) << "the message loop did not end";
    EXPECT_FALSE(form.isVisible());
    // The end follows as in the program entry: data module, then the window, which logs it.
    Stop();
    const QStringList lines = LogLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.constLast().endsWith(QStringLiteral(" Завершение"))) << lines.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Visibility, MenuExit,
                         ::testing::Values(TExitCase{"WhileShown", false}, TExitCase{"WhileHiddenInTheTray", true},
                                           TExitCase{"WindowButtonWithoutTray", false, TExitBy::WindowButton}),
                         [](const ::testing::TestParamInfo<TExitCase> &info) { return std::string(info.param.Name); });

namespace {

// Where the administrator clicks while the unread balloon shows: on the balloon itself, or on
// the icon (Qt's XEmbed icon reports that press as a balloon click and then as the press).
enum class TBalloonPress { OnTheBalloon, OnTheIcon };

struct TBalloonCase {
    const char *Name;
    bool HiddenFirst;
    TBalloonPress Press;
};

class BalloonClick : public VisibilityTest, public ::testing::WithParamInterface<TBalloonCase> {};

} // namespace

// A click on the balloon dismisses the alert and toggles the window; a press on the icon while
// the balloon shows (which Qt's XEmbed icon also reports as a balloon click, then as the press)
// only toggles the window, and the alert goes on. Where the pointer is tells them apart.
TEST_P(BalloonClick, OnTheBalloonDismissesTheAlertOnTheIconOnlyTogglesAndEachTogglesOnce)
{
    const TBalloonCase &c = GetParam();
#ifdef _WIN32
    if (c.Press == TBalloonPress::OnTheIcon)
        GTEST_SKIP() << "the notification area's own balloon reports only clicks on itself: the pointer over the icon "
                        "tells an icon press from a balloon click only on X11";
#endif
    TFormMain &form = StartWithTray();
    if (c.HiddenFirst) {
        form.close();
        ASSERT_FALSE(form.isVisible());
    }
    const QPoint iconAt(1000, 750);
    Parts(form).TrayIcon->IconGeometryProbe = [iconAt] { return QRect(iconAt - QPoint(11, 11), QSize(22, 22)); };
    // Alerting: the balloon up, the icon animating.
    form.ReadMarking().ArmNotify();
    form.ReadMarking().ShowNotify(false);
    ASSERT_TRUE(Parts(form).TrayIcon->Animated());
    ASSERT_TRUE(Parts(form).TrayIcon->BalloonOnDisplay());
    const qsizetype logged = LogLines().size();

    if (c.Press == TBalloonPress::OnTheIcon) {
        QCursor::setPos(iconAt);
        emit QtTray(form)->messageClicked();
        emit QtTray(form)->activated(QSystemTrayIcon::Trigger);
    } else {
        QCursor::setPos(iconAt - QPoint(120, 60));
        emit QtTray(form)->messageClicked();
    }
    Settle();

    EXPECT_EQ(form.isVisible(), c.HiddenFirst) << "toggled not exactly once";
    // Qt takes the balloon away either way.
    EXPECT_FALSE(Parts(form).TrayIcon->BalloonOnDisplay());
    EXPECT_FALSE(form.ReadMarking().BShowNotify());
    const QStringList lines = LogLines().mid(logged);
    if (c.Press == TBalloonPress::OnTheBalloon) {
        // Dismissed: no animation, no balloon, not armed.
        EXPECT_FALSE(Parts(form).TrayIcon->Animated());
        EXPECT_EQ(Parts(form).TrayIcon->LastBalloonHint(), QString());
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.constFirst().endsWith(QStringLiteral(" Clear BalloonHint (AClear = True)")));
    } else {
        // Still alerting: the icon animates on until read marking.
        EXPECT_TRUE(Parts(form).TrayIcon->Animated());
        EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
    }
    if (c.HiddenFirst) {
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_FALSE(form.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
    }
    ExpectStillRunning(form);
}

INSTANTIATE_TEST_SUITE_P(Visibility, BalloonClick,
                         ::testing::Values(TBalloonCase{"WhileShownHides", false, TBalloonPress::OnTheBalloon},
                                           TBalloonCase{"WhileHiddenShows", true, TBalloonPress::OnTheBalloon},
                                           TBalloonCase{"IconPressWhileShownOnlyHides", false, TBalloonPress::OnTheIcon},
                                           TBalloonCase{"IconPressWhileHiddenOnlyShows", true, TBalloonPress::OnTheIcon}),
                         [](const ::testing::TestParamInfo<TBalloonCase> &info) { return std::string(info.param.Name); });

// A tray host that comes after the console, or goes: the window's own "Выход" and where close
// puts the window follow it, and a window put away in a tray that goes comes back.
TEST_F(VisibilityTest, TheWindowsWayOutAndCloseFollowTheTrayHost)
{
    bool trayHost = false;
    TFormMain &form = StartWithTray(false);
    Parts(form).TrayIcon->HostProbe = [&trayHost] { return trayHost; };
    EXPECT_TRUE(Parts(form).ButtonExit->isVisible());
    form.close();
    Settle();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.windowState() & Qt::WindowMinimized);
    // The tray click (or the notification's) brings an iconified window back.
    form.Visibility().TrayIconClick();
    Settle();
    EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);

    trayHost = true;
    Parts(form).TrayIcon->CheckHost();
    EXPECT_FALSE(Parts(form).ButtonExit->isVisible());
    form.close();
    Settle();
    EXPECT_FALSE(form.isVisible()) << "with a tray again, close hides";

    // The tray goes while the window is in it: back on the taskbar, iconified, with the way out.
    trayHost = false;
    Parts(form).TrayIcon->CheckHost();
    Settle();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(Parts(form).ButtonExit->isVisible());
    form.Visibility().TrayIconClick();
    Settle();
    EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);
    ExpectStillRunning(form);
}

namespace {

// Where the window is when "Открыть" is chosen in the tray's menu.
enum class TOpenFrom { Shown, HiddenInTray, IconifiedWithoutTray, MinimisedInTray };

struct TOpenCase {
    const char *Name;
    TOpenFrom From;
};

class MenuOpen : public VisibilityTest, public ::testing::WithParamInterface<TOpenCase> {};

} // namespace

// "Открыть" stands above "Выход" and always opens: shown, restored, in front and active, and a
// window already on view stays there.
TEST_P(MenuOpen, ShowsRestoresAndActivatesTheWindowAndNeverHidesIt)
{
    const TOpenCase &c = GetParam();
    TFormMain &form = StartWithTray(c.From != TOpenFrom::IconifiedWithoutTray);
    QAction *open = form.Visibility().ActionOpen;
    ASSERT_NE(open, nullptr);
    const QList<QAction *> items = Parts(form).TrayIcon->Menu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0), open);
    EXPECT_EQ(open->text(), QStringLiteral("Открыть"));
    EXPECT_EQ(items.at(1), Parts(form).D1);

    switch (c.From) {
    case TOpenFrom::Shown:
        break;
    case TOpenFrom::HiddenInTray:
        TrayClick(form);
        break;
    case TOpenFrom::IconifiedWithoutTray:
        form.close();
        break;
    case TOpenFrom::MinimisedInTray:
        form.showMinimized();
        break;
    }
    Settle();
    if (c.From != TOpenFrom::Shown) {
        ASSERT_TRUE(!form.isVisible() || (form.windowState() & Qt::WindowMinimized));
    }

    open->trigger();
    Settle();
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    // Chosen again: still on view.
    open->trigger();
    Settle();
    EXPECT_TRUE(form.isVisible());
    ExpectStillRunning(form);
}

INSTANTIATE_TEST_SUITE_P(Visibility, MenuOpen,
                         ::testing::Values(TOpenCase{"WhileShown", TOpenFrom::Shown},
                                           TOpenCase{"HiddenInTheTray", TOpenFrom::HiddenInTray},
                                           TOpenCase{"IconifiedWithoutATray", TOpenFrom::IconifiedWithoutTray},
                                           TOpenCase{"MinimisedToTheTray", TOpenFrom::MinimisedInTray}),
                         [](const ::testing::TestParamInfo<TOpenCase> &info) { return std::string(info.param.Name); });

namespace {

// Where the window stood when it was put away, and where it must come back: where it was, moved
// only as far as needed to lie within the screen's available area.
struct TPlaceCase {
    const char *Name;
    QPoint Offset;      // from the available area's top left corner
    bool Inside;        // whether that place lies within the area as it is
};

class WindowPlace : public VisibilityTest, public ::testing::WithParamInterface<TPlaceCase> {};

} // namespace

TEST_P(WindowPlace, AWindowShownAgainComesBackWhereItWasWithinTheAvailableArea)
{
    const TPlaceCase &c = GetParam();
    TFormMain &form = StartWithTray();
    form.resize(400, 300);
    const QRect area = form.screen()->availableGeometry();
    form.move(area.topLeft() + c.Offset);
    Settle();
    const QRect before = form.frameGeometry();

    TrayClick(form);
    Settle();
    ASSERT_FALSE(form.isVisible());
    // Meanwhile the window system put it elsewhere (as mutter, at the corner).
    form.move(area.topLeft() + QPoint(area.width() / 3, area.height() / 3));

    TrayClick(form);
    Settle();
    ASSERT_TRUE(form.isVisible());
    const QRect after = form.frameGeometry();
    EXPECT_TRUE(area.contains(after)) << "outside the available area";
    if (c.Inside) {
        EXPECT_EQ(after.topLeft(), before.topLeft());
    } else {
        // Moved in only as far as the area's edge: each side that stood out now touches it.
        if (before.left() < area.left())
            EXPECT_EQ(after.left(), area.left());
        if (before.top() < area.top())
            EXPECT_EQ(after.top(), area.top());
        if (before.right() > area.right())
            EXPECT_EQ(after.right(), area.right());
        if (before.bottom() > area.bottom())
            EXPECT_EQ(after.bottom(), area.bottom());
    }
}

INSTANTIATE_TEST_SUITE_P(Visibility, WindowPlace,
                         ::testing::Values(TPlaceCase{"Inside", QPoint(37, 29), true},
                                           TPlaceCase{"AboveAndLeftOfTheArea", QPoint(-120, -80), false},
                                           TPlaceCase{"PastTheRightAndBottomEdges", QPoint(5000, 5000), false}),
                         [](const ::testing::TestParamInfo<TPlaceCase> &info) { return std::string(info.param.Name); });
