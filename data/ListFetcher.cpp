#include "data/ListFetcher.h"

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

// The fetcher's state, shared by its owner and its one thread. The owner always joins the
// thread before this goes (nothing here outlives the fetcher).
struct TListFetcher::TShared {
    QString QueryName;
    std::function<void(TSqlConnection &)> AfterConnect;
    QStringList ReadFlagColumns;

    std::mutex Guard;
    std::condition_variable_any Woken;
    std::deque<std::function<void()>> Jobs;
    // Cancelled: no outcome is posted, and a connection made from now on is cancelled at once.
    bool Stopping = false;
    // The receiver of the outcomes, on the owner's thread.
    QObject *Receiver = nullptr;
    // The connection of the fetcher's thread, reachable for Cancel while it exists.
    TSqlConnection *Connection = nullptr;
    std::atomic<unsigned long> SessionId{0};

    // Fetcher's thread only.
    std::unique_ptr<TSqlConnection> OwnConnection;
    std::unique_ptr<TSqlQuery> Query;
    std::vector<TEvent> *Events = nullptr;

    void Run(const std::stop_token &stop);
    void Fetch(const TSettings &settings, const TWork &work, TOutcome &outcome);
    void Release();
};

void TListFetcher::TShared::Run(const std::stop_token &stop)
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(Guard);
            if (!Woken.wait(lock, stop, [this] { return !Jobs.empty(); }))
                break;
            job = std::move(Jobs.front());
            Jobs.pop_front();
        }
        job();
    }
    Release();
}

void TListFetcher::TShared::Release()
{
    {
        const std::lock_guard lock(Guard);
        Connection = nullptr;
    }
    // The query first: it is attached to the connection.
    Query.reset();
    OwnConnection.reset();
}

void TListFetcher::TShared::Fetch(const TSettings &settings, const TWork &work, TOutcome &outcome)
{
    if (!OwnConnection) {
        OwnConnection = std::make_unique<TSqlConnection>();
        TSqlConnection &connection = *OwnConnection;
        // The events are the interface connection's, logged there under the same prefixes.
        connection.OnError = [this](const EDatabaseError &error) {
            if (Events)
                Events->push_back({TEvent::TSource::Connection, error.Message()});
        };
        connection.OnLost = [this] {
            if (Events)
                Events->push_back({TEvent::TSource::Lost, QString()});
        };
        // The session's number is known from the connect on, so that the statement it runs can
        // be stopped on the server while it is still waiting for its rows.
        connection.AfterConnect = [this](TSqlConnection &opened) {
            SessionId = opened.ServerThreadId();
            if (AfterConnect)
                AfterConnect(opened);
        };
        Query = std::make_unique<TSqlQuery>(connection, QueryName);
        Query->OnError = [this](const EDatabaseError &error) {
            if (Events)
                Events->push_back({TEvent::TSource::Query, error.Message()});
        };
        const std::lock_guard lock(Guard);
        Connection = &connection;
        // Cancelled while this thread was on its way here.
        if (Stopping)
            connection.Cancel();
    }
    TSqlConnection &connection = *OwnConnection;
    // Settings changed since the last connect: the next one uses them.
    if (connection.Params() != settings.Params || connection.VendorLib != settings.VendorLib) {
        connection.Close();
        connection.Params() = settings.Params;
        connection.VendorLib = settings.VendorLib;
    }
    connection.Reconnect = settings.Reconnect;
    connection.DefaultTimeouts = settings.DefaultTimeouts;

    Events = &outcome.Events;
    try {
        work(*Query, outcome);
    } catch (...) {
        outcome.Error = std::current_exception();
        Query->Close();
    }
    Events = nullptr;
    if (!connection.Connected())
        SessionId = 0;
}

TListFetcher::TListFetcher(const QString &queryName, std::function<void(TSqlConnection &)> afterConnect,
                           const QStringList &readFlagColumns)
    : F(std::make_unique<TShared>())
{
    F->QueryName = queryName;
    F->AfterConnect = std::move(afterConnect);
    F->ReadFlagColumns = readFlagColumns;
    F->Receiver = new QObject();
}

void TListFetcher::Cancel()
{
    FRunning = false;
    FCancelled = true;
    FThread.request_stop();
    const std::lock_guard lock(F->Guard);
    F->Stopping = true;
    F->Jobs.clear();
    if (F->Connection)
        F->Connection->Cancel();
    F->Woken.notify_all();
}

TListFetcher::~TListFetcher()
{
    Cancel();
    // Bounded: a cancelled statement or repair returns at once, and a connect under way ends
    // by its link's connect time-out, after which the cancelled link goes no further.
    if (FThread.joinable())
        FThread.join();
    // Outcomes posted and not yet handed over die with their receiver.
    delete F->Receiver;
}

unsigned long TListFetcher::SessionId() const
{
    return F->SessionId;
}

bool TListFetcher::Start(const TSettings &settings, const QStringList &sql, std::function<void(TOutcome)> done)
{
    const QStringList flagColumns = F->ReadFlagColumns;
    return StartWork(settings, [sql, flagColumns](TSqlQuery &query, TOutcome &outcome) {
        if (query.SQL() != sql)
            query.SetSQL(sql);
        query.Open();
        outcome.Unread = TUnreadUsers::Survey(query, flagColumns);
        outcome.Rows = query.TakeRows();
    }, std::move(done));
}

bool TListFetcher::StartWork(const TSettings &settings, TWork work, std::function<void(TOutcome)> done,
                             std::function<void(std::any)> early)
{
    if (FRunning || FCancelled)
        return false;
    FRunning = true;
    // The receiver lives on this thread: the outcome is handed over in its event loop.
    const auto handOver = [this, done = std::move(done)](std::shared_ptr<TOutcome> outcome) {
        FRunning = false;
        done(std::move(*outcome));
    };
    TShared *shared = F.get();
    auto job = [shared, settings, work = std::move(work), handOver, early = std::move(early)]() {
        auto outcome = std::make_shared<TOutcome>();
        if (early)
            outcome->HandOverEarly = [shared, early](std::any part) {
                const std::lock_guard lock(shared->Guard);
                if (!shared->Stopping)
                    QMetaObject::invokeMethod(shared->Receiver, [early, part = std::move(part)] { early(part); },
                                              Qt::QueuedConnection);
            };
        shared->Fetch(settings, work, *outcome);
        outcome->HandOverEarly = nullptr;
        const std::lock_guard lock(shared->Guard);
        if (!shared->Stopping)
            QMetaObject::invokeMethod(shared->Receiver, [handOver, outcome] { handOver(outcome); }, Qt::QueuedConnection);
    };
    const std::lock_guard lock(shared->Guard);
    shared->Jobs.push_back(std::move(job));
    if (!FThread.joinable())
        FThread = std::jthread([shared](const std::stop_token &stop) { shared->Run(stop); });
    shared->Woken.notify_all();
    return true;
}
