#include "kit/DesktopIntegration.h"
#include "kit/TrayAnimation.h"
#include "platform/DesktopNotifier.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryFile>
#include <QTimer>

namespace {

constexpr int BalloonTimeoutMs = 10000;
// Time for a tray that has just come to take the icon in before a waiting balloon is shown
// beside it.
constexpr int WaitingBalloonDelayMs = 700;
// A tooltip holds at most this many UTF-16 units, as the notification area keeps it.
constexpr qsizetype HintLimit = 127;

} // namespace

TDesktopIntegration::TDesktopIntegration(QObject *parent)
    : QObject(parent)
    , FHost(NewTrayHost(this))
    , FNotifier(NewDesktopNotifier(this))
    , FAnimation(new TTrayAnimation(this))
    , FMenu(std::make_unique<QMenu>())
    , FWaitingTimer(new QTimer(this))
    , FBalloonTimer(new QTimer(this))
{
    connect(FAnimation, &TTrayAnimation::FrameChanged, this, [this](const QIcon &frame) {
        if (FTray != nullptr)
            FTray->setIcon(frame);
    });
    // How long a balloon really stays is the system's decision; after the time we asked for we
    // no longer count it as on display.
    FBalloonTimer->setObjectName(QStringLiteral("BalloonTimer"));
    FBalloonTimer->setSingleShot(true);
    FBalloonTimer->setInterval(BalloonTimeoutMs);
    connect(FBalloonTimer, &QTimer::timeout, this, [this] { FBalloonOnDisplay = false; });

    // The notification's default action is the click on it; closed without it, it is only gone.
    connect(FNotifier, &TDesktopNotifier::Clicked, this, [this] {
        BalloonGone();
        emit NotificationClick();
    });
    connect(FNotifier, &TDesktopNotifier::Closed, this, &TDesktopIntegration::BalloonGone);
    // A notification server that starts later can show a balloon that is waiting.
    connect(FNotifier, &TDesktopNotifier::ServerStarted, this, [this] {
        if (BalloonWaiting())
            FWaitingTimer->start();
    });

    FWaitingTimer->setObjectName(QStringLiteral("WaitingBalloonTimer"));
    FWaitingTimer->setSingleShot(true);
    FWaitingTimer->setInterval(WaitingBalloonDelayMs);
    connect(FWaitingTimer, &QTimer::timeout, this, &TDesktopIntegration::ShowWaitingBalloon);

    connect(FHost, &TTrayHost::HostChanged, this, &TDesktopIntegration::CheckHost);
    MakeIcon();
    FKindSeen = Kind();
    FHostKnownSeen = HostKnown();
}

TDesktopIntegration::~TDesktopIntegration()
{
    // The icon must leave the tray with us, not linger until the process ends.
    if (FTray != nullptr)
        FTray->hide();
}

void TDesktopIntegration::MakeIcon()
{
    // Where Qt chooses its tray once, when its first icon is made, the icon is made only once a
    // tray is there; made earlier, a StatusNotifier host that comes later would never get it.
    if (FTray != nullptr)
        return;
    if (FHost->IconWaitsForTray()) {
        if (!FHost->Known() || FHost->Kind() == TTrayHostKind::None)
            return;
        FIconKind = FHost->Kind();
    }
    FTray = new QSystemTrayIcon(this);
    connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Told first, so that the click meets the tray that delivered it.
        if (FIconKind != TTrayHostKind::None)
            FHost->IconClicked(FIconKind);
        // A double click arrives as a press (Trigger) and then DoubleClick instead of a second
        // press: dropping DoubleClick counts it as one click.
        if (reason == QSystemTrayIcon::Trigger)
            ReportIconPress();
    });
    connect(FTray, &QSystemTrayIcon::messageClicked, this, &TDesktopIntegration::ReportBalloonClick);
    FTray->setIcon(FAnimation->Frame());
    FTray->setToolTip(FHint);
    FTray->setContextMenu(FMenu.get());
    FTray->setVisible(FVisible);
    // Where Qt has no StatusNotifier tray (a platform theme without one), its own answer holds.
    if (FIconKind == TTrayHostKind::StatusNotifier && !QSystemTrayIcon::isSystemTrayAvailable())
        FIconKind = TTrayHostKind::None;
}

void TDesktopIntegration::CheckHost()
{
    MakeIcon();
    const bool cameIn = HostKnown() && !FHostKnownSeen;
    FHostKnownSeen = HostKnown();
    const TTrayHostKind kind = Kind();
    const bool came = kind != TTrayHostKind::None && FKindSeen == TTrayHostKind::None;
    const bool changed = kind != FKindSeen;
    FKindSeen = kind;
    // A balloon asked for before the watcher's first answers waited for them.
    if ((came || cameIn) && BalloonWaiting())
        FWaitingTimer->start();
    if (changed)
        emit HostChanged(kind);
}

void TDesktopIntegration::ShowWaitingBalloon()
{
    if (!BalloonWaiting())
        return;
    const QString title = FWaitingTitle;
    const QString text = FWaitingText;
    ShowBalloon(title, text);
}

void TDesktopIntegration::SetIcons(const QList<QIcon> &icons)
{
    FAnimation->SetFrames(icons);
}

void TDesktopIntegration::SetNotificationIcon(const QIcon &icon)
{
    // The installed icon, largest first: the file the desktop entry names.
    const QString name = QGuiApplication::desktopFileName();
    QString file;
    if (!name.isEmpty())
        for (const int size : {256, 128, 64, 48, 32}) {
            file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                          QStringLiteral("icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(name));
            if (!file.isEmpty())
                break;
        }
    if (file.isEmpty() && !icon.isNull()) {
        // Nothing installed it (a program run from its build folder): a copy for this run, gone
        // with the program.
        FIconCopy = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/zeltaro-icon-XXXXXX.png"));
        if (FIconCopy->open() && icon.pixmap(64, 64).save(FIconCopy.get(), "PNG")) {
            FIconCopy->flush();
            file = FIconCopy->fileName();
        } else {
            FIconCopy.reset();
        }
    }
    FNotificationIconFile = file;
    FNotifier->SetIconFile(file);
}

void TDesktopIntegration::SetHint(const QString &hint)
{
    QString cut = hint.left(HintLimit);
    // Never leave half of a surrogate pair at the end.
    if (cut.size() == HintLimit && cut.back().isHighSurrogate())
        cut.chop(1);
    FHint = cut;
    if (FTray != nullptr)
        FTray->setToolTip(cut);
}

QString TDesktopIntegration::Hint() const
{
    return FHint;
}

void TDesktopIntegration::SetVisible(bool visible)
{
    FVisible = visible;
    if (FTray != nullptr)
        FTray->setVisible(visible);
}

bool TDesktopIntegration::Visible() const
{
    return FVisible;
}

bool TDesktopIntegration::HostKnown() const
{
    return HostProbe || FHost->Known();
}

bool TDesktopIntegration::HostAvailable() const
{
    if (HostProbe)
        return HostProbe();
    if (FTray == nullptr)
        return false;
    // Qt registers its icon again with a watcher that comes back, and docks it again in an
    // XEmbed tray that comes back: the icon stays with the kind of tray it went to.
    if (FIconKind != TTrayHostKind::None)
        return FHost->Offers(FIconKind);
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TTrayHostKind TDesktopIntegration::Kind() const
{
    if (!HostAvailable())
        return TTrayHostKind::None;
    if (FIconKind != TTrayHostKind::None)
        return FIconKind;
    if (FHost->Offers(TTrayHostKind::System))
        return TTrayHostKind::System;
    // Qt's own choice (or a test's stand-in host): a StatusNotifier tray where the bus has a
    // watcher with a host.
    return FHost->Offers(TTrayHostKind::StatusNotifier) ? TTrayHostKind::StatusNotifier : TTrayHostKind::XEmbed;
}

QRect TDesktopIntegration::IconGeometry() const
{
    if (IconGeometryProbe)
        return IconGeometryProbe();
    return FTray != nullptr ? FTray->geometry() : QRect();
}

void TDesktopIntegration::SetAnimated(bool on)
{
    FAnimation->SetAnimated(on);
}

bool TDesktopIntegration::Animated() const
{
    return FAnimation->Animated();
}

int TDesktopIntegration::IconIndex() const
{
    return FAnimation->Index();
}

void TDesktopIntegration::ShowBalloon(const QString &title, const QString &text)
{
    if (text.isEmpty()) {
        ClearBalloon();
        return;
    }
    FLastBalloonTitle = title;
    FLastBalloonHint = text;
    if (HostKnown() && BalloonThroughNotifier()) {
        FNotifier->Show(title, text, FBalloonActionLabel);
    } else if (Kind() == TTrayHostKind::XEmbed || Kind() == TTrayHostKind::System) {
        // Qt's icon is missing here only on a desktop under a test's stand-in host, where Qt
        // would show nothing either.
        if (FTray != nullptr)
            FTray->showMessage(title, text, QSystemTrayIcon::NoIcon, BalloonTimeoutMs);
    } else {
        // Nothing can show it now (or which tray there is is not known yet); a tray host or a
        // notification server that comes will.
        FWaitingTitle = title;
        FWaitingText = text;
        BalloonGone();
        return;
    }
    FWaitingTitle.clear();
    FWaitingText.clear();
    FBalloonOnDisplay = true;
    FBalloonTimer->start();
}

void TDesktopIntegration::ClearBalloon()
{
    FLastBalloonTitle.clear();
    FLastBalloonHint.clear();
    FWaitingTitle.clear();
    FWaitingText.clear();
    FNotifier->Withdraw();
    // On an XEmbed tray Qt's own balloon goes away when asked to show nothing; on a
    // StatusNotifier tray Qt would send that empty balloon as a notification of its own.
    if (FTray != nullptr && FIconKind != TTrayHostKind::StatusNotifier && Kind() != TTrayHostKind::StatusNotifier)
        FTray->showMessage(QString(), QString(), QSystemTrayIcon::NoIcon, BalloonTimeoutMs);
    BalloonGone();
}

bool TDesktopIntegration::NotificationOnDisplay() const
{
    return FNotifier->OnDisplay();
}

QString TDesktopIntegration::NotificationServerName() const
{
    return FNotifier->ServerName();
}

bool TDesktopIntegration::BalloonThroughNotifier() const
{
    // Qt's balloon on a StatusNotifier tray carries no action, so a click on it never comes
    // back; without a tray there is no balloon at all. Only an XEmbed tray keeps Qt's.
    return Kind() != TTrayHostKind::XEmbed && Kind() != TTrayHostKind::System && FNotifier->ServerAvailable();
}

void TDesktopIntegration::BalloonGone()
{
    FBalloonOnDisplay = false;
    FBalloonTimer->stop();
}

void TDesktopIntegration::ReportIconPress()
{
    emit Click();
}

void TDesktopIntegration::ReportBalloonClick()
{
    // Qt's XEmbed icon reports every press on the icon while its balloon shows as a click on
    // the balloon too, and takes the balloon away; the press itself follows as the icon's
    // report. Only a press on the balloon is a balloon click: one on the icon is a plain click
    // (or the menu), and the alert stays as it was. Where the press was tells them apart: the
    // pointer is still there while Qt reports it.
    // On a StatusNotifier tray Qt reports the action of any notification on the bus, anyone's,
    // as a click on its balloon; ours there is the notifier's, which reports its own click.
    if (Kind() == TTrayHostKind::StatusNotifier)
        return;
    FBalloonOnDisplay = false;
    FBalloonTimer->stop();
    // The system's own balloon reports only clicks on itself.
    if (Kind() != TTrayHostKind::System && IconGeometry().contains(QCursor::pos()))
        return;
    emit BalloonClick();
}
