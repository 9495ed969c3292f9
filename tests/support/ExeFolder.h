#pragma once
// A temporary folder that stands for the executable's: the console looks for its connection
// file and the client library beside itself.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TExeFolder {
public:
    TExeFolder();
    // With the trailing separator, as the console's ExePath has it.
    QString Path() const { return FDir.path() + QLatin1Char('/'); }
    // The connection-parameter file, lines joined by CR LF.
    void WriteConnectionFile(const QStringList &lines) const;
    // A link to the system's client library under the name the console loads.
    void LinkClientLibrary() const;

private:
    QTemporaryDir FDir;
};
