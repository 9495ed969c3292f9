#pragma once
// The two folders every activity finds its files in, fixed by start-up.
#include <QString>

struct TConsolePaths {
    QString HomePath;   // the per-user folder, ends with "/"
    QString ExePath;    // the executable's folder, ends with "/"
};
