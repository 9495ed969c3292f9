#pragma once
// The rules for showing, hiding and ending the window: close, minimise, the tray's clicks, the
// session's log-off query and "Выход". The window hides rather than closes; the program entry
// keeps the application from quitting when it does (setQuitOnLastWindowClosed(false)), so the
// one way out of the message loop is a close that "Выход" has allowed.
#include <QObject>
#include <QRect>
#include <functional>

class QAction;
class QCloseEvent;
class QEvent;
class QPushButton;
class QTabWidget;
class QWidget;
class TDesktopIntegration;

class TWindowVisibility : public QObject {
    Q_OBJECT
public:
    struct TLinks {
        QWidget &Window;
        TDesktopIntegration &Tray;
        // "Выход" in the tray's menu.
        QAction *D1 = nullptr;
        // The page control whose corner holds the window's own "Выход".
        QTabWidget *PageControl = nullptr;
        // Whether unread messages wait (the list's NewMessage).
        std::function<bool()> NewMessage;
        // The unread alert dismissed: the first half of a balloon click.
        std::function<void()> DismissAlert;
        // The close went ahead: no tick may run in what is left of the loop.
        std::function<void()> StopTicking;
    };
    TWindowVisibility(const TLinks &links, QObject *parent);

    // "Выход" on the window itself, shown only while no tray host is there to hold the menu.
    QPushButton *ButtonExit = nullptr;
    // "Открыть" above "Выход" in the tray's menu: where a tray opens the menu on a single click
    // (GNOME's AppIndicator extension), the window is reached from it.
    QAction *ActionOpen = nullptr;

    // From here on a minimise of the window goes to its minimise handler; a start-up that
    // failed earlier leaves minimising as the window system does it.
    void InstallMinimizeHandler() { FMinimizeHandlerInstalled = true; }
    // Whether start-up got as far as routing the minimise event to the window's handler.
    bool MinimizeHandlerInstalled() const { return FMinimizeHandlerInstalled; }
    // Shows the window if put away, puts it away if shown (hidden on a tray, iconified without
    // one); shown, it is restored as the system's restore command does, brought to the front
    // and made the active window.
    void TrayIconClick();
    // The window's own "Выход" shown while no tray host is there, hidden while one is.
    void ShowWayOut();
    // A tray host came or went. Gone, a window put away in its tray would be out of reach: it
    // comes back iconified to the taskbar, where it was, and asks for attention once the window
    // manager has taken it in.
    void TrayHostChanged(bool available);
    // Without a tray host the window asks for the administrator's attention (the taskbar
    // entry flashes) anew at every minute's alert while unread messages wait, unless a
    // notification server shows the alert (GNOME would show a second banner for the request).
    void AskForAttention();
    // How many alerts asked the window manager for attention.
    int AttentionRequests() const { return FAttentionRequests; }
    // The unread balloon clicked: the alert is dismissed, then as TrayIconClick.
    void TrayIconBalloonClick();
    // The action of the desktop notification ("Открыть"): the alert is dismissed and the window
    // shown, never hidden.
    void NotificationOpenClick();
    // Shows the window wherever it is put away, restored, raised and active ("Открыть").
    void ShowWindow();
    // Minimised: to the tray.
    void OnMinimizeProc();
    // The close question (close button, Alt+F4, the session's log-off query): yes only after
    // "Выход"; otherwise the window hides.
    void FormCloseQuery(bool &CanClose);
    // The close goes ahead: hidden, and the message loop ends.
    void FormClose();
    // "Выход".
    void D1Click();
    // The session manager's question before a log-off or shut-down; true lets the session end.
    bool SessionEndQuery();
    // The close went ahead ("Выход"): the message loop is told to end, and one not yet running
    // (start-up still waiting in a box) must not be entered.
    bool Closed() const { return FClosed; }
    // The window's own events, handed on by the window.
    void CloseEvent(QCloseEvent *event);
    void StateChangeEvent(QEvent *event);

private:
    // Hiding needs a tray to come back from.
    bool CanHideToTray() const;
    // Hidden to the tray, or iconified to the taskbar when there is no tray.
    void PutAway();
    // Keeps the window's place while it is put away, and puts it back there inside the
    // screen's available area (a panel may have come meanwhile).
    void KeepPlace();
    // `again`: the window manager has the window already, and Qt's idea of its place may lag.
    void RestorePlace(bool again = false);
    // Asks for attention once Qt no longer counts the window as active (it would ignore it).
    void AskOnceInactive(int tries);

    TLinks F;
    bool FCanClose = false;
    bool FMinimizeHandlerInstalled = false;
    bool FClosed = false;
    int FAttentionRequests = 0;
    QRect FPlace;               // the frame's place when put away; empty until then
    QRect FClient;              // the client area then, relative to the frame's top left
};
