#pragma once
// The root of the console's errors. Every error carries the text that the error box shows;
// only the guard (Guard.h) catches them.
#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(const QString &message) : FMessage(message), FWhat(message.toUtf8()) {}
    const QString &Message() const noexcept { return FMessage; }
    const char *what() const noexcept override { return FWhat.constData(); }

private:
    QString FMessage;
    QByteArray FWhat;
};

// A file operation that the system refused ("File access denied", "I/O error %d", ...).
class EInOutError : public Exception {
public:
    EInOutError(const QString &message, int errorCode) : Exception(message), FErrorCode(errorCode) {}
    int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};

// A refused write of the autostart registration ("Failed to set data for '%s'").
class ERegistryError : public Exception {
public:
    using Exception::Exception;
};
