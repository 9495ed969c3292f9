#pragma once
// The system's own words for an error number of GetLastError().
#include <QString>

QString SystemErrorText(unsigned long code);
