// The program on a real X display: the virtual server Xvfb, the window manager openbox and the
// XEmbed tray host trayer (or XFCE's panel and dunst on a private session bus, or stand-ins of a
// StatusNotifier host on one), all started here and stopped by their pids. xdotool clicks as the
// administrator would, xwininfo and xprop read what the window system holds, and imagemagick's
// import takes pictures of the tray icon, its balloon and its menu (written to build/pictures,
// or to the folder ZELTARO_PICTURES_DIR names).
#include "tests/support/StandInDesktop.h"
#include "tests/support/DesktopPrograms.h"
#include "tests/support/ExeFolder.h"
#include "tests/support/ProgramCopy.h"
#include "tests/support/SessionBus.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestServer.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/WatcherProperty.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStyleHints>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr int WaitMs = 30000;

QString PicturesFolder()
{
    QString folder = qEnvironmentVariable("ZELTARO_PICTURES_DIR");
    if (folder.isEmpty())
        folder = BuildDir() + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    return folder;
}

// A display of the test's own with a window manager and a tray host on it.
class TXDisplay {
public:
    // `trayHost` false: the window manager alone, as on a desktop without any tray.
    explicit TXDisplay(bool trayHost = true)
        : FTrayHost(trayHost)
    {
        try {
            Open();
        } catch (...) {
            Close();
            throw;
        }
    }

    ~TXDisplay() { Close(); }

private:
    void Open()
    {
        // On a loaded machine a display now and then refused its first client (the window
        // manager ended at once with "Failed to open the display") although Xvfb had given its
        // number; the environment, not the program under test, so a fresh try is made and the
        // failure message carries what Xvfb and openbox said.
        std::string failures;
        for (int attempt = 1; attempt <= 3; ++attempt) {
            std::string why;
            if (OpenDisplayAndWindowManager(why))
                return;
            failures += "try " + std::to_string(attempt) + ": " + why + "\n";
            StopAll();
        }
        throw std::runtime_error("no display with a window manager:\n" + failures);
    }

    bool OpenDisplayAndWindowManager(std::string &why)
    {
        // Xvfb chooses a free display number and writes it to the descriptor it is given.
        QProcess &xvfb = Start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                         QStringLiteral("-screen"), QStringLiteral("0"),
                                                         QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                                         QStringLiteral("tcp")});
        QByteArray number;
        WaitUntil([&] {
            xvfb.waitForReadyRead(50);
            number += xvfb.readAllStandardOutput();
            return number.contains('\n') || xvfb.state() != QProcess::Running;
        });
        const auto xvfbSaid = [&xvfb] {
            return std::string(xvfb.state() == QProcess::Running ? "Xvfb running" : "Xvfb ended") + ", it said: " +
                   xvfb.readAllStandardError().trimmed().toStdString();
        };
        if (number.trimmed().isEmpty()) {
            why = "Xvfb gave no display number; " + xvfbSaid();
            return false;
        }
        FDisplay = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

        // The display takes clients before the window manager is asked to start on it.
        const auto displayAnswers = [this] {
            return Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTED")}, 2000)
                .contains(QStringLiteral("_NET_SUPPORTED"));
        };
        if (!WaitUntil(displayAnswers, 20000)) {
            why = "display " + FDisplay.toStdString() + " took no client; " + xvfbSaid();
            return false;
        }

        // The window manager is up once it announces itself on the root window. Each look is
        // short: a server grabbed for a moment must not hold the whole wait in one call.
        QProcess &openbox = Start(QStringLiteral("openbox"), {});
        const auto windowManagerUp = [this, &openbox] {
            return openbox.state() != QProcess::Running ||
                   Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, 2000)
                       .contains(QStringLiteral("window id"));
        };
        if (!WaitUntil(windowManagerUp, 60000) || openbox.state() != QProcess::Running) {
            why = "openbox did not start on " + FDisplay.toStdString() + " (" +
                  (openbox.state() == QProcess::Running ? "running" : "ended") + "): " +
                  openbox.readAll().trimmed().toStdString() + "; " + xvfbSaid();
            return false;
        }
        if (FTrayHost)
            StartTrayHost();
        return true;
    }

public:
    // trayer, started with the display or later (a tray host that comes after the program).
    void StartTrayHost()
    {
        FTrayer = &Start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                                         QStringLiteral("--height"), QStringLiteral("32"), QStringLiteral("--transparent"),
                                         QStringLiteral("false")});
        if (!WaitUntil([this] { return !Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--classname"),
                                                                        QStringLiteral("^panel$")}).isEmpty(); }))
            throw std::runtime_error("trayer did not start");
    }

    // trayer ends, as a panel that crashes or is closed.
    void StopTrayHost()
    {
        if (FTrayer == nullptr)
            return;
        FTrayer->terminate();
        if (!FTrayer->waitForFinished(5000)) {
            FTrayer->kill();
            FTrayer->waitForFinished(5000);
        }
        FTrayer = nullptr;
    }

private:
    void Close() { StopAll(); }

    void StopAll()
    {
        FPrograms.StopAll();
        FTrayer = nullptr;
    }

public:
    // What a program started on this display sees: the display, Qt's X11 platform, and no
    // session bus (not even one autolaunched for the display), so the icon goes to the XEmbed
    // tray that trayer hosts.
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), FDisplay);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(NoSessionBus));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // Runs an X tool on this display to its end; its standard output, trimmed.
    QString Run(const QString &program, const QStringList &args, int timeoutMs = WaitMs) const
    {
        return TDesktopPrograms::Run(program, args, Environment(), timeoutMs);
    }

    // A program of the desktop (a panel, a notification daemon) on this display and the given
    // session bus, ended with the display.
    QProcess &StartOnSessionBus(const QString &program, const QStringList &args, const QString &sessionBus)
    {
        return Start(program, args, sessionBus);
    }

private:
    QProcess &Start(const QString &program, const QStringList &args, const QString &sessionBus = QString())
    {
        QProcessEnvironment env = Environment();
        if (!sessionBus.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
        return FPrograms.Start(program, args, env,
                               program == QStringLiteral("Xvfb") ? TDesktopPrograms::TOutput::Apart
                                                                 : TDesktopPrograms::TOutput::Merged);
    }

    bool FTrayHost = true;
    QProcess *FTrayer = nullptr;
    QString FDisplay = QStringLiteral(":0");
    TDesktopPrograms FPrograms;
};

// No alert unless a test makes the first user unread.
class RealTrayTest : public ::testing::Test, protected TProgramCopy {
protected:
    explicit RealTrayTest(bool trayHost = true)
        : TProgramCopy(QStringLiteral(ZELTARO_EXECUTABLE), QStringLiteral("tray"))
        , Display(trayHost)
    {
    }

    // Before the display goes.
    ~RealTrayTest() override { Kill(); }

    // Starts the program and waits for its window (unless start-up waits in a box, before the
    // window is shown) and its icon in the tray.
    void StartProgram(bool window = true, bool icon = true)
    {
        QProcessEnvironment env = Display.Environment();
        if (!SessionBus.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), SessionBus);
        Program.setProcessEnvironment(env);
        Program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Program.start(ExeFile, {});
        ASSERT_TRUE(Program.waitForStarted());
        if (window) {
            ASSERT_TRUE(WaitUntil([this] { return !(MainWindow = FindMainWindow()).isEmpty(); }))
                << "no window on view; log:\n" << LogLinesOf(LogFile).join(u'\n').toStdString();
        }
        if (icon) {
            ASSERT_TRUE(WaitUntil([this] { return !(Icon = FindTrayIcon()).isEmpty(); })) << "the icon is not in the tray";
        }
    }

    QStringList ProgramWindows(bool visibleOnly) const
    {
        QStringList args{QStringLiteral("search")};
        if (visibleOnly)
            args << QStringLiteral("--onlyvisible");
        args << QStringLiteral("--pid") << QString::number(Program.processId());
        return Display.Run(QStringLiteral("xdotool"), args).split(u'\n', Qt::SkipEmptyParts);
    }

    QString WindowType(const QString &window) const
    {
        return Display.Run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_WINDOW_TYPE")});
    }

    bool OverrideRedirect(const QString &window) const
    {
        return Display.Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
            .contains(QStringLiteral("Override Redirect State: yes"));
    }

    // The program's main window: the one on view that the window manager frames (popups,
    // balloons and the icon in the tray are not framed) and that is no dialog (Qt names a
    // dialog's type normal as well, after dialog).
    QString FindMainWindow() const
    {
        for (const QString &window : ProgramWindows(true)) {
            const QString type = WindowType(window);
            if (type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL")) &&
                !type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")) && !OverrideRedirect(window))
                return window;
        }
        return QString();
    }

    // An error box: a dialog window on view.
    QString FindDialog() const
    {
        for (const QString &window : ProgramWindows(true))
            if (WindowType(window).contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")))
                return window;
        return QString();
    }

    // The menu's two items, "Открыть" above "Выход": the middle of each half.
    static QPoint OpenItem(const QRect &menu) { return QPoint(menu.center().x(), menu.top() + menu.height() / 4); }
    static QPoint ExitItem(const QRect &menu) { return QPoint(menu.center().x(), menu.top() + menu.height() * 3 / 4); }

    // Opens the tray menu with a right click and clicks its last item, "Выход".
    void ChooseExit()
    {
        ClickAt(Geometry(Icon).center(), 3);
        QString menu;
        ASSERT_TRUE(WaitUntil([&] { return !(menu = FindMenu()).isEmpty(); })) << "no menu";
        ClickAt(ExitItem(Geometry(menu)));
        if (!Program.waitForFinished(WaitMs))
            ADD_FAILURE() << "still running after the click on the item; the menu is "
                          << (FindMenu().isEmpty() ? "closed" : "still open") << "; log:\n"
                          << LogLinesOf(LogFile).join(u'\n').toStdString();
    }

    // The balloon: Qt's own tip window beside the icon.
    QString FindBalloon() const
    {
        for (const QString &window : ProgramWindows(true))
            if (WindowType(window).contains(QStringLiteral("_NET_WM_WINDOW_TYPE_TOOLTIP")))
                return window;
        return QString();
    }

    // The open menu: an unframed window on view that is neither the icon nor the balloon.
    QString FindMenu() const
    {
        for (const QString &window : ProgramWindows(true))
            if (window != Icon && OverrideRedirect(window) && !WindowType(window).contains(QStringLiteral("TOOLTIP")))
                return window;
        return QString();
    }

    // The program's window that the tray host has taken in: one whose ancestors include a
    // window of trayer's.
    QString FindTrayIcon() const
    {
        for (const QString &window : ProgramWindows(false)) {
            QString current = window;
            for (int depth = 0; depth < 8; ++depth) {
                const QString info = Display.Run(QStringLiteral("xwininfo"), {QStringLiteral("-children"), QStringLiteral("-id"), current});
                const QRegularExpressionMatch parent =
                    QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)")).match(info);
                const QRegularExpressionMatch root =
                    QRegularExpression(QStringLiteral("Root window id: (0x[0-9a-f]+)")).match(info);
                if (!parent.hasMatch() || (root.hasMatch() && parent.captured(1) == root.captured(1)))
                    break;
                current = parent.captured(1);
                if (Display.Run(QStringLiteral("xprop"), {QStringLiteral("-id"), current, QStringLiteral("WM_CLASS")})
                        .contains(QStringLiteral("\"trayer\"")))
                    return window;
            }
        }
        return QString();
    }

    QRect Geometry(const QString &window) const
    {
        const QString info = Display.Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        auto field = [&info](const QString &name) {
            const QRegularExpressionMatch m = QRegularExpression(name + QStringLiteral(":\\s+(-?\\d+)")).match(info);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        return QRect(field(QStringLiteral("Absolute upper-left X")), field(QStringLiteral("Absolute upper-left Y")),
                     field(QStringLiteral("Width")), field(QStringLiteral("Height")));
    }

    // Mapped and viewable: on the screen.
    bool Shown(const QString &window) const
    {
        return Display.Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}).contains(QStringLiteral("IsViewable"));
    }

    // The state the window manager keeps: Normal, Iconic (minimised, with a taskbar entry) or
    // Withdrawn (hidden: no taskbar entry at all).
    QString WmState(const QString &window) const
    {
        const QString state = Display.Run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")});
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("window state: (\\w+)")).match(state);
        return m.hasMatch() ? m.captured(1) : QStringLiteral("Withdrawn");
    }

    QString NetWmState(const QString &window) const
    {
        return Display.Run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
    }

    void ClickAt(const QPoint &point, int button = 1, int repeat = 1)
    {
        // Two presses within the double-click time are a double click, which counts once: a
        // separate click waits that time out first.
        const int doubleClickMs = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200;
        if (FLastClick.isValid() && FLastClick.elapsed() < doubleClickMs)
            QThread::msleep(doubleClickMs - FLastClick.elapsed());
        Display.Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                                QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(repeat),
                                                QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button)});
        FLastClick.start();
    }
    void ClickIcon(int button = 1, int repeat = 1) { ClickAt(Geometry(Icon).center(), button, repeat); }

    // A picture of part of the screen; a blank one (a single colour) is no picture of anything.
    QImage Picture(const QString &name, const QRect &area) const
    {
        const QString file = PicturesFolder() + QLatin1Char('/') + name;
        QFile::remove(file);
        Display.Run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                               QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
                                               QStringLiteral("+repage"), file});
        return QImage(file);
    }

    // Whether the icon changes its picture within a second: its frames step every 300 ms while
    // it animates.
    bool IconAnimates() const
    {
        const QRect icon = Geometry(Icon);
        QSet<QByteArray> seen;
        for (int look = 0; look < 8; ++look) {
            const QImage picture = Picture(QStringLiteral("tray-icon-look.png"), icon);
            seen.insert(QByteArray(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes()));
            QThread::msleep(150);
        }
        return seen.size() > 1;
    }

    static int Colours(const QImage &image)
    {
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(image.pixel(x, y));
        return int(colours.size());
    }

    TXDisplay Display;
    QString SessionBus;     // the program's session bus; none unless a test gives one
    QString MainWindow;
    QString Icon;
    QElapsedTimer FLastClick;
};

// The window manager alone: no tray host at all.
class NoTrayHostTest : public RealTrayTest {
protected:
    NoTrayHostTest()
        : RealTrayTest(false)
    {
    }
};

} // namespace

TEST_F(RealTrayTest, IconShowsTheFirstImageWithoutAnAlert)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const QRect icon = Geometry(Icon);
    ASSERT_GT(icon.width(), 0);
    const QImage picture = Picture(QStringLiteral("tray-icon.png"), icon);
    ASSERT_FALSE(picture.isNull());
    // The first image's green arrow; the other two are grey and dark copies without it.
    bool green = false;
    for (int y = 0; y < picture.height() && !green; ++y)
        for (int x = 0; x < picture.width() && !green; ++x) {
            const QColor c = picture.pixelColor(x, y);
            green = c.green() > c.red() + 40 && c.green() > c.blue() + 40;
        }
    EXPECT_TRUE(green) << "the tray does not show the first image";

    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
}

TEST_F(RealTrayTest, BalloonAndClicksOnTheIconHideAndShowTheWindow)
{
    // The first user of the list is unread for administrator 01: start-up's first alert tick
    // shows the balloon at once.
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 501"));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    const QRect icon = Geometry(Icon);
    ASSERT_GT(icon.width(), 0);

    QString balloon;
    ASSERT_TRUE(WaitUntil([&] { return !(balloon = FindBalloon()).isEmpty(); }))
        << "no balloon; log:\n" << LogLinesOf(LogFile).join(u'\n').toStdString();
    const QRect balloonArea = Geometry(balloon).united(icon).adjusted(-8, -8, 8, 8) & QRect(0, 0, 1024, 768);
    const QImage balloonPicture = Picture(QStringLiteral("tray-balloon.png"), balloonArea);
    EXPECT_GT(Colours(balloonPicture), 8);

    // A press on the icon while the balloon shows is a plain click: the window goes to the tray,
    // Qt takes the balloon away, and the alert goes on (the icon animates until read marking).
    ClickIcon();
    ASSERT_TRUE(WaitUntil([&] { return !Shown(MainWindow); })) << "the window stayed on view";
    EXPECT_TRUE(WaitUntil([&] { return FindBalloon().isEmpty(); })) << "the balloon stayed";
    EXPECT_EQ(WmState(MainWindow), QStringLiteral("Withdrawn"));
    EXPECT_TRUE(IconAnimates()) << "the alert was dismissed by a press on the icon";
    EXPECT_FALSE(Logged(QStringLiteral("Clear BalloonHint (AClear = True)")));

    // A plain click brings it back, on top and active.
    ClickIcon();
    ASSERT_TRUE(WaitUntil([&] { return Shown(MainWindow); })) << "the window did not come back";
    EXPECT_EQ(WmState(MainWindow), QStringLiteral("Normal"));
    EXPECT_TRUE(WaitUntil([&] {
        return Display.Run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}) == MainWindow;
    })) << "the window is not the active one";

    // A double click is one click: hidden, and it stays hidden.
    ClickIcon(1, 2);
    ASSERT_TRUE(WaitUntil([&] { return !Shown(MainWindow); }));
    EXPECT_FALSE(WaitUntil([&] { return Shown(MainWindow); }, 1500)) << "the second press toggled again";

    Program.terminate();
    ExpectOrderlyEnd();
}

// A click on the balloon itself dismisses the alert (the animation stops) and toggles the window.
TEST_F(RealTrayTest, ClickOnTheBalloonDismissesTheAlertAndHidesTheWindow)
{
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 501"));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    QString balloon;
    ASSERT_TRUE(WaitUntil([&] { return !(balloon = FindBalloon()).isEmpty(); }))
        << "no balloon; log:\n" << LogLinesOf(LogFile).join(u'\n').toStdString();
    ASSERT_TRUE(IconAnimates());

    ClickAt(Geometry(balloon).center());
    ASSERT_TRUE(WaitUntil([&] { return !Shown(MainWindow); })) << "the window stayed on view";
    EXPECT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("Clear BalloonHint (AClear = True)")); }));
    EXPECT_TRUE(WaitUntil([&] { return FindBalloon().isEmpty(); })) << "the balloon stayed";
    EXPECT_FALSE(IconAnimates()) << "the icon still animates";

    Program.terminate();
    ExpectOrderlyEnd();
}

TEST_F(RealTrayTest, CloseAndMinimiseHideTheWindowWithoutTaskbarEntryAndTheTrayRestoresIt)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram());

    // Alt+F4 through the window manager: the close question, answered by hiding.
    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), MainWindow});
    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(WaitUntil([&] { return !Shown(MainWindow); })) << "Alt+F4 did not hide the window";
    EXPECT_EQ(WmState(MainWindow), QStringLiteral("Withdrawn"));
    EXPECT_EQ(Program.state(), QProcess::Running);

    ClickIcon();
    ASSERT_TRUE(WaitUntil([&] { return Shown(MainWindow); }));
    const QSize normalSize = Geometry(MainWindow).size();

    // Maximised (a double click on the title bar, in openbox), closed, and back from the tray:
    // in its normal size.
    const QRect client = Geometry(MainWindow);
    ClickAt(QPoint(client.center().x(), client.top() - 8), 1, 2);
    ASSERT_TRUE(WaitUntil([&] { return NetWmState(MainWindow).contains(QStringLiteral("MAXIMIZED_VERT")); }))
        << "the title bar's double click did not maximise";
    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(WaitUntil([&] { return !Shown(MainWindow); }));
    ClickIcon();
    ASSERT_TRUE(WaitUntil([&] { return Shown(MainWindow) && !NetWmState(MainWindow).contains(QStringLiteral("MAXIMIZED")); }))
        << NetWmState(MainWindow).toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Geometry(MainWindow).size() == normalSize; }));

    // Minimised, the window leaves the screen and the taskbar: withdrawn, not iconic.
    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), MainWindow});
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Withdrawn"); }))
        << "minimised but not hidden: " << WmState(MainWindow).toStdString();

    // Back from the tray, no longer minimised.
    ClickIcon();
    ASSERT_TRUE(WaitUntil([&] { return Shown(MainWindow); }));
    EXPECT_EQ(WmState(MainWindow), QStringLiteral("Normal"));

    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
}

TEST_F(RealTrayTest, MenuExitEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram());

    // A right click opens the menu at the mouse.
    const QPoint mouse = Geometry(Icon).center();
    ClickAt(mouse, 3);
    QString menu;
    ASSERT_TRUE(WaitUntil([&] { return !(menu = FindMenu()).isEmpty(); })) << "no menu";
    const QRect menuArea = Geometry(menu);
    // Placed by the mouse (moved as far as the screen's edge needs, so a corner touches it).
    EXPECT_TRUE(menuArea.adjusted(-4, -4, 4, 4).contains(mouse))
        << "the menu is not at the mouse";
    Picture(QStringLiteral("tray-menu.png"), menuArea.united(Geometry(Icon)).adjusted(-4, -4, 4, 4) & QRect(0, 0, 1024, 768));
    EXPECT_TRUE(Program.state() == QProcess::Running);

    // Its last item, "Выход".
    ClickAt(ExitItem(menuArea));
    if (!Program.waitForFinished(WaitMs))
        ADD_FAILURE() << "still running after the click on the item; the menu is "
                      << (FindMenu().isEmpty() ? "closed" : "still open") << "; log:\n"
                      << LogLinesOf(LogFile).join(u'\n').toStdString();
    ExpectOrderlyEnd();
}

// "Открыть" above "Выход" brings the window back from the tray, and leaves a window on view
// where it is.
TEST_F(RealTrayTest, MenuOpenShowsTheWindowAndNeverHidesIt)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ClickIcon();
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Withdrawn"); }));

    for (int round = 0; round < 2; ++round) {
        ClickIcon(3);
        QString menu;
        ASSERT_TRUE(WaitUntil([&] { return !(menu = FindMenu()).isEmpty(); })) << "no menu";
        if (round == 0)
            Picture(QStringLiteral("tray-menu-open.png"), Geometry(menu));
        ClickAt(OpenItem(Geometry(menu)));
        ASSERT_TRUE(WaitUntil([&] { return Shown(MainWindow) && WmState(MainWindow) == QStringLiteral("Normal"); }))
            << "round " << round << ": " << WmState(MainWindow).toStdString();
        EXPECT_TRUE(WaitUntil([&] {
            return Display.Run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}) == MainWindow;
        })) << "the window is not the active one";
        EXPECT_FALSE(WaitUntil([&] { return !Shown(MainWindow); }, 1000)) << "round " << round << " hid the window";
    }

    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
}

TEST_F(RealTrayTest, SignalWhileHiddenInTheTrayEndsTheProgramInOrder)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ClickIcon();
    ASSERT_TRUE(WaitUntil([&] { return !Shown(MainWindow); }));

    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
}

// A failed refresh's box waits for OK, but the tray goes on answering: its clicks hide and show
// the window, and "Выход" from its menu ends the program in order.
TEST_F(RealTrayTest, WhileAnErrorBoxWaitsTheTrayTogglesTheWindowAndItsExitEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    // The users table goes away: the next refresh, within ten seconds, opens a box.
    Db.Admin().Exec(QStringLiteral("RENAME TABLE zeltaro_users TO zeltaro_users_away"));
    QString box;
    ASSERT_TRUE(WaitUntil([&] { return !(box = FindDialog()).isEmpty(); }))
        << "no error box; log:\n" << LogLinesOf(LogFile).join(u'\n').toStdString();
    Picture(QStringLiteral("tray-error-box.png"), Geometry(box).adjusted(-8, -8, 8, 8) & QRect(0, 0, 1024, 768));

    ClickIcon();
    EXPECT_TRUE(WaitUntil([&] { return !Shown(MainWindow); })) << "the tray click did not hide the window";
    ClickIcon();
    EXPECT_TRUE(WaitUntil([&] { return Shown(MainWindow); })) << "the tray click did not show the window";
    EXPECT_FALSE(FindDialog().isEmpty()) << "the box went away";

    ASSERT_NO_FATAL_FAILURE(ChooseExit());
    ExpectOrderlyEnd();
}

// Start-up itself waits in a box (the server refused its connection) before the window is
// shown: "Выход" from the tray ends the program there, without entering the message loop.
TEST_F(RealTrayTest, ExitChosenWhileStartUpWaitsInItsBoxEndsTheProgram)
{
    QStringList params = Db.ConnectionParams();
    SetParamLine(params, QStringLiteral("Password"), QStringLiteral("not-the-password"));
    Exe.WriteConnectionFile(params);
    ASSERT_NO_FATAL_FAILURE(StartProgram(false));
    ASSERT_TRUE(WaitUntil([&] { return !FindDialog().isEmpty(); }))
        << "no error box; log:\n" << LogLinesOf(LogFile).join(u'\n').toStdString();
    EXPECT_TRUE(FindMainWindow().isEmpty());

    ASSERT_NO_FATAL_FAILURE(ChooseExit());
    ExpectOrderlyEnd();
}

// Without a tray, close and minimise iconify the window to the taskbar (no dead end).
TEST_F(NoTrayHostTest, CloseAndMinimiseIconifyTheWindowToTheTaskbar)
{
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 501"));
    ASSERT_NO_FATAL_FAILURE(StartProgram(true, false));
    ASSERT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("Play and show Notify")); }))
        << LogLinesOf(LogFile).join(u'\n').toStdString();

    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), MainWindow});
    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Iconic"); }))
        << "Alt+F4 without a tray: " << WmState(MainWindow).toStdString();
    EXPECT_EQ(Program.state(), QProcess::Running);
    // The attention request is checked below, with another window holding the focus: openbox
    // refuses "demands attention" to the window that still holds it.

    // Back from the taskbar, then minimised: iconic again, not withdrawn.
    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), MainWindow});
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Normal"); }));
    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), MainWindow});
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Iconic"); }))
        << "minimised without a tray: " << WmState(MainWindow).toStdString();

    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
}

// A tray host that starts after the program, goes away and comes back: the icon goes there,
// the alert that was waiting is shown then, and while the host is away the window is out of
// no one's reach.
TEST_F(NoTrayHostTest, ATrayerStartedLaterTakesTheIconAndShowsTheWaitingBalloon)
{
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 501"));
    ASSERT_NO_FATAL_FAILURE(StartProgram(true, false));
    ASSERT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("Play and show Notify")); }))
        << LogLinesOf(LogFile).join(u'\n').toStdString();
    // No tray and no notification server: nothing could show the balloon yet.
    EXPECT_TRUE(FindBalloon().isEmpty());

    Display.StartTrayHost();
    ASSERT_TRUE(WaitUntil([this] { return !(Icon = FindTrayIcon()).isEmpty(); })) << "the icon did not go to the tray";
    EXPECT_TRUE(WaitUntil([&] { return !FindBalloon().isEmpty(); })) << "the waiting balloon was not shown";
    EXPECT_TRUE(IconAnimates());

    // The icon's click puts the window away in the tray (no taskbar entry).
    ClickIcon();
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Withdrawn"); }))
        << "the icon's click: " << WmState(MainWindow).toStdString();

    // The tray goes while the window is in it: the window comes back to the taskbar.
    Display.StopTrayHost();
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Iconic"); }))
        << "after the tray went: " << WmState(MainWindow).toStdString();

    // And a tray that comes back takes the icon again; its click shows the window.
    Display.StartTrayHost();
    ASSERT_TRUE(WaitUntil([this] { return !(Icon = FindTrayIcon()).isEmpty(); })) << "the icon did not come back";
    ClickIcon();
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Withdrawn"); }))
        << "the icon's click on an iconified window: " << WmState(MainWindow).toStdString();
    ClickIcon();
    EXPECT_TRUE(WaitUntil([&] { return Shown(MainWindow) && WmState(MainWindow) == QStringLiteral("Normal"); }));

    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
}

// A StatusNotifier host (a panel's watcher) and a notification server on the session bus that
// come after the program, as when the panel starts late or is restarted. The stand-ins of the
// test record what the program sends and click as the panel and the server do.
class LateStatusNotifierHostTest : public NoTrayHostTest {
protected:
    LateStatusNotifierHostTest()
        : Desktop(Bus.Address())
    {
        SessionBus = Bus.Address();
    }

    TPrivateSessionBus Bus;
    TStandInDesktop Desktop;
};

TEST_F(LateStatusNotifierHostTest, AHostThatComesLaterGoesAndComesBackIsUsed)
{
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 501"));
    ASSERT_NO_FATAL_FAILURE(StartProgram(true, false));
    ASSERT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("Play and show Notify")); }))
        << LogLinesOf(LogFile).join(u'\n').toStdString();

    // The panel comes: the icon registers with its watcher, and the alert that was waiting goes
    // to the notification server.
    ASSERT_TRUE(Desktop.AddNotificationServer());
    ASSERT_TRUE(Desktop.AddWatcher());
    ASSERT_TRUE(WaitUntil([&] { return !Desktop.Watcher().Items().isEmpty(); })) << "the icon did not register";
    ASSERT_TRUE(WaitUntil([&] { return !Desktop.Server().Notified().isEmpty(); })) << "the waiting alert was not sent";
    const TNotifyCall sent = Desktop.Server().Notified().constFirst();
    EXPECT_EQ(sent.Body, QStringLiteral("У вас есть не прочитанные сообщения!"));
    EXPECT_TRUE(sent.Actions.contains(QStringLiteral("default")));

    // A click on the icon in the panel puts the window away in the tray: hidden, no taskbar entry.
    const QString item = Desktop.Watcher().Items().constLast();
    ASSERT_TRUE(Desktop.ActivateItem(item));
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Withdrawn"); }))
        << "the icon's click: " << WmState(MainWindow).toStdString();

    // The panel ends: the window comes back to the taskbar.
    Desktop.RemoveWatcher();
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Iconic"); }))
        << "after the watcher went: " << WmState(MainWindow).toStdString();

    // It starts again, and its host clicks the icon before the watcher has answered the
    // program's question whether a host is there (the stand-ins hold every answer back): the
    // click is that answer, and puts the window away. Then the icon registers again and its
    // clicks go on working.
    Desktop.Watcher().Forget();
    ASSERT_TRUE(Desktop.AddWatcher());
    {
        QSemaphore release;
        Desktop.Hold(release);
        const std::unique_ptr<QSemaphore, void (*)(QSemaphore *)> letGo(&release, [](QSemaphore *s) { s->release(); });
        ASSERT_TRUE(Desktop.ActivateItem(item));
        ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Withdrawn"); }))
            << "the click before the watcher's answer: " << WmState(MainWindow).toStdString();
    }
    ASSERT_TRUE(WaitUntil([&] { return !Desktop.Watcher().Items().isEmpty(); })) << "the icon did not register again";
    EXPECT_EQ(Desktop.Watcher().Items().constLast(), item);
    ASSERT_TRUE(Desktop.ActivateItem(item));
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Normal"); }));

    // The notification's default action ("Открыть") dismisses the alert and opens the window
    // put away in the tray; the notification is closed by the program, which this server
    // leaves to it (as mako does).
    ASSERT_TRUE(Desktop.ActivateItem(item));
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Withdrawn"); }));
    const uint id = Desktop.Server().Notified().constLast().Id;
    Desktop.Server().SendAction(id, QStringLiteral("default"));
    EXPECT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("Clear BalloonHint (AClear = True)")); }));
    EXPECT_TRUE(WaitUntil([&] { return Shown(MainWindow) && WmState(MainWindow) == QStringLiteral("Normal"); }));
    EXPECT_TRUE(WaitUntil([&] { return Desktop.Server().Closed().contains(id); })) << "the notification was left on screen";

    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
}

// XFCE's panel with only its system tray plugin (a StatusNotifier host, and an XEmbed tray) and
// the dunst notification daemon, on a private session bus: the desktop a user has, not a
// stand-in. Skipped where they are not installed (scripts/setup installs them).
class XfceDesktopTest : public NoTrayHostTest {
protected:
    XfceDesktopTest()
        : Bus(true)
    {
        SessionBus = Bus.Address();
    }

    // The notification daemon: dunst, or another one a test chooses before SetUp.
    QString Daemon = QStringLiteral("dunst");
    // Whether SetUp starts the panel; a test may start it later (StartPanel).
    bool PanelAtStart = true;

    void SetUp() override
    {
        for (const QString &program : {QStringLiteral("xfce4-panel"), Daemon})
            if (QStandardPaths::findExecutable(program).isEmpty())
                GTEST_SKIP() << program.toStdString() << " is not installed (scripts/setup installs it)";
        // The panel's configuration in the test's home: one panel along the top with the tray
        // plugin alone, so the panel skips its first-run question.
        const QString folder = Home.ConfigHome() + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml");
        QDir().mkpath(folder);
        WriteFile(folder + QStringLiteral("/xfce4-panel.xml"), R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)");
        // dunst's own expiry (10 s) is shorter than the steps below take on a loaded machine;
        // the notification stays until it is acted on, as the test clicks it.
        QStringList daemonArgs;
        if (Daemon == QStringLiteral("dunst")) {
            QDir().mkpath(Home.ConfigHome() + QStringLiteral("/dunst"));
            WriteFile(Home.ConfigHome() + QStringLiteral("/dunst/dunstrc"),
                      "[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n[urgency_critical]\n    timeout = 0\n");
            daemonArgs = {QStringLiteral("-config"), Home.ConfigHome() + QStringLiteral("/dunst/dunstrc")};
        }
        Display.StartOnSessionBus(Daemon, daemonArgs, Bus.Address());
        Check = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(Bus.Address(), QStringLiteral("xfce-check")));
        if (PanelAtStart)
            ASSERT_NO_FATAL_FAILURE(StartPanel());
    }

    void StartPanel()
    {
        Display.StartOnSessionBus(QStringLiteral("xfce4-panel"), {}, Bus.Address());
        ASSERT_TRUE(WaitUntil([this] { return WatcherProperty(QStringLiteral("IsStatusNotifierHostRegistered")).toBool(); }))
            << "the panel's StatusNotifier host did not register";
    }

    void TearDown() override
    {
        Check.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("xfce-check"));
    }

    QVariant WatcherProperty(const QString &name) const { return ReadWatcherProperty(*Check, name); }

    QString FindWindowOf(const QString &className) const
    {
        return Display.Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--classname"), className})
            .split(u'\n', Qt::SkipEmptyParts)
            .value(0);
    }

    static void WriteFile(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    }

    TPrivateSessionBus Bus;
    std::unique_ptr<QDBusConnection> Check;
};

// Where the panel shows the icon: the box around the first image's green arrow (the tray
// plugin is the panel's only plugin, so nothing else there is green).
QRect GreenArea(const QImage &picture)
{
    QRect area;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.green() > c.red() + 40 && c.green() > c.blue() + 40)
                area = area.united(QRect(x, y, 1, 1));
        }
    return area;
}

TEST_F(XfceDesktopTest, IconNotificationClickAndExitOnTheRealPanel)
{
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 501"));
    ASSERT_NO_FATAL_FAILURE(StartProgram(true, false));
    ASSERT_TRUE(WaitUntil([&] { return !WatcherProperty(QStringLiteral("RegisteredStatusNotifierItems")).toStringList().isEmpty(); }))
        << "the icon did not register with the panel's watcher";
    const QString panel = FindWindowOf(QStringLiteral("xfce4-panel"));
    ASSERT_FALSE(panel.isEmpty());
    const QRect panelArea = Geometry(panel);

    // The icon on the panel, animating (its green frame comes and goes).
    QRect icon;
    ASSERT_TRUE(WaitUntil([&] {
        icon = GreenArea(Picture(QStringLiteral("xfce-panel.png"), panelArea));
        return !icon.isEmpty();
    })) << "the panel shows no icon of ours";
    icon = icon.translated(panelArea.topLeft()).adjusted(-6, -6, 6, 6) & panelArea;
    const auto animates = [&] {
        QSet<QByteArray> seen;
        for (int look = 0; look < 8; ++look) {
            const QImage picture = Picture(QStringLiteral("xfce-icon-look.png"), icon);
            seen.insert(QByteArray(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes()));
            QThread::msleep(150);
        }
        return seen.size() > 1;
    };
    EXPECT_TRUE(animates()) << "the icon does not animate while the alert runs";

    // The alert as a notification of dunst, with its action.
    QString bubble;
    ASSERT_TRUE(WaitUntil([&] { return !(bubble = FindWindowOf(QStringLiteral("Dunst"))).isEmpty(); })) << "no notification on view";
    Picture(QStringLiteral("xfce-dunst.png"), Geometry(bubble));

    // The icon's click on the panel puts the window away and brings it back.
    ClickAt(icon.center());
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Withdrawn"); }))
        << "the icon's click: " << WmState(MainWindow).toStdString();
    ClickAt(icon.center());
    ASSERT_TRUE(WaitUntil([&] { return Shown(MainWindow) && WmState(MainWindow) == QStringLiteral("Normal"); }));

    // dunst's middle click on the notification is its default action ("Открыть"): the alert is
    // dismissed, the window on view stays there, the notification is gone and the icon still.
    bubble = FindWindowOf(QStringLiteral("Dunst"));
    ASSERT_FALSE(bubble.isEmpty()) << "the notification went away";
    ClickAt(Geometry(bubble).center(), 2);
    EXPECT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("Clear BalloonHint (AClear = True)")); })) << "the alert was not dismissed";
    EXPECT_FALSE(WaitUntil([&] { return WmState(MainWindow) != QStringLiteral("Normal"); }, 1500))
        << "the notification's action put the window away";
    EXPECT_TRUE(WaitUntil([&] { return FindWindowOf(QStringLiteral("Dunst")).isEmpty(); }));
    EXPECT_FALSE(animates()) << "the icon still animates";

    // "Выход" from the icon's menu on the panel (the tray plugin's own menu, built from the one
    // the program exports, in the plugin's process) ends the program in order.
    ClickAt(icon.center(), 3);
    QString menu;
    ASSERT_TRUE(WaitUntil([&] {
        for (const QString &window : Display.Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                             QStringLiteral("--classname"),
                                                                             QStringLiteral("^(xfce4-panel|wrapper-2.0)$")})
                                         .split(u'\n', Qt::SkipEmptyParts))
            if (WindowType(window).contains(QStringLiteral("MENU"))) {
                menu = window;
                return true;
            }
        return false;
    })) << "no menu";
    Picture(QStringLiteral("xfce-menu.png"), Geometry(menu));
    ClickAt(ExitItem(Geometry(menu)));
    ExpectOrderlyEnd();
}

// The program's end takes its notification away from the notification daemon.
TEST_F(XfceDesktopTest, TheProgramsEndWithdrawsItsNotification)
{
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 501"));
    ASSERT_NO_FATAL_FAILURE(StartProgram(true, false));
    ASSERT_TRUE(WaitUntil([&] { return !FindWindowOf(QStringLiteral("Dunst")).isEmpty(); })) << "no notification on view";
    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
    EXPECT_TRUE(WaitUntil([&] { return FindWindowOf(QStringLiteral("Dunst")).isEmpty(); })) << "the notification stayed";
}

// Without a tray, a window iconified while unread messages wait asks for attention (the taskbar
// shows it as demanding attention); without unread messages it does not. Another program's
// window holds the focus, as when the administrator works elsewhere.
class NoTrayAttentionTest : public NoTrayHostTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoTrayAttentionTest, IconifiedWithUnreadMessagesTheWindowAsksForAttention)
{
    const bool unread = GetParam();
    if (unread)
        Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 501"));
    ASSERT_NO_FATAL_FAILURE(StartProgram(true, false));
    if (unread) {
        ASSERT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("Play and show Notify")); }))
            << LogLinesOf(LogFile).join(u'\n').toStdString();
    }
    // The administrator has the window in front, then turns to another program.
    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), MainWindow});
    QProcess &other = Display.StartOnSessionBus(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+600+400"),
                                                                             QStringLiteral("another program")},
                                                QString());
    ASSERT_TRUE(WaitUntil([&] {
        const QString active = Display.Run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
        return !active.isEmpty() && active != MainWindow;
    })) << "the other window did not take the focus";

    // At a person's pace: Qt ends an attention request when its window gets the focus, so the
    // focus the window had a moment ago must reach the program before it is minimised.
    QThread::msleep(1000);
    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), QStringLiteral("--sync"), MainWindow});
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Iconic"); }));
    const auto demands = [&] { return NetWmState(MainWindow).contains(QStringLiteral("_NET_WM_STATE_DEMANDS_ATTENTION")); };
    if (unread)
        EXPECT_TRUE(WaitUntil(demands, 5000)) << NetWmState(MainWindow).toStdString();
    else
        EXPECT_FALSE(WaitUntil(demands, 1500)) << "asks for attention with nothing unread";

    other.terminate();
    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
}

INSTANTIATE_TEST_SUITE_P(RealTray, NoTrayAttentionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Unread" : "AllRead"; });

namespace {

// XFCE's own notification daemon beside its panel, told to expire notifications after two
// seconds as a desktop's settings may (Plasma drops them after about six, xfce4-notifyd after
// ten by default).
class XfceNotifydTest : public XfceDesktopTest {
protected:
    static constexpr int DaemonExpirySeconds = 2;

    void SetUp() override
    {
        Daemon = QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd");
        const QString folder = Home.ConfigHome() + QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml");
        QDir().mkpath(folder);
        WriteFile(folder + QStringLiteral("/xfce4-notifyd.xml"), QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-notifyd" version="1.0">
  <property name="expire-timeout" type="int" value=")") + QByteArray::number(DaemonExpirySeconds) + R"("/>
</channel>
)");
        XfceDesktopTest::SetUp();
    }

    QString Bubble() const { return FindWindowOf(QStringLiteral("xfce4-notifyd")); }
};

} // namespace

// The alert stays on view past the daemon's own expiry, until acted on; its click ("Открыть",
// the body's default action) dismisses the alert, leaves the window on view and takes the
// notification away.
TEST_F(XfceNotifydTest, TheNotificationStaysUntilItsActionWhichOpensAndNeverHides)
{
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 501"));
    ASSERT_NO_FATAL_FAILURE(StartProgram(true, false));
    QString bubble;
    ASSERT_TRUE(WaitUntil([&] { return !(bubble = Bubble()).isEmpty(); })) << "no notification on view";
    Picture(QStringLiteral("xfce-notifyd.png"), Geometry(bubble));

    // Well past the daemon's expiry.
    QThread::msleep((DaemonExpirySeconds + 3) * 1000);
    bubble = Bubble();
    ASSERT_FALSE(bubble.isEmpty()) << "the notification expired before anyone acted on it";

    // The daemon puts the action as the button "Открыть" in the bubble's lower right corner (a
    // click on the body only closes the bubble).
    const QRect area = Geometry(bubble);
    Picture(QStringLiteral("xfce-notifyd-later.png"), area);
    ClickAt(QPoint(area.left() + area.width() * 79 / 100, area.top() + area.height() * 85 / 100));
    EXPECT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("Clear BalloonHint (AClear = True)")); })) << "the alert was not dismissed";
    EXPECT_TRUE(WaitUntil([&] { return Bubble().isEmpty(); })) << "the notification stayed";
    EXPECT_FALSE(WaitUntil([&] { return WmState(MainWindow) != QStringLiteral("Normal"); }, 1500))
        << "the notification's action put the window away";

    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
}

// With no expiry of its own, the notification still goes with the program.
TEST_F(XfceNotifydTest, TheProgramsEndWithdrawsTheNotificationThatStays)
{
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 501"));
    ASSERT_NO_FATAL_FAILURE(StartProgram(true, false));
    ASSERT_TRUE(WaitUntil([&] { return !Bubble().isEmpty(); })) << "no notification on view";
    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
    EXPECT_TRUE(WaitUntil([&] { return Bubble().isEmpty(); })) << "the notification outlived the program";
}

namespace {

class XfceLatePanelTest : public XfceDesktopTest {
protected:
    XfceLatePanelTest() { PanelAtStart = false; }
};

} // namespace

// XFCE's panel started after the program, along the top: a window put back from the tray
// comes back where it was, but below the panel that now takes the screen's top.
TEST_F(XfceLatePanelTest, AWindowShownAgainStaysClearOfAPanelThatCameMeanwhile)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(true, false));
    // The administrator moved it to the screen's top left corner.
    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"), MainWindow,
                                            QStringLiteral("0"), QStringLiteral("0")});
    ASSERT_TRUE(WaitUntil([&] { return Geometry(MainWindow).top() < 32; })) << Geometry(MainWindow).top();

    ASSERT_NO_FATAL_FAILURE(StartPanel());
    ASSERT_TRUE(WaitUntil([&] { return !WatcherProperty(QStringLiteral("RegisteredStatusNotifierItems")).toStringList().isEmpty(); }))
        << "the icon did not register with the panel's watcher";
    const QString panel = FindWindowOf(QStringLiteral("xfce4-panel"));
    ASSERT_FALSE(panel.isEmpty());
    const QRect panelArea = Geometry(panel);
    QRect icon;
    ASSERT_TRUE(WaitUntil([&] {
        icon = GreenArea(Picture(QStringLiteral("xfce-panel-late.png"), panelArea));
        return !icon.isEmpty();
    })) << "the panel shows no icon of ours";
    icon = icon.translated(panelArea.topLeft()).adjusted(-6, -6, 6, 6) & panelArea;

    ClickAt(icon.center());
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Withdrawn"); }));
    ClickAt(icon.center());
    ASSERT_TRUE(WaitUntil([&] { return Shown(MainWindow) && WmState(MainWindow) == QStringLiteral("Normal"); }));
    // The client area starts below the panel and the title bar above it (a few pixels of
    // frame at least) too.
    EXPECT_TRUE(WaitUntil([&] { return Geometry(MainWindow).top() > panelArea.bottom() + 4; }))
        << "window top " << Geometry(MainWindow).top() << ", panel bottom " << panelArea.bottom();

    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
}

namespace {

// mutter alone as the window manager (GNOME's, without its shell's tray), with trayer as the
// tray: mutter replaces the display's openbox, on a session bus of its own. Skipped where mutter
// is not installed (scripts/setup installs it).
class MutterTest : public RealTrayTest {
protected:
    MutterTest()
        : MutterBus(true)
    {
    }

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mutter")).isEmpty())
            GTEST_SKIP() << "mutter is not installed (scripts/setup installs it)";
        QProcess &mutter = Display.StartOnSessionBus(QStringLiteral("mutter"),
                                                     {QStringLiteral("--x11"), QStringLiteral("--replace"), QStringLiteral("--sm-disable")},
                                                     MutterBus.Address());
        ASSERT_TRUE(WaitUntil([this] { return WindowManagerName().contains(QStringLiteral("Mutter")); }, 60000))
            << "mutter did not take over: " << WindowManagerName().toStdString() << "\n" << mutter.readAll().toStdString();
    }

    QString WindowManagerName() const
    {
        const QString check = Display.Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, 2000);
        const QRegularExpressionMatch id = QRegularExpression(QStringLiteral("(0x[0-9a-f]+)")).match(check);
        if (!id.hasMatch())
            return QString();
        return Display.Run(QStringLiteral("xprop"), {QStringLiteral("-id"), id.captured(1), QStringLiteral("_NET_WM_NAME")}, 2000);
    }

    TPrivateSessionBus MutterBus;
};

} // namespace

// The tray goes while the window is in it and unread messages wait: the window comes back
// iconified (mutter maps it normal at first) and asks for attention once mutter has taken it
// in; "Открыть" from a tray that comes back opens it.
TEST_F(MutterTest, ATrayThatGoesLeavesTheWindowIconicAskingForAttention)
{
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_users SET admin01_read = 0 WHERE account_id = 501"));
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("Play and show Notify")); }));
    // The administrator moves the window with the keyboard (Alt+F7, arrows) away from where
    // mutter placed it (mutter leaves a program's own move of a placed window alone), staying on
    // the screen.
    const QRect start = Geometry(MainWindow);
    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), MainWindow});
    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("alt+F7"),
                                            QStringLiteral("Left"), QStringLiteral("Left"), QStringLiteral("Left"), QStringLiteral("Up"),
                                            QStringLiteral("Up"), QStringLiteral("Return")});
    QRect place;
    ASSERT_TRUE(WaitUntil([&] { return (place = Geometry(MainWindow)).left() < start.left() - 20; }))
        << "the window did not move: " << place.x() << "," << place.y();
    ClickIcon();
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Withdrawn"); }));
    // The administrator works in another program meanwhile.
    QProcess &other = Display.StartOnSessionBus(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("+600+400"),
                                                                             QStringLiteral("another program")},
                                                QString());
    QString otherWindow;
    ASSERT_TRUE(WaitUntil([&] {
        otherWindow = Display.Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                              QStringLiteral("--class"), QStringLiteral("Xmessage")});
        return !otherWindow.isEmpty();
    })) << "the other program's window did not come";
    Display.Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), otherWindow.section(u'\n', 0, 0)});
    QThread::msleep(1000);

    Display.StopTrayHost();
    ASSERT_TRUE(WaitUntil([&] { return WmState(MainWindow) == QStringLiteral("Iconic"); }))
        << "after the tray went: " << WmState(MainWindow).toStdString();
    EXPECT_TRUE(WaitUntil([&] { return NetWmState(MainWindow).contains(QStringLiteral("_NET_WM_STATE_DEMANDS_ATTENTION")); }, 10000))
        << NetWmState(MainWindow).toStdString();

    // A tray again; "Открыть" from its menu opens the window where it was.
    Display.StartTrayHost();
    ASSERT_TRUE(WaitUntil([this] { return !(Icon = FindTrayIcon()).isEmpty(); })) << "the icon did not come back";
    ClickIcon(3);
    QString menu;
    ASSERT_TRUE(WaitUntil([&] { return !(menu = FindMenu()).isEmpty(); })) << "no menu";
    ClickAt(OpenItem(Geometry(menu)));
    ASSERT_TRUE(WaitUntil([&] { return Shown(MainWindow) && WmState(MainWindow) == QStringLiteral("Normal"); }))
        << "opened: " << WmState(MainWindow).toStdString();
    EXPECT_TRUE(WaitUntil([&] { return Geometry(MainWindow) == place; }, 3000))
        << "opened at " << Geometry(MainWindow).x() << "," << Geometry(MainWindow).y() << " instead of " << place.x() << ","
        << place.y();
    other.terminate();
    ::kill(pid_t(Program.processId()), SIGTERM);
    ExpectOrderlyEnd();
}
