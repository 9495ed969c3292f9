#pragma once
// Read marking and the unread alert: once a minute, while unread messages wait, the sound, the
// tray balloon and the tray animation; marking one user or all users read clears them.
#include "console/AlertState.h"
#include "console/DataAccess.h"
#include "platform/SoundPlayer.h"

#include <QObject>
#include <functional>

class QPushButton;
class QTimer;
class TEventLog;
class TSettings;
class TDesktopIntegration;
class TUserList;

class TReadMarking : public QObject {
    Q_OBJECT
public:
    struct TWidgets {
        QPushButton *ButtonMarkAsRead = nullptr;
        QPushButton *ButtonMarkAllAsRead = nullptr;
        QPushButton *ButtonPlay = nullptr;
    };
    struct TLinks {
        TUserList &UserList;
        const TSettings &Settings;
        TDesktopIntegration &Tray;
        TEventLog &Log;
        // Without a tray host the window asks for attention itself.
        std::function<void()> AskForAttention;
    };
    TReadMarking(const TWidgets &widgets, const TDataAccess &data, const TLinks &links, QObject *parent);

    // off, 60000 ms
    QTimer *TimerNotify = nullptr;

    // The selected user (All false) or every user (All true) read for this administrator; stops
    // the alert and re-arms the balloon. Raises, and then changes nothing, when the number names
    // no read-flag column or the statement fails.
    void MarkReadMessage(bool All);
    // Each marks, then refreshes the list; a failed marking skips the refresh.
    void ButtonMarkAsReadClick();
    void ButtonMarkAllAsReadClick();
    // Drives the balloon and the tray animation; AClear true dismisses the alert.
    void ShowNotify(bool AClear);
    // The next minute tick with unread messages shows the balloon again (start-up, and read
    // marking after it dismissed the alert).
    void ArmNotify() { FAlert.Arm(); }
    void TimerNotifyTimer();
    // Plays PathSound without waiting; a missing or unplayable file plays nothing, silently.
    void PlayNotify();
    void ButtonPlayClick();

    // The unread alert (console/AlertState.h); BShowNotify is its armed phase.
    const TAlertState &Alert() const { return FAlert; }
    bool BShowNotify() const { return FAlert.Armed(); }
    const TSoundPlayer &SoundPlayer() const { return FSoundPlayer; }

private:
    const TDataAccess &FData;
    TLinks FLinks;
    TAlertState FAlert;
    // The one sound of the window: a new alert cuts off the one still playing.
    TSoundPlayer FSoundPlayer;
};
