/*
 * Keeps, for each read-flag column, the 0-based index of the first row whose flag reads 0, found
 * by scanning an open query or taken from a map surveyed elsewhere, so later checks are one
 * lookup.
 */
#include "data/UnreadUsers.h"

#include "data/sql/SqlQuery.h"

TUnreadUsers TUnreadUsers::Survey(TSqlQuery &list, const QStringList &flagColumns)
{
    TUnreadUsers unread;
    // A closed list gives the empty result, so every AtOrAbove answers false.
    if (!list.Active())
        return unread;
    for (const QString &column : flagColumns) {
        const TField *flag = list.FindField(column);
        if (flag == nullptr)
            continue;
        for (int row = 0; row < list.RecordCount(); ++row) {
            const TSqlQuery::TActiveRecordScope scope(list, row);
            if (flag->AsInteger() == 0) {
                // Only the topmost unread row of each column is kept; the scan stops here.
                unread.FFirstUnread[column] = row;
                break;
            }
        }
    }
    return unread;
}

bool TUnreadUsers::AtOrAbove(const QString &flagColumn, int row) const
{
    const auto first = FFirstUnread.find(flagColumn);
    // With the first unread at row 3, row 5 gives true and row 2 false; a column with no entry
    // gives false.
    return first != FFirstUnread.end() && first->second <= row;
}

TUnreadUsers TUnreadUsers::FromFirstUnread(std::map<QString, int> firstUnread)
{
    TUnreadUsers unread;
    unread.FFirstUnread = std::move(firstUnread);
    return unread;
}
