#pragma once
// Whether an XEmbed system tray runs on the X display, as the tray protocol lets a client
// follow it: a tray that starts takes the screen's selection _NET_SYSTEM_TRAY_S<n> and says so
// to every client with a MANAGER message on the root window; a tray that ends destroys the
// selection's owner window, whose destruction the client has asked to hear of. Outside X11
// (Wayland, the offscreen platform) there is no such tray.
#include <QAbstractNativeEventFilter>
#include <QObject>

class TXEmbedTrayWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit TXEmbedTrayWatch(QObject *parent = nullptr);
    ~TXEmbedTrayWatch() override;

    // Whether the first look is done (at once outside X11).
    bool Known() const { return FKnown; }
    bool Owned() const { return FOwner != 0; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void Changed();

private:
    // The first look, on the first turn of the event loop: the atoms' names were sent to the
    // X server by the constructor, their answers are read here.
    void Start();
    // Follows the window that owns the selection now, starting from `candidate` (a MANAGER
    // message's, or 0 to ask).
    void Follow(quint32 candidate);
    quint32 SelectionOwner() const;
    void *FConnection = nullptr;    // Qt's xcb connection
    unsigned FSelectionRequest = 0; // the atoms' requests, answered in Start
    unsigned FManagerRequest = 0;
    quint32 FSelection = 0;         // _NET_SYSTEM_TRAY_S<screen>
    quint32 FManager = 0;           // MANAGER
    quint32 FOwner = 0;             // the tray's window; 0: none
    bool FKnown = false;
};
