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
// A mono 16-bit PCM WAVE file at 8 kHz: a square wave of `amplitude` lasting `milliseconds`.
QByteArray PcmWav(int milliseconds, qint16 amplitude);
// The lines of an event log, split at CR LF, without the empty piece after the last break;
// none when the file cannot be read (no entry was ever written).
QStringList LogLinesOf(const QString &path);

// A folder of the test's own kind, mounted over `path` (created when missing) for the test's
// life: a tiny file system that can be filled to the last byte, or the folder itself made
// read-only. Needs the right to mount (the tests run as root); throws when it is refused.
class TMountedFolder {
public:
    enum class TKind { Tiny, ReadOnly };
    TMountedFolder(const QString &path, TKind kind);
    ~TMountedFolder();
    TMountedFolder(const TMountedFolder &) = delete;
    TMountedFolder &operator=(const TMountedFolder &) = delete;

    // Tiny: writes a filler file until the file system refuses another byte.
    void Fill();
    // Tiny: removes the filler again.
    void Free();

private:
    QString FPath;
    QString FFiller;
};
