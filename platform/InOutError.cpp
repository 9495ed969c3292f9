#include "platform/InOutError.h"

#include <cerrno>

namespace {
const QString KFileNotFound = QStringLiteral("File not found");
const QString KInvalidFileName = QStringLiteral("Invalid filename");
const QString KTooManyOpenFiles = QStringLiteral("Too many open files");
const QString KAccessDenied = QStringLiteral("File access denied");
const QString KDiskFull = QStringLiteral("Disk full");
const QString KInOutError = QStringLiteral("I/O error %1");

QString ShortWording(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT:
        return KFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return KInvalidFileName;
    case EMFILE:
    case ENFILE:
        return KTooManyOpenFiles;
    // A folder opened as a file is refused like any other forbidden access.
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return KAccessDenied;
    case ENOSPC:
    case EDQUOT:
        return KDiskFull;
    default:
        return KInOutError.arg(errorNumber);
    }
}
}

EInOutError MakeInOutError(int errorNumber)
{
    return EInOutError(ShortWording(errorNumber), errorNumber);
}
