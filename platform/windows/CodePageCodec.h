#pragma once
// The Windows code page that stands for a character set by the name the console's other
// systems know it by ("CP1251", "KOI8-R", ...); 0 for a set no code page stands for.
#include <QByteArrayView>

unsigned CodePageOfCharset(QByteArrayView name);
