#include "platform/PathRules.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "platform/windows/WindowsError.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

const QChar PathSeparator = u'\\';

qsizetype LastPathSeparator(QStringView fileName)
{
    // A drive's colon ends the folder part too ("C:file"); Qt's own paths use "/".
    qsizetype at = -1;
    for (const QChar c : {QChar(u'\\'), QChar(u'/'), QChar(u':')})
        at = std::max(at, fileName.lastIndexOf(c));
    return at;
}

QString UserAppDataFolder()
{
    // The folder's current value (not the default one); no folder at all gives "".
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)))
        return QString();
    return QString::fromWCharArray(path);
}

QString ExecutableFileName()
{
    // Paths longer than MAX_PATH are possible: grow the buffer until the name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return QString();
        if (length < buffer.size())
            return QString::fromWCharArray(buffer.data(), int(length));
        buffer.resize(buffer.size() * 2);
    }
}

QString LocalEncodingName()
{
    // Qt's System converter is the ANSI code page on Windows.
    const UINT page = GetACP();
    if (page == CP_UTF8)
        return QStringLiteral("UTF-8");
    return QStringLiteral("windows-%1").arg(page);
}

QString SystemErrorText(unsigned long code)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)).trimmed() : QString();
    if (text)
        LocalFree(text);
    if (message.isEmpty())
        message = QStringLiteral("error %1").arg(code);
    return message;
}
