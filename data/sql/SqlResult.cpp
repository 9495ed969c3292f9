#include "data/sql/SqlResult.h"

TSqlResult::TSqlResult(const TClientLibrary &library, MYSQL_RES *result)
    : FLibrary(library), FResult(result), FColumns(library.mysql_fetch_fields(result)),
      FColumnCount(library.mysql_num_fields(result))
{
    FRows.reserve(static_cast<size_t>(library.mysql_num_rows(result)));
    for (;;) {
        const MYSQL_ROW_OFFSET offset = library.mysql_row_tell(result);
        if (!library.mysql_fetch_row(result))
            break;
        FRows.push_back(offset);
    }
}

TSqlResult::~TSqlResult()
{
    FLibrary.mysql_free_result(FResult);
}

const char *TSqlResult::Value(int row, int column, unsigned long *length) const
{
    if (row != FLoadedRow) {
        FLibrary.mysql_row_seek(FResult, FRows[static_cast<size_t>(row)]);
        FLoadedValues = FLibrary.mysql_fetch_row(FResult);
        FLoadedLengths = FLibrary.mysql_fetch_lengths(FResult);
        FLoadedRow = row;
    }
    const char *value = FLoadedValues[column];
    if (length)
        *length = value ? FLoadedLengths[column] : 0;
    return value;
}
