#pragma once
// The wait cursor while the window's connection waits for the server: the data module knows
// nothing of the screen, the window gives its connection the hook.
class TSqlConnection;

// From now on, each wait of `connection` for the server shows the wait cursor until it ends
// (nothing without a GUI application).
void InstallBusyCursor(TSqlConnection &connection);
