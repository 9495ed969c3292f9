// The wait cursor the window gives its data module's connection.
#include "console/BusyCursor.h"
#include "tests/data/DMFixture.h"
#include "tests/support/Readings.h"

#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// While the layer waits for the server the wait cursor shows, and it is gone again afterwards,
// also after an error.
TEST(DMBusyCursor, ShownDuringDatabaseWorkAndRestoredAfter)
{
    ASSERT_NE(qobject_cast<QGuiApplication *>(QCoreApplication::instance()), nullptr);
    TScratchDatabase db;
    TConnectedDM connected(db.ConnectionParams());
    TDM &dm = *connected.DM;
    InstallBusyCursor(dm.FDConnection);
    std::vector<bool> waitShown;
    auto begin = dm.FDConnection.OnBusyBegin;
    dm.FDConnection.OnBusyBegin = [&] {
        begin();
        const QCursor *cursor = QGuiApplication::overrideCursor();
        waitShown.push_back(cursor && cursor->shape() == Qt::WaitCursor);
    };
    ASSERT_TRUE(dm.ConnectDB());
    ASSERT_TRUE(WaitForReadings(dm));
    dm.FDQueryMarkAsRead.SetSQL({u"UPDATE no_such_table SET x = 1"_s});
    EXPECT_THROW(dm.FDQueryMarkAsRead.ExecSQL(), EMySQLNativeException);

    ASSERT_FALSE(waitShown.empty());
    EXPECT_EQ(std::count(waitShown.begin(), waitShown.end(), false), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
