#pragma once
// The inside of TSqlConnection, shared by the files that make it up: connecting and the repair
// (SqlConnect.cpp), running statements (SqlExecute.cpp), and the public face (SqlConnection.cpp).
#include "data/sql/CharsetConverter.h"
#include "data/sql/ClientLibrary.h"
#include "data/sql/SqlConnection.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class TSqlConnection::TImpl {
public:
    explicit TImpl(TSqlConnection &owner) : Owner(owner) {}

    TSqlConnection &Owner;
    const TClientLibrary *Library = nullptr;
    MYSQL *Mysql = nullptr;
    // Shared with the results fetched over it, which keep their texts readable after the link
    // is gone.
    std::shared_ptr<const TCharsetConverter> Converter;
    std::vector<TSqlQuery *> Queries;

    // What Cancel, called from another thread, reaches: the link's socket (-1 while there is
    // none), guarded against the link being closed meanwhile, and the repair's wait.
    std::mutex LinkGuard;
    std::condition_variable Woken;
    std::atomic<bool> Cancelled{false};
    int Socket = -1;

    // Calls that wait for the server show the busy cursor, balanced also when they raise.
    class TBusy {
    public:
        explicit TBusy(TImpl &impl);
        ~TBusy();
        TBusy(const TBusy &) = delete;
        TBusy &operator=(const TBusy &) = delete;

    private:
        TImpl &FImpl;
    };

    // Where a failure met the conversation, which decides its type (and so its events).
    enum class TPhase { Connecting, Sending, ReadingRows };
    // The one error builder: the library's number, text (in `converter`'s set, else UTF-8) and
    // state, typed by the phase. While rows are read, a server error is the statement's and a
    // client error the link's.
    [[noreturn]] void RaiseError(MYSQL *mysql, TPhase phase, const TCharsetConverter *converter) const;

    // Runs `statement` on the open link: the busy guard, the first result stored, the others
    // read and dropped so that the link is ready for the next statement.
    TOutcome Run(const QByteArray &statement);
    // A round trip that changes nothing. A dead link fails it as a failure of the link
    // (EConnectionFailure), not of a statement; a server's refusal as a statement's.
    void Ping();

    void FireError(const EDatabaseError &error) const;
    void CloseLink();
    // One attempt: library, options, connect, character set, AfterConnect. Leaves the link
    // closed when anything fails.
    void ConnectOnce();
    // A lost link: close it and try again. Returns when an attempt succeeded; otherwise the
    // last attempt's error is raised after OnLost.
    void Repair(const EMySQLNativeException &first);
    void Open();
    // The parameter `name` as a number, `absent` when the list lacks it; raises when it is not one.
    unsigned NumberParam(const QString &name, unsigned absent) const;

private:
    // Reads the set the server uses for the client and refuses one that differs from the set
    // the library escapes for.
    QString AgreedCharacterSet(MYSQL *mysql);
};
