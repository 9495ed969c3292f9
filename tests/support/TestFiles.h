#pragma once
// Reading back and planting the files the code under test writes and reads: whole files as
// bytes, and the event log as the lines it holds.
#include "tests/support/QtPrinters.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The whole file; "<unreadable>" when it cannot be opened (a missing file is not an empty one).
QByteArray FileBytes(const QString &path);
// Writes `bytes` over the file, creating its folder when missing; throws when it cannot.
void PlantFile(const QString &path, const QByteArray &bytes);
// The lines of an event log, split at CR LF, without the empty piece after the last break;
// none when the file cannot be read (no entry was ever written).
QStringList LogLinesOf(const QString &path);
