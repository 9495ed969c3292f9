#pragma once
// One notification at a time through the desktop's notification server
// (org.freedesktop.Notifications on the session bus), with a "default" action, so that a click
// on it comes back to us: a StatusNotifier tray, or no tray at all, has no balloon of its own
// that reports a click.
#include <QObject>
#include <QString>

class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit TDesktopNotifier(QObject *parent = nullptr);
    // A notification still on display goes with us: it would speak of a program that has ended.
    ~TDesktopNotifier() override;

    // Whether a notification server runs on the session bus, or would be started by it.
    static bool ServerAvailable();
    // The running server's own name (GetServerInformation), empty when none answers.
    static QString ServerName();

    // The icon name and the desktop entry the server shows the notification with; both default
    // to the application's desktop file name.
    void SetIconName(const QString &name) { FIconName = name; }
    void SetDesktopEntry(const QString &name) { FDesktopEntry = name; }

    // Sends the notification, replacing ours on display. The action's label is what servers
    // that show actions as buttons put on the button.
    void Show(const QString &summary, const QString &body, const QString &actionLabel);
    // Takes ours away, if one is on display.
    void Withdraw();
    bool OnDisplay() const { return FOnDisplay; }

signals:
    // The user chose the notification's default action (a click on it, or its button).
    void Clicked();
    // The server took it away without the action (closed by the user, expired).
    void Closed();

private slots:
    void OnActionInvoked(uint id, const QString &action);
    void OnNotificationClosed(uint id, uint reason);

private:
    uint FId = 0;                   // the server's id of ours; 0 while the reply is awaited
    bool FOnDisplay = false;
    bool FWithdrawWhenSent = false; // withdrawn before the server told us its id
    quint64 FSerial = 0;            // which Show the awaited reply belongs to
    QString FIconName;
    QString FDesktopEntry;
};
