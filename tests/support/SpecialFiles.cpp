// The files a test makes with the system's own means: a tiny or read-only file system mounted
// on a folder, and a FIFO that holds whoever opens it. Linux only (mount needs root, as the
// tests run in CI).
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
