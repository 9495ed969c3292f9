#include "platform/Guard.h"

#include "platform/Exception.h"

#include <QEventLoop>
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

TEST_F(GuardTest, ErrorFromATickNeverReachesTheEventLoop)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    ConnectTick(&timer, &timer, [] { throw Exception(u"tick failed"_s); });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(0);
    loop.exec();
    ASSERT_EQ(FBoxes.size(), 1u);
    EXPECT_EQ(FBoxes[0].Text, u"tick failed."_s);
}

// The box runs a nested loop in which the timers go on ticking. Their errors open no second
// box, but the last of them is not lost: it comes once the open box has closed.
TEST_F(GuardTest, FailingTickOpensNoSecondBoxAndItsLastErrorFollowsOnce)
{
    int ticks = 0;
    bool openDuringTick = false;
    QEventLoop boxLoop;
    QTimer timer;
    ConnectTick(&timer, &timer, [&] {
        openDuringTick = ErrorBoxOpen();
        if (++ticks == 3)
            boxLoop.quit();
        throw Exception(u"Can't connect to server, tick %1"_s.arg(ticks));
    });
    FWhileOpen = [&] {
        FWhileOpen = nullptr;   // later boxes close at once
        timer.start(0);
        boxLoop.exec();
        timer.stop();
    };

    Guarded([] { throw Exception(u"first error"_s); })();

    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(openDuringTick);
    const std::vector<TBox> expected{
        {u"Platformtest"_s, u"first error."_s},
        {u"Platformtest"_s, u"Can't connect to server, tick 3."_s},
    };
    EXPECT_EQ(FBoxes, expected);
    EXPECT_FALSE(ErrorBoxOpen());

    // Shown once: the next box, of a handler, brings no repeat of it.
    Guarded([] { throw Exception(u"next"_s); })();
    ASSERT_EQ(FBoxes.size(), 3u);
    EXPECT_EQ(FBoxes[2].Text, u"next."_s);
    // With no box open, a failing tick is shown at once.
    Guarded([] { throw Exception(u"Can't connect to server"_s); }, TGuardedBy::Tick)();
    ASSERT_EQ(FBoxes.size(), 4u);
    EXPECT_EQ(FBoxes[3].Text, u"Can't connect to server."_s);
}

// Boxes inside boxes: the kept error waits until the outermost one has closed.
TEST_F(GuardTest, KeptTickErrorWaitsForTheLastOpenBox)
{
    std::vector<int> openWhenShown;
    FWhileOpen = [&] {
        FWhileOpen = [&] {
            FWhileOpen = [&] { openWhenShown.push_back(int(FBoxes.size())); };
            Guarded([] { throw Exception(u"tick"_s); }, TGuardedBy::Tick)();
        };
        Guarded([] { throw Exception(u"inner"_s); })();
        // The inner box has closed, the outer one is still open.
        EXPECT_EQ(FBoxes.size(), 2u);
    };
    Guarded([] { throw Exception(u"outer"_s); })();
    ASSERT_EQ(FBoxes.size(), 3u);
    EXPECT_EQ(FBoxes[0].Text, u"outer."_s);
    EXPECT_EQ(FBoxes[1].Text, u"inner."_s);
    EXPECT_EQ(FBoxes[2].Text, u"tick."_s);
    EXPECT_EQ(openWhenShown, std::vector<int>{3});
    EXPECT_FALSE(ErrorBoxOpen());
}

// A tick error kept back while the box it follows is on view is shown after it in turn.
TEST_F(GuardTest, TickErrorKeptWhileTheFollowingBoxIsOpenComesAfterIt)
{
    int shown = 0;
    FWhileOpen = [&] {
        if (++shown <= 2)
            Guarded([&] { throw Exception(u"tick %1"_s.arg(shown)); }, TGuardedBy::Tick)();
    };
    Guarded([] { throw Exception(u"first"_s); })();
    const std::vector<QString> texts = [&] {
        std::vector<QString> t;
        for (const TBox &box : FBoxes)
            t.push_back(box.Text);
        return t;
    }();
    EXPECT_EQ(texts, (std::vector<QString>{u"first."_s, u"tick 1."_s, u"tick 2."_s}));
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
    EXPECT_NE(written.find("Platformtest: Нет файла."), std::string::npos) << written;
}

}
