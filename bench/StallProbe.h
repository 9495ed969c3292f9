#pragma once
// How long the interface thread's event loop went without running: a 1 ms timer on that thread
// notes the time between its firings, and the longest gap is how long a keystroke or a click
// would have waited for the window.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class TStallProbe : public QObject {
public:
    TStallProbe();
    // Starts the timer and the first gap (the event loop must run for it to fire).
    void Start();
    // Closes the last gap (the time since the last firing counts too) and stops the timer.
    void Stop();
    // The longest gap between Start and Stop, in seconds.
    double LongestSeconds() const { return FLongestNs / 1e9; }

private:
    void Fired();
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLastNs = 0;
    qint64 FLongestNs = 0;
};
