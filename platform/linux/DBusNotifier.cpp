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
    // A server that starts later can show what nothing could show before.
    auto *server = new QDBusServiceWatcher(Service, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(server, &QDBusServiceWatcher::serviceRegistered, this, &TDesktopNotifier::ServerStarted);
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

void TDBusNotifier::Show(const QString &summary, const QString &body, const QString &actionLabel)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    const QString desktopName = QGuiApplication::desktopFileName();
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(UrgencyNormal));
    if (!desktopName.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), desktopName);
    const QString icon = desktopName;

    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << FId << icon << summary << body
         << QStringList{DefaultAction, actionLabel} << hints << qint32(-1);
    FOnDisplay = true;
    FWithdrawWhenSent = false;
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
    if (FId == 0) {
        // The server has not told us the id yet: withdraw it as soon as it does.
        FOnDisplay = true;
        FWithdrawWhenSent = true;
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.asyncCall(CloseCall(FId));
    FId = 0;
    // A reply still awaited (a replacement of this one) carries the id just closed.
    ++FSerial;
}

void TDBusNotifier::OnActionInvoked(uint id, const QString &action)
{
    if (id == 0 || id != FId || action != DefaultAction)
        return;
    FOnDisplay = false;
    FId = 0;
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
