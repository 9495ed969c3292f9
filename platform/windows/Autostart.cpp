// Autostart as the value of the current user's Run key: the shell starts every program named
// there when the user logs on.
#include "platform/Autostart.h"

#include "platform/Exception.h"

#include <windows.h>

namespace {
const QString KFailedToSetData = QStringLiteral("Failed to set data for '%1'");
const wchar_t KRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Read rights from the widest to querying values alone: a locked-down account may be allowed
// only the last.
HKEY OpenForReading()
{
    for (const REGSAM access : {REGSAM(KEY_READ), REGSAM(KEY_QUERY_VALUE)}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, KRunKey, 0, access, &key) == ERROR_SUCCESS)
            return key;
    }
    return nullptr;
}

class TKey {
public:
    explicit TKey(HKEY key) : FKey(key) {}
    ~TKey()
    {
        if (FKey)
            RegCloseKey(FKey);
    }
    TKey(const TKey &) = delete;
    TKey &operator=(const TKey &) = delete;
    HKEY Get() const { return FKey; }
    void Reset(HKEY key)
    {
        if (FKey)
            RegCloseKey(FKey);
        FKey = key;
    }

private:
    HKEY FKey;
};
}

QString AutostartEntryPath(const QString &name)
{
    return QStringLiteral("HKEY_CURRENT_USER\\") + QString::fromWCharArray(KRunKey) + u'\\' + name;
}

void RegisterAutostart(const QString &name, const QString &executable)
{
    const std::wstring valueName = name.toStdWString();
    TKey key(OpenForReading());
    // A key that does not open, or does not exist, is passed over without a word: it is never
    // created.
    if (!key.Get())
        return;
    // Whatever an existing value points to, it is the user's.
    if (RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, nullptr, nullptr, nullptr) != ERROR_FILE_NOT_FOUND)
        return;
    HKEY writable = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, KRunKey, 0, KEY_WRITE, &writable) != ERROR_SUCCESS)
        return;
    key.Reset(writable);
    const std::wstring data = executable.toStdWString();
    const DWORD bytes = DWORD((data.size() + 1) * sizeof(wchar_t));
    if (RegSetValueExW(key.Get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()), bytes) != ERROR_SUCCESS)
        throw ERegistryError(KFailedToSetData.arg(name));
}
