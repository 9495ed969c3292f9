#pragma once
// What the data-module tests share: a temporary "executable folder" holding the connection
// file and a link to the system's client library, and a log that keeps every line.
#include "data/UnitDM.h"
#include "tests/support/TestServer.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

// Readable failures: gtest would print a QString as raw bytes.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

class TExeFolder {
public:
    TExeFolder();
    // With the trailing separator, as the console's ExePath has it.
    QString Path() const { return FDir.path() + QLatin1Char('/'); }
    void WriteConnectionFile(const QStringList &lines) const;
    void LinkClientLibrary() const;

private:
    QTemporaryDir FDir;
};

struct TLogRecorder {
    QStringList Lines;
    TDM::TLogCallback Callback()
    {
        return [this](const QString &line) { Lines << line; };
    }
};

// Connection lines for a server that may have no scratch database (a stopped instance).
QStringList ConnectionParamsFor(const TServerAddress &address, const QString &database = QString());

// A data module created in both phases over `folder`, logging into `log`.
std::unique_ptr<TDM> CreateDM(const TExeFolder &folder, TLogRecorder &log);

// A data module whose folder holds the client library and a connection file for `params`.
struct TConnectedDM {
    explicit TConnectedDM(const QStringList &params);
    TExeFolder Folder;
    TLogRecorder Log;
    std::unique_ptr<TDM> DM;
};

// Every row of an open query as the listed fields' texts, for comparing a whole list at once.
std::vector<QStringList> ReadRows(TSqlQuery &query, const QStringList &fieldNames);
