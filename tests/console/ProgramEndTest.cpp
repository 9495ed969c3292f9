// The program itself, run as a session runs it and ended the way a session ends a program: the
// end must reach the log even when it comes while start-up waits in an error box.
#include "tests/support/ExeFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// A copy of the program in a folder of its own, with the client library beside it, and a home
// of its own for its log.
struct TProgramCopy {
    TProgramCopy()
    {
        EXPECT_TRUE(QFile::copy(QStringLiteral(ZELTARO_EXECUTABLE), Exe));
        Dir.LinkClientLibrary();
    }
    void Start()
    {
        Process.setProgram(Exe);
        Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        Process.start();
        ASSERT_TRUE(Process.waitForStarted());
    }
    // SIGTERM, as a session ends it: the program must end by itself, normally.
    void EndBySignal()
    {
        ::kill(pid_t(Process.processId()), SIGTERM);
        const bool ended = Process.waitForFinished(30000);
        if (!ended)
            Process.kill();
        ASSERT_TRUE(ended) << "the program did not end";
        EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Process.exitCode(), 0);
    }
    // Its log runs from "Запуск" to "Завершение".
    void ExpectWholeLog() const
    {
        const QStringList lines = LogLinesOf(Log);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.constFirst().endsWith(QStringLiteral(" Запуск"))) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines.constLast().endsWith(QStringLiteral(" Завершение"))) << lines.join(u'\n').toStdString();
    }
    TExeFolder Dir;
    QString Exe = Dir.Path() + QStringLiteral("Zeltaro");
    TTempHome Home;
    QString Log = Home.DataHome() + QStringLiteral("/Zeltaro/Zeltaro.log");
    QProcess Process;
};

} // namespace

TEST(ProgramEndTest, SignalWhileStartUpWaitsInItsErrorBoxStillLogsTheEnd)
{
    // No ZeltaroDB.ini: start-up stops in the box that reports the missing file.
    TProgramCopy copy;
    ASSERT_NO_FATAL_FAILURE(copy.Start());
    QProcess &program = copy.Process;
    const QString &log = copy.Log;

    // "Запуск" comes just before the box; the signal is taken in the box's own loop.
    QElapsedTimer clock;
    clock.start();
    while (LogLinesOf(log).isEmpty() && clock.elapsed() < 30000)
        program.waitForFinished(50);
    ASSERT_EQ(program.state(), QProcess::Running) << "the program ended by itself";
    ASSERT_FALSE(LogLinesOf(log).isEmpty());
    ASSERT_NO_FATAL_FAILURE(copy.EndBySignal());
    copy.ExpectWholeLog();
}

// SIGTERM while the user list's reading waits on the server (its table locked by another
// session): the program does not wait for the server, ends in order with "Завершение" last, and
// leaves no session of its own behind.
TEST(ProgramEndTest, SignalWhileTheListIsReadEndsAtOnceAndInOrder)
{
    TScratchDatabase db;
    db.Admin().Exec(QStringLiteral("INSERT INTO zeltaro_users (account_id, login) VALUES (1, 'anna')"));
    TProgramCopy copy;
    copy.Dir.WriteConnectionFile(db.ConnectionParams());
    QProcess &program = copy.Process;
    TAdminConnection locker(db.Address(), db.Name());
    locker.Exec(QStringLiteral("LOCK TABLES zeltaro_users WRITE"));
    const auto waiting = [&] {
        return db.Admin().Scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '%1'"
                                                " AND ID <> CONNECTION_ID() AND INFO LIKE 'SELECT%zeltaro_users%'").arg(db.Name())) == "1";
    };
    const auto sessions = [&] {
        return db.Admin().Scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '%1'"
                                                " AND ID NOT IN (%2, %3)").arg(db.Name()).arg(db.Admin().ThreadId()).arg(locker.ThreadId()));
    };

    ASSERT_NO_FATAL_FAILURE(copy.Start());
    QElapsedTimer clock;
    clock.start();
    while (!waiting() && clock.elapsed() < 30000 && program.state() == QProcess::Running)
        program.waitForFinished(50);
    ASSERT_TRUE(waiting()) << "the list's reading never waited on the server";
    ASSERT_EQ(program.state(), QProcess::Running);

    ASSERT_NO_FATAL_FAILURE(copy.EndBySignal());
    for (clock.restart(); sessions() != "0" && clock.elapsed() < 10000;)
        QThread::msleep(50);
    EXPECT_EQ(sessions(), "0") << "a session of the program outlived it";
    locker.Exec(QStringLiteral("UNLOCK TABLES"));
    copy.ExpectWholeLog();
}

// SIGTERM while the server has stopped answering (its process stopped) and the user list's
// reading waits on it: the end stops that reading on a link of its own that waits a few seconds
// at most, and the program ends within a bound, in order, with "Завершение" last. The window's
// own idle link has no read time-out in the file, as in the example file.
TEST(ProgramEndTest, SignalWhileTheServerIsSilentEndsWithinABound)
{
    TPrivateServer server(QStringLiteral("end-silent"));
    TScratchDatabase db(server.Address());
    db.Admin().Exec(QStringLiteral("INSERT INTO zeltaro_users (account_id, login) VALUES (1, 'anna')"));
    TProgramCopy copy;
    copy.Dir.WriteConnectionFile(db.ConnectionParams());
    QProcess &program = copy.Process;
    TAdminConnection locker(db.Address(), db.Name());
    locker.Exec(QStringLiteral("LOCK TABLES zeltaro_users WRITE"));
    const auto waiting = [&] {
        return db.Admin().Scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '%1'"
                                                " AND ID <> CONNECTION_ID() AND INFO LIKE 'SELECT%zeltaro_users%'").arg(db.Name())) == "1";
    };
    ASSERT_NO_FATAL_FAILURE(copy.Start());
    QElapsedTimer clock;
    clock.start();
    while (!waiting() && clock.elapsed() < 30000 && program.state() == QProcess::Running)
        program.waitForFinished(50);
    ASSERT_TRUE(waiting()) << "the list's reading never waited on the server";

    // Released after the test's own wait for the end (EndBySignal's 30 s) in any case.
    server.Freeze(std::chrono::seconds(40));
    clock.restart();
    ASSERT_NO_FATAL_FAILURE(copy.EndBySignal());
    const qint64 ending = clock.elapsed();
    server.Thaw();
    locker.Exec(QStringLiteral("UNLOCK TABLES"));
    // The end's link waits 3 s for the server's greeting, the readers a few seconds at most.
    EXPECT_LE(ending, 10000);
    copy.ExpectWholeLog();
}
