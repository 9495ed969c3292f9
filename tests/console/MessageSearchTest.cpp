// Search in the messages of every user: exactly the rows that hold the text (its '%', '_', '\'
// and '!' as themselves, case aside, Cyrillic too), newest first and at most 200, a cancel and a
// new search that stop the one under way on the server, and a hit that opens its conversation
// at the message.
#include "tests/console/ConsoleFixture.h"
#include "tests/console/ConsoleRows.h"

#include "console/MessageSearch.h"
#include "data/UnitDM.h"
#include "platform/LocaleFormats.h"

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>
#include <set>

using namespace Qt::StringLiterals;

namespace {

class MessageSearchTest : public ConsoleFixture {
protected:
    TFormMain &StartWith(const std::vector<TUserRow> &users, const std::vector<TMessageRow> &messages)
    {
        TFormMain &form = StartOn(Db, users, messages);
        return form;
    }
    // Searches as the administrator does and waits for the hits.
    static void Search(TFormMain &form, const QString &text)
    {
        TMessageSearch &search = form.MessageSearch();
        search.ShowSearch();
        search.EditMessageSearch->setText(text);
        QTest::keyClick(search.EditMessageSearch, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !DM->MessageSearchRunning(); }, 30000));
        QCoreApplication::processEvents();
    }
    static QStringList HitColumn(TFormMain &form, int column)
    {
        QStringList texts;
        QTreeWidget &hits = *form.MessageSearch().ListMessageHits;
        for (int i = 0; i < hits.topLevelItemCount(); ++i)
            texts << hits.topLevelItem(i)->text(column);
        return texts;
    }
    // The statement made to wait on the server, row by row, for the user lock `gate` while a
    // test holds it.
    static void Gate(const QString &gate)
    {
        QStringList sql = DM->FDQueryMessageSearch.SQL();
        for (QString &line : sql)
            if (line.startsWith(u"WHERE"_s))
                line += u" AND GET_LOCK('%1', 60) = 1 AND RELEASE_LOCK('%1') = 1"_s.arg(gate);
        DM->FDQueryMessageSearch.SetSQL(sql);
    }

    TScratchDatabase Db;
};

struct TSearchCase {
    const char *Name;
    const char16_t *Needle;
    std::vector<const char16_t *> Found;
};

// Each text is one message; the ones a case does not list must not be found.
const char16_t *const Texts[] = {
    u"скидка 50%_off\\ сегодня", u"50%_OFF\\", u"50% off", u"50x_off\\", u"50%aoff\\", u"50%_off", u"50%_offx",
    u"Привет, мир", u"ПРИВЕТСТВУЮ", u"всем привет", u"превет", u"при вет",
    u"Ура!", u"Ура", u"a_b", u"axb", u"a!_b",
};

} // namespace

class MessageSearchCases : public MessageSearchTest, public ::testing::WithParamInterface<TSearchCase> {};

TEST_P(MessageSearchCases, FindsExactlyTheMessagesThatHoldTheText)
{
    std::vector<TMessageRow> messages;
    int minute = 0;
    for (const char16_t *text : Texts)
        messages.push_back({1 + minute % 2, u"2024-06-01 10:%1:00"_s.arg(++minute, 2, 10, QLatin1Char('0')), 0, {},
                            u"Клиент"_s, QString::fromUtf16(text)});
    // Announcement copies are no one's conversation: never found.
    messages.push_back({1, u"2024-06-01 11:00:00"_s, 1, u"Объявление"_s, {}, u"Привет всем! 50%_off\\ Ура! a_b"_s, 1});
    TFormMain &form = StartWith({{1, u"anna"_s}, {2, u"boris"_s}}, messages);

    Search(form, QString::fromUtf16(GetParam().Needle));

    // The hits' texts, whole (the excerpt of a short text is the text).
    std::set<QString> found;
    for (const QString &text : HitColumn(form, 2))
        found.insert(text);
    std::set<QString> expected;
    for (const char16_t *text : GetParam().Found)
        expected.insert(QString::fromUtf16(text));
    EXPECT_EQ(found, expected);
    EXPECT_EQ(HitColumn(form, 2).size(), qsizetype(expected.size()));
    EXPECT_TRUE(form.MessageSearch().LabelMessageSearch->text().startsWith(
        expected.empty() ? u"Ничего не найдено · "_s : u"Найдено: %1 · "_s.arg(expected.size())))
        << form.MessageSearch().LabelMessageSearch->text().toStdString();
    EXPECT_TRUE(Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MessageSearchCases,
    ::testing::Values(
        TSearchCase{"PercentUnderscoreBackslash", u"50%_off\\", {u"скидка 50%_off\\ сегодня", u"50%_OFF\\"}},
        TSearchCase{"CyrillicMixedCase", u"пРиВеТ", {u"Привет, мир", u"ПРИВЕТСТВУЮ", u"всем привет"}},
        TSearchCase{"TheEscapeCharacterItself", u"!", {u"Ура!", u"a!_b"}},
        TSearchCase{"UnderscoreAlone", u"a_b", {u"a_b"}},
        TSearchCase{"EscapeThenUnderscore", u"!_", {u"a!_b"}},
        TSearchCase{"NothingHoldsIt", u"%%", {}}),
    [](const ::testing::TestParamInfo<TSearchCase> &info) { return std::string(info.param.Name); });

// Over the cp1251 connection of the built-in parameters, a character the set lacks is searched
// as itself, not as the '?' the connection would make of it; Cyrillic in mixed case is found
// all the same.
TEST_F(MessageSearchTest, OverACp1251LinkACharacterItLacksIsSearchedAsItself)
{
    SeedUsers(Db.Admin(), {{1, u"anna"_s}});
    SeedMessages(Db.Admin(), {{1, u"2024-06-01 10:01:00"_s, 0, {}, u"Клиент"_s, u"Спасибо \U0001F44D"_s},
                              {1, u"2024-06-01 10:02:00"_s, 0, {}, u"Клиент"_s, u"Спасибо ?"_s},
                              {1, u"2024-06-01 10:03:00"_s, 0, {}, u"Клиент"_s, u"спасибо"_s}});
    WriteConnectionFile(Db.ConnectionParams(u"cp1251"_s));
    TFormMain &form = Start();
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    ASSERT_EQ(DM->FDConnection.CharacterSet(), u"cp1251"_s);

    Search(form, u"\U0001F44D"_s);
    ASSERT_EQ(HitColumn(form, 1).size(), 1);
    EXPECT_EQ(HitColumn(form, 1).first(), FormatShortDate(QDate(2024, 6, 1)) + u' ' + FormatLongTime(QTime(10, 1)));

    Search(form, u"СПАСИБО"_s);
    EXPECT_EQ(HitColumn(form, 1).size(), 3);
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(MessageSearchTest, NewestFirstAtMostTwoHundredWithLoginDateAndTheTextAroundTheHit)
{
    std::vector<TMessageRow> messages;
    const QDateTime first(QDate(2024, 6, 1), QTime(8, 0));
    for (int i = 0; i < 250; ++i)
        messages.push_back({1 + i % 3, first.addSecs(60 * i).toString(u"yyyy-MM-dd HH:mm:ss"_s), 0, {}, u"Клиент"_s,
                            u"%1 "_s.arg(i, 3, 10, QLatin1Char('0')) + QString(60, u'x') + u" роутер "_s + QString(60, u'y')});
    TFormMain &form = StartWith({{1, u"anna"_s}, {2, u"boris"_s}, {3, {}}}, messages);

    Search(form, u"РОУТЕР"_s);

    const QStringList texts = HitColumn(form, 2);
    ASSERT_EQ(texts.size(), 200);
    EXPECT_EQ(form.MessageSearch().LabelMessageSearch->text().left(26), u"Показаны 200 самых новых ·"_s);
    // Newest first: 249 down to 50; 40 characters either side of the hit, cut with "…".
    EXPECT_EQ(texts.first(), u"…"_s + QString(39, u'x') + u" роутер "_s + QString(39, u'y') + u"…"_s);
    EXPECT_EQ(HitColumn(form, 0).first(), u"anna"_s);     // 249 % 3 == 0: account 1
    EXPECT_EQ(HitColumn(form, 0).at(1), u"ЛС 3"_s);      // account 3 has no login
    EXPECT_EQ(HitColumn(form, 1).first(), FormatShortDate(first.addSecs(60 * 249).date()) + u' '
                                              + FormatLongTime(first.addSecs(60 * 249).time()));
    EXPECT_EQ(form.MessageSearch().ListMessageHits->topLevelItem(199)->toolTip(2).left(3), u"050"_s);

    form.resize(1000, 612);
    EXPECT_TRUE(SavePicture(form, u"search-results.png"_s));
    form.resize(862, 612);
}

TEST_F(MessageSearchTest, AHitSelectsItsUserAndShowsTheConversationAtTheMessage)
{
    std::vector<TMessageRow> messages;
    const QDateTime first(QDate(2024, 6, 1), QTime(8, 0));
    for (int i = 0; i < 120; ++i)
        messages.push_back({3, first.addSecs(60 * i).toString(u"yyyy-MM-dd HH:mm:ss"_s), i % 2, u"Петрова"_s, u"Клиент"_s,
                            i == 10 ? u"Номер договора 77-1234\r\nи ещё строка"_s : u"Сообщение %1"_s.arg(i)});
    TFormMain &form = StartWith({{1, u"anna"_s}, {2, u"boris"_s}, {3, u"vera"_s}}, messages);
    ASSERT_EQ(form.UserList().SelectedAccount(), 1);

    Search(form, u"77-1234"_s);
    QTreeWidget &hits = *form.MessageSearch().ListMessageHits;
    ASSERT_EQ(hits.topLevelItemCount(), 1);
    EXPECT_EQ(hits.topLevelItem(0)->text(0), u"vera"_s);
    const QRect row = hits.visualItemRect(hits.topLevelItem(0));
    QTest::mouseClick(hits.viewport(), Qt::LeftButton, {}, row.center());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(form.UserList().SelectedAccount(), 3);
    EXPECT_EQ(form.Conversation().ShownAccount(), 3);
    EXPECT_EQ(Parts(form).PageControl->currentWidget(), Parts(form).TSMain);
    QPlainTextEdit &view = *Parts(form).MemoMessage;
    EXPECT_EQ(view.textCursor().block().text(), FormatShortDate(first.date()) + u' '
                                                   + FormatLongTime(first.addSecs(600).time())
                                                   + u" Клиент Номер договора 77-1234"_s);
    // Scrolled up to it, not left at the last line; the line is in sight.
    EXPECT_LT(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_TRUE(view.viewport()->rect().contains(view.cursorRect().center()));
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(MessageSearchTest, CancelAndANewSearchStopTheOneUnderWayOnTheServer)
{
    TFormMain &form = StartWith({{1, u"anna"_s}}, {{1, u"2024-06-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"старое"_s},
                                                   {1, u"2024-06-01 10:01:00"_s, 0, {}, u"Клиент"_s, u"новое"_s}});
    const QString gate = u"zeltaro-search-"_s + Db.Name();
    Gate(gate);
    TAdminConnection holder(Db.Address(), Db.Name());
    ASSERT_EQ(holder.Scalar(u"SELECT GET_LOCK('%1', 5)"_s.arg(gate)), "1");
    TMessageSearch &search = form.MessageSearch();
    // The search's statement as the server runs it now, for the pattern holding `text` (in
    // the statement as its UTF-8 bytes in hexadecimal).
    const auto waitingAtTheGate = [&](const QString &text) {
        const unsigned long session = DM->MessageSearchSession();
        return session != 0
            && Db.Admin().Scalar(u"SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1"
                                 " AND COMMAND = 'Query' AND INFO LIKE '%%2%'"_s.arg(session).arg(QString::fromLatin1(text.toUtf8().toHex()))) == "1";
    };

    // Cancel: the statement stops on the server, and nothing arrives, not even its interruption.
    search.ShowSearch();
    search.EditMessageSearch->setText(u"старое"_s);
    search.ButtonMessageSearch->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return waitingAtTheGate(u"старое"_s); }, 10000));
    EXPECT_TRUE(search.ButtonMessageSearchCancel->isEnabled());
    search.ButtonMessageSearchCancel->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !DM->MessageSearchRunning(); }, 10000));
    EXPECT_FALSE(waitingAtTheGate(u"старое"_s));
    QCoreApplication::processEvents();
    EXPECT_EQ(search.LabelMessageSearch->text(), u"Поиск отменён"_s);
    EXPECT_FALSE(search.ButtonMessageSearchCancel->isEnabled());
    EXPECT_EQ(search.ListMessageHits->topLevelItemCount(), 0);

    // A new search while one is under way: the old one is stopped (the new one is at the gate
    // while it is still shut), and only the new one's hits come.
    search.ButtonMessageSearch->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return waitingAtTheGate(u"старое"_s); }, 10000));
    search.EditMessageSearch->setText(u"новое"_s);
    search.ButtonMessageSearch->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return waitingAtTheGate(u"новое"_s); }, 10000));
    holder.Scalar(u"SELECT RELEASE_LOCK('%1')"_s.arg(gate));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !DM->MessageSearchRunning(); }, 30000));
    QCoreApplication::processEvents();
    EXPECT_EQ(HitColumn(form, 2), QStringList{u"новое"_s});
    EXPECT_TRUE(search.LabelMessageSearch->text().startsWith(u"Найдено: 1 · "_s));

    EXPECT_TRUE(Boxes.empty());
    // A search stopped on purpose is no error: nothing logged under its name.
    EXPECT_TRUE(LogLines().filter(u"FDQueryMessageSearchError"_s).isEmpty()) << LogLines().join(u'\n').toStdString();
}
