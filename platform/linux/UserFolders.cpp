#include "platform/PathRules.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "platform/linux/XdgFolders.h"

#include <QFileInfo>
#include <QtGlobal>

QString XdgBaseFolder(const char *variable, const QString &homeRelative)
{
    const QString folder = qEnvironmentVariable(variable);
    if (!folder.isEmpty())
        return folder;
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return QString();
    return home.endsWith(u'/') ? home + homeRelative : home + u'/' + homeRelative;
}

QString UserAppDataFolder()
{
    return XdgBaseFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString ExecutableFileName()
{
    // The kernel's own record of the running image; it needs no application object, so the
    // title is available even for an error raised before one exists.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

const QChar PathSeparator = u'/';

qsizetype LastPathSeparator(QStringView fileName)
{
    // Only "/" separates on this system: a colon is an ordinary character of a Linux file name.
    return fileName.lastIndexOf(u'/');
}

QString LocalEncodingName()
{
    // The locale's encoding of a Linux desktop is UTF-8 (and Qt's System converter is UTF-8 on
    // every Unix).
    return QStringLiteral("UTF-8");
}
