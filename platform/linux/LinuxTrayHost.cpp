// The trays of a Linux desktop: a StatusNotifier host on the session bus (KDE, XFCE, most
// panels now), an XEmbed tray on the X display (older panels, trayer), or both at once.
#include "platform/TrayHost.h"
#include "platform/linux/StatusNotifierWatch.h"
#include "platform/linux/XEmbedTrayWatch.h"

#include <QGuiApplication>

namespace {

class TLinuxTrayHost : public TTrayHost {
public:
    explicit TLinuxTrayHost(QObject *parent)
        : TTrayHost(parent)
        , FStatusNotifier(new TStatusNotifierWatch(this))
        , FXEmbed(new TXEmbedTrayWatch(this))
    {
        connect(FStatusNotifier, &TStatusNotifierWatch::Changed, this, &TLinuxTrayHost::Report);
        connect(FXEmbed, &TXEmbedTrayWatch::Changed, this, &TLinuxTrayHost::Report);
    }

    bool Known() const override { return FStatusNotifier->Known() && FXEmbed->Known(); }

    bool Offers(TTrayHostKind kind) const override
    {
        switch (kind) {
        case TTrayHostKind::StatusNotifier: return FStatusNotifier->Host();
        case TTrayHostKind::XEmbed: return FXEmbed->Owned();
        case TTrayHostKind::System:   // Windows' alone
        case TTrayHostKind::None: break;
        }
        return false;
    }

    bool IconWaitsForTray() const override
    {
        // Qt's choice on a Linux desktop: a StatusNotifier tray if a host is registered when
        // its first icon is made, else (on X11 only) an XEmbed tray, kept ever after.
        // Elsewhere (the offscreen platform) there is no choice to wait for.
        const QString platform = QGuiApplication::platformName();
        return platform == QStringLiteral("xcb") || platform.startsWith(QStringLiteral("wayland"));
    }

    void IconClicked(TTrayHostKind kind) override
    {
        // An XEmbed tray is followed through the same X events that dock the icon in it, before
        // any click can come.
        if (kind == TTrayHostKind::StatusNotifier)
            FStatusNotifier->HostSeen();
    }

private:
    void Report()
    {
        // Nothing is told before both first answers are in: an icon made on the first of them
        // might go to the wrong tray.
        if (Known())
            emit HostChanged(Kind());
    }

    TStatusNotifierWatch *FStatusNotifier;
    TXEmbedTrayWatch *FXEmbed;
};

} // namespace

TTrayHost *NewTrayHost(QObject *parent)
{
    return new TLinuxTrayHost(parent);
}
