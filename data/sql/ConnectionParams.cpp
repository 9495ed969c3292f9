// The connection's Name=Value parameter list and its file.
#include "data/sql/SqlConnection.h"

#include "platform/InOutError.h"

#include <QFile>
#include <QStringDecoder>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Index of the line that names `name`, without regard to case; -1 when none does.
qsizetype FindParam(const QStringList &params, QStringView name)
{
    for (qsizetype i = 0; i < params.size(); ++i) {
        const QString &line = params[i];
        const qsizetype eq = line.indexOf(u'=');
        if (eq == name.size() && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

EInOutError CannotOpen(const QString &path, int error)
{
    const EInOutError system = MakeInOutError(error);
    return EInOutError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, system.Message()), system.ErrorCode());
}

} // namespace

QString TSqlConnection::Param(const QString &name) const
{
    const qsizetype i = FindParam(FParams, name);
    return i < 0 ? QString() : FParams[i].mid(name.size() + 1);
}

bool TSqlConnection::HasParam(const QString &name) const
{
    return FindParam(FParams, name) >= 0;
}

void TSqlConnection::LoadParamsFromFile(const QString &path)
{
    // Opened by descriptor so that the refusal's errno is the system's own.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw CannotOpen(path, errno);
    // A folder opens for reading here; it is no parameter file.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(fd);
        throw CannotOpen(path, EISDIR);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw CannotOpen(path, EIO);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()), EIO);

    // A byte-order mark names the encoding; without one the file is in the locale's.
    const auto marked = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(marked.value_or(QStringConverter::System));
    const QString text = decoder.decode(bytes);

    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    FParams = lines;
}
