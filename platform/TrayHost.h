#pragma once
// Which tray the desktop offers the program's icon, told when it changes. A desktop may offer
// two at once (a panel that is a StatusNotifier host and an XEmbed tray both): the watcher
// keeps each apart, because the icon stays in the tray it went to.
#include <QObject>

enum class TTrayHostKind {
    None,           // no tray: nothing would show an icon
    XEmbed,         // an X11 system tray that embeds the icon's window
    StatusNotifier, // a StatusNotifier host, reached through the watcher on the session bus
    System,         // the system's own notification area (Windows): always there, its balloon
                    // is the system's and reports only clicks on itself
};

class TTrayHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the first answers of the system are in: until then every tray counts as absent.
    virtual bool Known() const = 0;
    virtual bool Offers(TTrayHostKind kind) const = 0;
    // Whether a tray icon must not be made before a tray is there: where Qt chooses between
    // the trays once, when its first icon is made, an icon made too early never reaches a
    // tray that comes later.
    virtual bool IconWaitsForTray() const = 0;
    // The icon in a tray of `kind` was clicked: only a tray that holds the icon delivers its
    // clicks, so that tray is there, whatever answers still on their way will say (an icon
    // registers with a watcher that comes back before the watcher has answered our own
    // question). Reported like any other change.
    virtual void IconClicked(TTrayHostKind kind) { Q_UNUSED(kind); }
    // The tray an icon made now would go to: a StatusNotifier host before an XEmbed tray, as
    // Qt chooses.
    TTrayHostKind Kind() const
    {
        if (Offers(TTrayHostKind::System))
            return TTrayHostKind::System;
        if (Offers(TTrayHostKind::StatusNotifier))
            return TTrayHostKind::StatusNotifier;
        return Offers(TTrayHostKind::XEmbed) ? TTrayHostKind::XEmbed : TTrayHostKind::None;
    }

signals:
    // A tray came or went, or the first answers came in; `kind` is Kind() after it.
    void HostChanged(TTrayHostKind kind);
};

// The system's own watcher (chosen when the program is linked). It asks the system without
// waiting: Known() turns true, with a HostChanged, once the answers are in.
TTrayHost *NewTrayHost(QObject *parent);
