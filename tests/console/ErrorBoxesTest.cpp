// The console inside its own error boxes, with the program's real box (modal, running a loop of
// its own) and real timers against the real server: the user list goes on refreshing and the
// minute tick goes on alerting while a box of a failed refresh is open, a box never opens over
// another one for a tick, nothing stale comes up after a recovery, and the tray, its menu and
// "Выход" work while a box waits.
#include "tests/console/ConsoleFixture.h"
#include "tests/console/ConsoleRows.h"

#include "console/ConsoleTexts.h"
#include "data/UnitDM.h"
#include "kit/ErrorBox.h"
#include "kit/DesktopIntegration.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int WaitMs = 10000;

class ErrorBoxesTest : public ConsoleFixture {
protected:
    // A started console over two users who have both been read, its list refreshed every 100 ms
    // and its minute tick every 300 ms, so that a test sees many ticks in a short time.
    TFormMain &StartFast()
    {
        SeedMessages(Db.Admin(), {{2, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"старое"_s}});
        SeedUsers(Db.Admin(), {{1, u"anna"_s, 1}, {2, u"boris"_s, 1}});
        ConnectTo(Db);
        TFormMain &form = Start();
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        form.UserList().TimerUserList->setInterval(100);
        form.ReadMarking().TimerNotify->setInterval(300);
        Parts(form).TrayIcon->HostProbe = [] { return true; };
        UseTheProgramsBoxes();
        return form;
    }

    // The box the program shows, recorded as well. Inside each box the next of InsideBoxes runs
    // in the box's own loop, and then the box's OK is pressed as the administrator would; a box
    // with nothing left to run is answered at once.
    void UseTheProgramsBoxes()
    {
        InstallMessageBoxPresenter();
        const TErrorPresenter box = SetErrorPresenter(nullptr);
        SetErrorPresenter([this, box](const QString &caption, const QString &text) {
            Boxes.push_back({caption, text});
            MostOpen = std::max(MostOpen, ++Open);
            QTimer::singleShot(0, [this] {
                if (!InsideBoxes.empty()) {
                    const std::function<void()> inside = InsideBoxes.front();
                    InsideBoxes.pop_front();
                    inside();
                }
                if (QMessageBox *open = OpenBox())
                    open->button(QMessageBox::Ok)->click();
            });
            box(caption, text);
            --Open;
        });
    }

    static QMessageBox *OpenBox() { return qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); }

    // Waits until `count` boxes have come and gone.
    bool BoxesAnswered(std::size_t count)
    {
        return QTest::qWaitFor([&] { return Boxes.size() >= count && Open == 0; }, WaitMs);
    }

    // The refreshes that failed so far: each logs its query's line and then the connection's.
    int FailedRefreshes() const { return int(LogLines().filter(u"FDQueryUserListError: "_s).size()); }
    bool Logged(const QString &line) const
    {
        for (const QString &logged : LogLines())
            if (logged.endsWith(u' ' + line))
                return true;
        return false;
    }

    void TableAway() { Db.Admin().Exec(u"RENAME TABLE zeltaro_users TO zeltaro_users_away"_s); }
    void TableBack() { Db.Admin().Exec(u"RENAME TABLE zeltaro_users_away TO zeltaro_users"_s); }

    TScratchDatabase Db;
    std::deque<std::function<void()>> InsideBoxes;
    int Open = 0;
    int MostOpen = 0;
};

} // namespace

TEST_F(ErrorBoxesTest, ListRefreshesAndTheMinuteTickAlertsWhileTheBoxOfAFailedRefreshIsOpen)
{
    TFormMain &form = StartFast();
    Parts(form).MemoMessage->clear();
    TableAway();

    bool ran = false;
    InsideBoxes.push_back([&] {
        ran = true;
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_TRUE(Boxes[0].Text.contains(u"zeltaro_users"_s)) << Boxes[0].Text.toStdString();
        // The list's timer goes on ticking in the box's loop; its failures are logged.
        const int failedAtOpen = FailedRefreshes();
        ASSERT_TRUE(QTest::qWaitFor([&] { return FailedRefreshes() >= failedAtOpen + 2; }, WaitMs))
            << "the list's timer stood still while its own box was open";

        // The table is back and a user writes, as her application does.
        TableBack();
        TAdminConnection client(Db.Address(), Db.Name());
        client.Exec(u"INSERT INTO zeltaro_message (account_id, `date`, direction, service_text, `text`)"
                    " VALUES (1, NOW(), 0, 'Android', 'помогите');"
                    "UPDATE zeltaro_users SET admin01_read = 0, admin02_read = 0, admin03_read = 0,"
                    " date_last_write = NOW() WHERE account_id = 1"_s);
        const auto topLogin = [&form] { return Parts(form).DBGrid1->model()->index(0, 1).data().toString(); };
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.UserList().NewMessage && topLogin() == u"anna"_s; }, WaitMs))
            << "the list was not refreshed behind the box";
        const QImage picture = GridPicture(form);
        EXPECT_EQ(picture.pixelColor(CellBackground(form, 0, 1)), Fuchsia);
        EXPECT_NE(picture.pixelColor(CellBackground(form, 1, 1)), Fuchsia);
        // The selection outlived the failed refreshes; her conversation was rebuilt because
        // unread messages exist.
        EXPECT_EQ(form.UserList().SelectedAccount(), 1);
        EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"помогите"_s));

        // And the minute tick alerts: balloon, animation and its log line.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Logged(ConsoleTexts::LogAlertTick); }, WaitMs));
        EXPECT_TRUE(Parts(form).TrayIcon->Animated());
        EXPECT_TRUE(Logged(ConsoleTexts::LogBalloonShown));

        // Still the one box, still open.
        EXPECT_NE(OpenBox(), nullptr);
        EXPECT_EQ(Boxes.size(), 1u);
    });
    ASSERT_TRUE(BoxesAnswered(1));
    ASSERT_TRUE(ran);

    // After OK: the failures kept back behind the box are stale, as the list has refreshed
    // since; no box follows.
    const int failed = FailedRefreshes();
    QTest::qWait(500);
    EXPECT_EQ(Boxes.size(), 1u) << Boxes.back().Text.toStdString();
    EXPECT_EQ(FailedRefreshes(), failed);
    EXPECT_EQ(MostOpen, 1);
}

TEST_F(ErrorBoxesTest, WithTheTableStillGoneOneBoxAtATimeAndEveryTickLogsItsTwoLines)
{
    StartFast();
    const qsizetype logged = LogLines().size();
    TableAway();

    // Two boxes, one after the other: the second is the message the ticks behind the first
    // kept back. Three more ticks fail behind each of them.
    for (int box = 1; box <= 2; ++box) {
        InsideBoxes.push_back([this, box] {
            SCOPED_TRACE(box);
            EXPECT_EQ(int(Boxes.size()), box);
            const int failedAtOpen = FailedRefreshes();
            EXPECT_TRUE(QTest::qWaitFor([&] { return FailedRefreshes() >= failedAtOpen + 3; }, WaitMs));
            EXPECT_EQ(int(Boxes.size()), box) << "a second box opened over the first";
            if (box == 2) {
                // The table comes back while the second box is open: no third one.
                TableBack();
                const int failed = FailedRefreshes();
                QTest::qWait(300);
                EXPECT_EQ(FailedRefreshes(), failed);
            }
        });
    }
    ASSERT_TRUE(BoxesAnswered(2));
    QTest::qWait(300);
    ASSERT_EQ(Boxes.size(), 2u);
    for (const TRecordedBox &shown : Boxes)
        EXPECT_TRUE(shown.Text.contains(u"zeltaro_users"_s)) << shown.Text.toStdString();
    EXPECT_EQ(MostOpen, 1);

    // Every failed tick wrote its two lines, the query's and then the connection's, and
    // nothing else was logged.
    const QStringList lines = LogLines().mid(logged);
    ASSERT_GE(lines.size(), 2 * 7) << lines.join(u'\n').toStdString();
    ASSERT_EQ(lines.size() % 2, 0) << lines.join(u'\n').toStdString();
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        const qsizetype at = lines[i].indexOf(u"FDQueryUserListError: "_s);
        ASSERT_GE(at, 0) << lines[i].toStdString();
        EXPECT_TRUE(lines[i + 1].endsWith(u"FDConnectionError: "_s + lines[i].mid(at + 22))) << lines[i + 1].toStdString();
    }
}

// The tray answers while a box waits: a click hides and shows the window, and "Выход" from its
// menu ends the message loop, every loop inside it too, and the end is logged last.
TEST_F(ErrorBoxesTest, TrayClickAndExitFromTheTrayMenuWorkWhileABoxIsOpen)
{
    TFormMain &form = StartFast();
    auto *tray = Parts(form).TrayIcon->findChild<QSystemTrayIcon *>();
    ASSERT_NE(tray, nullptr);
    TableAway();

    bool hidden = false;
    bool shownAgain = false;
    bool menuShown = false;
    InsideBoxes.push_back([&] {
        emit tray->activated(QSystemTrayIcon::Trigger);
        hidden = QTest::qWaitFor([&] { return !form.isVisible(); }, WaitMs);
        emit tray->activated(QSystemTrayIcon::Trigger);
        shownAgain = QTest::qWaitFor([&] { return form.isVisible(); }, WaitMs);
        // The menu as the tray opens it, and a click on its item where the window system puts
        // it: on the menu's own window.
        Parts(form).PopupMenu1->popup(form.geometry().center());
        menuShown = QTest::qWaitForWindowExposed(Parts(form).PopupMenu1);
        if (menuShown)
            QTest::mouseClick(Parts(form).PopupMenu1->windowHandle(), Qt::LeftButton, {},
                              Parts(form).PopupMenu1->actionGeometry(Parts(form).D1).center());
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(30000);
    const int status = QApplication::exec();
    watchdog.stop();

    EXPECT_EQ(status, 0) << "the message loop did not end";
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shownAgain);
    EXPECT_TRUE(menuShown);
    EXPECT_TRUE(form.Visibility().Closed());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(OpenBox(), nullptr);
    // The failures behind the box do not come up as a box of their own at the end.
    EXPECT_EQ(Boxes.size(), 1u);
    Stop();
    const QStringList lines = LogLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.constLast().endsWith(u" Завершение"_s)) << lines.join(u'\n').toStdString();
}
