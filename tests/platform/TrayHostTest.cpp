// The tray host watcher against the real things it listens to: a StatusNotifier watcher of the
// test's own on a private session bus, and an XEmbed tray's selection on a virtual X display
// (Xvfb), taken and left by a stand-in tray of the test's own as a tray does it. The XEmbed
// side is seen by a program on that display (TrayHostWatch), which writes each report.
#include "platform/TrayHost.h"
#include "tests/support/PrivateBusEnvironment.h"
#include "tests/support/StandInDesktop.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int WaitMs = 10000;

const auto *const Bus = ::testing::AddGlobalTestEnvironment(new TPrivateBus);

TTrayHostKind ReportedKind(const QSignalSpy &spy, qsizetype index)
{
    return spy.at(index).at(0).value<TTrayHostKind>();
}

class TrayHostBusTest : public ::testing::Test {
protected:
    void TearDown() override { TPrivateBus::Desktop->RemoveWatcher(); }

    // A watcher made now, and its first report (the answers in).
    std::unique_ptr<TTrayHost> Started()
    {
        std::unique_ptr<TTrayHost> host(NewTrayHost(nullptr));
        QSignalSpy reports(host.get(), &TTrayHost::HostChanged);
        EXPECT_TRUE(reports.wait(WaitMs)) << "no first report";
        EXPECT_TRUE(host->Known());
        return host;
    }

    // Waits for the next report and gives its kind.
    static TTrayHostKind NextReport(TTrayHost &host)
    {
        QSignalSpy reports(&host, &TTrayHost::HostChanged);
        if (!reports.wait(WaitMs))
            return TTrayHostKind(-1);
        return ReportedKind(reports, reports.size() - 1);
    }

    TStandInDesktop &Desktop = *TPrivateBus::Desktop;
};

} // namespace

TEST_F(TrayHostBusTest, AWatcherWithItsHostThatComesGoesAndComesBackIsReported)
{
    std::unique_ptr<TTrayHost> host = Started();
    EXPECT_EQ(host->Kind(), TTrayHostKind::None);

    ASSERT_TRUE(Desktop.AddWatcher());
    EXPECT_EQ(NextReport(*host), TTrayHostKind::StatusNotifier);
    EXPECT_TRUE(host->Offers(TTrayHostKind::StatusNotifier));
    EXPECT_FALSE(host->Offers(TTrayHostKind::XEmbed)) << "no X display here";

    Desktop.RemoveWatcher();
    EXPECT_EQ(NextReport(*host), TTrayHostKind::None);
    EXPECT_FALSE(host->Offers(TTrayHostKind::StatusNotifier));

    ASSERT_TRUE(Desktop.AddWatcher());
    EXPECT_EQ(NextReport(*host), TTrayHostKind::StatusNotifier);
}

// The watcher is there first (a panel starting); its host registers with it later, and leaves.
TEST_F(TrayHostBusTest, AHostRegisteringWithTheWatcherAndLeavingIsReported)
{
    ASSERT_TRUE(Desktop.AddWatcher(false));
    std::unique_ptr<TTrayHost> host = Started();
    EXPECT_EQ(host->Kind(), TTrayHostKind::None) << "a watcher without a host holds no icon";

    Desktop.RegisterHost();
    EXPECT_EQ(NextReport(*host), TTrayHostKind::StatusNotifier);
    Desktop.UnregisterHost();
    EXPECT_EQ(NextReport(*host), TTrayHostKind::None);
}

namespace {

class StaleWatcher : public TrayHostBusTest, public ::testing::WithParamInterface<const char *> {};

} // namespace

// KDE's watcher lives in kded and goes on saying a host is registered after plasmashell, the
// host, has ended. Once a host's own name has been seen on the bus, the host counts only while
// such a name is owned; a watcher that never saw one is its own host (GNOME's extension) and
// is believed, as in the tests above.
TEST_P(StaleWatcher, AHostWhoseNameIsGoneCountsAsGoneWhateverTheWatcherSays)
{
    const QString prefix = QString::fromLatin1(GetParam());
    QDBusConnection panel = QDBusConnection::connectToBus(TPrivateBus::Bus->Address(), u"stale-panel"_s);
    ASSERT_TRUE(panel.registerService(prefix + u"-4242-1"_s));
    ASSERT_TRUE(Desktop.AddWatcher());
    std::unique_ptr<TTrayHost> host = Started();
    EXPECT_EQ(host->Kind(), TTrayHostKind::StatusNotifier);

    // The panel ends; the watcher still answers that a host is registered.
    panel.unregisterService(prefix + u"-4242-1"_s);
    EXPECT_EQ(NextReport(*host), TTrayHostKind::None);
    EXPECT_TRUE(Desktop.Watcher().HostRegistered());
    EXPECT_FALSE(host->Offers(TTrayHostKind::StatusNotifier));

    // A panel started again registers its host's name: a host again.
    ASSERT_TRUE(panel.registerService(prefix + u"-4343-1"_s));
    EXPECT_EQ(NextReport(*host), TTrayHostKind::StatusNotifier);
    panel.unregisterService(prefix + u"-4343-1"_s);
    EXPECT_EQ(NextReport(*host), TTrayHostKind::None);
    QDBusConnection::disconnectFromBus(u"stale-panel"_s);
}

INSTANTIATE_TEST_SUITE_P(TrayHost, StaleWatcher,
                         ::testing::Values("org.kde.StatusNotifierHost", "org.freedesktop.StatusNotifierHost"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return QString::fromLatin1(info.param).section(u'.', 1, 1).toStdString();
                         });

// Made while the watcher cannot answer yet: the watcher is made at once, knows nothing until
// the answer comes, and then reports it.
TEST_F(TrayHostBusTest, TheFirstAnswerIsNotWaitedFor)
{
    ASSERT_TRUE(Desktop.AddWatcher());
    QSemaphore release;
    Desktop.Hold(release);
    std::unique_ptr<TTrayHost> host(NewTrayHost(nullptr));
    QSignalSpy reports(host.get(), &TTrayHost::HostChanged);
    EXPECT_FALSE(host->Known());
    EXPECT_EQ(host->Kind(), TTrayHostKind::None);
    QTest::qWait(200);
    EXPECT_TRUE(reports.isEmpty()) << "reported before the watcher answered";

    release.release();
    ASSERT_TRUE(reports.wait(WaitMs));
    EXPECT_TRUE(host->Known());
    EXPECT_EQ(ReportedKind(reports, 0), TTrayHostKind::StatusNotifier);
}

// A watcher that comes back (a panel restarted) takes our icon again before it has answered
// our question whether a host is there; a click on the icon is that answer already. An answer
// to a question asked before the click, saying no host, is older news and changes nothing;
// a host leaving afterwards still counts.
TEST_F(TrayHostBusTest, AClickOnTheIconCountsAsAHostBeforeTheWatcherHasAnswered)
{
    ASSERT_TRUE(Desktop.AddWatcher());
    std::unique_ptr<TTrayHost> host = Started();
    ASSERT_EQ(host->Kind(), TTrayHostKind::StatusNotifier);
    Desktop.RemoveWatcher();
    ASSERT_EQ(NextReport(*host), TTrayHostKind::None);

    // Back, its host still to register: its answer would be no, and it is held back. Our
    // question is on its way once the bus has told of the watcher on the connection we share
    // with the tray host's watcher.
    QDBusServiceWatcher back(u"org.kde.StatusNotifierWatcher"_s, QDBusConnection::sessionBus(),
                             QDBusServiceWatcher::WatchForRegistration);
    QSignalSpy told(&back, &QDBusServiceWatcher::serviceRegistered);
    ASSERT_TRUE(Desktop.AddWatcher(false));
    QSemaphore release;
    Desktop.Hold(release);
    {
        // The watcher's thread is let go however the checks below end.
        const std::unique_ptr<QSemaphore, void (*)(QSemaphore *)> letGo(&release, [](QSemaphore *s) { s->release(); });
        QSignalSpy reports(host.get(), &TTrayHost::HostChanged);
        ASSERT_TRUE(told.wait(WaitMs));
        QTest::qWait(100);
        EXPECT_TRUE(reports.isEmpty());
        EXPECT_FALSE(host->Offers(TTrayHostKind::StatusNotifier));

        host->IconClicked(TTrayHostKind::StatusNotifier);
        ASSERT_EQ(reports.size(), 1) << "the click was not reported as it came";
        EXPECT_EQ(ReportedKind(reports, 0), TTrayHostKind::StatusNotifier);
        EXPECT_TRUE(host->Offers(TTrayHostKind::StatusNotifier));
    }
    QSignalSpy reports(host.get(), &TTrayHost::HostChanged);
    QTest::qWait(300);
    EXPECT_TRUE(reports.isEmpty()) << "the answer asked for before the click undid it";
    EXPECT_EQ(host->Kind(), TTrayHostKind::StatusNotifier);

    Desktop.RegisterHost();
    Desktop.UnregisterHost();
    EXPECT_EQ(NextReport(*host), TTrayHostKind::None) << "the host leaving later was not heard";
}

// The XEmbed tray is not asked anything: a click there changes nothing.
TEST_F(TrayHostBusTest, AClickInAnotherTrayLeavesTheStatusNotifierHostAsTheWatcherSays)
{
    std::unique_ptr<TTrayHost> host = Started();
    QSignalSpy reports(host.get(), &TTrayHost::HostChanged);
    host->IconClicked(TTrayHostKind::XEmbed);
    QTest::qWait(100);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(host->Kind(), TTrayHostKind::None);
}

namespace {

// A virtual X display of the test's own, stopped by its pid.
class TXvfb {
public:
    TXvfb()
    {
        FServer.setStandardErrorFile(QProcess::nullDevice());
        FServer.start(u"Xvfb"_s, {u"-displayfd"_s, u"1"_s, u"-screen"_s, u"0"_s, u"640x480x24"_s, u"-nolisten"_s, u"tcp"_s});
        if (!FServer.waitForStarted())
            throw std::runtime_error("Xvfb could not be started");
        QByteArray number;
        while (!number.contains('\n') && FServer.waitForReadyRead(WaitMs))
            number += FServer.readAllStandardOutput();
        if (number.trimmed().isEmpty())
            throw std::runtime_error("Xvfb did not start");
        FDisplay = ":"_ba + number.trimmed();
    }
    ~TXvfb()
    {
        FServer.terminate();
        if (!FServer.waitForFinished(5000)) {
            FServer.kill();
            FServer.waitForFinished(5000);
        }
    }
    QByteArray Display() const { return FDisplay; }

private:
    QProcess FServer;
    QByteArray FDisplay;
};

// An XEmbed tray as the tray protocol makes one: a window of its own takes the screen's tray
// selection and a MANAGER message on the root window tells every client; it ends by
// destroying that window.
class TStandInTray {
public:
    explicit TStandInTray(const QByteArray &display)
        : FConnection(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(FConnection))
            throw std::runtime_error("no connection to the X display");
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
        FSelection = Atom("_NET_SYSTEM_TRAY_S0");
        FManager = Atom("MANAGER");
    }
    ~TStandInTray() { xcb_disconnect(FConnection); }

    // A tray starts: its window takes the selection (from any tray holding it) and says so.
    xcb_window_t Take()
    {
        const xcb_window_t window = xcb_generate_id(FConnection);
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, window, FRoot, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(FConnection, window, FSelection, XCB_CURRENT_TIME);
        xcb_client_message_event_t manager = {};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = FRoot;
        manager.type = FManager;
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = FSelection;
        manager.data.data32[2] = window;
        xcb_send_event(FConnection, 0, FRoot, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&manager));
        Sync();
        return window;
    }

    // A tray ends: its window goes, and the selection with it.
    void Drop(xcb_window_t window)
    {
        xcb_destroy_window(FConnection, window);
        Sync();
    }

private:
    xcb_atom_t Atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(FConnection, xcb_intern_atom(FConnection, 0, quint16(qstrlen(name)), name), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }
    // Done on the server once it has answered a question asked after it.
    void Sync() { std::free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr)); }

    xcb_connection_t *FConnection;
    xcb_window_t FRoot = XCB_WINDOW_NONE;
    xcb_atom_t FSelection = XCB_ATOM_NONE;
    xcb_atom_t FManager = XCB_ATOM_NONE;
};

class TrayHostOnXTest : public ::testing::Test {
protected:
    TrayHostOnXTest()
        : Tray(Display.Display())
    {
    }

    ~TrayHostOnXTest() override
    {
        TPrivateBus::Desktop->RemoveWatcher();
        Watch.closeWriteChannel();
        if (!Watch.waitForFinished(5000)) {
            Watch.kill();
            Watch.waitForFinished(5000);
        }
    }

    // The watching program on the display and the test's session bus.
    void StartWatch()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, QString::fromLatin1(Display.Display()));
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, TPrivateBus::Bus->Address());
        env.remove(u"WAYLAND_DISPLAY"_s);
        Watch.setProcessEnvironment(env);
        Watch.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Watch.start(QStringLiteral(ZELTARO_TRAY_HOST_WATCH), {});
        ASSERT_TRUE(Watch.waitForStarted());
    }

    // The watching program's next report ("<kind> xembed <0|1> sni <0|1>"); empty when none
    // comes.
    QString NextReport()
    {
        while (!Watch.canReadLine())
            if (!Watch.waitForReadyRead(WaitMs))
                return QString();
        return QString::fromLatin1(Watch.readLine()).trimmed();
    }

    TXvfb Display;
    TStandInTray Tray;
    QProcess Watch;
};

} // namespace

TEST_F(TrayHostOnXTest, ATrayThatComesGoesAndComesBackIsReported)
{
    ASSERT_NO_FATAL_FAILURE(StartWatch());
    EXPECT_EQ(NextReport(), u"None xembed 0 sni 0"_s);

    const xcb_window_t first = Tray.Take();
    EXPECT_EQ(NextReport(), u"XEmbed xembed 1 sni 0"_s);
    Tray.Drop(first);
    EXPECT_EQ(NextReport(), u"None xembed 0 sni 0"_s);
    Tray.Take();
    EXPECT_EQ(NextReport(), u"XEmbed xembed 1 sni 0"_s);
}

TEST_F(TrayHostOnXTest, ATrayThereBeforeTheProgramIsTheFirstReport)
{
    Tray.Take();
    ASSERT_NO_FATAL_FAILURE(StartWatch());
    EXPECT_EQ(NextReport(), u"XEmbed xembed 1 sni 0"_s);
}

// A second tray takes the selection from the first, which then ends: the tray never went. A
// StatusNotifier host beside it is preferred, and each is followed on its own.
TEST_F(TrayHostOnXTest, ATrayReplacedByAnotherAndAStatusNotifierHostBesideIt)
{
    const xcb_window_t first = Tray.Take();
    ASSERT_NO_FATAL_FAILURE(StartWatch());
    EXPECT_EQ(NextReport(), u"XEmbed xembed 1 sni 0"_s);

    const xcb_window_t second = Tray.Take();
    Tray.Drop(first);
    // The next report is the watcher's: had the first tray's end been taken for the tray's
    // end, its report would come first.
    ASSERT_TRUE(TPrivateBus::Desktop->AddWatcher());
    EXPECT_EQ(NextReport(), u"StatusNotifier xembed 1 sni 1"_s);

    Tray.Drop(second);
    EXPECT_EQ(NextReport(), u"StatusNotifier xembed 0 sni 1"_s);
    TPrivateBus::Desktop->RemoveWatcher();
    EXPECT_EQ(NextReport(), u"None xembed 0 sni 0"_s);
}
