#pragma once
// One notification at a time through the desktop's notification server, with a default action
// whose invocation comes back to us: a tray that has no balloon of its own that reports a
// click (a StatusNotifier tray), or no tray at all, still has a clickable alert where such a
// server runs.
#include <QObject>
#include <QString>

class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a notification server runs, or would be started on the first notification.
    virtual bool ServerAvailable() const = 0;
    // The running server's own name, empty when none answers at once.
    virtual QString ServerName() const = 0;

    // The program's icon as a file, sent beside its name: a server whose icon theme lacks the
    // program's icon (nothing installed it) shows the file instead of a missing image.
    virtual void SetIconFile(const QString &path) = 0;
    // Sends the notification, replacing ours on display. It stays until its action is chosen or
    // it is withdrawn: an administrator away from the desk must still find it. The action's
    // label is what servers that show actions as buttons put on the button.
    virtual void Show(const QString &summary, const QString &body, const QString &actionLabel) = 0;
    // Takes ours away, if one is on display.
    virtual void Withdraw() = 0;
    virtual bool OnDisplay() const = 0;

signals:
    // The user chose the notification's default action (a click on it, or its button). The
    // notification is taken away then, also from a server that would leave it on screen.
    void Clicked();
    // The server took it away without the action (closed by the user, expired).
    void Closed();
    // A notification server has come: what nothing could show before can be shown now.
    void ServerStarted();
};

// The system's own notifier (chosen when the program is linked). A notification still on
// display when it is destroyed goes with it: it would speak of a program that has ended.
TDesktopNotifier *NewDesktopNotifier(QObject *parent);
