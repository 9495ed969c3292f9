#pragma once
#include <QString>

// The per-user data folder (roaming application data): $XDG_DATA_HOME, else $HOME/.local/share;
// empty when neither is set.
QString UserAppDataFolder();
// The console's own folder under `appDataFolder`, ending with a separator: "<folder>/Zeltaro/"
// (no separator doubled when the folder already ends with "/", "\" or ":"), or the relative
// "Zeltaro/" when `appDataFolder` is empty.
QString HomePathFor(const QString &appDataFolder);
// Full path of the running executable (/proc/self/exe).
QString ExecutableFileName();
// The folder part of a path, up to and including the last "/" (a colon is an ordinary
// character of a file name here).
QString ExtractFilePath(const QString &fileName);
// The file-name part of a path.
QString ExtractFileName(const QString &fileName);
// `fileName` with "." + `extension` added when its file-name part has no extension (no "." at
// all); a name that has one, whatever it is, stays as it is.
QString WithDefaultExtension(const QString &fileName, const QString &extension);
// Creates a folder and any missing parents; the result is not reported (a failure shows up at
// the first file written there).
void ForceDirectories(const QString &folder);
