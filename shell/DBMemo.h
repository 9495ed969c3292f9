#pragma once
// A text box showing one field of the current row of a query.
#include <QPlainTextEdit>
#include <QString>

class TDataSource;

class TDBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);
    void SetDataSource(TDataSource *source);   // nullptr unbinds
    TDataSource *DataSource() const { return FDataSource; }
    void SetDataField(const QString &fieldName);

private:
    void Reload();
    TDataSource *FDataSource = nullptr;
    QString FDataField;
};
