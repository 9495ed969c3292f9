// The user list's tick and the announcement list are read on connections of their own while
// the window goes on: what the administrator sees and what the log records are those of the
// window's own reading, and nothing typed or clicked meanwhile is lost.
#include "tests/console/ConsoleFixture.h"
#include "tests/console/ConsoleRows.h"
#include "tests/support/LogStamp.h"
#include "tests/support/WaitUntil.h"

#include "data/UnitDM.h"
#include "platform/Guard.h"

#include <QThread>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

class BackgroundReadsTest : public ConsoleFixture {
protected:
    // A started console over `users` (in list order), its lists arrived.
    TFormMain &StartWith(const std::vector<TUserRow> &users)
    {
        SeedUsers(Db.Admin(), users);
        ConnectTo(Db);
        return Start();
    }

    TScratchDatabase Db;
};

const QString ListGate = u"zeltaro-test-announcement-list"_s;

} // namespace

// A reading that fails is logged with the same lines in the same order, and ends in the same
// box, as the window's own reading of the list did.
TEST_F(BackgroundReadsTest, FailedReadingLogsAndBoxesAsTheWindowsOwnReading)
{
    ZELTARO_NEEDS_PRIVATE_SERVER();
    TPrivateServer server(u"background-reads"_s);
    TScratchDatabase db(server.Address());
    SeedUsers(db.Admin(), {{1, u"anna"_s, 1}, {2, u"boris"_s, 1}});
    ConnectTo(db);
    TFormMain &form = Start();
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();

    const struct {
        const char *Name;
        std::function<void()> Break;
        std::function<void()> Mend;
    } cases[] = {
        {"table gone",
         [&] { TAdminConnection(server.Address(), db.Name()).Exec(u"RENAME TABLE zeltaro_users TO zeltaro_users_away"_s); },
         [&] { TAdminConnection(server.Address(), db.Name()).Exec(u"RENAME TABLE zeltaro_users_away TO zeltaro_users"_s); }},
        {"server stopped beyond the repair", [&] { server.Stop(); }, [&] { server.Start(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The window's own reading, as every tick made it before.
        c.Break();
        qsizetype before = LogLines().size();
        QString raised;
        try {
            form.UserList().UserRefresh();
        } catch (const std::exception &) {
            raised = GuardDetail::MessageOf(std::current_exception());
        }
        ASSERT_FALSE(raised.isEmpty()) << "the window's own reading did not fail";
        const QStringList ownLines = Unstamped(LogLines(), before);
        c.Mend();
        Boxes.clear();
        TickUserList(form);
        ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();

        // The tick's reading on its own connection.
        c.Break();
        before = LogLines().size();
        TickUserList(form);
        EXPECT_EQ(Unstamped(LogLines(), before), ownLines);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, ErrorBoxText(raised));
        EXPECT_FALSE(DM->FDQueryUserList.Active());
        EXPECT_EQ(Parts(form).DBGrid1->model()->rowCount(), 0);

        c.Mend();
        Boxes.clear();
        TickUserList(form);
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        EXPECT_EQ(Parts(form).DBGrid1->model()->rowCount(), 2);
    }
}

// The server is back while the reader's repair waits between its attempts: the tick goes on
// without a box, and the window kept running through the waits that used to freeze it.
TEST_F(BackgroundReadsTest, ServerBackWithinTheRepairGoesOnWithoutABoxWhileTheWindowRuns)
{
    ZELTARO_NEEDS_PRIVATE_SERVER();
    TPrivateServer server(u"background-repair"_s);
    TScratchDatabase db(server.Address());
    SeedUsers(db.Admin(), {{1, u"anna"_s, 0}, {2, u"boris"_s, 1}});
    ConnectTo(db);
    TFormMain &form = Start(3000);
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();

    server.Stop();
    const qsizetype before = LogLines().size();
    int probes = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++probes; });
    probe.start(10);
    form.UserList().TimerUserListTimer();
    ASSERT_TRUE(DM->UserListFetching());
    // The reading has met the stopped server and its first attempt failed; the reader waits 3 s
    // before each next one, and the window's loop runs meanwhile.
    QTest::qWait(300);
    EXPECT_TRUE(DM->UserListFetching());
    server.Start();
    ASSERT_TRUE(WaitForReadings(*DM));
    probe.stop();

    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    const QStringList lines = Unstamped(LogLines(), before);
    ASSERT_GE(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"FDQueryUserListError: "_s)) << lines[0].toStdString();
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(u"FDConnectionError: "_s)) << lines[i].toStdString();
    EXPECT_GT(probes, 20) << "the window's loop stood still while the reader waited";
    EXPECT_EQ(Parts(form).DBGrid1->model()->rowCount(), 2);
    EXPECT_TRUE(form.UserList().NewMessage);
}

// Start-up does not wait for the last row of a long list to show the first screen: the rows the
// list begins with are on show while the whole list is still being read, and the whole list
// then takes their place, start-up going on from it as it always has.
TEST_F(BackgroundReadsTest, StartUpShowsTheListsFirstScreenWhileTheWholeListIsRead)
{
    std::vector<TUserRow> users;
    for (int i = 1; i <= 1000; ++i)
        users.push_back({i, u"user%1"_s.arg(i), i % 7 == 0 ? 0 : 1});
    SeedUsers(Db.Admin(), users);

    struct {
        int Shown = 0;
        bool StillReading = false;
        int GridRows = 0;
        std::vector<int> Accounts;
        bool Fuchsia = false;
        bool Pictured = false;
    } firstScreen;
    OnDataModuleCreated = [&firstScreen, this](TDM &dm) {
        dm.OnUserListFirstScreen = [&firstScreen, &dm, this] {
            ++firstScreen.Shown;
            firstScreen.StillReading = dm.UserListFetching();
            TFormMain &window = *Window();
            firstScreen.GridRows = Parts(window).DBGrid1->model()->rowCount();
            for (int row = 0; row < dm.FDQueryUserList.RecordCount(); ++row) {
                TSqlQuery::TActiveRecordScope at(dm.FDQueryUserList, row);
                firstScreen.Accounts.push_back(dm.FDQueryUserList.FieldByName(u"account_id"_s).AsInteger());
            }
            const QImage picture = GridPicture(window);
            firstScreen.Fuchsia = picture.pixelColor(CellBackground(window, 6, 1)) == Fuchsia
                && picture.pixelColor(CellBackground(window, 0, 1)) != Fuchsia;
            firstScreen.Pictured = SavePicture(window, u"first-screen.png"_s);
        };
    };
    ConnectTo(Db);
    TFormMain &form = Start();
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();

    ASSERT_EQ(firstScreen.Shown, 1);
    EXPECT_TRUE(firstScreen.StillReading) << "the first screen came with the whole list, not before it";
    EXPECT_EQ(firstScreen.GridRows, 200);
    // Each user wrote a minute before the one above: the first screen is the list's beginning,
    // its unread users already in fuchsia.
    ASSERT_EQ(firstScreen.Accounts.size(), 200u);
    for (int row = 0; row < 200; ++row)
        ASSERT_EQ(firstScreen.Accounts[size_t(row)], row + 1) << "row " << row;
    EXPECT_TRUE(firstScreen.Fuchsia) << "the seventh user, unread, is not in fuchsia on the first screen";
    EXPECT_TRUE(firstScreen.Pictured);

    EXPECT_FALSE(DM->UserListFirstScreenOnly());
    EXPECT_EQ(Parts(form).DBGrid1->model()->rowCount(), 1000);
    EXPECT_EQ(form.UserList().SelectedAccount(), 1);
    EXPECT_EQ(form.UserList().TimerUserList->interval(), 10000);
    EXPECT_FALSE(form.UserList().NewMessage);
}

// A tick that failed closes the list; the next one shows a first screen before the whole list.
// The user selected before the failure is the one the whole list stops on, not the first
// screen's first row, which the administrator never chose.
TEST_F(BackgroundReadsTest, FirstScreenAfterAFailedTickDoesNotMoveTheSelection)
{
    std::vector<TUserRow> users;
    for (int i = 1; i <= 300; ++i)
        users.push_back({i, u"user%1"_s.arg(i), 1});
    TFormMain &form = StartWith(users);
    int firstScreens = 0;
    DM->OnUserListFirstScreen = [&firstScreens] { ++firstScreens; };
    for (const int row : {4, 250}) {
        SCOPED_TRACE(row);
        firstScreens = 0;
        DM->FDQueryUserList.SetRecNo(row + 1);
        const int chosen = form.UserList().SelectedAccount();
        ASSERT_EQ(chosen, row + 1);

        Db.Admin().Exec(u"RENAME TABLE zeltaro_users TO zeltaro_users_away"_s);
        TickUserList(form);
        ASSERT_EQ(Boxes.size(), 1u);
        ASSERT_FALSE(DM->FDQueryUserList.Active());
        Boxes.clear();
        Db.Admin().Exec(u"RENAME TABLE zeltaro_users_away TO zeltaro_users"_s);

        TickUserList(form);
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        EXPECT_EQ(firstScreens, 1);
        EXPECT_EQ(Parts(form).DBGrid1->model()->rowCount(), 300);
        EXPECT_EQ(form.UserList().SelectedAccount(), chosen);
    }
}

// A click in the grid while the list is read selects that user, and the rows that arrive keep
// the selection on that user, wherever the new rows put it.
TEST_F(BackgroundReadsTest, ClickWhileTheListIsReadKeepsTheClickedUser)
{
    SeedMessages(Db.Admin(), {{3, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"вопрос Веры"_s}});
    TFormMain &form = StartWith({{1, u"anna"_s, 1}, {2, u"boris"_s, 1}, {3, u"vera"_s, 1}});
    ASSERT_EQ(form.UserList().SelectedAccount(), 1);

    // The reading waits on the server for the table's lock; a user writes meanwhile and comes
    // to the top of the list.
    TAdminConnection locker(Db.Address(), Db.Name());
    locker.Exec(u"LOCK TABLES zeltaro_users WRITE"_s);
    form.UserList().TimerUserListTimer();
    ASSERT_TRUE(DM->UserListFetching());
    locker.Exec(u"INSERT INTO zeltaro_users (account_id, login, date_last_write, admin01_read)"
                " VALUES (4, 'gleb', NOW(), 1)"_s);

    const QModelIndex vera = Parts(form).DBGrid1->model()->index(2, 1);
    ASSERT_EQ(vera.data().toString(), u"vera"_s);
    QTest::mouseClick(Parts(form).DBGrid1->viewport(), Qt::LeftButton, {}, Parts(form).DBGrid1->visualRect(vera).center());
    EXPECT_EQ(form.UserList().SelectedAccount(), 3);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"вопрос Веры"_s));
    EXPECT_TRUE(DM->UserListFetching()) << "the reading did not wait for the lock";
    // The next tick comes while the reading waits: it starts no second one.
    form.UserList().TimerUserListTimer();
    QTest::qWait(200);
    EXPECT_EQ(Db.Admin().Scalar(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '%1'"
                                " AND ID <> CONNECTION_ID() AND INFO LIKE 'SELECT%zeltaro_users%'"_s.arg(Db.Name())),
              "1");

    locker.Exec(u"UNLOCK TABLES"_s);
    ASSERT_TRUE(WaitForReadings(*DM));
    EXPECT_EQ(Parts(form).DBGrid1->model()->rowCount(), 4);
    EXPECT_EQ(Parts(form).DBGrid1->model()->index(0, 1).data().toString(), u"gleb"_s);
    EXPECT_EQ(form.UserList().SelectedAccount(), 3);
    EXPECT_EQ(Parts(form).DBGrid1->currentIndex().row(), 3);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"вопрос Веры"_s));
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
}

// Read marking refreshes the list on the window's own connection while a reading is under way:
// the reading's older rows are not shown over the newer ones, which would bring the user just
// marked back in fuchsia and set off the alert.
TEST_F(BackgroundReadsTest, ReadingOlderThanReadMarkingsRefreshIsNotShown)
{
    TFormMain &form = StartWith({{1, u"anna"_s, 0}, {2, u"boris"_s, 1}});
    ASSERT_TRUE(form.UserList().NewMessage);

    // The reading fetches its rows, with Anna unread, while the window is busy elsewhere: they
    // wait in the event loop until the marking, clicked next, is done.
    form.UserList().TimerUserListTimer();
    QThread::msleep(1000);
    Parts(form).ButtonMarkAsRead->click();
    ASSERT_TRUE(WaitForReadings(*DM));

    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    EXPECT_FALSE(form.UserList().NewMessage);
    EXPECT_EQ(Db.Admin().Scalar(u"SELECT admin01_read FROM zeltaro_users WHERE account_id = 1"_s), "1");
    EXPECT_EQ(DM->FDQueryUserList.FieldByName(u"admin01_read"_s).AsInteger(), 1);
}

// A slow announcement list: the window is shown and usable at once, the user list arrives and
// ticks, the page says the list is being read until its rows come; an announcement sent while
// its list is read clears the box only of its own text.
TEST_F(BackgroundReadsTest, SlowAnnouncementListLetsTheWindowGoOnAndKeepsWhatIsTypedMeanwhile)
{
    SeedUsers(Db.Admin(), {{1, u"anna"_s, 0}, {2, u"boris"_s, 1}});
    ConnectTo(Db);
    Db.Admin().Exec(u"INSERT INTO zeltaro_message (account_id, `date`, direction, author, `text`, masss_message)"
                    " SELECT account_id, '2024-03-03 12:00:00', 1, 'Объявление', 'Старое', 1 FROM zeltaro_users"_s);
    TAdminConnection gate(Db.Address(), Db.Name());
    ASSERT_EQ(gate.Scalar(u"SELECT GET_LOCK('%1', 5)"_s.arg(ListGate)), "1");
    OnDataModuleCreated = [](TDM &dm) { GateTheAnnouncementList(dm, ListGate); };
    WaitForStartUpReadings = false;
    TFormMain &form = Start();

    // The user list arrives and its first tick runs while the announcement list waits.
    ASSERT_TRUE(WaitUntil([&] { return !DM->UserListFetching(); }));
    QTest::qWait(50);
    EXPECT_TRUE(DM->AnnouncementsFetching());
    EXPECT_EQ(Parts(form).DBGrid1->model()->rowCount(), 2);
    EXPECT_EQ(form.UserList().TimerUserList->interval(), 10000);
    EXPECT_TRUE(form.UserList().NewMessage);
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet2);
    EXPECT_TRUE(Parts(form).LabelNotifyLoading->isVisible());
    EXPECT_EQ(Parts(form).LabelNotifyLoading->text(), u"Загрузка списка рассылок…"_s);
    EXPECT_EQ(Parts(form).DBGrid2->model()->rowCount(), 0);

    gate.Scalar(u"SELECT RELEASE_LOCK('%1')"_s.arg(ListGate));
    ASSERT_TRUE(WaitForReadings(*DM));
    EXPECT_FALSE(Parts(form).LabelNotifyLoading->isVisible());
    EXPECT_EQ(Parts(form).DBGrid2->model()->rowCount(), 1);

    // Sent while the list is held back; the administrator starts the next one meanwhile.
    ASSERT_EQ(gate.Scalar(u"SELECT GET_LOCK('%1', 5)"_s.arg(ListGate)), "1");
    Parts(form).MemoNotify->setPlainText(u"Первое"_s);
    Parts(form).ButtonNotify->click();
    EXPECT_TRUE(Parts(form).LabelNotifyLoading->isVisible());
    EXPECT_EQ(Parts(form).MemoNotify->toPlainText(), u"Первое"_s) << "cleared before its list arrived";
    Parts(form).MemoNotify->setPlainText(u"Второе, начатое"_s);
    gate.Scalar(u"SELECT RELEASE_LOCK('%1')"_s.arg(ListGate));
    ASSERT_TRUE(WaitForReadings(*DM));
    EXPECT_EQ(Parts(form).MemoNotify->toPlainText(), u"Второе, начатое"_s);
    EXPECT_EQ(Parts(form).DBGrid2->model()->rowCount(), 2);

    // Unchanged, the box is cleared once the list shows the announcement.
    Parts(form).MemoNotify->setPlainText(u"Третье"_s);
    Parts(form).ButtonNotify->click();
    ASSERT_TRUE(WaitForReadings(*DM));
    EXPECT_TRUE(Parts(form).MemoNotify->toPlainText().isEmpty());
    EXPECT_EQ(Parts(form).DBGrid2->model()->rowCount(), 3);
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
}

// The program ends while the list's reading waits on the server: the end does not wait for
// the server, the reader's session is gone, and "Завершение" is the last line.
TEST_F(BackgroundReadsTest, EndWhileAReadingWaitsCancelsItAndEndsInOrder)
{
    TFormMain &form = StartWith({{1, u"anna"_s, 1}});
    TAdminConnection locker(Db.Address(), Db.Name());
    locker.Exec(u"LOCK TABLES zeltaro_users WRITE"_s);
    form.UserList().TimerUserListTimer();
    ASSERT_TRUE(DM->UserListFetching());
    const unsigned long reader = DM->UserListReaderSession();
    ASSERT_NE(reader, 0u);
    // The reader's statement is on the server, waiting for the lock.
    ASSERT_TRUE(WaitUntil([&] {
        return Db.Admin().Scalar(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND INFO LIKE 'SELECT%'"_s.arg(reader)) == "1";
    }));

    Stop();

    EXPECT_TRUE(WaitUntil([&] {
        return Db.Admin().Scalar(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1"_s.arg(reader)) == "0";
    }, 10000)) << "the reader's session outlived the program's end";
    locker.Exec(u"UNLOCK TABLES"_s);
    const QStringList lines = LogLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.constLast().endsWith(u" Завершение"_s)) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
}

// The program ends while the server still works on the announcement list (here a statement that
// computes for a long while, as one grouping millions of copies does, and that, like it, does
// not look at its link meanwhile): the statement is stopped on the server, not left running there after the end.
TEST_F(BackgroundReadsTest, EndStopsTheListsStatementOnTheServer)
{
    SeedUsers(Db.Admin(), {{1, u"anna"_s, 1}});
    Db.Admin().Exec(u"INSERT INTO zeltaro_message (account_id, `date`, direction, author, `text`, masss_message)"
                    " VALUES (1, '2024-03-03 12:00:00', 1, 'Объявление', 'Старое', 1)"_s);
    ConnectTo(Db);
    OnDataModuleCreated = [](TDM &dm) {
        QStringList sql = dm.FDQueryNotify.SQL();
        const qsizetype where = sql.indexOf(u"zeltaro_message.masss_message = 1"_s);
        ASSERT_GE(where, 0);
        sql[where] += u" AND BENCHMARK(2000000000, CRC32('x')) = 0"_s;
        dm.FDQueryNotify.SetSQL(sql);
    };
    WaitForStartUpReadings = false;
    Start();
    const QString running = u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '%1'"
                            " AND ID <> CONNECTION_ID() AND INFO LIKE '%%BENCHMARK(2000000000%%'"_s.arg(Db.Name());
    ASSERT_TRUE(WaitUntil([&] { return Db.Admin().Scalar(running) == "1"; })) << "the list's statement never ran";
    ASSERT_TRUE(DM->AnnouncementsFetching());

    Stop();

    EXPECT_TRUE(WaitUntil([&] { return Db.Admin().Scalar(running) == "0"; }, 5000))
        << "the list's statement went on running on the server after the end";
    const QStringList lines = LogLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.constLast().endsWith(u" Завершение"_s)) << lines.join(u'\n').toStdString();
}
