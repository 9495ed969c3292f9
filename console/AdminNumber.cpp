/*
 * Finds the read-flag column whose two digits equal the given number exactly, or gives nothing.
 */
#include "console/AdminNumber.h"

#include <QStringList>

std::optional<QString> ReadFlagColumn(const QString &number)
{
    static const QStringList columns = {
        QStringLiteral("admin01_read"),
        QStringLiteral("admin02_read"),
        QStringLiteral("admin03_read"),
    };
    for (const QString &column : columns) {
        // Characters 5 and 6 of "admin02_read" are "02".
        if (column.mid(5, 2) == number)
            return column;
    }
    return std::nullopt;
}
