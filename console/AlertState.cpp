/*
 * Moves the alert between its phases and reports the log line, balloon and animation that each
 * step leaves.
 */
#include "console/AlertState.h"

#include "console/ConsoleTexts.h"

TAlertStep TAlertState::MinuteTick()
{
    if (FPhase == TAlertPhase::Armed) {
        FPhase = TAlertPhase::Alerting;
        return {ConsoleTexts::LogBalloonShown, true, true};
    }
    // Alerting keeps animating, Dismissed stays still.
    return {ConsoleTexts::LogBalloonClearedWhileDisarmed, false, Animated()};
}

TAlertStep TAlertState::Dismiss()
{
    FPhase = TAlertPhase::Dismissed;
    return {ConsoleTexts::LogBalloonClearedByClear, false, false};
}
