#include "platform/FileIo.h"

#include "platform/InOutError.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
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
