#pragma once
// The program as an administrator starts it on a desktop of a test's own: a copy of the built
// executable in a folder of its own beside its connection file and the client library, over a
// scratch database with two users whose messages are read, with a home of its own for its log.
#include "tests/support/ExeFolder.h"
#include "tests/support/TestServer.h"

#include <QProcess>
#include <QString>

class TProgramCopy {
public:
    // `executable`: the program as built. The users are <loginPrefix>_first (501, who wrote
    // last) and <loginPrefix>_second (502); a test makes the first one unread for an alert.
    TProgramCopy(const QString &executable, const QString &loginPrefix);
    ~TProgramCopy() { Kill(); }
    TProgramCopy(const TProgramCopy &) = delete;
    TProgramCopy &operator=(const TProgramCopy &) = delete;

    // Ends the program at once if it still runs: a test that failed half-way leaves it running.
    void Kill();
    // The program's log, lines joined.
    QString LogLines() const;
    // Whether the log has an entry that ends in `line`.
    bool Logged(const QString &line) const;
    // Waits for the program's end: a normal one, whose log closes with the end line.
    void ExpectOrderlyEnd();

    TTempHome Home;
    TScratchDatabase Db;
    TExeFolder Exe;
    QString ExeFile;
    QString LogFile;
    QProcess Program;
};
