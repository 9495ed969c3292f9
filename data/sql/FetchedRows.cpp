#include "data/sql/FetchedRows.h"

#include "data/sql/SqlResult.h"

TFetchedRows::TFetchedRows() = default;
TFetchedRows::~TFetchedRows() = default;
TFetchedRows::TFetchedRows(TFetchedRows &&other) noexcept = default;
TFetchedRows &TFetchedRows::operator=(TFetchedRows &&other) noexcept = default;
int TFetchedRows::RowCount() const { return FResult ? FResult->RowCount() : 0; }
