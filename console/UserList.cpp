// The user list: the refresh every tick, the unread highlight, the login search and the copy
// of a login.
#include "console/AdminNumber.h"
#include "console/ConsoleTexts.h"
#include "console/UserList.h"
#include "data/UnitDM.h"
#include "platform/LocaleFormats.h"
#include "kit/DBGrid.h"
#include "platform/Guard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

// The name under which the list's timer reports its own part of the tick: the request for a
// reading. The tick's outcome is reported under the timer's name when the rows arrive.
const char UserListRequestTick = 0;

} // namespace

TUserList::TUserList(const TWidgets &widgets, const TDataAccess &data, TLinks links, QObject *parent)
    : QObject(parent), F(widgets), FData(data), FLinks(std::move(links))
{
    TimerUserList = new QTimer(this);
    TimerUserList->setObjectName(QStringLiteral("TimerUserList"));
    TimerUserList->setInterval(FirstTickInterval);

    // The tick only starts a reading; whether it got through is known when the rows arrive,
    // and that is where the tick's error and its success are reported (the window binds the
    // arrival under the timer's name).
    ConnectTick(TimerUserList, this, [this] { TimerUserListTimer(); }, &UserListRequestTick);
    F.DBGrid1->OnDrawColumnCell = [this](TDBGridDrawContext &context) { DBGrid1DrawColumnCell(context); };
    connect(F.Edit1, &QLineEdit::textChanged, this, Guarded([this] { Edit1Change(); }));
    connect(F.ButtonCopyLogin, &QAbstractButton::clicked, this, Guarded([this] { ButtonCopyLoginClick(); }));
}

int TUserList::SelectedAccount() const
{
    return FData.Module() == nullptr ? 0 : FData.Module()->CurrentAccount();
}

void TUserList::UserRefresh()
{
    TDM *dm = FData.Module();
    if (dm == nullptr)
        return;
    RefreshUserList([dm]() -> std::optional<TUnreadUsers> { return dm->ReopenUserList(); });
}

void TUserList::RefreshUserList(const std::function<std::optional<TUnreadUsers>()> &reread)
{
    // The column is named afresh at each refresh, so a changed number counts without Save; a
    // number that names no column finds nobody unread.
    const QString number = FLinks.AdminNumber();
    const std::optional<QString> flagColumn = ReadFlagColumn(number);
    // Alerts are off while the number is invalid: the log says so once for each number that
    // turned them off, not at every refresh.
    if (flagColumn) {
        FLoggedInvalidNumber.reset();
    } else if (FLoggedInvalidNumber != number) {
        FLoggedInvalidNumber = number;
        FLinks.Log(QStringLiteral("%1 (\"%2\")").arg(ConsoleTexts::AdminNumberAlertsOff, number));
    }

    TDM &dm = *FData.Module();
    TSqlQuery &list = dm.FDQueryUserList;
    // The grid waits for the walk to end, and is given back its list even when the re-query
    // fails (it then shows no rows).
    list.DisableControls();
    const auto resume = qScopeGuard([&list] { list.EnableControls(); });

    // A refresh that failed has closed the list; the user selected before it is still the one
    // whose conversation is on screen, and the next good refresh must stop on that user, not
    // run off the end to whoever is last. A first screen on show in its place stands for
    // nothing yet: its current row is merely its first.
    int remembered = list.Active() && !dm.UserListFirstScreenOnly() ? SelectedAccount() : FKeptAccount;
    FKeptAccount = remembered;

    const std::optional<TUnreadUsers> unread = reread();
    if (!unread)
        return;
    if (!FUserListShown)
        remembered = SelectedAccount();
    FUserListShown = true;

    NewMessage = false;
    const TField &account = dm.UserAccountField();
    // Running off the end leaves the last row current.
    bool found = false;
    while (!list.Eof()) {
        if (account.AsInteger() == remembered) {
            found = true;
            break;
        }
        list.Next();
    }
    // Only an unread user at or above the selection counts; rows below it are not looked at.
    NewMessage = flagColumn && unread->AtOrAbove(*flagColumn, list.RecNo() - 1);
    FKeptAccount = SelectedAccount();
    if (FLinks.Refreshed)
        FLinks.Refreshed();
    // The user remembered is gone from the list and another one is selected now: a reply typed
    // next must not go to that other user under the first one's messages, so the conversation
    // follows the selection when it shows someone else. (A search moves the selection on
    // purpose and leaves the view; that user is still in the list and found here.)
    if (!found)
        FLinks.SelectionMoved();
}

void TUserList::TimerUserListTimer()
{
    if (TDM *dm = FData.Module())
        dm->FetchUserList();
}

void TUserList::UserListArrived(const TListReading &reading)
{
    TDM *dm = FData.Module();
    if (dm == nullptr)
        return;
    const bool startUp = std::exchange(FFirstNotifyTickPending, false);
    try {
        RefreshUserList([dm, &reading] { return dm->ShowUserList(reading); });
    } catch (const EMySQLNativeException &error) {
        // The server out of reach (the repair gave up): said above the list until a tick gets
        // through. An error of the statement itself is no outage: the server answered.
        ShowOffline(error.IsConnectionLost());
        throw;
    }
    FinishUserListTick();
    if (startUp)
        FLinks.FirstTickArrived();
}

void TUserList::FinishUserListTick()
{
    FLastGoodTick = QTime::currentTime();
    ShowOffline(false);
    if (NewMessage)
        FLinks.MessageRefresh();
    // The first interval marks the first tick that got through: from then on every ten
    // seconds, and the selected user's conversation is shown once at once.
    if (TimerUserList->interval() == FirstTickInterval) {
        TimerUserList->setInterval(TickInterval);
        FLinks.MessageRefresh();
    }
}

void TUserList::ShowOffline(bool offline)
{
    const QTime now = QTime::currentTime();
    if (!offline) {
        FOfflineSince.reset();
        F.LabelOffline->hide();
        return;
    }
    if (!FOfflineSince)
        FOfflineSince = now;
    const QString format = QStringLiteral("HH:mm:ss");
    const QString updated = FLastGoodTick ? ConsoleTexts::OfflineListUpdated.arg(FLastGoodTick->toString(format)) : QString();
    QPalette line = F.LabelOffline->parentWidget()->palette();
    line.setColor(QPalette::WindowText, QColor(160, 0, 0));
    F.LabelOffline->setPalette(line);
    F.LabelOffline->setText(ConsoleTexts::OfflineSince.arg(FOfflineSince->toString(format)) + updated);
    F.LabelOffline->show();
}

QString TUserList::ReadersOfCurrentUser() const
{
    TDM *dm = FData.Module();
    if (dm == nullptr)
        return QString();
    QStringList readers;
    for (const QString &number : {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")})
        if (!IsUnread(dm->UserReadFlag(*ReadFlagColumn(number))))
            readers << number;
    return readers.join(u' ');
}

void TUserList::MoveToUnread(int step)
{
    TDM *dm = FData.Module();
    if (dm == nullptr)
        return;
    const std::optional<QString> flagColumn = ReadFlagColumn(FLinks.AdminNumber());
    TSqlQuery &list = dm->FDQueryUserList;
    if (!flagColumn || !list.Active())
        return;
    const TField &flag = dm->UserReadFlag(*flagColumn);
    const int count = list.RecordCount();
    for (int recNo = list.RecNo() + step; recNo >= 1 && recNo <= count; recNo += step) {
        bool unread = false;
        {
            TSqlQuery::TActiveRecordScope row(list, recNo - 1);
            unread = IsUnread(flag);
        }
        if (unread) {
            list.SetRecNo(recNo);
            F.DBGrid1->scrollTo(F.DBGrid1->currentIndex());
            FLinks.MessageRefresh();
            return;
        }
    }
}

void TUserList::DBGrid1DrawColumnCell(TDBGridDrawContext &context)
{
    TDM *dm = FData.Module();
    if (dm == nullptr)
        return;
    const std::optional<QString> flagColumn = ReadFlagColumn(FLinks.AdminNumber());
    if (!flagColumn)
        return;
    // The grid has made the painted row the list's current one for this call.
    if (IsUnread(dm->UserReadFlag(*flagColumn)))
        context.Background = UnreadBackground;
}

void TUserList::Edit1Change()
{
    TDM *dm = FData.Module();
    if (dm == nullptr)
        return;
    const QString text = F.Edit1->text();
    const bool found = dm->LocateLogin([&text](const QString &login) { return StartsWithIgnoringCase(login, text); });
    // The grid follows a move of the list; a match on the row already current must come into
    // view too.
    if (found)
        F.DBGrid1->scrollTo(F.DBGrid1->currentIndex());
}

void TUserList::ButtonCopyLoginClick()
{
    // No list, or an empty one, copies an empty text, as a grid without rows would.
    QGuiApplication::clipboard()->setText(FData.Module() == nullptr ? QString() : FData.Module()->CurrentLogin());
}
