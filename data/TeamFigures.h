#pragma once
// The team's figures over the last days, as one reading of the statistics statement brings
// them: messages from users and replies per day, the time to the first reply per day (its
// median and 90th percentile), the replies per author, and the users each administrator has
// not read now.
#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <vector>

struct TDayFigures {
    QDate Day;
    int FromUsers = 0;
    int Replies = 0;
    // Seconds from the first message of a user's wait to the reply that ended it, for the waits
    // that began this day and were answered; none when no wait was.
    std::optional<double> MedianFirstReply;
    std::optional<double> P90FirstReply;
};

struct TAuthorFigures {
    QString Author;     // as stored; empty for replies stored without one
    int Replies = 0;
};

struct TTeamFigures {
    int PeriodDays = 0;
    // Every day of the period, oldest first, the server's today last; days without messages too.
    std::vector<TDayFigures> Days;
    // Most replies first, then by name.
    std::vector<TAuthorFigures> Authors;
    // Users unread by the administrators 01, 02 and 03 now.
    std::array<int, 3> Unread{};
};

// The value below which `fraction` of `values` lies, interpolated linearly between the two
// nearest (as SQL's PERCENTILE_CONT): the median of 120, 300 and 600 is 300, their 90th
// percentile 540. `values` must not be empty; they need not be sorted.
double Percentile(std::vector<double> values, double fraction);
