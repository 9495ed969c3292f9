#include "platform/Version.h"

TFileVersion ExecutableVersion()
{
    // "+ 0" keeps a version of fewer than four parts compiling: CMake leaves the missing ones empty.
    return TFileVersion{
        quint16(ZELTARO_VERSION_MAJOR + 0),
        quint16(ZELTARO_VERSION_MINOR + 0),
        quint16(ZELTARO_VERSION_PATCH + 0),
        quint16(ZELTARO_VERSION_TWEAK + 0),
    };
}
