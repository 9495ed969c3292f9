#include "platform/FileIo.h"

#include "platform/InOutError.h"

#include <QFile>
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

// Owns a descriptor so that an error on the way still closes it; the normal path closes it
// itself, because a failed close can mean the data never reached the file.
class TDescriptor {
public:
    TDescriptor(const QString &fileName, int flags)
        : FFd(::open(QFile::encodeName(fileName).constData(), flags | O_CLOEXEC, 0666))
    {
        if (FFd < 0)
            RaiseErrno();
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
};
}

QByteArray ReadFileBytes(const QString &fileName)
{
    TDescriptor file(fileName, O_RDONLY);
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(file.Fd(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            RaiseErrno();
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    file.Close();
    return bytes;
}

void WriteFileBytes(const QString &fileName, const QByteArray &bytes)
{
    TDescriptor file(fileName, O_WRONLY | O_CREAT | O_TRUNC);
    file.WriteAll(bytes);
    file.Close();
}

void ReplaceFileBytes(const QString &fileName, const QByteArray &bytes)
{
    QByteArray target = QFile::encodeName(fileName);
    // A link to the settings stays a link: the file it names is the one replaced.
    char resolved[PATH_MAX];
    struct stat old = {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    // Only a plain file is replaced; anything else (a device, a folder) is written, or
    // refused, where it is, as it always was.
    if (exists && !S_ISREG(old.st_mode)) {
        WriteFileBytes(fileName, bytes);
        return;
    }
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
