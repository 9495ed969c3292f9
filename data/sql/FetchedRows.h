#pragma once
// The hand-over of fetched rows between two queries of the same statement.
#include <QByteArray>
#include <memory>

class TSqlQuery;
class TSqlResult;

// Rows kept by their owner rather than by the client library, read as a result's are: the
// values of each row in the columns of the statement that brought them, as the server sent
// them. Only read, from any thread: the owner changes no rows while a query shows them.
class TRowSource {
public:
    virtual ~TRowSource() = default;
    virtual int RowCount() const = 0;
    // The value at (row, column); a null pointer for NULL. Valid until the rows change.
    virtual const char *Value(int row, int column, unsigned long *length) const = 0;
};

// The rows of an opened query taken out of it, to be shown by another query of the same
// statement: fetched on a connection and a thread of their own, shown on the interface thread.
// They need no connection any more and carry their own character set.
class TFetchedRows {
public:
    TFetchedRows();
    ~TFetchedRows();
    TFetchedRows(TFetchedRows &&other) noexcept;
    TFetchedRows &operator=(TFetchedRows &&other) noexcept;
    bool Empty() const { return FResult == nullptr; }
    int RowCount() const;

    // For a reader that keeps rows of its own: the columns and the values as the server sent
    // them (a null pointer for NULL), in the connection's character set.
    int ColumnCount() const;
    QByteArray ColumnName(int column) const;
    const char *Value(int row, int column, unsigned long *length) const;

    // Rows kept by their owner (see TRowSource), to be shown under the columns of `columns`
    // (rows of the same statement, of which only the columns are used).
    static TFetchedRows Over(std::shared_ptr<const TFetchedRows> columns, std::shared_ptr<const TRowSource> rows);

private:
    friend class TSqlQuery;
    friend class TSqlResult;
    std::unique_ptr<TSqlResult> FResult;
};
