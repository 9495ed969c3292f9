// The user list with 10 000 and 100 000 users: opened through the data module and walked row by
// row, reading three fields by name as the console does, beside two peers running the same
// statement over a connection with the same options: the bare client library doing the least it
// can, and Qt's own MySQL driver used as a Qt program would use it.
//
//   bench_userlist --prepare          fill the databases zeltaro_bench_<size> (kept for reuse)
//   bench_userlist [benchmark flags]  run; use --benchmark_filter to run one case per process
//
// The server is the one of ZELTARO_DB_HOST, _PORT, _USER, _PASSWORD (scripts/db env main).
// Compression is on in the first set of cases, as the demo runs (the parameter is absent from
// its file and on by default), and off in the second.
#include "data/UnitDM.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>
#include <mysql.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

const int Sizes[] = {10000, 100000};

struct TAddress {
    std::string Host, User, Password;
    unsigned Port = 0;
};

TAddress ServerAddress()
{
    auto env = [](const char *name) {
        const char *value = std::getenv(name);
        if (!value || !*value)
            throw std::runtime_error(std::string(name) + " is not set; source the server's env file");
        return std::string(value);
    };
    return {env("ZELTARO_DB_HOST"), env("ZELTARO_DB_USER"), env("ZELTARO_DB_PASSWORD"),
            static_cast<unsigned>(std::stoul(env("ZELTARO_DB_PORT")))};
}

std::string DatabaseName(int size) { return "zeltaro_bench_" + std::to_string(size); }

// The same options on both sides: utf8mb4, compression as asked, the statement as text.
MYSQL *RawConnect(const std::string &database, bool compress, bool multiStatements = false)
{
    const TAddress address = ServerAddress();
    MYSQL *mysql = mysql_init(nullptr);
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (compress)
        mysql_options(mysql, MYSQL_OPT_COMPRESS, nullptr);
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
    do {
        if (MYSQL_RES *result = mysql_store_result(mysql))
            mysql_free_result(result);
    } while (mysql_next_result(mysql) == 0);
    if (mysql_errno(mysql) != 0)
        throw std::runtime_error("statement failed: " + std::string(mysql_error(mysql)) + "\n" + sql);
}

long long RawCount(MYSQL *mysql, const std::string &sql)
{
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0)
        return -1;
    MYSQL_RES *result = mysql_store_result(mysql);
    MYSQL_ROW row = result ? mysql_fetch_row(result) : nullptr;
    const long long count = row && row[0] ? std::atoll(row[0]) : -1;
    if (result)
        mysql_free_result(result);
    return count;
}

// Users as the support database holds them: half with Cyrillic logins, write times spread
// back from now, a few unread flags.
void Prepare()
{
    QFile schemaFile(QStringLiteral(ZELTARO_SOURCE_DIR "/data/schema.sql"));
    if (!schemaFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read data/schema.sql");
    const std::string schema = schemaFile.readAll().toStdString();
    for (const int size : Sizes) {
        const std::string name = DatabaseName(size);
        MYSQL *server = RawConnect(std::string(), false, true);
        RawExec(server, "CREATE DATABASE IF NOT EXISTS `" + name + "` CHARACTER SET utf8mb4");
        mysql_close(server);
        MYSQL *db = RawConnect(name, false, true);
        if (RawCount(db, "SELECT COUNT(*) FROM zeltaro_users") == size) {
            std::printf("%s: %d users, kept\n", name.c_str(), size);
            mysql_close(db);
            continue;
        }
        RawExec(db, "DROP TABLE IF EXISTS zeltaro_users, zeltaro_message");
        RawExec(db, schema);
        RawExec(db, "INSERT INTO zeltaro_users (account_id, login, date_last_write, date_last_read, "
                    "admin01_read, admin02_read, admin03_read, AndroidPelnix, AndroidPelnixPro) "
                    "SELECT seq, IF(seq % 2 = 0, CONCAT('user', seq), CONCAT('пользователь_', seq)), "
                    "NOW() - INTERVAL seq MINUTE, NOW() - INTERVAL seq + 5 MINUTE, "
                    "seq % 7 <> 0, seq % 11 <> 0, IF(seq % 13 = 0, NULL, 1), seq % 3 = 0, seq % 5 = 0 "
                    "FROM seq_1_to_" + std::to_string(size));
        std::printf("%s: %d users, filled\n", name.c_str(), size);
        mysql_close(db);
    }
}

long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long CurrentRssKiB()
{
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Report(benchmark::State &state, long rssBefore, long long rows)
{
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_rss_KiB"] = static_cast<double>(PeakRssKiB());
    state.counters["rss_before_KiB"] = static_cast<double>(rssBefore);
}

void BM_UserListOurs(benchmark::State &state)
{
    const int size = static_cast<int>(state.range(0));
    const bool compress = state.range(1) != 0;
    const TAddress address = ServerAddress();
    TDM dm(QString(), nullptr);
    dm.VendorLib = QStringLiteral(ZELTARO_CLIENT_LIBRARY);
    dm.FDConnection.Params() = {
        QStringLiteral("DriverID=MySQL"),
        QStringLiteral("Server=") + QString::fromStdString(address.Host),
        QStringLiteral("Port=") + QString::number(address.Port),
        QStringLiteral("Database=") + QString::fromStdString(DatabaseName(size)),
        QStringLiteral("User_Name=") + QString::fromStdString(address.User),
        QStringLiteral("Password=") + QString::fromStdString(address.Password),
        QStringLiteral("CharacterSet=utf8mb4"),
        QStringLiteral("Compress=") + (compress ? QStringLiteral("True") : QStringLiteral("False")),
    };
    dm.FDConnection.Open();
    TSqlQuery &list = dm.FDQueryUserList;
    const QString accountId = QStringLiteral("account_id"), login = QStringLiteral("login"),
                  admin01 = QStringLiteral("admin01_read");
    const long rssBefore = CurrentRssKiB();
    long long rows = 0;
    for (auto _ : state) {
        list.Open();
        long long sum = 0;
        rows = 0;
        for (list.First(); !list.Eof(); list.Next()) {
            sum += list.FieldByName(accountId).AsInteger();
            sum += list.FieldByName(login).AsString().size();
            sum += list.FieldByName(admin01).AsInteger();
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        list.Close();
    }
    if (rows != size)
        state.SkipWithError("the database does not hold the expected users; run --prepare");
    Report(state, rssBefore, rows);
}

void BM_UserListRaw(benchmark::State &state)
{
    const int size = static_cast<int>(state.range(0));
    const bool compress = state.range(1) != 0;
    MYSQL *mysql = RawConnect(DatabaseName(size), compress);
    // The very statement text of the data module.
    const std::string sql = [] {
        TDM dm(QString(), nullptr);
        return dm.FDQueryUserList.SQL().join(QLatin1Char('\n')).toStdString();
    }();
    const long rssBefore = CurrentRssKiB();
    long long rows = 0;
    for (auto _ : state) {
        if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
            state.SkipWithError(mysql_error(mysql));
            break;
        }
        MYSQL_RES *result = mysql_store_result(mysql);
        const unsigned columns = mysql_num_fields(result);
        const MYSQL_FIELD *fields = mysql_fetch_fields(result);
        int accountId = -1, login = -1, admin01 = -1;
        for (unsigned i = 0; i < columns; ++i) {
            if (std::strcmp(fields[i].name, "account_id") == 0) accountId = static_cast<int>(i);
            else if (std::strcmp(fields[i].name, "login") == 0) login = static_cast<int>(i);
            else if (std::strcmp(fields[i].name, "admin01_read") == 0) admin01 = static_cast<int>(i);
        }
        long long sum = 0;
        rows = 0;
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            const unsigned long *lengths = mysql_fetch_lengths(result);
            sum += row[accountId] ? row[accountId][0] : 0;
            sum += static_cast<long long>(lengths[login]);
            sum += row[admin01] ? row[admin01][0] : 0;
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        mysql_free_result(result);
    }
    mysql_close(mysql);
    if (rows != size)
        state.SkipWithError("the database does not hold the expected users; run --prepare");
    Report(state, rssBefore, rows);
}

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
    const QString client = query.value(0).toString(), results = query.value(1).toString(),
                  compression = query.value(2).toString();
    if (client != QLatin1String("utf8mb4") || results != QLatin1String("utf8mb4"))
        return "Qt's session is not utf8mb4: " + client.toStdString() + "/" + results.toStdString();
    if (compression != (compress ? QLatin1String("ON") : QLatin1String("OFF")))
        return "Qt's session has compression " + compression.toStdString();
    return {};
}

// Scrollable (not forward-only) like our query: with this driver both modes store the whole
// result on the client at exec, so the mode only decides whether the walk may go back, as ours
// may. The indexes are looked up once per open from the record, as Qt advises: its by-name
// value() rebuilds the whole record on every call.
void BM_UserListQt(benchmark::State &state)
{
    const int size = static_cast<int>(state.range(0));
    const bool compress = state.range(1) != 0;
    const TAddress address = ServerAddress();
    const QString connectionName = QStringLiteral("bench");
    const QString sql = [] {
        TDM dm(QString(), nullptr);
        return dm.FDQueryUserList.SQL().join(QLatin1Char('\n'));
    }();
    long long rows = 0;
    long rssBefore = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
        db.setHostName(QString::fromStdString(address.Host));
        db.setPort(static_cast<int>(address.Port));
        db.setDatabaseName(QString::fromStdString(DatabaseName(size)));
        db.setUserName(QString::fromStdString(address.User));
        db.setPassword(QString::fromStdString(address.Password));
        if (compress)
            db.setConnectOptions(QStringLiteral("CLIENT_COMPRESS=1"));
        std::string failure;
        if (!db.open())
            failure = "connect: " + db.lastError().text().toStdString();
        else
            failure = QtSessionMismatch(db, compress);
        if (failure.empty()) {
            QSqlQuery query(db);
            query.setForwardOnly(false);
            rssBefore = CurrentRssKiB();
            for (auto _ : state) {
                if (!query.exec(sql)) {
                    failure = query.lastError().text().toStdString();
                    break;
                }
                const QSqlRecord record = query.record();
                const int accountId = record.indexOf(QStringLiteral("account_id")),
                          login = record.indexOf(QStringLiteral("login")),
                          admin01 = record.indexOf(QStringLiteral("admin01_read"));
                long long sum = 0;
                rows = 0;
                while (query.next()) {
                    sum += query.value(accountId).toInt();
                    sum += query.value(login).toString().size();
                    sum += query.value(admin01).toInt();
                    ++rows;
                }
                benchmark::DoNotOptimize(sum);
                query.finish();
            }
        }
        if (!failure.empty())
            state.SkipWithError(failure.c_str());
        else if (rows != size)
            state.SkipWithError("the database does not hold the expected users; run --prepare");
    }
    QSqlDatabase::removeDatabase(connectionName);
    Report(state, rssBefore, rows);
}

void Cases(benchmark::internal::Benchmark *benchmark)
{
    for (const int compress : {1, 0})
        for (const int size : Sizes)
            benchmark->Args({size, compress});
    benchmark->ArgNames({"users", "compress"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_UserListOurs)->Apply(Cases);
BENCHMARK(BM_UserListRaw)->Apply(Cases);
BENCHMARK(BM_UserListQt)->Apply(Cases);

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--prepare") == 0) {
            try {
                Prepare();
                return 0;
            } catch (const std::exception &e) {
                std::fprintf(stderr, "bench_userlist: %s\n", e.what());
                return 1;
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
