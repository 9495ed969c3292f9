#pragma once
#include "platform/Exception.h"

// An error of the database layer itself, not of the conversation with the server: an unknown
// field or parameter, a defined field missing from a result, a client library that cannot be
// loaded, a parameter list without a driver, an unknown character set. Such errors fire no
// error event and are not logged.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// An error reported by the client library or the server (connecting, running a statement,
// reading a result). ErrorCode is the client library's or server's number (2003, 1045, ...).
class EMySQLNativeException : public EDatabaseError {
public:
    EMySQLNativeException(const QString &message, unsigned errorCode, const QString &sqlState = QString())
        : EDatabaseError(message), FErrorCode(errorCode), FSqlState(sqlState) {}
    unsigned ErrorCode() const noexcept { return FErrorCode; }
    const QString &SqlState() const noexcept { return FSqlState; }
    // 2003 (cannot reach), 2006 (gone away), 2013 (lost during a query): the errors the
    // connection repairs itself.
    bool IsConnectionLost() const noexcept { return FErrorCode == 2003 || FErrorCode == 2006 || FErrorCode == 2013; }

private:
    unsigned FErrorCode;
    QString FSqlState;
};
