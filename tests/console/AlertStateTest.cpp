// The unread alert's state on its own, without a window: every phase under every event, and what
// each step tells the window to do (the log line, the balloon, the tray's animation). The window
// applies a step as it is, so a wrong field here is a wrong line, balloon or animation there.
#include "tests/support/QtPrinters.h"

#include "console/AlertState.h"
#include "console/ConsoleTexts.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

using TPhase = TAlertPhase;

const char *Name(TPhase phase)
{
    switch (phase) {
    case TPhase::Armed: return "Armed";
    case TPhase::Alerting: return "Alerting";
    case TPhase::Dismissed: return "Dismissed";
    }
    return "?";
}

// A state in `phase`, reached by the state's own steps as the window reaches it: a new state is
// dismissed, start-up arms it, the first minute tick starts alerting.
TAlertState StateIn(TPhase phase)
{
    TAlertState state;
    if (phase != TPhase::Dismissed)
        state.Arm();
    if (phase == TPhase::Alerting)
        state.MinuteTick();
    return state;
}

enum class TEvent { MinuteTick, Dismiss, Arm };

const char *Name(TEvent event)
{
    switch (event) {
    case TEvent::MinuteTick: return "MinuteTick";
    case TEvent::Dismiss: return "Dismiss";
    case TEvent::Arm: return "Arm";
    }
    return "?";
}

struct TExpected {
    QString LogLine;
    bool ShowBalloon;
    bool Animated;
};

struct TCase {
    TPhase From;
    TEvent Event;
    TPhase To;
    std::optional<TExpected> Step;    // Arm gives no step: it changes nothing on view
};

} // namespace

TEST(AlertStateTest, EachPhaseUnderEachEvent)
{
    const QString shown = ConsoleTexts::LogBalloonShown;
    const QString whileDisarmed = ConsoleTexts::LogBalloonClearedWhileDisarmed;
    const QString byClear = ConsoleTexts::LogBalloonClearedByClear;
    const TCase cases[] = {
        // the first tick of an armed period shows the balloon and starts the animation
        {TPhase::Armed, TEvent::MinuteTick, TPhase::Alerting, TExpected{shown, true, true}},
        // later ticks take the balloon away and leave the animation running
        {TPhase::Alerting, TEvent::MinuteTick, TPhase::Alerting, TExpected{whileDisarmed, false, true}},
        // once seen, ticks take the balloon away and keep the icon still
        {TPhase::Dismissed, TEvent::MinuteTick, TPhase::Dismissed, TExpected{whileDisarmed, false, false}},
        // a balloon click (and the first half of read marking) quiets every phase
        {TPhase::Armed, TEvent::Dismiss, TPhase::Dismissed, TExpected{byClear, false, false}},
        {TPhase::Alerting, TEvent::Dismiss, TPhase::Dismissed, TExpected{byClear, false, false}},
        {TPhase::Dismissed, TEvent::Dismiss, TPhase::Dismissed, TExpected{byClear, false, false}},
        // arming (start-up, the second half of read marking) makes the next tick alert again
        {TPhase::Armed, TEvent::Arm, TPhase::Armed, std::nullopt},
        {TPhase::Alerting, TEvent::Arm, TPhase::Armed, std::nullopt},
        {TPhase::Dismissed, TEvent::Arm, TPhase::Armed, std::nullopt},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << Name(c.From) << " + " << Name(c.Event));
        TAlertState state = StateIn(c.From);
        ASSERT_STREQ(Name(state.Phase()), Name(c.From));

        std::optional<TAlertStep> step;
        switch (c.Event) {
        case TEvent::MinuteTick: step = state.MinuteTick(); break;
        case TEvent::Dismiss: step = state.Dismiss(); break;
        case TEvent::Arm: state.Arm(); break;
        }

        EXPECT_STREQ(Name(state.Phase()), Name(c.To));
        EXPECT_EQ(state.Armed(), c.To == TPhase::Armed);
        EXPECT_EQ(state.Animated(), c.To == TPhase::Alerting);
        ASSERT_EQ(step.has_value(), c.Step.has_value());
        if (!step)
            continue;
        EXPECT_EQ(step->LogLine, c.Step->LogLine);
        EXPECT_EQ(step->ShowBalloon, c.Step->ShowBalloon);
        EXPECT_EQ(step->Animated, c.Step->Animated);
    }
}

// The balloon comes once per armed period however many ticks pass, and again only after the
// administrator has read (dismiss, then arm, as read marking does).
TEST(AlertStateTest, OneBalloonPerArmedPeriod)
{
    TAlertState state;
    int balloons = 0;
    const auto ticks = [&](int count) {
        for (int i = 0; i < count; ++i)
            balloons += state.MinuteTick().ShowBalloon ? 1 : 0;
    };
    ticks(3);
    EXPECT_EQ(balloons, 0) << "a state nothing has armed alerted";
    state.Arm();
    ticks(5);
    EXPECT_EQ(balloons, 1);
    state.Dismiss();
    ticks(2);
    EXPECT_EQ(balloons, 1) << "a dismissed alert came back without being armed";
    state.Dismiss();
    state.Arm();
    ticks(4);
    EXPECT_EQ(balloons, 2);
    EXPECT_TRUE(state.Animated());
}
