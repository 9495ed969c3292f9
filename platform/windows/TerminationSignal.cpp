// A console window's Ctrl+C, Ctrl+Break and close end the program the normal way. The end of a
// session comes through Qt's own session messages (WM_QUERYENDSESSION, WM_ENDSESSION).
#include "platform/TerminationSignal.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <windows.h>

namespace {

std::function<void()> &Callback()
{
    static std::function<void()> callback;
    return callback;
}

// Runs on a thread of the system's: the callback is handed to the event loop.
BOOL WINAPI OnControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [] {
                if (Callback())
                    Callback()();
            }, Qt::QueuedConnection);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

void InstallTerminationHandler(std::function<void()> onSignal)
{
    const bool first = !Callback();
    Callback() = std::move(onSignal);
    if (first)
        SetConsoleCtrlHandler(OnControl, TRUE);
}
