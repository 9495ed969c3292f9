/*
 * Seeds five users into a scratch database, points the connection at it, and builds a user-list
 * query bound to Source for the data-control tests. The query is not opened here.
 */
#include "tests/kit/DataControlsFixture.h"

DataControlsFixture::DataControlsFixture()
{
    Db.Admin().Exec(QStringLiteral(
        "INSERT INTO zeltaro_users (account_id, login, date_last_write, date_last_read, admin01_read) VALUES "
        "(1, 'Иван', '2024-03-05 14:07:09', NULL, 1),"
        "(2, 'anna', '2024-03-04 00:00:00', '2024-03-04 10:00:00', 0),"
        "(3, NULL, NULL, NULL, NULL),"
        "(4, 'bob', '2024-02-01 09:30:00', NULL, 1),"
        "(5, 'zoe', '2024-01-15 23:59:59', NULL, 0)"));
    // The connection takes the scratch database's parameters before any query is built on it.
    Connection.Params() = Db.ConnectionParams();
    Connection.VendorLib = SystemClientLibrary();
    Query = std::make_unique<TSqlQuery>(Connection, QStringLiteral("FDQueryUserList"));
    Query->SetSQL(UserListSQL());
    Source.SetDataSet(Query.get());
}

DataControlsFixture::~DataControlsFixture()
{
    // Detaches the query before the members are destroyed.
    Source.SetDataSet(nullptr);
}

QStringList DataControlsFixture::UserListSQL()
{
    return {QStringLiteral("SELECT account_id, login, date_last_write, date_last_read, admin01_read"),
            QStringLiteral("FROM zeltaro_users"), QStringLiteral("ORDER BY account_id")};
}
