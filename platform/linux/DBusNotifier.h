#pragma once
// The desktop's notification server on the session bus (org.freedesktop.Notifications), with
// the action "default", urgency normal, no expiry (and resident where the server keeps
// notifications), and the application's desktop file name as the icon and the desktop-entry
// hint, its icon file as the image.
#include "platform/DesktopNotifier.h"

#include <QStringList>

class TDBusNotifier : public TDesktopNotifier {
    Q_OBJECT
public:
    explicit TDBusNotifier(QObject *parent = nullptr);
    ~TDBusNotifier() override;

    bool ServerAvailable() const override;
    QString ServerName() const override;
    void SetIconFile(const QString &path) override { FIconFile = path; }
    void Show(const QString &summary, const QString &body, const QString &actionLabel) override;
    void Withdraw() override;
    bool OnDisplay() const override { return FOnDisplay; }

private slots:
    void OnActionInvoked(uint id, const QString &action);
    void OnNotificationClosed(uint id, uint reason);

private:
    // Asks the server what it can do, without waiting; a notification asked for meanwhile is
    // sent with the answer.
    void AskCapabilities();
    void Send();
    void Close(uint id);

    uint FId = 0;                   // the server's id of ours; 0 while the reply is awaited
    bool FOnDisplay = false;
    bool FWithdrawWhenSent = false; // withdrawn before the server told us its id
    quint64 FSerial = 0;            // which Show the awaited reply belongs to
    QString FIconFile;
    // What the running server said it can do; asked again when another server takes the name.
    QStringList FCapabilities;
    bool FCapabilitiesAsked = false;
    bool FCapabilitiesKnown = false;
    quint64 FCapabilitiesSerial = 0;
    // The notification waiting for the capabilities.
    bool FSendWhenKnown = false;
    QString FSummary;
    QString FBody;
    QString FActionLabel;
};
