#pragma once
// The desktop's notification server on the session bus (org.freedesktop.Notifications), with
// the action "default", urgency normal, and the application's desktop file name as the icon
// and the desktop-entry hint.
#include "platform/DesktopNotifier.h"

class TDBusNotifier : public TDesktopNotifier {
    Q_OBJECT
public:
    explicit TDBusNotifier(QObject *parent = nullptr);
    ~TDBusNotifier() override;

    bool ServerAvailable() const override;
    QString ServerName() const override;
    void Show(const QString &summary, const QString &body, const QString &actionLabel) override;
    void Withdraw() override;
    bool OnDisplay() const override { return FOnDisplay; }

private slots:
    void OnActionInvoked(uint id, const QString &action);
    void OnNotificationClosed(uint id, uint reason);

private:
    uint FId = 0;                   // the server's id of ours; 0 while the reply is awaited
    bool FOnDisplay = false;
    bool FWithdrawWhenSent = false; // withdrawn before the server told us its id
    quint64 FSerial = 0;            // which Show the awaited reply belongs to
};
