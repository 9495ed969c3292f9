#pragma once
// The user list: the refresh every tick (read on the data module's reader, applied when the
// rows arrive), the unread highlight, NewMessage, the login search, the copy of a login, the
// column of who has read each user, the way to the next unread user, and the offline line.
#include "console/DataAccess.h"
#include "data/ListReader.h"

#include <QObject>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TDBGrid;
struct TDBGridDrawContext;

class TUserList : public QObject {
    Q_OBJECT
public:
    struct TWidgets {
        QLineEdit *Edit1 = nullptr;
        TDBGrid *DBGrid1 = nullptr;
        QLabel *LabelOffline = nullptr;
        QPushButton *ButtonCopyLogin = nullptr;
    };
    // What the list needs of the others, given by the window that wires them.
    struct TLinks {
        // The administrator number as typed (named afresh at each refresh).
        std::function<QString()> AdminNumber;
        std::function<void(const QString &)> Log;
        // The conversation on view may be stale: NewMessage was found, or the first tick got
        // through. Raises what the conversation's refresh raises.
        std::function<void()> MessageRefresh;
        // The refresh ended on another user than it remembered: the conversation follows the
        // selection when it shows someone else.
        std::function<void()> SelectionMoved;
        // The first tick of start-up has got through: the minute's first tick follows at once.
        std::function<void()> FirstTickArrived;
        // A refresh has shown new rows (the walk is over).
        std::function<void()> Refreshed;
    };
    TUserList(const TWidgets &widgets, const TDataAccess &data, TLinks links, QObject *parent);

    // Set by the refresh when a user this administrator has not read is at or above the
    // selected one; cleared by read marking.
    bool NewMessage = false;
    // off, 1000 ms: the first-tick marker of the list refresh
    QTimer *TimerUserList = nullptr;

    // Re-queries the list here, keeps the selected user and sets NewMessage from where the
    // data side found the unread users. Raises.
    // Read marking's refresh: the statement before it has to be in the list it shows.
    void UserRefresh();
    // The tick: the list is read again on the data module's own connection for it, and the
    // window goes on meanwhile; a tick while that reading is under way starts none. The tick
    // goes on when the rows arrive (UserListArrived).
    void TimerUserListTimer();
    // The tick's reading has arrived: the refresh from remembering the selected user on, then
    // the rest of the tick. Its error is the tick's (the same log lines and box).
    void UserListArrived(const TListReading &reading);
    // Start-up's first tick is under way: its arrival runs the minute's first tick.
    void ExpectFirstTick() { FFirstNotifyTickPending = true; }
    // Draws the rows this administrator has not read in fuchsia; never raises.
    void DBGrid1DrawColumnCell(TDBGridDrawContext &context);
    void Edit1Change();
    void ButtonCopyLoginClick();
    // The selected user's account number: the current row of the list; 0 when the list is closed
    // or empty.
    int SelectedAccount() const;
    // The numbers of the administrators who have read the list's current user ("01 03"), for
    // the grid's column "Прочитали"; empty when nobody has.
    QString ReadersOfCurrentUser() const;
    // Selects the nearest user below (+1) or above (-1) the selected one whom this
    // administrator has not read, and shows that conversation; nothing moves when there is
    // none that way.
    void MoveToUnread(int step);
    // The line above the list while ticks find the server out of reach: since when, and when
    // the list was last brought up to date; gone at the next good tick.
    void ShowOffline(bool offline);

private:
    // The refresh of the user list from remembering the selected user on, around `reread`,
    // which brings the rows and where their unread users are (nothing: no rows newer than
    // those on show, and the walk is skipped).
    void RefreshUserList(const std::function<std::optional<TUnreadUsers>()> &reread);
    // The rest of the tick once its refresh got through.
    void FinishUserListTick();

    TWidgets F;
    const TDataAccess &FData;
    TLinks FLinks;
    std::optional<QTime> FOfflineSince;
    std::optional<QTime> FLastGoodTick;
    // The user the list keeps selected across a refresh that failed and closed it.
    int FKeptAccount = 0;
    // Until the list has been shown once, the user to keep is the first one, as start-up's
    // opening of the list selects it.
    bool FUserListShown = false;
    // Start-up's first minute tick waits for the list's first rows (and is skipped when that
    // tick fails, as the rest of a start-up whose tick failed is).
    bool FFirstNotifyTickPending = false;
    // The invalid administrator number last logged as turning the alerts off.
    std::optional<QString> FLoggedInvalidNumber;
};
