#pragma once
// Whether the session bus has a StatusNotifier watcher with a registered host, as last heard.
// The watcher comes with a panel and goes with it, and its host registers after it: the bus
// tells of both, so nothing is asked again and again.
//
// The watcher's word alone is not enough: KDE's watcher lives in kded, and with plasmashell
// gone it still says a host is registered. A host registers under a name of its own
// (org.kde.StatusNotifierHost-..., org.freedesktop.StatusNotifierHost-...): once such a name
// has been seen with the current watcher, the host counts only while one is still owned. A
// watcher that is its own host (GNOME's AppIndicator extension, several bars) registers no
// such name, and its word stands.
#include <QObject>
#include <QSet>
#include <QString>

class TStatusNotifierWatch : public QObject {
    Q_OBJECT
public:
    explicit TStatusNotifierWatch(QObject *parent = nullptr);

    // Whether the first answers are in (at once without a session bus).
    bool Known() const { return FKnown && FNamesKnown; }
    bool Host() const;
    // A host has shown itself (it delivered a click on our icon): the watcher's word counts as
    // given, and an answer still on its way, to an earlier question, is dropped.
    void HostSeen();

signals:
    void Changed();

private slots:
    // Asks the watcher whether a host is registered, without waiting for the answer.
    void Read();
    void NameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    void Set(bool host);
    void Report(bool wasKnown, bool hadHost);
    static bool HostName(const QString &name);
    bool FKnown = false;
    bool FWatcherHost = false;  // the watcher's own word
    quint64 FSerial = 0;        // which Read the awaited answer belongs to
    bool FNamesKnown = false;
    QSet<QString> FHostNames;   // the hosts' names owned on the bus now
    bool FHostNameSeen = false; // one was owned since the current watcher came
};
