// The rules for showing, hiding and ending the window: close, minimise, the tray's clicks, the
// session's log-off query and "Выход". The window hides rather than closes; the program entry
// keeps the application from quitting when it does (setQuitOnLastWindowClosed(false)), so the
// one way out of the message loop is a close that "Выход" has allowed.
#include "console/WindowVisibility.h"
#include "platform/Guard.h"
#include "kit/DesktopIntegration.h"
#include "platform/WindowManaged.h"

#include <QAction>
#include <algorithm>
#include <QSessionManager>
#include <QTabWidget>
#include <QWidget>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {
const QString ExitText = QStringLiteral("Выход");
const QString OpenText = QStringLiteral("Открыть");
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
    connect(&F.Tray, &TDesktopIntegration::NotificationClick, this, Guarded([this] { NotificationOpenClick(); }));
    if (QMenu *menu = F.Tray.Menu()) {
        ActionOpen = new QAction(OpenText, menu);
        ActionOpen->setObjectName(QStringLiteral("ActionOpen"));
        menu->insertAction(F.D1, ActionOpen);
        connect(ActionOpen, &QAction::triggered, this, Guarded([this] { ShowWindow(); }));
    }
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
    if (CanHideToTray()) {
        KeepPlace();
        F.Window.hide();
    } else {
        F.Window.setWindowState(F.Window.windowState() | Qt::WindowMinimized);
    }
}

void TWindowVisibility::KeepPlace()
{
    // A window put away maximised comes back in its normal size by the restore command, at the
    // place Qt keeps for it.
    if (!F.Window.isVisible() || (F.Window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    FPlace = F.Window.frameGeometry();
    FClient = F.Window.geometry().translated(-FPlace.topLeft());
}

void TWindowVisibility::RestorePlace(bool again)
{
    // A window shown again is placed where it was; left to itself, mutter put it at the
    // screen's corner. Within the available area: a panel that came meanwhile (its strut) must
    // not cover the title bar.
    if (FPlace.isEmpty() || (F.Window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    QScreen *screen = QGuiApplication::screenAt(FPlace.center());
    if (screen == nullptr)
        screen = F.Window.screen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    QRect place = FPlace;
    if (place.width() > area.width() || place.height() > area.height())
        place.setSize(place.size().boundedTo(area.size()));
    place.moveLeft(std::clamp(place.left(), area.left(), area.right() + 1 - place.width()));
    place.moveTop(std::clamp(place.top(), area.top(), area.bottom() + 1 - place.height()));
    // Placed by the client area, which the window manager puts exactly there (a move of the
    // frame is read with frame sizes of the window manager's own: mutter's differ from what it
    // reports, and the window came back 19 pixels higher), in the size it had when put away (a
    // window shown again from maximised carries the maximised size until the window manager has
    // restored it).
    const QRect client = FClient.translated(place.topLeft());
    // Qt drops a request to put the window where it believes it stands already; after mapping,
    // mutter may have put it elsewhere without Qt knowing yet, so a step aside comes first.
    if (again && F.Window.geometry().topLeft() == client.topLeft())
        F.Window.setGeometry(client.translated(1, 0));
    F.Window.setGeometry(client);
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
    RestorePlace();
    F.Window.showMinimized();
    // Asked at once, the request reached mutter before it had taken the window in, and was lost:
    // it waits until the window is iconic.
    const auto ask = [this](bool) { AskOnceInactive(0); };
    WhenWindowManaged(F.Window.windowHandle(), this, [this, ask](bool iconic) {
        if (iconic || FClosed) {
            ask(iconic);
            return;
        }
        // mutter maps a window that asks to start iconified as a normal one, at a place of its
        // own choosing (and gives it the focus): put back where it was and iconified now that it
        // has taken it in, by the request to iconify a window on view. Qt still counts it as
        // minimised, so the state is set anew.
        RestorePlace();
        F.Window.setWindowState(F.Window.windowState() & ~Qt::WindowMinimized);
        F.Window.setWindowState(F.Window.windowState() | Qt::WindowMinimized);
        WhenWindowManaged(F.Window.windowHandle(), this, ask, true);
    });
}

void TWindowVisibility::AskOnceInactive(int tries)
{
    if (FClosed || !F.NewMessage())
        return;
    // Qt ignores a request for a window it still counts as active, and learns that the focus
    // has gone only a moment after the window manager took it (mutter had given the window the
    // focus as it mapped it).
    constexpr int InactiveTries = 10;
    constexpr int InactiveStepMs = 200;
    if (F.Window.isActiveWindow() && tries < InactiveTries) {
        QTimer::singleShot(InactiveStepMs, this, [this, tries] { AskOnceInactive(tries + 1); });
        return;
    }
    AskForAttention();
}

void TWindowVisibility::AskForAttention()
{
    if (CanHideToTray() || F.Tray.BalloonsThroughNotifier())
        return;
    ++FAttentionRequests;
    // A window on view and active needs no request (and Qt's own would ask for none).
    if (F.Window.isActiveWindow() && !(F.Window.windowState() & Qt::WindowMinimized))
        return;
    RequestAttention(F.Window.windowHandle(), 0);
}

void TWindowVisibility::TrayIconClick()
{
    // Without a tray an iconified window counts as put away.
    const bool iconified = !CanHideToTray() && (F.Window.windowState() & Qt::WindowMinimized);
    if (F.Window.isVisible() && !iconified) {
        PutAway();
        return;
    }
    ShowWindow();
}

void TWindowVisibility::ShowWindow()
{
    // An iconified window is put back on view as a new one: mutter does not take a window back
    // from its taskbar entry at the program's own request, and keeps its focus rules for it.
    if (F.Window.isVisible() && (F.Window.windowState() & Qt::WindowMinimized) && F.Window.testAttribute(Qt::WA_WState_Created)) {
        KeepPlace();
        F.Window.hide();
    }
    const bool shownAgain = !F.Window.isVisible();
    if (shownAgain)
        RestorePlace();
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
    // mutter maps a window shown again a little off the place it was asked for (19 pixels higher
    // under its own title bar): once it has taken the window in, the place is asked for again.
    if (shownAgain && !FPlace.isEmpty())
        WhenWindowManaged(F.Window.windowHandle(), this, [this](bool) {
            if (F.Window.isVisible() && !(F.Window.windowState() & Qt::WindowMinimized))
                RestorePlace(true);
        });
}

void TWindowVisibility::TrayIconBalloonClick()
{
    F.DismissAlert();
    // So a balloon clicked while the window is on view hides it.
    TrayIconClick();
}

void TWindowVisibility::NotificationOpenClick()
{
    F.DismissAlert();
    ShowWindow();
}

void TWindowVisibility::OnMinimizeProc()
{
    // The window stays minimised while hidden; the tray click restores it.
    KeepPlace();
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
