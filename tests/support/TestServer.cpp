/*
 * Finds the test MariaDB servers, opens admin connections to them through the MySQL C client, and
 * builds scratch databases and connection parameter lists for the code under test.
 * TestServerAddress reads a server's address from the environment or from a private instance's env
 * file; TAdminConnection runs SQL on that server; TScratchDatabase creates a randomly named
 * database, loads the schema into it and drops it again. The other functions edit Name=Value
 * parameter lists, find a loopback port the system had free a moment ago, and point the home, data
 * and config folders at a temporary folder for a test's life.
 */
#include "tests/support/TestServer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <mysql.h>
#include <stdexcept>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <string>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

std::runtime_error Failure(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

QString EnvText(const char *name)
{
    return QString::fromLocal8Bit(qgetenv(name));
}

} // namespace

// These paths and the client library name are fixed at build time by compiler definitions.
QString SourceDir() { return QStringLiteral(ZELTARO_SOURCE_DIR); }
QString BuildDir() { return QStringLiteral(ZELTARO_BUILD_DIR); }
QString SystemClientLibrary() { return QStringLiteral(ZELTARO_CLIENT_LIBRARY); }

TServerAddress TestServerAddress(const QString &instance)
{
    TServerAddress address;
    // Only "main" can come from the environment, and only when ZELTARO_DB_PORT is set and not
    // empty; every other instance reads its env file.
    if (instance == QStringLiteral("main") && !qEnvironmentVariableIsEmpty("ZELTARO_DB_PORT")) {
        address.Host = EnvText("ZELTARO_DB_HOST");
        address.Port = EnvText("ZELTARO_DB_PORT").toInt();
        address.Socket = EnvText("ZELTARO_DB_SOCKET");
        address.User = EnvText("ZELTARO_DB_USER");
        address.Password = EnvText("ZELTARO_DB_PASSWORD");
        return address;
    }
    const QString path = BuildDir() + QStringLiteral("/mariadb-") + instance + QStringLiteral("/env");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("the private MariaDB '%1' is not running (no %2); start it with scripts/db start")
                          .arg(instance, path));
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // The value is everything after the first '=', so "ZELTARO_DB_PASSWORD=a=b" gives a=b.
        // Lines without '=' and unknown keys are skipped, and a missing key leaves its field at
        // its default.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq), value = line.mid(eq + 1);
        if (key == QStringLiteral("ZELTARO_DB_HOST")) address.Host = value;
        else if (key == QStringLiteral("ZELTARO_DB_PORT")) address.Port = value.toInt();
        else if (key == QStringLiteral("ZELTARO_DB_SOCKET")) address.Socket = value;
        else if (key == QStringLiteral("ZELTARO_DB_USER")) address.User = value;
        else if (key == QStringLiteral("ZELTARO_DB_PASSWORD")) address.Password = value;
        else if (key == QStringLiteral("ZELTARO_DB_TLS_CA")) address.TlsCa = value;
    }
    return address;
}

TAdminConnection::TAdminConnection(const TServerAddress &address, const QString &database)
{
    FMysql = mysql_init(nullptr);
    // Set before connecting, so the session's character set is utf8mb4.
    mysql_options(FMysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray host = address.Host.toUtf8(), user = address.User.toUtf8(),
                     password = address.Password.toUtf8(), db = database.toUtf8();
    // An empty database name passes null, so the connection has no default database, which
    // TScratchDatabase needs in order to create one. CLIENT_MULTI_STATEMENTS lets Exec run a whole
    // schema file as one query.
    if (!mysql_real_connect(FMysql, host.constData(), user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : db.constData(),
                            static_cast<unsigned>(address.Port), nullptr, CLIENT_MULTI_STATEMENTS)) {
        const QString error = QString::fromUtf8(mysql_error(FMysql));
        mysql_close(FMysql);
        FMysql = nullptr;
        throw Failure(QStringLiteral("admin connection to %1:%2 failed: %3").arg(address.Host).arg(address.Port).arg(error));
    }
}

TAdminConnection::~TAdminConnection()
{
    if (FMysql)
        mysql_close(FMysql);
}

void TAdminConnection::Exec(const QString &sql)
{
    const QByteArray bytes = sql.toUtf8();
    if (mysql_real_query(FMysql, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        throw Failure(QStringLiteral("admin statement failed: %1\n%2").arg(QString::fromUtf8(mysql_error(FMysql)), sql));
    // Drain every result of a multi-statement text so the connection stays usable.
    do {
        // mysql_next_result gives 0 while another result follows, -1 after the last one, and more
        // than 0 on an error in a later statement, which mysql_errno then reports.
        if (MYSQL_RES *result = mysql_store_result(FMysql))
            mysql_free_result(result);
    } while (mysql_next_result(FMysql) == 0);
    if (mysql_errno(FMysql) != 0)
        throw Failure(QStringLiteral("admin statement failed: %1\n%2").arg(QString::fromUtf8(mysql_error(FMysql)), sql));
}

std::vector<TRow> TAdminConnection::Rows(const QString &sql)
{
    const QByteArray bytes = sql.toUtf8();
    if (mysql_real_query(FMysql, bytes.constData(), static_cast<unsigned long>(bytes.size())) != 0)
        throw Failure(QStringLiteral("admin query failed: %1\n%2").arg(QString::fromUtf8(mysql_error(FMysql)), sql));
    // Null for a statement that returns no rows, which gives an empty vector.
    MYSQL_RES *result = mysql_store_result(FMysql);
    std::vector<TRow> rows;
    if (!result)
        return rows;
    const unsigned columns = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long *lengths = mysql_fetch_lengths(result);
        TRow values;
        for (unsigned i = 0; i < columns; ++i) {
            // The lengths keep values that contain zero bytes whole; SQL NULL becomes nullopt,
            // which is distinct from an empty value.
            if (row[i])
                values.emplace_back(QByteArray(row[i], static_cast<qsizetype>(lengths[i])));
            else
                values.emplace_back(std::nullopt);
        }
        rows.push_back(std::move(values));
    }
    mysql_free_result(result);
    return rows;
}

QByteArray TAdminConnection::Scalar(const QString &sql)
{
    const auto rows = Rows(sql);
    // First column of the first row; no rows, no columns and NULL all give an empty array, and so
    // does an empty string.
    if (rows.empty() || rows.front().empty() || !rows.front().front())
        return QByteArray();
    return *rows.front().front();
}

unsigned long TAdminConnection::ThreadId() const { return mysql_thread_id(FMysql); }

QByteArray TAdminConnection::Escape(const QByteArray &text)
{
    // The C API needs up to two bytes per input byte plus a terminator: "it's" gets a 9-byte
    // buffer and comes back as the 5 bytes it\'s.
    QByteArray out(text.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long n = mysql_real_escape_string(FMysql, out.data(), text.constData(), static_cast<unsigned long>(text.size()));
    out.truncate(static_cast<qsizetype>(n));
    return out;
}

TScratchDatabase::TScratchDatabase(const TServerAddress &address) : FAddress(address)
{
    // zt_ followed by the random 64-bit number as 16 zero-padded hex digits, for example
    // zt_00000000000000ff for 255.
    FName = QStringLiteral("zt_%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    {
        // A connection without a database creates the new one and is closed at the end of the
        // block; FAdmin then connects to the new database, where the schema's multi-statement text
        // runs.
        TAdminConnection server(FAddress);
        server.Exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(FName));
    }
    FAdmin = std::make_unique<TAdminConnection>(FAddress, FName);
    QFile schema(SourceDir() + QStringLiteral("/data/schema.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("cannot read data/schema.sql"));
    FAdmin->Exec(QString::fromUtf8(schema.readAll()));
}

TScratchDatabase::~TScratchDatabase()
{
    try {
        // The admin connection is closed first, so it no longer uses the database when the drop
        // runs.
        FAdmin.reset();
        TAdminConnection server(FAddress);
        server.Exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(FName));
    } catch (...) {
        // A test that stopped the server leaves the database to the next start; nothing to do.
    }
}

QStringList TScratchDatabase::ConnectionParams(const QString &characterSet) const
{
    return ConnectionParamsFor(FAddress, FName, characterSet);
}

QStringList ConnectionParamsFor(const TServerAddress &address, const QString &database, const QString &characterSet)
{
    // Name=Value lines in a fixed order, with Database last and present only when a name is given.
    QStringList params = {
        QStringLiteral("DriverID=MySQL"),
        QStringLiteral("Server=") + address.Host,
        QStringLiteral("Port=") + QString::number(address.Port),
        QStringLiteral("User_Name=") + address.User,
        QStringLiteral("Password=") + address.Password,
        QStringLiteral("CharacterSet=") + characterSet,
        QStringLiteral("LoginTimeout=5"),
    };
    if (!database.isEmpty())
        params << QStringLiteral("Database=") + database;
    return params;
}

namespace {
bool NamesParam(const QString &line, const QString &name)
{
    // The size test guards the index. The name matches without regard to case and must be followed
    // by '=': "server=x" names Server, "ServerName=x" does not.
    return line.size() > name.size() && line[name.size()] == u'=' && line.startsWith(name, Qt::CaseInsensitive);
}
} // namespace

void SetParamLine(QStringList &params, const QString &name, const QString &value)
{
    // Only the first matching line is rewritten, in place and with the caller's spelling of the
    // name; when none matches, a new line is appended.
    for (QString &line : params)
        if (NamesParam(line, name)) {
            line = name + u'=' + value;
            return;
        }
    params << name + u'=' + value;
}

void RemoveParamLine(QStringList &params, const QString &name)
{
    // Unlike SetParamLine, this removes every matching line.
    params.removeIf([&](const QString &line) { return NamesParam(line, name); });
}

int ClosedPort()
{
#ifdef _WIN32
    // Winsock is started by the client library's first connect at the latest; started here too,
    // it only counts one more user.
    WSADATA data;
    // Each WSAStartup here is paired with a WSACleanup on every path below.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        throw std::runtime_error("no Winsock for finding a closed port");
    const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd == INVALID_SOCKET) {
        WSACleanup();
        throw std::runtime_error("no socket for finding a closed port");
    }
    int size = sizeof(sockaddr_in);
#else
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("no socket for finding a closed port");
    socklen_t size = sizeof(sockaddr_in);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0, from the zeroed address, makes bind take a free port, which getsockname reads back
    // in network order; the socket never listens and is closed, so the port had no listener a
    // moment ago.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0;
#ifdef _WIN32
    ::closesocket(fd);
    WSACleanup();
#else
    ::close(fd);
#endif
    if (!ok)
        throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
}

#ifdef _WIN32
namespace {
const wchar_t *const UserShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
} // namespace
#endif

TTempHome::TTempHome()
{
    // FDir must hold a real folder before any variable points at it.
    if (!FDir.isValid())
        throw Failure(QStringLiteral("cannot create a temporary home folder"));
    const std::pair<const char *, QString> vars[] = {
        {"HOME", FDir.path()},
        {"XDG_DATA_HOME", DataHome()},
        {"XDG_CONFIG_HOME", ConfigHome()},
    };
    for (const auto &[name, value] : vars) {
        const QByteArray key(name);
        // An unset variable is saved as nullopt and is unset again at the end, not set to empty.
        FSaved.emplace_back(key, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        qputenv(name, value.toLocal8Bit());
    }
    QDir().mkpath(DataHome());
    QDir().mkpath(ConfigHome());
#ifdef _WIN32
    // Windows names the per-user folder in the registry, not in the environment: the shell's
    // current value for the roaming application data, read anew at every request.
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, UserShellFolders, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                        nullptr)
        != ERROR_SUCCESS)
        throw Failure(QStringLiteral("cannot open the shell's folders in the registry"));
    DWORD type = 0;
    DWORD size = 0;
    // A first query with no buffer only reports the size in bytes; the extra character and wcsnlen
    // cut the value at its first terminator, whether or not the stored data had one.
    if (RegQueryValueExW(key, L"AppData", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key, L"AppData", nullptr, &type, reinterpret_cast<BYTE *>(value.data()), &size) == ERROR_SUCCESS) {
            value.resize(wcsnlen(value.c_str(), value.size()));
            FSavedAppData = std::make_pair(type, value);
        }
    }
    const std::wstring folder = QDir::toNativeSeparators(DataHome()).toStdWString();
    // Stored with its terminator counted in the size, as REG_EXPAND_SZ data is.
    const LSTATUS set = RegSetValueExW(key, L"AppData", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(folder.c_str()),
                                       DWORD((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (set != ERROR_SUCCESS)
        throw Failure(QStringLiteral("cannot point the shell's AppData folder at %1").arg(DataHome()));
#endif
}

TTempHome::~TTempHome()
{
    for (const auto &[name, value] : FSaved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
#ifdef _WIN32
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, UserShellFolders, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        // The old type and value are written back; when none was read, the value is deleted.
        if (FSavedAppData)
            RegSetValueExW(key, L"AppData", 0, FSavedAppData->first, reinterpret_cast<const BYTE *>(FSavedAppData->second.c_str()),
                           DWORD((FSavedAppData->second.size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteValueW(key, L"AppData");
        RegCloseKey(key);
    }
#endif
}

void WriteLinesFile(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Failure(QStringLiteral("cannot write %1").arg(path));
    // Joined with CR LF, with no break after the last line, in UTF-8: ["a", "b"] becomes "a\r\nb".
    file.write(lines.join(QStringLiteral("\r\n")).toUtf8());
}
