#pragma once
// Whole-file reads and writes with every system call checked; a failure raises EInOutError
// with the system's error number.
//
// Only plain files are read or written. A folder is refused as the system refuses it
// ("File access denied"); a FIFO, a device or a socket is refused as "Not a plain file" (ENXIO),
// before anything waits on it: a FIFO no one writes would hold a reader for good, one no one
// reads a writer, and a device such as /dev/zero gives bytes without end or swallows them all.
// Such a name is never opened without O_NONBLOCK, and a link is judged by what it names.
#include <QByteArray>
#include <QString>

// The whole file, which may hold at most `maxBytes`: a larger one is damage rather than
// something to read, and is refused without reading it (MakeFileTooLargeError).
QByteArray ReadFileBytes(const QString &fileName, qint64 maxBytes);
// Writes a new file beside `fileName` and only once it is whole on disk puts it in the old
// one's place, so a failure (a full disk, a read-only folder) leaves the old file as it was and
// no new one behind. The old file's permissions are kept; a symbolic link is followed to the
// file it names. Does not create the folder.
void ReplaceFileBytes(const QString &fileName, const QByteArray &bytes);
// Appends in one write under an exclusive lock, creating the file when missing. A lock held
// by another writer is refused at once (EWOULDBLOCK), as a file opened elsewhere for writing
// would be.
void AppendFileBytesLocked(const QString &fileName, const QByteArray &bytes);
