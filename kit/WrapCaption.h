#pragma once
#include <QString>

class QFontMetrics;

// Breaks a caption between words so that each line fits `width` (a word longer than that
// keeps a line of its own); a tool button draws the lines one under another.
QString WrapCaption(const QString &caption, const QFontMetrics &metrics, int width);
