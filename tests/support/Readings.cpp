#include "tests/support/Readings.h"

#include "data/UnitDM.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

bool WaitForReadings(TDM &dm, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (dm.UserListFetching() || dm.AnnouncementsFetching() || dm.RecipientCountFetching()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    // A tick's error box is opened by a call queued after the arrival.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return true;
}
