#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

void PlantFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QStringList LogLinesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

TMountedFolder::TMountedFolder(const QString &path, TKind kind) : FPath(path), FFiller(path + QStringLiteral("/filler"))
{
    QDir().mkpath(path);
    const QByteArray where = QFile::encodeName(path);
    if (kind == TKind::Tiny) {
        if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0)
            throw std::runtime_error("cannot mount a tiny file system on " + path.toStdString() + ": " + std::strerror(errno));
        return;
    }
    if (::mount(where.constData(), where.constData(), nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error("cannot bind " + path.toStdString() + ": " + std::strerror(errno));
    if (::mount(nullptr, where.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        const int error = errno;
        ::umount2(where.constData(), MNT_DETACH);
        throw std::runtime_error("cannot make " + path.toStdString() + " read-only: " + std::strerror(error));
    }
}

TMountedFolder::~TMountedFolder()
{
    ::umount2(QFile::encodeName(FPath).constData(), MNT_DETACH);
}

void TMountedFolder::Fill()
{
    const int fd = ::open(QFile::encodeName(FFiller).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create the filler: " + std::string(std::strerror(errno)));
    const QByteArray block(4096, 'x');
    // Whole blocks, then single bytes into the last partial one.
    for (qsizetype size : {block.size(), qsizetype(1)})
        while (::write(fd, block.constData(), size_t(size)) == size) {
        }
    ::close(fd);
}

void TMountedFolder::Free()
{
    QFile::remove(FFiller);
}

QByteArray PcmWav(int milliseconds, qint16 amplitude)
{
    constexpr quint32 Rate = 8000;
    QByteArray samples;
    for (quint32 i = 0; i < Rate * quint32(milliseconds) / 1000; ++i) {
        const qint16 v = qToLittleEndian<qint16>((i / 8) % 2 ? amplitude : qint16(-amplitude));
        samples.append(reinterpret_cast<const char *>(&v), 2);
    }
    QByteArray wav("RIFF");
    const auto u32 = [&](quint32 v) { v = qToLittleEndian(v); wav.append(reinterpret_cast<const char *>(&v), 4); };
    const auto u16 = [&](quint16 v) { v = qToLittleEndian(v); wav.append(reinterpret_cast<const char *>(&v), 2); };
    u32(36 + quint32(samples.size()));
    wav.append("WAVEfmt ");
    u32(16); u16(1); u16(1); u32(Rate); u32(Rate * 2); u16(2); u16(16);
    wav.append("data");
    u32(quint32(samples.size()));
    return wav + samples;
}

class TFifo::TWatchdog {
public:
    TWatchdog(const QByteArray &path, int patienceMs) : FThread([this, path, patienceMs] { Run(path, patienceMs); }) {}
    ~TWatchdog()
    {
        {
            const std::lock_guard lock(FGuard);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    bool Waited() const { return FWaited; }

private:
    void Run(const QByteArray &path, int patienceMs)
    {
        std::unique_lock lock(FGuard);
        if (FWake.wait_for(lock, std::chrono::milliseconds(patienceMs), [this] { return FStop; }))
            return;
        // The code under test hangs. A writer let go would die of SIGPIPE if its reader went
        // before it wrote: it gets EPIPE instead, and the test goes on to fail.
        ::signal(SIGPIPE, SIG_IGN);
        FWaited = true;
        while (!FStop) {
            // Both ends at once: a reader waiting for a writer goes on, and so does a writer
            // waiting for a reader; closing it again gives the reader its end of file.
            const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            FWake.wait_for(lock, std::chrono::milliseconds(200), [this] { return FStop; });
            if (fd >= 0) {
                char drain[4096];
                while (::read(fd, drain, sizeof drain) > 0) {
                }
                ::close(fd);
            }
            FWake.wait_for(lock, std::chrono::milliseconds(50), [this] { return FStop; });
        }
    }

    std::mutex FGuard;
    std::condition_variable FWake;
    bool FStop = false;
    std::atomic<bool> FWaited{false};
    std::thread FThread;
};

TFifo::TFifo(const QString &path, int patienceMs) : FPath(path)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray name = QFile::encodeName(path);
    if (::mkfifo(name.constData(), 0644) != 0)
        throw std::runtime_error("cannot make the FIFO " + path.toStdString() + ": " + std::strerror(errno));
    FWatchdog = std::make_unique<TWatchdog>(name, patienceMs);
}

TFifo::~TFifo()
{
    FWatchdog.reset();
    ::unlink(QFile::encodeName(FPath).constData());
}

bool TFifo::Waited() const
{
    return FWatchdog->Waited();
}
