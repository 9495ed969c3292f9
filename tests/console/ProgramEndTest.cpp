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

TEST(ProgramEndTest, SignalWhileStartUpWaitsInItsErrorBoxStillLogsTheEnd)
{
    // A copy of the program in a folder of its own, with the client library and no
    // ZeltaroDB.ini: start-up stops in the box that reports the missing file.
    TExeFolder exeDir;
    const QString exe = exeDir.Path() + QStringLiteral("Zeltaro");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELTARO_EXECUTABLE), exe));
    exeDir.LinkClientLibrary();
    TTempHome home;
    const QString log = home.DataHome() + QStringLiteral("/Zeltaro/Zeltaro.log");

    QProcess program;
    program.setProgram(exe);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start();
    ASSERT_TRUE(program.waitForStarted());

    // "Запуск" comes just before the box; the signal is taken in the box's own loop.
    QElapsedTimer clock;
    clock.start();
    while (LogLinesOf(log).isEmpty() && clock.elapsed() < 30000)
        program.waitForFinished(50);
    ASSERT_EQ(program.state(), QProcess::Running) << "the program ended by itself";
    ASSERT_FALSE(LogLinesOf(log).isEmpty());
    ::kill(pid_t(program.processId()), SIGTERM);

    const bool ended = program.waitForFinished(30000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QStringList lines = LogLinesOf(log);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.constFirst().endsWith(QStringLiteral(" Запуск"))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.constLast().endsWith(QStringLiteral(" Завершение"))) << lines.join(u'\n').toStdString();
}

// SIGTERM while the user list's reading waits on the server (its table locked by another
// session): the program does not wait for the server, ends in order with "Завершение" last, and
// leaves no session of its own behind.
TEST(ProgramEndTest, SignalWhileTheListIsReadEndsAtOnceAndInOrder)
{
    TScratchDatabase db;
    db.Admin().Exec(QStringLiteral("INSERT INTO zeltaro_users (account_id, login) VALUES (1, 'anna')"));
    TExeFolder exeDir;
    const QString exe = exeDir.Path() + QStringLiteral("Zeltaro");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZELTARO_EXECUTABLE), exe));
    exeDir.LinkClientLibrary();
    exeDir.WriteConnectionFile(db.ConnectionParams());
    TTempHome home;
    const QString log = home.DataHome() + QStringLiteral("/Zeltaro/Zeltaro.log");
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

    QProcess program;
    program.setProgram(exe);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start();
    ASSERT_TRUE(program.waitForStarted());
    QElapsedTimer clock;
    clock.start();
    while (!waiting() && clock.elapsed() < 30000 && program.state() == QProcess::Running)
        program.waitForFinished(50);
    ASSERT_TRUE(waiting()) << "the list's reading never waited on the server";
    ASSERT_EQ(program.state(), QProcess::Running);

    ::kill(pid_t(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(30000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    for (clock.restart(); sessions() != "0" && clock.elapsed() < 10000;)
        QThread::msleep(50);
    EXPECT_EQ(sessions(), "0") << "a session of the program outlived it";
    locker.Exec(QStringLiteral("UNLOCK TABLES"));
    const QStringList lines = LogLinesOf(log);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.constFirst().endsWith(QStringLiteral(" Запуск"))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.constLast().endsWith(QStringLiteral(" Завершение"))) << lines.join(u'\n').toStdString();
}
