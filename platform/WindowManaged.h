#pragma once
// Whether the window manager has taken a window in. A request about a window's state sent
// while the window manager is still taking the window in (just shown, or shown iconified) may
// be dropped (mutter drops an attention request then), so such a request waits for it.
#include <QObject>
#include <functional>

class QWindow;

// Calls `taken` once the window manager has taken `window` in (shown it or iconified it), or,
// with `iconicOnly`, once it has iconified it; `taken` is told whether it is iconified. At once
// where that cannot be told (no X11 display: then told it is iconified), and at the latest
// after `timeoutMs` (a display without a window manager). Nothing is called once `context` is
// gone.
void WhenWindowManaged(QWindow *window, QObject *context, std::function<void(bool iconic)> taken,
                       bool iconicOnly = false, int timeoutMs = 5000);

// Asks the window manager for the administrator's attention to `window` (the taskbar entry
// flashes) for `msec` milliseconds, 0 until the window is activated. Made anew every time:
// Qt's own request is ignored while Qt counts an earlier one as running, even one the window
// manager dropped.
void RequestAttention(QWindow *window, int msec);
