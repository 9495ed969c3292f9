// The rules for showing, hiding and ending the window: close, minimise, the tray's clicks, the
// session's log-off query and "Выход". The window hides rather than closes; the program entry
// keeps the application from quitting when it does (setQuitOnLastWindowClosed(false)), so the
// one way out of the message loop is a close that "Выход" has allowed.
#include "console/WindowVisibility.h"
#include "platform/Guard.h"
#include "kit/DesktopIntegration.h"

#include <QAction>
#include <QSessionManager>
#include <QTabWidget>
#include <QWidget>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

namespace {
const QString ExitText = QStringLiteral("Выход");
}

TWindowVisibility::TWindowVisibility(const TLinks &links, QObject *parent)
    : QObject(parent), F(links)
{
    // Without a tray the tray's menu is out of reach: the same "Выход" beside the page tabs.
    ButtonExit = new QPushButton(ExitText, F.PageControl);
    ButtonExit->setObjectName(QStringLiteral("ButtonExit"));
    F.PageControl->setCornerWidget(ButtonExit, Qt::TopRightCorner);
    ButtonExit->hide();

    connect(&F.Tray, &TDesktopIntegration::Click, this, Guarded([this] { TrayIconClick(); }));
    connect(&F.Tray, &TDesktopIntegration::BalloonClick, this, Guarded([this] { TrayIconBalloonClick(); }));
    connect(F.D1, &QAction::triggered, this, Guarded([this] { D1Click(); }));
    connect(ButtonExit, &QAbstractButton::clicked, this, Guarded([this] { D1Click(); }));
    connect(&F.Tray, &TDesktopIntegration::HostChanged, this,
            Guarded([this](TTrayHostKind kind) { TrayHostChanged(kind != TTrayHostKind::None); }));
    ShowWayOut();
    // Effective only under an X11 session manager; elsewhere the session ends the program
    // with SIGTERM, which takes the normal end (see the program entry).
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
        if (!SessionEndQuery() && manager.allowsInteraction())
            manager.cancel();
    });
}

bool TWindowVisibility::CanHideToTray() const
{
    // Without a tray host (a plain GNOME, say) nothing could bring a hidden window back: then
    // close and minimise iconify it to the taskbar instead.
    return F.Tray.HostAvailable();
}

void TWindowVisibility::PutAway()
{
    if (CanHideToTray())
        F.Window.hide();
    else
        F.Window.setWindowState(F.Window.windowState() | Qt::WindowMinimized);
}

void TWindowVisibility::ShowWayOut()
{
    // Asked again whenever the tray host changes: it may start after the console, or go away.
    ButtonExit->setVisible(!CanHideToTray());
}

void TWindowVisibility::TrayHostChanged(bool available)
{
    ShowWayOut();
    // Before start-up has shown the window, or after the end, there is nothing to bring back.
    if (available || !FMinimizeHandlerInstalled || FClosed || F.Window.isVisible())
        return;
    F.Window.showMinimized();
    if (F.NewMessage())
        AskForAttention();
}

void TWindowVisibility::AskForAttention()
{
    if (!CanHideToTray())
        QApplication::alert(&F.Window);
}

void TWindowVisibility::TrayIconClick()
{
    // Without a tray an iconified window counts as put away.
    const bool iconified = !CanHideToTray() && (F.Window.windowState() & Qt::WindowMinimized);
    if (F.Window.isVisible() && !iconified) {
        PutAway();
        return;
    }
    F.Window.show();
    // Then the system's restore command: a minimised window returns to the state it had before
    // it was minimised (Qt keeps that state beside the minimised flag), any other window to its
    // normal size and place.
    Qt::WindowStates state = F.Window.windowState();
    if (state & Qt::WindowMinimized)
        state &= ~Qt::WindowMinimized;
    else
        state &= ~(Qt::WindowMaximized | Qt::WindowFullScreen);
    F.Window.setWindowState(state);
    F.Window.raise();
    F.Window.activateWindow();
}

void TWindowVisibility::TrayIconBalloonClick()
{
    F.DismissAlert();
    // So a balloon clicked while the window is on view hides it.
    TrayIconClick();
}

void TWindowVisibility::OnMinimizeProc()
{
    // The window stays minimised while hidden; the tray click restores it.
    F.Window.hide();
}

void TWindowVisibility::FormCloseQuery(bool &CanClose)
{
    CanClose = FCanClose;
    if (!CanClose)
        PutAway();
}

void TWindowVisibility::FormClose()
{
    F.Window.hide();
    FClosed = true;
    // "Выход" may be chosen inside an error box: no tick runs in what is left of its loop, and
    // nothing that ticks kept back comes up after it.
    F.StopTicking();
    DropKeptTickErrors();
    // Straight out of the loop, and out of every loop inside it (an error box or the sound
    // dialog in which "Выход" was chosen): Qt's quit would first put the close question to
    // every window on view again.
    QCoreApplication::exit(0);
}

void TWindowVisibility::D1Click()
{
    FCanClose = true;
    F.Window.close();
}

bool TWindowVisibility::SessionEndQuery()
{
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
}

void TWindowVisibility::CloseEvent(QCloseEvent *event)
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

void TWindowVisibility::StateChangeEvent(QEvent *event)
{
    if (event->type() != QEvent::WindowStateChange || !FMinimizeHandlerInstalled)
        return;
    const auto *change = static_cast<QWindowStateChangeEvent *>(event);
    const bool minimised = F.Window.windowState() & Qt::WindowMinimized;
    if (!minimised || (change->oldState() & Qt::WindowMinimized))
        return;
    if (!CanHideToTray()) {
        // Iconified with unread messages waiting: the taskbar entry asks for attention at
        // once, not only at the next minute's alert.
        if (F.NewMessage())
            QTimer::singleShot(0, this, [this] { AskForAttention(); });
        return;
    }
    // After the window system has finished minimising, as the minimise handler expects; a
    // window restored again in the meantime stays where it is.
    QTimer::singleShot(0, this, Guarded([this] {
        if (F.Window.windowState() & Qt::WindowMinimized)
            OnMinimizeProc();
    }));
}
