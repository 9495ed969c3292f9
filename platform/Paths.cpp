#include "platform/Paths.h"

#include <QDir>

namespace {
const QString KHomeFolderName = QStringLiteral("Zeltaro/");

qsizetype LastSeparator(const QString &fileName)
{
    return fileName.lastIndexOf(u'/');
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
    return appDataFolder + u'/' + KHomeFolderName;
}

QString ExtractFilePath(const QString &fileName)
{
    // Only "/" separates on this system: a colon is an ordinary character of a Linux file name.
    return fileName.left(LastSeparator(fileName) + 1);
}

QString ExtractFileName(const QString &fileName)
{
    return fileName.mid(LastSeparator(fileName) + 1);
}

void ForceDirectories(const QString &folder)
{
    if (!folder.isEmpty())
        QDir().mkpath(folder);
}
