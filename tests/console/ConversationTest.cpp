// The conversation view and the replies: the lines built from the messages, the rule that
// keeps an equal-length text, the scroll to the last line, sending with its failures, and the
// grid's clicks, keys and Enter that drive them.
#include "tests/console/ConsoleFixture.h"
#include "tests/console/ConsoleRows.h"

#include "console/ConsoleTexts.h"
#include "data/UnitDM.h"
#include "platform/LocaleFormats.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

class ConversationTest : public ConsoleFixture {
protected:
    TFormMain &StartWith(const std::vector<TUserRow> &users, const std::vector<TMessageRow> &messages)
    {
        TFormMain &form = StartOn(Db, users, messages);
        Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
        return form;
    }
    TSqlQuery &List() { return DM->FDQueryUserList; }
    // The view's lines as they are held (no-break spaces kept), without the empty one after
    // the last break.
    static QStringList Lines(TFormMain &form)
    {
        QStringList lines;
        for (QTextBlock block = Parts(form).MemoMessage->document()->begin(); block.isValid(); block = block.next())
            lines << block.text();
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        return lines;
    }
    static QString When(const QDate &date, const QTime &time)
    {
        return FormatShortDate(date) + u' ' + FormatLongTime(time);
    }
    // The stored replies: account, author, text, direction, read, announcement flag.
    std::vector<TRow> Replies()
    {
        return Db.Admin().Rows(u"SELECT account_id, author, `text`, direction, `read`, masss_message, `date` IS NOT NULL"
                               " FROM zeltaro_message WHERE direction = 1 AND author <> 'seed' ORDER BY id"_s);
    }
    void ClickUser(TFormMain &form, int row)
    {
        const QRect cell = Parts(form).DBGrid1->visualRect(Parts(form).DBGrid1->model()->index(row, 1));
        QTest::mouseClick(Parts(form).DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    }

    TScratchDatabase Db;
};

TRow Reply(int account, const QString &author, const QString &text)
{
    return {QByteArray::number(account), author.toUtf8(), text.toUtf8(), "1", "0", "0", "1"};
}

} // namespace

TEST_F(ConversationTest, OneLinePerMessageByDirectionWithRegionalDatesAndEmptyNulls)
{
    TFormMain &form = StartWith(
        {{1, u"anna"_s}, {2, u"boris"_s}},
        {
            {1, u"2024-03-01 10:00:05"_s, 0, {}, u"Клиент"_s, u"Не работает интернет"_s},
            {1, u"2024-03-01 10:05:00"_s, 1, u"Петрова"_s, {}, u"Проверяем.\r\nПодождите"_s},
            // midnight: the date alone, then the blank that begins the rest
            {1, u"2024-03-02 00:00:00"_s, 0, {}, {}, u"Спасибо"_s},
            // any direction but 1 is the user's; NULL text and author are empty
            {1, u"2024-03-02 08:30:00"_s, 2, u"не показан"_s, u"Android"_s, {}},
            {1, u"2024-03-02 08:31:00"_s, std::nullopt, {}, u"Web"_s, u"строка\nи ещё\rи ещё раз\u2029конец"_s},
            {1, u"2024-03-02 09:00:00"_s, 1, {}, {}, u"без автора"_s},
            // no date: NULL sorts first
            {1, {}, 1, u"Петрова"_s, {}, u"без даты"_s},
            // never in a conversation: announcements, a NULL flag, another user's
            {1, u"2024-03-01 11:00:00"_s, 1, u"Объявление"_s, {}, u"рассылка"_s, 1},
            {1, u"2024-03-01 11:00:00"_s, 1, u"Объявление"_s, {}, u"без флага"_s, std::nullopt},
            {2, u"2024-03-01 11:00:00"_s, 0, {}, u"Клиент"_s, u"чужое"_s},
        });

    const QStringList expected = {
        u" Петрова: без даты"_s,
        When(QDate(2024, 3, 1), QTime(10, 0, 5)) + u" Клиент Не работает интернет"_s,
        When(QDate(2024, 3, 1), QTime(10, 5)) + u" Петрова: Проверяем."_s,
        u"Подождите"_s,
        FormatShortDate(QDate(2024, 3, 2)) + u"  Спасибо"_s,
        When(QDate(2024, 3, 2), QTime(8, 30)) + u" Android "_s,
        When(QDate(2024, 3, 2), QTime(8, 31)) + u" Web строка"_s,
        u"и ещё"_s,
        u"и ещё раз"_s,
        u"конец"_s,
        When(QDate(2024, 3, 2), QTime(9, 0)) + u" : без автора"_s,
    };
    EXPECT_EQ(Lines(form), expected);
    // Every line ends with a break, the last one too.
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().endsWith(u'\n'));
    EXPECT_FALSE(DM->FDQueryMessageList.Active());

    // Whatever breaks the texts carried, the unchanged conversation compares equal: the view
    // is not rewritten and keeps the selection.
    QTextCursor selection = Parts(form).MemoMessage->textCursor();
    selection.setPosition(2);
    selection.setPosition(12, QTextCursor::KeepAnchor);
    Parts(form).MemoMessage->setTextCursor(selection);
    form.Conversation().MessageRefresh();
    EXPECT_EQ(Parts(form).MemoMessage->textCursor().anchor(), 2);
    EXPECT_EQ(Parts(form).MemoMessage->textCursor().position(), 12);
}

TEST_F(ConversationTest, AnotherUserAlwaysReplacesTheViewAndOtherLengthsReplaceIt)
{
    // The two conversations differ only in one letter; the third user has none.
    TFormMain &form = StartWith({{1, u"anna"_s}, {2, u"boris"_s}, {3, u"vera"_s}},
                                {{1, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"привет"_s},
                                 {2, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"првиет"_s}});
    const QString first = Parts(form).MemoMessage->toPlainText();
    ASSERT_TRUE(first.contains(u"привет"_s));
    QTextCursor selection = Parts(form).MemoMessage->textCursor();
    selection.setPosition(3);
    selection.setPosition(9, QTextCursor::KeepAnchor);
    Parts(form).MemoMessage->setTextCursor(selection);

    ClickUser(form, 1);

    // Of the same length, but another user's: rewritten, or the first user's messages would
    // stand above a reply to the second.
    EXPECT_EQ(form.UserList().SelectedAccount(), 2);
    ASSERT_EQ(Lines(form).size(), 1);
    EXPECT_TRUE(Lines(form).constFirst().endsWith(u"првиет"_s));
    EXPECT_EQ(Parts(form).MemoMessage->toPlainText().size(), first.size());

    // One more message changes the length: the view is rewritten.
    SeedMessages(Db.Admin(), {{2, u"2024-03-01 10:01:00"_s, 0, {}, u"Клиент"_s, u"ау"_s}});
    ClickUser(form, 1);
    EXPECT_EQ(Lines(form).size(), 2);
    EXPECT_TRUE(Lines(form).constFirst().endsWith(u"првиет"_s));

    // No messages at all: the view is emptied.
    ClickUser(form, 2);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().isEmpty());
}

TEST_F(ConversationTest, RefreshBringsAScrolledUpViewBackToTheBottomWithoutMovingTheCaret)
{
    std::vector<TMessageRow> messages;
    for (int i = 0; i < 200; ++i)
        messages.push_back({1, QDateTime(QDate(2024, 3, 1), QTime(8, 0)).addSecs(60 * i).toString(u"yyyy-MM-dd HH:mm:ss"_s),
                            0, {}, u"Клиент"_s, u"сообщение %1"_s.arg(i)});
    TFormMain &form = StartWith({{1, u"anna"_s}}, messages);
    QCoreApplication::processEvents();
    QScrollBar *bar = Parts(form).MemoMessage->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    bar->setValue(0);
    QTextCursor caret = Parts(form).MemoMessage->textCursor();
    caret.setPosition(5);
    Parts(form).MemoMessage->setTextCursor(caret);
    bar->setValue(0);

    form.Conversation().MessageRefresh();
    // The scroll is a request carried out after the handler.
    EXPECT_EQ(bar->value(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(Parts(form).MemoMessage->textCursor().position(), 5);
    EXPECT_FALSE(Parts(form).MemoMessage->textCursor().hasSelection());
}

TEST_F(ConversationTest, ReplyIsStoredTrimmedWithCrLfInsideUnderTheTypedNameAndShownLast)
{
    TFormMain &form = StartWith({{1, u"anna"_s}, {2, u"boris"_s}},
                                {{1, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"Здравствуйте!"_s}});
    Parts(form).EditName->setText(u"Петрова"_s);   // typed, never saved
    // A paragraph break, a line break of Shift+Enter, and a no-break space that is no blank.
    Parts(form).MemoSend->setPlainText(u" \t\n  Здравствуйте\u2028  чем помочь?\u00a0\n \n"_s);

    Parts(form).BitBtnSend->click();

    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    const std::vector<TRow> expected = {Reply(1, u"Петрова"_s, u"Здравствуйте\r\n  чем помочь?\u00a0"_s)};
    EXPECT_EQ(Replies(), expected);
    const QStringList lines = Lines(form);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].endsWith(u" Петрова: Здравствуйте"_s)) << lines[1].toStdString();
    EXPECT_EQ(lines[2], u"  чем помочь?\u00a0"_s);
    EXPECT_TRUE(Parts(form).MemoSend->toPlainText().isEmpty());
    QCoreApplication::processEvents();
    QScrollBar *bar = Parts(form).MemoMessage->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(FileBytes(SettingsFile()).contains("Петрова"));
}

// A settings file saved by an editor that adds a byte-order mark: the mark is no part of the
// author the replies are stored under.
TEST_F(ConversationTest, ReplyAuthorFromASettingsFileWithAByteOrderMarkHasNoMarkInFront)
{
    PlantFile(SettingsFile(), "\xEF\xBB\xBF\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\r\n01\r\n");
    TFormMain &form = StartWith({{1, u"anna"_s}}, {});
    Parts(form).MemoSend->setPlainText(u"ответ"_s);

    Parts(form).BitBtnSend->click();

    EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    const std::vector<TRow> expected = {Reply(1, u"Иван"_s, u"ответ"_s)};
    EXPECT_EQ(Replies(), expected);
}

// Over the specified cp1251 connection, a reply with characters the set lacks is not stored
// with '?' in their place: nothing is stored, the box names the characters, the reply stays.
TEST_F(ConversationTest, ReplyWithCharactersTheConnectionLacksIsKeptAndTheBoxNamesThem)
{
    SeedUsers(Db.Admin(), {{1, u"anna"_s}});
    WriteConnectionFile(Db.ConnectionParams(u"cp1251"_s));
    TFormMain &form = Start();
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    const QString typed = u"Спасибо 😀 中 😀\u2764\uFE0F"_s;
    Parts(form).MemoSend->setPlainText(typed);

    Parts(form).BitBtnSend->click();

    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, u"Ответ не отправлен: кодировка подключения к базе данных (cp1251) не может передать "
                             "символы «😀», «中», «❤», U+FE0F. Замените или удалите их и отправьте ответ снова."_s);
    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), typed);
    EXPECT_TRUE(Replies().empty());
    EXPECT_TRUE(LogLines().filter(u"FDQuerySend"_s).isEmpty());

    // The name on the settings page is checked as well; once both are mended the reply goes.
    Boxes.clear();
    Parts(form).MemoSend->setPlainText(u"Спасибо"_s);
    Parts(form).EditName->setText(u"Иван 🙂"_s);
    Parts(form).BitBtnSend->click();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, u"Ответ не отправлен: кодировка подключения к базе данных (cp1251) не может передать "
                             "символы «🙂» в имени администратора. Исправьте имя на странице «Настройки»."_s);
    EXPECT_TRUE(Replies().empty());

    Parts(form).EditName->setText(u"Иван"_s);
    Parts(form).BitBtnSend->click();
    EXPECT_EQ(Boxes.size(), 1u);
    const std::vector<TRow> expected = {Reply(1, u"Иван"_s, u"Спасибо"_s)};
    EXPECT_EQ(Replies(), expected);
    EXPECT_TRUE(Parts(form).MemoSend->toPlainText().isEmpty());
}

TEST_F(ConversationTest, EmptyBoxSendsNothingAndBlanksAloneAreStoredEmpty)
{
    TFormMain &form = StartWith({{1, u"anna"_s}}, {});
    // A message that only a refresh would show.
    SeedMessages(Db.Admin(), {{1, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"ждёт"_s}});

    Parts(form).BitBtnSend->click();
    EXPECT_TRUE(Replies().empty());
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().isEmpty());

    Parts(form).MemoSend->setPlainText(u"  \n\t "_s);
    Parts(form).BitBtnSend->click();
    const std::vector<TRow> expected = {Reply(1, u"Администратор"_s, QString())};
    EXPECT_EQ(Replies(), expected);
    EXPECT_EQ(Lines(form).size(), 2);
    EXPECT_TRUE(Parts(form).MemoSend->toPlainText().isEmpty());
}

TEST_F(ConversationTest, ReplyAfterASearchGoesToTheFoundUserWhoseConversationThenShows)
{
    TFormMain &form = StartWith({{1, u"anna"_s}, {2, u"boris"_s}},
                                {{1, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"от анны"_s},
                                 {2, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"от бориса"_s}});
    Parts(form).Edit1->setText(u"bor"_s);
    ASSERT_EQ(form.UserList().SelectedAccount(), 2);
    ASSERT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от анны"_s));
    Parts(form).MemoSend->setPlainText(u"Борис, ответ"_s);

    Parts(form).BitBtnSend->click();

    const std::vector<TRow> expected = {Reply(2, u"Администратор"_s, u"Борис, ответ"_s)};
    EXPECT_EQ(Replies(), expected);
    const QStringList lines = Lines(form);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(u"от бориса"_s));
    EXPECT_TRUE(lines[1].endsWith(u"Администратор: Борис, ответ"_s));
}

TEST_F(ConversationTest, ReplyWithNoUserSelectedIsRefusedAndKept)
{
    TFormMain &form = StartWith({}, {});
    Parts(form).MemoSend->setPlainText(u"кому?"_s);

    Parts(form).BitBtnSend->click();

    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, ErrorBoxText(ConsoleTexts::NoUserToReplyTo));
    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), u"кому?"_s);
    EXPECT_EQ(Db.Admin().Scalar(u"SELECT COUNT(*) FROM zeltaro_message"_s), "0");
}

// The insert fails but the refresh after it works: the reply stays in the box, or it would
// be lost; the box shows the insert's error after the view was refreshed.
TEST_F(ConversationTest, FailedInsertKeepsTheReplyEvenWhenTheRefreshWorks)
{
    TFormMain &form = StartWith({{1, u"anna"_s}}, {});
    // A message the view has not shown yet: the refresh after the failed insert brings it.
    SeedMessages(Db.Admin(), {{1, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"новое"_s}});
    Db.Admin().Exec(u"CREATE TRIGGER refuse_replies BEFORE INSERT ON zeltaro_message FOR EACH ROW"
                    " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'replies are refused'"_s);
    Parts(form).MemoSend->setPlainText(u"ответ"_s);
    const qsizetype logged = LogLines().size();

    Parts(form).BitBtnSend->click();

    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, u"replies are refused."_s);
    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), u"ответ"_s);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"новое"_s));
    const QStringList lines = LogLines().mid(logged);
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].endsWith(u"FDQuerySendError: replies are refused"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u"FDConnectionError: replies are refused"_s)) << lines[1].toStdString();
}

// Both the insert and the refresh after it fail: both are logged, the insert's first, the box
// shows the refresh's error, and the reply stays.
TEST_F(ConversationTest, InsertAndRefreshBothFailingLogBothInOrderAndKeepTheReply)
{
    TFormMain &form = StartWith({{1, u"anna"_s}}, {});
    Db.Admin().Exec(u"RENAME TABLE zeltaro_message TO zeltaro_message_away"_s);
    Parts(form).MemoSend->setPlainText(u"ответ"_s);
    const qsizetype logged = LogLines().size();

    Parts(form).BitBtnSend->click();

    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), u"ответ"_s);
    const QStringList lines = LogLines().mid(logged);
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    const QString prefixes[] = {u"FDQuerySendError: "_s, u"FDConnectionError: "_s, u"FDQueryMessageListError: "_s,
                                u"FDConnectionError: "_s};
    QStringList messages;
    for (int i = 0; i < 4; ++i) {
        const qsizetype at = lines[i].indexOf(prefixes[i]);
        ASSERT_GE(at, 0) << lines[i].toStdString();
        messages << lines[i].mid(at + prefixes[i].size());
    }
    EXPECT_EQ(messages[0], messages[1]);
    EXPECT_EQ(messages[2], messages[3]);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, ErrorBoxText(messages[2]));
}

// With the server gone, the check before the insert finds the connection broken (the insert is
// not sent), the repair gives up and the connection is closed, with the lists on it: the refresh
// then finds no selected user and stops without an error of its own. The reply stays, and the
// box shows the repair's last error.
TEST_F(ConversationTest, SendWhileTheServerIsDownKeepsTheReply)
{
    ZELTARO_NEEDS_PRIVATE_SERVER();
    TPrivateServer server(u"conversation-down"_s);
    TScratchDatabase db(server.Address());
    SeedUsers(db.Admin(), {{1, u"anna"_s}});
    ConnectTo(db);
    TFormMain &form = Start();
    ASSERT_TRUE(Boxes.empty());
    Parts(form).MemoSend->setPlainText(u"ответ"_s);
    const qsizetype logged = LogLines().size();
    server.Stop();

    Parts(form).BitBtnSend->click();

    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), u"ответ"_s);
    const QStringList lines = LogLines().mid(logged);
    QStringList kinds;
    for (const QString &line : lines)
        kinds << line.section(u' ', 2).section(u':', 0, 0);
    // The broken connection's line (the insert was never sent, so it has none), the three
    // reconnection attempts, the loss.
    EXPECT_EQ(kinds, (QStringList{u"FDConnectionError"_s, u"FDConnectionError"_s, u"FDConnectionError"_s,
                                  u"FDConnectionError"_s, u"ConnectionLost!"_s}))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.value(0).endsWith(u" (the link was found lost before the statement was sent)"_s)) << lines.value(0).toStdString();
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, ErrorBoxText(lines.value(3).section(u": "_s, 1)));
    EXPECT_EQ(form.UserList().SelectedAccount(), 0);
}

TEST_F(ConversationTest, ClicksAndReleasedKeysInTheGridShowTheConversationButNotEachAutoRepeat)
{
    TFormMain &form = StartWith({{1, u"anna"_s}, {2, u"boris"_s}, {3, u"vera"_s}},
                                {{1, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"от анны"_s},
                                 {2, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"от бориса, длиннее"_s},
                                 {3, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"от веры!!!"_s}});
    ASSERT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от анны"_s));

    ClickUser(form, 2);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от веры"_s));

    Parts(form).DBGrid1->setFocus();
    QTest::keyClick(Parts(form).DBGrid1, Qt::Key_Up);
    EXPECT_EQ(form.UserList().SelectedAccount(), 2);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от бориса"_s));

    // A held key: the presses move the row, the releases the system makes while repeating
    // refresh nothing; the one real release does.
    QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(Parts(form).DBGrid1, &repeatPress);
    QCoreApplication::sendEvent(Parts(form).DBGrid1, &repeatRelease);
    EXPECT_EQ(form.UserList().SelectedAccount(), 1);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от бориса"_s));
    QTest::keyRelease(Parts(form).DBGrid1, Qt::Key_Up);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от анны"_s));
}

TEST_F(ConversationTest, EnterInTheSearchBoxOrGridSendsTheReplyAndEnterInTheReplyBoxStartsALine)
{
    TFormMain &form = StartWith({{1, u"anna"_s}, {2, u"boris"_s}}, {});

    Parts(form).MemoSend->setFocus();
    QTest::keyClicks(Parts(form).MemoSend, u"first"_s);
    QTest::keyClick(Parts(form).MemoSend, Qt::Key_Return);
    QTest::keyClicks(Parts(form).MemoSend, u"second"_s);
    QTest::keyClick(Parts(form).MemoSend, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(Parts(form).MemoSend, u"third"_s);
    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), u"first\nsecond\nthird"_s);
    EXPECT_TRUE(Replies().empty());

    QTest::keyClick(Parts(form).Edit1, Qt::Key_Return);
    std::vector<TRow> expected = {Reply(1, u"Администратор"_s, u"first\r\nsecond\r\nthird"_s)};
    EXPECT_EQ(Replies(), expected);
    EXPECT_TRUE(Parts(form).MemoSend->toPlainText().isEmpty());

    List().SetRecNo(2);
    Parts(form).MemoSend->setPlainText(u"с клавиатуры"_s);
    QTest::keyClick(Parts(form).DBGrid1, Qt::Key_Enter, Qt::KeypadModifier);
    expected.push_back(Reply(2, u"Администратор"_s, u"с клавиатуры"_s));
    EXPECT_EQ(Replies(), expected);

    // On the other pages Enter sends nothing.
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet3);
    Parts(form).MemoSend->setPlainText(u"не сейчас"_s);
    QTest::keyClick(Parts(form).Edit1, Qt::Key_Return);
    QTest::keyClick(Parts(form).DBGrid1, Qt::Key_Return);
    EXPECT_EQ(Replies(), expected);
    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), u"не сейчас"_s);
}

// Two users whose conversations have the same length: the view never keeps the first one's
// messages under the second one selected. The same user's unchanged text is still kept.
TEST_F(ConversationTest, AnotherUsersConversationOfTheSameLengthReplacesTheView)
{
    TFormMain &form = StartWith({{1, u"anna"_s}, {2, u"boris"_s}},
                                {{1, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"от анны"_s},
                                 {2, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"от бори"_s}});
    ASSERT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от анны"_s));

    ClickUser(form, 1);
    EXPECT_EQ(form.UserList().SelectedAccount(), 2);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от бори"_s)) << Parts(form).MemoMessage->toPlainText().toStdString();

    ClickUser(form, 0);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от анны"_s)) << Parts(form).MemoMessage->toPlainText().toStdString();
}

// A refresh that fails closes the list; the next good one stops on the user who was selected,
// whose conversation is still on screen, so that the next reply goes to that user. When that
// user is gone from the table, the view follows the new selection instead of showing the gone
// user's messages above a reply box that now writes to someone else.
TEST_F(ConversationTest, TheSelectionAndTheViewAgreeAfterAFailedRefresh)
{
    ZELTARO_NEEDS_PRIVATE_SERVER();
    TPrivateServer server(u"conversation-outage"_s);
    TScratchDatabase db(server.Address());
    SeedUsers(db.Admin(), {{1, u"anna"_s}, {2, u"boris"_s}, {3, u"vera"_s}});
    SeedMessages(db.Admin(), {{1, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"от анны"_s},
                              {2, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"от бориса"_s},
                              {3, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"от веры, последней"_s}});
    ConnectTo(db);
    TFormMain &form = Start();
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    ClickUser(form, 1);
    ASSERT_EQ(form.UserList().SelectedAccount(), 2);
    ASSERT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от бориса"_s));

    server.Stop();
    EXPECT_ANY_THROW(form.UserList().UserRefresh());
    ASSERT_FALSE(DM->FDQueryUserList.Active());
    server.Start();

    form.UserList().UserRefresh();
    EXPECT_EQ(form.UserList().SelectedAccount(), 2);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от бориса"_s));

    // Boris is gone: the walk runs off the end and Vera, the last, is selected; the view shows
    // her conversation.
    TAdminConnection(server.Address(), db.Name()).Exec(u"DELETE FROM zeltaro_users WHERE account_id = 2"_s);
    form.UserList().UserRefresh();
    EXPECT_EQ(form.UserList().SelectedAccount(), 3);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от веры"_s)) << Parts(form).MemoMessage->toPlainText().toStdString();

    // A search moves the selection and leaves the view, as before; the next refresh keeps both.
    Parts(form).Edit1->setText(u"ann"_s);
    ASSERT_EQ(form.UserList().SelectedAccount(), 1);
    form.UserList().UserRefresh();
    EXPECT_EQ(form.UserList().SelectedAccount(), 1);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от веры"_s));
}
