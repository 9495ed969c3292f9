/*
 * Builds the window's font at a given point size, taking Tahoma from Wine's font file when it
 * loads and the system font otherwise.
 */
#include "kit/WindowFont.h"

#include <QFile>
#include <QFontDatabase>

namespace {
const QString TahomaFile = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
}

QFont WindowFont(int pointSize)
{
    // Runs once, on the first call; a missing or unloadable file leaves the family empty, so every
    // call falls back.
    static const QString family = [] {
        if (!QFile::exists(TahomaFile))
            return QString();
        const int id = QFontDatabase::addApplicationFont(TahomaFile);
        return id < 0 ? QString() : QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    QFont font = family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont(family);
    font.setPointSize(pointSize);
    return font;
}
