#include "kit/TrayIcon.h"
#include "kit/TrayImages.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTimerEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class TrayIconTest : public ::testing::Test {
protected:
    TrayIconTest()
    {
        Tray.SetIcons(TrayImages());
        Tray.SetVisible(true);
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

    TTrayIcon Tray;
};

} // namespace

TEST_F(TrayIconTest, AnimationStepsThroughTheThreeFramesAndWrapsToTheFirst)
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

TEST_F(TrayIconTest, SwitchingOffKeepsTheFrameOnDisplayAndOnAgainGoesOnFromIt)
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

TEST_F(TrayIconTest, HintIsCutTo127Characters)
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

TEST_F(TrayIconTest, BalloonWithTextIsOnDisplayAndAnEmptyTextOrAClearRemovesIt)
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

TEST_F(TrayIconTest, BalloonCountsAsGoneAfterItsTimeOut)
{
    Tray.ShowBalloon(QString(), QStringLiteral("text"));
    QTimer *timeout = Tray.findChild<QTimer *>(QStringLiteral("BalloonTimer"));
    ASSERT_NE(timeout, nullptr);
    EXPECT_EQ(timeout->interval(), 10000);
    Tick(timeout);
    EXPECT_FALSE(Tray.BalloonOnDisplay());
    EXPECT_EQ(Tray.LastBalloonHint(), QStringLiteral("text"));
}

TEST_F(TrayIconTest, ClicksFromTheTrayAreCountedOnce)
{
    QSignalSpy clicks(&Tray, &TTrayIcon::Click);
    QSignalSpy balloonClicks(&Tray, &TTrayIcon::BalloonClick);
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

TEST_F(TrayIconTest, APressWhileABalloonIsShownTogglesOnlyOnce)
{
    QSignalSpy clicks(&Tray, &TTrayIcon::Click);
    QSignalSpy balloonClicks(&Tray, &TTrayIcon::BalloonClick);
    QSystemTrayIcon *tray = QtTray();
    Tray.ShowBalloon(QString(), QStringLiteral("text"));

    // What an XEmbed tray reports for one press on the icon with the balloon up.
    emit tray->messageClicked();
    emit tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(balloonClicks.size(), 1);
    EXPECT_EQ(clicks.size(), 0);
    EXPECT_FALSE(Tray.BalloonOnDisplay());

    // The next press, in a later event, is an ordinary click again.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    emit tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_EQ(balloonClicks.size(), 1);
}

TEST_F(TrayIconTest, AClickOnTheBalloonItselfLeavesTheNextPressAClick)
{
    QSignalSpy clicks(&Tray, &TTrayIcon::Click);
    QSignalSpy balloonClicks(&Tray, &TTrayIcon::BalloonClick);
    Tray.ShowBalloon(QString(), QStringLiteral("text"));

    emit QtTray()->messageClicked();
    QCoreApplication::processEvents();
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

struct TPressCase {
    const char *Name;
    Qt::MouseButton Button;
    int BalloonClicks;
};

class TrayIconPress : public TrayIconTest, public ::testing::WithParamInterface<TPressCase> {};

} // namespace

TEST_P(TrayIconPress, OnlyTheLeftButtonOnTheIconCountsAsABalloonClick)
{
    const TPressCase &c = GetParam();
    QSignalSpy clicks(&Tray, &TTrayIcon::Click);
    QSignalSpy balloonClicks(&Tray, &TTrayIcon::BalloonClick);
    Tray.ShowBalloon(QString(), QStringLiteral("text"));
    TIconWindow icon(QtTray());
    icon.resize(22, 22);
    icon.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&icon));

    // A real mouse event, so that the application knows which button is down while the
    // reports come.
    QTest::mousePress(&icon, c.Button, Qt::NoModifier, QPoint(11, 11));
    QTest::mouseRelease(&icon, c.Button, Qt::NoModifier, QPoint(11, 11));

    EXPECT_EQ(balloonClicks.size(), c.BalloonClicks);
    // Either way the press toggles nothing more: the left one is the balloon click itself, the
    // others are no clicks.
    EXPECT_EQ(clicks.size(), 0);
}

INSTANTIATE_TEST_SUITE_P(TrayIcon, TrayIconPress,
                         ::testing::Values(TPressCase{"Left", Qt::LeftButton, 1}, TPressCase{"Right", Qt::RightButton, 0},
                                           TPressCase{"Middle", Qt::MiddleButton, 0}),
                         [](const ::testing::TestParamInfo<TPressCase> &info) { return std::string(info.param.Name); });
