// The console by keyboard: Ctrl+F to the search, Esc to empty it, Ctrl+Enter to send, F5 to
// refresh now, Ctrl+Down and Ctrl+Up to the next and previous unread user; each control's
// tooltip names its key.
#include "tests/console/ConsoleFixture.h"
#include "tests/console/ConsoleRows.h"

#include "data/UnitDM.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class KeysTest : public ConsoleFixture {
protected:
    TFormMain &StartActive(const std::vector<TUserRow> &users, const std::vector<TMessageRow> &messages = {})
    {
        TFormMain &form = StartOn(Db, users, messages);
        Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        return form;
    }
    TScratchDatabase Db;
};

} // namespace

TEST_F(KeysTest, SearchKeysFocusAndEmptyTheSearchBox)
{
    TFormMain &form = StartActive({{1, u"anna"_s}, {2, u"boris"_s}});
    Parts(form).PageControl->setCurrentWidget(Parts(form).TabSheet3);
    Parts(form).Edit1->setText(u"bo"_s);
    ASSERT_EQ(form.UserList().SelectedAccount(), 2);
    Parts(form).DBGrid1->setFocus();

    QTest::keyClick(Parts(form).DBGrid1, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), Parts(form).Edit1);
    EXPECT_EQ(Parts(form).PageControl->currentWidget(), Parts(form).TSMain);
    EXPECT_EQ(Parts(form).Edit1->selectedText(), u"bo"_s);

    QTest::keyClick(Parts(form).Edit1, Qt::Key_Escape);
    EXPECT_TRUE(Parts(form).Edit1->text().isEmpty());
    // Emptied by Esc, the box does not search again: the found user stays selected.
    EXPECT_EQ(form.UserList().SelectedAccount(), 2);
    EXPECT_TRUE(Parts(form).Edit1->toolTip().contains(u"Ctrl+F"_s));
}

TEST_F(KeysTest, CtrlEnterInTheReplyBoxSendsAndEnterStartsALine)
{
    TFormMain &form = StartActive({{1, u"anna"_s}});
    Parts(form).MemoSend->setFocus();
    QTest::keyClicks(Parts(form).MemoSend, u"first"_s);
    QTest::keyClick(Parts(form).MemoSend, Qt::Key_Return);
    QTest::keyClicks(Parts(form).MemoSend, u"second"_s);
    EXPECT_EQ(Parts(form).MemoSend->toPlainText(), u"first\nsecond"_s);

    QTest::keyClick(Parts(form).MemoSend, Qt::Key_Return, Qt::ControlModifier);

    EXPECT_TRUE(Parts(form).MemoSend->toPlainText().isEmpty());
    EXPECT_EQ(Db.Admin().Scalar(u"SELECT `text` FROM zeltaro_message WHERE direction = 1 AND account_id = 1"_s),
              QByteArray("first\r\nsecond"));
    EXPECT_TRUE(Parts(form).BitBtnSend->toolTip().contains(u"Ctrl+Enter"_s));
}

TEST_F(KeysTest, F5RefreshesTheListAndTheConversationNow)
{
    TFormMain &form = StartActive({{1, u"anna"_s}}, {{1, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"первое"_s}});
    ASSERT_EQ(Parts(form).DBGrid1->model()->rowCount(), 1);
    Db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, date_last_write, admin01_read) "
                    "VALUES (2, 'boris', '2000-01-01', 1)"_s);
    SeedMessages(Db.Admin(), {{1, u"2024-03-01 10:01:00"_s, 0, {}, u"Клиент"_s, u"второе"_s}});

    QTest::keyClick(Parts(form).DBGrid1, Qt::Key_F5);
    // The conversation at once; the list once its rows have arrived.
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"второе"_s));
    ASSERT_TRUE(WaitForReadings(*form.DataModule()));

    EXPECT_EQ(Parts(form).DBGrid1->model()->rowCount(), 2);
    EXPECT_EQ(form.UserList().SelectedAccount(), 1);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"второе"_s));
    EXPECT_TRUE(Parts(form).DBGrid1->toolTip().contains(u"F5"_s));
}

// Unread (fuchsia) users are 2 and 4 of five; the walk goes down and up from the selection and
// stops at the ends.
TEST_F(KeysTest, CtrlDownAndCtrlUpGoToTheNextAndPreviousUnreadUser)
{
    TFormMain &form = StartActive({{1, u"u1"_s, 1}, {2, u"u2"_s, 0}, {3, u"u3"_s, 1}, {4, u"u4"_s, 0}, {5, u"u5"_s, 1}},
                                  {{4, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"от четвёртого"_s}});
    DM->FDQueryUserList.SetRecNo(1);
    const struct {
        Qt::Key Key;
        int Expected;
    } steps[] = {
        {Qt::Key_Down, 2}, {Qt::Key_Down, 4}, {Qt::Key_Down, 4}, {Qt::Key_Up, 2}, {Qt::Key_Up, 2},
    };
    for (const auto &s : steps) {
        QTest::keyClick(Parts(form).DBGrid1, s.Key, Qt::ControlModifier);
        EXPECT_EQ(form.UserList().SelectedAccount(), s.Expected);
        EXPECT_EQ(Parts(form).DBGrid1->currentIndex().row(), s.Expected - 1);
    }
    QTest::keyClick(Parts(form).DBGrid1, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от четвёртого"_s));

    // A number that names nobody finds nobody unread: nothing moves.
    Parts(form).EditNumber->setText(u"07"_s);
    QTest::keyClick(Parts(form).DBGrid1, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(form.UserList().SelectedAccount(), 4);
}
