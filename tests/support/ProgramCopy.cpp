/*
 * Sets up a runnable copy of the program and checks how it ended. The members Home, Db and Exe are
 * built first in declaration order; the constructor then adds two users to the scratch database,
 * writes the connection file, links the client library and copies the executable into the folder.
 * LogFile is placed under the home's data folder. Logged and ExpectOrderlyEnd read that log, and
 * Kill and ExpectOrderlyEnd act on Program.
 */
#include "tests/support/ProgramCopy.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// How long ExpectOrderlyEnd waits for the program to exit.
constexpr int EndWaitMs = 30000;

} // namespace

TProgramCopy::TProgramCopy(const QString &executable, const QString &loginPrefix)
{
    // User 501 wrote now and read a day ago; 502 wrote an hour ago and read now.
    Db.Admin().Exec(QStringLiteral(
        "INSERT INTO zeltaro_users (account_id, login, date_last_write, date_last_read, admin01_read, admin02_read, admin03_read) VALUES "
        "(501, '%1_first', NOW(), NOW() - INTERVAL 1 DAY, 1, 1, 1), "
        "(502, '%1_second', NOW() - INTERVAL 1 HOUR, NOW(), 1, 1, 1)").arg(loginPrefix));
    Exe.WriteConnectionFile(Db.ConnectionParams());
    Exe.LinkClientLibrary();
    ExeFile = Exe.Path() + QStringLiteral("Zeltaro");
    // QFile::copy fails when the target already exists.
    if (!QFile::copy(executable, ExeFile))
        throw std::runtime_error("cannot copy the program");
    LogFile = Home.DataHome() + QStringLiteral("/Zeltaro/Zeltaro.log");
}

void TProgramCopy::Kill()
{
    if (Program.state() != QProcess::NotRunning) {
        Program.kill();
        Program.waitForFinished();
    }
}

QString TProgramCopy::LogLines() const
{
    return LogLinesOf(LogFile).join(u'\n');
}

bool TProgramCopy::Logged(const QString &line) const
{
    for (const QString &logged : LogLinesOf(LogFile))
        if (logged.endsWith(QLatin1Char(' ') + line))
            return true;
    return false;
}

void TProgramCopy::ExpectOrderlyEnd()
{
    if (Program.state() != QProcess::NotRunning) {
        // An ASSERT in a void method returns only from this method, not from the test.
        ASSERT_TRUE(Program.waitForFinished(EndWaitMs)) << "the program did not end";
    }
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0);
    const QStringList lines = LogLinesOf(LogFile);
    ASSERT_FALSE(lines.isEmpty());
    // The log's last line must be the end entry.
    EXPECT_TRUE(lines.constLast().endsWith(QStringLiteral(" Завершение"))) << lines.join(u'\n').toStdString();
}
