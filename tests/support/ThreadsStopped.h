#pragma once
// Linux only: reads the process's threads under /proc.
#include <QtGlobal>

// Whether every thread of the process has stopped: kill() only sends the stop, and a thread
// that a client's bytes wake meanwhile would still read them.
bool AllThreadsStopped(qint64 pid);
