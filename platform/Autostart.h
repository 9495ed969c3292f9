#pragma once
#include <QString>

// Registers `executable` to start when the user logs on, under `name`, unless an entry of that
// name exists already (it is never changed, whatever it points to). On Linux the entry is the
// XDG autostart file $XDG_CONFIG_HOME/autostart/<name>.desktop (else ~/.config/autostart);
// its folder is created when missing. A write that the system refuses raises ERegistryError
// "Failed to set data for '<name>'".
void RegisterAutostart(const QString &name, const QString &executable);
// Where the entry of `name` lives.
QString AutostartEntryPath(const QString &name);
