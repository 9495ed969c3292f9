// The rules for showing, hiding and ending the window: close, minimise, the tray's clicks, the
// session's log-off query and "Выход". The window hides rather than closes; the program entry
// keeps the application from quitting when it does (setQuitOnLastWindowClosed(false)).
#include "console/UnitFormMain.h"

void TFormMain::InstallMinimizeHandler()
{
    // From here on a minimise of the window goes to its minimise handler; a start-up that
    // failed earlier leaves minimising as the window system does it.
    FMinimizeHandlerInstalled = true;
}
