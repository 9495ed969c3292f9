// The program on sway, a Wayland desktop, started headless: the window through XWayland, the
// icon in waybar's tray (a StatusNotifier host) and the alert in mako, all on a private session
// bus, started here and stopped by their pids. A headless sway has no pointer, so the clicks are
// the ones its programs make: waybar's left click on an icon calls its Activate, and mako's
// default binding ("makoctl invoke") invokes a notification's default action. Skipped where
// sway, waybar, mako or XWayland is missing (scripts/setup installs them).
#include "tests/support/StandInDesktop.h"
#include "tests/support/DesktopPrograms.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestServer.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WatcherProperty.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

constexpr int WaitMs = 30000;

class SwayDesktopTest : public ::testing::Test, protected TProgramCopy {
protected:
    SwayDesktopTest()
        : TProgramCopy(QStringLiteral(ZELTARO_EXECUTABLE), QStringLiteral("sway"))
        , Bus(false)
    {
    }

    void SetUp() override
    {
        for (const QString &program : {QStringLiteral("sway"), QStringLiteral("waybar"), QStringLiteral("mako"),
                                       QStringLiteral("makoctl"), QStringLiteral("Xwayland")})
            if (QStandardPaths::findExecutable(program).isEmpty())
                GTEST_SKIP() << program.toStdString() << " is not installed (scripts/setup installs it)";
        ASSERT_TRUE(Runtime.isValid());
        QFile::setPermissions(Runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // sway tells its own programs where its Wayland and XWayland displays are.
        const QString displays = Runtime.path() + QStringLiteral("/displays");
        const QString config = Runtime.path() + QStringLiteral("/sway.conf");
        WriteFile(config, QStringLiteral("xwayland enable\n"
                                         "exec sh -c 'printf \"%s %s\" \"$WAYLAND_DISPLAY\" \"$DISPLAY\" > %1.part && mv %1.part %1'\n")
                              .arg(displays)
                              .toUtf8());
        // sway refuses to run as root (it could not give up root's rights): for root it runs in
        // a user namespace of its own as an ordinary user there, with no root to give up (and
        // XWayland can drop to that user to compile its keymap).
        QStringList sway{QStringLiteral("sway"), QStringLiteral("-c"), config};
        if (::geteuid() == 0)
            sway = QStringList{QStringLiteral("unshare"), QStringLiteral("--user"), QStringLiteral("--map-user=1000"),
                               QStringLiteral("--map-group=1000")} + sway;
        QProcess &compositor = Start(sway.takeFirst(), sway);
        QStringList names;
        ASSERT_TRUE(WaitUntil([&] {
            QFile file(displays);
            if (!file.open(QIODevice::ReadOnly))
                return compositor.state() != QProcess::Running;
            names = QString::fromUtf8(file.readAll()).split(u' ', Qt::SkipEmptyParts);
            return true;
        }, WaitMs)) << "sway did not start";
        ASSERT_EQ(names.size(), 2) << "sway did not start with XWayland: " << compositor.readAll().toStdString();
        WaylandDisplay = names.at(0);
        XDisplay = names.at(1);

        const QString bar = Runtime.path() + QStringLiteral("/waybar.json");
        WriteFile(bar, R"({"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"], "tray": {"icon-size": 22}})");
        Start(QStringLiteral("mako"), {});
        Start(QStringLiteral("waybar"), {QStringLiteral("-c"), bar});
        Check = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(Bus.Address(), QStringLiteral("sway-check")));
        ASSERT_TRUE(WaitUntil([this] { return WatcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool(); }, WaitMs))
            << "waybar's tray did not register as a StatusNotifier host";
    }

    void TearDown() override
    {
        Kill();
        Programs.StopAll();
        Check.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("sway-check"));
    }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Runtime.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), Bus.Address());
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        env.remove(QStringLiteral("SWAYSOCK"));
        if (WaylandDisplay.isEmpty())
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        else
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), WaylandDisplay);
        if (XDisplay.isEmpty())
            env.remove(QStringLiteral("DISPLAY"));
        else
            env.insert(QStringLiteral("DISPLAY"), XDisplay);
        return env;
    }

    QProcess &Start(const QString &program, const QStringList &args)
    {
        // wlroots starts XWayland with -core: a failed start leaves its core there, not in the
        // folder the tests run from.
        return Programs.Start(program, args, Environment(), TDesktopPrograms::TOutput::Merged, Runtime.path());
    }

    // Runs a tool of this desktop to its end; its standard output, trimmed.
    QString Run(const QString &program, const QStringList &args) const
    {
        return TDesktopPrograms::Run(program, args, Environment(), WaitMs);
    }

    // The program as a user starts it there: an X11 program on XWayland (Qt's own choice where
    // its Wayland plugin is missing, made here where it is not).
    void StartProgram()
    {
        QProcessEnvironment env = Environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        Program.setProcessEnvironment(env);
        Program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Program.start(ExeFile, {});
        ASSERT_TRUE(Program.waitForStarted());
        ASSERT_TRUE(WaitUntil([this] { return WindowShown(); }, WaitMs))
            << "no window on view; log:\n" << LogLines().toStdString();
    }

    // The program's main window mapped on XWayland (the tray icon there is no X window at all).
    bool WindowShown() const
    {
        return !Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                QString::number(Program.processId()), QStringLiteral("--name"),
                                                QStringLiteral("Техподдержка")})
                    .isEmpty();
    }

    QVariant WatcherProperty(const QString &name) const { return ReadWatcherProperty(*Check, name); }

    // waybar's left click on the icon.
    bool ActivateIcon() const
    {
        const QStringList items = WatcherProperty(QStringLiteral("RegisteredStatusNotifierItems")).toStringList();
        if (items.isEmpty())
            return false;
        const QString item = items.constLast();
        const qsizetype slash = item.indexOf(u'/');
        QDBusMessage activate = QDBusMessage::createMethodCall(item.left(slash), item.mid(slash), QStringLiteral("org.kde.StatusNotifierItem"),
                                                               QStringLiteral("Activate"));
        activate << 0 << 0;
        return Check->call(activate, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
    }

    // What mako shows, as makoctl lists it.
    QString MakoList() const { return Run(QStringLiteral("makoctl"), {QStringLiteral("list")}); }

    static void WriteFile(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    }

    TPrivateSessionBus Bus;
    QTemporaryDir Runtime;
    QString WaylandDisplay;
    QString XDisplay;
    std::unique_ptr<QDBusConnection> Check;
    TDesktopPrograms Programs;
};

} // namespace

// The icon goes to waybar's tray and its click toggles the window; the alert shows in mako, and
// its default action dismisses it, leaves the window on view and takes the notification away
// (mako leaves that to the program).
TEST_F(SwayDesktopTest, TrayClickAndTheNotificationsActionWhichOpensAndCloses)
{
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 501"));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitUntil([&] { return !WatcherProperty(QStringLiteral("RegisteredStatusNotifierItems")).toStringList().isEmpty(); }))
        << "the icon did not register with waybar's tray";
    ASSERT_TRUE(WaitUntil([&] { return MakoList().contains(QStringLiteral("У вас есть не прочитанные сообщения!")); }))
        << "mako shows no alert: " << MakoList().toStdString() << "\nlog:\n" << LogLines().toStdString();

    ASSERT_TRUE(ActivateIcon());
    ASSERT_TRUE(WaitUntil([&] { return !WindowShown(); })) << "the icon's click left the window on view";
    ASSERT_TRUE(ActivateIcon());
    ASSERT_TRUE(WaitUntil([&] { return WindowShown(); })) << "the icon's click did not bring the window back";

    Run(QStringLiteral("makoctl"), {QStringLiteral("invoke")});
    EXPECT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("Clear BalloonHint (AClear = True)")); })) << "the alert was not dismissed";
    EXPECT_TRUE(WaitUntil([&] { return !MakoList().contains(QStringLiteral("Техподдержка")); }))
        << "the notification stayed after its action: " << MakoList().toStdString();
    EXPECT_FALSE(WaitUntil([&] { return !WindowShown(); }, 1500)) << "the notification's action put the window away";

    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
}

// The notification needs no action to go: the program's end takes it away from mako.
TEST_F(SwayDesktopTest, TheProgramsEndWithdrawsItsNotification)
{
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 501"));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitUntil([&] { return MakoList().contains(QStringLiteral("У вас есть не прочитанные сообщения!")); }))
        << "mako shows no alert: " << MakoList().toStdString();
    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
    EXPECT_TRUE(WaitUntil([&] { return !MakoList().contains(QStringLiteral("Техподдержка")); }))
        << "the notification outlived the program: " << MakoList().toStdString();
}
