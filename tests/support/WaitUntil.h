#pragma once
// Waiting for what comes by itself: in this process's event loop (a reading that arrives, a
// queued call) or outside it (a window on another program's display, a statement on the server).
#include <functional>

// Looks at `done` until it holds or `timeoutMs` have passed; whether it held. Between looks the
// event loop runs (deferred deletions included), for pauses that grow from 10 to 50 ms: a look
// can be dear itself (a tool run against the display, a query), and most waits end in the first.
bool WaitUntil(const std::function<bool()> &done, int timeoutMs = 30000);
