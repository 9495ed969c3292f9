#include "platform/linux/XEmbedTrayWatch.h"

#include <QGuiApplication>

#include <cstdlib>
#include <xcb/xcb.h>

namespace {

// The X screen the display names (":0.1" is screen 1): the tray selection is per screen.
int ScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    return dot < 0 ? 0 : display.mid(dot + 1).toInt();
}

unsigned InternAtom(xcb_connection_t *connection, const QByteArray &name)
{
    return xcb_intern_atom(connection, 0, quint16(name.size()), name.constData()).sequence;
}

xcb_atom_t AtomReply(xcb_connection_t *connection, unsigned request)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, xcb_intern_atom_cookie_t{request}, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

TXEmbedTrayWatch::TXEmbedTrayWatch(QObject *parent)
    : QObject(parent)
{
    auto *x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) {
        FKnown = true;
        return;
    }
    auto *connection = x11->connection();
    FConnection = connection;
    // Only sent now; the answers are read once the event loop runs. Qt listens on the root
    // window for structure events already, which is how MANAGER messages reach it (and us).
    FSelectionRequest = InternAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(ScreenNumber()));
    FManagerRequest = InternAtom(connection, "MANAGER");
    xcb_flush(connection);
    qGuiApp->installNativeEventFilter(this);
    QMetaObject::invokeMethod(this, &TXEmbedTrayWatch::Start, Qt::QueuedConnection);
}

TXEmbedTrayWatch::~TXEmbedTrayWatch()
{
    if (FConnection != nullptr && qGuiApp != nullptr)
        qGuiApp->removeNativeEventFilter(this);
}

void TXEmbedTrayWatch::Start()
{
    auto *connection = static_cast<xcb_connection_t *>(FConnection);
    FSelection = AtomReply(connection, FSelectionRequest);
    FManager = AtomReply(connection, FManagerRequest);
    Follow(0);
}

quint32 TXEmbedTrayWatch::SelectionOwner() const
{
    auto *connection = static_cast<xcb_connection_t *>(FConnection);
    if (FSelection == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, FSelection), nullptr);
    const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return owner;
}

void TXEmbedTrayWatch::Follow(quint32 candidate)
{
    auto *connection = static_cast<xcb_connection_t *>(FConnection);
    xcb_window_t owner = candidate != XCB_WINDOW_NONE ? candidate : SelectionOwner();
    // The owner is asked again after its destruction has been asked for: a tray that ended in
    // between would otherwise never be heard of. A few rounds settle any race of trays.
    for (int round = 0; round < 4; ++round) {
        if (owner != XCB_WINDOW_NONE) {
            const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            // A window already gone answers with an error, taken here rather than logged by Qt.
            std::free(xcb_request_check(connection, xcb_change_window_attributes_checked(connection, owner, XCB_CW_EVENT_MASK, &mask)));
        }
        const xcb_window_t now = SelectionOwner();
        if (now == owner)
            break;
        owner = now;
    }
    const bool changed = !FKnown || (owner != XCB_WINDOW_NONE) != (FOwner != XCB_WINDOW_NONE);
    FKnown = true;
    FOwner = owner;
    if (changed)
        emit Changed();
}

bool TXEmbedTrayWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t" || FSelection == XCB_ATOM_NONE)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // Followed after Qt's own handling of the event, not inside it: following asks the X
    // server, and what hears of the change may make the tray icon.
    switch (event->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        const auto *manager = static_cast<const xcb_client_message_event_t *>(message);
        if (manager->type == FManager && manager->format == 32 && manager->data.data32[1] == FSelection) {
            const quint32 owner = manager->data.data32[2];
            QMetaObject::invokeMethod(this, [this, owner] { Follow(owner); }, Qt::QueuedConnection);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroyed = static_cast<const xcb_destroy_notify_event_t *>(message);
        if (FOwner != XCB_WINDOW_NONE && destroyed->window == FOwner)
            QMetaObject::invokeMethod(this, [this] { Follow(XCB_WINDOW_NONE); }, Qt::QueuedConnection);
        break;
    }
    default:
        break;
    }
    return false;
}
