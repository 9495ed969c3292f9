// Several consoles' user-list ticks at once: the console's data modules, and the bare client
// library's whole readings on threads of their own, with users writing meanwhile.
#include "bench/LoadPeers.h"
#include "bench/LoopPeers.h"

#include "data/UnitDM.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

std::vector<TLoadClock::time_point> TickTimes(TLoadClock::time_point start, int console, int consoles,
                                              TLoadClock::duration period, TLoadClock::duration length)
{
    std::vector<TLoadClock::time_point> times;
    // Console i's first tick falls i/consoles of a period after start, and then one falls every
    // period until length. With a period of 1000 ms, 4 consoles, console 1 and a length of 3000
    // ms, the ticks are at 250, 1250 and 2250 ms. Multiplying before dividing keeps the offset
    // from rounding to zero.
    for (TLoadClock::duration at = period * console / consoles; at < length; at += period)
        times.push_back(start + at);
    return times;
}

namespace {

// Every column of every row, a row to a text (a NULL apart from any text), sorted: the lists
// are compared as sets of rows, since rows equal in the list's order may come in either order.
template <typename TValueOf>
std::vector<std::string> RowTexts(long long rows, int columns, TValueOf valueOf)
{
    std::vector<std::string> texts;
    texts.reserve(size_t(rows));
    for (long long r = 0; r < rows; ++r) {
        std::string text;
        for (int c = 0; c < columns; ++c) {
            unsigned long length = 0;
            const char *value = valueOf(r, c, &length);
            // A value is marked with "=", so an empty value gives "=" and a NULL gives "\N". The
            // 0x1f after each column keeps the column boundaries in the text.
            text += value ? "=" + std::string(value, length) : std::string("\\N");
            text += '\x1f';
        }
        texts.push_back(std::move(text));
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

// ---- ours ---------------------------------------------------------------------------------------

// One console's data module over an executable folder of its own (the connection file and the
// client library, where the program would be).
struct TOursConsole {
    // The folder is removed when the console is destroyed.
    QTemporaryDir Folder;
    // DM is declared after Folder, so it is destroyed before the folder and its files go.
    std::unique_ptr<TDM> DM;
    // Receiver is the context of the Arrived connection. Being declared after DM, it is destroyed
    // first, which disconnects the lambda before the data module goes.
    QObject Receiver;
    QStringList Log;
    std::string Error;
    // Arrivals counts every reading shown or failed. Whole, Unchanged and Changed count only those
    // shown, by kind.
    int Arrivals = 0;
    int Whole = 0, Unchanged = 0, Changed = 0;
    long long RowsRead = 0;
};

class TLoadOurs : public TLoadPeer {
public:
    TLoadOurs(std::string database, bool compress, int consoles)
        : TLoadPeer(consoles), FDatabase(std::move(database)), FCompress(compress)
    {
    }

    std::string Name() const override { return "ours"; }

    void Start() override
    {
        for (int i = 0; i < FConsoles; ++i) {
            auto console = std::make_unique<TOursConsole>();
            if (!console->Folder.isValid())
                throw std::runtime_error("no temporary executable folder");
            const QString folder = console->Folder.path() + QLatin1Char('/');
            QFile file(folder + ConnectionFileName);
            // The connection file holds the parameters one to a line, each ending with CR LF, the
            // last one included.
            if (!file.open(QIODevice::WriteOnly)
                || file.write(ConnectionParams(FDatabase, FCompress).join(QStringLiteral("\r\n")).toUtf8() + "\r\n") < 0)
                throw std::runtime_error("cannot write the connection file");
            file.close();
            if (!QFile::link(QStringLiteral(ZELTARO_CLIENT_LIBRARY), folder + ClientLibraryFileName))
                throw std::runtime_error("cannot link the client library");
            // The raw pointer stays valid after console is moved into FModules, because moving the
            // unique_ptr does not move the console.
            TOursConsole *c = console.get();
            c->DM = std::make_unique<TDM>(folder, [c](const QString &line) { c->Log << line; });
            c->DM->DataModuleCreate();
            // Shown as the window shows it: an error stays the console's and ends the case.
            QObject::connect(&c->DM->UserListReader(), &TListReader::Arrived, &c->Receiver,
                             [c](const TListReading &reading) {
                                 ++c->Arrivals;
                                 try {
                                     // A failed showing records its error and skips the counting.
                                     // Finish raises the error when the tick is over.
                                     c->DM->ShowUserList(reading);
                                 } catch (const std::exception &e) {
                                     c->Error = e.what();
                                     return;
                                 }
                                 const TUserListTracker &tracker = c->DM->UserListTracker();
                                 switch (tracker.LastReading()) {
                                 case TUserListTracker::TLastReading::Whole:
                                     ++c->Whole;
                                     break;
                                 case TUserListTracker::TLastReading::Unchanged:
                                     ++c->Unchanged;
                                     break;
                                 case TUserListTracker::TLastReading::Changed:
                                     ++c->Changed;
                                     break;
                                 // A None reading adds to no kind, but its rows read are still
                                 // added below.
                                 case TUserListTracker::TLastReading::None:
                                     break;
                                 }
                                 c->RowsRead += tracker.LastRowsRead();
                             });
            FModules.push_back(std::move(console));
        }
        // Each console first shows a list, and Reset then zeroes the counters, so this first
        // reading is not counted in any run.
        TickAll();
        Reset();
    }

    void Run(TLoadClock::time_point start, TLoadClock::duration period, TLoadClock::duration length) override
    {
        // Counters are zeroed again here, because Settle ticks the consoles between runs.
        Reset();
        QEventLoop loop;
        // pending counts timers not yet fired. Both the timers and the poll run on this thread's
        // event loop, so no locking is needed.
        int pending = 0;
        QObject context;
        for (int i = 0; i < FConsoles; ++i) {
            TOursConsole *c = FModules[size_t(i)].get();
            for (const TLoadClock::time_point at : TickTimes(start, i, FConsoles, period, length)) {
                ++pending;
                // A tick whose time has already passed gets a negative wait, which is clamped to 0
                // so that it fires at once.
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(at - TLoadClock::now());
                // The timers belong to context, so any still waiting when Run returns are dropped
                // with it.
                QTimer::singleShot(std::max<qint64>(0, wait.count()), Qt::PreciseTimer, &context, [this, c, &pending] {
                    --pending;
                    // FetchUserList returning false counts as refused rather than as a tick.
                    if (c->DM->FetchUserList())
                        ++FTicks;
                    else
                        ++FRefused;
                });
            }
        }
        // The run ends when the last tick's reading has been shown.
        QTimer poll;
        // Every 20 ms the loop checks whether all timers have fired and no console is still
        // fetching, and quits only when both hold.
        QObject::connect(&poll, &QTimer::timeout, &loop, [this, &pending, &loop] {
            if (pending == 0 && !AnyFetching())
                loop.quit();
        });
        poll.start(20);
        loop.exec();
        Finish();
    }

    void Settle() override { TickAll(); }

    std::vector<std::string> KeptRows(int console) const override
    {
        // These are the rows the console keeps, encoded as in WholeListRows, so they can be
        // compared with a whole reading.
        const TFetchedRows rows = FModules[size_t(console)]->DM->UserListTracker().Kept();
        return RowTexts(rows.RowCount(), rows.ColumnCount(),
                        [&rows](long long r, int c, unsigned long *length) { return rows.Value(int(r), c, length); });
    }

    std::string Detail() const override
    {
        int whole = 0, unchanged = 0, changed = 0, logged = 0;
        long long rowsRead = 0;
        for (const auto &c : FModules) {
            whole += c->Whole;
            unchanged += c->Unchanged;
            changed += c->Changed;
            rowsRead += c->RowsRead;
            logged += int(c->Log.size());
        }
        return "readings: " + std::to_string(unchanged) + " unchanged, " + std::to_string(changed) + " changed ("
               + std::to_string(rowsRead) + " rows read), " + std::to_string(whole) + " whole"
               + (logged ? "; " + std::to_string(logged) + " log lines" : std::string());
    }

private:
    bool AnyFetching() const
    {
        return std::any_of(FModules.begin(), FModules.end(), [](const auto &c) { return c->DM->UserListFetching(); });
    }

    // A tick of every console at once, waited for.
    void TickAll()
    {
        // Every console starts before any is waited on, so the readings overlap.
        for (const auto &c : FModules)
            if (!c->DM->FetchUserList())
                throw std::runtime_error("a console's reading of the list did not start");
        // Each pass blocks for up to 100 ms waiting for events instead of spinning.
        while (AnyFetching())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        // One last pass handles events still queued when the final fetch stopped counting as under
        // way.
        QCoreApplication::processEvents();
        Finish();
    }

    void Reset()
    {
        FTicks = FRefused = 0;
        for (const auto &c : FModules) {
            c->Arrivals = c->Whole = c->Unchanged = c->Changed = 0;
            c->RowsRead = 0;
        }
    }

    // Raises what a console met, and takes the fewest rows a console shows.
    void Finish()
    {
        // -1 marks that no console has been seen yet. With no consoles, FRows stays -1.
        FRows = -1;
        for (const auto &c : FModules) {
            if (!c->Error.empty())
                throw std::runtime_error("a console's tick: " + c->Error);
            TSqlQuery &list = c->DM->FDQueryUserList;
            // A console whose list query is not active counts as showing zero rows.
            const long long rows = list.Active() ? list.RecordCount() : 0;
            FRows = FRows < 0 ? rows : std::min(FRows, rows);
        }
    }

    std::string FDatabase;
    bool FCompress;
    std::vector<std::unique_ptr<TOursConsole>> FModules;
};

// ---- raw ----------------------------------------------------------------------------------------

class TLoadRaw : public TLoadPeer {
public:
    TLoadRaw(std::string database, bool compress, int consoles) : TLoadPeer(consoles)
    {
        for (int i = 0; i < consoles; ++i)
            FReaders.push_back(std::make_unique<TTickRaw>(database, compress));
    }

    std::string Name() const override { return "raw"; }

    void Start() override
    {
        for (const auto &c : FReaders)
            c->Start();
        // Start connects every reader, and Settle then reads the list once on each.
        Settle();
    }

    void Run(TLoadClock::time_point start, TLoadClock::duration period, TLoadClock::duration length) override
    {
        // Each thread writes only its own slot in these vectors, so no locking is needed. The
        // totals are summed after every thread has been joined.
        std::vector<int> ticks(static_cast<size_t>(FConsoles), 0), refused(static_cast<size_t>(FConsoles), 0);
        std::vector<std::exception_ptr> errors(static_cast<size_t>(FConsoles));
        {
            // The jthreads join when this block ends, so the error slots are read only after every
            // thread has finished.
            std::vector<std::jthread> threads;
            for (int i = 0; i < FConsoles; ++i)
                threads.emplace_back([&, i] {
                    try {
                        // lastEnd starts at the clock's epoch, so a console's first tick is never
                        // refused.
                        TLoadClock::time_point lastEnd{};
                        for (const TLoadClock::time_point at : TickTimes(start, i, FConsoles, period, length)) {
                            // The timer came while the last reading was still under way.
                            if (lastEnd > at) {
                                ++refused[size_t(i)];
                                continue;
                            }
                            std::this_thread::sleep_until(at);
                            FReaders[size_t(i)]->Run();
                            ++ticks[size_t(i)];
                            lastEnd = TLoadClock::now();
                        }
                    } catch (...) {
                        errors[size_t(i)] = std::current_exception();
                    }
                });
        }
        // Only the first console's error is raised. Counters are not updated when any thread
        // failed.
        for (const std::exception_ptr &error : errors)
            if (error)
                std::rethrow_exception(error);
        FTicks = FRefused = 0;
        for (int i = 0; i < FConsoles; ++i) {
            FTicks += ticks[size_t(i)];
            FRefused += refused[size_t(i)];
        }
        TakeRows();
    }

    void Settle() override
    {
        for (const auto &c : FReaders)
            c->Run();
        TakeRows();
    }

    // No kept rows are returned, since each raw reading takes the whole list.
    std::vector<std::string> KeptRows(int) const override { return {}; }
    std::string Detail() const override { return "readings: every one whole"; }

private:
    void TakeRows()
    {
        FRows = -1;
        for (const auto &c : FReaders)
            FRows = FRows < 0 ? c->Rows() : std::min(FRows, c->Rows());
    }

    std::vector<std::unique_ptr<TTickRaw>> FReaders;
};

} // namespace

std::unique_ptr<TLoadPeer> MakeLoadOurs(const std::string &database, bool compress, int consoles)
{
    return std::make_unique<TLoadOurs>(database, compress, consoles);
}

std::unique_ptr<TLoadPeer> MakeLoadRaw(const std::string &database, bool compress, int consoles)
{
    return std::make_unique<TLoadRaw>(database, compress, consoles);
}

std::vector<std::string> WholeListRows(const std::string &database)
{
    MYSQL *mysql = RawConnect(database, false);
    const std::string sql = UserListStatement();
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
        // The message is copied before mysql_close, because the string mysql_error returns belongs
        // to the handle.
        const std::string error = mysql_error(mysql);
        mysql_close(mysql);
        throw std::runtime_error(error);
    }
    MYSQL_RES *result = mysql_store_result(mysql);
    if (!result) {
        const std::string error = mysql_error(mysql);
        mysql_close(mysql);
        throw std::runtime_error(error);
    }
    const int columns = int(mysql_num_fields(result));
    std::vector<std::string> texts;
    texts.reserve(size_t(mysql_num_rows(result)));
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long *length = mysql_fetch_lengths(result);
        std::string text;
        for (int c = 0; c < columns; ++c) {
            // Rows are encoded as RowTexts encodes them, so the two lists can be compared line for
            // line once both are sorted.
            text += row[c] ? "=" + std::string(row[c], length[c]) : std::string("\\N");
            text += '\x1f';
        }
        texts.push_back(std::move(text));
    }
    mysql_free_result(result);
    mysql_close(mysql);
    std::sort(texts.begin(), texts.end());
    return texts;
}

// ---- the writer ---------------------------------------------------------------------------------

struct TLoadWriter::TImpl {
    std::string Database;
    int Users;
    std::jthread Thread;
    std::exception_ptr Error;
};

TLoadWriter::TLoadWriter(const std::string &database, int users) : F(std::make_unique<TImpl>())
{
    F->Database = database;
    F->Users = users;
}

TLoadWriter::~TLoadWriter()
{
    if (F->Thread.joinable())
        F->Thread.join();
}

void TLoadWriter::Start(TLoadClock::time_point start, int perSecond, TLoadClock::duration length)
{
    // The counters are zeroed before the thread starts, as the thread is the only one that adds to
    // them.
    FWritten = FLate = 0;
    // Connected before the run: the writer's connect is no part of it.
    MYSQL *db = RawConnect(F->Database, false);
    F->Thread = std::jthread([this, db, start, perSecond, length] {
        // A fixed seed makes the sequence of updated accounts the same on every run.
        unsigned next = 28;
        try {
            // For example, 50 writes a second give a step of 20 ms, and a length of 10 s then
            // gives 500 writes.
            const TLoadClock::duration step = std::chrono::duration_cast<TLoadClock::duration>(std::chrono::seconds(1)) / perSecond;
            for (TLoadClock::time_point at = start; at < start + length; at += step) {
                std::this_thread::sleep_until(at);
                // A write that starts more than 100 ms after its time still runs, but is counted
                // as late.
                if (TLoadClock::now() - at > std::chrono::milliseconds(100))
                    ++FLate;
                // A linear congruential step, kept to 31 bits. The remainder modulo Users then
                // picks an account from 1 to Users.
                next = (next * 1103515245u + 12345u) & 0x7fffffffu;
                RawExec(db, "UPDATE zeltaro_users SET date_last_write = NOW(), admin01_read = 0, admin02_read = 0, "
                            "admin03_read = 0 WHERE account_id = " + std::to_string(1 + next % unsigned(F->Users)));
                ++FWritten;
            }
        } catch (...) {
            // The first failure stops the writes and is kept for Join. The connection is closed
            // whether the loop ended or failed.
            F->Error = std::current_exception();
        }
        mysql_close(db);
    });
}

void TLoadWriter::Join()
{
    if (F->Thread.joinable())
        F->Thread.join();
    // std::exchange clears the stored error, so a second Join does not raise it again.
    if (F->Error)
        std::rethrow_exception(std::exchange(F->Error, nullptr));
}
