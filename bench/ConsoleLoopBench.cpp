// The console's loop at scale: one user-list tick at 10 000, 100 000 and 1 000 000 users, and
// one rebuild of a 10 000-message conversation, each beside two peers on the same statement and
// connection options: the bare client library doing the least it can, and what a Qt developer
// would write instead with Qt's own MySQL driver. The tick is the console's as it runs now: its
// reading on a thread of its own, the rows applied when they arrive, the grid repainted.
//
// The tick rows with "unchanged" or "changed:N" are the same tick after N users wrote (their
// date moved to now and their read flags cleared, between the ticks, outside the time), at a
// million users: the console keeps its list and reads what changed, the peers read it whole.
// Their notes give what the server did for one tick: the bytes it sent and its cpu time (from
// its own status counter and its process's times).
//
// The load rows run several consoles at once for a minute, each ticking every 10 s on its own
// connection while users write, beside as many bare-library threads reading the list whole at
// the same pace: what the server spent over the run (its cpu and bytes sent), writes included.
//
// The stall rows time something else: the longest time the interface thread's event loop did
// not run during one tick (a 1 ms probe timer on that thread), the console's tick beside the
// synchronous path it replaced (UserRefresh: re-query and walk on the interface thread, then
// the repaint).
//
//   bench_loop --prepare          fill the databases (kept for reuse)
//   bench_loop --check            run every peer once and compare what they produced
//   bench_loop [benchmark flags]  run; use --benchmark_filter to run one case per process
//
// The server is the one of ZELTARO_DB_HOST, _PORT, _USER, _PASSWORD (scripts/db env main).
// Connections are compressed, as the console connects when its parameter file does not say
// otherwise; ZELTARO_BENCH_COMPRESS=0 turns compression off for every peer.
#include "bench/LoadPeers.h"
#include "bench/LoopPeers.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <malloc.h>
#include <map>
#include <typeinfo>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace {

const int UserCounts[] = {10000, 100000, 1000000};
const int MessageCounts[] = {10000};

bool Compressed()
{
    const char *value = std::getenv("ZELTARO_BENCH_COMPRESS");
    return !(value && std::strcmp(value, "0") == 0);
}

// One peer per process, kept from one call of the case to the next (the benchmark library calls
// a case several times while it settles the number of iterations): the console starts once and
// then ticks, as it does when it runs.
struct THeldPeer {
    std::string Case;
    std::unique_ptr<TLoopPeer> Peer;
    long Baseline = 0;
};
THeldPeer Held;

// The resident size of the process once the same peer has started on the empty database and
// run one step there (its window, connection, painted page and fonts); what the case's own rows
// add is the peak above it. The empty peer is gone before the real one starts, and the memory
// it freed is taken again by the real one's fixed parts.
template <typename TPeer>
long EmptyBaseline(const std::string &emptyDatabase)
{
    {
        TPeer empty(emptyDatabase, Compressed());
        empty.Start();
        empty.Run();
    }
    return CurrentRssKiB();
}

// Every peer of a case runs the same steps per iteration; the first run before the loop puts
// each in the state the loop repeats (for the tick: the last user selected, so that the walk
// reads every row, and the last page of the list on screen).
// A stall case's time is the longest time the event loop did not run in the step (manual
// time); its label gives the worst step's.
// What the server did meanwhile: the bytes it sent (its own counter) and its process's cpu.
class TServerMeter {
public:
    explicit TServerMeter(const std::string &database) : FAdmin(RawConnect(database, false)) {}
    ~TServerMeter() { mysql_close(FAdmin); }
    void Start() { Sample(FBytes0, FCpu0); }
    void Stop()
    {
        double bytes = 0, cpu = 0;
        Sample(bytes, cpu);
        FBytes += bytes - FBytes0;
        FCpu += cpu - FCpu0;
        ++FRuns;
    }
    std::string Label() const
    {
        if (FRuns == 0)
            return std::string();
        char text[160];
        std::snprintf(text, sizeof text, "server per tick: %.1f KiB sent, %.0f ms cpu", FBytes / FRuns / 1024, FCpu / FRuns);
        return text;
    }
    // The server's figures per run, as counters scripts/bench compares between the peers.
    void Count(benchmark::State &state) const
    {
        if (FRuns == 0)
            return;
        state.counters["server_KiB"] = FBytes / FRuns / 1024;
        state.counters["server_cpu_ms"] = FCpu / FRuns;
    }
    double BytesPerRun() const { return FRuns ? FBytes / FRuns : 0; }
    double CpuMsPerRun() const { return FRuns ? FCpu / FRuns : 0; }

private:
    void Sample(double &bytes, double &cpuMs)
    {
        // The status query's own answer is counted too: a few dozen bytes.
        const std::string sql = "SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = 'BYTES_SENT'";
        if (mysql_real_query(FAdmin, sql.data(), sql.size()) != 0)
            throw std::runtime_error(mysql_error(FAdmin));
        MYSQL_RES *result = mysql_store_result(FAdmin);
        MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
        bytes = row && row[0] ? std::atof(row[0]) : 0;
        if (result)
            mysql_free_result(result);
        cpuMs = 0;
        const char *pid = std::getenv("ZELTARO_DB_PID");
        if (!pid)
            return;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLocal8Bit(pid)));
        if (!stat.open(QIODevice::ReadOnly))
            return;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // utime and stime are the 14th and 15th fields; the list starts at the 3rd.
        if (fields.size() > 12)
            cpuMs = (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }
    MYSQL *FAdmin;
    double FBytes0 = 0, FCpu0 = 0, FBytes = 0, FCpu = 0;
    long FRuns = 0;
};

// Users who write between two ticks: their date moves to now and their flags are cleared.
class TWriters {
public:
    TWriters(const std::string &database, int users) : FDb(RawConnect(database, false)), FUsers(users) {}
    ~TWriters() { mysql_close(FDb); }
    void Write(int count)
    {
        std::string ids;
        for (int i = 0; i < count; ++i) {
            FNext = (FNext * 1103515245u + 12345u) & 0x7fffffffu;
            ids += (i ? "," : "") + std::to_string(1 + FNext % unsigned(FUsers));
        }
        RawExec(FDb, "UPDATE zeltaro_users SET date_last_write = NOW(), admin01_read = 0, admin02_read = 0, "
                     "admin03_read = 0 WHERE account_id IN (" + ids + ")");
    }

private:
    MYSQL *FDb;
    int FUsers;
    unsigned FNext = 28;
};

template <typename TPeer, bool Stall = false>
void RunCase(benchmark::State &state, const std::string &database, const std::string &emptyDatabase,
             long long expectedRows, int changedPerTick = -1)
{
    try {
        const std::string name = typeid(TPeer).name() + std::to_string(state.range(0));
        if (Held.Case != name) {
            Held = THeldPeer();
            Held.Baseline = EmptyBaseline<TPeer>(emptyDatabase);
            Held.Peer = std::make_unique<TPeer>(database, Compressed());
            Held.Peer->Start();
            Held.Peer->Run();
            Held.Case = name;
        }
        double worst = 0;
        // The cases of a changed list: writers between the ticks, and the server's share metered.
        std::unique_ptr<TWriters> writers;
        std::unique_ptr<TServerMeter> meter;
        if (changedPerTick >= 0) {
            writers = std::make_unique<TWriters>(database, int(expectedRows));
            meter = std::make_unique<TServerMeter>(database);
        }
        for (auto _ : state) {
            if (meter) {
                state.PauseTiming();
                if (changedPerTick > 0)
                    writers->Write(changedPerTick);
                meter->Start();
                state.ResumeTiming();
            }
            Held.Peer->Run();
            if (meter) {
                state.PauseTiming();
                meter->Stop();
                state.ResumeTiming();
            }
            if constexpr (Stall) {
                const double stall = static_cast<const TPeer &>(*Held.Peer).LongestStall();
                state.SetIterationTime(stall);
                worst = std::max(worst, stall);
            }
        }
        if constexpr (Stall)
            state.SetLabel("worst " + std::to_string(static_cast<long long>(worst * 1000 + 0.5)) + " ms of "
                           + std::to_string(state.iterations()) + " ticks");
        if (meter) {
            state.SetLabel(meter->Label());
            meter->Count(state);
        }
        if (Held.Peer->Rows() != expectedRows)
            state.SkipWithError("the database does not hold the expected rows; run --prepare");
        Report(state, Held.Baseline, Held.Peer->Rows());
    } catch (const std::exception &e) {
        Held = THeldPeer();
        state.SkipWithError(e.what());
    }
}

template <typename TPeer>
void BM_Tick(benchmark::State &state)
{
    const int users = static_cast<int>(state.range(0));
    RunCase<TPeer>(state, UsersDatabaseName(users), UsersDatabaseName(0), users);
}

template <typename TPeer>
void BM_TickChanged(benchmark::State &state)
{
    const int changed = static_cast<int>(state.range(0));
    const int users = static_cast<int>(state.range(1));
    RunCase<TPeer>(state, UsersDatabaseName(users), UsersDatabaseName(0), users, changed);
}

template <typename TPeer>
void BM_TickUnchanged(benchmark::State &state)
{
    const int users = static_cast<int>(state.range(0));
    RunCase<TPeer>(state, UsersDatabaseName(users), UsersDatabaseName(0), users, 0);
}

template <typename TPeer>
void BM_StallTick(benchmark::State &state)
{
    const int users = static_cast<int>(state.range(0));
    RunCase<TPeer, true>(state, UsersDatabaseName(users), UsersDatabaseName(0), users);
}

template <typename TPeer>
void BM_Conversation(benchmark::State &state)
{
    const int messages = static_cast<int>(state.range(0));
    RunCase<TPeer>(state, MessagesDatabaseName(messages), MessagesDatabaseName(0), messages);
}

// Consoles ticking every 10 s for a minute while users write, each console's ticks spread
// over the period; what the server spent on all of it, writes included, over the run.
constexpr std::chrono::seconds LoadTickPeriod(10);
constexpr std::chrono::seconds LoadLength(60);
constexpr int LoadWritesPerSecond = 10;

template <std::unique_ptr<TLoadPeer> (*Make)(const std::string &, bool, int)>
void BM_Load(benchmark::State &state)
{
    const int consoles = static_cast<int>(state.range(0));
    const int users = static_cast<int>(state.range(1));
    const std::string database = UsersDatabaseName(users);
    try {
        // What the peer's consoles cost without rows (see EmptyBaseline).
        {
            const std::unique_ptr<TLoadPeer> empty = Make(UsersDatabaseName(0), Compressed(), consoles);
            empty->Start();
        }
        const long baseline = CurrentRssKiB();
        const std::unique_ptr<TLoadPeer> peer = Make(database, Compressed(), consoles);
        peer->Start();
        if (consoles > 0 && peer->Rows() != users) {
            state.SkipWithError("the database does not hold the expected users; run --prepare");
            return;
        }
        TServerMeter meter(database);
        TLoadWriter writer(database, users);
        for (auto _ : state) {
            // The writer's thread and the consoles' timers are set up before the run starts.
            const TLoadClock::time_point start = TLoadClock::now() + std::chrono::milliseconds(200);
            meter.Start();
            writer.Start(start, LoadWritesPerSecond, LoadLength);
            peer->Run(start, LoadTickPeriod, LoadLength);
            writer.Join();
            const TLoadClock::time_point end = TLoadClock::now();
            meter.Stop();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        }
        // A peer that cannot keep the pace makes fewer ticks in the run: the figures per tick
        // made tell what a tick costs whatever the pace.
        char server[200];
        const int ticks = peer->Ticks();
        if (ticks > 0)
            std::snprintf(server, sizeof server, "server over the run: %.1f MiB sent, %.0f ms cpu (per tick made: %.1f KiB, %.0f ms)",
                          meter.BytesPerRun() / 1048576, meter.CpuMsPerRun(), meter.BytesPerRun() / 1024 / ticks,
                          meter.CpuMsPerRun() / ticks);
        else
            std::snprintf(server, sizeof server, "server over the run: %.1f MiB sent, %.0f ms cpu",
                          meter.BytesPerRun() / 1048576, meter.CpuMsPerRun());
        const std::string label = std::to_string(consoles) + " consoles, " + std::to_string(ticks) + " ticks ("
                                  + std::to_string(peer->Refused()) + " refused while reading); "
                                  + (consoles > 0 ? peer->Detail() + "; " : std::string())
                                  + std::to_string(writer.Written()) + " users wrote (" + std::to_string(writer.Late())
                                  + " late); " + server;
        meter.Count(state);
        // The lists a console keeps must be the list read whole once the last writes are in.
        peer->Settle();
        std::vector<std::string> whole;
        for (int i = 0; i < consoles; ++i) {
            const std::vector<std::string> kept = peer->KeptRows(i);
            if (kept.empty())
                continue;
            if (whole.empty())
                whole = WholeListRows(database);
            if (kept != whole) {
                const std::string error = "console " + std::to_string(i + 1) + " keeps another list than the one read whole ("
                                          + std::to_string(kept.size()) + " rows, whole " + std::to_string(whole.size()) + ")";
                state.SkipWithError(error.c_str());
                return;
            }
        }
        state.SetLabel(label);
        Report(state, baseline, consoles > 0 ? peer->Rows() : 0);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void LoadCases(benchmark::internal::Benchmark *benchmark)
{
    // No console at all: what the writes and the server's own work cost in the same minute,
    // counted in every row's figures alike; its two peers are the same run twice.
    benchmark->ArgNames({"consoles", "users"})->Args({3, 1000000})->Args({0, 1000000});
    // One run of a minute; the cpu is the whole process's (the consoles' readers and threads).
    benchmark->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime()->MeasureProcessCPUTime();
}

void UserCases(benchmark::internal::Benchmark *benchmark)
{
    for (const int users : UserCounts)
        benchmark->Arg(users);
    benchmark->ArgName("users")->Unit(benchmark::kMillisecond);
}

void TickCases(benchmark::internal::Benchmark *benchmark)
{
    UserCases(benchmark);
    // The number of runs is settled on the wall time: the console's tick spends most of it
    // waiting for its reading, with little cpu of its own on this thread.
    benchmark->UseRealTime();
}

// The tick when nothing changed, and after 100 and 10 000 users wrote, at a million users.
void UnchangedTickCases(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgName("users")->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void ChangedTickCases(benchmark::internal::Benchmark *benchmark)
{
    benchmark->ArgNames({"changed", "users"})->Args({100, 1000000})->Args({10000, 1000000});
    benchmark->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The stall's time is the probe's, not the clock's: a few ticks each, whatever their length.
void StallTickCases(benchmark::internal::Benchmark *benchmark)
{
    UserCases(benchmark);
    benchmark->UseManualTime()->Iterations(8);
}

void ConversationCases(benchmark::internal::Benchmark *benchmark)
{
    for (const int messages : MessageCounts)
        benchmark->Arg(messages);
    benchmark->ArgName("messages")->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Tick<TTickOurs>)->Name("BM_TickOurs")->Apply(TickCases);
BENCHMARK(BM_Tick<TTickRaw>)->Name("BM_TickRaw")->Apply(TickCases);
BENCHMARK(BM_Tick<TTickQt>)->Name("BM_TickQt")->Apply(TickCases);
BENCHMARK(BM_TickUnchanged<TTickOurs>)->Name("BM_TickOurs/unchanged")->Apply(UnchangedTickCases);
BENCHMARK(BM_TickUnchanged<TTickRaw>)->Name("BM_TickRaw/unchanged")->Apply(UnchangedTickCases);
BENCHMARK(BM_TickUnchanged<TTickQt>)->Name("BM_TickQt/unchanged")->Apply(UnchangedTickCases);
BENCHMARK(BM_TickChanged<TTickOurs>)->Name("BM_TickOurs")->Apply(ChangedTickCases);
BENCHMARK(BM_TickChanged<TTickRaw>)->Name("BM_TickRaw")->Apply(ChangedTickCases);
BENCHMARK(BM_TickChanged<TTickQt>)->Name("BM_TickQt")->Apply(ChangedTickCases);
BENCHMARK(BM_Load<MakeLoadOurs>)->Name("BM_LoadOurs")->Apply(LoadCases);
BENCHMARK(BM_Load<MakeLoadRaw>)->Name("BM_LoadRaw")->Apply(LoadCases);
// The stall rows: the console's tick as it runs now, beside the synchronous path it replaced
// (its column is "raw").
BENCHMARK(BM_StallTick<TStallTickOurs>)->Name("BM_StallTickOurs")->Apply(StallTickCases);
BENCHMARK(BM_StallTick<TStallTickSynchronous>)->Name("BM_StallTickRaw")->Apply(StallTickCases);
BENCHMARK(BM_Conversation<TConversationOurs>)->Name("BM_ConversationOurs")->Apply(ConversationCases);
BENCHMARK(BM_Conversation<TConversationRaw>)->Name("BM_ConversationRaw")->Apply(ConversationCases);
BENCHMARK(BM_Conversation<TConversationQt>)->Name("BM_ConversationQt")->Apply(ConversationCases);

// Counts the paint events that reach a grid's page.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QAbstractItemView *grid) : FGrid(grid)
    {
        if (FGrid)
            FGrid->viewport()->installEventFilter(this);
    }
    ~TPaintCounter() override
    {
        if (FGrid)
            FGrid->viewport()->removeEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
    int Paints = 0;

private:
    QAbstractItemView *FGrid;
};

// The peers must do the same work: the same user selected and the same unread answer after a
// tick, unread rows painted fuchsia, and byte for byte the same conversation text.
int Check()
{
    int failures = 0;
    const auto fail = [&](const std::string &what) {
        std::fprintf(stderr, "bench_loop --check: %s\n", what.c_str());
        ++failures;
    };
    for (const int users : UserCounts) {
        const std::string database = UsersDatabaseName(users);
        TTickRaw raw(database, Compressed());
        TTickQt qt(database, Compressed());
        std::map<const TTickPeer *, int> paints;
        TTickOurs ours(database, Compressed());
        TStallTickSynchronous synchronous(database, Compressed());
        for (TTickPeer *peer : std::initializer_list<TTickPeer *>{&raw, &qt, &ours, &synchronous}) {
            peer->Start();
            peer->Run();
            TPaintCounter counter(peer->Grid());
            peer->Run();
            paints[peer] = counter.Paints;
        }
        const std::string name = "tick/users:" + std::to_string(users) + ": ";
        if (raw.Rows() != users)
            fail(name + "the database does not hold the expected users; run --prepare");
        for (const TTickPeer *peer : std::initializer_list<const TTickPeer *>{&qt, &ours, &synchronous}) {
            if (peer->SelectedAccount() != raw.SelectedAccount() || peer->NewMessage() != raw.NewMessage())
                fail(name + peer->Name() + " selected " + std::to_string(peer->SelectedAccount()) + " (unread "
                     + std::to_string(peer->NewMessage()) + "), raw " + std::to_string(raw.SelectedAccount())
                     + " (unread " + std::to_string(raw.NewMessage()) + ")");
            if (paints[peer] == 0)
                fail(name + peer->Name() + " did not repaint its grid in the tick");
            if (!HasFuchsia(peer->Grid()->viewport()->grab().toImage()))
                fail(name + peer->Name() + " shows no unread row in fuchsia");
        }
        std::printf("%sselected %d, unread %d, rows %lld, page %dx%d (ours) and %dx%d (Qt)\n", name.c_str(),
                    raw.SelectedAccount(), int(raw.NewMessage()), raw.Rows(), ours.Grid()->viewport()->width(),
                    ours.Grid()->viewport()->height(), qt.Grid()->viewport()->width(), qt.Grid()->viewport()->height());
    }
    for (const int messages : MessageCounts) {
        const std::string database = MessagesDatabaseName(messages);
        TConversationRaw raw(database, Compressed());
        TConversationQt qt(database, Compressed());
        TConversationOurs ours(database, Compressed());
        for (TConversationPeer *peer : std::initializer_list<TConversationPeer *>{&raw, &qt, &ours}) {
            peer->Start();
            peer->Run();
        }
        const std::string name = "conversation/messages:" + std::to_string(messages) + ": ";
        if (raw.Rows() != messages)
            fail(name + "the database does not hold the expected messages; run --prepare");
        for (const TConversationPeer *peer : std::initializer_list<const TConversationPeer *>{&qt, &ours})
            if (peer->Text() != raw.Text())
                fail(name + peer->Name() + " built another text (" + std::to_string(peer->Text().size())
                     + " bytes, raw " + std::to_string(raw.Text().size()) + ")");
        std::printf("%s%zu bytes, first line: %s\n", name.c_str(), raw.Text().size(),
                    raw.Text().substr(0, raw.Text().find('\r')).c_str());
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // A result freed at the end of a step would otherwise be handed back to the system when it
    // happens to sit at the top of the heap, and the next step would pay the page faults of
    // taking it again: a matter of luck in each process's heap layout. Every peer keeps its
    // freed memory for the next step instead, so the figures compare the work and not the luck.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // The administrators' regional settings; the conversation's dates are written in them.
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        const QByteArray runtime = "/tmp/zeltaro-bench-runtime-" + QByteArray::number(getuid());
        QDir().mkpath(QString::fromLocal8Bit(runtime));
        QFile::setPermissions(QString::fromLocal8Bit(runtime),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
    }
    // The console writes its log, settings and autostart entry under the user's folders: a
    // home of its own keeps the real ones untouched.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "bench_loop: no temporary folder\n");
        return 1;
    }
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit().constData(), 1);

    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--prepare") == 0) {
            try {
                // The empty ones give each peer's own memory without rows.
                PrepareUsers(0);
                for (const int users : UserCounts)
                    PrepareUsers(users);
                PrepareConversation(0);
                for (const int messages : MessageCounts)
                    PrepareConversation(messages);
                return 0;
            } catch (const std::exception &e) {
                std::fprintf(stderr, "bench_loop: %s\n", e.what());
                return 1;
            }
        }
    }
    // Every case, the bare one included, runs in a process with an application object, so that
    // the peak memory figures differ by what the cases do, not by Qt's start.
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            try {
                return Check();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "bench_loop: %s\n", e.what());
                return 1;
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    Held = THeldPeer();
    benchmark::Shutdown();
    return 0;
}
