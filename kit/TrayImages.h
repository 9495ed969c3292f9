#pragma once
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <array>

// The tray's three 32 x 32 frames, drawn by us: a cardboard box with a green arrow pointing
// down, a greyed copy and a darker copy.
QList<QPixmap> TrayImagePixmaps();
QList<QIcon> TrayImages();

// The program's icon is the tray's first frame, the same drawing at the sizes of the desktop's
// icon theme. The image needs no application object, so a build step can write the files.
inline constexpr std::array ApplicationIconSizes{16, 32, 48, 64, 128, 256};
QImage ApplicationIconImage(int size);
QIcon ApplicationIcon();
