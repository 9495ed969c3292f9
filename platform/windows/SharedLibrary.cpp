/*
 * Loads a shared library, looks up its functions and unloads it through the Windows loader,
 * handing back each handle as an untyped pointer and any failure in the system's own words through
 * `error`.
 */
#include "platform/SharedLibrary.h"

#include "platform/windows/WindowsError.h"

#include <QDir>
#include <windows.h>

void *LoadSharedLibrary(const QString &path, QString &error)
{
    // The library's own dependencies are looked for in its folder first, as for a program's.
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    HMODULE library = LoadLibraryExW(native.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Only a failure writes `error`; on success it keeps whatever the caller put there, so callers
    // check the null result.
    if (library == nullptr)
        error = SystemErrorText(GetLastError());
    return reinterpret_cast<void *>(library);
}

void *SharedLibraryFunction(void *library, const char *name, QString &error)
{
    FARPROC function = GetProcAddress(static_cast<HMODULE>(library), name);
    if (function == nullptr)
        error = SystemErrorText(GetLastError());
    return reinterpret_cast<void *>(function);
}

void UnloadSharedLibrary(void *library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}
