/*
 * Guards against two administrators answering the same user. While the conversation view is built,
 * BeginView resets the state and Saw is called for each message, oldest first, to keep the newest
 * date and the number of replies stamped with it. MayStore passes that mark to the data module's
 * look-up. When a newer reply is found, the administrator is shown it and asked before storing.
 */
#include "console/DoubleAnswerGuard.h"

#include "console/ConsoleTexts.h"
#include "data/UnitDM.h"
#include "kit/QuestionBox.h"
#include "platform/DateTimeWriter.h"

namespace {

// The reply is quoted at most this long: enough to tell what was answered.
constexpr qsizetype QuotedReplyLength = 400;

// Compares by date, then by time within the same date; equal stamps are not before each other.
bool Before(const TWallClock &a, const TWallClock &b)
{
    return a.Date != b.Date ? a.Date < b.Date : a.Time < b.Time;
}

} // namespace

void TDoubleAnswerGuard::BeginView(int account)
{
    FAccount = account;
    FLast.reset();
    FRepliesAtLast = 0;
}

void TDoubleAnswerGuard::Saw(const TWallClock &date, bool reply)
{
    // Undated messages stand first in the view and date nothing.
    if (!date.Date.isValid())
        return;
    // A later stamp restarts the count and an equal one adds to it: replies at 10:00:05, 10:00:05,
    // then a user message at 10:00:07 leave 10:00:07 with 0.
    if (!FLast || Before(*FLast, date)) {
        FLast = date;
        FRepliesAtLast = 0;
    } else if (Before(date, *FLast)) {
        return;
    }
    if (reply)
        ++FRepliesAtLast;
}

bool TDoubleAnswerGuard::MayStore(TDM &data, int account) const
{
    // A view of another user gives no mark to compare with, so the reply is stored without asking.
    if (account != FAccount)
        return true;
    const std::optional<TStoredReply> newer = data.NewerReply(account, FLast, FRepliesAtLast);
    return !newer || AskQuestion(Question(*newer));
}

QString TDoubleAnswerGuard::Question(const TStoredReply &reply)
{
    QString text = reply.Text.trimmed();
    // A text of 500 characters becomes its first 399 plus an ellipsis, 400 in all.
    if (text.size() > QuotedReplyLength)
        text = text.left(QuotedReplyLength - 1) + QChar(0x2026);
    TDateTimeWriter dates;
    return ConsoleTexts::AnsweredMeanwhile.arg(reply.Author, dates.DateTime(reply.Date.Date, reply.Date.Time), text);
}
