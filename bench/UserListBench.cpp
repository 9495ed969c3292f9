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
#include "bench/BenchSupport.h"
#include "data/UnitDM.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

const int Sizes[] = {10000, 100000};

std::string DatabaseName(int size) { return UsersDatabaseName(size); }

void BM_UserListOurs(benchmark::State &state)
{
    const int size = static_cast<int>(state.range(0));
    const bool compress = state.range(1) != 0;
    TDM dm(QString(), nullptr);
    dm.VendorLib = QStringLiteral(ZELTARO_CLIENT_LIBRARY);
    dm.FDConnection.Params() = ConnectionParams(DatabaseName(size), compress);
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
    const std::string sql = UserListStatement();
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

// Scrollable (not forward-only) like our query: with this driver both modes store the whole
// result on the client at exec, so the mode only decides whether the walk may go back, as ours
// may. The indexes are looked up once per open from the record, as Qt advises: its by-name
// value() rebuilds the whole record on every call.
void BM_UserListQt(benchmark::State &state)
{
    const int size = static_cast<int>(state.range(0));
    const bool compress = state.range(1) != 0;
    const QString connectionName = QStringLiteral("bench");
    const QString sql = QString::fromStdString(UserListStatement());
    long long rows = 0;
    long rssBefore = 0;
    {
        std::string failure = OpenQtDatabase(connectionName, DatabaseName(size), compress);
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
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
                for (const int size : Sizes)
                    PrepareUsers(size);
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
