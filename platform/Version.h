#pragma once
#include <QString>
#include <QtGlobal>

// The executable's four-part file version, compiled in from the build's project version.
struct TFileVersion {
    quint16 Major = 0;
    quint16 Minor = 0;
    quint16 Release = 0;
    quint16 Build = 0;
};
TFileVersion ExecutableVersion();

struct TAppVersion {
    QString StringVersion;
    qint32 IntegerVersion = 0;
};

// "a.b.c.d" and the same digits read as one decimal number; a number that does not fit a
// 32-bit signed integer gives 0 (nothing in the console reads it, so no wrapped value).
TAppVersion AppVersionOf(const TFileVersion &version);
