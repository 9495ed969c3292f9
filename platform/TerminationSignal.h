#pragma once
#include <functional>

// Routes the signals with which a Linux session or a terminal ends a program (SIGTERM, SIGINT,
// SIGHUP) into the event loop: `onSignal` runs there, between handlers, so the program can end
// the normal way (data module first, then the window, which logs its end). Installing again
// replaces the callback.
void InstallTerminationHandler(std::function<void()> onSignal);
