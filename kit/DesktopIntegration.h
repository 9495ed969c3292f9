#pragma once
// The program on the desktop: its tray icon with the animated frames, the icon's menu, and the
// alert balloon, shown by the tray or by the desktop's notification server. It follows the
// tray host that the platform's watcher reports (one that starts after us, goes away, comes
// back) and tells the program of it. Its state is readable, so that tests need no tray host.
//
// Parts: the frames (TTrayAnimation), the tray watcher (platform TTrayHost), the notifier
// (platform TDesktopNotifier), the menu, and Qt's icon, made only once a tray is there.
#include "platform/TrayHost.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTemporaryFile;
class QTimer;
class TDesktopNotifier;
class TTrayAnimation;

class TDesktopIntegration : public QObject {
    Q_OBJECT
public:
    explicit TDesktopIntegration(QObject *parent = nullptr);
    ~TDesktopIntegration() override;

    void SetIcons(const QList<QIcon> &icons);   // the frames; the first one is shown
    void SetHint(const QString &hint);          // tooltip, at most 127 characters
    QString Hint() const;
    // The icon's menu. It has no parent: a menu that belonged to a window would be blocked
    // with it while a box or dialog modal to the window is open, and the tray's menu must stay
    // reachable then.
    QMenu *Menu() const { return FMenu.get(); }
    void SetVisible(bool visible);
    bool Visible() const;

    // Whether a tray host is there to show the icon. Asks the watcher unless HostProbe says
    // otherwise (tests stand in for a tray host with it; the offscreen platform has none).
    bool HostAvailable() const;
    // Which tray holds the icon now.
    TTrayHostKind Kind() const;
    std::function<bool()> HostProbe;
    // Looks again whether a tray host is there: done whenever the watcher reports a change,
    // and by tests after they changed HostProbe. HostChanged reports a change.
    void CheckHost();
    // Whether Qt's icon exists yet: it is made once a tray host is there, because Qt chooses
    // between a StatusNotifier and an XEmbed tray only once, when the first icon is made.
    bool IconMade() const { return FTray != nullptr; }
    // The icon's place on the screen, where the tray shows it (empty where it cannot tell). Asks
    // the tray unless IconGeometryProbe says otherwise (tests stand in for the icon's window).
    QRect IconGeometry() const;
    std::function<QRect()> IconGeometryProbe;

    void SetAnimated(bool on);                  // off keeps the frame on display
    bool Animated() const;
    int IconIndex() const;

    // Shows a balloon; an empty text is the same as ClearBalloon(). On an XEmbed tray it is Qt's
    // balloon; elsewhere (a StatusNotifier tray, or none) a notification of the desktop's
    // notification server, whose click is the balloon click.
    void ShowBalloon(const QString &title, const QString &text);
    // The label of the notification's action, for servers that show it as a button.
    void SetBalloonActionLabel(const QString &label) { FBalloonActionLabel = label; }
    // The program's icon on its notifications, by its name in the icon theme and by a file: the
    // installed one where the theme has it, else a copy written for the run.
    void SetNotificationIcon(const QIcon &icon);
    QString NotificationIconFile() const { return FNotificationIconFile; }
    // Removes a balloon on display, where the tray allows it.
    void ClearBalloon();
    bool BalloonOnDisplay() const { return FBalloonOnDisplay; }
    // A balloon that nothing could show when it was asked for (no tray host, no notification
    // server, or the watcher's first answers still out): it is shown as soon as a tray host or
    // a notification server appears, unless ClearBalloon comes first.
    bool BalloonWaiting() const { return !FWaitingText.isEmpty(); }
    // Whether the desktop's notification server holds a notification of ours.
    bool NotificationOnDisplay() const;
    // The notification server's own name, empty when none answers at once.
    QString NotificationServerName() const;
    // Whether the alert goes to the desktop's notification server (no XEmbed tray, and a server
    // there), which shows it in a way of its own.
    bool BalloonsThroughNotifier() const { return HostKnown() && BalloonThroughNotifier(); }
    QString LastBalloonTitle() const { return FLastBalloonTitle; }
    QString LastBalloonHint() const { return FLastBalloonHint; }

signals:
    void Click();
    // A click on the tray's own balloon (an XEmbed tray).
    void BalloonClick();
    // The action of the desktop notification that shows the alert ("Открыть" where the server
    // shows it as a button).
    void NotificationClick();
    // A tray host came or went: `kind` is Kind() after it (None: no tray holds the icon).
    void HostChanged(TTrayHostKind kind);

private:
    // What the tray host reports, turned into one Click or BalloonClick per click of the user.
    void ReportIconPress();
    void ReportBalloonClick();
    // Whether the watcher (or the test's stand-in) has answered.
    bool HostKnown() const;
    // Whether the balloon goes to the desktop's notification server rather than to Qt.
    bool BalloonThroughNotifier() const;
    void BalloonGone();
    // Makes Qt's icon once a tray host is there (see IconMade).
    void MakeIcon();
    void ShowWaitingBalloon();
    TTrayHost *FHost;
    TDesktopNotifier *FNotifier;
    TTrayAnimation *FAnimation;
    std::unique_ptr<QMenu> FMenu;
    QSystemTrayIcon *FTray = nullptr;           // made by MakeIcon
    TTrayHostKind FIconKind = TTrayHostKind::None; // the tray Qt chose, where the icon waited for one; None: ask Qt
    TTrayHostKind FKindSeen = TTrayHostKind::None; // Kind() at the last CheckHost
    bool FHostKnownSeen = false;                // HostKnown() at the last CheckHost
    QTimer *FWaitingTimer;                      // a tray's icon docks before its balloon shows
    QTimer *FBalloonTimer;                      // the balloon's requested time-out
    QString FHint;
    bool FVisible = false;
    QString FWaitingTitle;
    QString FWaitingText;
    QString FBalloonActionLabel;
    QString FNotificationIconFile;
    std::unique_ptr<QTemporaryFile> FIconCopy;
    bool FBalloonOnDisplay = false;
    QString FLastBalloonTitle;
    QString FLastBalloonHint;
};
