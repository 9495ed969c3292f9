// On X11 the window manager sets the ICCCM WM_STATE property (Normal or Iconic) on a window
// once it has taken it in; Qt listens to its windows' property changes, so the change reaches
// a native event filter.
#include "platform/WindowManaged.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// The two ICCCM WM_STATE values that count; WmState turns every other value, withdrawn included,
// into 0.
constexpr quint32 WmStateNormal = 1;
constexpr quint32 WmStateIconic = 3;

// Interns the atom and waits for the server's reply, creating the atom if it does not exist yet; a
// failed request gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The window's WM_STATE: Normal, Iconic, or 0 (withdrawn, or not set).
quint32 WmState(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t wmState)
{
    // Asks for two 32-bit items of the property, with WM_STATE as both its name and its type, and
    // uses only the first item, the state; a missing property, another type or a shorter value
    // leaves 0.
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, wmState, wmState, 0, 2), nullptr);
    quint32 state = 0;
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        state = *static_cast<const quint32 *>(xcb_get_property_value(reply));
    std::free(reply);
    // For example, a stored 0 or 2 reads as 0, the same as no property at all.
    return state == WmStateNormal || state == WmStateIconic ? state : 0;
}

// With iconicOnly only Iconic counts; without it, either Normal or Iconic shows the manager has
// taken the window in.
bool Reached(quint32 state, bool iconicOnly)
{
    return iconicOnly ? state == WmStateIconic : state != 0;
}

// A one-shot wait, owned by the caller's context: if the context is destroyed first, the callback
// never runs and the destructor removes the filter.
class TManagedWait : public QObject, public QAbstractNativeEventFilter {
public:
    TManagedWait(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t wmState, bool iconicOnly,
                 QObject *context, std::function<void(bool)> taken, int timeoutMs)
        : QObject(context), FConnection(connection), FWindow(window), FWmState(wmState), FIconicOnly(iconicOnly),
          FTaken(std::move(taken))
    {
        qGuiApp->installNativeEventFilter(this);
        // When time runs out, the callback runs anyway and reports whether the window is Iconic at
        // that moment.
        QTimer::singleShot(timeoutMs, this, [this] { Done(WmState(FConnection, FWindow, FWmState) == WmStateIconic); });
    }
    ~TManagedWait() override
    {
        if (qGuiApp != nullptr)
            qGuiApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        // Every path returns false, so Qt still handles each event; once Done has run, events are
        // passed over.
        if (FDone || eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit of response_type marks events that came through SendEvent; masking it off
        // treats them the same as others.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
        // A deleted WM_STATE, which is how a window is withdrawn, does not end the wait.
        if (change->window != FWindow || change->atom != FWmState || change->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        // Read outside Qt's event handling, which must not wait for a reply of ours.
        QMetaObject::invokeMethod(this, [this] {
            const quint32 state = WmState(FConnection, FWindow, FWmState);
            // A state that is not yet enough, such as Normal while waiting for Iconic, keeps the
            // wait going.
            if (Reached(state, FIconicOnly))
                Done(state == WmStateIconic);
        }, Qt::QueuedConnection);
        return false;
    }

private:
    // FDone makes the first of the timer and the queued read win. The filter goes at once, and the
    // object is deleted on a later turn of the event loop.
    void Done(bool iconic)
    {
        if (FDone)
            return;
        FDone = true;
        qGuiApp->removeNativeEventFilter(this);
        FTaken(iconic);
        deleteLater();
    }

    xcb_connection_t *FConnection;
    xcb_window_t FWindow;
    xcb_atom_t FWmState;
    bool FIconicOnly;
    std::function<void(bool)> FTaken;
    bool FDone = false;
};

} // namespace

// taken runs at most once and always from the event loop, never inside this call; its argument
// tells whether the window ended Iconic. Without X11 or a window, it is told true.
void WhenWindowManaged(QWindow *window, QObject *context, std::function<void(bool)> taken, bool iconicOnly,
                       int timeoutMs)
{
    auto *x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr || window == nullptr) {
        QTimer::singleShot(0, context, [taken = std::move(taken)] { taken(true); });
        return;
    }
    xcb_connection_t *connection = x11->connection();
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t wmState = Atom(connection, "WM_STATE");
    // If the WM_STATE atom cannot be had, the window counts as Iconic, so the answer is true at
    // once.
    const quint32 state = wmState == XCB_ATOM_NONE ? WmStateIconic : WmState(connection, id, wmState);
    if (Reached(state, iconicOnly)) {
        QTimer::singleShot(0, context, [taken = std::move(taken), state] { taken(state == WmStateIconic); });
        return;
    }
    // The wait is not leaked: its context owns it, and it deletes itself when done.
    new TManagedWait(connection, id, wmState, iconicOnly, context, std::move(taken), timeoutMs);
}

void RequestAttention(QWindow *window, int msec)
{
    auto *x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (window == nullptr)
        return;
    // Without an X connection, Qt's own alert stands in.
    if (x11 == nullptr || x11->connection() == nullptr) {
        window->alert(msec);
        return;
    }
    xcb_connection_t *connection = x11->connection();
    const xcb_atom_t state = Atom(connection, "_NET_WM_STATE");
    const xcb_atom_t attention = Atom(connection, "_NET_WM_STATE_DEMANDS_ATTENTION");
    const auto id = xcb_window_t(window->winId());
    // Captured by value, so the timer below can still send after this call returns.
    const auto send = [connection, state, attention, id](quint32 action) {
        // The request to the window manager that EWMH defines for a mapped window: 1 adds, 0
        // removes; 1 names the sender a normal application.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = id;
        event.type = state;
        event.data.data32[0] = action;
        event.data.data32[1] = attention;
        event.data.data32[3] = 1;
        // The message goes to the first screen's root window with the substructure masks, where
        // the window manager listens for such requests.
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_send_event(connection, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(connection);
    };
    // Cleared first: a request the window manager still holds (or dropped without saying) is
    // made anew, and the taskbar starts over.
    send(0);
    send(1);
    // The timer is owned by the window, so it is dropped if the window goes first; with msec 0 or
    // less the flag stays until something else clears it.
    if (msec > 0)
        QTimer::singleShot(msec, window, [send] { send(0); });
}
