#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mount.h>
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
