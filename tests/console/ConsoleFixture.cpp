/*
 * Runs the console for tests the way the program runs it. The constructor prepares an executable
 * folder and swaps the error and question presenters for recorders. Build and Start then create a
 * TProgramLife on that folder, each first ending any earlier life through Stop, so only one
 * program runs per fixture. Start hooks the data module's creation and waits for start-up's lists
 * unless WaitForStartUpReadings is false.
 */
#include "tests/console/ConsoleFixture.h"

#include "data/UnitDM.h"

#include <QFile>
#include <QTest>

ConsoleFixture::ConsoleFixture()
{
    QFile exe(ExeFile());
    if (!exe.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot create the stand-in executable");
    exe.close();
    FExeFolder.LinkClientLibrary();
    FSavedPresenter = SetErrorPresenter([this](const QString &caption, const QString &text) {
        Boxes.push_back({caption, text});
    });
    // Every question is recorded and answered with the value AnswerYes holds when it is asked, so
    // a test can change the answer after construction.
    FSavedQuestionPresenter = SetQuestionPresenter([this](const QString &text) {
        Questions.push_back(text);
        return AnswerYes;
    });
}

ConsoleFixture::~ConsoleFixture()
{
    // The program is ended before the presenters are restored, so boxes raised during the end
    // still land in Boxes instead of on screen.
    Stop();
    SetErrorPresenter(FSavedPresenter);
    SetQuestionPresenter(FSavedQuestionPresenter);
}

void ConsoleFixture::WriteConnectionFile(const QStringList &lines)
{
    FExeFolder.WriteConnectionFile(lines);
}

void ConsoleFixture::ConnectTo(const TScratchDatabase &db)
{
    WriteConnectionFile(db.ConnectionParams());
}

TFormMain &ConsoleFixture::Build()
{
    Stop();
    FLife = std::make_unique<TProgramLife>(ExeFile());
    TFormMain &window = FLife->Window();
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return window;
}

TFormMain &ConsoleFixture::StartOn(TScratchDatabase &db, const std::vector<TUserRow> &users,
                                   const std::vector<TMessageRow> &messages)
{
    SeedUsers(db.Admin(), users);
    SeedMessages(db.Admin(), messages);
    ConnectTo(db);
    TFormMain &form = Start();
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    return form;
}

TFormMain &ConsoleFixture::Start(int reconnectDelayMs)
{
    Stop();
    FLife = std::make_unique<TProgramLife>(ExeFile());
    // This hook is set before FLife->Start so it is in place when the data module is created. The
    // delay is applied before the test's own hook, so that hook can still override it.
    FLife->Window().OnDataModuleCreated = [this, reconnectDelayMs](TDM &dm) {
        dm.FDConnection.Reconnect.DelayMs = reconnectDelayMs;
        if (OnDataModuleCreated)
            OnDataModuleCreated(dm);
    };
    TFormMain &window = FLife->Start();
    // The program's window is shown at once and its lists arrive a moment later: the tests
    // look at the console once they have.
    if (window.DataModule() != nullptr && WaitForStartUpReadings)
        EXPECT_TRUE(WaitForReadings(*window.DataModule())) << "the lists of start-up never arrived";
    return window;
}

void ConsoleFixture::TickUserList(TFormMain &window)
{
    window.UserList().TimerUserListTimer();
    if (window.DataModule() != nullptr)
        EXPECT_TRUE(WaitForReadings(*window.DataModule())) << "the tick's rows never arrived";
}

void ConsoleFixture::Stop()
{
    if (FLife)
        FLife->End();
    FLife.reset();
}

void GateTheAnnouncementList(TDM &dm, const QString &gate)
{
    QStringList sql = dm.FDQueryNotify.SQL();
    // indexOf matches whole lines only, so the condition must be a line of its own in the SQL. If
    // it is not, ASSERT_GE returns from this function with the SQL unchanged.
    const qsizetype where = sql.indexOf(QStringLiteral("zeltaro_message.masss_message = 1"));
    ASSERT_GE(where, 0);
    // Taken and given back for each row: the first row waits while the test holds it.
    sql[where] += QStringLiteral(" AND GET_LOCK('%1', 60) = 1 AND RELEASE_LOCK('%1') = 1").arg(gate);
    dm.FDQueryNotify.SetSQL(sql);
}

void InsertSmallFixture(TAdminConnection &admin)
{
    // Each announcement INSERT selects from zeltaro_users after the users are in, giving one row
    // per user: 3 users times 2 announcements make 6 message rows.
    admin.Exec(QStringLiteral(
        "INSERT INTO zeltaro_users (account_id, login, date_last_write, date_last_read, admin01_read)"
        " VALUES (101, 'ivanov', '2024-03-01 10:00:00', '2024-03-01 09:00:00', 0),"
        "        (102, 'Смирнова', '2024-03-02 11:30:00', NULL, 1),"
        "        (103, 'petrov', '2024-02-28 08:15:00', NULL, 1);"
        "INSERT INTO zeltaro_message (account_id, `date`, direction, author, `text`, masss_message)"
        " SELECT account_id, '2024-03-03 12:00:00', 1, 'Объявление', 'Плановые работы в ночь на субботу', 1"
        " FROM zeltaro_users;"
        "INSERT INTO zeltaro_message (account_id, `date`, direction, author, `text`, masss_message)"
        " SELECT account_id, '2024-03-05 09:00:00', 1, 'Объявление', 'Новый тариф с 1 апреля', 1"
        " FROM zeltaro_users;"));
}
