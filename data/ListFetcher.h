#pragma once
// A list read on a connection and a thread of its own, so that the window goes on while the
// server answers a big read. The only place of the console that knows about threads: the
// connection and its query live and die on the fetcher's thread, and what they fetched, the
// rows or the error, comes back to the thread that asked, in its event loop, as a plain value.
#include "data/UnreadUsers.h"
#include "data/sql/SqlConnection.h"
#include "data/sql/SqlQuery.h"

#include <QStringList>
#include <any>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class TListFetcher {
public:
    // How the fetcher's connection reaches the server: a copy of the interface connection's
    // settings, taken at each fetch.
    struct TSettings {
        QStringList Params;
        QString VendorLib;
        TSqlConnection::TReconnectPolicy Reconnect;
        TSqlConnection::TTimeouts DefaultTimeouts;
    };

    // An error event of the fetch, to be logged on the interface thread under its prefix.
    struct TEvent {
        enum class TSource { Query, Connection, Lost } Source;
        QString Message;
    };

    struct TOutcome {
        TFetchedRows Rows;              // empty when the fetch failed
        std::exception_ptr Error;       // what the fetch raised; null when it got its rows
        std::vector<TEvent> Events;     // its error events, in the order they fired
        TUnreadUsers Unread;            // surveyed with the rows, under the fetcher's flag columns
        std::any Payload;               // what a reading of its own (TWork) brought, for its owner
        // Hands a part of the reading over before the reading ends (the first rows of a long
        // list, say), to the owner's thread; empty where nobody takes such a part (a reading
        // run in place, or a fetch started without a taker), and the reading then skips it.
        std::function<void(std::any)> HandOverEarly;
    };
    // A reading of its own on the fetcher's thread, on the fetcher's query and connection: it
    // may run several statements on `query` and leaves what it brought in `outcome.Payload`.
    // What it raises is the reading's error.
    using TWork = std::function<void(TSqlQuery &query, TOutcome &outcome)>;

    // `queryName` names the fetcher's query in its errors, as the interface's query is named;
    // `afterConnect` runs on the fetcher's thread after each connect of its connection; the
    // rows are surveyed there for the users unread under `readFlagColumns` (none: no survey).
    TListFetcher(const QString &queryName, std::function<void(TSqlConnection &)> afterConnect,
                 const QStringList &readFlagColumns = {});
    // Cancels (as Cancel) and waits for the thread: at once, or for a connect under way until
    // its link's connect time-out (TSettings.DefaultTimeouts.Login, or the parameters').
    ~TListFetcher();
    TListFetcher(const TListFetcher &) = delete;
    TListFetcher &operator=(const TListFetcher &) = delete;

    // Runs `sql` on the fetcher's connection; `done` is called with the outcome on the calling
    // thread's event loop (never inside Start). False, and nothing starts, while a fetch is
    // under way: its outcome has not been handed over yet.
    bool Start(const TSettings &settings, const QStringList &sql, std::function<void(TOutcome)> done);
    // As Start, with a reading of the caller's own in place of the one statement. What the
    // reading hands over early goes to `early` on the calling thread's event loop, before the
    // outcome, and never once the fetcher is cancelled.
    bool StartWork(const TSettings &settings, TWork work, std::function<void(TOutcome)> done,
                   std::function<void(std::any)> early = {});
    bool Running() const { return FRunning; }
    // Stops a fetch under way without waiting for it: a statement waiting for the server fails
    // at once, a repair gives up, no outcome arrives, and the fetcher takes no more work
    // (Running is false, Start refuses).
    void Cancel();
    // The server's number for the fetcher's session (0: none open): to tell it from the
    // window's own in a server's process list, and to stop its statement on the server.
    unsigned long SessionId() const;

private:
    struct TShared;
    std::unique_ptr<TShared> F;
    // Owner's thread only.
    bool FRunning = false;
    bool FCancelled = false;
    // The one thread, started at the first fetch and joined by the destructor (declared last:
    // it goes first).
    std::jthread FThread;
};
