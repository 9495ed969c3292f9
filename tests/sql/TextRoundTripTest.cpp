// Texts travel through parameters and fields exactly, in the connection's character set.
#include "data/sql/CharsetConverter.h"
#include "tests/sql/SqlTestSupport.h"
#include "tests/support/ExpectThrow.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct TTextCase {
    const char *Set;
    QString Text;
    // A session mode set on every connect, to show the escaping follows it.
    const char *SqlMode = nullptr;
};

class TextRoundTrip : public testing::TestWithParam<TTextCase> {};

TEST_P(TextRoundTrip, StoredAndReadBackExactly)
{
    const TTextCase &c = GetParam();
    TScratchDatabase db;
    db.Admin().Exec(u"CREATE TABLE texts (id INT PRIMARY KEY, body LONGTEXT) CHARACTER SET utf8mb4"_s);
    TSqlConnection connection;
    PointAt(connection, db, QString::fromLatin1(c.Set));
    if (c.SqlMode)
        connection.AfterConnect = [&](TSqlConnection &open) {
            open.ExecDirect(u"SET SESSION sql_mode = '%1'"_s.arg(QLatin1String(c.SqlMode)));
        };

    TSqlQuery insert(connection, u"Ins"_s);
    insert.SetSQL({u"INSERT INTO texts (id, body) VALUES (:id, :body)"_s});
    insert.ParamByName(u"id"_s).SetAsInteger(1);
    insert.ParamByName(u"body"_s).SetAsString(c.Text);
    insert.ExecSQL();
    EXPECT_EQ(insert.RowsAffected(), 1u);

    // What the server holds, seen through a connection of its own in UTF-8.
    EXPECT_EQ(db.Admin().Scalar(u"SELECT body FROM texts WHERE id = 1"_s), c.Text.toUtf8());

    TSqlQuery select(connection, u"Sel"_s);
    select.SetSQL({u"SELECT body FROM texts WHERE body = :body"_s});
    select.ParamByName(u"body"_s).SetAsString(c.Text);
    select.Open();
    ASSERT_EQ(select.RecordCount(), 1);
    EXPECT_EQ(select.FieldByName(u"body"_s).AsString(), c.Text);
}

QString LongText()
{
    QString text;
    while (text.size() < 100 * 1024)
        text += u"line ' \" \\ ; -- # /* :x */ ЖЁж\r\n"_s;
    return text;
}

INSTANTIATE_TEST_SUITE_P(Texts, TextRoundTrip, testing::Values(
    TTextCase{"utf8mb4", u"O'Brien said \"hi\"; DROP TABLE texts; -- done"_s},
    TTextCase{"utf8mb4", u"back\\slash \\' \\\\ \\n and a NUL-free \x1A control"_s},
    TTextCase{"utf8mb4", u":body ::x `tick` # hash /* c */"_s},
    TTextCase{"utf8mb4", u"emoji 😀 and 中文"_s},
    TTextCase{"utf8mb4", LongText()},
    TTextCase{"cp1251", u"Привет, мир! Ёё №5 «кавычки» — 'и' \\ ;"_s},
    TTextCase{"cp1251", LongText()},
    TTextCase{"latin1", u"café € ÿ"_s},
    TTextCase{"utf8mb4", QString()},
    // A NUL in the middle of a text must neither end it nor reach the server raw.
    TTextCase{"utf8mb4", u"before"_s + QChar(0) + u"after ' \\"_s},
    TTextCase{"cp1251", u"ж"_s + QChar(0) + u"'ж"_s},
    // Characters whose second byte is 0x5C, the backslash, right before a quote: escaping that
    // did not know the multi-byte set would leave the quote unescaped.
    TTextCase{"sjis", u"ソ' 表\\' 能'); DROP TABLE texts; --"_s},
    TTextCase{"big5", u"許' 功\\' 蓋'); DROP TABLE texts; --"_s},
    TTextCase{"gbk", u"縗' 乗\\' 乗'); DROP TABLE texts; --"_s},
    // Without backslash escapes the server reads a backslash as itself; quotes must be doubled.
    TTextCase{"utf8mb4", u"a\\' OR 1=1; -- \\\\ \\n '' end\\"_s, "NO_BACKSLASH_ESCAPES"},
    TTextCase{"cp1251", u"Ж\\'ж"_s + QChar(0) + u"\\"_s, "NO_BACKSLASH_ESCAPES"}));

// The hazard of the multi-byte cases above is real only when their bytes hold a 0x5C that
// is no backslash: keep the fixture honest.
TEST(TextLimits, MultiByteFixturesCarryBackslashTrailBytes)
{
    const struct {
        const char *Set;
        QString Text;
    } cases[] = {{"sjis", u"ソ"_s}, {"big5", u"許"_s}, {"gbk", u"乗"_s}};
    for (const auto &c : cases) {
        TCharsetConverter converter(QString::fromLatin1(c.Set));
        const QByteArray bytes = converter.FromUnicode(c.Text);
        EXPECT_EQ(bytes.size(), 2) << c.Set;
        EXPECT_EQ(bytes.right(1), QByteArray("\\")) << c.Set;
    }
}

TEST(TextLimits, CharacterOutsideTheSetIsStoredAsQuestionMark)
{
    TScratchDatabase db;
    db.Admin().Exec(u"CREATE TABLE texts (body TEXT) CHARACTER SET utf8mb4"_s);
    TSqlConnection connection;
    PointAt(connection, db, u"cp1251"_s);
    TSqlQuery insert(connection, u"Ins"_s);
    insert.SetSQL({u"INSERT INTO texts VALUES (:body)"_s});
    insert.ParamByName(u"body"_s).SetAsString(u"ж😀"_s);
    insert.ExecSQL();
    EXPECT_EQ(db.Admin().Scalar(u"SELECT body FROM texts"_s), QByteArray("\xD0\xB6?"));
}

// The system's tables of these sets hold characters that the server's do not (NEC and IBM
// rows of sjis, the euro sign of gbk and big5, the ETEN rows of big5). A strict server would
// refuse the whole statement for one of them; like any character the set lacks, each
// becomes "?".
TEST(TextLimits, CharactersTheServersSetLacksAreStoredAsQuestionMarks)
{
    const struct {
        const char *Set;
        QString Text;
        QByteArray Stored;
    } cases[] = {
        {"sjis", u"a№ソⅠ"_s, "a?\xE3\x82\xBD?"},
        {"gbk", u"€5中"_s, "?5\xE4\xB8\xAD"},
        {"big5", u"€ 許"_s, "? \xE8\xA8\xB1"},
    };
    TScratchDatabase db;
    db.Admin().Exec(u"CREATE TABLE texts (id INT, body TEXT) CHARACTER SET utf8mb4"_s);
    int id = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Set);
        TSqlConnection connection;
        PointAt(connection, db, QString::fromLatin1(c.Set));
        connection.AfterConnect = [](TSqlConnection &open) { open.ExecDirect(u"SET SESSION sql_mode = 'STRICT_ALL_TABLES'"_s); };
        TSqlQuery insert(connection, u"Ins"_s);
        insert.SetSQL({u"INSERT INTO texts VALUES (:id, :body)"_s});
        insert.ParamByName(u"id"_s).SetAsInteger(++id);
        insert.ParamByName(u"body"_s).SetAsString(c.Text);
        EXPECT_NO_THROW(insert.ExecSQL());
        EXPECT_EQ(db.Admin().Scalar(u"SELECT body FROM texts WHERE id = %1"_s.arg(id)), c.Stored);
    }
}

// A set the server does not know is kept by the library's handshake name while the server
// silently reads latin1: quotes escaped for the one set would close in the other.
TEST(TextLimits, SetTheServerDoesNotUseIsRefusedNamingBoth)
{
    TScratchDatabase db;
    TSqlConnection connection;
    PointAt(connection, db, u"gb18030"_s);
    TSqlEvents log;
    log.Watch(connection);
    int connects = 0;
    connection.AfterConnect = [&](TSqlConnection &) { ++connects; };
    const auto e = ExpectThrow<EDatabaseError>([&] { connection.Open(); }, "Open with a set the server lacks");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->Message().contains(u"gb18030"_s)) << e->what();
    // The server falls back to its own default set.
    const QString fallback = QString::fromLatin1(db.Admin().Scalar(u"SELECT @@global.character_set_client"_s));
    EXPECT_TRUE(e->Message().contains(u'"' + fallback + u'"')) << e->what();
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(log.Count(u"lost"_s), 0);

    // Names of one set are the same set.
    for (const QString &set : {u"utf8"_s, u"utf8mb3"_s, u"UTF8MB4"_s}) {
        TSqlConnection same;
        PointAt(same, db, set);
        EXPECT_NO_THROW(same.Open()) << set.toStdString();
    }
}

TEST(TextLimits, IntegersAreLiterals)
{
    TScratchDatabase db;
    TSqlConnection connection;
    PointAt(connection, db);
    TSqlQuery query(connection, u"Q"_s);
    query.SetSQL({u"SELECT :a - :b AS d, :big AS big"_s});
    query.ParamByName(u"a"_s).SetAsInteger(5);
    query.ParamByName(u"b"_s).SetAsInteger(-7);
    query.ParamByName(u"big"_s).SetAsInteger(std::numeric_limits<qint64>::min());
    query.Open();
    EXPECT_EQ(query.FieldByName(u"d"_s).AsInteger(), 12);
    EXPECT_EQ(query.FieldByName(u"big"_s).AsLargeInt(), std::numeric_limits<qint64>::min());
    EXPECT_THROW(query.FieldByName(u"big"_s).AsInteger(), EDatabaseError);
}

} // namespace
