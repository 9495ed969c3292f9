#pragma once
// The tray icon: three frames stepped every 300 ms while animating, a balloon, a menu, and
// click reports that count a double click once. Its state is readable, so that tests need no
// tray host. A tray host that starts after us, or goes away and comes back, is followed: the
// session bus tells of a StatusNotifier host, the X display of an XEmbed tray.
#include <QIcon>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>

class QMenu;
class TDesktopNotifier;
class QSystemTrayIcon;
class QTimer;

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TTrayIcon(QObject *parent = nullptr);
    ~TTrayIcon() override;

    void SetIcons(const QList<QIcon> &icons);   // the frames; the first one is shown
    void SetHint(const QString &hint);          // tooltip, at most 127 characters
    QString Hint() const;
    void SetPopupMenu(QMenu *menu);
    void SetVisible(bool visible);
    bool Visible() const;
    // Whether a tray host is there to show the icon. Asks the system unless HostProbe says
    // otherwise (tests stand in for a tray host with it; the offscreen platform has none).
    bool HostAvailable() const;
    // Which tray holds the icon now.
    enum class TKind { XEmbed, StatusNotifier, None };
    TKind Kind() const;
    std::function<bool()> HostProbe;
    // Looks again whether a tray host is there (done every second and whenever the session bus
    // tells of a StatusNotifier host); HostChanged reports a change.
    void CheckHost();
    // Whether the session bus has a StatusNotifier watcher that reports a host, as last heard.
    bool StatusNotifierHost() const { return FStatusNotifierHost; }
    // Whether Qt's icon exists yet: it is made once a tray host is there, because Qt chooses
    // between a StatusNotifier and an XEmbed tray only once, when the first icon is made.
    bool IconMade() const { return FTray != nullptr; }
    // The icon's place on the screen, where the tray shows it (empty where it cannot tell). Asks
    // the tray unless IconGeometryProbe says otherwise (tests stand in for the icon's window).
    QRect IconGeometry() const;
    std::function<QRect()> IconGeometryProbe;

    void SetAnimated(bool on);                  // off keeps the frame on display
    bool Animated() const { return FAnimated; }
    int IconIndex() const { return FIconIndex; }

    // Shows a balloon; an empty text is the same as ClearBalloon(). On an XEmbed tray it is Qt's
    // balloon; elsewhere (a StatusNotifier tray, or none) a notification of the desktop's
    // notification server, whose click is the balloon click.
    void ShowBalloon(const QString &title, const QString &text);
    // The label of the notification's action, for servers that show it as a button.
    void SetBalloonActionLabel(const QString &label) { FBalloonActionLabel = label; }
    // Removes a balloon on display, where the tray allows it.
    void ClearBalloon();
    bool BalloonOnDisplay() const { return FBalloonOnDisplay; }
    // A balloon that nothing could show when it was asked for (no tray host, no notification
    // server): it is shown as soon as a tray host or a notification server appears, unless
    // ClearBalloon comes first.
    bool BalloonWaiting() const { return !FWaitingText.isEmpty(); }
    // Whether the desktop's notification server holds a notification of ours.
    bool NotificationOnDisplay() const;
    QString LastBalloonTitle() const { return FLastBalloonTitle; }
    QString LastBalloonHint() const { return FLastBalloonHint; }

signals:
    void Click();
    void BalloonClick();
    // A tray host came (true) or went (false).
    void HostChanged(bool available);

private slots:
    void ReadStatusNotifierHost();

private:
    // What the tray host reports, turned into one Click or BalloonClick per click of the user.
    void ReportIconPress();
    void ReportBalloonClick();
    void StepAnimation();
    // Whether the balloon goes to the desktop's notification server rather than to Qt.
    bool BalloonThroughNotifier() const;
    void BalloonGone();
    // The session bus's StatusNotifier watcher and its host, the notification server.
    void WatchSessionBus();
    void SetStatusNotifierHost(bool host);
    // Makes Qt's icon once a tray host is there (see IconMade).
    void MakeIcon();
    bool XEmbedTrayOwned() const;
    void ShowWaitingBalloon();
    QSystemTrayIcon *FTray = nullptr;           // made by MakeIcon
    TKind FIconKind = TKind::None;              // the tray Qt chose on a desktop; None: ask Qt
    bool FStatusNotifierHost = false;
    bool FHostSeen = false;                     // HostAvailable() at the last CheckHost
    QTimer *FHostTimer = nullptr;               // 1 s: an XEmbed tray is seen only by looking
    QTimer *FWaitingTimer = nullptr;            // a tray's icon docks before its balloon shows
    QString FHint;
    QMenu *FMenu = nullptr;
    bool FVisible = false;
    QString FWaitingTitle;
    QString FWaitingText;
    QTimer *FTimer = nullptr;
    QTimer *FBalloonTimer = nullptr;    // the balloon's requested time-out
    TDesktopNotifier *FNotifier = nullptr;
    QString FBalloonActionLabel;
    QList<QIcon> FIcons;
    int FIconIndex = 0;
    bool FAnimated = false;
    bool FBalloonOnDisplay = false;
    QString FLastBalloonTitle;
    QString FLastBalloonHint;
};
