// Autostart as an XDG autostart entry: the desktop session starts every application whose
// entry lies in the user's autostart folder.
#include "platform/Autostart.h"

#include "platform/Exception.h"
#include "platform/linux/XdgFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace {
const QString KFailedToSetData = QStringLiteral("Failed to set data for '%1'");

// Escapes of a desktop entry's string values.
QString EscapeValue(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\': escaped += QStringLiteral("\\\\"); break;
        case u'\n': escaped += QStringLiteral("\\n"); break;
        case u'\t': escaped += QStringLiteral("\\t"); break;
        case u'\r': escaped += QStringLiteral("\\r"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

// One argument of an Exec line: double-quoted with ", `, $ and \ escaped inside the quotes,
// and % doubled so that it is not taken for a field code. The string-value escapes apply on
// top, so a literal backslash ends up as four.
QString ExecArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return EscapeValue(quoted);
}

QByteArray EntryText(const QString &name, const QString &executable)
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=%1\n"
                                        "Exec=%2\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(EscapeValue(name), ExecArgument(executable));
    return text.toUtf8();   // desktop entries are UTF-8 whatever the locale
}
}

QString AutostartEntryPath(const QString &name)
{
    const QString config = XdgBaseFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
    if (config.isEmpty())
        return QString();
    return QDir::cleanPath(config + QStringLiteral("/autostart/") + name + QStringLiteral(".desktop"));
}

void RegisterAutostart(const QString &name, const QString &executable)
{
    const QString path = AutostartEntryPath(name);
    // No per-user configuration folder at all: there is nowhere to register, and that is not
    // an error worth a box.
    if (path.isEmpty())
        return;
    const QFileInfo entry(path);
    if (entry.exists() || entry.isSymLink())
        return;   // whatever it points to, an existing entry is the user's
    const auto refused = [&name] { return ERegistryError(KFailedToSetData.arg(name)); };

    // A missing autostart folder is the normal state of a new account, so it is created. A
    // folder that cannot be created, or that we may not write in, is a locked-down place to
    // register: like a key that does not open, it is passed over without a word, so that it
    // never stops the console from starting. Only a write that starts and then fails raises.
    const QString folder = entry.absolutePath();
    if (!QDir().mkpath(folder) || ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return;
    QFile file(path);
    // NewOnly: an entry that another instance wrote in the meantime is not overwritten either.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(path))
            return;
        throw refused();
    }
    const QByteArray text = EntryText(name, executable);
    const bool written = file.write(text) == text.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        // A half-written entry would stand in the way of every later start: it goes.
        file.remove();
        throw refused();
    }
}
