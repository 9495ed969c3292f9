#pragma once
// A loopback TCP proxy of the test's own in front of a database server. It passes everything
// both ways; armed with a marker, it passes the client's packet holding the marker to the
// server, waits for the server's answer, drops that answer and closes both ends: the server has
// run (and committed) the statement, and the client never hears of it. That is the moment in
// which a write's outcome is unknown.
#include "tests/support/TestServer.h"

#include <QByteArray>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class TCutProxy {
public:
    explicit TCutProxy(const TServerAddress &target);
    ~TCutProxy();
    TCutProxy(const TCutProxy &) = delete;
    TCutProxy &operator=(const TCutProxy &) = delete;

    // The address to connect to instead of the target's.
    TServerAddress Address() const;
    // The next client packet holding `marker` gets through, its answer does not, and the link
    // is cut.
    void CutAfterAnswerTo(const QByteArray &marker);
    // Links cut so far.
    int Cuts() const { return FCuts.load(); }

private:
    void Loop();
    TServerAddress FTarget;
    int FListener = -1;
    int FWake[2] = {-1, -1};
    int FPort = 0;
    std::mutex FMutex;
    QByteArray FMarker;
    std::atomic<int> FCuts{0};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
