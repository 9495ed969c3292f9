#include "tests/support/StandInDesktop.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QUuid>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QString ServerName = u"org.freedesktop.Notifications"_s;
const QString ServerPath = u"/org/freedesktop/Notifications"_s;
const QString WatcherName = u"org.kde.StatusNotifierWatcher"_s;
const QString WatcherPath = u"/StatusNotifierWatcher"_s;
} // namespace

TPrivateSessionBus::TPrivateSessionBus(bool installedServices)
{
    // The session bus's rules, without the folders of installed services unless asked: then
    // nothing installed on the machine (a notification daemon, say) is started by the bus
    // behind the test's back.
    FConfig.setFileTemplate(QDir::tempPath() + u"/zeltaro-bus-XXXXXX.conf"_s);
    if (!FConfig.open())
        throw std::runtime_error("no room for the bus configuration");
    QByteArray config = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
%SERVICEDIRS%  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    // With installedServices the placeholder becomes the standard session service folders;
    // otherwise it vanishes and the bus has no service to start on demand.
    config.replace("%SERVICEDIRS%", installedServices ? "  <standard_session_servicedirs/>\n" : "");
    FConfig.write(config);
    FConfig.flush();
    // With --fork the daemon goes on in the background; both --print options write to descriptor
    // 1, and the code reads the address line first, then the pid line.
    const QByteArray command = "dbus-daemon --config-file=" + FConfig.fileName().toLocal8Bit() +
                               " --fork --print-address=1 --print-pid=1";
    FILE *out = popen(command.constData(), "r");
    if (out == nullptr)
        throw std::runtime_error("dbus-daemon could not be run");
    char address[1024] = {};
    char pid[64] = {};
    // Both lines must arrive: a daemon that fails to start ends the pipe early, and fgets then
    // returns null.
    const bool read = fgets(address, sizeof address, out) && fgets(pid, sizeof pid, out);
    pclose(out);
    if (!read)
        throw std::runtime_error("dbus-daemon did not start");
    FAddress = QString::fromLocal8Bit(address).trimmed();
    FPid = QByteArray(pid).trimmed().toLongLong();
}

TPrivateSessionBus::~TPrivateSessionBus()
{
    if (FPid > 0)
        ::kill(pid_t(FPid), SIGTERM);
}

QList<TNotifyCall> TStandInNotificationServer::Notified() const
{
    QMutexLocker lock(&FLock);
    return FNotified;
}

QList<uint> TStandInNotificationServer::Closed() const
{
    QMutexLocker lock(&FLock);
    return FClosed;
}

void TStandInNotificationServer::Forget()
{
    QMutexLocker lock(&FLock);
    FNotified.clear();
    FClosed.clear();
}

void TStandInNotificationServer::SendAction(uint id, const QString &action) const
{
    QDBusMessage signal = QDBusMessage::createSignal(ServerPath, ServerName, u"ActionInvoked"_s);
    signal << id << action;
    // Sent on the named connection from the caller's thread, with the server's path and interface,
    // whether or not the server is on the bus at the moment.
    QDBusConnection(FConnection).send(signal);
}

void TStandInNotificationServer::SendClosed(uint id, uint reason) const
{
    QDBusMessage signal = QDBusMessage::createSignal(ServerPath, ServerName, u"NotificationClosed"_s);
    signal << id << reason;
    QDBusConnection(FConnection).send(signal);
}

uint TStandInNotificationServer::Notify(const QString &app, uint replaces, const QString &icon, const QString &summary,
                                        const QString &body, const QStringList &actions, const QVariantMap &hints,
                                        int timeout)
{
    QMutexLocker lock(&FLock);
    // Ids count up from 1. A call that replaces id 5 gets 5 back and leaves the counter as it was;
    // Forget keeps the counter, so ids stay unique across it.
    const uint id = replaces != 0 ? replaces : ++FNextId;
    FNotified.append({app, replaces, icon, summary, body, actions, hints, timeout, id});
    return id;
}

void TStandInNotificationServer::CloseNotification(uint id)
{
    {
        QMutexLocker lock(&FLock);
        FClosed.append(id);
    }
    SendClosed(id, 3);
}

QStringList TStandInNotificationServer::GetCapabilities()
{
    QMutexLocker lock(&FLock);
    return FCapabilities;
}

void TStandInNotificationServer::SetCapabilities(const QStringList &capabilities)
{
    QMutexLocker lock(&FLock);
    FCapabilities = capabilities;
}

QStringList TStandInWatcher::Items() const
{
    QMutexLocker lock(&FLock);
    return FItems;
}

void TStandInWatcher::Forget()
{
    QMutexLocker lock(&FLock);
    FItems.clear();
}

// message() names the sender only while a bus call is being answered, which is how this slot runs;
// an argument such as "/StatusNotifierItem" therefore records the caller's unique name, for
// example ":1.7".
void TStandInWatcher::RegisterStatusNotifierItem(const QString &serviceOrPath)
{
    // Some programs pass their bus name, others only an object path: the sender is the icon.
    const QString service = serviceOrPath.startsWith(u'/') || serviceOrPath.isEmpty() ? message().service() : serviceOrPath;
    {
        QMutexLocker lock(&FLock);
        FItems.append(service);
    }
    emit StatusNotifierItemRegistered(service);
}

void TStandInWatcher::RegisterStatusNotifierHost(const QString &)
{
    FHost = true;
    emit StatusNotifierHostRegistered();
}

// The connection name carries a fresh UUID, so two instances in one process never share one of
// Qt's named connections.
TStandInDesktop::TStandInDesktop(const QString &busAddress)
    : FConnection(u"stand-in-desktop-"_s + QUuid::createUuid().toString(QUuid::Id128))
    , FThread(new QThread)
{
    FThread->start();
    FServer = new TStandInNotificationServer(FConnection);
    FServer->moveToThread(FThread);
    FWatcher = new TStandInWatcher;
    FWatcher->moveToThread(FThread);
    const QDBusConnection bus = QDBusConnection::connectToBus(busAddress, FConnection);
    if (!bus.isConnected())
        throw std::runtime_error("no connection to the private bus: " + bus.lastError().message().toStdString());
}

TStandInDesktop::~TStandInDesktop()
{
    RemoveNotificationServer();
    RemoveWatcher();
    QDBusConnection::disconnectFromBus(FConnection);
    // Deleted in their own thread, as it ends.
    FServer->deleteLater();
    FWatcher->deleteLater();
    FThread->quit();
    FThread->wait();
    delete FThread;
}

// Put on the bus and taken off from their own thread: Qt gives an object exported with its
// signals a helper of its own, which must live in the object's thread.
template <class F>
static bool InThread(QObject *context, F work)
{
    bool done = false;
    // BlockingQueuedConnection keeps the caller waiting until work has run in the context's
    // thread, so capturing done and work by reference is sound; called from that thread itself, it
    // would deadlock.
    QMetaObject::invokeMethod(context, [&] { done = work(); }, Qt::BlockingQueuedConnection);
    return done;
}

bool TStandInDesktop::AddNotificationServer()
{
    return InThread(FServer, [this] {
        QDBusConnection bus(FConnection);
        // The object first, then the name: once the name is taken, its slots are already exported.
        // A failure of either gives false.
        return bus.registerObject(ServerPath, FServer, QDBusConnection::ExportAllSlots) && bus.registerService(ServerName);
    });
}

void TStandInDesktop::RemoveNotificationServer()
{
    InThread(FServer, [this] {
        QDBusConnection bus(FConnection);
        bus.unregisterService(ServerName);
        bus.unregisterObject(ServerPath);
        return true;
    });
}

bool TStandInDesktop::AddWatcher(bool withHost)
{
    // Set before the watcher is exported, so IsStatusNotifierHostRegistered is right from the
    // first query.
    FWatcher->FHost = withHost;
    return InThread(FWatcher, [this, withHost] {
        QDBusConnection bus(FConnection);
        if (!bus.registerObject(WatcherPath, FWatcher,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                    QDBusConnection::ExportAllSignals) ||
            !bus.registerService(WatcherName))
            return false;
        // The panel's host registers right after its watcher has taken the name.
        if (withHost)
            emit FWatcher->StatusNotifierHostRegistered();
        return true;
    });
}

void TStandInDesktop::RemoveWatcher()
{
    InThread(FWatcher, [this] {
        QDBusConnection bus(FConnection);
        bus.unregisterService(WatcherName);
        bus.unregisterObject(WatcherPath);
        return true;
    });
}

void TStandInDesktop::RegisterHost()
{
    InThread(FWatcher, [this] {
        FWatcher->RegisterStatusNotifierHost(QString());
        return true;
    });
}

void TStandInDesktop::UnregisterHost()
{
    InThread(FWatcher, [this] {
        FWatcher->FHost = false;
        emit FWatcher->StatusNotifierHostUnregistered();
        return true;
    });
}

void TStandInDesktop::Hold(QSemaphore &release)
{
    QMetaObject::invokeMethod(FWatcher, [&release] { release.acquire(); }, Qt::QueuedConnection);
}

bool TStandInDesktop::ActivateItem(const QString &service) const
{
    QDBusMessage activate = QDBusMessage::createMethodCall(service, u"/StatusNotifierItem"_s, u"org.kde.StatusNotifierItem"_s,
                                                           u"Activate"_s);
    activate << 10 << 10;
    const QDBusMessage reply = QDBusConnection(FConnection).call(activate, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}
