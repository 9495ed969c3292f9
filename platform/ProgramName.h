#pragma once
#include <QStringView>

// The program's name, as the build names the executable: also the name of the per-user folder
// and of the autostart entry. A constant expression, so other constants may be made from it
// whatever the order in which files initialise theirs.
inline constexpr QStringView ProgramName = u"" ZELTARO_PROGRAM_NAME;
