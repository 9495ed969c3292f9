#pragma once
// The console window's controls, found by their object names: the window keeps its form private.
#include "kit/DBGrid.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QWidget>

template <class T>
T *WindowPart(QWidget &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}
