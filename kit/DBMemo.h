#pragma once
// A text box showing one field of the current row of a query.
#include "kit/DataLink.h"

#include <QPlainTextEdit>
#include <QString>

class TDataSource;
class TSqlQuery;

class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);
    void SetDataSource(TDataSource *source);   // nullptr unbinds
    TDataSource *DataSource() const { return FLink.DataSource(); }
    void SetDataField(const QString &fieldName);

private:
    void Reload();
    void BindQuery(TSqlQuery *query);
    QString FDataField;
    TDataLink FLink{this, [this](TSqlQuery *query) { BindQuery(query); }};
};
