#pragma once
// A connection to a MySQL/MariaDB server through the client library, which is loaded at run
// time from a full path. Configured by a list of Name=Value parameter lines.
#include "data/sql/SqlError.h"
#include "data/sql/SqlParamScanner.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TCharsetConverter;
class TField;
class TSqlQuery;
class TSqlResult;

class TSqlConnection {
public:
    TSqlConnection();
    ~TSqlConnection();
    TSqlConnection(const TSqlConnection &) = delete;
    TSqlConnection &operator=(const TSqlConnection &) = delete;

    // ---- parameters ---------------------------------------------------------------------
    // Name=Value lines; names match without regard to case. Recognised: DriverID (must be
    // "MySQL"), Server (one server, or several separated by commas, each "name" or
    // "name:port", tried in turn by every connect and every attempt of a repair), Port (3306;
    // the port of every server named without one), Database, User_Name, Password, CharacterSet,
    // LoginTimeout/ReadTimeout/WriteTimeout (seconds; DefaultTimeouts when absent), Compress
    // (on when absent), UseSSL (TLS, refused when the server does not offer it), SSLCA (with
    // UseSSL: the CA certificate file the server's certificate must come from, valid and
    // signed by it; else the system's CA store), SSLVerify (with UseSSL, on when absent: the
    // certificate must also be issued for the host name in Server; False leaves that out, and
    // without SSLCA checks nothing).
    QStringList &Params() { return FParams; }
    const QStringList &Params() const { return FParams; }
    QString Param(const QString &name) const;               // empty when absent
    bool HasParam(const QString &name) const;
    // Replaces the list with the file's lines. The encoding follows a UTF-8 or UTF-16
    // byte-order mark, else the locale's, else windows-1251; lines end with CR LF, CR or LF. A
    // file that cannot be read (missing, forbidden) raises EInOutError and leaves the list as
    // it was. One that is there but is no parameter file (a folder, a FIFO, a device; over
    // 64 KiB; text in none of those encodings; a NUL character in a line) raises EInOutError
    // too, empties the list, and leaves the connection refusing to open (EDatabaseError, which
    // nothing repairs or logs) until a file loads.
    void LoadParamsFromFile(const QString &path);

    // Full path of the client library, read when the connection opens.
    QString VendorLib;
    // How a lost link is repaired: a repair makes up to Attempts connects, DelayMs apart; one
    // statement is repaired at most RepairsPerStatement times (a statement that itself ends
    // its connection would otherwise be repaired and run again for ever).
    struct TReconnectPolicy {
        int Attempts = 3;
        int DelayMs = 3000;
        int RepairsPerStatement = 3;
    };
    TReconnectPolicy Reconnect;
    // Time-outs in seconds for the parameters that name none; 0 keeps the library's own, which
    // waits without end for a server that has stopped answering. Login covers the connect up
    // to the server's greeting, Read and Write each wait for the server within a statement.
    struct TTimeouts {
        unsigned Login = 0;
        unsigned Read = 0;
        unsigned Write = 0;
    };
    TTimeouts DefaultTimeouts;
    // What the next connect uses: the parameters' time-outs, else DefaultTimeouts. Raises
    // EDatabaseError for a parameter that is not a number.
    TTimeouts Timeouts() const;

    // ---- events -------------------------------------------------------------------------
    std::function<void()> BeforeConnect;                     // before each opening
    // Runs after each successful connect, the repair's included, before anything else uses the
    // connection; it may call ExecDirect.
    std::function<void(TSqlConnection &)> AfterConnect;
    std::function<void(const EDatabaseError &)> OnError;     // every server/client error
    std::function<void()> OnLost;                            // the repair gave up
    // Around every call into the client library that may wait for the server (busy cursor).
    std::function<void()> OnBusyBegin;
    std::function<void()> OnBusyEnd;

    // ---- state --------------------------------------------------------------------------
    // No-op when open; connection errors fire OnError and raise. Refused after a parameter
    // file that was no parameter file (LoadParamsFromFile).
    void Open();
    void Close();                // closes the queries' results too
    // Closes the link alone: the queries keep their rows (which need no link), and the next
    // statement connects afresh, without error events. For a link known to be dead.
    void DropLink();
    bool Connected() const;
    // The server's number for this connection's session (its PROCESSLIST id); 0 when closed.
    unsigned long ServerThreadId() const;
    // The character set the server really uses for this connection (after Open). Opening
    // fails, without a repair, when the server keeps another set than the one asked for.
    QString CharacterSet() const;

    // The one member another thread may call, while the connection's own thread waits in it:
    // the program is ending and that thread must come back now. A statement waiting for the
    // server fails as on a lost link and is not repaired, a repair stops waiting and gives up,
    // and the connection opens no more.
    void Cancel();
    bool Cancelled() const;

    // Runs one statement that returns no rows, on an open connection, outside the error
    // events and the repair; raises EMySQLNativeException. For set-up statements.
    void ExecDirect(const QString &sql);

private:
    // The queries reach the server only through this narrow interface.
    friend class TSqlQuery;
    friend class TField;

    // What one run of a statement brought back: its first result (null when it returned no
    // rows) and the rows it changed.
    struct TOutcome {
        std::unique_ptr<TSqlResult> Result;
        quint64 RowsAffected = 0;
    };
    // Whether running a statement twice does harm.
    enum class TStatementKind {
        Reads,      // runs again after any lost link
        Writes,     // runs again only when it certainly never reached the server
    };
    // The one path by which a statement runs: opens the connection when closed, builds the
    // statement for the open link (again after a repair), runs it under the busy guard, reads
    // its first result and drains the rest. A failure fires `statementError` first when it is
    // the statement's (EStatementFailure), then OnError; a lost link is repaired and the
    // statement runs again. A write first checks the link, so that a link the server has
    // dropped is repaired before the write is sent (that failure is the link's, OnError
    // alone, not the statement's); a write that loses its link afterwards,
    // when the server may have run it, is not run again: the link is repaired and
    // EWriteOutcomeUnknown raised.
    TOutcome Execute(const std::function<QByteArray()> &buildStatement,
                     const std::function<void(const EDatabaseError &)> &statementError,
                     TStatementKind kind = TStatementKind::Reads);
    // Runs one statement on the open link outside the error events and the repair (as
    // ExecDirect does): a failure, the link's included, is raised and nothing else.
    TOutcome RunDirect(const QByteArray &statement);
    const TCharsetConverter &Converter() const;
    QByteArray Escape(const QString &text) const;            // quoted, escaped for the connection
    // How the open session reads a statement text (sql_mode, server version).
    TScanRules ScanRules() const;
    void Attach(TSqlQuery *query);
    void Detach(TSqlQuery *query);

    class TImpl;
    std::unique_ptr<TImpl> FImpl;
    QStringList FParams;
    // Why the parameter file was refused; empty when it was not.
    QString FParamsRefused;
};
