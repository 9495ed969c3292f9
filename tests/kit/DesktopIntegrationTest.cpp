#include "kit/DesktopIntegration.h"
#include "kit/TrayImages.h"

#include <QCoreApplication>
#include <QCursor>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTimerEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class DesktopIntegrationTest : public ::testing::Test {
protected:
    DesktopIntegrationTest()
    {
        Tray.SetIcons(TrayImages());
        Tray.SetVisible(true);
        // An XEmbed tray stands in (the offscreen platform has no tray host, and no session
        // bus runs here, so no StatusNotifier host either).
        Tray.HostProbe = [this] { return FHost; };
    }

    QTimer *AnimationTimer() { return Tray.findChild<QTimer *>(QStringLiteral("AnimationTimer")); }
    QSystemTrayIcon *QtTray() { return Tray.findChild<QSystemTrayIcon *>(); }

    // One tick of a running timer, as the event loop would deliver it.
    static void Tick(QTimer *timer)
    {
        ASSERT_TRUE(timer->isActive());
        QTimerEvent tick(timer->timerId());
        QCoreApplication::sendEvent(timer, &tick);
    }

    // The picture the tray shows now, comparable with a frame.
    QImage Shown() { return QtTray()->icon().pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32); }
    static QImage Frame(int index) { return TrayImagePixmaps().at(index).toImage().convertToFormat(QImage::Format_ARGB32); }

    bool FHost = true;
    TDesktopIntegration Tray;
};

} // namespace

TEST_F(DesktopIntegrationTest, AnimationStepsThroughTheThreeFramesAndWrapsToTheFirst)
{
    QTimer *timer = AnimationTimer();
    ASSERT_NE(timer, nullptr);
    const QList<QIcon> frames = TrayImages();
    EXPECT_EQ(Tray.IconIndex(), 0);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(Shown(), Frame(0));

    Tray.SetAnimated(true);
    EXPECT_TRUE(Tray.Animated());
    EXPECT_EQ(timer->interval(), 300);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        Tick(timer);
        seen.push_back(Tray.IconIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    // The frame stepped to is the one the tray shows.
    EXPECT_EQ(Shown(), Frame(1));
}

TEST_F(DesktopIntegrationTest, SwitchingOffKeepsTheFrameOnDisplayAndOnAgainGoesOnFromIt)
{
    QTimer *timer = AnimationTimer();
    Tray.SetAnimated(true);
    Tick(timer);
    Tick(timer);
    Tray.SetAnimated(false);
    EXPECT_FALSE(Tray.Animated());
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(Tray.IconIndex(), 2);
    EXPECT_EQ(Shown(), Frame(2));

    Tray.SetAnimated(true);
    Tick(timer);
    EXPECT_EQ(Tray.IconIndex(), 0);
}

TEST_F(DesktopIntegrationTest, HintIsCutTo127Characters)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xA6"); // two UTF-16 units
    struct TCase {
        QString Hint;
        QString Expected;
    };
    const QString a126(126, QLatin1Char('a'));
    const TCase cases[] = {
        {QString(), QString()},
        {QStringLiteral("Zeltaro"), QStringLiteral("Zeltaro")},
        {QString(127, u'Ж'), QString(127, u'Ж')},
        {QString(128, u'Ж'), QString(127, u'Ж')},
        {QString(300, QLatin1Char('x')), QString(127, QLatin1Char('x'))},
        // A pair that would be cut in half goes whole.
        {a126 + emoji + QStringLiteral("tail"), a126},
        {QString(125, QLatin1Char('a')) + emoji + QStringLiteral("tail"), QString(125, QLatin1Char('a')) + emoji},
    };
    for (const TCase &c : cases) {
        Tray.SetHint(c.Hint);
        EXPECT_EQ(Tray.Hint(), c.Expected) << c.Hint.size();
    }
}

TEST_F(DesktopIntegrationTest, BalloonWithTextIsOnDisplayAndAnEmptyTextOrAClearRemovesIt)
{
    Tray.ShowBalloon(QStringLiteral("Техподдержка"), QStringLiteral("У вас есть не прочитанные сообщения!"));
    EXPECT_TRUE(Tray.BalloonOnDisplay());
    EXPECT_EQ(Tray.LastBalloonTitle(), QStringLiteral("Техподдержка"));
    EXPECT_EQ(Tray.LastBalloonHint(), QStringLiteral("У вас есть не прочитанные сообщения!"));

    // A title alone is no balloon: the text decides.
    Tray.ShowBalloon(QStringLiteral("Техподдержка"), QString());
    EXPECT_FALSE(Tray.BalloonOnDisplay());
    EXPECT_EQ(Tray.LastBalloonHint(), QString());

    Tray.ShowBalloon(QStringLiteral("Техподдержка"), QStringLiteral("text"));
    ASSERT_TRUE(Tray.BalloonOnDisplay());
    Tray.ClearBalloon();
    EXPECT_FALSE(Tray.BalloonOnDisplay());
    EXPECT_EQ(Tray.LastBalloonTitle(), QString());
    EXPECT_EQ(Tray.LastBalloonHint(), QString());
}

TEST_F(DesktopIntegrationTest, BalloonCountsAsGoneAfterItsTimeOut)
{
    Tray.ShowBalloon(QString(), QStringLiteral("text"));
    QTimer *timeout = Tray.findChild<QTimer *>(QStringLiteral("BalloonTimer"));
    ASSERT_NE(timeout, nullptr);
    EXPECT_EQ(timeout->interval(), 10000);
    Tick(timeout);
    EXPECT_FALSE(Tray.BalloonOnDisplay());
    EXPECT_EQ(Tray.LastBalloonHint(), QStringLiteral("text"));
}

// Neither a tray nor a notification server: the balloon waits, and the tray host that comes
// shows it (after a moment, so that the icon is in the tray first). A clear drops it.
TEST_F(DesktopIntegrationTest, ABalloonThatNothingCanShowWaitsForTheTrayHost)
{
    FHost = false;
    Tray.CheckHost();
    QSignalSpy changes(&Tray, &TDesktopIntegration::HostChanged);
    EXPECT_EQ(Tray.Kind(), TTrayHostKind::None);

    Tray.ShowBalloon(QStringLiteral("Техподдержка"), QStringLiteral("text"));
    EXPECT_FALSE(Tray.BalloonOnDisplay());
    EXPECT_TRUE(Tray.BalloonWaiting());
    QTimer *waiting = Tray.findChild<QTimer *>(QStringLiteral("WaitingBalloonTimer"));
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(waiting->isActive());

    FHost = true;
    Tray.CheckHost();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<TTrayHostKind>(), TTrayHostKind::XEmbed);
    Tray.CheckHost();
    EXPECT_EQ(changes.size(), 1) << "no change, no report";
    EXPECT_FALSE(Tray.BalloonOnDisplay()) << "shown before the icon is in the tray";
    Tick(waiting);
    EXPECT_TRUE(Tray.BalloonOnDisplay());
    EXPECT_FALSE(Tray.BalloonWaiting());
    EXPECT_EQ(Tray.LastBalloonHint(), QStringLiteral("text"));

    // Cleared while waiting: the host that comes shows nothing.
    FHost = false;
    Tray.CheckHost();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(1).at(0).value<TTrayHostKind>(), TTrayHostKind::None);
    Tray.ShowBalloon(QStringLiteral("Техподдержка"), QStringLiteral("again"));
    ASSERT_TRUE(Tray.BalloonWaiting());
    Tray.ClearBalloon();
    EXPECT_FALSE(Tray.BalloonWaiting());
    FHost = true;
    Tray.CheckHost();
    EXPECT_FALSE(waiting->isActive());
    EXPECT_FALSE(Tray.BalloonOnDisplay());
}

TEST_F(DesktopIntegrationTest, ClicksFromTheTrayAreCountedOnce)
{
    QSignalSpy clicks(&Tray, &TDesktopIntegration::Click);
    QSignalSpy balloonClicks(&Tray, &TDesktopIntegration::BalloonClick);
    QSystemTrayIcon *tray = QtTray();

    emit tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(clicks.size(), 1);
    // A double click: a press, then the double-click report instead of a second press.
    emit tray->activated(QSystemTrayIcon::Trigger);
    emit tray->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(clicks.size(), 2);
    // Right and middle button are no clicks.
    emit tray->activated(QSystemTrayIcon::Context);
    emit tray->activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(clicks.size(), 2);
    EXPECT_EQ(balloonClicks.size(), 0);
}

// Qt's XEmbed icon reports a press on the icon while a balloon shows as a balloon click and then
// as the press. Where the pointer is tells the two apart.
TEST_F(DesktopIntegrationTest, APressOnTheIconWhileABalloonShowsIsAPlainClick)
{
    QSignalSpy clicks(&Tray, &TDesktopIntegration::Click);
    QSignalSpy balloonClicks(&Tray, &TDesktopIntegration::BalloonClick);
    QSystemTrayIcon *tray = QtTray();
    QCursor::setPos(500, 740);
    Tray.IconGeometryProbe = [] { return QRect(490, 736, 22, 22); };
    Tray.ShowBalloon(QString(), QStringLiteral("text"));

    emit tray->messageClicked();
    emit tray->activated(QSystemTrayIcon::Trigger);

    EXPECT_EQ(balloonClicks.size(), 0);
    EXPECT_EQ(clicks.size(), 1);
    // Qt took the balloon away all the same.
    EXPECT_FALSE(Tray.BalloonOnDisplay());
}

TEST_F(DesktopIntegrationTest, AClickOnTheBalloonItselfIsABalloonClickAndTheNextPressAClick)
{
    QSignalSpy clicks(&Tray, &TDesktopIntegration::Click);
    QSignalSpy balloonClicks(&Tray, &TDesktopIntegration::BalloonClick);
    QCursor::setPos(400, 650);
    Tray.IconGeometryProbe = [] { return QRect(490, 736, 22, 22); };
    Tray.ShowBalloon(QString(), QStringLiteral("text"));

    emit QtTray()->messageClicked();
    EXPECT_EQ(balloonClicks.size(), 1);
    EXPECT_EQ(clicks.size(), 0);
    EXPECT_FALSE(Tray.BalloonOnDisplay());

    QCursor::setPos(500, 740);
    emit QtTray()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(balloonClicks.size(), 1);
    EXPECT_EQ(clicks.size(), 1);
}

namespace {

// Stands in for Qt's XEmbed icon window, which reports its presses from inside its own mouse
// event: a press while the balloon shows first as a balloon click, then as the button's report.
class TIconWindow : public QWidget {
public:
    explicit TIconWindow(QSystemTrayIcon *tray) : FTray(tray) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        emit FTray->messageClicked();
        if (event->button() == Qt::LeftButton)
            emit FTray->activated(QSystemTrayIcon::Trigger);
        else if (event->button() == Qt::RightButton)
            emit FTray->activated(QSystemTrayIcon::Context);
        else if (event->button() == Qt::MiddleButton)
            emit FTray->activated(QSystemTrayIcon::MiddleClick);
    }

private:
    QSystemTrayIcon *FTray;
};

// Stands in for Qt's balloon, which reports a left press on itself as the balloon's click.
class TBalloonWindow : public QWidget {
public:
    explicit TBalloonWindow(QSystemTrayIcon *tray) : FTray(tray) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            emit FTray->messageClicked();
    }

private:
    QSystemTrayIcon *FTray;
};

enum class TPressOn { Icon, Balloon };

struct TPressCase {
    const char *Name;
    TPressOn On;
    Qt::MouseButton Button;
    int Clicks;
    int BalloonClicks;
};

class DesktopIntegrationPress : public DesktopIntegrationTest, public ::testing::WithParamInterface<TPressCase> {};

} // namespace

TEST_P(DesktopIntegrationPress, OnlyALeftPressOnTheBalloonIsABalloonClick)
{
    const TPressCase &c = GetParam();
    QSignalSpy clicks(&Tray, &TDesktopIntegration::Click);
    QSignalSpy balloonClicks(&Tray, &TDesktopIntegration::BalloonClick);
    Tray.ShowBalloon(QString(), QStringLiteral("text"));
    TIconWindow icon(QtTray());
    icon.setGeometry(900, 700, 22, 22);
    TBalloonWindow balloon(QtTray());
    balloon.setGeometry(700, 600, 200, 80);
    icon.show();
    balloon.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&icon));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&balloon));
    Tray.IconGeometryProbe = [&icon] { return icon.frameGeometry(); };

    // The pointer where the window system has it at the press, and a real mouse event there.
    QWidget &pressed = c.On == TPressOn::Icon ? static_cast<QWidget &>(icon) : balloon;
    const QPoint at = pressed.rect().center();
    QCursor::setPos(pressed.mapToGlobal(at));
    QTest::mousePress(&pressed, c.Button, Qt::NoModifier, at);
    QTest::mouseRelease(&pressed, c.Button, Qt::NoModifier, at);

    EXPECT_EQ(clicks.size(), c.Clicks);
    EXPECT_EQ(balloonClicks.size(), c.BalloonClicks);
}

INSTANTIATE_TEST_SUITE_P(
    DesktopIntegration, DesktopIntegrationPress,
    ::testing::Values(TPressCase{"LeftOnTheIcon", TPressOn::Icon, Qt::LeftButton, 1, 0},
                      TPressCase{"RightOnTheIcon", TPressOn::Icon, Qt::RightButton, 0, 0},
                      TPressCase{"MiddleOnTheIcon", TPressOn::Icon, Qt::MiddleButton, 0, 0},
                      TPressCase{"LeftOnTheBalloon", TPressOn::Balloon, Qt::LeftButton, 0, 1},
                      TPressCase{"RightOnTheBalloon", TPressOn::Balloon, Qt::RightButton, 0, 0}),
    [](const ::testing::TestParamInfo<TPressCase> &info) { return std::string(info.param.Name); });
