#include "data/ListFetcher.h"

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// How long the end of the program waits for a fetch it has cancelled. A read or a repair's
// wait returns at once; only a connect still under way (its own timeout) can take longer.
constexpr auto CancelWait = std::chrono::seconds(3);

} // namespace

// What both threads hold. The fetcher's thread keeps it alive when the owner has gone without
// waiting for it.
struct TListFetcher::TShared {
    QString QueryName;
    std::function<void(TSqlConnection &)> AfterConnect;

    std::mutex Guard;
    std::condition_variable Woken;
    std::deque<std::function<void()>> Jobs;
    bool Stopping = false;
    bool Exited = false;
    // The receiver of the outcomes, on the owner's thread; null once the owner has gone.
    QObject *Receiver = nullptr;
    // The connection of the fetcher's thread, reachable for Cancel while it exists.
    TSqlConnection *Connection = nullptr;
    std::thread Thread;
    std::atomic<unsigned long> SessionId{0};

    // Fetcher's thread only.
    std::unique_ptr<TSqlConnection> OwnConnection;
    std::unique_ptr<TSqlQuery> Query;
    std::vector<TEvent> *Events = nullptr;

    void Run();
    void Fetch(const TSettings &settings, const QStringList &sql, TOutcome &outcome);
    void Release();
};

void TListFetcher::TShared::Run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(Guard);
            Woken.wait(lock, [this] { return Stopping || !Jobs.empty(); });
            if (Stopping)
                break;
            job = std::move(Jobs.front());
            Jobs.pop_front();
        }
        job();
    }
    Release();
    const std::lock_guard lock(Guard);
    Exited = true;
    Woken.notify_all();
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

void TListFetcher::TShared::Fetch(const TSettings &settings, const QStringList &sql, TOutcome &outcome)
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
        // The owner went while this thread was on its way here.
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
    if (Query->SQL() != sql)
        Query->SetSQL(sql);

    Events = &outcome.Events;
    try {
        Query->Open();
        outcome.Rows = Query->TakeRows();
    } catch (...) {
        outcome.Error = std::current_exception();
        Query->Close();
    }
    Events = nullptr;
    if (!connection.Connected())
        SessionId = 0;
}

TListFetcher::TListFetcher(const QString &queryName, std::function<void(TSqlConnection &)> afterConnect)
    : F(std::make_shared<TShared>())
{
    F->QueryName = queryName;
    F->AfterConnect = std::move(afterConnect);
    F->Receiver = new QObject();
}

void TListFetcher::Cancel()
{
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
    std::unique_lock lock(F->Guard);
    const bool exited = !F->Thread.joinable() || F->Woken.wait_for(lock, CancelWait, [this] { return F->Exited; });
    // Outcomes already posted die with their receiver; one the thread has still to post finds
    // none.
    QObject *receiver = std::exchange(F->Receiver, nullptr);
    lock.unlock();
    delete receiver;
    if (F->Thread.joinable()) {
        if (exited)
            F->Thread.join();
        else
            F->Thread.detach();
    }
}

unsigned long TListFetcher::SessionId() const
{
    return F->SessionId;
}

bool TListFetcher::Start(const TSettings &settings, const QStringList &sql, std::function<void(TOutcome)> done)
{
    if (FRunning)
        return false;
    FRunning = true;
    const std::shared_ptr<TShared> shared = F;
    // The receiver lives on this thread: the outcome is handed over in its event loop.
    const auto handOver = [this, done = std::move(done)](std::shared_ptr<TOutcome> outcome) {
        FRunning = false;
        done(std::move(*outcome));
    };
    std::weak_ptr<TShared> weak = F;
    auto job = [weak, settings, sql, handOver]() {
        const std::shared_ptr<TShared> shared = weak.lock();
        if (!shared)
            return;
        auto outcome = std::make_shared<TOutcome>();
        shared->Fetch(settings, sql, *outcome);
        const std::lock_guard lock(shared->Guard);
        if (shared->Receiver)
            QMetaObject::invokeMethod(shared->Receiver, [handOver, outcome] { handOver(outcome); }, Qt::QueuedConnection);
    };
    const std::lock_guard lock(shared->Guard);
    shared->Jobs.push_back(std::move(job));
    if (!shared->Thread.joinable())
        shared->Thread = std::thread([shared] { shared->Run(); });
    shared->Woken.notify_all();
    return true;
}
