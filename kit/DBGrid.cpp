#include "kit/DBGrid.h"

#include "data/sql/SqlQuery.h"
#include "kit/DBGridModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Draws each cell the usual way, then lets the grid's hook look at the row and, when it asks
// for a background, fills the cell with it and draws the text again on top.
class TDBGridDelegate : public QStyledItemDelegate {
public:
    TDBGridDelegate(TDBGrid *grid, TDBGridModel *model) : QStyledItemDelegate(grid), FGrid(grid), FModel(model) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!FGrid->OnDrawColumnCell)
            return;
        try {
            if (!FModel->HasRow(index.row()) || index.column() >= FModel->columnCount())
                return;
            TDBGridDrawContext context;
            context.Rect = option.rect;
            context.DataCol = index.column();
            context.FieldName = FModel->Column(index.column()).FieldName;
            context.Selected = option.state.testFlag(QStyle::State_Selected);
            {
                TSqlQuery::TActiveRecordScope scope(*FModel->Query(), index.row());
                FGrid->OnDrawColumnCell(context);
            }
            if (context.Background.isValid())
                PaintOnBackground(painter, option, index, context);
        } catch (...) {
            // A failing hook leaves the cell as it was drawn: paint must never throw.
        }
    }

private:
    void PaintOnBackground(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                           const TDBGridDrawContext &context) const
    {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        const QPalette::ColorGroup group = !cell.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
                                           : cell.state.testFlag(QStyle::State_Active) ? QPalette::Active
                                                                                        : QPalette::Inactive;
        // A selected row keeps the selection's text colour on the new background.
        const QColor text = cell.palette.color(group, context.Selected ? QPalette::HighlightedText : QPalette::Text);
        cell.palette.setColor(QPalette::Text, text);
        cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        cell.backgroundBrush = context.Background;

        painter->save();
        painter->fillRect(option.rect, context.Background);
        const QWidget *widget = option.widget;
        QStyle *style = widget != nullptr ? widget->style() : FGrid->style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        painter->restore();
    }

    TDBGrid *FGrid;
    TDBGridModel *FModel;
};

} // namespace

TDBGrid::TDBGrid(QWidget *parent)
    : QTableView(parent)
    , FModel(new TDBGridModel(this))
{
    setModel(FModel);
    setItemDelegate(new TDBGridDelegate(this, FModel));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab belongs to the window: it moves the focus on to the next control. Walking the cells
    // with it would move to the next row at the end of one, and select another user unseen.
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    // Narrow columns (the account number's is 32 pixels) clip their text at the cell's edge
    // rather than trade the last digits for an ellipsis.
    setTextElideMode(Qt::ElideNone);
    setSortingEnabled(false);
    setCornerButtonEnabled(false);

    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Fixed rows: a header that measured its rows would read every one of them.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setHighlightSections(false);
    FitRowsToFont();

    // The selected row stays visible when the grid loses focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);

    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current, const QModelIndex &) { OnViewRowChanged(current); });
    // clicked comes at the release, after the press has moved the current row.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            emit CellClicked();
    });
}

TDBGrid::~TDBGrid() = default;

void TDBGrid::SetDataSource(TDataSource *source)
{
    FLink.SetDataSource(source);
}

TDataSource *TDBGrid::DataSource() const
{
    return FLink.DataSource();
}

void TDBGrid::BindQuery(TSqlQuery *query)
{
    FModel->SetQuery(query);
    if (query != nullptr) {
        FLink.Watch(connect(query, &TSqlQuery::DataChanged, this, &TDBGrid::Refetch));
        FLink.Watch(connect(query, &TSqlQuery::CurrentChanged, this, [this](int recNo) {
            if (FMovingQuery)
                FModel->SetCurrentRow(recNo - 1);
            else
                ShowQueryRow();
        }));
    }
    Refetch();
}

void TDBGrid::SetColumns(const QList<TDBGridColumn> &columns)
{
    FColumns = columns;
    Refetch();
    ApplyColumnWidths();
}

void TDBGrid::ApplyColumnWidths()
{
    QHeaderView *header = horizontalHeader();
    for (int i = 0; i < FModel->columnCount(); ++i) {
        const int width = FModel->Column(i).Width;
        header->resizeSection(i, width >= 0 ? width : header->defaultSectionSize());
    }
}

void TDBGrid::Refetch()
{
    // Rows removed under the current index move the view's current row: that is no move of
    // the user's, and the query must not follow it.
    FFollowingQuery = true;
    const bool columnsChanged = FModel->Refetch(FColumns);
    FFollowingQuery = false;
    if (columnsChanged)
        ApplyColumnWidths();
    ShowQueryRow();
}

void TDBGrid::ShowQueryRow()
{
    TSqlQuery *query = FModel->Query();
    const int row = query != nullptr && query->Active() ? query->RecNo() - 1 : -1;
    FFollowingQuery = true;
    if (row >= 0 && row < FModel->rowCount() && FModel->columnCount() > 0) {
        const QModelIndex current = currentIndex();
        const int column = current.isValid() && current.column() < FModel->columnCount() ? current.column() : 0;
        const QModelIndex target = FModel->index(row, column);
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(target);
        FModel->SetCurrentRow(row);
    } else {
        selectionModel()->clear();
        FModel->SetCurrentRow(-1);
    }
    FFollowingQuery = false;
}

void TDBGrid::OnViewRowChanged(const QModelIndex &current)
{
    if (FFollowingQuery || !current.isValid())
        return;
    TSqlQuery *query = FModel->Query();
    if (query == nullptr || !query->Active())
        return;
    FMovingQuery = true;
    if (query->RecNo() != current.row() + 1)
        query->SetRecNo(current.row() + 1);
    FMovingQuery = false;
    // Also when the query's controls are disabled and it says nothing.
    FModel->SetCurrentRow(current.row());
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter belongs to the window (its send button), never to row movement.
        event->accept();
        emit EnterPressed();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBGrid::keyReleaseEvent(QKeyEvent *event)
{
    QTableView::keyReleaseEvent(event);
    // A held key repeats its press and release; only the real release counts, once.
    if (!event->isAutoRepeat())
        emit KeyReleased(event->key());
}

QModelIndex TDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // The grid selects whole rows, so Home and End go to the first and last row rather than to
    // the first and last column.
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && FModel->rowCount() > 0) {
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return FModel->index(cursorAction == MoveHome ? 0 : FModel->rowCount() - 1, column);
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void TDBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FitRowsToFont();
}

void TDBGrid::FitRowsToFont()
{
    const QFontMetrics metrics(font());
    const int rowHeight = metrics.height() + 4;
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setFixedWidth(metrics.horizontalAdvance(TDBGridModel::CurrentRowMarker) + 8);
}
