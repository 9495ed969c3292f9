#include "data/sql/ClientLibrary.h"

#include "data/sql/SqlError.h"

#include <QFile>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>

namespace {

QString LastLoaderError()
{
    const char *text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

} // namespace

const TClientLibrary &TClientLibrary::Load(const QString &path)
{
    static std::mutex guard;
    static std::map<QString, std::unique_ptr<TClientLibrary>> loaded;

    std::lock_guard lock(guard);
    if (const auto found = loaded.find(path); found != loaded.end())
        return *found->second;

    // dlopen of an empty name hands back the program itself, whose symbols may well resolve:
    // that would be a library nobody chose.
    if (path.isEmpty())
        throw EDatabaseError(QStringLiteral("Cannot load the client library: no path is set"));

    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw EDatabaseError(QStringLiteral("Cannot load the client library \"%1\": %2").arg(path, LastLoaderError()));

    std::unique_ptr<TClientLibrary> library(new TClientLibrary(path));
#define ZELTARO_RESOLVE_CLIENT_FUNCTION(name)                                                                 \
    library->name = reinterpret_cast<decltype(library->name)>(dlsym(handle, #name));                          \
    if (!library->name) {                                                                                     \
        const QString reason = LastLoaderError();                                                             \
        dlclose(handle);                                                                                      \
        throw EDatabaseError(QStringLiteral("The file \"%1\" is not a usable client library: %2 is missing (%3)") \
                                 .arg(path, QLatin1String(#name), reason));                                  \
    }
    ZELTARO_CLIENT_FUNCTIONS(ZELTARO_RESOLVE_CLIENT_FUNCTION)
#undef ZELTARO_RESOLVE_CLIENT_FUNCTION

    return *loaded.emplace(path, std::move(library)).first->second;
}
