#include "platform/linux/DBusNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QGuiApplication>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");
// Urgency "normal": a low one lands only in the message list of some desktops, never as a banner.
constexpr uchar UrgencyNormal = 1;
// How long the end of the program waits for the server to take ours away.
constexpr int WithdrawAtEndTimeoutMs = 1000;
// A server that does not say what it can do within this time is asked for a plain notification.
constexpr int CapabilitiesTimeoutMs = 2000;
// No expiry: the server keeps it until the action or the withdrawal (Plasma and xfce4-notifyd
// drop a notification with the server's own expiry after a few seconds).
constexpr qint32 NeverExpires = 0;

QDBusMessage CloseCall(uint id)
{
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("CloseNotification"));
    call << id;
    return call;
}

} // namespace

TDesktopNotifier *NewDesktopNotifier(QObject *parent)
{
    return new TDBusNotifier(parent);
}

TDBusNotifier::TDBusNotifier(QObject *parent)
    : TDesktopNotifier(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // A server that starts later can show what nothing could show before; another server that
    // takes the name may keep notifications differently.
    auto *server = new QDBusServiceWatcher(Service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(server, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                FCapabilitiesKnown = false;
                FCapabilities.clear();
                ++FCapabilitiesSerial;
                FCapabilitiesAsked = false;
                // A notification that waited for the old server's answer asks the new one.
                if (FSendWhenKnown)
                    AskCapabilities();
                if (!newOwner.isEmpty())
                    emit ServerStarted();
            });
    // Every client of the server hears these; the id tells ours.
    bus.connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                SLOT(OnActionInvoked(uint, QString)));
    bus.connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(OnNotificationClosed(uint, uint)));
}

TDBusNotifier::~TDBusNotifier()
{
    if (!FOnDisplay || FId == 0)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.asyncCall(CloseCall(FId), WithdrawAtEndTimeoutMs).waitForFinished();
}

bool TDBusNotifier::ServerAvailable() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    if (bus.interface()->isServiceRegistered(Service))
        return true;
    // Most servers are started by the bus on the first call.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(Service);
}

QString TDBusNotifier::ServerName() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QString();
    QDBusInterface server(Service, QStringLiteral("/org/freedesktop/Notifications"), Service, bus);
    // A server that does not answer at once is as good as none for the administrator's check.
    server.setTimeout(1000);
    const QDBusMessage reply = server.call(QStringLiteral("GetServerInformation"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QString();
    return reply.arguments().constFirst().toString();
}

void TDBusNotifier::AskCapabilities()
{
    if (FCapabilitiesAsked)
        return;
    FCapabilitiesAsked = true;
    const quint64 serial = ++FCapabilitiesSerial;
    const QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, CapabilitiesTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, serial](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<QStringList> reply = *done;
        if (serial != FCapabilitiesSerial)
            return;
        FCapabilities = reply.isError() ? QStringList() : reply.value();
        FCapabilitiesKnown = true;
        if (FSendWhenKnown) {
            FSendWhenKnown = false;
            Send();
        }
    });
}

void TDBusNotifier::Show(const QString &summary, const QString &body, const QString &actionLabel)
{
    if (!QDBusConnection::sessionBus().isConnected())
        return;
    FSummary = summary;
    FBody = body;
    FActionLabel = actionLabel;
    FOnDisplay = true;
    FWithdrawWhenSent = false;
    if (FCapabilitiesKnown) {
        Send();
        return;
    }
    // Whether it may be resident is known only from the server's answer.
    FSendWhenKnown = true;
    AskCapabilities();
}

void TDBusNotifier::Send()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString desktopName = QGuiApplication::desktopFileName();
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(UrgencyNormal));
    if (!desktopName.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), desktopName);
    if (!FIconFile.isEmpty())
        hints.insert(QStringLiteral("image-path"), FIconFile);
    // A server that keeps notifications (its own list) would otherwise drop ours from the
    // screen into that list after the action; we take it away ourselves then.
    if (FCapabilities.contains(QStringLiteral("persistence")))
        hints.insert(QStringLiteral("resident"), true);
    const QString icon = desktopName;

    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << FId << icon << FSummary << FBody
         << QStringList{DefaultAction, FActionLabel} << hints << NeverExpires;
    const quint64 serial = ++FSerial;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, serial](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<uint> reply = *done;
        if (serial != FSerial)
            return;
        if (reply.isError()) {
            FOnDisplay = false;
            return;
        }
        FId = reply.value();
        if (FWithdrawWhenSent) {
            FWithdrawWhenSent = false;
            Withdraw();
        }
    });
}

void TDBusNotifier::Withdraw()
{
    if (!FOnDisplay)
        return;
    FOnDisplay = false;
    if (FSendWhenKnown) {
        // Never sent: nothing to take away.
        FSendWhenKnown = false;
        return;
    }
    if (FId == 0) {
        // The server has not told us the id yet: withdraw it as soon as it does.
        FOnDisplay = true;
        FWithdrawWhenSent = true;
        return;
    }
    Close(FId);
    FId = 0;
    // A reply still awaited (a replacement of this one) carries the id just closed.
    ++FSerial;
}

void TDBusNotifier::Close(uint id)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.asyncCall(CloseCall(id));
}

void TDBusNotifier::OnActionInvoked(uint id, const QString &action)
{
    if (id == 0 || id != FId || action != DefaultAction)
        return;
    FOnDisplay = false;
    FId = 0;
    // Not every server takes a notification away after its action (mako leaves it on screen,
    // even after the program has ended); where it did, the close asks for nothing.
    Close(id);
    emit Clicked();
}

void TDBusNotifier::OnNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    if (id == 0 || id != FId)
        return;
    FOnDisplay = false;
    FId = 0;
    emit Closed();
}
