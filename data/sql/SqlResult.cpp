#include "data/sql/SqlResult.h"

TSqlResult::TSqlResult(const TClientLibrary &library, MYSQL_RES *result)
    : FLibrary(library), FResult(result), FColumns(library.mysql_fetch_fields(result)),
      FColumnCount(library.mysql_num_fields(result)),
      FRowCount(static_cast<int>(library.mysql_num_rows(result))),
      FNotIndexed(library.mysql_row_tell(result))
{
    FRows.reserve(static_cast<size_t>(FRowCount));
}

TSqlResult::~TSqlResult()
{
    FLibrary.mysql_free_result(FResult);
}

void TSqlResult::Load(int row) const
{
    // Rows not yet indexed are indexed on the way, each one read as it is passed; a walk from
    // the first row to the last therefore reads every row once.
    while (static_cast<int>(FRows.size()) <= row) {
        FLibrary.mysql_row_seek(FResult, FNotIndexed);
        FRows.push_back(FNotIndexed);
        FLoadedValues = FLibrary.mysql_fetch_row(FResult);
        FNotIndexed = FLibrary.mysql_row_tell(FResult);
        FLoadedRow = static_cast<int>(FRows.size()) - 1;
    }
    if (FLoadedRow != row) {
        FLibrary.mysql_row_seek(FResult, FRows[static_cast<size_t>(row)]);
        FLoadedValues = FLibrary.mysql_fetch_row(FResult);
        FLoadedRow = row;
    }
    FLoadedLengths = FLibrary.mysql_fetch_lengths(FResult);
}

const char *TSqlResult::Value(int row, int column, unsigned long *length) const
{
    if (row != FLoadedRow || !FLoadedLengths)
        Load(row);
    const char *value = FLoadedValues[column];
    if (length)
        *length = value ? FLoadedLengths[column] : 0;
    return value;
}
