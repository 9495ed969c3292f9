// The six statements against a real support database: what each list returns and in which
// order, and what each insert stores.
#include "tests/data/DMFixture.h"
#include "tests/support/Readings.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString Utf8(const QByteArray &bytes) { return QString::fromUtf8(bytes); }

class DMStatementsTest : public ::testing::Test {
protected:
    DMStatementsTest() : Connected(Db.ConnectionParams()) {}
    TDM &DM() { return *Connected.DM; }
    TScratchDatabase Db;
    TConnectedDM Connected;
};

} // namespace

// Other parts of the console edit these statements by line (the recipients clause is added as
// the twelfth line of the announcement insert), so the lines, trailing blanks included, are
// part of the contract.
TEST(DMStatementLines, EachQueryKeepsItsStatementLineByLine)
{
    TExeFolder folder;
    TDM dm(folder.Path(), nullptr);
    const struct {
        TSqlQuery &Query;
        QStringList Lines;
    } cases[] = {
        {dm.FDQueryUserList,
         {u"SELECT"_s, u"*"_s, u"FROM"_s, u"zeltaro_users"_s, u"ORDER BY"_s, u"date_last_write DESC,"_s,
          u"login ASC"_s}},
        {dm.FDQueryNotify,
         {u"SELECT"_s, u"zeltaro_message.date,"_s, u"zeltaro_message.text,"_s, u"zeltaro_message.masss_message"_s,
          u"FROM"_s, u"zeltaro_message"_s, u"WHERE"_s, u"zeltaro_message.masss_message = 1"_s, u"GROUP BY"_s,
          u"zeltaro_message.text"_s, u"ORDER BY"_s, u"zeltaro_message.date DESC"_s}},
        {dm.FDQueryMessageList,
         {u"SELECT"_s, u"zeltaro_message.date,"_s, u"zeltaro_message.direction,"_s, u"zeltaro_message.author,"_s,
          u"zeltaro_message.text,"_s, u"zeltaro_message.service_text"_s, u"FROM"_s, u"zeltaro_message"_s,
          u"WHERE"_s, u"zeltaro_message.account_id = :account_id AND"_s, u"masss_message = 0"_s, u"ORDER BY"_s,
          u"zeltaro_message.date ASC"_s}},
        {dm.FDQuerySend,
         {u"INSERT INTO zeltaro_message "_s, u"(`account_id`,`date`,`read`,`direction`,`author`,`text`) "_s,
          u"VALUES (:account,NOW(),0,1,:author,:Text)"_s}},
        {dm.FDQueryNotifyPost,
         {u"INSERT INTO zeltaro_message "_s, u"(account_id,date,`read`,direction,author,masss_message,text)"_s,
          u"SELECT "_s, u"account_id, "_s, u"Now() as date_message, "_s, u"0 as `read`, "_s,
          u"1 as direction, "_s, u":author as author, "_s, u"1 as masss_message, "_s, u":Text as text "_s,
          u"FROM zeltaro_users"_s}},
        {dm.FDQueryMarkAsRead, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Query.Name().toStdString());
        EXPECT_EQ(c.Query.SQL(), c.Lines);
    }
    EXPECT_EQ(dm.DSUserList.DataSet(), &dm.FDQueryUserList);
    EXPECT_EQ(dm.DSNotify.DataSet(), &dm.FDQueryNotify);
}

TEST_F(DMStatementsTest, UserListIsNewestWriterFirstThenByLogin)
{
    Db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, date_last_write, date_last_read, "
                    "admin01_read, admin02_read, admin03_read) VALUES "
                    "(1, 'bob',   '2024-03-01 10:00:00', NULL, 1, 0, NULL),"
                    "(2, 'alice', '2024-03-01 10:00:00', '2024-02-01 09:30:15', 0, 1, 1),"
                    "(3, 'carl',  '2024-03-02 08:00:00', NULL, 1, 1, 1),"
                    "(4, 'dave',  NULL, NULL, 1, 1, 1),"
                    "(5, 'aaron', '2024-03-01 10:00:00', NULL, 2, 1, 1)"_s);
    ASSERT_TRUE(DM().ConnectDB());
    ASSERT_TRUE(WaitForReadings(DM()));
    EXPECT_EQ(DM().FDQueryUserList.RecNo(), 1);

    const std::vector<QStringList> expected = {
        {u"3"_s, u"carl"_s, u"2024-03-02 08:00:00"_s, u"<null>"_s, u"1"_s, u"1"_s, u"1"_s},
        {u"5"_s, u"aaron"_s, u"2024-03-01 10:00:00"_s, u"<null>"_s, u"2"_s, u"1"_s, u"1"_s},
        {u"2"_s, u"alice"_s, u"2024-03-01 10:00:00"_s, u"2024-02-01 09:30:15"_s, u"0"_s, u"1"_s, u"1"_s},
        {u"1"_s, u"bob"_s, u"2024-03-01 10:00:00"_s, u"<null>"_s, u"1"_s, u"0"_s, u"<null>"_s},
        {u"4"_s, u"dave"_s, u"<null>"_s, u"<null>"_s, u"1"_s, u"1"_s, u"1"_s},
    };
    EXPECT_EQ(ReadRows(DM().FDQueryUserList,
                       {u"account_id"_s, u"login"_s, u"date_last_write"_s, u"date_last_read"_s,
                        u"admin01_read"_s, u"admin02_read"_s, u"admin03_read"_s}),
              expected);

    // A NULL read flag counts as 0 (unread) for the console.
    DM().FDQueryUserList.Last();
    DM().FDQueryUserList.Prior();
    EXPECT_EQ(DM().FDQueryUserList.FieldByName(u"login"_s).AsString(), u"bob"_s);
    EXPECT_EQ(DM().FDQueryUserList.FieldByName(u"admin03_read"_s).AsInteger(), 0);
    EXPECT_EQ(DM().FDQueryUserList.FieldByName(u"account_id"_s).AsInteger(), 1);
    EXPECT_TRUE(Connected.Log.Lines.isEmpty()) << Connected.Log.Lines.join(u'\n').toStdString();
}

// Only the defined fields exist: a read-flag column without a definition (administrator 04)
// cannot be read even though the table has it and SELECT * returns it; that is the layer's
// own error, which is not logged.
TEST_F(DMStatementsTest, UserListExposesOnlyItsDefinedFields)
{
    Db.Admin().Exec(u"ALTER TABLE zeltaro_users ADD admin04_read INT NULL DEFAULT 0"_s);
    Db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, AndroidPelnix, admin04_read) "
                    "VALUES (1, 'bob', 1, 0)"_s);
    ASSERT_TRUE(DM().ConnectDB());
    ASSERT_TRUE(WaitForReadings(DM()));
    TSqlQuery &list = DM().FDQueryUserList;
    EXPECT_EQ(list.FieldCount(), 7);
    EXPECT_EQ(list.FieldByName(u"admin01_read"_s).AsInteger(), 1);
    EXPECT_THROW(list.FieldByName(u"admin04_read"_s), EDatabaseError);
    EXPECT_EQ(list.FindField(u"AndroidPelnix"_s), nullptr);

    const TField &account = list.FieldByName(u"account_id"_s);
    EXPECT_EQ(account.DataType(), TFieldType::Integer);
    EXPECT_TRUE(account.Required());
    const TField &login = list.FieldByName(u"login"_s);
    EXPECT_EQ(login.DataType(), TFieldType::String);
    EXPECT_EQ(login.Size(), 50);
    EXPECT_TRUE(Connected.Log.Lines.isEmpty()) << Connected.Log.Lines.join(u'\n').toStdString();
}

// An announcement goes to every user as a copy of its own; the list shows each text once,
// newest first, and no ordinary message, even one with the same text.
TEST_F(DMStatementsTest, AnnouncementListShowsEachTextOnceNewestFirst)
{
    Db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login) "
                    "SELECT seq, CONCAT('user', seq) FROM seq_1_to_300"_s);
    Db.Admin().Exec(u"INSERT INTO zeltaro_message (account_id, `date`, `read`, direction, author, masss_message, `text`) "
                    "SELECT account_id, '2024-05-01 12:00:00', 0, 1, 'Объявление', 1, 'Плановые работы' "
                    "FROM zeltaro_users"_s);
    Db.Admin().Exec(u"INSERT INTO zeltaro_message (account_id, `date`, `read`, direction, author, masss_message, `text`) VALUES "
                    "(1, '2024-06-01 09:00:00', 0, 1, 'Объявление', 1, 'Новая версия'),"
                    "(2, '2024-06-01 09:00:00', 0, 1, 'Объявление', 1, 'Новая версия'),"
                    "(3, '2024-07-01 00:00:00', 0, 1, 'Админ', 0, 'Обычный ответ'),"
                    "(4, '2024-07-01 00:00:00', 0, 0, NULL, NULL, 'Без пометки')"_s);
    ASSERT_TRUE(DM().ConnectDB());
    ASSERT_TRUE(WaitForReadings(DM()));
    const std::vector<QStringList> expected = {
        {u"2024-06-01 09:00:00"_s, u"Новая версия"_s, u"1"_s},
        {u"2024-05-01 12:00:00"_s, u"Плановые работы"_s, u"1"_s},
    };
    EXPECT_EQ(ReadRows(DM().FDQueryNotify, {u"date"_s, u"text"_s, u"masss_message"_s}), expected);
}

// A conversation is one user's ordinary messages, oldest first: announcement copies
// (masss_message 1) and rows without the mark (NULL) are never part of it.
TEST_F(DMStatementsTest, ConversationIsOneUsersOrdinaryMessagesOldestFirst)
{
    Db.Admin().Exec(u"INSERT INTO zeltaro_message (account_id, `date`, direction, author, `text`, service_text, masss_message) VALUES "
                    "(7, '2024-01-02 10:00:00', 0, NULL, 'вопрос', 'Android 12', 0),"
                    "(7, '2024-01-01 09:00:00', 1, 'Админ', 'здравствуйте', NULL, 0),"
                    "(7, '2024-01-03 00:00:00', 1, 'Объявление', 'рассылка', NULL, 1),"
                    "(7, '2024-01-04 00:00:00', 0, NULL, 'без пометки', NULL, NULL),"
                    "(8, '2024-01-01 08:00:00', 0, NULL, 'чужое', NULL, 0)"_s);
    TSqlQuery &list = DM().FDQueryMessageList;
    list.ParamByName(u"account_id"_s).SetAsInteger(7);
    list.Open();
    const std::vector<QStringList> expected = {
        {u"2024-01-01 09:00:00"_s, u"1"_s, u"Админ"_s, u"здравствуйте"_s, u"<null>"_s},
        {u"2024-01-02 10:00:00"_s, u"0"_s, u"<null>"_s, u"вопрос"_s, u"Android 12"_s},
    };
    EXPECT_EQ(ReadRows(list, {u"date"_s, u"direction"_s, u"author"_s, u"text"_s, u"service_text"_s}), expected);
    list.Close();

    list.ParamByName(u"account_id"_s).SetAsInteger(9);
    list.Open();
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(DMStatementsTest, ReplyIsStoredFromSupportUnreadAndOrdinaryAtServerTime)
{
    TSqlQuery &send = DM().FDQuerySend;
    send.ParamByName(u"account"_s).SetAsInteger(42);
    send.ParamByName(u"author"_s).SetAsString(u"Администратор"_s);
    send.ParamByName(u"Text"_s).SetAsString(u"It's \"fine\"; -- really\r\nвторая строка"_s);
    send.ExecSQL();
    EXPECT_EQ(send.RowsAffected(), 1u);

    const auto rows = Db.Admin().Rows(
        u"SELECT account_id, direction, `read`, masss_message, author, `text`, "
        "TIMESTAMPDIFF(SECOND, `date`, NOW()) BETWEEN 0 AND 60 FROM zeltaro_message"_s);
    ASSERT_EQ(rows.size(), 1u);
    const TRow &row = rows.front();
    EXPECT_EQ(row[0], QByteArray("42"));
    EXPECT_EQ(row[1], QByteArray("1"));
    EXPECT_EQ(row[2], QByteArray("0"));
    EXPECT_EQ(row[3], QByteArray("0"));
    EXPECT_EQ(Utf8(row[4].value_or("<null>")), u"Администратор"_s);
    EXPECT_EQ(Utf8(row[5].value_or("<null>")), u"It's \"fine\"; -- really\r\nвторая строка"_s);
    EXPECT_EQ(row[6], QByteArray("1"));
}

// One row per selected user; the recipients clause is added as one more line for a single
// run and taken away again, which must leave the statement as it was.
TEST_F(DMStatementsTest, AnnouncementIsStoredOncePerRecipient)
{
    Db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, AndroidPelnix, AndroidPelnixPro) VALUES "
                    "(1, 'a', 1, 0), (2, 'b', 0, 1), (3, 'c', 0, 0), (4, 'd', NULL, NULL), (5, 'e', 1, 1)"_s);
    TSqlQuery &post = DM().FDQueryNotifyPost;
    const QStringList original = post.SQL();
    post.ParamByName(u"author"_s).SetAsString(u"Объявление"_s);
    post.ParamByName(u"Text"_s).SetAsString(u"всем"_s);
    post.ExecSQL();

    post.AddLine(u"WHERE (AndroidPelnix=1 OR AndroidPelnixPro=1)"_s);
    ASSERT_EQ(post.SQL().size(), 12);
    post.ParamByName(u"Text"_s).SetAsString(u"только Android"_s);
    post.ExecSQL();
    post.RemoveLine(11);
    EXPECT_EQ(post.SQL(), original);

    const auto rows = Db.Admin().Rows(
        u"SELECT `text`, GROUP_CONCAT(account_id ORDER BY account_id), MIN(direction), MAX(direction), "
        "MIN(`read`), MAX(`read`), MIN(masss_message), MAX(masss_message), COUNT(DISTINCT author), MIN(author) "
        "FROM zeltaro_message GROUP BY `text` ORDER BY `text`"_s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Utf8(*rows[0][0]), u"всем"_s);
    EXPECT_EQ(rows[0][1], QByteArray("1,2,3,4,5"));
    EXPECT_EQ(Utf8(*rows[1][0]), u"только Android"_s);
    EXPECT_EQ(rows[1][1], QByteArray("1,2,5"));
    for (const TRow &row : rows) {
        EXPECT_EQ(row[2], QByteArray("1"));
        EXPECT_EQ(row[3], QByteArray("1"));
        EXPECT_EQ(row[4], QByteArray("0"));
        EXPECT_EQ(row[5], QByteArray("0"));
        EXPECT_EQ(row[6], QByteArray("1"));
        EXPECT_EQ(row[7], QByteArray("1"));
        EXPECT_EQ(row[8], QByteArray("1"));
        EXPECT_EQ(Utf8(*row[9]), u"Объявление"_s);
    }
}

// The built-in client character set is cp1251: Cyrillic logins and replies must survive the
// trip through it in both directions.
TEST(DMStatementsCp1251, CyrillicTravelsThroughTheSingleByteCharset)
{
    TScratchDatabase db;
    TConnectedDM connected(db.ConnectionParams(u"cp1251"_s));
    TDM &dm = *connected.DM;
    db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, date_last_write) VALUES "
                    "(1, 'Ёлкин Пётр', '2024-01-01 00:00:00'), (2, 'ivanov', '2024-01-02 00:00:00')"_s);
    ASSERT_TRUE(dm.ConnectDB());
    ASSERT_TRUE(WaitForReadings(dm));
    EXPECT_EQ(dm.FDConnection.CharacterSet(), u"cp1251"_s);
    dm.FDQueryUserList.Last();
    EXPECT_EQ(dm.FDQueryUserList.FieldByName(u"login"_s).AsString(), u"Ёлкин Пётр"_s);

    dm.FDQuerySend.ParamByName(u"account"_s).SetAsInteger(1);
    dm.FDQuerySend.ParamByName(u"author"_s).SetAsString(u"Администратор"_s);
    dm.FDQuerySend.ParamByName(u"Text"_s).SetAsString(u"Добрый день, Пётр! №5"_s);
    dm.FDQuerySend.ExecSQL();
    EXPECT_EQ(Utf8(db.Admin().Scalar(u"SELECT `text` FROM zeltaro_message"_s)), u"Добрый день, Пётр! №5"_s);

    dm.FDQueryMessageList.ParamByName(u"account_id"_s).SetAsInteger(1);
    dm.FDQueryMessageList.Open();
    EXPECT_EQ(dm.FDQueryMessageList.FieldByName(u"author"_s).AsString(), u"Администратор"_s);
}
