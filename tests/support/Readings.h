#pragma once
// The big lists are read on connections and threads of their own and arrive in the event loop:
// a test that looks at them waits for them, as the administrator's window does.
class TDM;

// Runs the event loop until neither the user list nor the announcement list is being read, and
// what arrived has been shown (a tick's error box included). False when they are still being
// read after `timeoutMs`.
bool WaitForReadings(TDM &dm, int timeoutMs = 60000);
