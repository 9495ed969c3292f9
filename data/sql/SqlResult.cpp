/*
 * Reads the values of a stored client-library result, or of another row source under borrowed
 * columns, by row and column. Load learns row offsets only as rows are asked for, and the last row
 * read is kept, so the fields of one row need a single seek.
 */
#include "data/sql/SqlResult.h"

#include "data/sql/CharsetConverter.h"
#include "data/sql/FetchedRows.h"
#include "data/sql/SqlError.h"

TSqlResult::TSqlResult(const TClientLibrary &library, MYSQL_RES *result, std::shared_ptr<const TCharsetConverter> converter)
    : FLibrary(library), FResult(result), FConverter(std::move(converter)), FColumns(library.mysql_fetch_fields(result)),
      FColumnCount(library.mysql_num_fields(result)),
      FRowCount(static_cast<int>(library.mysql_num_rows(result))),
      FNotIndexed(library.mysql_row_tell(result))
{
    FRows.reserve(static_cast<size_t>(FRowCount));
}

// FColumnsOf keeps the other result alive, because FColumns points into it; FResult stays null, so
// the destructor frees nothing.
TSqlResult::TSqlResult(std::shared_ptr<const TFetchedRows> columns, std::shared_ptr<const TRowSource> rows)
    : FLibrary(columns->FResult->FLibrary), FResult(nullptr), FConverter(columns->FResult->FConverter),
      FColumns(columns->FResult->FColumns), FColumnCount(columns->FResult->FColumnCount), FRowCount(0),
      FColumnsOf(std::move(columns)), FSource(std::move(rows))
{
}

TSqlResult::~TSqlResult()
{
    if (FResult)
        FLibrary.mysql_free_result(FResult);
}

const TCharsetConverter &TSqlResult::Converter() const
{
    if (!FConverter)
        throw EDatabaseError(QStringLiteral("The rows have no character set"));
    return *FConverter;
}

void TSqlResult::UseOwnConverter()
{
    if (FConverter)
        FConverter = std::make_shared<const TCharsetConverter>(FConverter->Name());
}

void TSqlResult::Load(int row) const
{
    // Rows not yet indexed are indexed on the way, each one read as it is passed; a walk from
    // the first row to the last therefore reads every row once.
    while (static_cast<int>(FRows.size()) <= row) {
        // Seeks back to the first unindexed row each time, because an earlier read may have left
        // the cursor on an older row.
        FLibrary.mysql_row_seek(FResult, FNotIndexed);
        FRows.push_back(FNotIndexed);
        FLoadedValues = FLibrary.mysql_fetch_row(FResult);
        FNotIndexed = FLibrary.mysql_row_tell(FResult);
        FLoadedRow = static_cast<int>(FRows.size()) - 1;
    }
    // Reached for a row indexed earlier: after Load(2), Load(0) seeks to row 0's saved offset.
    if (FLoadedRow != row) {
        FLibrary.mysql_row_seek(FResult, FRows[static_cast<size_t>(row)]);
        FLoadedValues = FLibrary.mysql_fetch_row(FResult);
        FLoadedRow = row;
    }
    FLoadedLengths = FLibrary.mysql_fetch_lengths(FResult);
}

const char *TSqlResult::Value(int row, int column, unsigned long *length) const
{
    if (FSource)
        return FSource->Value(row, column, length);
    // A null FLoadedLengths, as before the first read, also forces a load.
    if (row != FLoadedRow || !FLoadedLengths)
        Load(row);
    const char *value = FLoadedValues[column];
    if (length)
        *length = value ? FLoadedLengths[column] : 0;
    return value;
}
