/*
 * Builds data modules for tests and reads query results back as text; CreateDM runs both creation
 * phases, TConnectedDM prepares its folder before creating one, and ReadRows walks an open query
 * from its first row.
 */
#include "tests/data/DMFixture.h"


std::unique_ptr<TDM> CreateDM(const TExeFolder &folder, TLogRecorder &log)
{
    auto dm = std::make_unique<TDM>(folder.Path(), log.Callback());
    dm->DataModuleCreate();
    return dm;
}

TConnectedDM::TConnectedDM(const QStringList &params)
{
    // The library link and connection file must exist before CreateDM, because creation reads that
    // file.
    Folder.LinkClientLibrary();
    Folder.WriteConnectionFile(params);
    DM = CreateDM(Folder, Log);
}

std::vector<QStringList> ReadRows(TSqlQuery &query, const QStringList &fieldNames)
{
    std::vector<QStringList> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        QStringList row;
        for (const QString &name : fieldNames) {
            const TField &field = query.FieldByName(name);
            if (field.IsNull()) {
                // A null is marked apart so it never compares equal to an empty text.
                row << QStringLiteral("<null>");
            } else if (field.DataType() == TFieldType::DateTime) {
                const TWallClock value = field.AsDateTime();
                // A date-time becomes ISO date, space, ISO time, e.g. "2024-06-01 12:00:00".
                row << value.Date.toString(Qt::ISODate) + QLatin1Char(' ') + value.Time.toString(Qt::ISODate);
            } else {
                row << field.AsString();
            }
        }
        rows.push_back(row);
    }
    return rows;
}
