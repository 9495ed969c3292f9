#pragma once
// The session bus of a test's programs is the test's choice: a private bus of its own that
// starts nothing on demand, or none. "None" has to be said: with no address at all, libdbus
// starts a bus for the program's display (dbus-x11's autolaunch), the machine's installed
// services are started on it on demand, and a notification daemon among them answers the
// program's balloons.

// An address where no bus listens, so that every client of it finds no session bus.
inline constexpr const char *NoSessionBus = "unix:path=/nonexistent/zeltaro-tests/no-session-bus";
