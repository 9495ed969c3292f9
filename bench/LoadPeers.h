#pragma once
// Several consoles ticking their user lists at once against one server, as several
// administrators' consoles do all day: each console on its own connection and its own timer,
// their ticks spread evenly over the timer's period. What counts here is what the server does
// for them over a stretch of time, not one tick's wall time.
#include "bench/BenchSupport.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using TLoadClock = std::chrono::steady_clock;

// When console `console` of `consoles` ticks during a run of `length` started at `start`:
// every `period`, the first one `console` / `consoles` of a period after the start.
std::vector<TLoadClock::time_point> TickTimes(TLoadClock::time_point start, int console, int consoles,
                                              TLoadClock::duration period, TLoadClock::duration length);

class TLoadPeer {
public:
    virtual ~TLoadPeer() = default;
    virtual std::string Name() const = 0;
    // Every console connected and its list read once, as a console has it when it has been
    // running for a while.
    virtual void Start() = 0;
    // Every console's ticks at their times (TickTimes from `start`); returns once the last one
    // has ended. A tick that comes while the console's last reading is still under way is
    // refused, as the console's timer finds it refused.
    virtual void Run(TLoadClock::time_point start, TLoadClock::duration period, TLoadClock::duration length) = 0;
    // One more tick of every console, outside any measure, for the check after the run.
    virtual void Settle() = 0;
    // The rows of console `console`'s list as it keeps them, one text per row with every
    // column; empty for a peer that keeps nothing between ticks.
    virtual std::vector<std::string> KeptRows(int console) const = 0;
    // What the run's ticks did, for the case's label.
    virtual std::string Detail() const = 0;
    int Consoles() const { return FConsoles; }
    int Ticks() const { return FTicks; }
    int Refused() const { return FRefused; }
    // The fewest rows a console's list held after its last tick.
    long long Rows() const { return FRows; }

protected:
    explicit TLoadPeer(int consoles) : FConsoles(consoles) {}
    const int FConsoles;
    int FTicks = 0;
    int FRefused = 0;
    long long FRows = 0;
};

// Ours: a data module per console (its reader's own connection and thread, the list kept
// between ticks and brought up to date from what changed), ticked on this thread's event loop
// as the console's timer ticks it, each reading shown when it arrives.
std::unique_ptr<TLoadPeer> MakeLoadOurs(const std::string &database, bool compress, int consoles);
// The bare client library: each console a thread of its own with its own connection, reading
// the whole list at each tick and walking it (TTickRaw's tick).
std::unique_ptr<TLoadPeer> MakeLoadRaw(const std::string &database, bool compress, int consoles);

// The list read whole on a connection of its own: one text per row with every column, sorted,
// as KeptRows gives them sorted.
std::vector<std::string> WholeListRows(const std::string &database);

// Users who write while the consoles tick: `perSecond` of them a second, evenly spread, from
// `start` for `length`, each on the writer's own connection as its message would move it (its
// date to now, every administrator's read flag cleared). The users follow a fixed sequence, so
// that every peer meets the same writes.
class TLoadWriter {
public:
    TLoadWriter(const std::string &database, int users);
    ~TLoadWriter();
    void Start(TLoadClock::time_point start, int perSecond, TLoadClock::duration length);
    // Waits for the last write; what failed is raised here.
    void Join();
    int Written() const { return FWritten; }
    // The writes that came later than their time by more than a tenth of a second.
    int Late() const { return FLate; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
    int FWritten = 0;
    int FLate = 0;
};
