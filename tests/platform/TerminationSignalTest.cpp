// A session ending the program with a signal must reach the event loop, so the normal end
// (and its log line) still happens.
#include "platform/TerminationSignal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <csignal>
#include <gtest/gtest.h>

namespace {
int RunLoopUntil(const int &count, int expected)
{
    QElapsedTimer clock;
    clock.start();
    while (count < expected && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return count;
}
} // namespace

TEST(TerminationSignal, EachSignalRunsTheCallbackInTheEventLoopNotInTheHandler)
{
    int calls = 0;
    InstallTerminationHandler([&] { ++calls; });
    // The watch on the signal pipe belongs to the application and ends with it.
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QSocketNotifier *>().size(), 1);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const int before = calls;
        ASSERT_EQ(std::raise(signal), 0);
        // The handler only queues the request: nothing has run yet when raise() returns.
        EXPECT_EQ(calls, before) << "signal " << signal;
        EXPECT_EQ(RunLoopUntil(calls, before + 1), before + 1) << "signal " << signal;
    }

    int replaced = 0;
    InstallTerminationHandler([&] { ++replaced; });
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(RunLoopUntil(replaced, 1), 1);
    EXPECT_EQ(calls, 3);
}
