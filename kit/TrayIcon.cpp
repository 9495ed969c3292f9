#include "kit/TrayIcon.h"
#include "kit/DesktopNotifier.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <cstdlib>
#include <xcb/xcb.h>

namespace {

constexpr int AnimateIntervalMs = 300;
constexpr int BalloonTimeoutMs = 10000;
constexpr int HostCheckMs = 1000;
// Time for a tray that has just come to take the icon in before a waiting balloon is shown
// beside it.
constexpr int WaitingBalloonDelayMs = 700;
// A tooltip holds at most this many UTF-16 units, as the notification area keeps it.
constexpr qsizetype HintLimit = 127;

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString NotificationService = QStringLiteral("org.freedesktop.Notifications");

// The X screen the display names (":0.1" is screen 1): the tray selection is per screen.
int ScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    return dot < 0 ? 0 : display.mid(dot + 1).toInt();
}

} // namespace

TTrayIcon::TTrayIcon(QObject *parent)
    : QObject(parent)
    , FHostTimer(new QTimer(this))
    , FWaitingTimer(new QTimer(this))
    , FTimer(new QTimer(this))
    , FBalloonTimer(new QTimer(this))
    , FNotifier(new TDesktopNotifier(this))
{
    FTimer->setObjectName(QStringLiteral("AnimationTimer"));
    FTimer->setInterval(AnimateIntervalMs);
    connect(FTimer, &QTimer::timeout, this, &TTrayIcon::StepAnimation);
    // How long a balloon really stays is the system's decision; after the time we asked for we
    // no longer count it as on display.
    FBalloonTimer->setObjectName(QStringLiteral("BalloonTimer"));
    FBalloonTimer->setSingleShot(true);
    FBalloonTimer->setInterval(BalloonTimeoutMs);
    connect(FBalloonTimer, &QTimer::timeout, this, [this] { FBalloonOnDisplay = false; });

    // The notification's default action is the click on it; closed without it, it is only gone.
    connect(FNotifier, &TDesktopNotifier::Clicked, this, [this] {
        BalloonGone();
        emit BalloonClick();
    });
    connect(FNotifier, &TDesktopNotifier::Closed, this, &TTrayIcon::BalloonGone);

    FWaitingTimer->setObjectName(QStringLiteral("WaitingBalloonTimer"));
    FWaitingTimer->setSingleShot(true);
    FWaitingTimer->setInterval(WaitingBalloonDelayMs);
    connect(FWaitingTimer, &QTimer::timeout, this, &TTrayIcon::ShowWaitingBalloon);

    WatchSessionBus();
    FHostTimer->setObjectName(QStringLiteral("TrayHostTimer"));
    FHostTimer->setInterval(HostCheckMs);
    connect(FHostTimer, &QTimer::timeout, this, &TTrayIcon::CheckHost);
    FHostTimer->start();
    MakeIcon();
    FHostSeen = HostAvailable();
}

TTrayIcon::~TTrayIcon()
{
    // The icon must leave the tray with us, not linger until the process ends.
    if (FTray != nullptr)
        FTray->hide();
}

void TTrayIcon::WatchSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The watcher comes with a panel and goes with it; its host registers after it.
    auto *watcher = new QDBusServiceWatcher(WatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (newOwner.isEmpty())
                    SetStatusNotifierHost(false);
                else
                    ReadStatusNotifierHost();
            });
    bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(ReadStatusNotifierHost()));
    bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostUnregistered"), this,
                SLOT(ReadStatusNotifierHost()));
    // A notification server that starts later can show a balloon that is waiting.
    auto *server = new QDBusServiceWatcher(NotificationService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(server, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        if (BalloonWaiting())
            FWaitingTimer->start();
    });

    // The first answer at once: Qt asks the same when its first icon is made.
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("Get"))
            << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered"),
        QDBus::Block, 2000);
    FStatusNotifierHost = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                          reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

void TTrayIcon::ReadStatusNotifierHost()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage get = QDBusMessage::createMethodCall(WatcherService, WatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Asked without waiting: a watcher that hangs must not freeze the window.
    auto *call = new QDBusPendingCallWatcher(bus.asyncCall(get, 2000), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<QDBusVariant> reply = *done;
        done->deleteLater();
        SetStatusNotifierHost(!reply.isError() && reply.value().variant().toBool());
    });
}

void TTrayIcon::SetStatusNotifierHost(bool host)
{
    FStatusNotifierHost = host;
    CheckHost();
}

bool TTrayIcon::XEmbedTrayOwned() const
{
    auto *x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr)
        return false;
    xcb_connection_t *connection = x11->connection();
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(ScreenNumber());
    // Only if the name exists: no tray ever ran on this display otherwise.
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    if (atom == nullptr)
        return false;
    const xcb_atom_t selection = atom->atom;
    std::free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

void TTrayIcon::MakeIcon()
{
    // Qt chooses its tray once, when its first icon is made, and keeps that choice: a
    // StatusNotifier tray if a host is registered then, else (on X11 only) an XEmbed tray. So
    // on a desktop the icon is made only once one of them is there; made earlier, a
    // StatusNotifier host that comes later would never get it. Elsewhere (the offscreen
    // platform) there is no choice to wait for.
    if (FTray != nullptr)
        return;
    const QString platform = QGuiApplication::platformName();
    const bool desktop = platform == QStringLiteral("xcb") || platform.startsWith(QStringLiteral("wayland"));
    const bool statusNotifier = FStatusNotifierHost;
    if (desktop) {
        if (!statusNotifier && !XEmbedTrayOwned())
            return;
        FIconKind = statusNotifier ? TKind::StatusNotifier : TKind::XEmbed;
    }
    FTray = new QSystemTrayIcon(this);
    connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click arrives as a press (Trigger) and then DoubleClick instead of a second
        // press: dropping DoubleClick counts it as one click.
        if (reason == QSystemTrayIcon::Trigger)
            ReportIconPress();
    });
    connect(FTray, &QSystemTrayIcon::messageClicked, this, &TTrayIcon::ReportBalloonClick);
    FTray->setIcon(FIcons.isEmpty() ? QIcon() : FIcons.at(FIconIndex));
    FTray->setToolTip(FHint);
    FTray->setContextMenu(FMenu);
    FTray->setVisible(FVisible);
    // Where Qt has no StatusNotifier tray (a platform theme without one), its own answer holds.
    if (FIconKind == TKind::StatusNotifier && !QSystemTrayIcon::isSystemTrayAvailable())
        FIconKind = TKind::None;
}

void TTrayIcon::CheckHost()
{
    MakeIcon();
    const bool host = HostAvailable();
    if (host == FHostSeen)
        return;
    FHostSeen = host;
    if (host && BalloonWaiting())
        FWaitingTimer->start();
    emit HostChanged(host);
}

void TTrayIcon::ShowWaitingBalloon()
{
    if (!BalloonWaiting())
        return;
    const QString title = FWaitingTitle;
    const QString text = FWaitingText;
    ShowBalloon(title, text);
}

void TTrayIcon::SetIcons(const QList<QIcon> &icons)
{
    FIcons = icons;
    FIconIndex = 0;
    if (FTray != nullptr)
        FTray->setIcon(FIcons.isEmpty() ? QIcon() : FIcons.first());
}

void TTrayIcon::SetHint(const QString &hint)
{
    QString cut = hint.left(HintLimit);
    // Never leave half of a surrogate pair at the end.
    if (cut.size() == HintLimit && cut.back().isHighSurrogate())
        cut.chop(1);
    FHint = cut;
    if (FTray != nullptr)
        FTray->setToolTip(cut);
}

QString TTrayIcon::Hint() const
{
    return FHint;
}

void TTrayIcon::SetPopupMenu(QMenu *menu)
{
    FMenu = menu;
    if (FTray != nullptr)
        FTray->setContextMenu(menu);
}

void TTrayIcon::SetVisible(bool visible)
{
    FVisible = visible;
    if (FTray != nullptr)
        FTray->setVisible(visible);
}

bool TTrayIcon::Visible() const
{
    return FVisible;
}

bool TTrayIcon::HostAvailable() const
{
    if (HostProbe)
        return HostProbe();
    if (FTray == nullptr)
        return false;
    // Qt registers its icon again with a watcher that comes back, and docks it again in an
    // XEmbed tray that comes back.
    if (FIconKind == TKind::StatusNotifier)
        return FStatusNotifierHost;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TTrayIcon::TKind TTrayIcon::Kind() const
{
    if (!HostAvailable())
        return TKind::None;
    if (FIconKind != TKind::None)
        return FIconKind;
    // Qt's own choice (or a test's stand-in host): a StatusNotifier tray where the bus has a
    // watcher with a host.
    return FStatusNotifierHost ? TKind::StatusNotifier : TKind::XEmbed;
}

QRect TTrayIcon::IconGeometry() const
{
    if (IconGeometryProbe)
        return IconGeometryProbe();
    return FTray != nullptr ? FTray->geometry() : QRect();
}

void TTrayIcon::SetAnimated(bool on)
{
    FAnimated = on;
    if (on)
        FTimer->start();
    else
        FTimer->stop();
}

void TTrayIcon::StepAnimation()
{
    if (FIcons.isEmpty())
        return;
    FIconIndex = (FIconIndex + 1) % FIcons.size();
    if (FTray != nullptr)
        FTray->setIcon(FIcons.at(FIconIndex));
}

void TTrayIcon::ShowBalloon(const QString &title, const QString &text)
{
    if (text.isEmpty()) {
        ClearBalloon();
        return;
    }
    FLastBalloonTitle = title;
    FLastBalloonHint = text;
    if (BalloonThroughNotifier()) {
        FNotifier->Show(title, text, FBalloonActionLabel);
    } else if (Kind() == TKind::XEmbed) {
        // Qt's icon is missing here only on a desktop under a test's stand-in host, where Qt
        // would show nothing either.
        if (FTray != nullptr)
            FTray->showMessage(title, text, QSystemTrayIcon::NoIcon, BalloonTimeoutMs);
    } else {
        // Nothing can show it now; a tray host or a notification server that comes will.
        FWaitingTitle = title;
        FWaitingText = text;
        BalloonGone();
        return;
    }
    FWaitingTitle.clear();
    FWaitingText.clear();
    FBalloonOnDisplay = true;
    FBalloonTimer->start();
}

void TTrayIcon::ClearBalloon()
{
    FLastBalloonTitle.clear();
    FLastBalloonHint.clear();
    FWaitingTitle.clear();
    FWaitingText.clear();
    FNotifier->Withdraw();
    // On an XEmbed tray Qt's own balloon goes away when asked to show nothing; on a
    // StatusNotifier tray Qt would send that empty balloon as a notification of its own.
    if (FTray != nullptr && FIconKind != TKind::StatusNotifier && Kind() != TKind::StatusNotifier)
        FTray->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, BalloonTimeoutMs);
    BalloonGone();
}

bool TTrayIcon::NotificationOnDisplay() const
{
    return FNotifier->OnDisplay();
}

bool TTrayIcon::BalloonThroughNotifier() const
{
    // Qt's balloon on a StatusNotifier tray carries no action, so a click on it never comes
    // back; without a tray there is no balloon at all. Only an XEmbed tray keeps Qt's.
    return Kind() != TKind::XEmbed && TDesktopNotifier::ServerAvailable();
}

void TTrayIcon::BalloonGone()
{
    FBalloonOnDisplay = false;
    FBalloonTimer->stop();
}

void TTrayIcon::ReportIconPress()
{
    emit Click();
}

void TTrayIcon::ReportBalloonClick()
{
    // Qt's XEmbed icon reports every press on the icon while its balloon shows as a click on
    // the balloon too, and takes the balloon away; the press itself follows as the icon's
    // report. Only a press on the balloon is a balloon click: one on the icon is a plain click
    // (or the menu), and the alert stays as it was. Where the press was tells them apart: the
    // pointer is still there while Qt reports it.
    // On a StatusNotifier tray Qt reports the action of any notification on the bus, anyone's,
    // as a click on its balloon; ours there is the notifier's, which reports its own click.
    if (Kind() == TKind::StatusNotifier)
        return;
    FBalloonOnDisplay = false;
    FBalloonTimer->stop();
    if (IconGeometry().contains(QCursor::pos()))
        return;
    emit BalloonClick();
}
