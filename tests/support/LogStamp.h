#pragma once
// The event log's time stamp: every entry begins with its date and time to the millisecond and a
// space ("31.12.2024 23:59:59.123 "), in the formats of the locale the test main sets. Tests
// compare what follows the stamp; its moment is not theirs to know.
#include "tests/support/QtPrinters.h"

#include <QString>
#include <QStringList>
#include <optional>

// What follows the stamp at the start of `line`; nothing when the line does not begin with one.
std::optional<QString> LogEntry(const QString &line);

// The lines from `from` on, without their stamps; a line without one (the second line of an
// entry that holds a line break) stays as it is.
QStringList Unstamped(const QStringList &lines, qsizetype from = 0);
