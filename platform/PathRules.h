#pragma once
// What separates the parts of a path on the system the platform layer is built for.
#include <QChar>
#include <QStringView>

// The separator the console puts between a folder and what lies in it.
extern const QChar PathSeparator;
// Where the folder part of `fileName` ends: the index of its last separator, -1 for none.
qsizetype LastPathSeparator(QStringView fileName);
