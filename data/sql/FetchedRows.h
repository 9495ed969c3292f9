#pragma once
// The hand-over of fetched rows between two queries of the same statement.
#include <memory>

class TSqlQuery;
class TSqlResult;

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

private:
    friend class TSqlQuery;
    std::unique_ptr<TSqlResult> FResult;
};
