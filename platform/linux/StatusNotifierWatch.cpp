#include "platform/linux/StatusNotifierWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QStringList>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");
// A watcher that does not answer within this time counts as one without a host.
constexpr int AnswerTimeoutMs = 2000;

} // namespace

TStatusNotifierWatch::TStatusNotifierWatch(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        FKnown = true;
        FNamesKnown = true;
        return;
    }
    auto *watcher = new QDBusServiceWatcher(WatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // A new watcher: whether it hosts itself is learnt anew.
                FHostNameSeen = !FHostNames.isEmpty();
                if (newOwner.isEmpty())
                    Set(false);
                else
                    Read();
            });
    bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(Read()));
    bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostUnregistered"), this,
                SLOT(Read()));
    // The hosts' names come and go with their programs: the bus tells every client.
    bus.connect(BusService, BusPath, BusService, QStringLiteral("NameOwnerChanged"), this,
                SLOT(NameOwnerChanged(QString, QString, QString)));
    const QDBusMessage list = QDBusMessage::createMethodCall(BusService, BusPath, BusService, QStringLiteral("ListNames"));
    auto *names = new QDBusPendingCallWatcher(bus.asyncCall(list, AnswerTimeoutMs), this);
    connect(names, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<QStringList> reply = *done;
        const bool wasKnown = Known();
        const bool hadHost = Host();
        if (!reply.isError())
            for (const QString &name : reply.value())
                if (HostName(name))
                    FHostNames.insert(name);
        if (!FHostNames.isEmpty())
            FHostNameSeen = true;
        FNamesKnown = true;
        Report(wasKnown, hadHost);
    });
    // The first answer comes like every later one: a watcher that hangs must not hold up the
    // program's start.
    Read();
}

bool TStatusNotifierWatch::HostName(const QString &name)
{
    return name.startsWith(QStringLiteral("org.kde.StatusNotifierHost-")) ||
           name.startsWith(QStringLiteral("org.freedesktop.StatusNotifierHost-"));
}

bool TStatusNotifierWatch::Host() const
{
    return FWatcherHost && (!FHostNameSeen || !FHostNames.isEmpty());
}

void TStatusNotifierWatch::NameOwnerChanged(const QString &name, const QString &, const QString &newOwner)
{
    if (!HostName(name))
        return;
    const bool wasKnown = Known();
    const bool hadHost = Host();
    if (newOwner.isEmpty()) {
        FHostNames.remove(name);
    } else {
        FHostNames.insert(name);
        FHostNameSeen = true;
    }
    Report(wasKnown, hadHost);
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

void TStatusNotifierWatch::HostSeen()
{
    // The answer awaited tells of the time before the click; later news (the host leaving,
    // the watcher going) comes as a signal and is asked about anew.
    ++FSerial;
    Set(true);
}

void TStatusNotifierWatch::Set(bool host)
{
    // A watcher that went answers no question still on its way.
    if (!host)
        ++FSerial;
    const bool wasKnown = Known();
    const bool hadHost = Host();
    FKnown = true;
    FWatcherHost = host;
    Report(wasKnown, hadHost);
}

void TStatusNotifierWatch::Report(bool wasKnown, bool hadHost)
{
    if (!Known())
        return;
    if (!wasKnown || Host() != hadHost)
        emit Changed();
}
