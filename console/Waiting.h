#pragma once
// Who waits longest: for the users this administrator has not read, the time since their last
// message, as a column of the user list and one line above it. Made from the rows the list
// already holds; the administrator's clock is the one that counts (a user's time in the future,
// from a wrong clock somewhere, waits no time).
#include "console/DataAccess.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class TSqlQuery;

// "0 мин" … "59 мин", then "1 ч 00 мин", "2 ч 05 мин", "24 ч 00 мин"; a negative wait is
// none.
QString WaitingText(qint64 seconds);

class TWaiting {
public:
    // `adminNumber`: the number as typed, read afresh at each use.
    TWaiting(QLabel *label, const TDataAccess &data, std::function<QString()> adminNumber);

    // The current user's wait, for the grid's column "Ждёт"; empty for a user this
    // administrator has read, or who never wrote.
    QString WaitingOfCurrentUser() const;
    // The line above the list after a refresh: how many wait and who waits longest; hidden
    // when nobody does.
    void ShowWaiting();

    // The administrator's clock; tests set another.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

private:
    // The seconds the list's current user has waited, none when not waiting.
    std::optional<qint64> WaitOfCurrentUser(TSqlQuery &list, const QString &flagColumn, const QDateTime &now) const;

    QLabel *FLabel;
    const TDataAccess &FData;
    std::function<QString()> FAdminNumber;
};
