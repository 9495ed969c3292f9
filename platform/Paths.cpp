#include "platform/Paths.h"

#include "platform/PathRules.h"
#include "platform/ProgramName.h"

#include <QDir>

namespace {
const QString KHomeFolderName = ProgramName.toString() + PathSeparator;

qsizetype LastSeparator(const QString &fileName)
{
    return LastPathSeparator(fileName);
}
}

QString HomePathFor(const QString &appDataFolder)
{
    if (appDataFolder.isEmpty())
        return KHomeFolderName;
    // A folder that already ends with a separator of either system, or a drive letter's colon,
    // gets none added, so a path typed the Windows way never turns into "x\/Zeltaro/".
    const QChar last = appDataFolder.back();
    if (last == u'/' || last == u'\\' || last == u':')
        return appDataFolder + KHomeFolderName;
    return appDataFolder + PathSeparator + KHomeFolderName;
}

QString ExtractFilePath(const QString &fileName)
{
    return fileName.left(LastSeparator(fileName) + 1);
}

QString ExtractFileName(const QString &fileName)
{
    return fileName.mid(LastSeparator(fileName) + 1);
}

QString WithDefaultExtension(const QString &fileName, const QString &extension)
{
    // The same rule as the open dialog's own default suffix, so a name it completed already is
    // never completed twice.
    if (extension.isEmpty() || ExtractFileName(fileName).contains(u'.'))
        return fileName;
    return fileName + u'.' + extension;
}

void ForceDirectories(const QString &folder)
{
    if (!folder.isEmpty())
        QDir().mkpath(folder);
}
