#include "platform/Paths.h"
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
