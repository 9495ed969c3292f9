#include "platform/linux/StatusNotifierWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A watcher that does not answer within this time counts as one without a host.
constexpr int AnswerTimeoutMs = 2000;

} // namespace

TStatusNotifierWatch::TStatusNotifierWatch(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        FKnown = true;
        return;
    }
    auto *watcher = new QDBusServiceWatcher(WatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (newOwner.isEmpty())
                    Set(false);
                else
                    Read();
            });
    bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(Read()));
    bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostUnregistered"), this,
                SLOT(Read()));
    // The first answer comes like every later one: a watcher that hangs must not hold up the
    // program's start.
    Read();
}

void TStatusNotifierWatch::Read()
{
    QDBusMessage get = QDBusMessage::createMethodCall(WatcherService, WatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const quint64 serial = ++FSerial;
    auto *call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, AnswerTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, serial](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<QDBusVariant> reply = *done;
        done->deleteLater();
        // An answer overtaken by a later question tells of a state already gone.
        if (serial != FSerial)
            return;
        Set(!reply.isError() && reply.value().variant().toBool());
    });
}

void TStatusNotifierWatch::Set(bool host)
{
    // A watcher that went answers no question still on its way.
    if (!host)
        ++FSerial;
    const bool changed = !FKnown || host != FHost;
    FKnown = true;
    FHost = host;
    if (changed)
        emit Changed();
}
