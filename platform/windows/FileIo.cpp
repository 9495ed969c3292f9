#include "platform/FileIo.h"

#include "platform/InOutError.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <windows.h>

namespace {
const QString KInOutError = QStringLiteral("I/O error %1");

// The system's error as the console's files report it: the common cases in their short
// wording, anything else as "I/O error" with the system's own number.
EInOutError SystemFileError(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
        return MakeInOutError(ENOENT);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return MakeInOutError(ENOTDIR);
    case ERROR_TOO_MANY_OPEN_FILES:
        return MakeInOutError(EMFILE);
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return MakeInOutError(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return MakeInOutError(ENOSPC);
    default:
        return EInOutError(KInOutError.arg(code), int(code));
    }
}

[[noreturn]] void RaiseLastError()
{
    throw SystemFileError(GetLastError());
}

std::wstring Native(const QString &fileName)
{
    return QDir::toNativeSeparators(fileName).toStdWString();
}

// A folder is refused as the system refuses to open one as a file; a device ("CON", "NUL",
// a pipe) as something that is no plain file, before anything reads or writes it.
void RefuseFolder(const std::wstring &name)
{
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw MakeInOutError(EISDIR);
}

class THandle {
public:
    THandle(const std::wstring &name, DWORD access, DWORD share, DWORD disposition)
    {
        RefuseFolder(name);
        FHandle = CreateFileW(name.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (FHandle == INVALID_HANDLE_VALUE)
            RaiseLastError();
        if (GetFileType(FHandle) != FILE_TYPE_DISK) {
            CloseHandle(FHandle);
            throw MakeInOutError(ENXIO);
        }
    }
    ~THandle()
    {
        if (FHandle != INVALID_HANDLE_VALUE)
            CloseHandle(FHandle);
    }
    THandle(const THandle &) = delete;
    THandle &operator=(const THandle &) = delete;

    HANDLE Get() const { return FHandle; }
    qint64 Size() const
    {
        LARGE_INTEGER size = {};
        if (!GetFileSizeEx(FHandle, &size))
            RaiseLastError();
        return size.QuadPart;
    }
    void WriteAll(const QByteArray &bytes)
    {
        const char *data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            DWORD written = 0;
            const DWORD chunk = DWORD(std::min<qsizetype>(left, 1 << 20));
            if (!WriteFile(FHandle, data, chunk, &written, nullptr))
                RaiseLastError();
            data += written;
            left -= written;
        }
    }
    void Close()
    {
        const HANDLE handle = FHandle;
        FHandle = INVALID_HANDLE_VALUE;
        if (!CloseHandle(handle))
            RaiseLastError();
    }

private:
    HANDLE FHandle = INVALID_HANDLE_VALUE;
};
}

QByteArray ReadFileBytes(const QString &fileName, qint64 maxBytes)
{
    THandle file(Native(fileName), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
    if (file.Size() > maxBytes)
        throw MakeFileTooLargeError(maxBytes);
    QByteArray bytes;
    char buffer[16384];
    // One byte past the limit tells a file that grew while it was read.
    while (bytes.size() <= maxBytes) {
        const DWORD wanted = DWORD(std::min<qint64>(qint64(sizeof buffer), maxBytes + 1 - bytes.size()));
        DWORD got = 0;
        if (!ReadFile(file.Get(), buffer, wanted, &got, nullptr))
            RaiseLastError();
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
    const std::wstring target = Native(fileName);
    RefuseFolder(target);
    // The new text goes into a file of its own in the same folder, which takes the old one's
    // place only once it is whole on disk.
    const QFileInfo info(fileName);
    std::wstring temporary;
    for (int attempt = 0; attempt < 100 && temporary.empty(); ++attempt) {
        const QString candidate = QDir::toNativeSeparators(info.absolutePath() + QStringLiteral("/~%1.%2.tmp")
                                                                                     .arg(info.fileName())
                                                                                     .arg(GetCurrentProcessId() + attempt));
        const std::wstring name = candidate.toStdWString();
        HANDLE probe = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
            temporary = name;
        } else if (GetLastError() != ERROR_FILE_EXISTS) {
            RaiseLastError();
        }
    }
    if (temporary.empty())
        throw SystemFileError(ERROR_FILE_EXISTS);
    try {
        THandle file(temporary, GENERIC_WRITE, 0, TRUNCATE_EXISTING);
        file.WriteAll(bytes);
        if (!FlushFileBuffers(file.Get()))
            RaiseLastError();
        file.Close();
        if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            RaiseLastError();
    } catch (...) {
        // No half-written file is left beside the old one.
        DeleteFileW(temporary.c_str());
        throw;
    }
}

void AppendFileBytesLocked(const QString &fileName, const QByteArray &bytes)
{
    // Others may read the file meanwhile, but a second writer is refused at once (a sharing
    // violation), as the lock of the other systems does.
    THandle file(Native(fileName), FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_ALWAYS);
    file.WriteAll(bytes);
    file.Close();
}
