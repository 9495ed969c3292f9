#pragma once
// A text box showing one field of the current row of a query.
#include <QList>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

class TDataSource;
class TSqlQuery;

class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);
    void SetDataSource(TDataSource *source);   // nullptr unbinds
    TDataSource *DataSource() const { return FDataSource; }
    void SetDataField(const QString &fieldName);

private:
    void Reload();
    void BindQuery();
    TDataSource *FDataSource = nullptr;
    QString FDataField;
    QPointer<TSqlQuery> FQuery;
    QList<QMetaObject::Connection> FSourceLinks;
    QList<QMetaObject::Connection> FQueryLinks;
};
