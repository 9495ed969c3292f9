#pragma once
// What the data-module tests share: a temporary "executable folder" holding the connection
// file and a link to the system's client library, and a log that keeps every line.
#include "data/UnitDM.h"
#include "tests/support/ExeFolder.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestServer.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

struct TLogRecorder {
    QStringList Lines;
    TDM::TLogCallback Callback()
    {
        return [this](const QString &line) { Lines << line; };
    }
};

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
