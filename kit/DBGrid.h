#pragma once
// A read-only grid bound to a query through a data source: one row per fetched row, the
// view's current row and the query's current row linked both ways, and a per-cell draw hook.
#include "kit/DataLink.h"

#include <QColor>
#include <QList>
#include <QRect>
#include <QString>
#include <QTableView>
#include <functional>

class TDataSource;
class TSqlQuery;
class QPainter;
class TDBGridModel;

struct TDBGridColumn {
    QString FieldName;
    QString Title;                  // empty: the field name
    int Width = -1;                 // -1: the grid's default width
    // A column made from the row rather than read from one field (FieldName then empty): called
    // with the query on the painted row; an error shows an empty cell.
    std::function<QString(TSqlQuery &)> Calculated = {};
};

// What the draw hook sees: the query's current row is the row being drawn for the duration of
// the call. Setting Background (valid colour) fills the cell with it and draws the text again
// on it, keeping the normal or selected text colour.
struct TDBGridDrawContext {
    QRect Rect;
    int DataCol = 0;
    QString FieldName;
    bool Selected = false;
    QColor Background;
};

class TDBGrid : public QTableView {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    void SetDataSource(TDataSource *source);   // nullptr unbinds
    TDataSource *DataSource() const;
    void SetColumns(const QList<TDBGridColumn> &columns);

    // Runs for every painted cell; must not throw (errors are swallowed and the cell keeps its
    // normal colours).
    std::function<void(TDBGridDrawContext &)> OnDrawColumnCell;

    // Typing letters does not jump between rows: a row moves only by the keys that move it.
    void keyboardSearch(const QString &) override {}

signals:
    void CellClicked();             // a click on a data cell, after the current row moved
    void KeyReleased(int key);      // any key released while the grid has focus
    void EnterPressed();            // Return or Enter pressed in the grid

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void changeEvent(QEvent *event) override;

private:
    void FitRowsToFont();
    void BindQuery(TSqlQuery *query);
    void ApplyColumnWidths();
    void Refetch();
    void ShowQueryRow();
    void OnViewRowChanged(const QModelIndex &current);

    TDataLink FLink{this, [this](TSqlQuery *query) { BindQuery(query); }};
    QList<TDBGridColumn> FColumns;
    TDBGridModel *FModel = nullptr;
    bool FFollowingQuery = false;   // the view is being moved to the query's row
    bool FMovingQuery = false;      // the query is being moved to the view's row
};
