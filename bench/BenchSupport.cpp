/*
 * Supplies the benchmark programs with everything they share: the server's address from the
 * environment, bare client-library helpers, filling of the benchmark databases, the data module's
 * statement texts, a checked Qt connection, connection-parameter lines, and memory figures. Every
 * connecting function reads the address anew through ServerAddress. PrepareUsers and
 * PrepareConversation go through FreshDatabase, which creates the database on a server-level
 * connection, reconnects into it, and either keeps it or rebuilds its tables from data/schema.sql
 * before the rows are inserted. Handles returned by RawConnect belong to the caller, who closes
 * them with mysql_close.
 */
#include "bench/BenchSupport.h"

#include "data/UnitDM.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// A non-numeric port makes std::stoul throw std::invalid_argument, so a bad address fails before
// any connection is tried.
TAddress ServerAddress()
{
    // An empty value counts as unset, so an exported but blank variable still throws.
    auto env = [](const char *name) {
        const char *value = std::getenv(name);
        if (!value || !*value)
            throw std::runtime_error(std::string(name) + " is not set; source the server's env file");
        return std::string(value);
    };
    return {env("ZELTARO_DB_HOST"), env("ZELTARO_DB_USER"), env("ZELTARO_DB_PASSWORD"),
            static_cast<unsigned>(std::stoul(env("ZELTARO_DB_PORT")))};
}

// For example, 10000 gives "zeltaro_bench_10000"; 0 gives the empty database that the baselines
// use.
std::string UsersDatabaseName(int users) { return "zeltaro_bench_" + std::to_string(users); }
std::string MessagesDatabaseName(int messages) { return "zeltaro_bench_messages_" + std::to_string(messages); }

// An empty database name connects with no default database, which FreshDatabase needs before its
// database exists. Failure throws with the client library's message.
MYSQL *RawConnect(const std::string &database, bool compress, bool multiStatements)
{
    const TAddress address = ServerAddress();
    MYSQL *mysql = mysql_init(nullptr);
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (compress)
        mysql_options(mysql, MYSQL_OPT_COMPRESS, nullptr);
    // With multiStatements, one text may hold several statements separated by semicolons, as the
    // schema file does.
    if (!mysql_real_connect(mysql, address.Host.c_str(), address.User.c_str(), address.Password.c_str(),
                            database.empty() ? nullptr : database.c_str(), address.Port, nullptr,
                            multiStatements ? CLIENT_MULTI_STATEMENTS : 0))
        throw std::runtime_error(std::string("connect: ") + mysql_error(mysql));
    return mysql;
}

void RawExec(MYSQL *mysql, const std::string &sql)
{
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0)
        throw std::runtime_error("statement failed: " + std::string(mysql_error(mysql)) + "\n" + sql);
    // Every result set must be consumed before the connection takes another query.
    // mysql_next_result returns 0 while more results follow, and non-zero when none are left or a
    // later statement failed.
    do {
        if (MYSQL_RES *result = mysql_store_result(mysql))
            mysql_free_result(result);
    } while (mysql_next_result(mysql) == 0);
    // A failure in a second or later statement shows only here, after the loop, not in
    // mysql_real_query's return.
    if (mysql_errno(mysql) != 0)
        throw std::runtime_error("statement failed: " + std::string(mysql_error(mysql)) + "\n" + sql);
}

// The -1 cannot equal a non-negative wanted count. A database whose table is missing, and so whose
// query fails, is therefore always rebuilt by FreshDatabase.
long long RawCount(MYSQL *mysql, const std::string &sql)
{
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0)
        return -1;
    MYSQL_RES *result = mysql_store_result(mysql);
    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    // A NULL first field also gives -1.
    const long long count = row && row[0] ? std::atoll(row[0]) : -1;
    if (result)
        mysql_free_result(result);
    return count;
}

std::string SupportSchema()
{
    // The path is fixed at build time from ZELTARO_SOURCE_DIR, so the file is found whatever the
    // working directory.
    QFile schemaFile(QStringLiteral(ZELTARO_SOURCE_DIR "/data/schema.sql"));
    if (!schemaFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read data/schema.sql");
    // The whole file is returned as one text; RawExec runs it only on a connection opened with
    // multiStatements.
    return schemaFile.readAll().toStdString();
}

namespace {

// A fresh database with the support schema; nullptr when the one there already holds what is
// wanted (`countSql` answers `wanted`), so that it is reused.
MYSQL *FreshDatabase(const std::string &name, const std::string &countSql, long long wanted)
{
    // The database may not exist yet, so this connection names none.
    MYSQL *server = RawConnect(std::string(), false, true);
    RawExec(server, "CREATE DATABASE IF NOT EXISTS `" + name + "` CHARACTER SET utf8mb4");
    mysql_close(server);
    MYSQL *db = RawConnect(name, false, true);
    // For the conversation, the count covers only account 1's non-announcement messages. The
    // surrounding rows are not checked.
    if (RawCount(db, countSql) == wanted) {
        std::printf("%s: kept\n", name.c_str());
        mysql_close(db);
        return nullptr;
    }
    // Both tables are dropped before the schema runs, so no rows from an earlier, different fill
    // remain.
    RawExec(db, "DROP TABLE IF EXISTS zeltaro_users, zeltaro_message");
    RawExec(db, SupportSchema());
    return db;
}

void InsertUsers(MYSQL *db, int users)
{
    // The empty database keeps its tables and gets no rows.
    if (users == 0)
        return;
    // seq_1_to_N is the server's sequence engine; a million rows go in one statement.
    RawExec(db, "INSERT INTO zeltaro_users (account_id, login, date_last_write, date_last_read, "
                "admin01_read, admin02_read, admin03_read, AndroidPelnix, AndroidPelnixPro) "
                "SELECT seq, IF(seq % 2 = 0, CONCAT('user', seq), CONCAT('пользователь_', seq)), "
                "NOW() - INTERVAL seq MINUTE, NOW() - INTERVAL seq + 5 MINUTE, "
                "seq % 7 <> 0, seq % 11 <> 0, IF(seq % 13 = 0, NULL, 1), seq % 3 = 0, seq % 5 = 0 "
                "FROM seq_1_to_" + std::to_string(users));
}

} // namespace

void PrepareUsers(int users)
{
    const std::string name = UsersDatabaseName(users);
    // The database is kept only when it holds exactly `users` rows.
    MYSQL *db = FreshDatabase(name, "SELECT COUNT(*) FROM zeltaro_users", users);
    if (!db)
        return;
    InsertUsers(db, users);
    std::printf("%s: %d users, filled\n", name.c_str(), users);
    mysql_close(db);
}

void PrepareConversation(int messages)
{
    const std::string name = MessagesDatabaseName(messages);
    MYSQL *db = FreshDatabase(name,
                              "SELECT COUNT(*) FROM zeltaro_message WHERE account_id = "
                                  + std::to_string(ConversationAccount) + " AND masss_message = 0",
                              messages);
    if (!db)
        return;
    // The hundred users go in even when there are no messages, so the empty baseline database has
    // the same users table.
    InsertUsers(db, 100);
    if (messages == 0) {
        std::printf("%s: no messages, filled\n", name.c_str());
        mysql_close(db);
        return;
    }
    // The conversation: a message every 7 minutes back from now, one in three a reply; texts of
    // a few words to a few lines (Cyrillic, some with inner line breaks, CR LF as replies store
    // them or a bare LF as a client may); every 300th message at midnight (never two on one day); service_text NULL on
    // every 9th message from the user.
    RawExec(db, "INSERT INTO zeltaro_message (account_id, `date`, `read`, direction, author, `text`, "
                "service_text, masss_message) "
                "SELECT " + std::to_string(ConversationAccount) + ", "
                "IF(seq % 300 = 0, DATE(NOW() - INTERVAL seq * 7 MINUTE), NOW() - INTERVAL seq * 7 MINUTE), "
                "1, IF(seq % 3 = 0, 1, 0), IF(seq % 3 = 0, 'Оператор Мария', NULL), "
                "CASE seq % 5 "
                "  WHEN 0 THEN CONCAT('Здравствуйте! Ваше обращение № ', seq, ' принято.\\r\\nОтветим в течение часа.') "
                "  WHEN 1 THEN CONCAT('не работает оплата, заказ ', seq) "
                "  WHEN 2 THEN CONCAT('Проверьте, пожалуйста, настройки подключения и перезапустите приложение; "
                "если ошибка повторится, пришлите снимок экрана. Номер ', seq) "
                "  WHEN 3 THEN CONCAT('ok ', seq, '\\nспасибо') "
                "  ELSE CONCAT('Message ', seq, ' in plain ASCII') END, "
                "IF(seq % 3 = 0, NULL, IF(seq % 9 = 1, NULL, CONCAT('[Android ', seq % 4, '.0]'))), 0 "
                "FROM seq_1_to_" + std::to_string(messages));
    // Other users' messages share the table and its index, and announcements stored for this
    // user stay out of the conversation.
    RawExec(db, "INSERT INTO zeltaro_message (account_id, `date`, `read`, direction, author, `text`, "
                "service_text, masss_message) "
                "SELECT 2 + seq % 99, NOW() - INTERVAL seq MINUTE, 1, seq % 2, 'Оператор', "
                "CONCAT('сообщение ', seq), '[iOS]', 0 FROM seq_1_to_" + std::to_string(messages));
    // These hundred announcements belong to the conversation's account but have masss_message = 1.
    // The count in FreshDatabase excludes them, so the kept-check still compares against
    // `messages`.
    RawExec(db, "INSERT INTO zeltaro_message (account_id, `date`, `read`, direction, author, `text`, "
                "masss_message) "
                "SELECT " + std::to_string(ConversationAccount) + ", NOW() - INTERVAL seq DAY, 0, 1, "
                "'Техподдержка', CONCAT('Объявление ', seq), 1 FROM seq_1_to_100");
    // Only the conversation's count is printed. As many rows again belong to accounts 2 + seq %
    // 99, for example seq 1 → 3 and seq 99 → 2, which spans accounts 2 to 100.
    std::printf("%s: %d messages, filled\n", name.c_str(), messages);
    mysql_close(db);
}

std::string UserListStatement()
{
    // The module is built only to read its query's SQL lines, joined with newlines.
    TDM dm(QString(), nullptr);
    return dm.FDQueryUserList.SQL().join(QLatin1Char('\n')).toStdString();
}

std::string MessageListStatement(int accountId)
{
    TDM dm(QString(), nullptr);
    // Every ":account_id" is replaced by the number as text, for example 1, so the statement runs
    // without parameter binding.
    return dm.FDQueryMessageList.SQL()
        .join(QLatin1Char('\n'))
        .replace(QStringLiteral(":account_id"), QString::number(accountId))
        .toStdString();
}

namespace {

// Qt's driver chooses the character set itself (utf8mb4 when the server has it) and takes
// compression only as a connect flag, so the session is asked what it really got: a peer on
// other options would measure something else.
std::string QtSessionMismatch(const QSqlDatabase &db, bool compress)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT @@character_set_client, @@character_set_results, "
                                   "VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                   "WHERE VARIABLE_NAME = 'COMPRESSION'"))
        || !query.next())
        return "cannot read the session's options: " + query.lastError().text().toStdString();
    // The first two columns are the session's character sets, and the third is the COMPRESSION
    // status value.
    const QString client = query.value(0).toString(), results = query.value(1).toString(),
                  compression = query.value(2).toString();
    // Both directions must be utf8mb4; a mismatch in either reports the pair as client/results.
    if (client != QLatin1String("utf8mb4") || results != QLatin1String("utf8mb4"))
        return "Qt's session is not utf8mb4: " + client.toStdString() + "/" + results.toStdString();
    // The status reads "ON" or "OFF", and must agree with what was asked.
    if (compression != (compress ? QLatin1String("ON") : QLatin1String("OFF")))
        return "Qt's session has compression " + compression.toStdString();
    return {};
}

} // namespace

std::string OpenQtDatabase(const QString &connectionName, const std::string &database, bool compress)
{
    const TAddress address = ServerAddress();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    db.setHostName(QString::fromStdString(address.Host));
    db.setPort(static_cast<int>(address.Port));
    db.setDatabaseName(QString::fromStdString(database));
    db.setUserName(QString::fromStdString(address.User));
    db.setPassword(QString::fromStdString(address.Password));
    if (compress)
        db.setConnectOptions(QStringLiteral("CLIENT_COMPRESS=1"));
    if (!db.open())
        return "connect: " + db.lastError().text().toStdString();
    // The connection stays open and registered under connectionName even when a mismatch is
    // returned.
    return QtSessionMismatch(db, compress);
}

// Each line is key=value. For example, compress false gives "Compress=False", and the character
// set is always utf8mb4.
QStringList ConnectionParams(const std::string &database, bool compress)
{
    const TAddress address = ServerAddress();
    return {
        QStringLiteral("DriverID=MySQL"),
        QStringLiteral("Server=") + QString::fromStdString(address.Host),
        QStringLiteral("Port=") + QString::number(address.Port),
        QStringLiteral("Database=") + QString::fromStdString(database),
        QStringLiteral("User_Name=") + QString::fromStdString(address.User),
        QStringLiteral("Password=") + QString::fromStdString(address.Password),
        QStringLiteral("CharacterSet=utf8mb4"),
        QStringLiteral("Compress=") + (compress ? QStringLiteral("True") : QStringLiteral("False")),
    };
}

// On Linux, ru_maxrss is in KiB and never falls over the process's life, so it includes earlier
// steps in the same process.
long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The second field of /proc/self/statm is resident pages. An unreadable or malformed file gives 0.
long CurrentRssKiB()
{
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    // With 4096-byte pages the factor is 4, so 1000 resident pages give 4000 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The peak and the baseline are reported side by side; what the case's rows add is their
// difference.
void Report(benchmark::State &state, long rssBefore, long long rows)
{
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_rss_KiB"] = static_cast<double>(PeakRssKiB());
    state.counters["rss_before_KiB"] = static_cast<double>(rssBefore);
}
