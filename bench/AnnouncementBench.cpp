// Announcements through the running console beside the mariadb command-line client:
//
//   announcement/users:100000        one announcement to 100 000 users by ButtonNotifyClick (the
//                                    insert, then the list's reopen) beside the client running
//                                    the same two statements;
//   announcement-list/copies:N       the list's reopen alone with 300 000 and 3 000 000 copies in
//                                    the messages table (weekly announcements to 60 000 users,
//                                    five and fifty of them), beside the client's run of it;
//   stall/startup/copies:N           the console's start-up on those databases, from the window's
//                                    creation until it is shown and the user list's first rows
//                                    are applied (the announcement list may still be on its way),
//                                    beside the client's run of the user-list statement alone;
//                                    its label gives the longest time the interface thread's
//                                    event loop did not run meanwhile (a 1 ms probe timer).
//
//   search/messages:1000000          the search in the messages ("Поиск по сообщениям") for a
//                                    text in every 5 000th of 1 000 000 messages, from the
//                                    click to the hits on the page, beside the client running
//                                    the same statement; its label gives the longest time the
//                                    interface thread's event loop did not run meanwhile.
//
//   stats/messages:1000000           the page "Статистика" for the last 90 days of the same
//                                    1 000 000 messages (one a minute), from the click on
//                                    "Обновить" to the figures on the page, beside the client
//                                    running the same statement; the label as above.
//
//   bench_announcement --prepare          fill the databases (kept for reuse)
//   bench_announcement [benchmark flags]  run; use --benchmark_filter to run one case per process
//
// The server is the one of ZELTARO_DB_HOST, _PORT, _USER, _PASSWORD (scripts/db env main). Both
// sides talk TCP, utf8mb4, compressed (the console's default when its file says nothing).
//
// The client is a process of its own per run: its time includes starting and connecting, its
// cpu comes back as the counter child_cpu_ms and its peak memory as peak_rss_KiB (the largest
// child this process has waited for; one case per process keeps that the client's own).
#include "bench/BenchSupport.h"
#include "bench/StallProbe.h"
#include "console/ProgramLife.h"
#include "console/Announcements.h"
#include "console/Conversation.h"
#include "console/MessageSearch.h"
#include "console/Statistics.h"
#include "console/ReadMarking.h"
#include "console/UnitFormMain.h"
#include "console/UserList.h"
#include "console/WindowVisibility.h"
#include "bench/WindowParts.h"
#include "data/UnitDM.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int SendUsers = 100000;
constexpr int ListUsers = 60000;
const int ListCopies[] = {300000, 3000000};
// Ordinary conversation rows beside the announcements, so that the list's WHERE has something to
// pass over, as in a real support database.
constexpr int ConversationRows = 300000;

const QString Announcement = QStringLiteral(
    "Уважаемые абоненты!\n"
    "В ночь с субботы на воскресенье с 02:00 до 05:00 проводятся плановые работы на сети.\n"
    "Возможны кратковременные перерывы в доступе к интернету и телевидению.\n\n"
    "Приносим извинения за временные неудобства. Служба технической поддержки.");

constexpr int SearchMessages = 1000000;
constexpr int SearchUsers = 60000;
// Every 5 000th message holds it: the 200 newest hits lie all over the table.
constexpr int SearchHitEvery = 5000;
const QString SearchText = QStringLiteral("tp-LINK archer");
// The figures of the longest period.
constexpr int StatsDays = 90;
std::string SearchDatabase() { return "zeltaro_bench_search_" + std::to_string(SearchMessages); }

std::string SendDatabase() { return "zeltaro_bench_announce_" + std::to_string(SendUsers); }
std::string ListDatabase(int copies) { return "zeltaro_bench_announcements_" + std::to_string(copies); }

// The filling and checking sessions: uncompressed, with the schema's several statements in one go.
MYSQL *AdminConnect(const std::string &database) { return RawConnect(database, false, true); }

std::string Quoted(MYSQL *mysql, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::string escaped(static_cast<size_t>(bytes.size()) * 2 + 1, '\0');
    escaped.resize(mysql_real_escape_string(mysql, escaped.data(), bytes.constData(),
                                            static_cast<unsigned long>(bytes.size())));
    return "'" + escaped + "'";
}

// A fresh database from data/schema.sql with `users` users (a third on the Android client).
MYSQL *CreateDatabase(const std::string &name, const std::string &schema, int users)
{
    MYSQL *server = AdminConnect(std::string());
    RawExec(server, "DROP DATABASE IF EXISTS `" + name + "`");
    RawExec(server, "CREATE DATABASE `" + name + "` CHARACTER SET utf8mb4");
    mysql_close(server);
    MYSQL *db = AdminConnect(name);
    RawExec(db, schema);
    RawExec(db, "INSERT INTO zeltaro_users (account_id, login, date_last_write, date_last_read, "
                "AndroidPelnix, AndroidPelnixPro) "
                "SELECT seq, IF(seq % 2 = 0, CONCAT('user', seq), CONCAT('пользователь_', seq)), "
                "NOW() - INTERVAL seq MINUTE, NOW() - INTERVAL seq + 5 MINUTE, seq % 3 = 0, seq % 5 = 0 "
                "FROM seq_1_to_" + std::to_string(users));
    return db;
}

void Prepare()
{
    const std::string schema = SupportSchema();

    {
        MYSQL *db = AdminConnect(std::string());
        const bool kept = RawCount(db, "SELECT COUNT(*) FROM `" + SendDatabase() + "`.zeltaro_users") == SendUsers;
        mysql_close(db);
        if (kept) {
            std::printf("%s: %d users, kept\n", SendDatabase().c_str(), SendUsers);
        } else {
            mysql_close(CreateDatabase(SendDatabase(), schema, SendUsers));
            std::printf("%s: %d users, filled\n", SendDatabase().c_str(), SendUsers);
        }
    }

    {
        const std::string name = SearchDatabase();
        MYSQL *probe = AdminConnect(std::string());
        const bool kept = RawCount(probe, "SELECT COUNT(*) FROM `" + name + "`.zeltaro_message") == SearchMessages;
        mysql_close(probe);
        if (kept) {
            std::printf("%s: %d messages, kept\n", name.c_str(), SearchMessages);
        } else {
            MYSQL *db = CreateDatabase(name, schema, SearchUsers);
            RawExec(db, "INSERT INTO zeltaro_message (account_id, `date`, `read`, direction, author, `text`, "
                        "service_text, masss_message) "
                        "SELECT seq % " + std::to_string(SearchUsers) + " + 1, NOW() - INTERVAL seq MINUTE, 1, "
                        "seq % 2, IF(seq % 2 = 1, 'Оператор', NULL), "
                        "IF(seq % " + std::to_string(SearchHitEvery) + " = 0, "
                        "CONCAT('Сообщение ', seq, ': купил роутер TP-Link Archer C6, не раздаёт Wi-Fi'), "
                        "CONCAT('Сообщение номер ', seq, ': не работает интернет, помогите пожалуйста')), "
                        "IF(seq % 2 = 0, 'Абонент', NULL), 0 "
                        "FROM seq_1_to_" + std::to_string(SearchMessages));
            RawExec(db, "ANALYZE TABLE zeltaro_message");
            mysql_close(db);
            std::printf("%s: %d messages, filled\n", name.c_str(), SearchMessages);
        }
    }

    for (const int copies : ListCopies) {
        const std::string name = ListDatabase(copies);
        MYSQL *probe = AdminConnect(std::string());
        const bool kept =
            RawCount(probe, "SELECT COUNT(*) FROM `" + name + "`.zeltaro_message WHERE masss_message = 1") == copies;
        mysql_close(probe);
        if (kept) {
            std::printf("%s: %d copies, kept\n", name.c_str(), copies);
            continue;
        }
        MYSQL *db = CreateDatabase(name, schema, ListUsers);
        // The conversations: five messages per user, from the user and back, over the year.
        RawExec(db, "INSERT INTO zeltaro_message (account_id, `date`, `read`, direction, author, `text`, "
                    "service_text, masss_message) "
                    "SELECT seq % " + std::to_string(ListUsers) + " + 1, NOW() - INTERVAL seq MINUTE, 1, "
                    "seq % 2, IF(seq % 2 = 1, 'Оператор', NULL), "
                    "CONCAT('Сообщение номер ', seq, ': не работает интернет, помогите пожалуйста'), "
                    "IF(seq % 2 = 0, 'Абонент', NULL), 0 "
                    "FROM seq_1_to_" + std::to_string(ConversationRows));
        // Weekly announcements, the oldest first, each as the console stores it: one copy per user.
        const int announcements = copies / ListUsers;
        for (int week = 1; week <= announcements; ++week) {
            const QString text = QStringLiteral("Неделя %1. ").arg(week) + Announcement;
            RawExec(db, "INSERT INTO zeltaro_message (account_id, `date`, `read`, direction, author, "
                        "masss_message, `text`) "
                        "SELECT account_id, NOW() - INTERVAL " + std::to_string(announcements - week) +
                        " WEEK, 0, 1, 'Объявление', 1, " + Quoted(db, text) + " FROM zeltaro_users");
        }
        RawExec(db, "ANALYZE TABLE zeltaro_message");
        mysql_close(db);
        std::printf("%s: %d copies, filled\n", name.c_str(), copies);
    }
}

// ---- the command-line client -------------------------------------------------------------

// The statement texts exactly as the data module holds them.
struct TStatements {
    QStringList NotifyPost, NotifyList;
};

TStatements DataModuleStatements()
{
    TDM dm(QString(), nullptr);
    return {dm.FDQueryNotifyPost.SQL(), dm.FDQueryNotify.SQL()};
}

double ChildCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Runs `sql` through mariadb on `database`, its output (the list, as the client prints it) thrown
// away; the password travels in the environment, not on the command line.
void RunClient(const std::string &database, const std::string &sql)
{
    const TAddress address = ServerAddress();
    std::vector<std::string> args = {
        "mariadb", "--no-defaults", "--protocol=tcp", "--host=" + address.Host,
        "--port=" + std::to_string(address.Port), "--user=" + address.User,
        "--default-character-set=utf8mb4", "--compress", "--batch", "--database=" + database,
        "--execute=" + sql};
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "MYSQL_PWD=", 10) != 0)
            environment.emplace_back(*entry);
    environment.push_back("MYSQL_PWD=" + address.Password);
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "mariadb", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start mariadb: " + std::string(std::strerror(spawned)));
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("mariadb failed (status " + std::to_string(status) + ")");
}

// ---- the console -------------------------------------------------------------------------

// The folders of a console run: a temporary home, and an executable folder with the connection
// file (reaching `database`) and the client library beside the executable.
class TConsoleFolders {
public:
    explicit TConsoleFolders(const std::string &database)
    {
        if (!FHome.isValid() || !FExeDir.isValid())
            throw std::runtime_error("cannot make temporary folders");
        const QByteArray home = FHome.path().toLocal8Bit();
        setenv("HOME", home.constData(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").constData(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").constData(), 1);
        const QString exePath = FExeDir.path() + QLatin1Char('/');
        if (!QFile::link(QStringLiteral(ZELTARO_CLIENT_LIBRARY), exePath + ClientLibraryFileName))
            throw std::runtime_error("cannot link the client library");
        QFile file(exePath + ConnectionFileName);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(ConnectionParams(database, true).join(QStringLiteral("\r\n")).toUtf8() + "\r\n") < 0)
            throw std::runtime_error("cannot write the connection file");
        file.close();
    }
    QString ExeFileName() const { return FExeDir.path() + QStringLiteral("/Zeltaro"); }

private:
    QTemporaryDir FHome, FExeDir;
};

// An error box would wait for a click: its text is kept instead, and becomes the case's failure.
class TErrorsKept {
public:
    TErrorsKept() : FSaved(SetErrorPresenter([this](const QString &, const QString &text) { FErrors << text; })) {}
    ~TErrorsKept() { SetErrorPresenter(FSaved); }
    void Throw(const char *when) const
    {
        if (!FErrors.isEmpty())
            throw std::runtime_error(when + (": " + FErrors.join(QStringLiteral("; ")).toStdString()));
    }

private:
    QStringList FErrors;
    TErrorPresenter FSaved;
};

// Runs the event loop while `reading` holds, then once more for what the last arrival left to
// do (an error box, a repaint).
template <typename TReading>
void WaitWhile(TReading reading, const char *what)
{
    const QDeadlineTimer deadline(600000);
    // Asleep until an event comes (a reading's hand-over, a timer): processEvents with a time
    // limit does not wait for events, and its loop would take a core from the server beside it.
    QTimer wake;
    wake.start(100);
    while (reading()) {
        if (deadline.hasExpired())
            throw std::runtime_error(std::string(what) + " did not arrive");
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
}

// The console as the program starts it, connected to `database`, once start-up's readings of
// both lists have arrived.
class TRunningConsole {
public:
    explicit TRunningConsole(const std::string &database) : FFolders(database)
    {
        FLife = std::make_unique<TProgramLife>(FFolders.ExeFileName());
        TFormMain &window = FLife->Start();
        // The timers would refresh the user list in the middle of the runs.
        window.UserList().TimerUserList->stop();
        window.ReadMarking().TimerNotify->stop();
        WaitWhile([] { return DM && (DM->UserListFetching() || DM->AnnouncementsFetching()); }, "the lists");
        FErrors.Throw("start-up");
        WindowPart<QTabWidget>(window, "PageControl")->setCurrentWidget(WindowPart<QWidget>(window, "TabSheet2"));
        if (!DM || !DM->FDQueryNotify.Active())
            throw std::runtime_error("the console did not connect to " + database);
    }
    ~TRunningConsole() { FLife->End(); }
    TFormMain &Window() { return *FormMain; }

private:
    TErrorsKept FErrors;
    TConsoleFolders FFolders;
    std::unique_ptr<TProgramLife> FLife;
};

long ChildPeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

// The counters every case reports, in the order scripts/bench reads them (by name):
// child_cpu_ms, peak_rss_KiB, rows, rss_before_KiB.
void ReportCase(benchmark::State &state, double childCpuMs, long peakKiB, long rssBeforeKiB, long long rows)
{
    state.counters["child_cpu_ms"] = benchmark::Counter(childCpuMs, benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_KiB"] = static_cast<double>(peakKiB);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rss_before_KiB"] = static_cast<double>(rssBeforeKiB);
}

// The mariadb client running `sql` on `database`, with its processor time and peak memory.
void MeasureClient(benchmark::State &state, const std::string &database, const std::string &sql, long long rows)
{
    double cpu = 0;
    for (auto _ : state) {
        const double before = ChildCpuMs();
        RunClient(database, sql);
        state.PauseTiming();
        cpu += ChildCpuMs() - before;
        state.ResumeTiming();
    }
    ReportCase(state, cpu, ChildPeakRssKiB(), 0, rows);
}

void EmptyMessages(MYSQL *admin) { RawExec(admin, "TRUNCATE TABLE zeltaro_message"); }

void BM_AnnouncementOurs(benchmark::State &state)
{
    MYSQL *admin = AdminConnect(SendDatabase());
    try {
        TRunningConsole console(SendDatabase());
        TFormMain &window = console.Window();
        WindowPart<QRadioButton>(window, "RGNotifyPostAll")->setChecked(true);
        const long rssBefore = CurrentRssKiB();
        long long rows = 0;
        for (auto _ : state) {
            state.PauseTiming();
            EmptyMessages(admin);
            WindowPart<QPlainTextEdit>(window, "MemoNotify")->setPlainText(Announcement);
            state.ResumeTiming();
            window.Announcements().ButtonNotifyClick();
            // The list is read again on its own thread; the announcement is done when it has
            // arrived and the box is cleared.
            WaitWhile([] { return DM->AnnouncementsFetching(); }, "the announcement list");
        }
        rows = RawCount(admin, "SELECT COUNT(*) FROM zeltaro_message");
        if (rows != SendUsers || !WindowPart<QPlainTextEdit>(window, "MemoNotify")->toPlainText().isEmpty() || DM->FDQueryNotify.RecordCount() != 1)
            state.SkipWithError("the announcement did not reach every user, or the list was not reopened");
        ReportCase(state, 0, PeakRssKiB(), rssBefore, rows);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
    mysql_close(admin);
}

void BM_AnnouncementRaw(benchmark::State &state)
{
    MYSQL *admin = AdminConnect(SendDatabase());
    try {
        const TStatements statements = DataModuleStatements();
        QString post = statements.NotifyPost.join(QLatin1Char('\n'));
        // The parameters as our layer fills them: quoted, escaped texts.
        const QString trimmed = Announcement.trimmed().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        post.replace(QStringLiteral(":author"), QString::fromStdString(Quoted(admin, QStringLiteral("Объявление"))));
        post.replace(QStringLiteral(":Text"), QString::fromStdString(Quoted(admin, trimmed)));
        const std::string sql =
            (post + QStringLiteral(";\n") + statements.NotifyList.join(QLatin1Char('\n'))).toStdString();
        double cpu = 0;
        for (auto _ : state) {
            state.PauseTiming();
            EmptyMessages(admin);
            const double before = ChildCpuMs();
            state.ResumeTiming();
            RunClient(SendDatabase(), sql);
            state.PauseTiming();
            cpu += ChildCpuMs() - before;
            state.ResumeTiming();
        }
        const long long rows = RawCount(admin, "SELECT COUNT(*) FROM zeltaro_message");
        if (rows != SendUsers)
            state.SkipWithError("the announcement did not reach every user");
        ReportCase(state, cpu, ChildPeakRssKiB(), 0, rows);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
    mysql_close(admin);
}

void BM_AnnouncementListOurs(benchmark::State &state)
{
    const int copies = static_cast<int>(state.range(0));
    try {
        TRunningConsole console(ListDatabase(copies));
        const long rssBefore = CurrentRssKiB();
        TSqlQuery &list = DM->FDQueryNotify;
        for (auto _ : state) {
            // The reopen of a sent announcement, with the page's grid and memo following it.
            list.Close();
            list.Open();
        }
        if (list.RecordCount() != copies / ListUsers)
            state.SkipWithError("the list does not hold one row per announcement; run --prepare");
        ReportCase(state, 0, PeakRssKiB(), rssBefore, list.RecordCount());
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void BM_AnnouncementListRaw(benchmark::State &state)
{
    const int copies = static_cast<int>(state.range(0));
    try {
        const std::string sql = DataModuleStatements().NotifyList.join(QLatin1Char('\n')).toStdString();
        MeasureClient(state, ListDatabase(copies), sql, copies / ListUsers);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

// Start-up's statements of a console that has ended may still run on the server: its link is
// shut, and the server finds out only when it sends the rows (the announcement list's grouping
// takes it most of a minute at 3 000 000 copies). They would slow the next start-up, so they
// are given a moment and then killed; the count of those killed is returned.
int SettleServer(MYSQL *admin, const std::string &database)
{
    const std::string running = "SELECT ID FROM information_schema.PROCESSLIST WHERE DB = '" + database
                                + "' AND COMMAND = 'Query' AND ID <> CONNECTION_ID()";
    QElapsedTimer clock;
    clock.start();
    int killed = 0;
    for (;;) {
        std::vector<std::string> ids;
        if (mysql_real_query(admin, running.data(), running.size()) != 0)
            throw std::runtime_error(std::string("process list: ") + mysql_error(admin));
        MYSQL_RES *result = mysql_store_result(admin);
        while (MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr)
            ids.emplace_back(row[0]);
        if (result)
            mysql_free_result(result);
        if (ids.empty())
            return killed;
        if (clock.elapsed() > 2000) {
            for (const std::string &id : ids) {
                const std::string kill = "KILL QUERY " + id;
                if (mysql_real_query(admin, kill.data(), kill.size()) == 0)
                    ++killed;
            }
            clock.restart();
        }
        QThread::msleep(50);
    }
}

void BM_StallStartupOurs(benchmark::State &state)
{
    const int copies = static_cast<int>(state.range(0));
    MYSQL *admin = AdminConnect(std::string());
    try {
        TErrorsKept errors;
        TConsoleFolders folders(ListDatabase(copies));
        TStallProbe probe;
        const long rssBefore = CurrentRssKiB();
        double stalls = 0, worstStall = 0, whole = 0;
        int killed = 0;
        long long rows = 0;
        for (auto _ : state) {
            killed += SettleServer(admin, ListDatabase(copies));
            {
                QElapsedTimer clock;
                probe.Start();
                clock.start();
                TProgramLife life(folders.ExeFileName());
                TFormMain &window = life.Start();
                // The window is the administrator's once its list shows its first screen; the
                // whole list follows and ends start-up's first tick.
                WaitWhile([] { return DM && !DM->FDQueryUserList.Active() && DM->UserListFetching(); }, "the first screen");
                state.SetIterationTime(clock.nsecsElapsed() / 1e9);
                WaitWhile([] { return DM && DM->UserListFetching(); }, "the user list");
                whole += clock.nsecsElapsed() / 1e9;
                probe.Stop();
                stalls += probe.LongestSeconds();
                worstStall = std::max(worstStall, probe.LongestSeconds());
                errors.Throw("start-up");
                rows = DM && DM->FDQueryUserList.Active() ? DM->FDQueryUserList.RecordCount() : -1;
                if (!window.isVisible() || rows != ListUsers)
                    throw std::runtime_error("the window is not shown with the user list; run --prepare");
            }
        }
        killed += SettleServer(admin, ListDatabase(copies));
        const auto ms = [](double seconds) { return std::to_string(static_cast<long long>(seconds * 1000 + 0.5)); };
        state.SetLabel("whole list " + ms(whole / static_cast<double>(state.iterations())) + " ms; longest stall "
                       + ms(stalls / static_cast<double>(state.iterations())) + " ms (worst " + ms(worstStall) + " ms); "
                       + std::to_string(killed) + " statements left running killed");
        ReportCase(state, 0, PeakRssKiB(), rssBefore, rows);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
    mysql_close(admin);
}

void BM_StallStartupRaw(benchmark::State &state)
{
    const int copies = static_cast<int>(state.range(0));
    try {
        const std::string sql = UserListStatement();
        MeasureClient(state, ListDatabase(copies), sql, ListUsers);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

// Our reading of `what`, started by `start` and waited for while `running`, each run timed on
// the wall with the window's longest stall; the stall goes into the row's label.
template <typename TStart, typename TRunning>
void MeasureOursWithStall(benchmark::State &state, TStart start, TRunning running, const char *what)
{
    TStallProbe probe;
    double stalls = 0, worstStall = 0;
    for (auto _ : state) {
        probe.Start();
        start();
        WaitWhile(running, what);
        probe.Stop();
        stalls += probe.LongestSeconds();
        worstStall = std::max(worstStall, probe.LongestSeconds());
    }
    const auto ms = [](double seconds) { return std::to_string(static_cast<long long>(seconds * 1000 + 0.5)); };
    state.SetLabel("longest stall " + ms(stalls / static_cast<double>(state.iterations())) + " ms (worst "
                   + ms(worstStall) + " ms)");
}

void BM_SearchOurs(benchmark::State &state)
{
    try {
        TRunningConsole console(SearchDatabase());
        TMessageSearch &search = console.Window().MessageSearch();
        const long rssBefore = CurrentRssKiB();
        MeasureOursWithStall(
            state,
            [&search] {
                search.EditMessageSearch->setText(SearchText);
                search.ButtonMessageSearchClick();
            },
            [] { return DM->MessageSearchRunning(); }, "the search");
        const int hits = search.ListMessageHits->topLevelItemCount();
        if (hits != MessageSearchLimit)
            state.SkipWithError("the search did not bring its 200 hits; run --prepare");
        ReportCase(state, 0, PeakRssKiB(), rssBefore, hits);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void BM_SearchRaw(benchmark::State &state)
{
    try {
        TDM dm(QString(), nullptr);
        // The very statement the console's reader runs.
        const std::string sql = dm.MessageSearchStatement(SearchText).join(QLatin1Char('\n')).toStdString();
        MeasureClient(state, SearchDatabase(), sql, MessageSearchLimit);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void BM_StatsOurs(benchmark::State &state)
{
    try {
        TRunningConsole console(SearchDatabase());
        TStatistics &page = console.Window().Statistics();
        page.ComboStatisticsPeriod->setCurrentIndex(page.ComboStatisticsPeriod->findData(StatsDays));
        const long rssBefore = CurrentRssKiB();
        MeasureOursWithStall(
            state, [&page] { page.ButtonStatisticsRefreshClick(); }, [] { return DM->StatisticsFetching(); },
            "the figures");
        if (!page.Figures() || int(page.Figures()->Days.size()) != StatsDays)
            state.SkipWithError("the figures did not arrive; run --prepare");
        ReportCase(state, 0, PeakRssKiB(), rssBefore, StatsDays);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void BM_StatsRaw(benchmark::State &state)
{
    try {
        // The very statement the console's reader runs.
        const std::string sql = TDM::StatisticsStatement(StatsDays).join(QLatin1Char('\n')).toStdString();
        MeasureClient(state, SearchDatabase(), sql, StatsDays);
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(BM_StatsOurs)->Arg(SearchMessages)->ArgName("messages")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatsRaw)->Arg(SearchMessages)->ArgName("messages")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_SearchOurs)->Arg(SearchMessages)->ArgName("messages")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchRaw)->Arg(SearchMessages)->ArgName("messages")->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK(BM_AnnouncementOurs)->Arg(SendUsers)->ArgName("users")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnnouncementRaw)->Arg(SendUsers)->ArgName("users")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnnouncementListOurs)->Arg(ListCopies[0])->Arg(ListCopies[1])->ArgName("copies")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnnouncementListRaw)->Arg(ListCopies[0])->Arg(ListCopies[1])->ArgName("copies")->Unit(benchmark::kMillisecond);
// A few start-ups each: the console's time is taken by its own clock, the client's on the wall.
BENCHMARK(BM_StallStartupOurs)->Arg(ListCopies[0])->Arg(ListCopies[1])->ArgName("copies")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StallStartupRaw)->Arg(ListCopies[0])->Arg(ListCopies[1])->ArgName("copies")
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--prepare") == 0) {
            try {
                Prepare();
                return 0;
            } catch (const std::exception &e) {
                std::fprintf(stderr, "bench_announcement: %s\n", e.what());
                return 1;
            }
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
