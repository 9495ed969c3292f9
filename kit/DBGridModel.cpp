/*
 * Serves a grid's cells from the bound query's fetched rows, reading each cell only when a view
 * asks for it. Refetch settles the shown columns and row count, then tells views of a reset, of
 * rows removed or added at the end, and of changed cells. data and headerData read one cell or
 * header at a time, moving the query to the row only for that read. HasRow guards every read
 * against a query that has shrunk or gone since the last Refetch. SetCurrentRow moves the header
 * marker, repainting only the old and new rows.
 */
#include "kit/DBGridModel.h"

#include "data/sql/SqlQuery.h"
#include "platform/LocaleFormats.h"

namespace {

QString DisplayText(const TField &field)
{
    // Date-time fields go through the locale formatter, with both date and time; every other type
    // uses the field's own string.
    if (field.DataType() != TFieldType::DateTime)
        return field.AsString();
    const TWallClock value = field.AsDateTime();
    return FormatDateTime(value.Date, value.Time);
}

bool SameColumns(const QList<TDBGridColumn> &a, const QList<TDBGridColumn> &b)
{
    // Only field names and titles count, so a change of width alone never resets the model.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].FieldName != b[i].FieldName || a[i].Title != b[i].Title)
            return false;
    return true;
}

} // namespace

const QString TDBGridModel::CurrentRowMarker = QStringLiteral("\u25B8");

bool TDBGridModel::Refetch(const QList<TDBGridColumn> &configured)
{
    QList<TDBGridColumn> shown = configured;
    TSqlQuery *query = FQuery;
    const bool active = query != nullptr && query->Active();
    // Without columns of its own the grid shows every field, as many as the query has.
    if (shown.isEmpty() && active)
        for (int i = 0; i < query->FieldCount(); ++i)
            shown.append({query->Field(i).FieldName(), QString(), -1});
    // An inactive or missing query shows no rows but keeps any configured columns.
    const int rows = active ? query->RecordCount() : 0;

    // Changed columns: a reset, and the marker is cleared because the old row numbers no longer
    // apply.
    if (!SameColumns(shown, FShown)) {
        beginResetModel();
        FShown = shown;
        FRowCount = rows;
        FCurrentRow = -1;
        endResetModel();
        return true;
    }
    FShown = shown;             // widths may differ
    // With 10 rows shown and 7 fetched, rows 7 to 9 are removed; with 12 fetched, rows 10 and 11
    // are inserted.
    if (rows < FRowCount) {
        beginRemoveRows(QModelIndex(), rows, FRowCount - 1);
        FRowCount = rows;
        endRemoveRows();
    } else if (rows > FRowCount) {
        beginInsertRows(QModelIndex(), FRowCount, rows - 1);
        FRowCount = rows;
        endInsertRows();
    }
    // Rows that stay may hold new values, so every cell is marked changed.
    if (FRowCount > 0 && !FShown.isEmpty())
        emit dataChanged(index(0, 0), index(FRowCount - 1, int(FShown.size()) - 1));
    return false;
}

void TDBGridModel::SetCurrentRow(int row)
{
    if (row == FCurrentRow)
        return;
    const int previous = FCurrentRow;
    FCurrentRow = row;
    // From row 3 to -1 only section 3 repaints: -1 and rows past the count are skipped.
    for (int section : {previous, row})
        if (section >= 0 && section < FRowCount)
            emit headerDataChanged(Qt::Vertical, section, section);
}

bool TDBGridModel::HasRow(int row) const
{
    TSqlQuery *query = FQuery;
    // The query's own count is checked too, since it may hold fewer records than the last Refetch
    // saw.
    return query != nullptr && row >= 0 && row < FRowCount && query->Active() && row < query->RecordCount();
}

int TDBGridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FRowCount;
}

int TDBGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FShown.size());
}

QVariant TDBGridModel::data(const QModelIndex &index, int role) const
{
    // Only text and alignment are served; every other role gets an empty value.
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole)
        return QVariant();
    try {
        if (!index.isValid() || index.column() >= FShown.size() || !HasRow(index.row()))
            return QVariant();
        TSqlQuery &query = *FQuery;
        const TDBGridColumn &column = FShown.at(index.column());
        // Calculated columns are always left-aligned, and are computed while the query is on the
        // painted row.
        if (column.Calculated) {
            if (role == Qt::TextAlignmentRole)
                return int(Qt::AlignLeft | Qt::AlignVCenter);
            TSqlQuery::TActiveRecordScope scope(query, index.row());
            return column.Calculated(query);
        }
        TField *field = query.FindField(column.FieldName);
        if (field == nullptr)
            return QVariant();
        if (role == Qt::TextAlignmentRole) {
            // Integer fields align right, all others left.
            const Qt::Alignment horizontal = field->DataType() == TFieldType::Integer ? Qt::AlignRight : Qt::AlignLeft;
            return int(horizontal | Qt::AlignVCenter);
        }
        TSqlQuery::TActiveRecordScope scope(query, index.row());
        return DisplayText(*field);
    } catch (...) {
        // Painting asks for this: an unreadable cell shows empty rather than ending the loop.
        return QVariant();
    }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= FShown.size())
            return QVariant();
        if (role == Qt::DisplayRole) {
            const TDBGridColumn &column = FShown.at(section);
            return column.Title.isEmpty() ? column.FieldName : column.Title;
        }
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return QVariant();
    }
    // The vertical header shows the marker on the current row only.
    if (role == Qt::DisplayRole)
        return section == FCurrentRow ? CurrentRowMarker : QString();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QVariant();
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex &index) const
{
    // Cells can be selected but never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
