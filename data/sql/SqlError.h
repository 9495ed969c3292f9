#pragma once
#include "platform/Exception.h"

#include <QList>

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
    // connection repairs itself. 2002 too: a stopped server reached through its local socket
    // (Server=localhost) answers 2002 where over TCP it answers 2003, and an outage must be
    // the same outage whatever the transport.
    bool IsConnectionLost() const noexcept
    {
        return FErrorCode == 2002 || FErrorCode == 2003 || FErrorCode == 2006 || FErrorCode == 2013;
    }
    // Of the lost links, the one met after the statement may have left the client: 2013, the
    // link lost while waiting for the answer (a read time-out included), when the server may
    // have run and committed it. 2002 and 2003 come before any statement, and 2006 when the
    // statement could not be sent.
    bool MayHaveReachedServer() const noexcept { return FErrorCode == 2013; }
    // A number of the client library (2000-2999) rather than of the server.
    bool IsClientError() const noexcept { return FErrorCode >= 2000 && FErrorCode < 3000; }

private:
    unsigned FErrorCode;
    QString FSqlState;
};

// The phase of a failure is its type. A statement failure is one of the statement: refused or
// failed while it was sent or run, or a server error while its rows were read; its query's
// error event fires before the connection's. A connection failure is one of the link itself
// (connecting, or the client library failing while rows were read): the connection's event
// alone.
class EStatementFailure : public EMySQLNativeException {
public:
    using EMySQLNativeException::EMySQLNativeException;
};

class EConnectionFailure : public EMySQLNativeException {
public:
    using EMySQLNativeException::EMySQLNativeException;
};

// A text parameter holds characters the connection's character set cannot hold: the statement
// is refused before it is sent, rather than stored with '?' in their place. Like the layer's
// other errors it fires no error event.
class ETextNotHeld : public EDatabaseError {
public:
    ETextNotHeld(const QString &message, const QString &paramName, const QString &characterSet,
                 const QList<char32_t> &characters)
        : EDatabaseError(message), FParamName(paramName), FCharacterSet(characterSet), FCharacters(characters) {}
    const QString &ParamName() const noexcept { return FParamName; }
    const QString &CharacterSet() const noexcept { return FCharacterSet; }
    // Each once, in the order they first appear in the text.
    const QList<char32_t> &Characters() const noexcept { return FCharacters; }

private:
    QString FParamName;
    QString FCharacterSet;
    QList<char32_t> FCharacters;
};

// A statement that changes data lost its link when the server may already have run it. It is
// not run again, since it could then be stored twice; the link is repaired for what comes
// next. Not a lost link itself: nothing repairs or re-runs on this error. ErrorCode is that of
// the lost link.
class EWriteOutcomeUnknown : public EDatabaseError {
public:
    EWriteOutcomeUnknown(const QString &message, unsigned errorCode) : EDatabaseError(message), FErrorCode(errorCode) {}
    unsigned ErrorCode() const noexcept { return FErrorCode; }

private:
    unsigned FErrorCode;
};
