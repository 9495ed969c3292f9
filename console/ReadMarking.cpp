// Read marking and the unread alert: once a minute, while unread messages wait, the sound, the
// tray balloon and the tray animation; marking one user or all users read clears them.
#include "console/AdminNumber.h"
#include "console/ConsoleTexts.h"
#include "console/UnitFormMain.h"
#include "data/UnitDM.h"
#include "platform/Exception.h"
#include "kit/TrayIcon.h"

void TFormMain::MarkReadMessage(bool All)
{
    // A number that names no read-flag column builds no statement: the marking stops here and
    // the alert stays as it is.
    const std::optional<QString> column = ReadFlagColumn(EditNumber->text());
    if (!column)
        throw Exception(ConsoleTexts::InvalidAdminNumber);
    TDM &data = Data();

    // No list, or an empty one, selects nobody: account 0.
    data.MarkRead(*column, All ? std::nullopt : std::optional<int>(SelectedAccount()));

    NewMessage = false;
    ShowNotify(true);
    ArmNotify();
}

void TFormMain::ButtonMarkAsReadClick()
{
    MarkReadMessage(false);
    UserRefresh();
}

void TFormMain::ButtonMarkAllAsReadClick()
{
    MarkReadMessage(true);
    UserRefresh();
}

void TFormMain::ShowNotify(bool AClear)
{
    const TAlertStep step = AClear ? FAlert.Dismiss() : FAlert.MinuteTick();
    Log(step.LogLine);
    TrayIcon->SetAnimated(step.Animated);
    if (step.ShowBalloon)
        TrayIcon->ShowBalloon(ConsoleTexts::UnreadBalloonTitle, ConsoleTexts::UnreadBalloonText);
    else
        TrayIcon->ClearBalloon();
}

void TFormMain::TimerNotifyTimer()
{
    if (!NewMessage)
        return;
    ShowNotify(false);
    AskForAttention();
    PlayNotify();
    Log(ConsoleTexts::LogAlertTick);
}

void TFormMain::PlayNotify()
{
    FSoundPlayer.Play(PathSound);
}

void TFormMain::ButtonPlayClick()
{
    PlayNotify();
}
