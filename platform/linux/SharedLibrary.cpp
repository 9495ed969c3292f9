/*
 * Wraps dlopen, dlsym and dlclose. A library loads with every symbol resolved at once and kept out
 * of the global namespace. A failing call returns null and puts the loader's message in error;
 * success leaves error untouched.
 */
#include "platform/SharedLibrary.h"

#include <QFile>
#include <dlfcn.h>

namespace {

QString LastLoaderError()
{
    const char *text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

} // namespace

void *LoadSharedLibrary(const QString &path, QString &error)
{
    void *library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        error = LastLoaderError();
    return library;
}

void *SharedLibraryFunction(void *library, const char *name, QString &error)
{
    void *function = dlsym(library, name);
    if (function == nullptr)
        error = LastLoaderError();
    return function;
}

void UnloadSharedLibrary(void *library)
{
    dlclose(library);
}
