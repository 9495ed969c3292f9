#include "platform/FileIo.h"

#include "platform/InOutError.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
[[noreturn]] void RaiseErrno()
{
    throw MakeInOutError(errno);
}

// A folder is refused as the system refuses to open one for writing; anything else that is not
// a plain file as open() refuses a FIFO no one reads.
EInOutError NotPlainFileError(mode_t mode)
{
    return MakeInOutError(S_ISDIR(mode) ? EISDIR : ENXIO);
}

// Owns a descriptor so that an error on the way still closes it; the normal path closes it
// itself, because a failed close can mean the data never reached the file.
class TDescriptor {
public:
    // Opens a plain file, and nothing else: without O_NONBLOCK a FIFO would hold the open until
    // someone opened its other end. Once the descriptor is known to be a plain file, where it
    // changes nothing, the flag goes again.
    TDescriptor(const QString &fileName, int flags)
        : FFd(::open(QFile::encodeName(fileName).constData(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666))
    {
        if (FFd < 0)
            RaiseErrno();
        // A constructor that raises runs no destructor.
        try {
            if (::fstat(FFd, &FStat) != 0)
                RaiseErrno();
            if (!S_ISREG(FStat.st_mode))
                throw NotPlainFileError(FStat.st_mode);
            const int status = ::fcntl(FFd, F_GETFL);
            if (status < 0 || ::fcntl(FFd, F_SETFL, status & ~O_NONBLOCK) != 0)
                RaiseErrno();
        } catch (...) {
            ::close(FFd);
            throw;
        }
    }
    // Takes over a descriptor opened elsewhere.
    explicit TDescriptor(int fd) : FFd(fd) {}
    ~TDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TDescriptor(const TDescriptor &) = delete;
    TDescriptor &operator=(const TDescriptor &) = delete;

    int Fd() const { return FFd; }
    // Of the file as it was opened.
    qint64 Size() const { return qint64(FStat.st_size); }

    void WriteAll(const QByteArray &bytes)
    {
        const char *data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t written = ::write(FFd, data, size_t(left));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                RaiseErrno();
            }
            data += written;
            left -= written;
        }
    }

    void Close()
    {
        const int fd = FFd;
        FFd = -1;
        // Linux releases the descriptor even when close reports an error, so it is never retried.
        if (::close(fd) != 0 && errno != EINTR)
            RaiseErrno();
    }

private:
    int FFd;
    struct stat FStat = {};
};
}

QByteArray ReadFileBytes(const QString &fileName, qint64 maxBytes)
{
    TDescriptor file(fileName, O_RDONLY);
    if (file.Size() > maxBytes)
        throw MakeFileTooLargeError(maxBytes);
    QByteArray bytes;
    char buffer[16384];
    // One byte past the limit tells a file that grew while it was read.
    while (bytes.size() <= maxBytes) {
        const qint64 wanted = std::min<qint64>(qint64(sizeof buffer), maxBytes + 1 - bytes.size());
        const ssize_t got = ::read(file.Fd(), buffer, size_t(wanted));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            RaiseErrno();
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    if (bytes.size() > maxBytes)
        throw MakeFileTooLargeError(maxBytes);
    file.Close();
    return bytes;
}

void ReplaceFileBytes(const QString &fileName, const QByteArray &bytes)
{
    QByteArray target = QFile::encodeName(fileName);
    // A link to the settings stays a link: the file it names is the one replaced.
    char resolved[PATH_MAX];
    struct stat old = {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    // Only a plain file is replaced. Written where it is, a FIFO would hold the writer until
    // someone read it, and a device would take the text and keep none of it.
    if (exists && !S_ISREG(old.st_mode))
        throw NotPlainFileError(old.st_mode);
    if (exists && ::realpath(target.constData(), resolved))
        target = QByteArray(resolved);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        RaiseErrno();
    try {
        TDescriptor file(fd);
        mode_t mode;
        if (exists) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(file.Fd(), mode) != 0)
            RaiseErrno();
        file.WriteAll(bytes);
        // On disk before it takes the old one's name: a crash must not leave an empty file.
        if (::fsync(file.Fd()) != 0)
            RaiseErrno();
        file.Close();
        if (::rename(temporary.constData(), target.constData()) != 0)
            RaiseErrno();
    } catch (...) {
        // No half-written file is left beside the old one.
        ::unlink(temporary.constData());
        throw;
    }
}

void AppendFileBytesLocked(const QString &fileName, const QByteArray &bytes)
{
    TDescriptor file(fileName, O_WRONLY | O_CREAT | O_APPEND);
    // Readers take no lock and are never held up; only a second writer is kept out.
    while (::flock(file.Fd(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            RaiseErrno();
    }
    file.WriteAll(bytes);
    file.Close();   // also drops the lock
}
