/*
 * Wraps one TListFetcher with a rule for requests made while a reading runs: they are refused, or
 * the latest is kept in FAgain and started when the current outcome comes back. Comparing
 * FReadsElsewhere with its copy taken at each start marks an arriving reading stale. An outcome
 * goes to Arrived when a slot is connected, otherwise to the Unclaimed part.
 */
#include "data/ListReader.h"

#include <QMetaMethod>
#include <utility>

TListReader::TListReader(TRule rule, TParts parts, QObject *parent)
    : QObject(parent), FRule(rule), FParts(std::move(parts)),
      FFetcher(std::make_unique<TListFetcher>(FParts.QueryName, FParts.AfterConnect, FParts.ReadFlagColumns))
{
}

TListReader::~TListReader()
{
    Stop();
}

bool TListReader::Read(const QStringList &sql)
{
    // Null after Stop, so every later request is refused.
    if (!FFetcher)
        return false;
    if (FFetcher->Running()) {
        if (FRule == TRule::RefuseWhileReading)
            return false;
        // Only the latest request is kept; an earlier one waiting here is replaced.
        FAgain = sql;
        return true;
    }
    return Start(sql);
}

bool TListReader::Read(TListFetcher::TWork work)
{
    if (!FFetcher)
        return false;
    if (FFetcher->Running()) {
        if (FRule == TRule::RefuseWhileReading)
            return false;
        FAgain = std::move(work);
        return true;
    }
    return Start(work);
}

bool TListReader::Start(const QStringList &sql)
{
    // Settings are taken fresh at each start; with no source, default-constructed ones are used.
    const TListFetcher::TSettings settings = FParts.Settings ? FParts.Settings() : TListFetcher::TSettings{};
    if (!FFetcher->Start(settings, sql, [this](TListFetcher::TOutcome outcome) { Finished(std::move(outcome)); }))
        return false;
    return Started();
}

bool TListReader::Start(const TListFetcher::TWork &work)
{
    const TListFetcher::TSettings settings = FParts.Settings ? FParts.Settings() : TListFetcher::TSettings{};
    std::function<void(std::any)> early;
    // Without an Early part no taker is passed, so the reading skips its early part.
    if (FParts.Early)
        early = [this](std::any part) { EarlyArrived(part); };
    if (!FFetcher->StartWork(settings, work, [this](TListFetcher::TOutcome outcome) { Finished(std::move(outcome)); },
                             std::move(early)))
        return false;
    return Started();
}

bool TListReader::Started()
{
    // If 2 readings elsewhere are counted here and 3 at arrival, the outcome is stale.
    FReadsElsewhereAtStart = FReadsElsewhere;
    return true;
}

void TListReader::EarlyArrived(const std::any &part)
{
    // Asked again meanwhile (its rows will not be shown), or read elsewhere since it started
    // (the rows on show are newer): a part of it would show older rows than those.
    if (FAgain || FReadsElsewhereAtStart != FReadsElsewhere)
        return;
    FParts.Early(part);
}

void TListReader::Finished(TListFetcher::TOutcome &&outcome)
{
    // Clearing FAgain first lets the restarted reading's outcome arrive normally.
    if (auto again = std::exchange(FAgain, std::nullopt)) {
        // Read before the latest request: what it logged stands, its rows are not shown.
        if (FParts.PassedEvents)
            FParts.PassedEvents(outcome.Events);
        std::visit([this](const auto &next) { Start(next); }, *again);
        return;
    }
    TListReading reading{std::make_shared<TListFetcher::TOutcome>(std::move(outcome)),
                         FReadsElsewhereAtStart != FReadsElsewhere};
    if (isSignalConnected(QMetaMethod::fromSignal(&TListReader::Arrived)))
        emit Arrived(reading);
    else if (FParts.Unclaimed)
        FParts.Unclaimed(reading);
}

unsigned long TListReader::Cancel()
{
    if (!FFetcher)
        return 0;
    // The session is reported only while a reading runs, since an idle one has no statement to
    // stop.
    const unsigned long session = FFetcher->Running() ? FFetcher->SessionId() : 0;
    FAgain.reset();
    FFetcher->Cancel();
    return session;
}

void TListReader::Stop()
{
    Cancel();
    // Destroying the fetcher joins its thread.
    FFetcher.reset();
}
