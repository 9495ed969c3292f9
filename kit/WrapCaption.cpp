/*
 * Greedily packs a caption's words into lines no wider than width, joined by newlines.
 */
#include "kit/WrapCaption.h"

#include <QFontMetrics>
#include <QStringList>

QString WrapCaption(const QString &caption, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    QString line;
    // Repeated blanks count as one; an all-blank caption yields an empty string.
    for (const QString &word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A word never moves off an empty line, so an over-wide word still gets one.
        if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
            lines << line;
            line = word;
        } else {
            line = candidate;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(QLatin1Char('\n'));
}
