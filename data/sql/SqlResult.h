#pragma once
// The rows of one opened query, kept in the client library's own result: the rows are indexed,
// never copied, and a value is converted only when a field reads it.
#include "data/sql/ClientLibrary.h"
#include "data/sql/FetchedRows.h"

#include <memory>
#include <vector>

class TCharsetConverter;
class TFetchedRows;

class TSqlResult {
public:
    // Takes ownership of `result`, which must be a stored (fully fetched) result; its texts are
    // in the character set of `converter` (none while a connection is still agreeing on it).
    // A stored result no longer needs its connection: it may outlive it, and be read on
    // another thread than the one that fetched it, by one thread at a time.
    TSqlResult(const TClientLibrary &library, MYSQL_RES *result, std::shared_ptr<const TCharsetConverter> converter);
    // The rows of `rows`, under the columns (and character set) of `columns`, whose own rows
    // are not read.
    TSqlResult(std::shared_ptr<const TFetchedRows> columns, std::shared_ptr<const TRowSource> rows);
    ~TSqlResult();
    TSqlResult(const TSqlResult &) = delete;
    TSqlResult &operator=(const TSqlResult &) = delete;

    int RowCount() const { return FSource ? FSource->RowCount() : FRowCount; }
    int ColumnCount() const { return static_cast<int>(FColumnCount); }
    const MYSQL_FIELD &Column(int column) const { return FColumns[column]; }
    // The value at (row, column); a null pointer for NULL. Valid while the result lives.
    const char *Value(int row, int column, unsigned long *length) const;
    // Raises EDatabaseError when the result has no character set.
    const TCharsetConverter &Converter() const;
    // The converter is the connection's, shared with its other results; rows handed to
    // another thread get one of their own, since a converter is not safe to use from two
    // threads at once.
    void UseOwnConverter();

private:
    void Load(int row) const;
    const TClientLibrary &FLibrary;
    MYSQL_RES *FResult;
    std::shared_ptr<const TCharsetConverter> FConverter;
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
    // Rows kept elsewhere, shown under the columns of another result (FResult is then null).
    std::shared_ptr<const TFetchedRows> FColumnsOf;
    std::shared_ptr<const TRowSource> FSource;
};
