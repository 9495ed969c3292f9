// The event log: a time-stamped line per entry, appended, complete on disk after each call.
#include "tests/console/ConsoleFixture.h"
#include "tests/support/LogStamp.h"

#include <QCoreApplication>

using EventLogTest = ConsoleFixture;

TEST_F(EventLogTest, EntriesAreAppendedInCallOrderWithCrLf)
{
    TFormMain &form = Start();
    const QByteArray before = LogBytes();

    form.EventLog().Log(QStringLiteral("первый"));
    form.EventLog().Log(QStringLiteral("второй"));

    const QByteArray after = LogBytes();
    ASSERT_TRUE(after.startsWith(before));
    const QStringList added = QString::fromUtf8(after.mid(before.size())).split(QStringLiteral("\r\n"));
    ASSERT_EQ(added.size(), 3);   // two lines and what follows the last break
    EXPECT_TRUE(LogEntry(added[0]).has_value());
    EXPECT_TRUE(added[0].endsWith(QStringLiteral(" первый")));
    EXPECT_TRUE(added[1].endsWith(QStringLiteral(" второй")));
    EXPECT_TRUE(added[2].isEmpty());
}

TEST_F(EventLogTest, MessageWithItsOwnLineBreakSpansTwoLinesStampedOnce)
{
    TFormMain &form = Start();
    const qsizetype before = LogBytes().size();

    form.EventLog().Log(QStringLiteral("FDConnectionError: first\nsecond"));

    const QByteArray added = LogBytes().mid(before);
    const QString text = QString::fromUtf8(added);
    EXPECT_EQ(LogEntry(text), QStringLiteral("FDConnectionError: first\nsecond\r\n"));
}

// The log is a diagnostic: a write that fails is shown once, the caller goes on, and only a
// write that succeeds again arms the box for the next failure.
TEST_F(EventLogTest, UnwritableLogIsShownOnceAndTheCallerGoesOn)
{
    TFormMain &form = Start();
    Boxes.clear();
    const QString home = form.Paths().HomePath;
    form.Paths().HomePath = Home.Path() + QStringLiteral("/no/such/folder/");

    EXPECT_NO_THROW(form.EventLog().Log(QStringLiteral("x")));
    EXPECT_NO_THROW(form.EventLog().Log(QStringLiteral("y")));
    // The box opens once the caller has returned to the event loop.
    EXPECT_TRUE(Boxes.empty());
    QCoreApplication::processEvents();

    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Не удалось записать журнал событий %1no/such/folder/Zeltaro.log: File not found. "
                                            "Программа продолжает работу без журнала.")
                                 .arg(Home.Path() + u'/'));

    form.Paths().HomePath = home;
    form.EventLog().Log(QStringLiteral("z"));
    EXPECT_TRUE(LogLines().constLast().endsWith(QStringLiteral(" z")));
    EXPECT_EQ(Boxes.size(), 1u);
    form.Paths().HomePath = Home.Path() + QStringLiteral("/no/such/folder/");
    form.EventLog().Log(QStringLiteral("again"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Boxes.size(), 2u);
}
