#pragma once
// The data module: the console's only door to the support database. It owns the connection,
// the fixed statements and their data sources, and reports every database error to the log.
#include "data/sql/SqlConnection.h"
#include "data/sql/SqlQuery.h"
#include "platform/Version.h"

#include <QString>
#include <functional>

// File name of the client library beside the executable (set by the build: libmariadb.so.3
// on Linux).
extern const QString ClientLibraryFileName;
// File name of the connection-parameter file beside the executable.
extern const QString ConnectionFileName;      // "ZeltaroDB.ini"

class TDM {
public:
    using TLogCallback = std::function<void(const QString &)>;

    // First phase: the components, as a stored description would build them (connection with
    // its built-in parameter list, queries with their statement lines and field definitions,
    // data sources). Nothing here can fail.
    TDM(const QString &exePath, TLogCallback log);
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // Second phase: fixes VendorLib and FFileNameDBINI and loads the parameter file. An error
    // (a missing file) is raised to the creator; the module stays usable with the built-in list.
    void DataModuleCreate();
    // Opens the connection, then (whatever that did) the user list and the announcement list.
    // Returns true or raises.
    bool ConnectDB();
    // The executable's version; needs no instance.
    static TAppVersion GetVersion();

    void SetLog(TLogCallback log) { FLog = std::move(log); }

    QString VendorLib;
    QString FFileNameDBINI;

    TSqlConnection FDConnection;
    TSqlQuery FDQueryUserList;
    TSqlQuery FDQueryNotify;
    TSqlQuery FDQueryMessageList;
    TSqlQuery FDQuerySend;
    TSqlQuery FDQueryNotifyPost;
    TSqlQuery FDQueryMarkAsRead;
    TDataSource DSUserList;
    TDataSource DSNotify;

private:
    void Log(const QString &message) const;
    void BeforeConnect();
    void AfterConnect(TSqlConnection &connection);
    void WireQueryError(TSqlQuery &query, const QString &prefix);
    QString FExePath;
    TLogCallback FLog;
};
