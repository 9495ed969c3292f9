/*
 * Loads the client library at each path once per process and resolves every function that
 * ZELTARO_CLIENT_FUNCTIONS lists into a TClientLibrary, kept in a map keyed by path. A path that
 * loaded before returns the same object; one that failed has no entry, so the next call tries it
 * again.
 */
#include "data/sql/ClientLibrary.h"

#include "data/sql/SqlError.h"
#include "platform/SharedLibrary.h"

#include <map>
#include <memory>
#include <mutex>

const TClientLibrary &TClientLibrary::Load(const QString &path)
{
    static std::mutex guard;
    static std::map<QString, std::unique_ptr<TClientLibrary>> loaded;

    // The lock covers loading and resolving too, so two threads asking for one new path load it
    // only once.
    std::lock_guard lock(guard);
    if (const auto found = loaded.find(path); found != loaded.end())
        return *found->second;

    // Loading an empty name hands back the program itself, whose symbols may well resolve:
    // that would be a library nobody chose.
    if (path.isEmpty())
        throw EDatabaseError(QStringLiteral("Cannot load the client library: no path is set"));

    QString reason;
    void *handle = LoadSharedLibrary(path, reason);
    if (!handle)
        throw EDatabaseError(QStringLiteral("Cannot load the client library \"%1\": %2").arg(path, reason));

    std::unique_ptr<TClientLibrary> library(new TClientLibrary(path));
// On a missing function the handle is unloaded before the throw, and the unique_ptr frees the
// half-filled object.
#define ZELTARO_RESOLVE_CLIENT_FUNCTION(name)                                                                 \
    library->name = reinterpret_cast<decltype(library->name)>(SharedLibraryFunction(handle, #name, reason));  \
    if (!library->name) {                                                                                     \
        UnloadSharedLibrary(handle);                                                                          \
        throw EDatabaseError(QStringLiteral("The file \"%1\" is not a usable client library: %2 is missing (%3)") \
                                 .arg(path, QLatin1String(#name), reason));                                  \
    }
    ZELTARO_CLIENT_FUNCTIONS(ZELTARO_RESOLVE_CLIENT_FUNCTION)
#undef ZELTARO_RESOLVE_CLIENT_FUNCTION

    return *loaded.emplace(path, std::move(library)).first->second;
}
