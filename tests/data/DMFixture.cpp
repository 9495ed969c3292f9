#include "tests/data/DMFixture.h"

#include <QFile>
#include <stdexcept>

TExeFolder::TExeFolder()
{
    if (!FDir.isValid())
        throw std::runtime_error("cannot create a temporary executable folder");
}

void TExeFolder::WriteConnectionFile(const QStringList &lines) const
{
    WriteLinesFile(Path() + ConnectionFileName, lines);
}

void TExeFolder::LinkClientLibrary() const
{
    if (!QFile::link(SystemClientLibrary(), Path() + ClientLibraryFileName))
        throw std::runtime_error("cannot link the client library into the executable folder");
}

QStringList ConnectionParamsFor(const TServerAddress &address, const QString &database)
{
    QStringList params = {
        QStringLiteral("DriverID=MySQL"),
        QStringLiteral("Server=") + address.Host,
        QStringLiteral("Port=") + QString::number(address.Port),
        QStringLiteral("User_Name=") + address.User,
        QStringLiteral("Password=") + address.Password,
        QStringLiteral("CharacterSet=utf8mb4"),
        QStringLiteral("LoginTimeout=5"),
    };
    if (!database.isEmpty())
        params << QStringLiteral("Database=") + database;
    return params;
}

std::unique_ptr<TDM> CreateDM(const TExeFolder &folder, TLogRecorder &log)
{
    auto dm = std::make_unique<TDM>(folder.Path(), log.Callback());
    dm->DataModuleCreate();
    return dm;
}

TConnectedDM::TConnectedDM(const QStringList &params)
{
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
                row << QStringLiteral("<null>");
            } else if (field.DataType() == TFieldType::DateTime) {
                const TWallClock value = field.AsDateTime();
                row << value.Date.toString(Qt::ISODate) + QLatin1Char(' ') + value.Time.toString(Qt::ISODate);
            } else {
                row << field.AsString();
            }
        }
        rows.push_back(row);
    }
    return rows;
}
