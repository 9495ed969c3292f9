#include "console/Waiting.h"

#include "console/AdminNumber.h"
#include "console/ConsoleTexts.h"
#include "data/UnitDM.h"

#include <QLabel>
#include <algorithm>

QString WaitingText(qint64 seconds)
{
    const qint64 minutes = std::max<qint64>(seconds, 0) / 60;
    if (minutes < 60)
        return ConsoleTexts::WaitingMinutes.arg(minutes);
    return ConsoleTexts::WaitingHours.arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

TWaiting::TWaiting(QLabel *label, const TDataAccess &data, std::function<QString()> adminNumber)
    : FLabel(label), FData(data), FAdminNumber(std::move(adminNumber))
{
}

std::optional<qint64> TWaiting::WaitOfCurrentUser(TSqlQuery &list, const QString &flagColumn, const QDateTime &now) const
{
    if (list.FieldByName(flagColumn).AsInteger() != 0)
        return std::nullopt;
    const TWallClock written = list.FieldByName(DMColumns::UserLastWrite).AsDateTime();
    if (!written.Date.isValid())
        return std::nullopt;
    return QDateTime(written.Date, written.Time).secsTo(now);
}

QString TWaiting::WaitingOfCurrentUser() const
{
    TDM *dm = FData.Module();
    const std::optional<QString> column = ReadFlagColumn(FAdminNumber());
    if (dm == nullptr || !column || !dm->FDQueryUserList.Active() || dm->FDQueryUserList.IsEmpty())
        return QString();
    const std::optional<qint64> wait = WaitOfCurrentUser(dm->FDQueryUserList, *column, Now());
    return wait ? WaitingText(*wait) : QString();
}

void TWaiting::ShowWaiting()
{
    TDM *dm = FData.Module();
    const std::optional<QString> column = ReadFlagColumn(FAdminNumber());
    int waiting = 0;
    std::optional<qint64> longest;
    QString whoLongest;
    if (dm != nullptr && column && dm->FDQueryUserList.Active()) {
        TSqlQuery &list = dm->FDQueryUserList;
        const QDateTime now = Now();
        const TField &flag = list.FieldByName(*column);
        for (int row = 0; row < list.RecordCount(); ++row) {
            const TSqlQuery::TActiveRecordScope current(list, row);
            if (flag.AsInteger() != 0)
                continue;
            ++waiting;
            const std::optional<qint64> wait = WaitOfCurrentUser(list, *column, now);
            if (wait && (!longest || *wait > *longest)) {
                longest = wait;
                whoLongest = list.FieldByName(DMColumns::UserLogin).AsString();
                if (whoLongest.isEmpty())
                    whoLongest = list.FieldByName(DMColumns::UserAccount).AsString();
            }
        }
    }
    if (waiting == 0) {
        FLabel->hide();
        return;
    }
    QString line = ConsoleTexts::WaitingCount.arg(waiting);
    if (longest)
        line += ConsoleTexts::WaitingLongest.arg(whoLongest, WaitingText(*longest));
    FLabel->setText(line);
    FLabel->show();
}
