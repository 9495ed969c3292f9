// The event log: one line per entry, opened and closed each time so the file is complete on
// disk after every call.
#include "console/ConsoleTexts.h"
#include "console/UnitFormMain.h"
#include "platform/LocaleFormats.h"
#include "platform/TextFile.h"

#include <QDateTime>

void TFormMain::Log(const QString &ErrorMsg)
{
    AppendTextFileLine(HomePath + ConsoleTexts::LogFileName,
                       FormatLogTimeStamp(QDateTime::currentDateTime()) + QLatin1Char(' ') + ErrorMsg);
}
