#pragma once
// The rows of one opened query, kept in the client library's own result: the rows are indexed,
// never copied, and a value is converted only when a field reads it.
#include "data/sql/ClientLibrary.h"

#include <vector>

class TSqlResult {
public:
    // Takes ownership of `result`, which must be a stored (fully fetched) result.
    TSqlResult(const TClientLibrary &library, MYSQL_RES *result);
    ~TSqlResult();
    TSqlResult(const TSqlResult &) = delete;
    TSqlResult &operator=(const TSqlResult &) = delete;

    int RowCount() const { return FRowCount; }
    int ColumnCount() const { return static_cast<int>(FColumnCount); }
    const MYSQL_FIELD &Column(int column) const { return FColumns[column]; }
    // The value at (row, column); a null pointer for NULL. Valid while the result lives.
    const char *Value(int row, int column, unsigned long *length) const;

private:
    void Load(int row) const;
    const TClientLibrary &FLibrary;
    MYSQL_RES *FResult;
    MYSQL_FIELD *FColumns;
    unsigned FColumnCount;
    int FRowCount;
    // Where each row starts, learnt as far as rows have been asked for: the library keeps its
    // rows in a list, and a walk over a long list that indexed it all first would go through
    // it twice.
    mutable std::vector<MYSQL_ROW_OFFSET> FRows;
    mutable MYSQL_ROW_OFFSET FNotIndexed = nullptr;   // the first row not yet in FRows
    // The last row read: fields of one row are read together, so one seek serves them all.
    mutable int FLoadedRow = -1;
    mutable MYSQL_ROW FLoadedValues = nullptr;
    mutable unsigned long *FLoadedLengths = nullptr;
};
