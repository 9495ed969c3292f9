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
    BShowNotify = true;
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
    if (AClear) {
        Log(ConsoleTexts::LogBalloonClearedByClear);
        BShowNotify = false;
        TrayIcon->SetAnimate(false);
        TrayIcon->BalloonTitle.clear();
        TrayIcon->BalloonHint.clear();
        TrayIcon->ShowBalloonHint();
    } else if (BShowNotify) {
        Log(ConsoleTexts::LogBalloonShown);
        BShowNotify = false;
        TrayIcon->SetAnimate(true);
        TrayIcon->BalloonTitle = ConsoleTexts::UnreadBalloonTitle;
        TrayIcon->BalloonHint = ConsoleTexts::UnreadBalloonText;
        TrayIcon->ShowBalloonHint();
    } else {
        // Only the first tick of an armed period shows the balloon; later ticks take it away
        // and leave the animation as it is.
        Log(ConsoleTexts::LogBalloonClearedWhileDisarmed);
        TrayIcon->BalloonTitle.clear();
        TrayIcon->BalloonHint.clear();
        TrayIcon->ShowBalloonHint();
    }
}

void TFormMain::TimerNotifyTimer()
{
    if (!NewMessage)
        return;
    ShowNotify(false);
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
