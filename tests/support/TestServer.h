#pragma once
// Test-side access to the private MariaDB servers that scripts/db runs: the address of an
// instance, a throw-away database made from data/schema.sql, an instance that a test may stop
// and start, and a temporary home folder. Tests link the client library directly for this
// bookkeeping; the console itself never links it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct st_mysql;

struct TServerAddress {
    QString Host;      // 127.0.0.1
    int Port = 0;
    QString Socket;
    QString User;
    QString Password;
    QString TlsCa;     // the CA file of an instance started with TLS, else empty
};

// Address of a running instance ("main" is the one scripts/test starts). Read from the
// ZELTARO_DB_* environment when set for "main", else from the instance's env file under the
// build folder. Throws std::runtime_error when the instance is not running: a database test
// never skips for want of a server.
TServerAddress TestServerAddress(const QString &instance = QStringLiteral("main"));

// Full path of the system's client library, for tests that point the console at it.
QString SystemClientLibrary();
// Source and build folders of the project.
QString SourceDir();
QString BuildDir();

using TRow = std::vector<std::optional<QByteArray>>;

// An administrative connection (utf8mb4) of the test's own, for setting up fixtures and
// reading back what the console wrote.
class TAdminConnection {
public:
    explicit TAdminConnection(const TServerAddress &address, const QString &database = QString());
    ~TAdminConnection();
    TAdminConnection(const TAdminConnection &) = delete;
    TAdminConnection &operator=(const TAdminConnection &) = delete;

    void Exec(const QString &sql);                      // throws std::runtime_error on failure
    std::vector<TRow> Rows(const QString &sql);         // all rows, NULL as nullopt
    QByteArray Scalar(const QString &sql);              // first column of the first row
    unsigned long ThreadId() const;
    QByteArray Escape(const QByteArray &text);

private:
    st_mysql *FMysql = nullptr;
};

// A loopback TCP port where nothing listens: bound for a moment to learn a free number, then
// let go.
int ClosedPort();

// The Name=Value lines of a connection-parameter file that reach `address` (and `database`,
// when given) in `characterSet`.
QStringList ConnectionParamsFor(const TServerAddress &address, const QString &database = QString(),
                                const QString &characterSet = QStringLiteral("utf8mb4"));

// The one parameter editor: sets `name` (matched without regard to case) to `value` in a list
// of Name=Value lines, appending the line when the name is absent.
void SetParamLine(QStringList &params, const QString &name, const QString &value);
// Removes every line that names `name`.
void RemoveParamLine(QStringList &params, const QString &name);

// A fresh database created from data/schema.sql, dropped again at the end of the test.
class TScratchDatabase {
public:
    explicit TScratchDatabase(const TServerAddress &address = TestServerAddress());
    ~TScratchDatabase();
    const QString &Name() const { return FName; }
    const TServerAddress &Address() const { return FAddress; }
    TAdminConnection &Admin() { return *FAdmin; }

    // Name=Value lines of a connection-parameter file that reaches this database.
    QStringList ConnectionParams(const QString &characterSet = QStringLiteral("utf8mb4")) const;

private:
    TServerAddress FAddress;
    QString FName;
    std::unique_ptr<TAdminConnection> FAdmin;
};

// A test case that starts a server instance of its own says so first: the instance is started
// with the project's shell script, which a Windows program under Wine cannot run, so there the
// case is skipped, saying why.
#ifdef _WIN32
#define ZELTARO_NEEDS_PRIVATE_SERVER() \
    GTEST_SKIP() << "needs a server instance of its own, started by scripts/db, which a Windows program cannot run"
#else
#define ZELTARO_NEEDS_PRIVATE_SERVER() static_cast<void>(0)
#endif

// A server instance of the test's own, which the test may stop and start again on the same
// port; stopped for good at the end of the test.
class TPrivateServer {
public:
    // `tlsHost`: when given, the instance speaks TLS with a certificate issued for that name
    // (or IP address) by a CA of its own (TServerAddress::TlsCa).
    explicit TPrivateServer(const QString &name, const QString &tlsHost = QString());
    ~TPrivateServer();
    void Start();
    void Stop();
    TServerAddress Address() const;

    // The host name of the certificate of the next Start.
    void SetTlsHost(const QString &tlsHost) { FTlsHost = tlsHost; }

    // Stops the server's process where it stands (SIGSTOP; every thread has stopped when this
    // returns): its connections stay open and what its clients send waits unread, as with a
    // server that has stopped answering. It goes on at Thaw, or by itself after `thawAfter`
    // (the test's own time-out, so that a client that waits without end holds the test no
    // longer), or when the object goes.
    void Freeze(std::chrono::milliseconds thawAfter);
    void Thaw();
    // The folder of the instance's files (its TLS certificates among them).
    QString Folder() const;

private:
    qint64 Pid() const;
    QString FName;
    QString FTlsHost;
    std::mutex FFrozenGuard;
    std::condition_variable FThawed;
    bool FFrozen = false;
    std::thread FThawer;
};

// Points HOME and the XDG folders at a temporary folder for the life of the object.
class TTempHome {
public:
    TTempHome();
    ~TTempHome();
    QString Path() const { return FDir.path(); }
    QString DataHome() const { return FDir.path() + QStringLiteral("/.local/share"); }
    QString ConfigHome() const { return FDir.path() + QStringLiteral("/.config"); }

private:
    QTemporaryDir FDir;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> FSaved;
#ifdef _WIN32
    // The shell's AppData value before (its registry type and text), put back at the end.
    std::optional<std::pair<unsigned long, std::wstring>> FSavedAppData;
#endif
};

// Writes lines to a file, joined by CR LF, in UTF-8 without a byte-order mark.
void WriteLinesFile(const QString &path, const QStringList &lines);
