// Windows shows and iconifies a window when asked, with no window manager of its own that may
// drop a request made too early: a state request waits for nothing. Attention is the taskbar
// button's flash, asked of the system directly and stopped first, so that every request starts
// the flash over, as on X11.
#include "platform/WindowManaged.h"

#include <algorithm>

#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <windows.h>

void WhenWindowManaged(QWindow *window, QObject *context, std::function<void(bool)> taken, bool iconicOnly,
                       int timeoutMs)
{
    Q_UNUSED(iconicOnly);
    Q_UNUSED(timeoutMs);
    const QPointer<QWindow> shown(window);
    QTimer::singleShot(0, context, [taken = std::move(taken), shown] {
        // Where the window is gone or never had a handle, tell it iconified: the caller then asks
        // for attention, which does no harm to a window that is not there.
        taken(shown == nullptr || !shown->handle() || (shown->windowStates() & Qt::WindowMinimized) != 0);
    });
}

void RequestAttention(QWindow *window, int msec)
{
    if (window == nullptr)
        return;
    const auto hwnd = reinterpret_cast<HWND>(window->winId());
    FLASHWINFO stop{};
    stop.cbSize = sizeof stop;
    stop.hwnd = hwnd;
    stop.dwFlags = FLASHW_STOP;
    FlashWindowEx(&stop);
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = hwnd;
    // Until the window comes to the front, or for about the time asked (the system's cursor
    // blink rate paces the flash; half a second is its usual value).
    if (msec > 0) {
        flash.dwFlags = FLASHW_TRAY;
        flash.uCount = UINT(std::max(1, msec / 500));
    } else {
        flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    }
    FlashWindowEx(&flash);
}
