#pragma once
// A private session bus and stand-ins of a desktop's session services on it: a notification
// server that records the calls and sends the signals a real one sends, and a StatusNotifier
// watcher that reports a host and records the icons registered with it. Each can be put on the
// bus and taken off again, as a panel or a notification daemon comes and goes. They answer from
// a thread of their own, so that a caller that waits for an answer (the program's end) is
// answered.
#include <QDBusContext>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QVariantMap>
#include <atomic>

class QSemaphore;
class QThread;

// dbus-daemon with the session bus's rules, stopped by its pid.
class TPrivateSessionBus {
public:
    // `installedServices`: the bus may start the services installed on the machine (a real
    // desktop's settings daemon, say); otherwise nothing is started behind the test's back.
    explicit TPrivateSessionBus(bool installedServices = false);  // throws when dbus-daemon does not start
    ~TPrivateSessionBus();
    TPrivateSessionBus(const TPrivateSessionBus &) = delete;
    TPrivateSessionBus &operator=(const TPrivateSessionBus &) = delete;
    QString Address() const { return FAddress; }

private:
    QTemporaryFile FConfig;
    QString FAddress;
    qint64 FPid = 0;
};

struct TNotifyCall {
    QString App;
    uint Replaces = 0;
    QString Icon;
    QString Summary;
    QString Body;
    QStringList Actions;
    QVariantMap Hints;
    int Timeout = 0;
    uint Id = 0;
};

class TStandInNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit TStandInNotificationServer(const QString &connection) : FConnection(connection) {}
    QList<TNotifyCall> Notified() const;
    QList<uint> Closed() const;
    void Forget();
    // What a server sends for a click on the notification (or for another button) and after it.
    void SendAction(uint id, const QString &action) const;
    void SendClosed(uint id, uint reason) const;
    // What GetCapabilities answers from now on ("actions" and "body" unless told).
    void SetCapabilities(const QStringList &capabilities);

public slots:
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout);
    void CloseNotification(uint id);
    QStringList GetCapabilities();

private:
    QString FConnection;
    mutable QMutex FLock;
    QList<TNotifyCall> FNotified;
    QList<uint> FClosed;
    uint FNextId = 0;
    QStringList FCapabilities{QStringLiteral("actions"), QStringLiteral("body")};
};

class TStandInWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ HostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ Items)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
public:
    bool HostRegistered() const { return FHost; }
    int ProtocolVersion() const { return 0; }
    // The bus names of the icons registered with this watcher, oldest first.
    QStringList Items() const;
    void Forget();

public slots:
    void RegisterStatusNotifierItem(const QString &serviceOrPath);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    friend class TStandInDesktop;
    mutable QMutex FLock;
    QStringList FItems;
    std::atomic<bool> FHost = true;
};

// The stand-ins on a connection and a thread of their own.
class TStandInDesktop {
public:
    explicit TStandInDesktop(const QString &busAddress);
    ~TStandInDesktop();
    TStandInDesktop(const TStandInDesktop &) = delete;
    TStandInDesktop &operator=(const TStandInDesktop &) = delete;

    bool AddNotificationServer();
    void RemoveNotificationServer();
    // The watcher with its host, as a panel brings them (or the watcher alone, its host to
    // come); gone, as when the panel ends.
    bool AddWatcher(bool withHost = true);
    void RemoveWatcher();
    // The panel's host registers with the watcher, or leaves it.
    void RegisterHost();
    void UnregisterHost();
    // Holds the stand-ins' thread until `release` is released: what they would answer waits.
    void Hold(QSemaphore &release);

    TStandInNotificationServer &Server() { return *FServer; }
    TStandInWatcher &Watcher() { return *FWatcher; }
    // Calls Activate on an icon registered with the watcher: a left click on it in the panel.
    bool ActivateItem(const QString &service) const;

private:
    QString FConnection;
    QThread *FThread = nullptr;
    TStandInNotificationServer *FServer = nullptr;
    TStandInWatcher *FWatcher = nullptr;
};
