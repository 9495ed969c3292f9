// Read marking and the unread alert: once a minute, while unread messages wait, the sound, the
// tray balloon and the tray animation; marking one user or all users read clears them.
#include "console/ReadMarking.h"

#include "console/AdminNumber.h"
#include "console/ConsoleTexts.h"
#include "console/EventLog.h"
#include "console/Settings.h"
#include "console/UserList.h"
#include "data/UnitDM.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "kit/DesktopIntegration.h"

#include <QPushButton>
#include <QTimer>

TReadMarking::TReadMarking(const TWidgets &widgets, const TDataAccess &data, const TLinks &links, QObject *parent)
    : QObject(parent), FData(data), FLinks(links)
{
    TimerNotify = new QTimer(this);
    TimerNotify->setObjectName(QStringLiteral("TimerNotify"));
    TimerNotify->setInterval(60000);

    connect(widgets.ButtonMarkAsRead, &QAbstractButton::clicked, this, Guarded([this] { ButtonMarkAsReadClick(); }));
    connect(widgets.ButtonMarkAllAsRead, &QAbstractButton::clicked, this, Guarded([this] { ButtonMarkAllAsReadClick(); }));
    connect(widgets.ButtonPlay, &QAbstractButton::clicked, this, Guarded([this] { ButtonPlayClick(); }));
    ConnectTick(TimerNotify, this, [this] { TimerNotifyTimer(); });
}

void TReadMarking::MarkReadMessage(bool All)
{
    // A number that names no read-flag column builds no statement: the marking stops here and
    // the alert stays as it is.
    const std::optional<QString> column = ReadFlagColumn(FLinks.Settings.AdminNumber());
    if (!column)
        throw Exception(ConsoleTexts::InvalidAdminNumber);
    TDM &data = FData.Data();

    // No list, or an empty one, selects nobody: account 0.
    data.MarkRead(*column, All ? std::nullopt : std::optional<int>(FLinks.UserList.SelectedAccount()));

    FLinks.UserList.NewMessage = false;
    ShowNotify(true);
    ArmNotify();
}

void TReadMarking::ButtonMarkAsReadClick()
{
    MarkReadMessage(false);
    FLinks.UserList.UserRefresh();
}

void TReadMarking::ButtonMarkAllAsReadClick()
{
    MarkReadMessage(true);
    FLinks.UserList.UserRefresh();
}

void TReadMarking::ShowNotify(bool AClear)
{
    const TAlertStep step = AClear ? FAlert.Dismiss() : FAlert.MinuteTick();
    FLinks.Log.Log(step.LogLine);
    FLinks.Tray.SetAnimated(step.Animated);
    if (step.ShowBalloon)
        FLinks.Tray.ShowBalloon(ConsoleTexts::UnreadBalloonTitle, ConsoleTexts::UnreadBalloonText);
    else
        FLinks.Tray.ClearBalloon();
}

void TReadMarking::TimerNotifyTimer()
{
    if (!FLinks.UserList.NewMessage)
        return;
    ShowNotify(false);
    FLinks.AskForAttention();
    PlayNotify();
    FLinks.Log.Log(ConsoleTexts::LogAlertTick);
}

void TReadMarking::PlayNotify()
{
    FSoundPlayer.Play(FLinks.Settings.PathSound);
}

void TReadMarking::ButtonPlayClick()
{
    PlayNotify();
}
