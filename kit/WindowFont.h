#pragma once
#include <QFont>

// The window's font at `pointSize`: Tahoma where the system has it (a metric-compatible copy
// ships with Wine's fonts), so the controls keep the sizes the window was laid out for; else
// the system's own sans.
QFont WindowFont(int pointSize);
