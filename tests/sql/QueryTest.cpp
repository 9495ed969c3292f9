// Statements with parameters, fields, navigation and the signals that controls follow.
#include "tests/sql/SqlTestSupport.h"
#include "tests/support/ExpectThrow.h"

#include <gtest/gtest.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// What a control bound to the query hears.
struct TSignals {
    // Counts each DataChanged and records the row number carried by each CurrentChanged, in order
    // of arrival, so a case can check how often and where a bound control would repaint.
    explicit TSignals(TSqlQuery &query)
    {
        QObject::connect(&query, &TSqlQuery::DataChanged, [this] { ++Data; });
        QObject::connect(&query, &TSqlQuery::CurrentChanged, [this](int recNo) { Current << recNo; });
    }
    // DataChanged signals heard since construction; an Open alone brings it to 1.
    int Data = 0;
    // Row numbers from CurrentChanged, oldest first; last() is the latest position a control was
    // moved to.
    QList<int> Current;
};

// Each case gets a fresh scratch database with three people: 2 has NULL in born, note and score,
// and 1 was born at 02:30 on 1990-03-31.
class Query : public testing::Test {
protected:
    void SetUp() override
    {
        // Setup uses only the admin link, never Connection, so Log starts every case empty.
        PointAt(Connection, Db);
        Log.Watch(Connection);
        Db.Admin().Exec(u"CREATE TABLE people (id INT NOT NULL PRIMARY KEY, name VARCHAR(50), born DATETIME, note LONGTEXT, score DECIMAL(6,2))"_s);
        Db.Admin().Exec(u"INSERT INTO people VALUES (1,'Ann','1990-03-31 02:30:00','a',1.5),(2,'bob',NULL,NULL,NULL),"
                        "(3,'Cid','2000-01-01 00:00:00','c',3)"_s);
    }
    // Members are built in this order and destroyed in reverse, so Connection goes before the
    // scratch database it points at.
    TScratchDatabase Db;
    TSqlConnection Connection;
    TSqlEvents Log;
};

TEST_F(Query, ParametersAreSubstitutedByNameWithoutRegardToCase)
{
    TSqlQuery query(Connection, u"Q"_s);
    query.SetSQL({u"SELECT id FROM people -- :ignored"_s, u"WHERE id = :ID OR name = :who OR id = :id /* :x */"_s, u"ORDER BY id"_s});
    EXPECT_THROW(query.ParamByName(u"ignored"_s), EDatabaseError);
    EXPECT_THROW(query.ParamByName(u"x"_s), EDatabaseError);
    query.ParamByName(u"id"_s).SetAsInteger(3);
    query.ParamByName(u"WHO"_s).SetAsString(u"Ann"_s);
    query.Open();
    ASSERT_EQ(query.RecordCount(), 2);
    EXPECT_EQ(query.FieldByName(u"ID"_s).AsInteger(), 1);

    // A value set stays when the text changes but still names the parameter.
    query.AddLine(u"LIMIT 1"_s);
    // AddLine changes the text, which closes the query.
    EXPECT_FALSE(query.Active());
    query.Open();
    // LIMIT 1 keeps only row 1, the first of the two by id.
    EXPECT_EQ(query.RecordCount(), 1);

    // An unset or cleared parameter is NULL: it matches nothing.
    query.ParamByName(u"who"_s).Clear();
    query.ParamByName(u"id"_s).Clear();
    // Close and Open run the statement again with the cleared values; a comparison with NULL is
    // never true, so no row matches.
    query.Close();
    query.Open();
    EXPECT_EQ(query.RecordCount(), 0);
    EXPECT_TRUE(Log.Lines.isEmpty());
}

TEST_F(Query, UnknownParameterOrFieldFiresNoEvent)
{
    TSqlQuery query(Connection, u"FDQueryX"_s);
    Log.Watch(query);
    query.SetSQL({u"SELECT id, name FROM people"_s});
    // An unknown parameter is found without the server: the layer's error carries the name.
    const auto noParam = ExpectThrow<EDatabaseError>([&] { query.ParamByName(u"nope"_s); }, "ParamByName");
    ASSERT_TRUE(noParam);
    EXPECT_TRUE(noParam->Message().contains(u"nope"_s));
    query.Open();
    const auto noField = ExpectThrow<EDatabaseError>([&] { query.FieldByName(u"born"_s); }, "FieldByName");
    ASSERT_TRUE(noField);
    // The layer's field error reads "<query name>: Field '<name>' not found".
    EXPECT_EQ(noField->Message(), u"FDQueryX: Field 'born' not found"_s);
    EXPECT_EQ(query.FieldByName(u"NAME"_s).AsString(), u"Ann"_s);
    EXPECT_TRUE(Log.Lines.isEmpty());
}

TEST_F(Query, DefinedFieldsAreTheOnlyFields)
{
    TSqlQuery query(Connection, u"Q"_s);
    query.SetSQL({u"SELECT * FROM people ORDER BY id"_s});
    query.DefineField(u"id"_s, TFieldType::Integer, 0, true);
    query.DefineField(u"name"_s, TFieldType::String, 50);
    query.DefineField(u"born"_s, TFieldType::DateTime);
    query.Open();
    // SELECT * returns five columns, but only the three defined ones become fields.
    EXPECT_EQ(query.FieldCount(), 3);
    EXPECT_EQ(query.FindField(u"note"_s), nullptr);   // in the result, but not defined
    EXPECT_THROW(query.FieldByName(u"score"_s), EDatabaseError);
    EXPECT_EQ(query.FieldByName(u"name"_s).AsString(), u"Ann"_s);
    // Fields survive closing; they read again after the next open.
    query.Close();
    // A defined field still exists after Close, but reading it throws until the next Open.
    EXPECT_THROW(query.FieldByName(u"name"_s).AsString(), EDatabaseError);
    query.Open();
    EXPECT_EQ(query.FieldByName(u"id"_s).AsInteger(), 1);
}

// A column of the statement, the type defined for it, and whether Open must accept the pair.
struct TFieldCase {
    const char *Column;
    TFieldType Type;
    bool Fits;
};

// Built on the Query fixture, so each case has the people table and a watched connection.
class FieldTypes : public Query, public testing::WithParamInterface<TFieldCase> {};

TEST_P(FieldTypes, DefinedFieldMustFindAColumnOfItsKind)
{
    const TFieldCase &c = GetParam();
    TSqlQuery query(Connection, u"Q"_s);
    Log.Watch(query);
    // One column of each kind: total from SUM, nothing as a bare NULL, today as a date without
    // time.
    query.SetSQL({u"SELECT id, name, born, note, score, SUM(id) AS total, NULL AS nothing, CURDATE() AS today FROM people GROUP BY id"_s});
    query.DefineField(QString::fromLatin1(c.Column), c.Type);
    if (c.Fits) {
        EXPECT_NO_THROW(query.Open());
        EXPECT_TRUE(query.Active());
    } else {
        const auto e = ExpectThrow<EDatabaseError, EMySQLNativeException>([&] { query.Open(); },
                                                                          "Open with a field that does not fit");
        ASSERT_TRUE(e);
        // Open refuses a field that does not fit, and its message names the column.
        EXPECT_TRUE(e->Message().contains(QString::fromLatin1(c.Column))) << e->what();
        EXPECT_FALSE(query.Active());
    }
    EXPECT_TRUE(Log.Lines.isEmpty());
}

// Integer takes INT, SUM and NULL; String takes VARCHAR; Memo takes LONGTEXT; DateTime takes
// DATETIME and a date; every other pair, a DECIMAL as Integer and a column absent from the result
// are refused.
INSTANTIATE_TEST_SUITE_P(Kinds, FieldTypes, testing::Values(
    TFieldCase{"id", TFieldType::Integer, true},
    TFieldCase{"total", TFieldType::Integer, true},
    TFieldCase{"nothing", TFieldType::Integer, true},
    TFieldCase{"name", TFieldType::String, true},
    TFieldCase{"note", TFieldType::Memo, true},
    TFieldCase{"born", TFieldType::DateTime, true},
    TFieldCase{"today", TFieldType::DateTime, true},
    TFieldCase{"name", TFieldType::Integer, false},
    TFieldCase{"score", TFieldType::Integer, false},
    TFieldCase{"id", TFieldType::String, false},
    TFieldCase{"born", TFieldType::Memo, false},
    TFieldCase{"note", TFieldType::DateTime, false},
    TFieldCase{"missing_column", TFieldType::Integer, false}));

TEST_F(Query, FieldReadsNullsNumbersAndWallClockTimes)
{
    TSqlQuery query(Connection, u"Q"_s);
    query.SetSQL({u"SELECT id, name, born, note, score, '0000-00-00 00:00:00' AS zero, 'x' AS bad FROM people ORDER BY id"_s});
    query.Open();
    // 1990-03-31 02:30 does not exist in some local zones; it must come back unshifted.
    const TWallClock born = query.FieldByName(u"born"_s).AsDateTime();
    EXPECT_EQ(born.Date, QDate(1990, 3, 31));
    EXPECT_EQ(born.Time, QTime(2, 30));
    // score is 1.50 on the first row, not a whole number, so AsInteger throws rather than cutting
    // it.
    EXPECT_THROW(query.FieldByName(u"score"_s).AsInteger(), EDatabaseError);   // 1.50
    EXPECT_THROW(query.FieldByName(u"bad"_s).AsInteger(), EDatabaseError);
    EXPECT_THROW(query.FieldByName(u"bad"_s).AsDateTime(), EDatabaseError);
    // The zero date reads as an invalid date, not as an error.
    EXPECT_FALSE(query.FieldByName(u"zero"_s).AsDateTime().Date.isValid());
    // Row 2 (bob) holds a name but NULL in the other three columns.
    query.Next();
    EXPECT_FALSE(query.FieldByName(u"name"_s).IsNull());
    for (const QString &name : {u"born"_s, u"note"_s, u"score"_s})
        EXPECT_TRUE(query.FieldByName(name).IsNull()) << name.toStdString();
}

TEST_F(Query, NullReadsAsZeroEmptyAndInvalid)
{
    TSqlQuery query(Connection, u"Q"_s);
    query.SetSQL({u"SELECT NULL AS n, born FROM people WHERE id = 2"_s});
    query.Open();
    const TField &n = query.FieldByName(u"n"_s);
    EXPECT_TRUE(n.IsNull());
    // A NULL reads as 0, an empty string, a null byte array and an invalid date.
    EXPECT_EQ(n.AsInteger(), 0);
    EXPECT_EQ(n.AsString(), QString());
    EXPECT_TRUE(n.AsBytes().isNull());
    EXPECT_FALSE(query.FieldByName(u"born"_s).AsDateTime().Date.isValid());
}

TEST_F(Query, NavigationAndLocate)
{
    TSqlQuery query(Connection, u"Q"_s);
    query.SetSQL({u"SELECT id, name FROM people ORDER BY id"_s});
    TSignals heard(query);
    query.Open();
    // Open moves to record 1 and sets Bof there.
    EXPECT_EQ(query.RecNo(), 1);
    EXPECT_TRUE(query.Bof());
    EXPECT_FALSE(query.Eof());

    QList<int> seen;
    for (query.First(); !query.Eof(); query.Next())
        seen << query.FieldByName(u"id"_s).AsInteger();
    EXPECT_EQ(seen, (QList<int>{1, 2, 3}));
    // Next past the last row sets Eof but leaves RecNo on row 3.
    EXPECT_EQ(query.RecNo(), 3);

    // Locate matches in list order, case rules are the caller's.
    EXPECT_TRUE(query.Locate(u"name"_s, [](const TField &f) { return f.AsString().compare(u"BOB"_s, Qt::CaseInsensitive) == 0; }));
    EXPECT_EQ(query.RecNo(), 2);
    EXPECT_FALSE(query.Eof());
    // A successful Locate moves the current row and tells controls its number.
    EXPECT_EQ(heard.Current.last(), 2);
    EXPECT_FALSE(query.Locate(u"name"_s, [](const TField &f) { return f.AsString() == u"zed"_s; }));
    // A Locate that finds nothing leaves the position where it was.
    EXPECT_EQ(query.RecNo(), 2);
    EXPECT_THROW(query.Locate(u"nope"_s, [](const TField &) { return true; }), EDatabaseError);

    // SetRecNo clamps to 1..RecordCount: 99 gives 3 and -5 gives 1.
    query.SetRecNo(99);
    EXPECT_EQ(query.RecNo(), 3);
    query.SetRecNo(-5);
    EXPECT_EQ(query.RecNo(), 1);
    // Prior on the first row sets Bof without moving further.
    query.Prior();
    EXPECT_TRUE(query.Bof());
    query.Last();
    // Last sets Eof while the last row's values stay readable.
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.FieldByName(u"name"_s).AsString(), u"Cid"_s);

    // Another row can be read without moving the current one.
    {
        // The scope takes a zero-based row index, unlike the one-based RecNo, and puts the current
        // row back when it ends.
        TSqlQuery::TActiveRecordScope scope(query, 0);
        EXPECT_EQ(query.FieldByName(u"name"_s).AsString(), u"Ann"_s);
    }
    EXPECT_EQ(query.FieldByName(u"name"_s).AsString(), u"Cid"_s);
    {
        TSqlQuery::TActiveRecordScope scope(query, 1);
        EXPECT_EQ(query.FieldByName(u"name"_s).AsBytes(), QByteArray("bob"));
    }
}

// A grid paints the last page straight after the open, then the first, then rows around the
// selection: every row reads its own values, NULLs and lengths, in whatever order it is asked.
TEST_F(Query, RowsReadInAnyOrderAfterTheOpen)
{
    TSqlQuery query(Connection, u"Q"_s);
    // MariaDB's sequence table seq_1_to_50 gives n 1..50; row 25 is n 26: word "xxxxx26" (26 % 7
    // is 5) and twice 52, while row 49 is n 50: word "x50" and twice NULL.
    query.SetSQL({u"SELECT seq AS n, CONCAT(REPEAT('x', seq % 7), seq) AS word, IF(seq % 5 = 0, NULL, seq * 2) AS twice "
                  "FROM seq_1_to_50"_s});
    query.Open();
    ASSERT_EQ(query.RecordCount(), 50);
    // Rows are asked out of order and some twice, as a grid paints pages.
    for (const int row : {49, 0, 25, 26, 24, 49, 48, 1, 0}) {
        TSqlQuery::TActiveRecordScope scope(query, row);
        const int n = row + 1;
        EXPECT_EQ(query.FieldByName(u"n"_s).AsInteger(), n) << row;
        EXPECT_EQ(query.FieldByName(u"word"_s).AsBytes(), QByteArray(n % 7, 'x') + QByteArray::number(n)) << row;
        EXPECT_EQ(query.FieldByName(u"twice"_s).IsNull(), n % 5 == 0) << row;
        if (n % 5 != 0) {
            EXPECT_EQ(query.FieldByName(u"twice"_s).AsInteger(), n * 2) << row;
        }
    }
    query.Last();
    EXPECT_EQ(query.FieldByName(u"n"_s).AsInteger(), 50);
    query.First();
    EXPECT_EQ(query.FieldByName(u"word"_s).AsString(), u"x1"_s);
}

TEST_F(Query, EmptyResultIsBothEnds)
{
    TSqlQuery query(Connection, u"Q"_s);
    query.SetSQL({u"SELECT id FROM people WHERE id < 0"_s});
    query.Open();
    EXPECT_TRUE(query.Active());
    EXPECT_TRUE(query.IsEmpty());
    EXPECT_TRUE(query.Eof());
    EXPECT_TRUE(query.Bof());
    // An empty result has no current record, so RecNo is 0 and Bof and Eof are both true.
    EXPECT_EQ(query.RecNo(), 0);
    // The field exists from the result's columns but has no row, so it reads as NULL.
    EXPECT_TRUE(query.FieldByName(u"id"_s).IsNull());
    query.Next();
    EXPECT_TRUE(query.Eof());
}

TEST_F(Query, DisabledControlsHearOneChangeAtTheEnd)
{
    TSqlQuery query(Connection, u"Q"_s);
    query.SetSQL({u"SELECT id FROM people ORDER BY id"_s});
    TSignals heard(query);
    query.Open();
    EXPECT_EQ(heard.Data, 1);

    // Disabling nests: two calls need two EnableControls before controls hear anything.
    query.DisableControls();
    query.DisableControls();
    for (query.First(); !query.Eof(); query.Next()) {
    }
    query.Close();
    query.Open();
    query.EnableControls();
    // After the first of two enables controls are still disabled, so nothing is sent yet.
    EXPECT_EQ(heard.Data, 1);
    EXPECT_TRUE(query.ControlsDisabled());
    query.EnableControls();
    // The last enable sends one DataChanged for everything done while disabled, and no
    // CurrentChanged.
    EXPECT_EQ(heard.Data, 2);
    EXPECT_EQ(heard.Current.size(), 0);
    EXPECT_FALSE(query.ControlsDisabled());

    // Nothing happened while disabled: nothing to tell.
    query.DisableControls();
    query.EnableControls();
    // With nothing changed while disabled, enabling sends no signal.
    EXPECT_EQ(heard.Data, 2);
    query.Next();
    // Once enabled, each move is heard again.
    EXPECT_EQ(heard.Current.size(), 1);
}

TEST_F(Query, ChangingTheStatementClosesTheQuery)
{
    TSqlQuery query(Connection, u"Q"_s);
    query.SetSQL({u"SELECT id FROM people"_s, u"WHERE id = 1"_s});
    query.Open();
    // Removing the WHERE line closes the query; the next Open returns all 3 rows.
    query.RemoveLine(1);
    EXPECT_FALSE(query.Active());
    query.Open();
    EXPECT_EQ(query.RecordCount(), 3);
    query.SetSQL({u"SELECT 1 AS a"_s});
    EXPECT_FALSE(query.Active());
    // A line index past the end throws the layer's error.
    EXPECT_THROW(query.RemoveLine(5), EDatabaseError);
}

TEST_F(Query, ExecSqlCountsRowsAndDrainsExtraResults)
{
    TSqlQuery query(Connection, u"Q"_s);
    query.SetSQL({u"UPDATE people SET name = CONCAT(name, '!') WHERE id >= :min"_s});
    query.ParamByName(u"min"_s).SetAsInteger(2);
    query.ExecSQL();
    // min 2 updates ids 2 and 3; id 1 keeps its name.
    EXPECT_EQ(query.RowsAffected(), 2u);
    EXPECT_EQ(Db.Admin().Scalar(u"SELECT GROUP_CONCAT(name ORDER BY id) FROM people"_s), QByteArray("Ann,bob!,Cid!"));

    // A procedure answers with a result and a status: both must be read before the next statement.
    Db.Admin().Exec(u"CREATE PROCEDURE two() BEGIN SELECT 1; SELECT 2; END"_s);
    TSqlQuery call(Connection, u"Call"_s);
    call.SetSQL({u"CALL two()"_s});
    // Open reads the procedure's first result only; the second result and the status are still
    // pending on the link.
    call.Open();
    EXPECT_EQ(call.Field(0).AsInteger(), 1);
    // These statements succeed only because the pending results were read and dropped first; the
    // UPDATE changes rows 2 and 3 again.
    call.ExecSQL();
    query.ExecSQL();
    EXPECT_EQ(query.RowsAffected(), 2u);

    // Open of a statement without rows is the layer's own error.
    TSqlQuery insert(Connection, u"Ins"_s);
    Log.Watch(insert);
    insert.SetSQL({u"DELETE FROM people WHERE id = 99"_s});
    // A statement without rows cannot be opened: the layer refuses it and fires no event.
    EXPECT_THROW(insert.Open(), EDatabaseError);
    EXPECT_TRUE(Log.Lines.isEmpty());
}

// The server accepted the statement and began to send its rows, then failed: the statement
// failed, so its query hears of it first, then the connection.
TEST_F(Query, ServerErrorWhileReadingTheRowsFiresQueryThenConnection)
{
    Db.Admin().Exec(u"CREATE TABLE tags (id INT, tag VARCHAR(10))"_s);
    // Person 3 has two tags, so the scalar subquery returns more than one row there: server error
    // 1242.
    Db.Admin().Exec(u"INSERT INTO tags VALUES (1,'x'),(3,'y'),(3,'z')"_s);
    TSqlQuery query(Connection, u"FDQueryUserList"_s);
    Log.Watch(query);
    // Person 3 has two tags: the scalar subquery fails only once the server reaches that row.
    query.SetSQL({u"SELECT id, (SELECT tag FROM tags WHERE tags.id = people.id) AS tag FROM people ORDER BY id"_s});
    const auto e = ExpectThrow<EMySQLNativeException>([&] { query.Open(); }, "Open of a list failing at a row");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->ErrorCode(), 1242u) << e->what();
    // The same text reaches the query's handler first, then the connection's.
    EXPECT_EQ(Log.Lines, (QStringList{u"query: "_s + e->Message(), u"conn: "_s + e->Message()}));
    EXPECT_FALSE(query.Active());
    // The connection is still usable for the next statement.
    Log.Lines.clear();
    query.SetSQL({u"SELECT COUNT(*) AS n FROM people"_s});
    query.Open();
    EXPECT_EQ(query.FieldByName(u"n"_s).AsInteger(), 3);
    EXPECT_TRUE(Log.Lines.isEmpty());
    EXPECT_EQ(Log.BusyDepth, 0);
}

// While the rows come, a killed statement is the server's error (the query's, then the
// connection's); a connection cut under them is the client's alone, repaired and run again.
TEST_F(Query, RowsCutByTheServerOrByTheLinkFireDifferentEvents)
{
    // The first pass kills only the statement, the second the whole session.
    for (const bool wholeConnection : {false, true}) {
        SCOPED_TRACE(wholeConnection ? "KILL" : "KILL QUERY");
        Log.Lines.clear();
        TSqlQuery id(Connection, u"Id"_s);
        id.SetSQL({u"SELECT CONNECTION_ID() AS id"_s});
        id.Open();
        // The session's id, which the other connection's KILL names.
        const qint64 thread = id.FieldByName(u"id"_s).AsLargeInt();
        TSqlQuery query(Connection, u"FDQueryUserList"_s);
        Log.Watch(query);
        // The first two rows fill the server's network buffer, so the column list and they
        // reach the client before the third row, which waits in SLEEP.
        query.SetSQL({u"SELECT id, REPEAT('x', 40000) AS pad, IF(id = 3, SLEEP(:wait), 0) AS s FROM people ORDER BY id"_s});
        query.ParamByName(u"wait"_s).SetAsInteger(30);
        // The killer polls the process list until this session sleeps on row 3, so the kill lands
        // while rows are arriving.
        std::thread killer([&] {
            TAdminConnection admin(Db.Address());
            const QString waiting = u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND STATE = 'User sleep'"_s.arg(thread);
            while (admin.Scalar(waiting) != "1")
                std::this_thread::yield();
            admin.Exec((wholeConnection ? u"KILL %1"_s : u"KILL QUERY %1"_s).arg(thread));
        });
        // KILL ends the session: the client sees a lost link, fires one connection event,
        // reconnects and runs the statement again.
        if (wholeConnection) {
            // The repair runs the statement again, this time without the wait.
            Connection.AfterConnect = [&](TSqlConnection &) { query.ParamByName(u"wait"_s).SetAsInteger(0); };
            EXPECT_NO_THROW(query.Open());
            killer.join();
            // Cleared so later statements on this connection keep their parameter values.
            Connection.AfterConnect = nullptr;
            ASSERT_EQ(Log.Lines.size(), 1) << Log.Lines.join(u'\n').toStdString();
            EXPECT_TRUE(Log.Lines[0].startsWith(u"conn: "_s));
            EXPECT_TRUE(query.Active());
        } else {
            const auto e = ExpectThrow<EMySQLNativeException>([&] { query.Open(); }, "Open of a killed statement");
            ASSERT_TRUE(e);
            // KILL QUERY leaves the session alive: the server answers 1317 and both handlers hear
            // it.
            EXPECT_EQ(e->ErrorCode(), 1317u) << e->what();
            EXPECT_EQ(Log.Lines, (QStringList{u"query: "_s + e->Message(), u"conn: "_s + e->Message()}));
            killer.join();
        }
    }
    EXPECT_EQ(Log.BusyDepth, 0);
}

// The parameters are found where the server reads code: inside the comments it runs, and
// after a backslash-ended text when the session takes backslashes literally.
TEST_F(Query, ParametersFollowWhatTheServerRuns)
{
    TSqlQuery query(Connection, u"Q"_s);
    query.SetSQL({u"SELECT 1 /*! + :a */ /*M!100000 + :b */ /*!999999 + :no */ AS v"_s});
    query.ParamByName(u"a"_s).SetAsInteger(10);
    query.ParamByName(u"b"_s).SetAsInteger(100);
    query.Open();
    EXPECT_EQ(query.FieldByName(u"v"_s).AsInteger(), 111);

    // Closed so the next Open connects again and AfterConnect sets the session mode first.
    Connection.Close();
    Connection.AfterConnect = [](TSqlConnection &c) { c.ExecDirect(u"SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'"_s); };
    // With NO_BACKSLASH_ESCAPES 'a\' is a whole text, so :p after it is a parameter.
    query.SetSQL({u"SELECT 'a\\' AS s, :p AS p"_s});
    query.ParamByName(u"p"_s).SetAsString(u"x'\\"_s);
    query.Open();
    EXPECT_EQ(query.FieldByName(u"s"_s).AsString(), u"a\\"_s);
    // A value holding a quote and a backslash comes back unchanged in that mode.
    EXPECT_EQ(query.FieldByName(u"p"_s).AsString(), u"x'\\"_s);
}

TEST_F(Query, FailingStatementFiresQueryThenConnectionWithTheSameText)
{
    TSqlQuery query(Connection, u"FDQuerySend"_s);
    Log.Watch(query);
    int connects = 0;
    // Counts connects; the first ExecSQL opens the connection, so 1 means no repair followed.
    Connection.AfterConnect = [&](TSqlConnection &) { ++connects; };
    // A missing table and a syntax error: both are the server's errors about the statement.
    for (const QString &sql : {u"INSERT INTO nowhere VALUES (1)"_s, u"SELEC 1"_s}) {
        query.SetSQL({sql});
        const auto e = ExpectThrow<EMySQLNativeException>([&] { query.ExecSQL(); }, "ExecSQL of " + sql.toStdString());
        ASSERT_TRUE(e);
        ASSERT_EQ(Log.Lines.size(), 2);
        EXPECT_EQ(Log.Lines[0], u"query: "_s + e->Message());
        EXPECT_EQ(Log.Lines[1], u"conn: "_s + e->Message());
        EXPECT_FALSE(e->Message().isEmpty());
        Log.Lines.clear();
    }
    // No repair for a faulty statement: still the first connection.
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(Connection.Connected());
    EXPECT_EQ(Log.BusyDepth, 0);
}

} // namespace
