#pragma once
// What the benchmark programs share: the private server's address, bare client-library helpers
// for filling the benchmark databases, and the memory figures every case reports.
#include <benchmark/benchmark.h>
#include <mysql.h>

#include <QString>
#include <QStringList>
#include <string>

struct TAddress {
    std::string Host, User, Password;
    unsigned Port = 0;
};

// ZELTARO_DB_HOST, _PORT, _USER, _PASSWORD (scripts/db env main); throws when one is missing.
TAddress ServerAddress();

// The database that holds `users` users (and, for the conversation, its messages).
std::string UsersDatabaseName(int users);
std::string MessagesDatabaseName(int messages);

// The same options for every peer: utf8mb4, compression as asked, statements as text.
MYSQL *RawConnect(const std::string &database, bool compress, bool multiStatements = false);
void RawExec(MYSQL *mysql, const std::string &sql);
// The first column of the first row as a number; -1 when the statement fails or has no row.
long long RawCount(MYSQL *mysql, const std::string &sql);

// data/schema.sql: the support database's tables, several statements in one text.
std::string SupportSchema();

// Fills zeltaro_bench_<users> (none for 0) with users as the support database holds them (half with Cyrillic
// logins, write times spread back from now, a few unread flags); a database that already holds
// exactly that many users is kept.
void PrepareUsers(int users);
// Fills zeltaro_bench_messages_<messages>: a hundred users, the first of whom has `messages`
// messages in both directions, and other users' messages and announcements around them.
void PrepareConversation(int messages);
// The account whose conversation PrepareConversation fills.
constexpr int ConversationAccount = 1;

// The statements of the data module, as its queries hold them.
std::string UserListStatement();
std::string MessageListStatement(int accountId);

// Adds and opens Qt's QMYSQL connection `connectionName` on the same options; the failure's
// text, empty when the session is open and has what was asked.
std::string OpenQtDatabase(const QString &connectionName, const std::string &database, bool compress);
// The lines of a connection-parameter file that reach `database` on the same options.
QStringList ConnectionParams(const std::string &database, bool compress);

long PeakRssKiB();
long CurrentRssKiB();
// The counters scripts/bench reads: rows, peak_rss_KiB, rss_before_KiB.
void Report(benchmark::State &state, long rssBefore, long long rows);
