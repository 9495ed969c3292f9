#include "platform/InOutError.h"

#include <cerrno>

namespace {
const QString KFileNotFound = QStringLiteral("File not found");
const QString KInvalidFileName = QStringLiteral("Invalid filename");
const QString KTooManyOpenFiles = QStringLiteral("Too many open files");
const QString KAccessDenied = QStringLiteral("File access denied");
const QString KDiskFull = QStringLiteral("Disk full");
const QString KInOutError = QStringLiteral("I/O error %1");
const QString KNotPlainFile = QStringLiteral("Not a plain file");
const QString KFileTooLarge = QStringLiteral("File too large: more than %1 bytes");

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
    // What open() itself says of a FIFO no one reads or a device without its driver, and what
    // our files say of anything that is not a plain file (a folder excepted, above).
    case ENXIO:
        return KNotPlainFile;
    case ENOSPC:
#ifdef EDQUOT   // a quota, where the system has them
    case EDQUOT:
#endif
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

EInOutError MakeFileTooLargeError(qint64 maxBytes)
{
    return EInOutError(KFileTooLarge.arg(maxBytes), EFBIG);
}

bool IsUnusableFile(const EInOutError &error)
{
    switch (error.ErrorCode()) {
    case EISDIR:
    case ENXIO:
    case EFBIG:
    case EILSEQ:
        return true;
    default:
        return false;
    }
}
