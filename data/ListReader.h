#pragma once
// One list read in the background, from the request to the rows on show: the reader owns its
// fetcher, decides what a request made while a reading is under way means (refused, or one
// more reading after it), tells a reading made stale by one done elsewhere meanwhile, hands
// each reading that counts over once, and stops the one under way at the end.
#include "data/ListFetcher.h"

#include <QObject>
#include <QStringList>
#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

// A reading as it arrived: its outcome, taken out once by whoever shows it.
struct TListReading {
    std::shared_ptr<TListFetcher::TOutcome> Outcome;
    // A reading of the same list was made elsewhere after this one started: the rows on show
    // are the newer ones, and these are not to replace them (what it logged and raised stands).
    bool Stale = false;
};

class TListReader : public QObject {
    Q_OBJECT
public:
    // What a request while a reading is under way does.
    enum class TRule {
        // Nothing: the request is refused, and the reading under way is the one that arrives.
        RefuseWhileReading,
        // One more reading after it, of the latest statement asked for; only that one arrives.
        ReadAgainAfter,
    };
    using TSettingsSource = std::function<TListFetcher::TSettings()>;
    // The error events of a reading that does not arrive (superseded by a later request).
    using TEventsSink = std::function<void(const std::vector<TListFetcher::TEvent> &)>;
    // Where a reading goes when nothing is connected to Arrived.
    using TUnclaimed = std::function<void(const TListReading &)>;

    struct TParts {
        QString QueryName;                                  // names the query in its errors
        std::function<void(TSqlConnection &)> AfterConnect; // runs on the reader's thread
        TSettingsSource Settings;                           // taken at each reading's start
        TEventsSink PassedEvents;
        TUnclaimed Unclaimed;
        // The read-flag columns its rows are surveyed for (see TUnreadUsers); none for most.
        QStringList ReadFlagColumns = {};
        // What a reading of its own hands over before it ends (TOutcome::HandOverEarly), for a
        // reading that still counts: none reaches here from a reading that will arrive stale
        // or not at all. None: readings hand nothing over early.
        std::function<void(const std::any &)> Early = {};
    };

    TListReader(TRule rule, TParts parts, QObject *parent = nullptr);
    ~TListReader() override;

    // Starts reading `sql` on the reader's link. False, and nothing changes, when the rule
    // refuses a request while a reading is under way, or once the reader is cancelled.
    bool Read(const QStringList &sql);
    // As Read, with a reading of the caller's own (see TListFetcher::TWork).
    bool Read(TListFetcher::TWork work);
    bool Reading() const { return FFetcher && FFetcher->Running(); }
    // The server's number for the reader's session (0: none open).
    unsigned long SessionId() const { return FFetcher ? FFetcher->SessionId() : 0; }
    // The list was read elsewhere (synchronously): a reading under way now is stale.
    void ReadElsewhere() { ++FReadsElsewhere; }
    // The end, without waiting: a reading under way is cancelled here (nothing arrives
    // afterwards, and the reader reads nothing more). Returns the reader's session when a
    // statement of it may still be running on the server (0: none), for the caller to stop
    // there: the cancel only lets go of the link.
    unsigned long Cancel();
    // Cancels, and waits for the reader's thread: at once, or for a connect under way until its
    // connect time-out.
    void Stop();

signals:
    // A reading that counts, once; its outcome is shown by whoever takes it.
    void Arrived(const TListReading &reading);

private:
    bool Start(const QStringList &sql);
    bool Start(const TListFetcher::TWork &work);
    bool Started();
    void EarlyArrived(const std::any &part);
    void Finished(TListFetcher::TOutcome &&outcome);

    const TRule FRule;
    TParts FParts;
    std::unique_ptr<TListFetcher> FFetcher;
    // The statement asked for while a reading was under way (ReadAgainAfter).
    std::optional<std::variant<QStringList, TListFetcher::TWork>> FAgain;
    quint64 FReadsElsewhere = 0;
    quint64 FReadsElsewhereAtStart = 0;
};
