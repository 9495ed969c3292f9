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
    FLink.SetDataSource(source);
}

void TDBMemo::SetDataField(const QString &fieldName)
{
    FDataField = fieldName;
    Reload();
}

void TDBMemo::BindQuery(TSqlQuery *query)
{
    if (query != nullptr) {
        FLink.Watch(connect(query, &TSqlQuery::DataChanged, this, &TDBMemo::Reload));
        FLink.Watch(connect(query, &TSqlQuery::CurrentChanged, this, &TDBMemo::Reload));
    }
    Reload();
}

void TDBMemo::Reload()
{
    QString text;
    try {
        TSqlQuery *query = FLink.Query();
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
