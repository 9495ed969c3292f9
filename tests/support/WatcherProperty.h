#pragma once
// A property of the StatusNotifier watcher on the bus, as a panel's tray reads it.
#include <QDBusConnection>
#include <QString>
#include <QVariant>

// Invalid when no watcher answers within two seconds.
QVariant ReadWatcherProperty(const QDBusConnection &bus, const QString &name);
