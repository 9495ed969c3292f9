// The event log: a time-stamped line per entry, appended, complete on disk after each call.
#include "tests/console/ConsoleFixture.h"
#include "tests/support/LogStamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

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

// A log that is no file: a FIFO (which no one reads: start-up waited there before any window,
// for good), or a link to a device (which took every entry and kept none, without a word).
// Each is refused, the box says so once, and start-up goes on without its log.
TEST_F(EventLogTest, ALogThatIsNoFileIsShownOnceAndStartUpGoesOn)
{
    for (const bool isFifo : {true, false}) {
        SCOPED_TRACE(isFifo ? "fifo" : "link to /dev/zero");
        Stop();
        QDir(HomeFolder()).removeRecursively();
        QDir().mkpath(HomeFolder());
        std::unique_ptr<TFifo> fifo;
        if (isFifo)
            fifo = std::make_unique<TFifo>(LogFile());
        else
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), LogFile()));
        Boxes.clear();

        TFormMain &form = Start();
        form.EventLog().Log(QStringLiteral("again"));
        QCoreApplication::processEvents();

        // Start-up went on to the settings and the data module (whose connection file is missing).
        EXPECT_EQ(Parts(form).EditName->text(), QStringLiteral("Администратор"));
        EXPECT_NE(DM, nullptr);
        Stop();
        if (fifo) {
            EXPECT_FALSE(fifo->Waited()) << "the log waited on the FIFO";
        } else {
            EXPECT_EQ(QFileInfo(LogFile()).symLinkTarget(), QStringLiteral("/dev/zero"));
        }
        // One box for the log, whatever else start-up and the end wrote to it.
        QStringList logBoxes;
        for (const TRecordedBox &box : Boxes)
            if (box.Text.contains(QStringLiteral("журнал")))
                logBoxes << box.Text;
        EXPECT_EQ(logBoxes, QStringList{QStringLiteral("Не удалось записать журнал событий %1: Not a plain file. "
                                                       "Программа продолжает работу без журнала.")
                                            .arg(LogFile())});
    }
}
