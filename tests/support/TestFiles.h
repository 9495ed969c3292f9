#pragma once
// Reading back and planting the files the code under test writes and reads: whole files as
// bytes, and the event log as the lines it holds.
#include "tests/support/QtPrinters.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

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

// A FIFO made at `path` (its folder created when missing) for the test's life. Code under test
// that waits on it (an open, a read or a write that no other end answers) for more than
// `patienceMs` is let go: a watchdog then opens the other end, again and again, until the
// FIFO is destroyed, and Waited() turns true. A hang so shows as a failure, not a stuck run.
class TFifo {
public:
    explicit TFifo(const QString &path, int patienceMs = 3000);
    ~TFifo();
    TFifo(const TFifo &) = delete;
    TFifo &operator=(const TFifo &) = delete;

    const QString &Path() const { return FPath; }
    // Something waited on the FIFO for longer than the patience.
    bool Waited() const;

private:
    class TWatchdog;
    QString FPath;
    std::unique_ptr<TWatchdog> FWatchdog;
};
