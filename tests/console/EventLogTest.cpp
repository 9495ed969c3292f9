// The event log: a time-stamped line per entry, appended, complete on disk after each call.
#include "tests/console/ConsoleFixture.h"

#include <QRegularExpression>

namespace {
const QRegularExpression Stamp(QStringLiteral(R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3} )"));
}

using EventLogTest = ConsoleFixture;

TEST_F(EventLogTest, EntriesAreAppendedInCallOrderWithCrLf)
{
    TFormMain &form = Start();
    const QByteArray before = LogBytes();

    form.Log(QStringLiteral("первый"));
    form.Log(QStringLiteral("второй"));

    const QByteArray after = LogBytes();
    ASSERT_TRUE(after.startsWith(before));
    const QStringList added = QString::fromUtf8(after.mid(before.size())).split(QStringLiteral("\r\n"));
    ASSERT_EQ(added.size(), 3);   // two lines and what follows the last break
    EXPECT_TRUE(Stamp.match(added[0]).hasMatch());
    EXPECT_TRUE(added[0].endsWith(QStringLiteral(" первый")));
    EXPECT_TRUE(added[1].endsWith(QStringLiteral(" второй")));
    EXPECT_TRUE(added[2].isEmpty());
}

TEST_F(EventLogTest, MessageWithItsOwnLineBreakSpansTwoLinesStampedOnce)
{
    TFormMain &form = Start();
    const qsizetype before = LogBytes().size();

    form.Log(QStringLiteral("FDConnectionError: first\nsecond"));

    const QByteArray added = LogBytes().mid(before);
    const QString text = QString::fromUtf8(added);
    const QRegularExpression whole(QStringLiteral(
        R"(^\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3} FDConnectionError: first\nsecond\r\n$)"));
    EXPECT_TRUE(whole.match(text).hasMatch()) << added.toStdString();
}

TEST_F(EventLogTest, UnwritableLogRaisesToTheCaller)
{
    TFormMain &form = Start();
    form.HomePath = Home.Path() + QStringLiteral("/no/such/folder/");

    EXPECT_THROW(form.Log(QStringLiteral("x")), EInOutError);
}
