#pragma once
#include <QtGlobal>

// The executable's four-part file version, compiled in from the build's project version.
struct TFileVersion {
    quint16 Major = 0;
    quint16 Minor = 0;
    quint16 Release = 0;
    quint16 Build = 0;
};
TFileVersion ExecutableVersion();
