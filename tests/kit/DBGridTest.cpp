/*
 * Checks TDBGrid bound to the fixture's data source and query. The tests cover how rows and
 * columns are shown, how the grid's current row and the query's record number follow each other
 * both ways, which key and click signals fire and at what point, how a refetch is taken in, how
 * the OnDrawColumnCell hook paints, what is shown when there are no rows, and how a large result
 * behaves. As the assertions show, the fixture's query yields five rows ordered so that account_id
 * runs 1 to 5. Row 2 has a NULL login, row 3 is bob, and rows 1, 2 and 4 have admin01_read 0.
 * RecNo is 1-based and the view row 0-based, so RecNo 4 is view row 3.
 */
#include "kit/DBGrid.h"

#include "platform/LocaleFormats.h"
#include "tests/kit/DataControlsFixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <set>

namespace {

// A colour the palette does not use, so a pixel of exactly this colour can only have come from the
// draw hook.
const QColor Fuchsia(255, 0, 255);

class DBGridTest : public DataControlsFixture {
protected:
    // The widths are exact pixel sizes, and -1 leaves a column at the header's default section
    // size. The grid is shown so that visualRect and grab give real geometry.
    DBGridTest()
    {
        Grid.resize(600, 300);
        Grid.SetColumns({{QStringLiteral("account_id"), QStringLiteral("ЛС"), 32},
                         {QStringLiteral("login"), QStringLiteral("Логин"), 50},
                         {QStringLiteral("date_last_write"), QStringLiteral("Дата сообщения"), 147},
                         {QStringLiteral("date_last_read"), QStringLiteral("Дата последнего чтения"), -1}});
        Grid.show();
    }

    QAbstractItemModel &Model() { return *Grid.model(); }
    QString Cell(int row, int column) { return Model().index(row, column).data().toString(); }
    int ViewRow() { return Grid.currentIndex().row(); }
    // Rows the selection model holds as whole rows; the grid selects by rows, so this is at most
    // the current row.
    QList<int> SelectedRows()
    {
        QList<int> rows;
        for (const QModelIndex &index : Grid.selectionModel()->selectedRows())
            rows.append(index.row());
        return rows;
    }
    // Rows that carry the current-row marker in the row indicator.
    QList<int> MarkedRows()
    {
        // Only the current row has non-empty vertical header data, so this list holds at most one
        // row.
        QList<int> rows;
        for (int row = 0; row < Model().rowCount(); ++row)
            if (!Model().headerData(row, Qt::Vertical).toString().isEmpty())
                rows.append(row);
        return rows;
    }
    QPoint CellCentre(int row, int column) { return Grid.visualRect(Model().index(row, column)).center(); }
    // A point inside the cell away from its text (texts of the login column are short and
    // left-aligned).
    QPoint CellBackground(int row, int column)
    {
        // Above the text: a narrow column's text runs to its right edge (clipped, not elided).
        const QRect rect = Grid.visualRect(Model().index(row, column));
        // One pixel below the top edge, at the horizontal centre, where no text or grid line is
        // drawn.
        return {rect.center().x(), rect.top() + 1};
    }
    // Grabs only the viewport, so the pixel coordinates match visualRect.
    QImage Picture() { return Grid.viewport()->grab().toImage(); }

    TDBGrid Grid;
};

} // namespace

TEST_F(DBGridTest, ShowsTheRowsUnderTheTitlesAndWidthsOfItsColumns)
{
    Grid.SetDataSource(&Source);
    Query->Open();

    // Five rows come from the fixture data, and four columns come from SetColumns, not from the
    // five fields of the query.
    ASSERT_EQ(Model().rowCount(), 5);
    ASSERT_EQ(Model().columnCount(), 4);
    const QStringList titles = {QStringLiteral("ЛС"), QStringLiteral("Логин"), QStringLiteral("Дата сообщения"),
                                QStringLiteral("Дата последнего чтения")};
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(Model().headerData(column, Qt::Horizontal).toString(), titles[column]);
    QHeaderView *header = Grid.horizontalHeader();
    EXPECT_EQ(header->sectionSize(0), 32);
    EXPECT_EQ(header->sectionSize(1), 50);
    EXPECT_EQ(header->sectionSize(2), 147);
    // The -1 width of the last column gives the header's own default size.
    EXPECT_EQ(header->sectionSize(3), header->defaultSectionSize());

    EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Иван"));
    EXPECT_EQ(Cell(2, 1), QString());   // NULL
    EXPECT_EQ(Cell(4, 1), QStringLiteral("zoe"));
    // Dates in the regional short date and long time; midnight shows the date alone.
    EXPECT_EQ(Cell(0, 2), FormatShortDate(QDate(2024, 3, 5)) + QLatin1Char(' ') + FormatLongTime(QTime(14, 7, 9)));
    // Row 1 written at midnight shows only the date, while its read time at 10:00 shows both
    // parts.
    EXPECT_EQ(Cell(1, 2), FormatShortDate(QDate(2024, 3, 4)));
    EXPECT_EQ(Cell(1, 3), FormatShortDate(QDate(2024, 3, 4)) + QLatin1Char(' ') + FormatLongTime(QTime(10, 0)));
    EXPECT_EQ(Cell(2, 2), QString());
    // Numbers stand to the right, texts to the left.
    EXPECT_TRUE(Qt::Alignment(Model().index(0, 0).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignRight);
    EXPECT_TRUE(Qt::Alignment(Model().index(0, 1).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignLeft);
    // Read-only: nothing can be edited.
    EXPECT_FALSE(Model().flags(Model().index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(Grid.editTriggers(), QAbstractItemView::NoEditTriggers);

    // Opening makes the first row current, and the grid shows it so.
    EXPECT_EQ(ViewRow(), 0);
    EXPECT_EQ(SelectedRows(), QList<int>{0});
    EXPECT_EQ(MarkedRows(), QList<int>{0});
}

TEST_F(DBGridTest, WithoutColumnsOfItsOwnShowsEveryFieldUnderItsName)
{
    TDBGrid plain;
    plain.SetDataSource(&Source);
    Query->Open();
    // With no SetColumns, each of the query's five fields becomes a column, admin01_read included,
    // under its field name.
    ASSERT_EQ(plain.model()->columnCount(), 5);
    EXPECT_EQ(plain.model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("admin01_read"));
    EXPECT_EQ(plain.model()->index(1, 4).data().toString(), QStringLiteral("0"));
    Query->Close();
    EXPECT_EQ(plain.model()->rowCount(), 0);
}

TEST_F(DBGridTest, MovingTheQueryMovesTheSelectedRow)
{
    Grid.SetDataSource(&Source);
    Query->Open();
    struct TCase {
        const char *Move;
        std::function<void()> Action;
        int ExpectedRow;
    };
    // The moves run in order, each starting where the last one left the query: 3 to Last (5),
    // Prior (4), First (1), then Locate to bob (4). View rows are RecNo minus one.
    const TCase cases[] = {
        {"SetRecNo(3)", [&] { Query->SetRecNo(3); }, 2},
        {"Last", [&] { Query->Last(); }, 4},
        {"Prior", [&] { Query->Prior(); }, 3},
        {"First", [&] { Query->First(); }, 0},
        {"Locate bob", [&] { Query->Locate(QStringLiteral("login"), [](const TField &f) { return f.AsString() == QStringLiteral("bob"); }); }, 3},
    };
    for (const TCase &c : cases) {
        c.Action();
        EXPECT_EQ(ViewRow(), c.ExpectedRow) << c.Move;
        EXPECT_EQ(SelectedRows(), QList<int>{c.ExpectedRow}) << c.Move;
        EXPECT_EQ(MarkedRows(), QList<int>{c.ExpectedRow}) << c.Move;
    }
}

TEST_F(DBGridTest, ClickingARowMovesTheQueryBeforeTheClickIsReported)
{
    Grid.SetDataSource(&Source);
    Query->Open();
    std::vector<int> recNoAtClick;
    // The slot reads RecNo at the moment the signal fires, so 4 there proves that the query moved
    // before the click was reported.
    QObject::connect(&Grid, &TDBGrid::CellClicked, [&] { recNoAtClick.push_back(Query->RecNo()); });

    // View row 3 is RecNo 4.
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, CellCentre(3, 1));
    EXPECT_EQ(Query->RecNo(), 4);
    EXPECT_EQ(recNoAtClick, std::vector<int>{4});
    EXPECT_EQ(SelectedRows(), QList<int>{3});
    EXPECT_EQ(MarkedRows(), QList<int>{3});

    // Below the last row there is no cell: no click, no move.
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, QPoint(10, Grid.viewport()->height() - 3));
    EXPECT_EQ(Query->RecNo(), 4);
    EXPECT_EQ(recNoAtClick.size(), 1u);
}

TEST_F(DBGridTest, AReleasedKeyIsReportedAfterTheRowMoved)
{
    Grid.SetDataSource(&Source);
    Query->Open();
    std::vector<std::pair<int, int>> released;   // key, query row at the report
    // Each report pairs the key with the query's RecNo at that moment, so a pair with the new
    // RecNo shows that the move came first.
    QObject::connect(&Grid, &TDBGrid::KeyReleased, [&](int key) { released.emplace_back(key, Query->RecNo()); });
    struct TCase {
        int StartRecNo;
        Qt::Key Key;
        int ExpectedRecNo;
    };
    // Down from 1 gives 2, Up from 3 gives 2, End gives the last (5) and Home the first (1). Down
    // on 5 stays put, and Shift moves nothing yet is still reported.
    const TCase cases[] = {
        {1, Qt::Key_Down, 2},
        {3, Qt::Key_Up, 2},
        {2, Qt::Key_End, 5},
        {4, Qt::Key_Home, 1},
        {5, Qt::Key_Down, 5},     // already on the last row
        {2, Qt::Key_Shift, 2},    // any key is reported
    };
    for (const TCase &c : cases) {
        Query->SetRecNo(c.StartRecNo);
        released.clear();
        QTest::keyClick(&Grid, c.Key);
        EXPECT_EQ(Query->RecNo(), c.ExpectedRecNo) << c.Key;
        EXPECT_EQ(released, (std::vector<std::pair<int, int>>{{c.Key, c.ExpectedRecNo}})) << c.Key;
        // The selected view row is always RecNo minus one.
        EXPECT_EQ(SelectedRows(), QList<int>{c.ExpectedRecNo - 1}) << c.Key;
    }

    // A held key repeats; only its real release is reported.
    released.clear();
    // The last constructor argument marks the event as an auto-repeat, and it goes straight to the
    // grid without a press.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&Grid, &repeat);
    EXPECT_TRUE(released.empty());
}

TEST_F(DBGridTest, EnterIsReportedAndDoesNotMoveTheRow)
{
    Grid.SetDataSource(&Source);
    Query->Open();
    Query->SetRecNo(2);
    QSignalSpy enter(&Grid, &TDBGrid::EnterPressed);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&Grid, &press);
        // An accepted key event stops with the grid and does not go on to its parents.
        EXPECT_TRUE(press.isAccepted());
    }
    EXPECT_EQ(enter.size(), 2);
    EXPECT_EQ(Query->RecNo(), 2);
    EXPECT_EQ(SelectedRows(), QList<int>{1});
}

// Tab and Shift+Tab belong to the window: they move the focus to the next or the previous
// control, never from cell to cell or on to another row.
TEST_F(DBGridTest, TabMovesTheFocusOnAndLeavesTheRowWhereItIs)
{
    QWidget window;
    // The grid sits between two line edits so that Tab and Shift+Tab each have a neighbour to move
    // to.
    auto *layout = new QVBoxLayout(&window);
    auto *before = new QLineEdit(&window);
    auto *grid = new TDBGrid(&window);
    auto *after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(grid);
    layout->addWidget(after);
    grid->SetDataSource(&Source);
    Query->Open();
    window.resize(600, 300);
    window.show();
    // Focus moves only within the active window, so the test waits until the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Query->SetRecNo(2);
    const QModelIndex start = grid->currentIndex();

    struct TCase {
        const char *Name;
        Qt::KeyboardModifiers Modifiers;
        QWidget *Focus;
    };
    const TCase cases[] = {{"Tab", Qt::NoModifier, after}, {"Shift+Tab", Qt::ShiftModifier, before}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case puts the focus back on the grid first, because the case before moved it away.
        grid->setFocus();
        ASSERT_TRUE(grid->hasFocus());
        QTest::keyClick(grid, Qt::Key_Tab, c.Modifiers);
        EXPECT_EQ(QApplication::focusWidget(), c.Focus);
        EXPECT_EQ(Query->RecNo(), 2);
        EXPECT_EQ(grid->currentIndex(), start);
    }
}

TEST_F(DBGridTest, ARefetchShowsTheNewRowsOnTheQuerysCurrentRowAndKeepsColumnWidths)
{
    Grid.SetDataSource(&Source);
    Query->Open();
    // RecNo 4 is bob, in view row 3.
    Query->SetRecNo(4);
    Grid.horizontalHeader()->resizeSection(1, 120);   // the user widened the login column

    // A new user sorts first; the refresh re-finds bob, as the user list does.
    Db.Admin().Exec(QStringLiteral("INSERT INTO zeltaro_users (account_id, login) VALUES (0, 'aaa')"));
    // The spy starts after the insert. Exactly one DataChanged, raised by EnableControls, shows
    // that Close, Open and Locate raised none while controls were disabled.
    QSignalSpy dataChanged(Query.get(), &TSqlQuery::DataChanged);
    Query->DisableControls();
    Query->Close();
    Query->Open();
    Query->Locate(QStringLiteral("account_id"), [](const TField &f) { return f.AsInteger() == 4; });
    // Nothing reaches the grid until the query lets its controls know.
    EXPECT_EQ(Model().rowCount(), 5);
    EXPECT_EQ(ViewRow(), 3);
    Query->EnableControls();
    EXPECT_EQ(dataChanged.size(), 1);

    // Six rows now. bob moved from view row 3 to 4 and RecNo 5, and the view follows the query
    // rather than its old row.
    ASSERT_EQ(Model().rowCount(), 6);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("aaa"));
    EXPECT_EQ(Cell(4, 1), QStringLiteral("bob"));
    EXPECT_EQ(ViewRow(), 4);
    EXPECT_EQ(SelectedRows(), QList<int>{4});
    EXPECT_EQ(MarkedRows(), QList<int>{4});
    EXPECT_EQ(Grid.horizontalHeader()->sectionSize(1), 120);
    EXPECT_EQ(Query->RecNo(), 5);   // the grid did not move the query while catching up

    // Fewer rows in one refresh: the stale ones go, taking the view's current row with them;
    // the query's own current row is shown, and the grid does not drag the query elsewhere.
    Db.Admin().Exec(QStringLiteral("DELETE FROM zeltaro_users WHERE account_id > 1"));
    Query->DisableControls();
    Query->Close();
    Query->Open();
    Query->EnableControls();
    // Only accounts 0 and 1 remain. The reopened query stands on its first record, and the grid
    // shows that record instead of keeping a row index it no longer has.
    ASSERT_EQ(Model().rowCount(), 2);
    EXPECT_EQ(Cell(1, 1), QStringLiteral("Иван"));
    EXPECT_EQ(ViewRow(), 0);
    EXPECT_EQ(Query->RecNo(), 1);
    EXPECT_EQ(Grid.horizontalHeader()->sectionSize(1), 120);
}

TEST_F(DBGridTest, DrawHookColoursTheRowsItChoosesAndSeesEachRowsValues)
{
    Grid.SetDataSource(&Source);
    Query->Open();
    // RecNo 2 is view row 1, account 2.
    Query->SetRecNo(2);   // anna: unread and selected

    struct TSeen {
        int ViewRow;
        int AccountId;
        int DataCol;
        QString FieldName;
        bool Selected;
    };
    std::vector<TSeen> seen;
    // rowAt of the cell's centre gives the view row being painted. account_id is read from the
    // query at that moment, so each record shows which row the grid made current for the call.
    Grid.OnDrawColumnCell = [&](TDBGridDrawContext &context) {
        seen.push_back({Grid.rowAt(context.Rect.center().y()), Query->FieldByName(QStringLiteral("account_id")).AsInteger(),
                        context.DataCol, context.FieldName, context.Selected});
        if (Query->FieldByName(QStringLiteral("admin01_read")).AsInteger() == 0)
            context.Background = Fuchsia;
    };

    const QImage picture = Picture();
    // One entry per view row: true where admin01_read is 0, which the hook paints fuchsia.
    const std::vector<bool> unread = {false, true, true, false, true};
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(picture.pixelColor(CellBackground(row, column)) == Fuchsia, unread[row]) << row << "," << column;

    // The text is drawn again on the fuchsia: the selection's text colour on the selected row,
    // the normal text colour on the others.
    const auto anyPixel = [&](int row, int column, const std::function<bool(const QColor &)> &test) {
        const QRect rect = Grid.visualRect(Model().index(row, column));
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (test(picture.pixelColor(x, y)))
                    return true;
        return false;
    };
    const QColor selectedText = Grid.palette().color(QPalette::HighlightedText);
    const QColor normalText = Grid.palette().color(QPalette::Text);
    // Close means the sum of the channel differences is under 60, which allows for anti-aliased
    // text edges.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
    };
    // Row 1 is selected and fuchsia, and row 4 is fuchsia but not selected, so each must still
    // show its own text colour.
    EXPECT_TRUE(anyPixel(1, 1, [&](const QColor &c) { return near(c, selectedText); }));
    EXPECT_TRUE(anyPixel(4, 1, [&](const QColor &c) { return near(c, normalText); }));

    // The hook saw each painted cell with that cell's row made current.
    ASSERT_FALSE(seen.empty());
    const QStringList fields = {QStringLiteral("account_id"), QStringLiteral("login"), QStringLiteral("date_last_write"),
                                QStringLiteral("date_last_read")};
    std::set<std::pair<int, int>> cells;
    for (const TSeen &s : seen) {
        // AccountId equals view row plus one only if the query was moved to the painted row before
        // the hook ran.
        EXPECT_EQ(s.AccountId, s.ViewRow + 1);
        EXPECT_EQ(s.FieldName, fields.value(s.DataCol));
        EXPECT_EQ(s.Selected, s.ViewRow == 1);
        cells.insert({s.ViewRow, s.DataCol});
    }
    // 5 rows times 4 columns: every cell was painted and passed to the hook.
    EXPECT_EQ(cells.size(), 20u);
    // Painting leaves the current row where it was.
    EXPECT_EQ(Query->RecNo(), 2);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("account_id")).AsInteger(), 2);

    // A selected row the hook leaves alone keeps the selection colour.
    Query->SetRecNo(4);
    const QImage selectedRead = Picture();
    EXPECT_EQ(selectedRead.pixelColor(CellBackground(3, 1)), Grid.palette().color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(selectedRead.pixelColor(CellBackground(1, 1)), Fuchsia);
}

TEST_F(DBGridTest, AFailingDrawHookLeavesTheCellsAsDrawn)
{
    Grid.SetDataSource(&Source);
    Query->Open();
    int calls = 0;
    // The Background is set before the throw, so a fuchsia cell would mean the grid kept a context
    // that failed partway.
    Grid.OnDrawColumnCell = [&](TDBGridDrawContext &context) {
        ++calls;
        context.Background = Fuchsia;
        Query->FieldByName(QStringLiteral("admin04_read"));   // no such field: throws
    };
    QImage picture;
    // The exception must not leave the paint, and grab must still return a picture.
    EXPECT_NO_THROW(picture = Picture());
    EXPECT_GT(calls, 0);
    for (int row = 0; row < 5; ++row)
        EXPECT_NE(picture.pixelColor(CellBackground(row, 1)), Fuchsia) << row;
}

TEST_F(DBGridTest, SelectionStaysVisibleWithoutFocus)
{
    const QPalette colours = Grid.palette();
    // Equal Active and Inactive highlight colours keep the selected row looking the same when the
    // grid loses focus.
    EXPECT_EQ(colours.color(QPalette::Inactive, QPalette::Highlight), colours.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(colours.color(QPalette::Inactive, QPalette::HighlightedText),
              colours.color(QPalette::Active, QPalette::HighlightedText));
    EXPECT_EQ(Grid.selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST_F(DBGridTest, ShowsNoRowsWhenUnboundClosedEmptyOrGone)
{
    int hookCalls = 0;
    Grid.OnDrawColumnCell = [&](TDBGridDrawContext &) { ++hookCalls; };
    // With no rows, a click and a Down key must do nothing, and painting must call no hook.
    // hookCalls is never reset, so any call in an earlier state also fails the later ones.
    const auto expectNoRows = [&](const char *state) {
        EXPECT_EQ(Model().rowCount(), 0) << state;
        EXPECT_FALSE(Grid.currentIndex().isValid()) << state;
        EXPECT_TRUE(SelectedRows().isEmpty()) << state;
        EXPECT_FALSE(Picture().isNull()) << state;
        QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::keyClick(&Grid, Qt::Key_Down);
        EXPECT_EQ(hookCalls, 0) << state;
    };

    expectNoRows("never bound");
    Grid.SetDataSource(&Source);
    expectNoRows("query not open");
    Query->Open();
    ASSERT_EQ(Model().rowCount(), 5);
    Query->Close();
    expectNoRows("query closed");

    Query->Open();
    // The query is still open, but the data source no longer names it.
    Source.SetDataSet(nullptr);
    expectNoRows("data source emptied");
    Source.SetDataSet(Query.get());
    ASSERT_EQ(Model().rowCount(), 5);
    Grid.SetDataSource(nullptr);
    expectNoRows("grid unbound");

    Db.Admin().Exec(QStringLiteral("DELETE FROM zeltaro_users"));
    Grid.SetDataSource(&Source);
    Query->Close();
    Query->Open();
    expectNoRows("no rows in the result");
    // An empty result leaves the query on record 0.
    EXPECT_EQ(Query->RecNo(), 0);

    Query->Close();
    Db.Admin().Exec(QStringLiteral("INSERT INTO zeltaro_users (account_id, login) VALUES (7, 'x')"));
    Query->Open();
    ASSERT_EQ(Model().rowCount(), 1);
    // The grid must stop using the query it was showing, even though the data source has not been
    // told. The data source is cleared after the check so that nothing names the destroyed query
    // afterwards.
    Query.reset();   // the data source still names it
    expectNoRows("query destroyed");
    Source.SetDataSet(nullptr);
}

TEST_F(DBGridTest, AHundredThousandRowsBindAndTheLastOnesAreReachable)
{
    // MariaDB's seq_1_to_100000 sequence table gives seq from 1 to 100000. Account ids start at
    // 11, past the fixture's five, and admin01_read alternates between 1 and 0.
    Db.Admin().Exec(QStringLiteral("INSERT INTO zeltaro_users (account_id, login, admin01_read) "
                                   "SELECT seq + 10, CONCAT('user', seq), seq % 2 FROM seq_1_to_100000"));
    int hookCalls = 0;
    Grid.OnDrawColumnCell = [&](TDBGridDrawContext &) { ++hookCalls; };
    Grid.SetDataSource(&Source);
    Query->Open();
    // 5 fixture rows plus 100000 inserted.
    ASSERT_EQ(Model().rowCount(), 100005);

    Query->SetRecNo(100000);
    // RecNo 100000 is view row 99999, the 99995th inserted row, so its login is user99995. The
    // grid scrolls it into view.
    EXPECT_EQ(ViewRow(), 99999);
    EXPECT_TRUE(Grid.viewport()->rect().intersects(Grid.visualRect(Model().index(99999, 1))));
    EXPECT_EQ(Cell(99999, 1), QStringLiteral("user99995"));
    Picture();
    // Only what is on view is painted.
    EXPECT_GT(hookCalls, 0);
    // Far fewer than 400 calls, that is 4 columns times 100 rows, shows that only the visible rows
    // were painted and not the whole result.
    EXPECT_LT(hookCalls, 4 * 100);
}
