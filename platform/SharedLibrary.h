#pragma once
// A library file loaded at run time and the addresses of its functions.
#include <QString>

// Loads the library at `path` with all its symbols bound now and kept to itself. Null when it
// cannot be loaded; `error` then says why, in the system's words.
void *LoadSharedLibrary(const QString &path, QString &error);
// The address of the function `name` in `library`; null when it lacks it (`error` says why).
void *SharedLibraryFunction(void *library, const char *name, QString &error);
void UnloadSharedLibrary(void *library);
