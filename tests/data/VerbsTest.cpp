// The data module's verbs: each writes its own statement, so what reaches the table is checked
// here row by row, and the one rule for texts that replies and announcements share is a table.
#include "tests/data/DMFixture.h"

#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Decodes the raw bytes the admin connection returns for a column as UTF-8, so Cyrillic values
// compare as text.
QString Utf8(const QByteArray &bytes) { return QString::fromUtf8(bytes); }

class DMVerbsTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so Db already exists when Connected reads its
    // connection parameters here.
    DMVerbsTest() : Connected(Db.ConnectionParams()) {}
    // Hands out the module that Connected owns; it is valid only while the fixture lives.
    TDM &DM() { return *Connected.DM; }
    TScratchDatabase Db;
    TConnectedDM Connected;
};

} // namespace

TEST(DMStoredText, BreaksBecomeCrLfAndControlsGoFromBothEnds)
{
    // The no-break blank is built from its code point so the case can show that it survives at the
    // ends, unlike blanks and tabs.
    const QChar nbsp(0x00A0);
    // Each kind of break becomes CR LF. LF followed by CR counts as two breaks, so "a\n\rb"
    // becomes "a\r\n\r\nb". Controls are trimmed only from the ends, and a text of nothing but
    // breaks and blanks becomes an empty QString.
    const struct {
        const char *Name;
        QString Typed;
        QString Stored;
    } cases[] = {
        {"plain", u"привет"_s, u"привет"_s},
        {"blanks and tabs at the ends", u" \t привет \t "_s, u"привет"_s},
        {"inner blanks stay", u"a  b\tc"_s, u"a  b\tc"_s},
        {"LF", u"a\nb"_s, u"a\r\nb"_s},
        {"CR LF is one break", u"a\r\nb"_s, u"a\r\nb"_s},
        {"lone CR", u"a\rb"_s, u"a\r\nb"_s},
        {"LF CR is two breaks", u"a\n\rb"_s, u"a\r\n\r\nb"_s},
        {"paragraph separator", u"a\u2029b"_s, u"a\r\nb"_s},
        {"line separator", u"a\u2028b"_s, u"a\r\nb"_s},
        {"empty lines inside stay", u"a\n\n\nb"_s, u"a\r\n\r\n\r\nb"_s},
        {"breaks at the ends go", u"\r\n\u2029a\nb\u2028\r\n"_s, u"a\r\nb"_s},
        {"other controls at the ends go", u"\x01\x1f" "a\x7f"_s, u"a\x7f"_s},
        {"no-break blanks at the ends stay", QString(nbsp) + u"a"_s + nbsp, QString(nbsp) + u"a"_s + nbsp},
        {"only breaks and blanks", u" \r\n\t\u2029 "_s, QString()},
        {"empty", QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StoredText(c.Typed), c.Stored) << c.Name;
}

TEST_F(DMVerbsTest, ReplyIsStoredForItsUserInTheStoredForm)
{
    // Quotes, a semicolon and a double dash must arrive as plain text. The leading blanks, the
    // paragraph separator and the final LF show the stored form being applied on the way in.
    DM().StoreReply(42, u"Администратор"_s, u"  It's \"fine\"; -- really\u2029вторая\n"_s);
    // The table is read over the admin connection, not the module's, so the check sees what the
    // server holds.
    const auto rows = Db.Admin().Rows(u"SELECT account_id, direction, `read`, author, `text` FROM zeltaro_message"_s);
    ASSERT_EQ(rows.size(), 1u);
    // Columns come back as raw bytes. A reply is expected with direction 1 and unread.
    EXPECT_EQ(rows[0][0], QByteArray("42"));
    EXPECT_EQ(rows[0][1], QByteArray("1"));
    EXPECT_EQ(rows[0][2], QByteArray("0"));
    EXPECT_EQ(Utf8(*rows[0][3]), u"Администратор"_s);
    EXPECT_EQ(Utf8(*rows[0][4]), u"It's \"fine\"; -- really\r\nвторая"_s);
}

// Over the specified cp1251 connection, a reply or an announcement with characters the set
// lacks is refused before anything is sent: no row, no log line, the characters named; the
// announcement statement is back to its stored lines.
TEST(DMUnheldText, ReplyAndAnnouncementWithCharactersTheConnectionLacksStoreNothing)
{
    TScratchDatabase db;
    // Account 1 is an Android client and 2 is not. The accepted announcement to all later stores
    // one copy for each of them.
    db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, AndroidPelnix) VALUES (1, 'a', 1), (2, 'b', 0)"_s);
    // The connection asks for cp1251, so the emoji and CJK characters in the cases cannot be
    // carried.
    TConnectedDM connected(db.ConnectionParams(u"cp1251"_s));
    TDM &dm = *connected.DM;
    // The announcement statement's lines are snapshotted to prove that a refused Android
    // announcement leaves no recipients clause behind.
    const QStringList storedLines = dm.FDQueryNotifyPost.SQL();
    const struct {
        const char *Name;
        std::function<void()> Store;
        QString Param;
        // Each expected character is listed once, in order of first appearance. The reply text
        // holds 😀 twice and 中 once, yet expects {0x1F600, 0x4E2D}.
        QList<char32_t> Characters;
    } cases[] = {
        {"reply text", [&] { dm.StoreReply(1, u"Иван"_s, u"Привет 😀 中 😀"_s); }, u"Text"_s, {0x1F600, 0x4E2D}},
        {"reply author", [&] { dm.StoreReply(1, u"Иван 🙂"_s, u"Привет"_s); }, u"author"_s, {0x1F642}},
        {"announcement to all", [&] { dm.PostAnnouncement(u"Работы 🔧"_s, false); }, u"Text"_s, {0x1F527}},
        {"announcement to Android", [&] { dm.PostAnnouncement(u"中文"_s, true); }, u"Text"_s, {0x4E2D, 0x6587}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A store that returns normally is a failure. Only ETextNotHeld is caught, so any other
        // exception escapes and fails the test.
        try {
            c.Store();
            ADD_FAILURE() << "stored";
        } catch (const ETextNotHeld &e) {
            EXPECT_EQ(e.ParamName(), c.Param);
            EXPECT_EQ(e.CharacterSet(), u"cp1251"_s);
            EXPECT_EQ(e.Characters(), c.Characters);
        }
        // The row count is checked after every case, so a row left by any earlier case also shows.
        EXPECT_EQ(db.Admin().Scalar(u"SELECT COUNT(*) FROM zeltaro_message"_s), "0");
        EXPECT_EQ(dm.FDQueryNotifyPost.SQL(), storedLines);
    }
    // The logged lines are joined into the failure message so an unexpected line can be read.
    EXPECT_TRUE(connected.Log.Lines.isEmpty()) << connected.Log.Lines.join(u'\n').toStdString();

    // What cp1251 holds, typographic marks and the euro sign included, is stored unchanged.
    dm.StoreReply(1, u"Иван"_s, u"«Ёж» — №1, 5 €"_s);
    dm.PostAnnouncement(u"«Ёж» — №1, 5 €"_s, false);
    // DISTINCT collapses the reply and both announcement copies into one text. The count of 3 is
    // one reply plus one copy for each of the two users.
    const auto rows = db.Admin().Rows(u"SELECT DISTINCT `text` FROM zeltaro_message"_s);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Utf8(*rows[0][0]), u"«Ёж» — №1, 5 €"_s);
    EXPECT_EQ(db.Admin().Scalar(u"SELECT COUNT(*) FROM zeltaro_message"_s), "3");
}

TEST_F(DMVerbsTest, MarkReadSetsOneColumnForOneUserOrForAll)
{
    Db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, admin01_read, admin02_read, admin03_read) VALUES "
                    "(1, 'a', 0, 0, 0), (2, 'b', 0, 0, 0), (3, 'c', NULL, 0, 0)"_s);
    // Renders each user as "account,admin01,admin02,admin03", with a NULL shown as N and rows in
    // account order. One comparison then covers every flag of every user.
    const auto flags = [this] {
        QStringList rows;
        for (const TRow &row : Db.Admin().Rows(
                 u"SELECT CONCAT_WS(',', account_id, IFNULL(admin01_read, 'N'), admin02_read, admin03_read) "
                 "FROM zeltaro_users ORDER BY account_id"_s))
            rows << Utf8(*row[0]);
        return rows;
    };
    // Only account 2's admin02_read changes; the other flags keep their values.
    DM().MarkRead(u"admin02_read"_s, 2);
    EXPECT_EQ(flags(), (QStringList{u"1,0,0,0"_s, u"2,0,1,0"_s, u"3,N,0,0"_s}));
    // With no account every user is marked, including account 3, whose NULL becomes 1.
    DM().MarkRead(u"admin01_read"_s, std::nullopt);
    EXPECT_EQ(flags(), (QStringList{u"1,1,0,0"_s, u"2,1,1,0"_s, u"3,1,0,0"_s}));
    // An account that no user has changes nothing and is no error.
    DM().MarkRead(u"admin03_read"_s, 99);
    EXPECT_EQ(flags(), (QStringList{u"1,1,0,0"_s, u"2,1,1,0"_s, u"3,1,0,0"_s}));
}

// The recipients clause lives for one run only: after a sent and after a failed announcement
// to the Android clients the next one to everybody reaches everybody.
TEST_F(DMVerbsTest, AnnouncementToAndroidClientsLeavesTheStatementForTheNextOne)
{
    // The four users are Android, Pro, neither, and NULL flags. The Android announcement is
    // expected to reach accounts 1 and 2 only, and the one to all reaches all four.
    Db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, AndroidPelnix, AndroidPelnixPro) VALUES "
                    "(1, 'a', 1, 0), (2, 'b', 0, 1), (3, 'c', 0, 0), (4, 'd', NULL, NULL)"_s);
    const QStringList stored = DM().FDQueryNotifyPost.SQL();
    DM().PostAnnouncement(u" только Android\n"_s, true);
    EXPECT_EQ(DM().FDQueryNotifyPost.SQL(), stored);

    // Renaming the column makes the Android announcement fail on the server, which exercises the
    // failure path. The rename back restores the table for the last announcement.
    Db.Admin().Exec(u"ALTER TABLE zeltaro_users CHANGE AndroidPelnix AndroidGone INT"_s);
    EXPECT_THROW(DM().PostAnnouncement(u"сбой"_s, true), EDatabaseError);
    EXPECT_EQ(DM().FDQueryNotifyPost.SQL(), stored);
    Db.Admin().Exec(u"ALTER TABLE zeltaro_users CHANGE AndroidGone AndroidPelnix INT"_s);

    DM().PostAnnouncement(u"всем"_s, false);
    // Grouping by text gives one row per announcement, with its recipients in account order.
    const auto rows = Db.Admin().Rows(
        u"SELECT `text`, GROUP_CONCAT(account_id ORDER BY account_id), MIN(author) FROM zeltaro_message "
        "GROUP BY `text` ORDER BY `text`"_s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Utf8(*rows[0][0]), u"всем"_s);
    EXPECT_EQ(rows[0][1], QByteArray("1,2,3,4"));
    EXPECT_EQ(Utf8(*rows[1][0]), u"только Android"_s);
    EXPECT_EQ(rows[1][1], QByteArray("1,2"));
    // MIN(author) over the group for everybody checks the author that announcements carry.
    EXPECT_EQ(Utf8(*rows[0][2]), u"Объявление"_s);

    // The failed announcement stored nothing, so reopening finds two records.
    DM().ReopenAnnouncements();
    EXPECT_EQ(DM().FDQueryNotify.RecordCount(), 2);
}

TEST_F(DMVerbsTest, UserListVerbsFollowTheCurrentRow)
{
    Db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, date_last_write) VALUES "
                    "(1, 'Боб', '2024-03-02 00:00:00'), (2, NULL, '2024-03-01 00:00:00'), (3, 'алиса', '2024-02-01 00:00:00')"_s);
    // Before the user list is opened there is no current row: the account reads 0, the login reads
    // empty, and no search succeeds.
    EXPECT_EQ(DM().CurrentAccount(), 0);
    EXPECT_EQ(DM().CurrentLogin(), QString());
    EXPECT_FALSE(DM().LocateLogin([](const QString &) { return true; }));

    DM().ReopenUserList();
    EXPECT_EQ(DM().CurrentAccount(), 1);
    EXPECT_EQ(DM().CurrentLogin(), u"Боб"_s);
    // The search moves the current row to the login that passes the test. "алиса" starts with the
    // Cyrillic а, so account 3 becomes current, and the account field agrees.
    EXPECT_TRUE(DM().LocateLogin([](const QString &login) { return login.startsWith(u'а'); }));
    EXPECT_EQ(DM().CurrentAccount(), 3);
    EXPECT_EQ(DM().UserAccountField().AsInteger(), 3);
    // The NULL login matches nothing, not even a test that takes everything.
    EXPECT_FALSE(DM().LocateLogin([](const QString &login) { return login.isEmpty(); }));
    // A search that finds nothing leaves the current row where it was.
    EXPECT_EQ(DM().CurrentAccount(), 3);
}
