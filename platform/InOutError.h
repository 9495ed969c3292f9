#pragma once
#include "platform/Exception.h"

#include <QtGlobal>

// The error of a failed file operation, from the system's error number: the short wording for
// the common cases ("File not found", "File access denied", ...), else "I/O error %d".
EInOutError MakeInOutError(int errorNumber);
// A file larger than a reader takes: "File too large: more than %1 bytes" (EFBIG).
EInOutError MakeFileTooLargeError(qint64 maxBytes);
// The name is there, but what it names is no file of text for us: a folder, a FIFO, a device or
// a socket, a file larger than its reader takes, or bytes in no encoding the reader knows. Unlike
// a missing, locked or forbidden file, nothing but mending it by hand changes that.
bool IsUnusableFile(const EInOutError &error);
