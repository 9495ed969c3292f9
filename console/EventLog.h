#pragma once
// The event log: one line per entry in the per-user folder, opened and closed each time so the
// file is complete on disk after every call.
#include "console/ConsolePaths.h"

#include <QString>

class TEventLog {
public:
    explicit TEventLog(const TConsolePaths &paths) : FPaths(paths) {}

    // One line; never raises: a failed write is shown once, as a tick's error is, and the
    // next failures are silent until a write succeeds again.
    void Log(const QString &ErrorMsg);
    // The same, its box opened at once (the program's end has no loop left to wait for).
    void LogNow(const QString &ErrorMsg);

private:
    void WriteLog(const QString &message, bool boxAtOnce);

    const TConsolePaths &FPaths;
    bool FLogFailureShown = false;
};
