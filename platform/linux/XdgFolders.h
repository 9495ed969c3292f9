#pragma once
// The per-user base folders of the XDG layout, as the desktop resolves them.
#include <QString>

// The folder named by `variable` when it is set and not empty, else $HOME/<homeRelative>;
// empty when neither is available.
QString XdgBaseFolder(const char *variable, const QString &homeRelative);
