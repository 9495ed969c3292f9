/*
 * Reports whether all threads of a process, as listed under /proc, are in the stopped or traced
 * state.
 */
#include "tests/support/ThreadsStopped.h"

#include <QDir>
#include <QFile>

bool AllThreadsStopped(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty())
        return false;
    for (const QString &id : ids) {
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // a thread that has just ended
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        // The command name in parentheses may hold spaces, so the state is the character just past
        // the last ')' and its blank: "7 (mysqld) T 1" gives T.
        const QByteArray state = close < 0 ? QByteArray() : text.mid(close + 2, 1);
        if (state != "T" && state != "t")
            return false;
    }
    return true;
}
