#pragma once
// Where the user list's unread users are, surveyed with the rows by the data side: for each
// administrator's read-flag column, the first row of a user that administrator has not read.
// The console asks it once it has positioned the grid, instead of reading every row's flags.
#include <QString>
#include <QStringList>
#include <map>

class TSqlQuery;

class TUnreadUsers {
public:
    // Nobody unread (a list not surveyed, or empty).
    TUnreadUsers() = default;
    // Surveys the rows of the open query `list` for the read-flag columns `flagColumns`
    // (a flag of 0 or NULL is unread); the current row does not move. A column the rows lack
    // finds nobody. Raises what reading a flag raises.
    static TUnreadUsers Survey(TSqlQuery &list, const QStringList &flagColumns);
    // As surveyed elsewhere: the first unread row (0-based) of each column that has one.
    static TUnreadUsers FromFirstUnread(std::map<QString, int> firstUnread);
    // Whether a user unread under `flagColumn` is at row `row` (0-based) or above it.
    bool AtOrAbove(const QString &flagColumn, int row) const;

private:
    std::map<QString, int> FFirstUnread;
};
