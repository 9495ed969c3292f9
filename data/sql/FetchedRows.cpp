/*
 * TFetchedRows owns a TSqlResult and reads through it. An empty one has no result and reports zero
 * rows and columns. ColumnName and Value read the result directly, so they need a non-empty one.
 * Over builds a result from the columns of another TFetchedRows and the rows of a TRowSource.
 */
#include "data/sql/FetchedRows.h"

#include "data/sql/SqlResult.h"

TFetchedRows::TFetchedRows() = default;
TFetchedRows::~TFetchedRows() = default;
TFetchedRows::TFetchedRows(TFetchedRows &&other) noexcept = default;
TFetchedRows &TFetchedRows::operator=(TFetchedRows &&other) noexcept = default;
int TFetchedRows::RowCount() const { return FResult ? FResult->RowCount() : 0; }
int TFetchedRows::ColumnCount() const { return FResult ? FResult->ColumnCount() : 0; }

QByteArray TFetchedRows::ColumnName(int column) const
{
    const MYSQL_FIELD &field = FResult->Column(column);
    return QByteArray(field.name, qsizetype(field.name_length));
}

const char *TFetchedRows::Value(int row, int column, unsigned long *length) const
{
    return FResult->Value(row, column, length);
}

TFetchedRows TFetchedRows::Over(std::shared_ptr<const TFetchedRows> columns, std::shared_ptr<const TRowSource> rows)
{
    TFetchedRows shown;
    shown.FResult = std::make_unique<TSqlResult>(std::move(columns), std::move(rows));
    return shown;
}
