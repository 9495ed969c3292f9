/*
 * Reads one property of the StatusNotifierWatcher object through the standard D-Bus Properties.Get
 * call, blocking for at most two seconds.
 */
#include "tests/support/WatcherProperty.h"

#include <QDBusMessage>
#include <QDBusVariant>

QVariant ReadWatcherProperty(const QDBusConnection &bus, const QString &name)
{
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusMessage get = QDBusMessage::createMethodCall(watcher, QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcher << name;
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    // Properties.Get answers with the value boxed in a D-Bus variant, so it is unwrapped once to
    // reach the value itself.
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}
