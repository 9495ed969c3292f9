/*
 * Strips the event log's leading date and time: LogEntry matches a stamp anchored at the line's
 * start, and Unstamped applies it to every line from an index on.
 */
#include "tests/support/LogStamp.h"

#include <QRegularExpression>

std::optional<QString> LogEntry(const QString &line)
{
    static const QRegularExpression stamp(QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3} )"));
    const QRegularExpressionMatch match = stamp.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return line.mid(match.capturedLength());
}

QStringList Unstamped(const QStringList &lines, qsizetype from)
{
    QStringList entries;
    for (const QString &line : lines.mid(from))
        entries << LogEntry(line).value_or(line);
    return entries;
}
