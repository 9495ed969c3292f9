#pragma once
// A connection of the layer pointed at a scratch database, with every event written to one
// list so that a test can check what fired and in which order.
#include "data/sql/SqlConnection.h"
#include "data/sql/SqlQuery.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestServer.h"

#include <QStringList>
#include <memory>

struct TSqlEvents {
    QStringList Lines;
    int BusyDepth = 0;
    int BusyCalls = 0;

    // The events of `connection` (and of `query` when given) as "conn: ", "query: ", "lost".
    void Watch(TSqlConnection &connection)
    {
        connection.OnError = [this](const EDatabaseError &e) { Lines << QStringLiteral("conn: ") + e.Message(); };
        connection.OnLost = [this] { Lines << QStringLiteral("lost"); };
        connection.OnBusyBegin = [this] { ++BusyDepth; ++BusyCalls; };
        connection.OnBusyEnd = [this] { --BusyDepth; };
    }
    void Watch(TSqlQuery &query)
    {
        query.OnError = [this](const EDatabaseError &e) { Lines << QStringLiteral("query: ") + e.Message(); };
    }
    qsizetype Count(const QString &prefix) const
    {
        qsizetype n = 0;
        for (const QString &line : Lines)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

inline void PointAt(TSqlConnection &connection, const TScratchDatabase &db,
                    const QString &characterSet = QStringLiteral("utf8mb4"))
{
    connection.Params() = db.ConnectionParams(characterSet);
    connection.VendorLib = SystemClientLibrary();
    connection.Reconnect.DelayMs = 50;
}

// Runs a statement of the test's own through the layer (so through its escaping and sets).
inline void Exec(TSqlConnection &connection, const QString &sql)
{
    TSqlQuery query(connection, QString());
    query.SetSQL({sql});
    query.ExecSQL();
}
