#pragma once
// The unread alert: what the minute tick, a click on the balloon and read marking do to the
// balloon and the tray's animation. The window keeps one of these and applies each step's
// effect to the tray; the flag its log lines speak of (BShowNotify) is the Armed phase.
#include <QString>

enum class TAlertPhase {
    Armed,      // the next minute tick with unread messages shows the balloon
    Alerting,   // the balloon has been shown and the icon animates
    Dismissed,  // the administrator has seen it, or nothing has armed it yet: quiet
};

struct TAlertStep {
    QString LogLine;        // the event log's line for this step
    bool ShowBalloon;       // true: the unread balloon; false: any balloon on display goes
    bool Animated;          // the tray's animation after the step
};

class TAlertState {
public:
    TAlertPhase Phase() const { return FPhase; }
    bool Armed() const { return FPhase == TAlertPhase::Armed; }
    bool Animated() const { return FPhase == TAlertPhase::Alerting; }

    // The minute tick while unread messages wait: the first of an armed period shows the
    // balloon and starts the animation; later ones take the balloon away and leave the
    // animation as it is.
    TAlertStep MinuteTick();
    // The balloon clicked, and the first half of read marking: no balloon, no animation.
    TAlertStep Dismiss();
    // Start-up and read marking: the next unread period alerts again.
    void Arm() { FPhase = TAlertPhase::Armed; }

private:
    TAlertPhase FPhase = TAlertPhase::Dismissed;
};
