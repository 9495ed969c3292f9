// Where the unread users are, surveyed by the data side with the rows: on the window's list
// and on a reader's thread alike. The console's alert turns on it (an unread user at or above
// the selected one), so an off-by-one here shows as an alert missed or raised for nobody.
#include "data/ListReader.h"
#include "data/UnreadUsers.h"
#include "tests/data/DMFixture.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Four users in list order; a flag of 0 or NULL is unread by that administrator.
//            admin01  admin02  admin03
//   row 0       1        1        1
//   row 1       1        0        1
//   row 2       1        1        1
//   row 3       1        1      NULL
const QString FlagRows = u"SELECT 1 AS admin01_read, 1 AS admin02_read, 1 AS admin03_read "
                         "UNION ALL SELECT 1, 0, 1 UNION ALL SELECT 1, 1, 1 UNION ALL SELECT 1, 1, NULL"_s;
const QStringList FlagColumns = {u"admin01_read"_s, u"admin02_read"_s, u"admin03_read"_s};

const struct {
    const char *Name;
    QString Column;
    int Row;
    bool Expected;
} Cases[] = {
    {"nobody unread under 01", u"admin01_read"_s, 3, false},
    {"above the unread user", u"admin02_read"_s, 0, false},
    {"on the unread user", u"admin02_read"_s, 1, true},
    {"below the unread user", u"admin02_read"_s, 3, true},
    {"a NULL flag on the last row, selection just above", u"admin03_read"_s, 2, false},
    {"a NULL flag on the last row, selected", u"admin03_read"_s, 3, true},
    {"a column not surveyed", u"admin04_read"_s, 3, false},
    {"no row selected (an empty list)", u"admin02_read"_s, -1, false},
};

class UnreadUsersTest : public ::testing::Test {
protected:
    UnreadUsersTest() : Connected(Db.ConnectionParams()) {}
    TScratchDatabase Db;
    TConnectedDM Connected;
};

TEST_F(UnreadUsersTest, SurveyOfAnOpenListFindsTheFirstUnreadUserOfEachColumn)
{
    TDM &dm = *Connected.DM;
    TSqlQuery list(dm.FDConnection, u"FDQuerySurveyed"_s);
    list.SetSQL({FlagRows});
    list.Open();
    list.SetRecNo(3);
    const TUnreadUsers unread = TUnreadUsers::Survey(list, FlagColumns);
    EXPECT_EQ(list.RecNo(), 3) << "the survey leaves the current row where it was";
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(unread.AtOrAbove(c.Column, c.Row), c.Expected);
    }

    list.Close();
    EXPECT_FALSE(TUnreadUsers::Survey(list, FlagColumns).AtOrAbove(u"admin02_read"_s, 3)) << "a closed list";
}

// The reading of a reader given the flag columns carries the same survey, made on its thread.
TEST_F(UnreadUsersTest, AReadingCarriesTheSurveyOfItsRows)
{
    TDM &dm = *Connected.DM;
    TListReader reader(TListReader::TRule::RefuseWhileReading,
                       TListReader::TParts{u"FDQuerySurveyed"_s, nullptr,
                                           [&dm] {
                                               return TListFetcher::TSettings{dm.FDConnection.Params(), dm.VendorLib,
                                                                              dm.FDConnection.Reconnect, {10, 0, 0}};
                                           },
                                           nullptr, nullptr, FlagColumns});
    std::optional<TListReading> arrived;
    QObject::connect(&reader, &TListReader::Arrived, [&](const TListReading &reading) { arrived = reading; });
    ASSERT_TRUE(reader.Read({FlagRows}));
    ASSERT_TRUE(WaitUntil([&] { return arrived.has_value(); }));
    ASSERT_FALSE(arrived->Outcome->Error);
    for (const auto &c : Cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(arrived->Outcome->Unread.AtOrAbove(c.Column, c.Row), c.Expected);
    }
}

} // namespace
