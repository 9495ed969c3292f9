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

TAppVersion AppVersionOf(const TFileVersion &version)
{
    TAppVersion result;
    result.StringVersion = QStringLiteral("%1.%2.%3.%4")
                               .arg(version.Major)
                               .arg(version.Minor)
                               .arg(version.Release)
                               .arg(version.Build);
    // toInt gives 0 for a number beyond qint32, which is the documented result for it.
    result.IntegerVersion = QString(result.StringVersion).remove(QLatin1Char('.')).toInt();
    return result;
}
