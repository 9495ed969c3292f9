// Announcements sent from the page "Массовая рассылка" against the real server: who receives a
// copy, what text is stored, what the list shows afterwards, and what a failure leaves behind.
#include "tests/console/ConsoleFixture.h"

#include "data/UnitDM.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QScopeGuard>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <map>
#include <set>

namespace {

// Six users: no client flag, either flag, both, NULL flags, and a flag that is set but not 1.
void InsertUsers(TAdminConnection &admin)
{
    admin.Exec(QStringLiteral(
        "INSERT INTO zeltaro_users (account_id, login, date_last_write, AndroidPelnix, AndroidPelnixPro)"
        " VALUES (201, 'none', '2024-03-01 10:00:00', 0, 0),"
        "        (202, 'android', '2024-03-01 10:01:00', 1, 0),"
        "        (203, 'pro', '2024-03-01 10:02:00', 0, 1),"
        "        (204, 'both', '2024-03-01 10:03:00', 1, 1),"
        "        (205, 'nulls', '2024-03-01 10:04:00', NULL, NULL),"
        "        (206, 'two', '2024-03-01 10:05:00', 2, 0)"));
}

const std::set<int> AllUsers = {201, 202, 203, 204, 205, 206};
const std::set<int> AndroidUsers = {202, 203, 204};

enum class TRecipients { All, Android, NoneSelected };

class AnnouncementsTest : public ConsoleFixture {
protected:
    void SetUp() override
    {
        InsertUsers(Db.Admin());
        ConnectTo(Db);
        Start();
        ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        ASSERT_NE(DM, nullptr);
        StoredLines = DM->FDQueryNotifyPost.SQL();
        ASSERT_EQ(StoredLines.size(), 11);
    }

    void Choose(TRecipients recipients)
    {
        TFormMain &form = *Window();
        switch (recipients) {
        case TRecipients::All:
            Parts(form).RGNotifyPostAll->setChecked(true);
            break;
        case TRecipients::Android:
            Parts(form).RGNotifyPostAndroid->setChecked(true);
            break;
        case TRecipients::NoneSelected:
            // An exclusive group never lets its checked button go; the group lets go for a moment.
            Parts(form).RGNotifyPostItems->setExclusive(false);
            Parts(form).RGNotifyPostAll->setChecked(false);
            Parts(form).RGNotifyPostAndroid->setChecked(false);
            Parts(form).RGNotifyPostItems->setExclusive(true);
            break;
        }
    }

    // Types the text and clicks the button, as the administrator does.
    void Send(const QString &text, TRecipients recipients = TRecipients::All)
    {
        Choose(recipients);
        Parts(*Window()).MemoNotify->setPlainText(text);
        Parts(*Window()).ButtonNotify->click();
        // The list is read again on its own connection: the box empties once it has arrived.
        EXPECT_TRUE(WaitForReadings(*DM));
    }

    // Account -> number of announcement copies of `utf8Text` stored for it.
    std::map<int, int> CopiesOf(const QByteArray &utf8Text)
    {
        std::map<int, int> copies;
        for (const TRow &row : Db.Admin().Rows(
                 QStringLiteral("SELECT account_id, COUNT(*) FROM zeltaro_message"
                                " WHERE masss_message = 1 AND CAST(`text` AS BINARY) = _binary'%1'"
                                " GROUP BY account_id")
                     .arg(QString::fromUtf8(Db.Admin().Escape(utf8Text)))))
            copies[row[0]->toInt()] = row[1]->toInt();
        return copies;
    }

    static std::set<int> Accounts(const std::map<int, int> &copies)
    {
        std::set<int> accounts;
        for (const auto &[account, count] : copies)
            accounts.insert(account);
        return accounts;
    }

    long long AnnouncementRows()
    {
        return Db.Admin().Scalar(QStringLiteral("SELECT COUNT(*) FROM zeltaro_message")).toLongLong();
    }

    TScratchDatabase Db;
    QStringList StoredLines;
};

struct TRecipientsCase {
    const char *Name;
    TRecipients Recipients;
    std::set<int> Expected;
    friend void PrintTo(const TRecipientsCase &c, std::ostream *os) { *os << c.Name; }
};

class AnnouncementRecipientsTest : public AnnouncementsTest,
                                   public ::testing::WithParamInterface<TRecipientsCase> {};

TEST_P(AnnouncementRecipientsTest, OneCopyPerRecipientAsASupportReplyMarkedAsAnnouncement)
{
    const QDateTime serverBefore = QDateTime::fromString(
        QString::fromUtf8(Db.Admin().Scalar(QStringLiteral("SELECT NOW()"))), Qt::ISODate);

    Send(QStringLiteral("Плановые работы"), GetParam().Recipients);

    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    const std::map<int, int> copies = CopiesOf("Плановые работы");
    EXPECT_EQ(Accounts(copies), GetParam().Expected);
    for (const auto &[account, count] : copies)
        EXPECT_EQ(count, 1) << "account " << account;
    // Nothing else was written, and every copy is stored the same way.
    EXPECT_EQ(AnnouncementRows(), static_cast<long long>(GetParam().Expected.size()));
    for (const TRow &row : Db.Admin().Rows(QStringLiteral(
             "SELECT author, direction, `read`, masss_message, `date`, service_text FROM zeltaro_message"))) {
        EXPECT_EQ(*row[0], QByteArray("Объявление"));
        EXPECT_EQ(*row[1], "1");
        EXPECT_EQ(*row[2], "0");
        EXPECT_EQ(*row[3], "1");
        const QDateTime stored = QDateTime::fromString(QString::fromUtf8(*row[4]), Qt::ISODate);
        EXPECT_GE(stored, serverBefore);
        EXPECT_LE(stored, serverBefore.addSecs(60));
        EXPECT_FALSE(row[5].has_value());
    }
    EXPECT_EQ(DM->FDQueryNotifyPost.SQL(), StoredLines);
    EXPECT_TRUE(Parts(*Window()).MemoNotify->toPlainText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnnouncementRecipientsTest,
    ::testing::Values(TRecipientsCase{"All", TRecipients::All, AllUsers},
                      TRecipientsCase{"AndroidClients", TRecipients::Android, AndroidUsers},
                      TRecipientsCase{"NoItemSelected", TRecipients::NoneSelected, AllUsers}),
    [](const ::testing::TestParamInfo<TRecipientsCase> &info) { return std::string(info.param.Name); });

struct TTextCase {
    const char *Name;
    QString Typed;
    QByteArray Stored;   // UTF-8
    friend void PrintTo(const TTextCase &c, std::ostream *os) { *os << c.Name; }
};

class AnnouncementTextTest : public AnnouncementsTest, public ::testing::WithParamInterface<TTextCase> {};

TEST_P(AnnouncementTextTest, StoredTrimmedAtBothEndsWithInnerBreaksAsCrLf)
{
    Send(GetParam().Typed);

    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    EXPECT_EQ(Accounts(CopiesOf(GetParam().Stored)), AllUsers);
    EXPECT_EQ(AnnouncementRows(), static_cast<long long>(AllUsers.size()));
    EXPECT_TRUE(Parts(*Window()).MemoNotify->toPlainText().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnnouncementTextTest,
    ::testing::Values(
        TTextCase{"OneLine", QStringLiteral("Новый тариф"), "Новый тариф"},
        TTextCase{"InnerBreaksKept", QStringLiteral("Уважаемые абоненты!\nРаботы в субботу.\n\nСпасибо."),
                  "Уважаемые абоненты!\r\nРаботы в субботу.\r\n\r\nСпасибо."},
        TTextCase{"BlanksAndBreaksAtTheEndsRemoved", QStringLiteral("  \n\t Текст внутри \n  "), "Текст внутри"},
        TTextCase{"OtherControlCharactersAtTheEndsRemoved", QStringLiteral("\x01\x1f" "Текст\x7f"),
                  "Текст\x7f"},
        TTextCase{"InnerBlanksAndNonBreakingBlanksKept",
                  QStringLiteral("a  b\u00a0c\u00a0"), "a  b\xc2\xa0" "c\xc2\xa0"},
        // Only emptiness is refused: blanks alone are a text, stored empty for everyone.
        TTextCase{"BlanksAloneStoredEmpty", QStringLiteral(" \n \n"), ""}),
    [](const ::testing::TestParamInfo<TTextCase> &info) { return std::string(info.param.Name); });

TEST_F(AnnouncementsTest, TextPastedWithCrLfIsStoredWithSingleCrLfBreaks)
{
    Parts(*Window()).MemoNotify->clear();
    Parts(*Window()).MemoNotify->insertPlainText(QStringLiteral("первая\r\nвторая\rтретья"));
    Parts(*Window()).ButtonNotify->click();
    // The list is read again on its own connection: the box empties once it has arrived.
    EXPECT_TRUE(WaitForReadings(*DM));

    EXPECT_EQ(Accounts(CopiesOf("первая\r\nвторая\r\nтретья")), AllUsers);
}

TEST_F(AnnouncementsTest, EmptyBoxSendsNothing)
{
    Parts(*Window()).RGNotifyPostAndroid->setChecked(true);
    Parts(*Window()).MemoNotify->clear();
    Parts(*Window()).ButtonNotify->click();
    // The list is read again on its own connection: the box empties once it has arrived.
    EXPECT_TRUE(WaitForReadings(*DM));

    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    EXPECT_EQ(AnnouncementRows(), 0);
    EXPECT_EQ(DM->FDQueryNotifyPost.SQL(), StoredLines);
}

// Over the specified cp1251 connection, an announcement with characters the set lacks reaches
// nobody with '?' in their place: nothing is stored, the box names the characters (a long list
// only counted after twenty), the text stays in its box.
TEST_F(AnnouncementsTest, TextWithCharactersTheConnectionLacksIsKeptAndTheBoxNamesThem)
{
    WriteConnectionFile(Db.ConnectionParams(QStringLiteral("cp1251")));
    Start();
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    const struct {
        const char *Name;
        QString Typed;
        QString Named;
    } cases[] = {
        {"emoji", QStringLiteral("Работы в субботу 🔧🔧"), QStringLiteral("«🔧»")},
        {"a long Chinese text", QStringLiteral("通知：一二三四五六七八九十百千万亿零壹贰叁肆伍陆柒捌玖"),
         QStringLiteral("«通», «知», «：», «一», «二», «三», «四», «五», «六», «七», «八», «九», «十», «百», «千», «万», "
                        "«亿», «零», «壹», «贰» и ещё 7")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Boxes.clear();
        Send(c.Typed, TRecipients::Android);

        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text, QStringLiteral("Объявление не отправлено: кодировка подключения к базе данных (cp1251) "
                                                "не может передать символы %1. Замените или удалите их и отправьте "
                                                "объявление снова.").arg(c.Named));
        EXPECT_EQ(Parts(*Window()).MemoNotify->toPlainText(), c.Typed);
        EXPECT_EQ(AnnouncementRows(), 0);
        EXPECT_EQ(DM->FDQueryNotifyPost.SQL(), StoredLines);
    }
    // What the set holds goes to everyone, as ever.
    Boxes.clear();
    Send(QStringLiteral("Работы в субботу — «плановые»"));
    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    EXPECT_EQ(Accounts(CopiesOf("Работы в субботу — «плановые»")), AllUsers);
}

TEST_F(AnnouncementsTest, SameTextAgainIsStoredOnlyWhenTheAdministratorSaysSo)
{
    TFormMain &form = *Window();
    Send(QStringLiteral("Дважды"));
    EXPECT_TRUE(Questions.empty());
    EXPECT_TRUE(Parts(form).MemoNotify->toPlainText().isEmpty());

    // Typed again, with blanks at its ends that the stored text would not have: the same
    // announcement. "No" stores nothing and keeps the text.
    Send(QStringLiteral(" Дважды\n"));
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], QStringLiteral("Это объявление уже сохранено для получателей. Отправить его ещё раз? "
                                           "Каждый получатель получит вторую копию."));
    for (const auto &[account, count] : CopiesOf("Дважды"))
        EXPECT_EQ(count, 1) << "account " << account;
    EXPECT_EQ(Parts(form).MemoNotify->toPlainText(), QStringLiteral(" Дважды\n"));

    // "Yes" stores the second copy for everyone; the list still shows the text once.
    AnswerYes = true;
    Parts(form).ButtonNotify->click();
    EXPECT_TRUE(WaitForReadings(*DM));
    EXPECT_EQ(Questions.size(), 2u);
    const std::map<int, int> copies = CopiesOf("Дважды");
    EXPECT_EQ(Accounts(copies), AllUsers);
    for (const auto &[account, count] : copies)
        EXPECT_EQ(count, 2) << "account " << account;
    ASSERT_EQ(DM->FDQueryNotify.RecordCount(), 1);
    EXPECT_EQ(DM->FDQueryNotify.FieldByName(QStringLiteral("text")).AsString(), QStringLiteral("Дважды"));
    EXPECT_TRUE(Boxes.empty());
}

// The list of a large table takes many seconds to arrive after the post; the post itself is
// done at once, and the button says so until the text changes.
TEST_F(AnnouncementsTest, APressWhileTheListIsReadStoresNothingMore)
{
    const QString gateName = QStringLiteral("ann_gate_") + Db.Name().right(20);
    OnDataModuleCreated = [&gateName](TDM &dm) { GateTheAnnouncementList(dm, gateName); };
    TFormMain &form = Start();
    TAdminConnection gate(Db.Address(), Db.Name());
    ASSERT_EQ(gate.Scalar(QStringLiteral("SELECT GET_LOCK('%1', 5)").arg(gateName)), "1");
    const auto release = qScopeGuard([&] { gate.Scalar(QStringLiteral("SELECT RELEASE_LOCK('%1')").arg(gateName)); });
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet2);
    EXPECT_TRUE(WaitForReadings(*DM));

    Parts(form).MemoNotify->setPlainText(QStringLiteral("Один раз"));
    Parts(form).ButtonNotify->click();
    EXPECT_TRUE(DM->AnnouncementsFetching());
    EXPECT_FALSE(Parts(form).ButtonNotify->isEnabled());
    EXPECT_TRUE(Parts(form).LabelNotifyLoading->isVisible());
    EXPECT_TRUE(Parts(form).LabelNotifyLoading->text().startsWith(QStringLiteral("Объявление сохранено для получателей в ")))
        << Parts(form).LabelNotifyLoading->text().toStdString();
    EXPECT_TRUE(Parts(form).LabelNotifyLoading->text().endsWith(QStringLiteral("Загрузка списка рассылок…")));
    // The second press of the probe that stored every copy twice.
    Parts(form).ButtonNotify->click();
    QTest::keyClick(Parts(form).ButtonNotify, Qt::Key_Return);
    for (const auto &[account, count] : CopiesOf("Один раз"))
        EXPECT_EQ(count, 1) << "account " << account;
    EXPECT_TRUE(Questions.empty());

    gate.Scalar(QStringLiteral("SELECT RELEASE_LOCK('%1')").arg(gateName));
    ASSERT_TRUE(WaitForReadings(*DM));
    EXPECT_TRUE(Parts(form).MemoNotify->toPlainText().isEmpty());
    EXPECT_TRUE(Parts(form).ButtonNotify->isEnabled());
    EXPECT_FALSE(Parts(form).LabelNotifyLoading->isVisible());
    EXPECT_EQ(Accounts(CopiesOf("Один раз")), AllUsers);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(AnnouncementsTest, AndroidOnlyThenAllReachesEveryone)
{
    Send(QStringLiteral("Только андроид"), TRecipients::Android);
    Send(QStringLiteral("Всем"), TRecipients::All);

    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    EXPECT_EQ(Accounts(CopiesOf("Только андроид")), AndroidUsers);
    EXPECT_EQ(Accounts(CopiesOf("Всем")), AllUsers);
    EXPECT_EQ(DM->FDQueryNotifyPost.SQL(), StoredLines);
}

TEST_F(AnnouncementsTest, NewestAnnouncementIsTheListsFirstRowAndTheMemoFollowsTheGrid)
{
    Db.Admin().Exec(QStringLiteral(
        "INSERT INTO zeltaro_message (account_id, `date`, direction, author, `text`, masss_message)"
        " SELECT account_id, '2024-03-03 12:00:00', 1, 'Объявление', 'Старое', 1 FROM zeltaro_users;"
        "INSERT INTO zeltaro_message (account_id, `date`, direction, author, `text`, masss_message)"
        " SELECT account_id, NOW() - INTERVAL 1 HOUR, 1, 'Объявление', 'С другой консоли', 1"
        " FROM zeltaro_users"));
    TFormMain &form = *Window();
    // The list is not refreshed by any timer: what others stored shows only after a send.
    EXPECT_EQ(DM->FDQueryNotify.RecordCount(), 0);

    Send(QStringLiteral("Свежее\nобъявление"));

    TSqlQuery &list = DM->FDQueryNotify;
    ASSERT_EQ(list.RecordCount(), 3);
    QStringList order;
    for (list.First(); !list.Eof(); list.Next())
        order << list.FieldByName(QStringLiteral("text")).AsString();
    EXPECT_EQ(order, (QStringList{QStringLiteral("Свежее\r\nобъявление"), QStringLiteral("С другой консоли"),
                                  QStringLiteral("Старое")}));

    // The grid's current row is the list's; the memo shows its text and cannot be edited.
    QAbstractItemModel *model = Parts(form).DBGrid2->model();
    ASSERT_EQ(model->rowCount(), 3);
    list.First();
    EXPECT_EQ(Parts(form).DBGrid2->currentIndex().row(), 0);
    EXPECT_EQ(Parts(form).DBMemo1->toPlainText(), QStringLiteral("Свежее\nобъявление"));
    EXPECT_TRUE(Parts(form).DBMemo1->isReadOnly());
    Parts(form).DBGrid2->setCurrentIndex(model->index(2, 0));
    EXPECT_EQ(list.RecNo(), 3);
    EXPECT_EQ(Parts(form).DBMemo1->toPlainText(), QStringLiteral("Старое"));
}

// The list is read with SELECT, the insert needs none on the messages table: an account that
// loses that right after start-up stores the announcement but cannot reopen the list.
TEST_F(AnnouncementsTest, FailedReopenKeepsTheTextAndStillRemovesTheClause)
{
    const QString user = QStringLiteral("ann_") + Db.Name().right(20);
    const QString host = Db.Address().Host;
    TAdminConnection root(Db.Address());
    root.Exec(QStringLiteral("CREATE OR REPLACE USER '%1'@'%2' IDENTIFIED BY 'pw'").arg(user, host));
    const auto dropUser = qScopeGuard([&] {
        root.Exec(QStringLiteral("DROP USER IF EXISTS '%1'@'%2'").arg(user, host));
    });
    root.Exec(QStringLiteral("GRANT SELECT ON `%1`.zeltaro_users TO '%2'@'%3'").arg(Db.Name(), user, host));
    root.Exec(QStringLiteral("GRANT SELECT, INSERT ON `%1`.zeltaro_message TO '%2'@'%3'").arg(Db.Name(), user, host));
    QStringList params = Db.ConnectionParams();
    SetParamLine(params, QStringLiteral("User_Name"), user);
    SetParamLine(params, QStringLiteral("Password"), QStringLiteral("pw"));
    WriteConnectionFile(params);
    TFormMain &form = Start();
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    root.Exec(QStringLiteral("REVOKE SELECT ON `%1`.zeltaro_message FROM '%2'@'%3'").arg(Db.Name(), user, host));
    const qsizetype logged = LogLines().size();

    Send(QStringLiteral("Не видно в списке"), TRecipients::Android);

    EXPECT_EQ(Accounts(CopiesOf("Не видно в списке")), AndroidUsers);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_TRUE(Boxes[0].Text.contains(QStringLiteral("SELECT"))) << Boxes[0].Text.toStdString();
    const QStringList lines = LogLines().mid(logged);
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("FDQueryNotifyError: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("FDConnectionError: "))) << lines[1].toStdString();
    EXPECT_EQ(Parts(form).MemoNotify->toPlainText(), QStringLiteral("Не видно в списке"));
    EXPECT_EQ(DM->FDQueryNotifyPost.SQL(), StoredLines);
    // Stored all the same: the button stays off, and the line says why, until the text changes.
    EXPECT_FALSE(Parts(form).ButtonNotify->isEnabled());
    EXPECT_TRUE(Parts(form).LabelNotifyLoading->text().startsWith(QStringLiteral("Объявление сохранено для получателей в ")))
        << Parts(form).LabelNotifyLoading->text().toStdString();
    Parts(form).MemoNotify->setPlainText(QStringLiteral("Не видно в списке, исправлено"));
    EXPECT_TRUE(Parts(form).ButtonNotify->isEnabled());
}

// A server of the test's own, stopped while an Android-only announcement is sent.
using AnnouncementsFaultTest = ConsoleFixture;

TEST_F(AnnouncementsFaultTest, AndroidOnlyFailingWithTheServerDownThenAllReachesEveryone)
{
    ZELTARO_NEEDS_PRIVATE_SERVER();
    TPrivateServer server(QStringLiteral("announce-fault"));
    TScratchDatabase db(server.Address());
    InsertUsers(db.Admin());
    ConnectTo(db);
    TFormMain &form = Start();
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    const QStringList stored = DM->FDQueryNotifyPost.SQL();
    const qsizetype logged = LogLines().size();

    server.Stop();
    Parts(form).RGNotifyPostAndroid->setChecked(true);
    Parts(form).MemoNotify->setPlainText(QStringLiteral("Не дошло"));
    Parts(form).ButtonNotify->click();
    // The list is read again on its own connection: the box empties once it has arrived.
    EXPECT_TRUE(WaitForReadings(*DM));

    ASSERT_EQ(Boxes.size(), 1u);
    const QStringList lines = LogLines().mid(logged);
    // The check before the post found the connection broken and sent nothing: the
    // connection's lines alone.
    ASSERT_GE(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("FDConnectionError: "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" (the link was found lost before the statement was sent)"))) << lines[0].toStdString();
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("FDQueryNotifyPostError: ")));
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("FDQueryNotifyError: ")));
    EXPECT_EQ(Parts(form).MemoNotify->toPlainText(), QStringLiteral("Не дошло"));
    EXPECT_EQ(DM->FDQueryNotifyPost.SQL(), stored);

    server.Start();
    TAdminConnection admin(server.Address(), db.Name());
    Parts(form).RGNotifyPostAll->setChecked(true);
    Parts(form).MemoNotify->setPlainText(QStringLiteral("Всем после сбоя"));
    Parts(form).ButtonNotify->click();
    // The list is read again on its own connection: the box empties once it has arrived.
    EXPECT_TRUE(WaitForReadings(*DM));

    EXPECT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(admin.Scalar(QStringLiteral("SELECT COUNT(DISTINCT account_id) FROM zeltaro_message"
                                          " WHERE `text` = 'Всем после сбоя'")),
              QByteArray::number(static_cast<int>(AllUsers.size())));
    EXPECT_EQ(admin.Scalar(QStringLiteral("SELECT COUNT(*) FROM zeltaro_message")),
              QByteArray::number(static_cast<int>(AllUsers.size())));
    EXPECT_TRUE(Parts(form).MemoNotify->toPlainText().isEmpty());
}

} // namespace

// "Получателей: N" under the choice: counted when the page is shown, when the choice changes
// and after each announcement; a count that fails shows "?" and is logged under its own prefix,
// with no box over the page.
TEST_F(AnnouncementsTest, RecipientCountFollowsThePageTheChoiceAndEachAnnouncement)
{
    using namespace Qt::StringLiterals;
    TFormMain &form = *Window();
    const auto shown = [&] {
        EXPECT_TRUE(WaitForReadings(*DM));
        return Parts(form).LabelRecipientCount->text();
    };
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet2);
    EXPECT_EQ(shown(), u"Получателей: 6"_s);

    Choose(TRecipients::Android);
    EXPECT_EQ(shown(), u"Получателей: 3"_s);

    // A user of the Android client arrives; the announcement after it counts anew.
    Db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, AndroidPelnix) VALUES (207, 'new', 1)"_s);
    EXPECT_EQ(shown(), u"Получателей: 3"_s);
    Send(u"для андроида"_s, TRecipients::Android);
    EXPECT_EQ(CopiesOf("для андроида").size(), 4u);
    EXPECT_EQ(shown(), u"Получателей: 4"_s);

    // Changed twice while counting: the last choice's number is the one shown.
    Choose(TRecipients::Android);
    Choose(TRecipients::All);
    Choose(TRecipients::Android);
    Choose(TRecipients::All);
    EXPECT_EQ(shown(), u"Получателей: 7"_s);

    Db.Admin().Exec(u"RENAME TABLE zeltaro_users TO zeltaro_users_away"_s);
    const qsizetype logged = LogLines().size();
    Choose(TRecipients::Android);
    EXPECT_EQ(shown(), u"Получателей: ?"_s);
    const QStringList lines = LogLines().mid(logged);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].contains(u"FDQueryRecipientCountError: "_s)) << lines[0].toStdString();
    EXPECT_TRUE(Boxes.empty());
    Db.Admin().Exec(u"RENAME TABLE zeltaro_users_away TO zeltaro_users"_s);
}

// A users table locked by another writer holds the count, not the window: the page shows at
// once with "…", and the number follows when the lock ends.
TEST_F(AnnouncementsTest, RecipientCountWaitsForALockedTableWithoutHoldingTheWindow)
{
    using namespace Qt::StringLiterals;
    TFormMain &form = *Window();
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    TAdminConnection locker(Db.Address(), Db.Name());
    locker.Exec(u"LOCK TABLES zeltaro_users WRITE"_s);
    // Unlocks when the test says so, or on its own after a while: a window held by the count
    // would never let the test say it.
    std::mutex mutex;
    std::condition_variable said;
    bool sayUnlock = false;
    std::atomic<bool> unlockedOnItsOwn = false;
    std::thread unlocker([&] {
        std::unique_lock lock(mutex);
        if (!said.wait_for(lock, std::chrono::seconds(10), [&] { return sayUnlock; }))
            unlockedOnItsOwn = true;
        locker.Exec(u"UNLOCK TABLES"_s);
    });
    const auto join = qScopeGuard([&] {
        {
            std::lock_guard lock(mutex);
            sayUnlock = true;
        }
        said.notify_one();
        unlocker.join();
    });

    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet2);
    EXPECT_FALSE(unlockedOnItsOwn) << "the page switch waited for the lock";
    EXPECT_EQ(Parts(form).LabelRecipientCount->text(), u"Получателей: …"_s);
    EXPECT_TRUE(DM->RecipientCountFetching());
    {
        std::lock_guard lock(mutex);
        sayUnlock = true;
    }
    said.notify_one();
    EXPECT_TRUE(WaitForReadings(*DM));
    EXPECT_EQ(Parts(form).LabelRecipientCount->text(), u"Получателей: 6"_s);
    EXPECT_TRUE(Boxes.empty());
}
