#pragma once
// No double answers: two administrators reading the same user both reply, and the user gets two
// different answers. What the conversation view last showed is remembered (its user, the date
// of its last message and how many replies of that very second it held); before a reply is
// stored, the replies to that user since then are looked up, and when another has come, the
// administrator is asked before this one goes too.
#include "data/sql/SqlQuery.h"

#include <QString>
#include <optional>

class TDM;
struct TStoredReply;

class TDoubleAnswerGuard {
public:
    // A view of `account`'s conversation is being built, its messages oldest first.
    void BeginView(int account);
    void Saw(const TWallClock &date, bool reply);

    // True when the reply to `account` may be stored: nothing came since the view, or the
    // administrator, shown the newest reply that came, chose to send all the same. A view of
    // another user says nothing of what this one has seen, and asks nothing. Raises what the
    // look-up raises.
    bool MayStore(TDM &data, int account) const;

    // The question shown for the reply that came.
    static QString Question(const TStoredReply &reply);

private:
    int FAccount = 0;
    std::optional<TWallClock> FLast;
    int FRepliesAtLast = 0;
};
