/*
 * Tests a memo bound through a data source to a real query over three seeded message rows: a
 * two-line text stored with CR LF, a short text, and a NULL. The memo shows the named field of the
 * query's current row and follows moves, closes and reopens, but not while controls are disabled.
 * The tests also cover a refresh that brings back the same text, a missing field, an unbound memo
 * and a destroyed query.
 */
#include "kit/DBMemo.h"

#include "tests/kit/DataControlsFixture.h"

#include <QScrollBar>

namespace {

// The memo over the announcement texts, which break lines with CR LF as stored.
class DBMemoTest : public DataControlsFixture {
protected:
    // The base fixture's constructor has already run, so Connection has its parameters before
    // Texts is built over it.
    DBMemoTest() : Texts(Connection, QStringLiteral("FDQueryNotify"))
    {
        // Row 1's CR LF is what the tests expect to see as a single line break; row 3's NULL is
        // the empty case that Last reaches.
        Db.Admin().Exec(QStringLiteral(
            "INSERT INTO zeltaro_message (id, account_id, `date`, direction, `text`, masss_message) VALUES "
            "(1, 0, '2024-03-01 10:00:00', 1, 'Первая строка\\r\\nВторая строка', 1),"
            "(2, 0, '2024-03-02 10:00:00', 1, 'Short', 1),"
            "(3, 0, '2024-03-03 10:00:00', 1, NULL, 1)"));
        Texts.SetSQL({QStringLiteral("SELECT id, `date`, `text` FROM zeltaro_message ORDER BY id")});
        TextSource.SetDataSet(&Texts);
        Memo.SetDataSource(&TextSource);
        Memo.SetDataField(QStringLiteral("text"));
    }
    // Unbinds the query from the source before the members are torn down, as the fixture's own
    // destructor does for its source.
    ~DBMemoTest() override { TextSource.SetDataSet(nullptr); }

    TSqlQuery Texts;
    TDataSource TextSource;
    TDBMemo Memo;
};

} // namespace

TEST_F(DBMemoTest, ShowsTheFieldOfTheCurrentRowAndFollowsIt)
{
    // Bound but not yet open, the memo shows nothing.
    EXPECT_EQ(Memo.toPlainText(), QString());
    Texts.Open();
    EXPECT_EQ(Memo.toPlainText(), QStringLiteral("Первая строка\nВторая строка"));
    // CR LF counts as one break, so the memo has two blocks, not three.
    EXPECT_EQ(Memo.document()->blockCount(), 2);

    Texts.Next();
    EXPECT_EQ(Memo.toPlainText(), QStringLiteral("Short"));
    Texts.Last();
    EXPECT_EQ(Memo.toPlainText(), QString());   // NULL
    Texts.First();
    EXPECT_EQ(Memo.toPlainText(), QStringLiteral("Первая строка\nВторая строка"));

    // Moves made while the controls are held back show when they are let go.
    Texts.DisableControls();
    // Record numbers start at 1, so 2 is the "Short" row.
    Texts.SetRecNo(2);
    EXPECT_EQ(Memo.toPlainText(), QStringLiteral("Первая строка\nВторая строка"));
    Texts.EnableControls();
    EXPECT_EQ(Memo.toPlainText(), QStringLiteral("Short"));
}

TEST_F(DBMemoTest, ARefetchShowsTheNewTextOfTheCurrentRow)
{
    Texts.Open();
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_message SET `text` = 'Новый текст' WHERE id = 1"));
    Texts.Close();
    // Closing the query empties the memo until it is opened again.
    EXPECT_EQ(Memo.toPlainText(), QString());
    Texts.Open();
    EXPECT_EQ(Memo.toPlainText(), QStringLiteral("Новый текст"));
}

TEST_F(DBMemoTest, ARefreshWithTheSameTextLeavesTheReaderWhereHeWas)
{
    // Sixty short lines in an 80-pixel-high memo give the scroll bar a maximum above 10, which the
    // ASSERT relies on.
    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_message SET `text` = REPEAT('строка\\r\\n', 60) WHERE id = 1"));
    Memo.resize(200, 80);
    Memo.show();
    Texts.Open();
    QScrollBar *scroll = Memo.verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 10);
    scroll->setValue(10);

    Texts.DisableControls();
    Texts.Close();
    Texts.Open();
    Texts.EnableControls();
    // The reopened row brings the same text, so the scroll position is kept.
    EXPECT_EQ(scroll->value(), 10);

    Db.Admin().Exec(QStringLiteral("UPDATE zeltaro_message SET `text` = 'Другой текст' WHERE id = 1"));
    Texts.DisableControls();
    Texts.Close();
    Texts.Open();
    Texts.EnableControls();
    EXPECT_EQ(Memo.toPlainText(), QStringLiteral("Другой текст"));
}

TEST_F(DBMemoTest, IsEmptyWhenUnboundEmptyOrItsFieldIsMissing)
{
    Texts.Open();
    ASSERT_FALSE(Memo.toPlainText().isEmpty());
    Memo.SetDataField(QStringLiteral("no_such_field"));
    EXPECT_EQ(Memo.toPlainText(), QString());
    Memo.SetDataField(QStringLiteral("TEXT"));   // field names match without regard to case
    EXPECT_EQ(Memo.toPlainText(), QStringLiteral("Первая строка\nВторая строка"));

    Memo.SetDataSource(nullptr);
    EXPECT_EQ(Memo.toPlainText(), QString());
    Texts.Next();   // no longer followed
    EXPECT_EQ(Memo.toPlainText(), QString());
    Memo.SetDataSource(&TextSource);
    // Rebinding shows the row the query moved to while unbound.
    EXPECT_EQ(Memo.toPlainText(), QStringLiteral("Short"));
    TextSource.SetDataSet(nullptr);
    EXPECT_EQ(Memo.toPlainText(), QString());

    TextSource.SetDataSet(&Texts);
    Db.Admin().Exec(QStringLiteral("DELETE FROM zeltaro_message"));
    Texts.Close();
    Texts.Open();
    // With no rows left, the memo is empty.
    EXPECT_EQ(Memo.toPlainText(), QString());
}

TEST_F(DBMemoTest, ForgetsAQueryThatIsDestroyed)
{
    // The query is owned here so that it can be destroyed while the source and memo still refer to
    // it.
    auto other = std::make_unique<TSqlQuery>(Connection, QStringLiteral("FDQueryOther"));
    other->SetSQL({QStringLiteral("SELECT 'Другой' AS `text`")});
    TDataSource otherSource(other.get());
    TDBMemo memo;
    memo.SetDataSource(&otherSource);
    memo.SetDataField(QStringLiteral("text"));
    other->Open();
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("Другой"));
    other.reset();
    EXPECT_EQ(memo.toPlainText(), QString());
    otherSource.SetDataSet(nullptr);
}
