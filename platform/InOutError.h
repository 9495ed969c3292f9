#pragma once
#include "platform/Exception.h"

// The error of a failed file operation, from the system's error number: the short wording for
// the common cases ("File not found", "File access denied", ...), else "I/O error %d".
EInOutError MakeInOutError(int errorNumber);
