#pragma once
// Readable failure messages: gtest would print a QString as raw bytes.
#include <QString>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
