/*
 * Polls a condition while QTest::qWait runs the event loop between looks, with pauses of 10, 20,
 * 40, then 50 ms.
 */
#include "tests/support/WaitUntil.h"

#include <QDeadlineTimer>
#include <QTest>
#include <algorithm>

bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (int pause = 10; !done(); pause = std::min(2 * pause, 50)) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(int(std::min<qint64>(pause, std::max<qint64>(deadline.remainingTime(), 1))));
    }
    return true;
}
