#pragma once
// Whole-file reads and writes with every system call checked; a failure raises EInOutError
// with the system's error number.
#include <QByteArray>
#include <QString>

QByteArray ReadFileBytes(const QString &fileName);
// Creates or truncates the file.
void WriteFileBytes(const QString &fileName, const QByteArray &bytes);
// Writes a new file beside `fileName` and only once it is whole on disk puts it in the old
// one's place, so a failure (a full disk, a read-only folder) leaves the old file as it was and
// no new one behind. The old file's permissions are kept; a symbolic link is followed to the
// file it names; what is not a plain file (a device, a folder) is written in place as
// WriteFileBytes does. Does not create the folder.
void ReplaceFileBytes(const QString &fileName, const QByteArray &bytes);
// Appends in one write under an exclusive lock, creating the file when missing. A lock held
// by another writer is refused at once (EWOULDBLOCK), as a file opened elsewhere for writing
// would be.
void AppendFileBytesLocked(const QString &fileName, const QByteArray &bytes);
