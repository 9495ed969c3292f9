#pragma once
#include <optional>

// Names the program for the desktop (the X11 window class, the Wayland application id and the
// desktop entry it belongs to) and answers the command line. When an option ends the program
// (--help, --version, an unknown option), returns its exit status, having printed and done
// nothing else: no window is opened, no file is read or written, no display is needed.
// Otherwise returns nothing and the program runs as usual; options of Qt's own (-platform,
// -style, -session ...) are left for the application object.
std::optional<int> HandleCommandLine(int argc, char **argv);
