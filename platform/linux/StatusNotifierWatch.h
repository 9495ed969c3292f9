#pragma once
// Whether the session bus has a StatusNotifier watcher with a registered host, as last heard.
// The watcher comes with a panel and goes with it, and its host registers after it: the bus
// tells of both, so nothing is asked again and again.
#include <QObject>

class TStatusNotifierWatch : public QObject {
    Q_OBJECT
public:
    explicit TStatusNotifierWatch(QObject *parent = nullptr);

    // Whether the first answer is in (at once without a session bus).
    bool Known() const { return FKnown; }
    bool Host() const { return FHost; }

signals:
    void Changed();

private slots:
    // Asks the watcher whether a host is registered, without waiting for the answer.
    void Read();

private:
    void Set(bool host);
    bool FKnown = false;
    bool FHost = false;
    quint64 FSerial = 0;    // which Read the awaited answer belongs to
};
