// The user list: the refresh every tick, the unread highlight, the login search and the copy
// of a login.
#include "console/AdminNumber.h"
#include "console/ConsoleTexts.h"
#include "console/UnitFormMain.h"
#include "data/UnitDM.h"
#include "platform/LocaleFormats.h"
#include "kit/DBGrid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTimer>
#include <utility>

namespace {

const QColor UnreadBackground(255, 0, 255);
constexpr int FirstTickInterval = 1000;
constexpr int TickInterval = 10000;

// A flag of 0 or NULL (which reads as 0) means this administrator has not read the user.
bool IsUnread(const TField &flag)
{
    return flag.AsInteger() == 0;
}

} // namespace

int TFormMain::SelectedAccount() const
{
    return FDM == nullptr ? 0 : FDM->CurrentAccount();
}

void TFormMain::UserRefresh()
{
    if (FDM == nullptr)
        return;
    RefreshUserList([this] {
        FDM->ReopenUserList();
        return true;
    });
}

void TFormMain::RefreshUserList(const std::function<bool()> &reread)
{
    // The column is named afresh at each refresh, so a changed number counts without Save; a
    // number that names no column finds nobody unread.
    const QString number = EditNumber->text();
    const std::optional<QString> flagColumn = ReadFlagColumn(number);
    // Alerts are off while the number is invalid: the log says so once for each number that
    // turned them off, not at every refresh.
    if (flagColumn) {
        FLoggedInvalidNumber.reset();
    } else if (FLoggedInvalidNumber != number) {
        FLoggedInvalidNumber = number;
        Log(QStringLiteral("%1 (\"%2\")").arg(ConsoleTexts::AdminNumberAlertsOff, number));
    }

    TSqlQuery &list = FDM->FDQueryUserList;
    // The grid waits for the walk to end, and is given back its list even when the re-query
    // fails (it then shows no rows).
    list.DisableControls();
    const auto resume = qScopeGuard([&list] { list.EnableControls(); });

    // A refresh that failed has closed the list; the user selected before it is still the one
    // whose conversation is on screen, and the next good refresh must stop on that user, not
    // run off the end to whoever is last.
    int remembered = list.Active() ? SelectedAccount() : FKeptAccount;
    FKeptAccount = remembered;

    if (!reread())
        return;
    if (!FUserListShown)
        remembered = SelectedAccount();
    FUserListShown = true;

    NewMessage = false;

    const TField &account = FDM->UserAccountField();
    const TField *flag = flagColumn ? &FDM->UserReadFlag(*flagColumn) : nullptr;
    // Rows below the selected user are not looked at: only an unread user at or above the
    // selection counts. Running off the end leaves the last row current.
    bool found = false;
    while (!list.Eof()) {
        if (flag != nullptr && IsUnread(*flag))
            NewMessage = true;
        if (account.AsInteger() == remembered) {
            found = true;
            break;
        }
        list.Next();
    }
    FKeptAccount = SelectedAccount();
    // The user whose conversation is on screen is gone from the list and another one is
    // selected now: a reply typed next would go to that other user under the first one's
    // messages, so the view follows the selection. (A search moves the selection on purpose
    // and leaves the view; that user is still in the list and found here.)
    if (!found && FShownAccount != 0 && FShownAccount != SelectedAccount())
        MessageRefresh();
}

void TFormMain::TimerUserListTimer()
{
    if (FDM != nullptr)
        FDM->FetchUserList();
}

void TFormMain::UserListArrived()
{
    if (FDM == nullptr)
        return;
    const bool startUp = std::exchange(FFirstNotifyTickPending, false);
    try {
        RefreshUserList([this] { return FDM->TakeUserList(); });
    } catch (const EMySQLNativeException &error) {
        // The server out of reach (the repair gave up): said above the list until a tick gets
        // through. An error of the statement itself is no outage: the server answered.
        ShowOffline(error.IsConnectionLost());
        throw;
    }
    FinishUserListTick();
    if (startUp)
        TimerNotifyTimer();
}

void TFormMain::FinishUserListTick()
{
    FLastGoodTick = QTime::currentTime();
    ShowOffline(false);
    if (NewMessage)
        MessageRefresh();
    // The first interval marks the first tick that got through: from then on every ten
    // seconds, and the selected user's conversation is shown once at once.
    if (TimerUserList->interval() == FirstTickInterval) {
        TimerUserList->setInterval(TickInterval);
        MessageRefresh();
    }
}

void TFormMain::ShowOffline(bool offline)
{
    const QTime now = QTime::currentTime();
    if (!offline) {
        FOfflineSince.reset();
        LabelOffline->hide();
        return;
    }
    if (!FOfflineSince)
        FOfflineSince = now;
    const QString format = QStringLiteral("HH:mm:ss");
    const QString updated = FLastGoodTick ? ConsoleTexts::OfflineListUpdated.arg(FLastGoodTick->toString(format)) : QString();
    QPalette line = LabelOffline->parentWidget()->palette();
    line.setColor(QPalette::WindowText, QColor(160, 0, 0));
    LabelOffline->setPalette(line);
    LabelOffline->setText(ConsoleTexts::OfflineSince.arg(FOfflineSince->toString(format)) + updated);
    LabelOffline->show();
}

QString TFormMain::ReadersOfCurrentUser() const
{
    if (FDM == nullptr)
        return QString();
    QStringList readers;
    for (const QString &number : {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")})
        if (!IsUnread(FDM->UserReadFlag(*ReadFlagColumn(number))))
            readers << number;
    return readers.join(u' ');
}

void TFormMain::MoveToUnread(int step)
{
    if (FDM == nullptr)
        return;
    const std::optional<QString> flagColumn = ReadFlagColumn(EditNumber->text());
    TSqlQuery &list = FDM->FDQueryUserList;
    if (!flagColumn || !list.Active())
        return;
    const TField &flag = FDM->UserReadFlag(*flagColumn);
    const int count = list.RecordCount();
    for (int recNo = list.RecNo() + step; recNo >= 1 && recNo <= count; recNo += step) {
        bool unread = false;
        {
            TSqlQuery::TActiveRecordScope row(list, recNo - 1);
            unread = IsUnread(flag);
        }
        if (unread) {
            list.SetRecNo(recNo);
            DBGrid1->scrollTo(DBGrid1->currentIndex());
            MessageRefresh();
            return;
        }
    }
}

void TFormMain::DBGrid1DrawColumnCell(TDBGridDrawContext &context)
{
    if (FDM == nullptr)
        return;
    const std::optional<QString> flagColumn = ReadFlagColumn(EditNumber->text());
    if (!flagColumn)
        return;
    // The grid has made the painted row the list's current one for this call.
    if (IsUnread(FDM->UserReadFlag(*flagColumn)))
        context.Background = UnreadBackground;
}

void TFormMain::Edit1Change()
{
    if (FDM == nullptr)
        return;
    const QString text = Edit1->text();
    const bool found = FDM->LocateLogin([&text](const QString &login) { return StartsWithIgnoringCase(login, text); });
    // The grid follows a move of the list; a match on the row already current must come into
    // view too.
    if (found)
        DBGrid1->scrollTo(DBGrid1->currentIndex());
}

void TFormMain::ButtonCopyLoginClick()
{
    // No list, or an empty one, copies an empty text, as a grid without rows would.
    QGuiApplication::clipboard()->setText(FDM == nullptr ? QString() : FDM->CurrentLogin());
}
