// The event log: one line per entry, opened and closed each time so the file is complete on
// disk after every call. A write that fails is shown once and the caller goes on.
#include "console/EventLog.h"

#include "console/ConsoleTexts.h"
#include "platform/Exception.h"
#include "platform/Guard.h"
#include "platform/LocaleFormats.h"
#include "platform/TextFile.h"

#include <QDateTime>

void TEventLog::Log(const QString &ErrorMsg)
{
    WriteLog(ErrorMsg, false);
}

void TEventLog::LogNow(const QString &ErrorMsg)
{
    WriteLog(ErrorMsg, true);
}

void TEventLog::WriteLog(const QString &message, bool boxAtOnce)
{
    const QString fileName = FPaths.HomePath + ConsoleTexts::LogFileName;
    try {
        AppendTextFileLine(fileName, FormatLogTimeStamp(QDateTime::currentDateTime()) + QLatin1Char(' ') + message);
        FLogFailureShown = false;
    } catch (const EInOutError &error) {
        // The log is a diagnostic: a full disk or a read-only home must not stop start-up, a
        // refresh or an alert. The administrator is told once, not at every entry.
        if (FLogFailureShown)
            return;
        FLogFailureShown = true;
        const QString text = ConsoleTexts::LogWriteFailed.arg(fileName, error.Message());
        // Entries are written inside timer ticks too: their box opens as a tick's does, once
        // the caller has returned and no other box is open. The program's end has no loop left
        // to wait for, so its box opens at once.
        if (boxAtOnce)
            ShowError(text);
        else
            ReportTickError(&FLogFailureShown, text);
    }
}
