#pragma once
// The administrator number chooses this administrator's read-flag column. Every statement or
// field read that names the column asks here, so no other text ever reaches the SQL.
#include <QString>
#include <optional>

// "01", "02", "03" give "admin01_read", "admin02_read", "admin03_read"; anything else (also
// " 01", "1", "04") gives nothing.
std::optional<QString> ReadFlagColumn(const QString &number);
