#pragma once
// A statement kept as a list of lines, with :name parameters, persistent field definitions,
// all rows fetched at open, and a current row that data-aware controls follow.
#include "data/sql/FetchedRows.h"
#include "data/sql/SqlError.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>
#include <vector>

class TCharsetConverter;
class TSqlConnection;
class TSqlQuery;
class TSqlResult;

enum class TFieldType { Integer, String, Memo, DateTime };

// A date-time as the server wrote it (wall-clock, no time zone): never shifted by a local
// daylight-saving gap.
struct TWallClock {
    QDate Date;
    QTime Time;
};

// A persistent field: reads its column in the query's active record.
class TField {
public:
    TField(TSqlQuery &query, const QString &name, TFieldType type, int size, bool required);
    const QString &FieldName() const { return FName; }
    TFieldType DataType() const { return FType; }
    int Size() const { return FSize; }
    bool Required() const { return FRequired; }

    bool IsNull() const;
    int AsInteger() const;          // NULL reads as 0; raises EDatabaseError when not a number
    qint64 AsLargeInt() const;
    QString AsString() const;       // NULL reads as ""; texts converted from the connection's set
    TWallClock AsDateTime() const;  // NULL reads as an invalid date and time
    // The raw bytes as the server sent them (no conversion); empty for NULL.
    QByteArray AsBytes() const;

private:
    friend class TSqlQuery;
    // The value in the active record; null for NULL and when there is no record.
    const char *Raw(unsigned long *length) const;
    TSqlQuery &FQuery;
    QString FName;
    TFieldType FType;
    int FSize;
    bool FRequired;
    int FColumn = -1;               // index in the current result, set at open
};

// A parameter value: an integer becomes a decimal literal, a text a quoted, escaped string.
class TSqlParam {
public:
    explicit TSqlParam(const QString &name) : FName(name) {}
    const QString &Name() const { return FName; }
    void SetAsInteger(qint64 value);
    void SetAsString(const QString &value);
    void Clear();                   // NULL
    bool IsNull() const { return FKind == TKind::Null; }

private:
    friend class TSqlQuery;
    enum class TKind { Null, Integer, String };
    QString FName;
    TKind FKind = TKind::Null;
    qint64 FInteger = 0;
    QString FString;
};

class TSqlQuery : public QObject {
    Q_OBJECT
public:
    TSqlQuery(TSqlConnection &connection, const QString &name, QObject *parent = nullptr);
    ~TSqlQuery() override;

    const QString &Name() const { return FName; }
    TSqlConnection &Connection() const { return FConnection; }

    // ---- statement ----------------------------------------------------------------------
    // The statement is the lines joined by line breaks. Changing the lines of an open query
    // closes it. Parameters are found in the text where the server reads code (outside
    // quotes, back-quotes and comments, inside the comments it runs) and keep their values by
    // name, without regard to case.
    const QStringList &SQL() const { return FSQL; }
    void SetSQL(const QStringList &lines);
    void AddLine(const QString &line);
    void RemoveLine(qsizetype index);
    QString Text() const;
    TSqlParam &ParamByName(const QString &name);         // EDatabaseError when not in the text

    // ---- fields -------------------------------------------------------------------------
    // Only defined fields exist; with none defined, every column of the result is a field.
    void DefineField(const QString &name, TFieldType type, int size = 0, bool required = false);
    TField &FieldByName(const QString &name);            // EDatabaseError "Field '%s' not found"
    TField *FindField(const QString &name);
    int FieldCount() const;
    TField &Field(int index);

    // ---- open, run, close ---------------------------------------------------------------
    // Opens the connection first when it is closed. Fetches every row; the first is current.
    void Open();
    // Opens on the connection's open link, outside its error events and its repair: a failure,
    // a lost link included, is raised and nothing else (no OnError, no log line, no repair),
    // and the link is left as the failure left it, for the next statement to meet. For a
    // look-up that must not change how the statement after it meets a failing server.
    void OpenDirect();
    // Shows rows fetched elsewhere (see TFetchedRows) as Open shows its own: the query is
    // closed first, the fields are bound to the rows' columns, the first row is current. A
    // field that the rows lack raises, and the query stays closed. No statement runs.
    void Open(TFetchedRows &&rows);
    // The open query's rows, taken out of it: the query is closed and the rows kept by the
    // caller. Empty when the query is closed.
    TFetchedRows TakeRows();
    void Close();
    bool Active() const;
    // A statement that returns no rows.
    void ExecSQL();
    quint64 RowsAffected() const;

    // ---- navigation ---------------------------------------------------------------------
    int RecordCount() const;
    int RecNo() const;              // 1-based; 0 when closed or empty
    void SetRecNo(int recNo);       // clamped to the rows
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const;               // after Next past the last row, or no rows
    bool Bof() const;
    bool IsEmpty() const;
    // Moves to the first row, in list order, for which test(field) is true; false (and the
    // current row unchanged) when none is.
    bool Locate(const QString &fieldName, const std::function<bool(const TField &)> &test);

    // For controls that read other rows than the current one (a grid painting its cells):
    // fields read row `row` (0-based) while the scope lives; nothing is notified.
    class TActiveRecordScope {
    public:
        TActiveRecordScope(TSqlQuery &query, int row);
        ~TActiveRecordScope();
        TActiveRecordScope(const TActiveRecordScope &) = delete;
        TActiveRecordScope &operator=(const TActiveRecordScope &) = delete;

    private:
        TSqlQuery &FQuery;
        int FSaved;
    };

    // ---- controls -----------------------------------------------------------------------
    // While disabled (counted), no change is signalled; enabling signals one DataChanged.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // When set, a text parameter with characters the connection's character set cannot hold
    // stops the statement before it is sent (ETextNotHeld), instead of reaching the server
    // with '?' in their place. For statements that store what someone typed.
    bool RefuseUnheldText = false;

    // Error event of this query: fires before the connection's for a failing statement.
    std::function<void(const EDatabaseError &)> OnError;

signals:
    void DataChanged();             // opened, closed, re-fetched
    void CurrentChanged(int recNo); // the current row moved

private:
    friend class TField;
    QByteArray BuildStatement() const;
    void RefuseUnheld(const TSqlParam &param, const TCharsetConverter &converter) const;
    void RebuildParams();
    void BindFields(const TSqlResult &result);
    // Binds the fields to `result`, keeps it, and makes its first row current.
    void Show(std::unique_ptr<TSqlResult> result);
    // The open query closed, its rows handed to the caller (Close drops them, TakeRows keeps).
    std::unique_ptr<TSqlResult> Detach();
    void MoveTo(int row);
    void NotifyDataChanged();
    void NotifyCurrentChanged();
    void FireError(const EDatabaseError &error);
    std::function<void(const EDatabaseError &)> StatementError();
    QString Prefixed(const QString &message) const;
    TSqlConnection &FConnection;
    QString FName;
    QStringList FSQL;
    std::vector<std::unique_ptr<TSqlParam>> FParams;
    std::vector<std::unique_ptr<TField>> FFields;
    bool FPersistentFields = false;
    std::unique_ptr<TSqlResult> FResult;
    int FCurrent = -1;              // 0-based current row
    int FActiveRecord = -1;         // row the fields read (the current row unless scoped)
    bool FEof = true;
    bool FBof = true;
    int FDisableCount = 0;
    bool FChangedWhileDisabled = false;
    quint64 FRowsAffected = 0;
};

// What a grid or a memo binds to; unbinding (DataSet = nullptr) before the queries go.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(TSqlQuery *dataSet = nullptr, QObject *parent = nullptr)
        : QObject(parent), FDataSet(dataSet) {}
    TSqlQuery *DataSet() const { return FDataSet; }
    void SetDataSet(TSqlQuery *dataSet)
    {
        if (FDataSet == dataSet)
            return;
        FDataSet = dataSet;
        emit DataSetChanged();
    }

signals:
    void DataSetChanged();

private:
    TSqlQuery *FDataSet;
};
