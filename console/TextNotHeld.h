#pragma once
// The box for a reply or an announcement that the connection's character set cannot carry:
// which characters, in the console's words, so that the administrator can edit the kept text.
#include "data/UnitDM.h"

#include <QList>
#include <QString>

// The characters as the box lists them: a visible one in quotes, an invisible one (a variation
// selector, a joiner, half a surrogate pair) by its code, "U+FE0F"; after the first twenty only
// their number.
QString NotHeldCharactersText(const QList<char32_t> &characters);

enum class TNotHeldWhere { Reply, Announcement };
// The error the box shows for `error`.
Exception TextNotHeldError(const ETextNotHeld &error, TNotHeldWhere where);
