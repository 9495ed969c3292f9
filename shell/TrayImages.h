#pragma once
#include <QIcon>
#include <QList>
#include <QPixmap>

// The tray's three 32 x 32 frames, drawn by us: a cardboard box with a green arrow pointing
// down, a greyed copy and a darker copy.
QList<QPixmap> TrayImagePixmaps();
QList<QIcon> TrayImages();
