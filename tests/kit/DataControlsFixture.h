#pragma once
// A real query over a scratch copy of the users table, bound through a data source, for the
// data-aware controls. Five users in account order:
//   1 "Иван"  written 2024-03-05 14:07:09, read flag 1
//   2 "anna"  written 2024-03-04 00:00:00 (midnight), read flag 0
//   3 NULL    nothing written, read flag NULL
//   4 "bob"   written 2024-02-01 09:30:00, read flag 1
//   5 "zoe"   written 2024-01-15 23:59:59, read flag 0
#include "data/sql/SqlConnection.h"
#include "data/sql/SqlQuery.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>
#include <memory>

class DataControlsFixture : public ::testing::Test {
protected:
    DataControlsFixture();
    ~DataControlsFixture() override;

    // The statement over the users table, in account order.
    static QStringList UserListSQL();

    TScratchDatabase Db;
    TSqlConnection Connection;
    std::unique_ptr<TSqlQuery> Query;
    TDataSource Source;
};
