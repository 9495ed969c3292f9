// Start-up as the program runs it: folders, log, autostart, version, settings, data module,
// connection, timers and the page it leaves on view; and the end of the program.
#include "tests/console/ConsoleFixture.h"
#include "tests/console/ConsoleRows.h"
#include "tests/support/LogStamp.h"

#include "data/UnitDM.h"
#include "platform/Autostart.h"
#include "kit/DesktopIntegration.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// The configuration folder on a file system with no byte left: the autostart entry's write
// starts and fails, which ends start-up at that step.
std::unique_ptr<TMountedFolder> FullConfigHome(const TTempHome &home)
{
    auto folder = std::make_unique<TMountedFolder>(home.ConfigHome(), TMountedFolder::TKind::Tiny);
    QDir().mkpath(home.ConfigHome() + QStringLiteral("/autostart"));
    folder->Fill();
    return folder;
}

} // namespace

using StartupTest = ConsoleFixture;

TEST_F(StartupTest, FirstStartCreatesFolderLogsAndRegistersWithDefaults)
{
    TScratchDatabase db;
    ConnectTo(db);
    ASSERT_FALSE(QDir(HomeFolder()).exists());

    TFormMain &form = Start();

    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    EXPECT_EQ(form.Paths().HomePath, HomeFolder());
    EXPECT_EQ(form.Paths().ExePath, ExeFolder());
    const QStringList log = LogLines();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(LogEntry(log.first()), QStringLiteral("Запуск"));

    const QString entry = QString::fromUtf8(FileBytes(AutostartEntryPath(QStringLiteral("Zeltaro"))));
    EXPECT_TRUE(entry.contains(ExeFile())) << entry.toStdString();

    EXPECT_EQ(Parts(form).EditName->text(), QStringLiteral("Администратор"));
    EXPECT_EQ(Parts(form).EditNumber->text(), QStringLiteral("01"));
    EXPECT_TRUE(form.Settings().PathSound.isEmpty());
    EXPECT_TRUE(Parts(form).LabelPathSound->text().isEmpty());
    EXPECT_EQ(Parts(form).LabelAppVersion->text(), TDM::GetVersion().StringVersion);
    EXPECT_FALSE(Parts(form).LabelAppVersion->text().isEmpty());
    EXPECT_TRUE(form.ReadMarking().BShowNotify());
    EXPECT_FALSE(form.UserList().NewMessage);
    EXPECT_TRUE(form.Visibility().MinimizeHandlerInstalled());
    EXPECT_FALSE(QFile::exists(SettingsFile()));
}

TEST_F(StartupTest, ExistingAutostartEntryIsLeftAsItIs)
{
    TScratchDatabase db;
    ConnectTo(db);
    const QString entryPath = AutostartEntryPath(QStringLiteral("Zeltaro"));
    QDir().mkpath(QFileInfo(entryPath).path());
    const QByteArray other = "[Desktop Entry]\nType=Application\nName=Zeltaro\nExec=/opt/elsewhere/Zeltaro\n";
    QFile file(entryPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(other);
    file.close();

    Start();

    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(FileBytes(entryPath), other);
}

TEST_F(StartupTest, SuccessfulStartShowsListsAndRunsTheRefreshTimer)
{
    TScratchDatabase db;
    InsertSmallFixture(db.Admin());
    ConnectTo(db);

    TFormMain &form = Start();

    ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    ASSERT_NE(DM, nullptr);
    EXPECT_EQ(Parts(form).PageControl->currentWidget(), Parts(form).TSMain);
    EXPECT_TRUE(form.UserList().TimerUserList->isActive());
    // Start-up ran the list's first tick, which got through: every ten seconds from now on.
    EXPECT_EQ(form.UserList().TimerUserList->interval(), 10000);
    EXPECT_TRUE(form.ReadMarking().TimerNotify->isActive());
    EXPECT_EQ(form.ReadMarking().TimerNotify->interval(), 60000);

    // Newest writer first; the grid shows what the list holds.
    QAbstractItemModel *users = Parts(form).DBGrid1->model();
    ASSERT_NE(users, nullptr);
    ASSERT_EQ(users->rowCount(), 3);
    EXPECT_EQ(users->index(0, 0).data().toString(), QStringLiteral("102"));
    EXPECT_EQ(users->index(0, 1).data().toString(), QStringLiteral("Смирнова"));
    EXPECT_EQ(users->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ЛС"));
    EXPECT_EQ(users->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Дата последнего чтения"));
    EXPECT_EQ(DM->FDQueryUserList.RecNo(), 1);
    EXPECT_EQ(Parts(form).DBGrid1->horizontalHeader()->sectionSize(0), 32);
    EXPECT_EQ(Parts(form).DBGrid1->horizontalHeader()->sectionSize(1), 50);
    EXPECT_EQ(Parts(form).DBGrid1->horizontalHeader()->sectionSize(2), 147);

    QAbstractItemModel *notes = Parts(form).DBGrid2->model();
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->rowCount(), 2);
    EXPECT_EQ(notes->headerData(0, Qt::Horizontal).toString(), QStringLiteral("date"));
    EXPECT_EQ(Parts(form).DBGrid2->horizontalHeader()->sectionSize(0), 204);
    EXPECT_EQ(Parts(form).DBGrid2->width(), 153);
    EXPECT_EQ(Parts(form).DBMemo1->toPlainText(), QStringLiteral("Новый тариф с 1 апреля"));
}

TEST_F(StartupTest, UnreachableServerLeavesSettingsShownAndTimersOff)
{
    TScratchDatabase db;
    QStringList params = db.ConnectionParams();
    params.replaceInStrings(QRegularExpression(QStringLiteral("^Port=.*")),
                            QStringLiteral("Port=%1").arg(ClosedPort()));
    WriteConnectionFile(params);
    QDir().mkpath(HomeFolder());
    WriteLinesFile(SettingsFile(), {QStringLiteral("Петрова"), QStringLiteral("02"), QStringLiteral("/snd/ding.wav")});

    TFormMain &form = Start();

    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Consoletest"));
    // The box shows the error of the last attempt, the one the log holds last.
    const QStringList log = LogLines();
    QString lastLogged;
    for (const QString &line : log) {
        const qsizetype at = line.indexOf(QStringLiteral("FDConnectionError: "));
        if (at >= 0)
            lastLogged = line.mid(at + 19);
    }
    ASSERT_FALSE(lastLogged.isEmpty());
    EXPECT_TRUE(Boxes[0].Text.startsWith(lastLogged)) << Boxes[0].Text.toStdString();
    EXPECT_TRUE(log.filter(QStringLiteral("ConnectionLost!")).size() >= 1) << log.join(u'\n').toStdString();

    EXPECT_EQ(Parts(form).PageControl->currentWidget(), Parts(form).TabSheet3);
    EXPECT_EQ(Parts(form).EditName->text(), QStringLiteral("Петрова"));
    EXPECT_EQ(Parts(form).EditNumber->text(), QStringLiteral("02"));
    EXPECT_EQ(Parts(form).LabelPathSound->text(), QStringLiteral("/snd/ding.wav"));
    EXPECT_FALSE(Parts(form).LabelAppVersion->text().isEmpty());
    EXPECT_FALSE(form.UserList().TimerUserList->isActive());
    EXPECT_FALSE(form.ReadMarking().TimerNotify->isActive());
    ASSERT_NE(Parts(form).DBGrid1->model(), nullptr);
    EXPECT_EQ(Parts(form).DBGrid1->model()->rowCount(), 0);
}

// Start-up connects, then its first tick fails (here the conversation's statement, refused for
// a column gone from the messages table; in life the server going away for a moment): the tick
// arrives once the window is up, on "Основное", and ends in its box, but the minute timer runs,
// so the unread user the list has found brings the alert as on any other day, and the list
// goes on being retried.
TEST_F(StartupTest, FirstTickThatFailsStillLeavesTheMinuteTimerRunning)
{
    TScratchDatabase db;
    SeedUsers(db.Admin(), {{1, QStringLiteral("anna"), 0}, {2, QStringLiteral("boris"), 1}});
    db.Admin().Exec(QStringLiteral("ALTER TABLE zeltaro_message CHANGE service_text service_text_away LONGTEXT NULL"));
    ConnectTo(db);

    TFormMain &form = Start();

    ASSERT_GE(Boxes.size(), 1u);
    EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("service_text"))) << Boxes[0].Text.toStdString();
    // Start-up went through before the tick's rows arrived; the list is retried every second.
    EXPECT_EQ(Parts(form).PageControl->currentWidget(), Parts(form).TSMain);
    EXPECT_TRUE(form.UserList().TimerUserList->isActive());
    EXPECT_EQ(form.UserList().TimerUserList->interval(), 1000);
    EXPECT_TRUE(form.ReadMarking().TimerNotify->isActive()) << "no alert would come for the rest of the run";
    EXPECT_EQ(form.ReadMarking().TimerNotify->interval(), 60000);
    // The log as before: the start and the failed statement's two lines.
    const QStringList started = LogLines();
    ASSERT_EQ(started.size(), 3) << started.join(u'\n').toStdString();
    EXPECT_TRUE(started[1].contains(QStringLiteral("FDQueryMessageListError: ")));
    EXPECT_TRUE(started[2].contains(QStringLiteral("FDConnectionError: ")));
    EXPECT_TRUE(form.UserList().NewMessage);

    form.ReadMarking().TimerNotify->setInterval(50);   // the minute, shortened
    EXPECT_TRUE(QTest::qWaitFor([&] { return !LogLines().filter(QStringLiteral(" Play and show Notify")).isEmpty(); }, 5000))
        << LogLines().join(u'\n').toStdString();
    EXPECT_TRUE(Parts(form).TrayIcon->Animated());

    // The column back: the next tick gets through and the list settles to every ten seconds.
    db.Admin().Exec(QStringLiteral("ALTER TABLE zeltaro_message CHANGE service_text_away service_text LONGTEXT NULL"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.UserList().TimerUserList->interval() == 10000; }, 5000));
}

TEST_F(StartupTest, MissingConnectionFileIsShownAndStartUpGoesOn)
{
    // No ZeltaroDB.ini: the module keeps its built-in list, which names no server, so the
    // connection fails after the file's box.
    TFormMain &form = Start();

    ASSERT_EQ(Boxes.size(), 2u);
    EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("ZeltaroDB.ini"))) << Boxes[0].Text.toStdString();
    EXPECT_NE(Boxes[1].Text, Boxes[0].Text);
    ASSERT_NE(DM, nullptr);
    EXPECT_EQ(DM->FFileNameDBINI, ExeFolder() + QStringLiteral("ZeltaroDB.ini"));
    EXPECT_EQ(Parts(form).PageControl->currentWidget(), Parts(form).TabSheet3);
    EXPECT_FALSE(form.UserList().TimerUserList->isActive());
    // The file error is not the server's: only the connection's error reaches the log.
    EXPECT_TRUE(LogLines().filter(QStringLiteral("ZeltaroDB.ini")).isEmpty());
}

// A connection file that is there but is no connection file: a FIFO (which held start-up before
// any window, for good), a link to a device without end, a folder, megabytes, a NUL in a value.
// Its box names it and why; the connection then says it has no usable parameters, at once: it
// tries no server (the client library's defaults) and repairs nothing, so nothing reaches the
// log, and start-up ends on the settings page as for any connection that failed.
TEST_F(StartupTest, AConnectionFileThatIsNoConnectionFileIsShownAndNoServerIsTried)
{
    const QString path = ExeFolder() + QStringLiteral("ZeltaroDB.ini");
    const struct {
        const char *Name;
        std::function<std::unique_ptr<TFifo>()> Make;
        QString Reason;
        const char *Wording;
    } cases[] = {
        {"fifo", [&] { return std::make_unique<TFifo>(path); }, QStringLiteral("Not a plain file"), "Cannot open file"},
        {"link to /dev/zero", [&] { EXPECT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); return nullptr; },
         QStringLiteral("Not a plain file"), "Cannot open file"},
        {"folder", [&] { EXPECT_TRUE(QDir().mkpath(path)); return nullptr; }, QStringLiteral("File access denied"), "Cannot open file"},
        {"megabytes", [&] { PlantFile(path, "DriverID=MySQL\r\n" + QByteArray(1 << 20, ' ')); return nullptr; },
         QStringLiteral("File too large: more than 65536 bytes"), "Cannot open file"},
        {"nul in a value", [&] { PlantFile(path, QByteArray("DriverID=MySQL\r\nServer=db\0host\r\n", 32)); return nullptr; },
         QStringLiteral("Line 2 holds a NUL character, at which its value would end"), "Cannot use file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Stop();
        QFile::remove(path);
        QDir(path).removeRecursively();
        QFile::remove(LogFile());
        Boxes.clear();
        const std::unique_ptr<TFifo> fifo = c.Make();

        TFormMain &form = Start();

        ASSERT_EQ(Boxes.size(), 2u);
        EXPECT_EQ(Boxes[0].Text, QStringLiteral("%1 \"%2\". %3.").arg(QLatin1String(c.Wording), path, c.Reason));
        EXPECT_EQ(Boxes[1].Text, QStringLiteral("Not connected: the connection parameter file \"%1\" is not usable (%2)")
                                     .arg(path, c.Reason));
        EXPECT_EQ(LogLines().size(), 1) << LogLines().join(u'\n').toStdString();
        EXPECT_NE(DM, nullptr);
        EXPECT_EQ(Parts(form).PageControl->currentWidget(), Parts(form).TabSheet3);
        EXPECT_FALSE(form.UserList().TimerUserList->isActive());
        if (fifo) {
            EXPECT_FALSE(fifo->Waited()) << "start-up waited on the FIFO";
        }
    }
}

TEST_F(StartupTest, FailingStepSkipsTheRestAndBoxFollowsTheTitleAndFullStopRules)
{
    const auto config = FullConfigHome(Home);

    TFormMain &form = Start();

    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Consoletest"));
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Failed to set data for 'Zeltaro'"));
    EXPECT_TRUE(LogLines().constFirst().endsWith(QStringLiteral(" Запуск")));
    // Nothing after the autostart step ran: no entry, no version, the stored sample name,
    // no data module, the stored settings page.
    EXPECT_FALSE(QFile::exists(AutostartEntryPath(QStringLiteral("Zeltaro"))));
    EXPECT_TRUE(Parts(form).LabelAppVersion->text().isEmpty());
    EXPECT_EQ(Parts(form).EditName->text(), QStringLiteral("Оператор"));
    EXPECT_FALSE(form.Visibility().MinimizeHandlerInstalled());
    EXPECT_EQ(DM, nullptr);
    EXPECT_EQ(Parts(form).PageControl->currentWidget(), Parts(form).TabSheet3);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(StartupTest, ShutdownStopsTheTimersAndTheProgramsEndLogsItAgain)
{
    TScratchDatabase db;
    InsertSmallFixture(db.Admin());
    ConnectTo(db);
    TFormMain &form = Start();
    ASSERT_TRUE(Boxes.empty());
    QTimer *userList = form.UserList().TimerUserList;
    ASSERT_TRUE(userList->isActive());

    form.FormDestroy();
    EXPECT_FALSE(userList->isActive());
    EXPECT_TRUE(LogLines().constLast().endsWith(QStringLiteral(" Завершение")));

    // The window's own end logs it again: the destruction runs the same shutdown.
    Stop();
    EXPECT_TRUE(Boxes.empty());
    EXPECT_EQ(FormMain, nullptr);
    EXPECT_EQ(DM, nullptr);
    EXPECT_EQ(LogLines().filter(QRegularExpression(QStringLiteral(" Завершение$"))).size(), 2);
}

// The end logs after the data module is gone; a log that cannot be written then is shown, and
// the box meets neither a running timer nor a grid still bound to a destroyed query.
TEST_F(StartupTest, EndOfProgramWithUnwritableLogShowsTheErrorAfterTheDataModuleIsGone)
{
    TScratchDatabase db;
    InsertSmallFixture(db.Admin());
    ConnectTo(db);
    TFormMain &form = Start();
    ASSERT_TRUE(Boxes.empty());
    ASSERT_NE(Parts(form).DBGrid1->DataSource(), nullptr);
    // The log's folder vanishes under the running console.
    ASSERT_TRUE(QDir(HomeFolder()).removeRecursively());
    QTimer *userList = form.UserList().TimerUserList;
    QTimer *notify = form.ReadMarking().TimerNotify;
    ASSERT_TRUE(userList->isActive());
    struct TSeenAtEnd {
        bool UserListTicking, NotifyTicking, DataModuleGone, GridsUnbound;
    };
    std::vector<TSeenAtEnd> seen;
    const TErrorPresenter recorder = SetErrorPresenter([&](const QString &caption, const QString &text) {
        Boxes.push_back({caption, text});
        seen.push_back({userList->isActive(), notify->isActive(), DM == nullptr,
                        Parts(form).DBGrid1->DataSource() == nullptr && Parts(form).DBGrid2->DataSource() == nullptr
                            && Parts(form).DBMemo1->DataSource() == nullptr});
    });

    Stop();
    SetErrorPresenter(recorder);

    ASSERT_EQ(Boxes.size(), 1u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].UserListTicking);
    EXPECT_FALSE(seen[0].NotifyTicking);
    EXPECT_TRUE(seen[0].DataModuleGone);
    EXPECT_TRUE(seen[0].GridsUnbound);
    EXPECT_EQ(Window(), nullptr);
}

// A start-up that stopped before the data-module step leaves every operation that needs the
// database with one answer: there is no connection. A reply is not told that no user is
// selected, and nothing is cleared from the boxes.
TEST_F(StartupTest, WithoutADataModuleEveryDatabaseOperationSaysThereIsNoConnection)
{
    // Start-up stops at its autostart step, long before the data-module step.
    const auto config = FullConfigHome(Home);
    TFormMain &form = Start();
    ASSERT_EQ(Boxes.size(), 1u);
    ASSERT_EQ(form.DataModule(), nullptr);
    Boxes.clear();

    Parts(form).EditNumber->setText(QStringLiteral("01"));
    Parts(form).MemoSend->setPlainText(QStringLiteral("ответ"));
    Parts(form).MemoNotify->setPlainText(QStringLiteral("объявление"));
    const struct {
        const char *Name;
        QAbstractButton *Button;
    } cases[] = {
        {"reply", Parts(form).BitBtnSend},
        {"mark one", Parts(form).ButtonMarkAsRead},
        {"mark all", Parts(form).ButtonMarkAllAsRead},
        {"announcement", Parts(form).ButtonNotify},
    };
    for (const auto &c : cases) {
        Boxes.clear();
        c.Button->click();
        ASSERT_EQ(Boxes.size(), 1u) << c.Name;
        EXPECT_EQ(Boxes[0].Text, QStringLiteral("Нет подключения к базе данных: запуск программы не завершён."))
            << c.Name;
    }
    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), QStringLiteral("ответ"));
    EXPECT_EQ(Parts(form).MemoNotify->toPlainText(), QStringLiteral("объявление"));
}
