#include "platform/Guard.h"

#include "platform/Exception.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

struct TBox {
    QString Caption;
    QString Text;
    bool operator==(const TBox &) const = default;
};

void PrintTo(const TBox &box, std::ostream *out) { *out << box.Caption.toStdString() << ": " << box.Text.toStdString(); }

// Records every box instead of showing it.
class GuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FPrevious = SetErrorPresenter([this](const QString &caption, const QString &text) {
            FBoxes.push_back({caption, text});
            // A copy: the hook may replace itself while it runs.
            if (const auto whileOpen = FWhileOpen)
                whileOpen();
        });
    }
    void TearDown() override { SetErrorPresenter(FPrevious); }

    std::vector<TBox> FBoxes;
    std::function<void()> FWhileOpen;   // runs while the box is "on screen"
    TErrorPresenter FPrevious;
};

TEST(ErrorBoxText, FullStopAddedAfterCharactersSortingAboveIt)
{
    const std::vector<std::pair<QString, QString>> rows{
        {u"File not found"_s, u"File not found."_s},
        {u"I/O error 32"_s, u"I/O error 32."_s},
        {u"Done."_s, u"Done."_s},
        {u"Stop!"_s, u"Stop!"_s},
        {u"(see log)"_s, u"(see log)"_s},
        {u"a-"_s, u"a-"_s},
        {u"a/"_s, u"a/."_s},                 // "/" is just above "."
        {u"Нет соединения"_s, u"Нет соединения."_s},
        {u"trailing blank "_s, u"trailing blank "_s},
        {QString(), QString()},
    };
    for (const auto &[message, expected] : rows)
        EXPECT_EQ(ErrorBoxText(message), expected) << message.toStdString();
}

TEST(ApplicationTitle, FileNameCutAtFirstDotRestLowered)
{
    const std::vector<std::pair<QString, QString>> rows{
        {u"Zeltaro"_s, u"Zeltaro"_s},
        {u"/usr/bin/zeltaro.bin"_s, u"zeltaro"_s},
        {u"ZELTARO.EXE"_s, u"Zeltaro"_s},
        {u"a.b.c"_s, u"a"_s},
        {u"/opt/x.y/ZelTaro"_s, u"Zeltaro"_s},   // the folder's dot does not count
        {u"ПУЛЬТ.exe"_s, u"Пульт"_s},
        {u".hidden"_s, QString()},
    };
    for (const auto &[fileName, expected] : rows)
        EXPECT_EQ(TitleFromExecutableName(fileName), expected) << fileName.toStdString();

    EXPECT_EQ(ApplicationTitle(), u"Platformtest"_s);
}

TEST_F(GuardTest, ErrorOfAnyKindEndsInOneBoxCaptionedWithTheTitle)
{
    Guarded([] { throw EInOutError(u"File access denied"_s, 13); })();
    Guarded([](int) { throw std::runtime_error("Ошибка сервера"); })(7);
    Guarded([] { throw 42; })();
    const std::vector<TBox> expected{
        {u"Platformtest"_s, u"File access denied."_s},
        {u"Platformtest"_s, u"Ошибка сервера."_s},
        {u"Platformtest"_s, u"Unknown error."_s},
    };
    EXPECT_EQ(FBoxes, expected);
    EXPECT_FALSE(ErrorBoxOpen());
}

TEST_F(GuardTest, HandlerWithoutErrorShowsNothingAndGetsItsArguments)
{
    int got = 0;
    Guarded([&](int a, const QString &b) { got = a + int(b.size()); })(40, u"ab"_s);
    EXPECT_EQ(got, 42);
    EXPECT_TRUE(FBoxes.empty());
}

TEST_F(GuardTest, ConnectedHandlerTakesAsManySignalArgumentsAsItWants)
{
    QObject sender;
    int calls = 0;
    QString seen;
    QObject::connect(&sender, &QObject::objectNameChanged, Guarded([&] { ++calls; }));
    QObject::connect(&sender, &QObject::objectNameChanged, Guarded([&](const QString &name) { seen = name; }));
    QObject::connect(&sender, &QObject::objectNameChanged, Guarded([](const QString &name) {
        throw Exception(u"renamed to "_s + name);
    }));
    sender.setObjectName(u"Edit1"_s);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, u"Edit1"_s);
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(FBoxes[0].Text, u"renamed to Edit1."_s);
}

TEST_F(GuardTest, ErrorOfAnInnerHandlerTravelsThroughTheOuterOne)
{
    bool outerFinished = false;
    const auto inner = [] { throw Exception(u"Lost connection to server"_s); };
    const auto outer = [&] {
        inner();
        outerFinished = true;
    };
    Guarded(outer)();
    EXPECT_FALSE(outerFinished);
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(FBoxes[0].Text, u"Lost connection to server."_s);
}

// Runs the event loop until `done` or, so that a fault fails rather than hangs, two seconds.
bool LoopUntil(const std::function<bool()> &done)
{
    return QTest::qWaitFor(done, 2000);
}

std::vector<QString> Texts(const std::vector<TBox> &boxes)
{
    std::vector<QString> texts;
    for (const TBox &box : boxes)
        texts.push_back(box.Text);
    return texts;
}

TEST_F(GuardTest, ErrorFromATickNeverReachesTheEventLoop)
{
    QTimer timer;
    timer.setSingleShot(true);
    ConnectTick(&timer, &timer, [] { throw Exception(u"tick failed"_s); });
    timer.start(0);
    EXPECT_TRUE(LoopUntil([&] { return !FBoxes.empty(); }));
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(FBoxes[0].Text, u"tick failed."_s);
}

// A tick's box opens after the tick's slot has returned, so the timer goes on ticking in the
// box's loop: a box opened inside the slot would stop it until OK. The failures while the box
// is open open no second box, and once a tick has run through, what they kept back is stale.
TEST_F(GuardTest, TimerTicksOnInsideItsOwnBoxAndARecoveryDropsWhatWasKeptBack)
{
    int ticks = 0;
    bool shownInsideTheTick = false;
    bool inTick = false;
    QTimer timer;
    timer.setInterval(1);
    ConnectTick(&timer, &timer, [&] {
        ++ticks;
        if (ticks >= 4)
            return;   // the server is back
        inTick = true;
        const auto leave = qScopeGuard([&] { inTick = false; });
        throw Exception(u"Can't connect to server, tick %1"_s.arg(ticks));
    });
    std::vector<int> ticksWhileOpen;
    FWhileOpen = [&] {
        FWhileOpen = nullptr;   // any later box closes at once
        shownInsideTheTick = inTick;
        const int atOpen = ticks;
        LoopUntil([&] { return ticks >= atOpen + 4; });
        ticksWhileOpen.push_back(ticks - atOpen);
    };
    timer.start();

    ASSERT_TRUE(LoopUntil([&] { return !FBoxes.empty(); }));
    EXPECT_FALSE(shownInsideTheTick);
    ASSERT_EQ(ticksWhileOpen.size(), 1u);
    EXPECT_GE(ticksWhileOpen[0], 4) << "the timer stood still while its box was open";
    // The ticks up to the third failed, some of them behind the box, the fourth got through:
    // nothing stale follows.
    QTest::qWait(50);
    timer.stop();
    QCoreApplication::processEvents();
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_TRUE(FBoxes[0].Text.startsWith(u"Can't connect to server, tick "_s)) << FBoxes[0].Text.toStdString();
    EXPECT_FALSE(ErrorBoxOpen());
}

// Without a recovery the last message kept back comes once, after the box, one box at a time;
// another timer's recovery does not make it stale.
TEST_F(GuardTest, KeptTickErrorFollowsOnceUnlessItsOwnTimerRecovered)
{
    QTimer failing;
    QTimer other;
    const auto failingTick = GuardedTick(&failing, [](int n) { throw Exception(u"list, tick %1"_s.arg(n)); });
    auto otherTick = GuardedTick(&other, [](bool fail) {
        if (fail)
            throw Exception(u"alert"_s);
    });
    int openAtOnce = 0;
    int open = 0;
    FWhileOpen = [&] {
        openAtOnce = std::max(openAtOnce, ++open);
        if (FBoxes.size() == 1) {
            auto tick = failingTick;
            tick(2);
            otherTick(true);
            tick(3);
            otherTick(false);   // the other timer recovers: only its own message is stale
        }
        --open;
    };
    ShowError(u"first"_s);
    // The kept message waits for the event loop: never shown inside a tick.
    EXPECT_EQ(FBoxes.size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(Texts(FBoxes), (std::vector<QString>{u"first."_s, u"list, tick 3."_s}));
    EXPECT_EQ(openAtOnce, 1);

    // Shown once: the next box brings no repeat of it.
    ShowError(u"next"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(Texts(FBoxes), (std::vector<QString>{u"first."_s, u"list, tick 3."_s, u"next."_s}));
    EXPECT_FALSE(ErrorBoxOpen());
}

// With no box open a tick's error is shown as soon as the event loop runs again.
TEST_F(GuardTest, TickErrorWithNoBoxOpenIsShownFromTheEventLoop)
{
    int dummy = 0;
    GuardedTick(&dummy, [] { throw Exception(u"Can't connect to server"_s); })();
    EXPECT_TRUE(FBoxes.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(FBoxes[0].Text, u"Can't connect to server."_s);
}

// Boxes inside boxes: the kept error waits until the outermost one has closed.
TEST_F(GuardTest, KeptTickErrorWaitsForTheLastOpenBox)
{
    int tick = 0;
    FWhileOpen = [&] {
        FWhileOpen = [&] {
            FWhileOpen = nullptr;
            GuardedTick(&tick, [] { throw Exception(u"tick"_s); })();
            QCoreApplication::processEvents();
        };
        ShowError(u"inner"_s);
        // The inner box has closed, the outer one is still open.
        QCoreApplication::processEvents();
        EXPECT_EQ(FBoxes.size(), 2u);
    };
    ShowError(u"outer"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(Texts(FBoxes), (std::vector<QString>{u"outer."_s, u"inner."_s, u"tick."_s}));
    EXPECT_FALSE(ErrorBoxOpen());
}

// A tick error kept back while the box it follows is on view is shown after it in turn.
TEST_F(GuardTest, TickErrorKeptWhileTheFollowingBoxIsOpenComesAfterIt)
{
    int tick = 0;
    int shown = 0;
    FWhileOpen = [&] {
        if (++shown <= 2)
            GuardedTick(&tick, [&] { throw Exception(u"tick %1"_s.arg(shown)); })();
        QCoreApplication::processEvents();
    };
    ShowError(u"first"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(Texts(FBoxes), (std::vector<QString>{u"first."_s, u"tick 1."_s, u"tick 2."_s}));
}

TEST_F(GuardTest, HandlerErrorInsideAnOpenBoxOpensASecondBox)
{
    bool nestedOpen = false;
    FWhileOpen = [&] {
        FWhileOpen = [&] { nestedOpen = ErrorBoxOpen(); };
        Guarded([] { throw Exception(u"second"_s); })();
    };
    Guarded([] { throw Exception(u"first"_s); })();
    ASSERT_EQ(FBoxes.size(), 2u);
    EXPECT_EQ(FBoxes[1].Text, u"second."_s);
    EXPECT_TRUE(nestedOpen);
    EXPECT_FALSE(ErrorBoxOpen());
}

TEST_F(GuardTest, PresenterThatThrowsDoesNotLeaveTheGuard)
{
    FWhileOpen = [] { throw std::runtime_error("presenter broke"); };
    EXPECT_NO_THROW(Guarded([] { throw Exception(u"x"_s); })());
    EXPECT_EQ(FBoxes.size(), 1u);
    EXPECT_FALSE(ErrorBoxOpen());
}

TEST(GuardWithoutPresenter, WritesTheErrorToStandardError)
{
    const TErrorPresenter previous = SetErrorPresenter(nullptr);
    ::testing::internal::CaptureStderr();
    Guarded([] { throw Exception(u"Нет файла"_s); })();
    const std::string written = ::testing::internal::GetCapturedStderr();
    SetErrorPresenter(previous);
    // In the system's 8-bit encoding: UTF-8 on Linux, the ANSI code page on Windows.
    EXPECT_NE(written.find(u"Platformtest: Нет файла."_s.toLocal8Bit().toStdString()), std::string::npos) << written;
}

}
