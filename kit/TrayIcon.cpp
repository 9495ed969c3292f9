#include "kit/TrayIcon.h"
#include "kit/DesktopNotifier.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>

namespace {

constexpr int AnimateIntervalMs = 300;
constexpr int BalloonTimeoutMs = 10000;
// A tooltip holds at most this many UTF-16 units, as the notification area keeps it.
constexpr qsizetype HintLimit = 127;

// Qt puts the icon on a StatusNotifier (D-Bus) tray when a host is registered, else on an
// XEmbed tray; the same test here tells which one we are on.
bool IsStatusNotifierTray()
{
    static const bool statusNotifier = [] {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || bus.interface() == nullptr)
            return false;
        const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
        if (!bus.interface()->isServiceRegistered(watcher))
            return false;
        QDBusInterface host(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
        return host.isValid() && host.property("IsStatusNotifierHostRegistered").toBool();
    }();
    return statusNotifier;
}

} // namespace

TTrayIcon::TTrayIcon(QObject *parent)
    : QObject(parent)
    , FTray(new QSystemTrayIcon(this))
    , FTimer(new QTimer(this))
    , FBalloonTimer(new QTimer(this))
    , FNotifier(new TDesktopNotifier(this))
{
    FTimer->setObjectName(QStringLiteral("AnimationTimer"));
    FTimer->setInterval(AnimateIntervalMs);
    connect(FTimer, &QTimer::timeout, this, &TTrayIcon::StepAnimation);
    // How long a balloon really stays is the system's decision; after the time we asked for we
    // no longer count it as on display.
    FBalloonTimer->setObjectName(QStringLiteral("BalloonTimer"));
    FBalloonTimer->setSingleShot(true);
    FBalloonTimer->setInterval(BalloonTimeoutMs);
    connect(FBalloonTimer, &QTimer::timeout, this, [this] { FBalloonOnDisplay = false; });

    connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click arrives as a press (Trigger) and then DoubleClick instead of a second
        // press: dropping DoubleClick counts it as one click.
        if (reason == QSystemTrayIcon::Trigger)
            ReportIconPress();
    });
    connect(FTray, &QSystemTrayIcon::messageClicked, this, &TTrayIcon::ReportBalloonClick);
    // The notification's default action is the click on it; closed without it, it is only gone.
    connect(FNotifier, &TDesktopNotifier::Clicked, this, [this] {
        BalloonGone();
        emit BalloonClick();
    });
    connect(FNotifier, &TDesktopNotifier::Closed, this, &TTrayIcon::BalloonGone);
}

TTrayIcon::~TTrayIcon()
{
    // The icon must leave the tray with us, not linger until the process ends.
    FTray->hide();
}

void TTrayIcon::SetIcons(const QList<QIcon> &icons)
{
    FIcons = icons;
    FIconIndex = 0;
    FTray->setIcon(FIcons.isEmpty() ? QIcon() : FIcons.first());
}

void TTrayIcon::SetHint(const QString &hint)
{
    QString cut = hint.left(HintLimit);
    // Never leave half of a surrogate pair at the end.
    if (cut.size() == HintLimit && cut.back().isHighSurrogate())
        cut.chop(1);
    FTray->setToolTip(cut);
}

QString TTrayIcon::Hint() const
{
    return FTray->toolTip();
}

void TTrayIcon::SetPopupMenu(QMenu *menu)
{
    FTray->setContextMenu(menu);
}

void TTrayIcon::SetVisible(bool visible)
{
    FTray->setVisible(visible);
}

bool TTrayIcon::Visible() const
{
    return FTray->isVisible();
}

bool TTrayIcon::HostAvailable() const
{
    return HostProbe ? HostProbe() : QSystemTrayIcon::isSystemTrayAvailable();
}

TTrayIcon::TKind TTrayIcon::Kind() const
{
    if (!HostAvailable())
        return TKind::None;
    return IsStatusNotifierTray() ? TKind::StatusNotifier : TKind::XEmbed;
}

QRect TTrayIcon::IconGeometry() const
{
    return IconGeometryProbe ? IconGeometryProbe() : FTray->geometry();
}

void TTrayIcon::SetAnimated(bool on)
{
    FAnimated = on;
    if (on)
        FTimer->start();
    else
        FTimer->stop();
}

void TTrayIcon::StepAnimation()
{
    if (FIcons.isEmpty())
        return;
    FIconIndex = (FIconIndex + 1) % FIcons.size();
    FTray->setIcon(FIcons.at(FIconIndex));
}

void TTrayIcon::ShowBalloon(const QString &title, const QString &text)
{
    if (text.isEmpty()) {
        ClearBalloon();
        return;
    }
    FLastBalloonTitle = title;
    FLastBalloonHint = text;
    if (BalloonThroughNotifier())
        FNotifier->Show(title, text, FBalloonActionLabel);
    else
        FTray->showMessage(title, text, QSystemTrayIcon::NoIcon, BalloonTimeoutMs);
    FBalloonOnDisplay = true;
    FBalloonTimer->start();
}

void TTrayIcon::ClearBalloon()
{
    FLastBalloonTitle.clear();
    FLastBalloonHint.clear();
    FNotifier->Withdraw();
    // On an XEmbed tray Qt's own balloon goes away when asked to show nothing; on a
    // StatusNotifier tray Qt would send that empty balloon as a notification of its own.
    if (!IsStatusNotifierTray())
        FTray->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, BalloonTimeoutMs);
    BalloonGone();
}

bool TTrayIcon::NotificationOnDisplay() const
{
    return FNotifier->OnDisplay();
}

bool TTrayIcon::BalloonThroughNotifier() const
{
    // Qt's balloon on a StatusNotifier tray carries no action, so a click on it never comes
    // back; without a tray there is no balloon at all. Only an XEmbed tray keeps Qt's.
    const bool xembedTray = HostAvailable() && !IsStatusNotifierTray();
    return !xembedTray && TDesktopNotifier::ServerAvailable();
}

void TTrayIcon::BalloonGone()
{
    FBalloonOnDisplay = false;
    FBalloonTimer->stop();
}

void TTrayIcon::ReportIconPress()
{
    emit Click();
}

void TTrayIcon::ReportBalloonClick()
{
    // Qt's XEmbed icon reports every press on the icon while its balloon shows as a click on
    // the balloon too, and takes the balloon away; the press itself follows as the icon's
    // report. Only a press on the balloon is a balloon click: one on the icon is a plain click
    // (or the menu), and the alert stays as it was. Where the press was tells them apart: the
    // pointer is still there while Qt reports it.
    FBalloonOnDisplay = false;
    FBalloonTimer->stop();
    if (IconGeometry().contains(QCursor::pos()))
        return;
    emit BalloonClick();
}
