#pragma once
// Whole-file reads and writes with every system call checked; a failure raises EInOutError
// with the system's error number.
#include <QByteArray>
#include <QString>

QByteArray ReadFileBytes(const QString &fileName);
// Creates or truncates the file.
void WriteFileBytes(const QString &fileName, const QByteArray &bytes);
// Appends in one write under an exclusive lock, creating the file when missing. A lock held
// by another writer is refused at once (EWOULDBLOCK), as a file opened elsewhere for writing
// would be.
void AppendFileBytesLocked(const QString &fileName, const QByteArray &bytes);
