#pragma once
// The grid's model: the fetched rows of the bound query, read on demand.
#include "kit/DBGrid.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

class TSqlQuery;

// Reads the cells on demand from the query's fetched rows: the user list may hold a hundred
// thousand rows, and only the visible ones are ever asked for.
class TDBGridModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    TSqlQuery *Query() const { return FQuery; }
    void SetQuery(TSqlQuery *query) { FQuery = query; }
    const TDBGridColumn &Column(int column) const { return FShown.at(column); }

    // Brings the model in line with the query. Same columns: rows are removed or added at the
    // end and every cell marked changed, so the user's column widths survive a re-fetch. Other
    // columns: a reset; returns true, and the widths must be set again.
    bool Refetch(const QList<TDBGridColumn> &configured);
    // The row that carries the row indicator's marker; -1 for none.
    void SetCurrentRow(int row);
    // The row still exists in the query: it may have changed while its controls were disabled.
    bool HasRow(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static const QString CurrentRowMarker;

private:
    QPointer<TSqlQuery> FQuery;
    QList<TDBGridColumn> FShown;
    int FRowCount = 0;
    int FCurrentRow = -1;
};
