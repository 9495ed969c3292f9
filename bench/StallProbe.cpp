#include "bench/StallProbe.h"

#include <algorithm>

TStallProbe::TStallProbe()
{
    // A coarse timer may fire up to 5 % late by design, which would read as a stall.
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(1);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Fired(); });
}

void TStallProbe::Start()
{
    FLongestNs = 0;
    FClock.start();
    FLastNs = 0;
    FTimer.start();
}

void TStallProbe::Fired()
{
    const qint64 now = FClock.nsecsElapsed();
    FLongestNs = std::max(FLongestNs, now - FLastNs);
    FLastNs = now;
}

void TStallProbe::Stop()
{
    Fired();
    FTimer.stop();
}
