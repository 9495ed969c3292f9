#include "kit/DBMemo.h"

#include "data/sql/SqlQuery.h"

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // The box shows the stored text; nothing writes an edited text back to the database.
    setReadOnly(true);
}

void TDBMemo::SetDataSource(TDataSource *source)
{
    for (const QMetaObject::Connection &link : std::as_const(FSourceLinks))
        disconnect(link);
    FSourceLinks.clear();
    FDataSource = source;
    if (source != nullptr) {
        FSourceLinks.append(connect(source, &TDataSource::DataSetChanged, this, &TDBMemo::BindQuery));
        FSourceLinks.append(connect(source, &QObject::destroyed, this, [this] { SetDataSource(nullptr); }));
    }
    BindQuery();
}

void TDBMemo::SetDataField(const QString &fieldName)
{
    FDataField = fieldName;
    Reload();
}

void TDBMemo::BindQuery()
{
    for (const QMetaObject::Connection &link : std::as_const(FQueryLinks))
        disconnect(link);
    FQueryLinks.clear();
    FQuery = FDataSource != nullptr ? FDataSource->DataSet() : nullptr;
    if (FQuery != nullptr) {
        FQueryLinks.append(connect(FQuery, &TSqlQuery::DataChanged, this, &TDBMemo::Reload));
        FQueryLinks.append(connect(FQuery, &TSqlQuery::CurrentChanged, this, &TDBMemo::Reload));
        FQueryLinks.append(connect(FQuery, &QObject::destroyed, this, &TDBMemo::Reload));
    }
    Reload();
}

void TDBMemo::Reload()
{
    QString text;
    try {
        TSqlQuery *query = FQuery;
        if (query != nullptr && query->Active() && query->RecNo() > 0 && !FDataField.isEmpty())
            if (const TField *field = query->FindField(FDataField))
                text = field->AsString();
    } catch (...) {
        // Called from the query's signals: an unreadable value shows as an empty box.
        text.clear();
    }
    // Stored texts break lines with CR LF, which the box keeps as one break; compared in that
    // form, an unchanged text is not set again, so a re-fetch leaves the reader's scroll alone.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text != toPlainText())
        setPlainText(text);
}
