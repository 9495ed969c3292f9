// The rules for showing, hiding and ending the window: close, minimise, the tray's clicks, the
// session's log-off query and "Выход". The window hides rather than closes; the program entry
// keeps the application from quitting when it does (setQuitOnLastWindowClosed(false)), so the
// one way out of the message loop is a close that "Выход" has allowed.
#include "console/UnitFormMain.h"
#include "platform/Guard.h"
#include "kit/TrayIcon.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

void TFormMain::InstallMinimizeHandler()
{
    // From here on a minimise of the window goes to its minimise handler; a start-up that
    // failed earlier leaves minimising as the window system does it.
    FMinimizeHandlerInstalled = true;
}

bool TFormMain::CanHideToTray() const
{
    // Without a tray host (a plain GNOME, say) nothing could bring a hidden window back: then
    // close and minimise iconify it to the taskbar instead.
    return TrayIcon->HostAvailable();
}

void TFormMain::PutAway()
{
    if (CanHideToTray())
        hide();
    else
        setWindowState(windowState() | Qt::WindowMinimized);
}

void TFormMain::ShowWayOut()
{
    // Asked again and again: a tray host may start after the console, or go away.
    ButtonExit->setVisible(!CanHideToTray());
}

void TFormMain::TrayHostChanged(bool available)
{
    ShowWayOut();
    // Before start-up has shown the window, or after the end, there is nothing to bring back.
    if (available || !FMinimizeHandlerInstalled || FClosed || isVisible())
        return;
    showMinimized();
    if (NewMessage)
        AskForAttention();
}

void TFormMain::AskForAttention()
{
    if (!CanHideToTray())
        QApplication::alert(this);
}

void TFormMain::TrayIconClick()
{
    // Without a tray an iconified window counts as put away.
    const bool iconified = !CanHideToTray() && (windowState() & Qt::WindowMinimized);
    if (isVisible() && !iconified) {
        PutAway();
        return;
    }
    show();
    // Then the system's restore command: a minimised window returns to the state it had before
    // it was minimised (Qt keeps that state beside the minimised flag), any other window to its
    // normal size and place.
    Qt::WindowStates state = windowState();
    if (state & Qt::WindowMinimized)
        state &= ~Qt::WindowMinimized;
    else
        state &= ~(Qt::WindowMaximized | Qt::WindowFullScreen);
    setWindowState(state);
    raise();
    activateWindow();
}

void TFormMain::TrayIconBalloonClick()
{
    ShowNotify(true);
    // So a balloon clicked while the window is on view hides it.
    TrayIconClick();
}

void TFormMain::OnMinimizeProc()
{
    // The window stays minimised while hidden; the tray click restores it.
    hide();
}

void TFormMain::FormCloseQuery(bool &CanClose)
{
    CanClose = FCanClose;
    if (!CanClose)
        PutAway();
}

void TFormMain::FormClose()
{
    hide();
    FClosed = true;
    // "Выход" may be chosen inside an error box: no tick runs in what is left of its loop, and
    // nothing that ticks kept back comes up after it.
    TimerUserList->stop();
    TimerNotify->stop();
    DropKeptTickErrors();
    // Straight out of the loop, and out of every loop inside it (an error box or the sound
    // dialog in which "Выход" was chosen): Qt's quit would first put the close question to
    // every window on view again.
    QCoreApplication::exit(0);
}

void TFormMain::D1Click()
{
    FCanClose = true;
    close();
}

bool TFormMain::SessionEndQuery()
{
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TFormMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !FMinimizeHandlerInstalled)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    const bool minimised = windowState() & Qt::WindowMinimized;
    if (!minimised || (change->oldState() & Qt::WindowMinimized))
        return;
    if (!CanHideToTray()) {
        // Iconified with unread messages waiting: the taskbar entry asks for attention at
        // once, not only at the next minute's alert.
        if (NewMessage)
            QTimer::singleShot(0, this, [this] { AskForAttention(); });
        return;
    }
    // After the window system has finished minimising, as the minimise handler expects; a
    // window restored again in the meantime stays where it is.
    QTimer::singleShot(0, this, Guarded([this] {
        if (windowState() & Qt::WindowMinimized)
            OnMinimizeProc();
    }));
}
