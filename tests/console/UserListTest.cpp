// The user list: the refresh and its walk, the first-tick marker, the unread highlight, the
// login search and the copy of a login, against the real server and the real window.
#include "tests/console/ConsoleFixture.h"
#include "tests/console/ConsoleRows.h"

#include "data/UnitDM.h"

#include <QClipboard>
#include <QApplication>
#include <QMap>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <set>

using namespace Qt::StringLiterals;

namespace {

class UserListTest : public ConsoleFixture {
protected:
    // A started console over `users` (in list order) with its first tick run.
    TFormMain &StartWith(const std::vector<TUserRow> &users)
    {
        SeedUsers(Db.Admin(), users);
        ConnectTo(Db);
        TFormMain &form = Start();
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        return form;
    }
    TSqlQuery &List() { return DM->FDQueryUserList; }

    TScratchDatabase Db;
};

} // namespace

// Which unread users count depends on where the selection stands: the walk looks at the rows
// down to the selected user, and at every row when that user is gone.
TEST_F(UserListTest, RefreshWalksToTheRememberedUserAndCountsOnlyUnreadRowsUpToIt)
{
    struct TCase {
        const char *Name;
        std::vector<std::optional<int>> Flags;   // admin01_read of accounts 1, 2, ... in list order
        int SelectedRow;                         // 1-based, before the refresh
        bool SelectedGone;                       // the selected user is deleted before the refresh
        bool NewMessage;
        int SelectedAfter;                       // account selected after it; 0 for none
    };
    const TCase cases[] = {
        {"selected first and unread", {0, 1, 1}, 1, false, true, 1},
        {"selected first, unread below it", {1, 0, 1}, 1, false, false, 1},
        {"selected third, unread fifth", {1, 1, 1, 1, 0}, 3, false, false, 3},
        {"selected third, unread first", {0, 1, 1, 1, 1}, 3, false, true, 3},
        {"selected third and itself unread", {1, 1, 0, 1}, 3, false, true, 3},
        {"selected third with a NULL flag", {1, 1, std::nullopt, 1}, 3, false, true, 3},
        {"selected gone, unread below where it stood", {1, 1, 1, 1, 0}, 3, true, true, 5},
        {"selected gone, all read", {1, 1, 1, 1}, 2, true, false, 4},
        {"empty table", {}, 0, false, false, 0},
    };
    TFormMain &form = StartWith({});
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TUserRow> users;
        for (std::size_t i = 0; i < c.Flags.size(); ++i)
            users.push_back({int(i) + 1, u"user%1"_s.arg(i + 1), c.Flags[i]});
        SeedUsers(Db.Admin(), users);
        form.UserList().UserRefresh();
        List().SetRecNo(c.SelectedRow);
        if (c.SelectedGone)
            Db.Admin().Exec(u"DELETE FROM zeltaro_users WHERE account_id = %1"_s.arg(c.SelectedRow));
        // The flag is computed afresh, never left from before.
        form.UserList().NewMessage = !c.NewMessage;

        form.UserList().UserRefresh();

        EXPECT_EQ(form.UserList().NewMessage, c.NewMessage);
        EXPECT_EQ(form.UserList().SelectedAccount(), c.SelectedAfter);
        // The grid shows the whole list again, on the list's row.
        const int rows = int(users.size()) - (c.SelectedGone ? 1 : 0);
        EXPECT_EQ(Parts(form).DBGrid1->model()->rowCount(), rows);
        EXPECT_EQ(Parts(form).DBGrid1->currentIndex().row(), List().RecNo() - 1);
        EXPECT_FALSE(List().ControlsDisabled());
    }
}

TEST_F(UserListTest, FailedRequeryIsLoggedLeavesNoRowsAndTheNextRefreshEndsOnTheLastRow)
{
    TFormMain &form = StartWith({{1, u"anna"_s, 0}, {2, u"boris"_s, 1}, {3, u"vera"_s, 1}});
    ASSERT_TRUE(form.UserList().NewMessage);
    List().SetRecNo(2);
    Db.Admin().Exec(u"RENAME TABLE zeltaro_users TO zeltaro_users_away"_s);
    const qsizetype logged = LogLines().size();

    EXPECT_THROW(form.UserList().UserRefresh(), EDatabaseError);

    const QStringList lines = LogLines().mid(logged);
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    const qsizetype at = lines[0].indexOf(u"FDQueryUserListError: "_s);
    ASSERT_GE(at, 0) << lines[0].toStdString();
    const QString message = lines[0].mid(at + 22);
    EXPECT_TRUE(message.contains(u"zeltaro_users"_s)) << message.toStdString();
    EXPECT_TRUE(lines[1].endsWith(u"FDConnectionError: "_s + message)) << lines[1].toStdString();
    // The grid is given back its list, which is closed: no rows. The alert's flag stays.
    EXPECT_FALSE(List().Active());
    EXPECT_FALSE(List().ControlsDisabled());
    EXPECT_EQ(Parts(form).DBGrid1->model()->rowCount(), 0);
    EXPECT_TRUE(form.UserList().NewMessage);

    Db.Admin().Exec(u"RENAME TABLE zeltaro_users_away TO zeltaro_users"_s);
    Db.Admin().Exec(u"UPDATE zeltaro_users SET admin01_read = 1"_s);
    form.UserList().UserRefresh();
    // The user selected before the failure is selected again (not the last row, which the
    // walk would reach with nothing remembered, while the view still showed Boris).
    EXPECT_EQ(form.UserList().SelectedAccount(), 2);
    EXPECT_EQ(Parts(form).DBGrid1->currentIndex().row(), 1);
    EXPECT_FALSE(form.UserList().NewMessage);
}

TEST_F(UserListTest, FirstTickShowsTheConversationAndSwitchesToTenSeconds)
{
    SeedMessages(Db.Admin(), {{1, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"первое"_s}});
    TFormMain &form = StartWith({{1, u"anna"_s, 1}, {2, u"boris"_s, 1}});

    // Start-up ran the first tick: nobody unread, yet the selected user's conversation is on
    // view and the ticks come every ten seconds.
    EXPECT_FALSE(form.UserList().NewMessage);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"первое"_s));
    EXPECT_TRUE(form.UserList().TimerUserList->isActive());
    EXPECT_EQ(form.UserList().TimerUserList->interval(), 10000);
    EXPECT_TRUE(form.ReadMarking().TimerNotify->isActive());
}

TEST_F(UserListTest, FirstTickThatFailsKeepsTheOneSecondMarkerUntilATickGetsThrough)
{
    SeedMessages(Db.Admin(), {{1, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"от анны"_s},
                              {2, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"от бориса"_s}});
    TFormMain &form = StartWith({{1, u"anna"_s, 1}, {2, u"boris"_s, 1}});
    form.UserList().TimerUserList->setInterval(1000);
    Parts(form).MemoMessage->clear();
    Db.Admin().Exec(u"RENAME TABLE zeltaro_users TO zeltaro_users_away"_s);

    Boxes.clear();
    TickUserList(form);
    EXPECT_EQ(Boxes.size(), 1u) << "the failed tick's box";
    EXPECT_EQ(form.UserList().TimerUserList->interval(), 1000);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().isEmpty());

    Db.Admin().Exec(u"RENAME TABLE zeltaro_users_away TO zeltaro_users"_s);
    TickUserList(form);
    EXPECT_EQ(form.UserList().TimerUserList->interval(), 10000);
    // The selection outlived the failed refresh; its conversation comes with the switch.
    EXPECT_EQ(form.UserList().SelectedAccount(), 1);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"от анны"_s));
}

TEST_F(UserListTest, UserWhoWritesIsAtTheTopInFuchsiaAfterTheNextTick)
{
    SeedMessages(Db.Admin(), {{1, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"вопрос Анны"_s}});
    TFormMain &form = StartWith({{1, u"anna"_s, 1}, {2, u"boris"_s, 1}, {3, u"vera"_s, 1}});
    ASSERT_FALSE(form.UserList().NewMessage);
    ASSERT_EQ(form.UserList().SelectedAccount(), 1);
    Parts(form).MemoMessage->clear();

    // What a user's application does when she writes, over a connection of its own.
    TAdminConnection client(Db.Address(), Db.Name());
    client.Exec(u"INSERT INTO zeltaro_message (account_id, `date`, direction, service_text, `text`)"
                " VALUES (3, NOW(), 0, 'Android', 'помогите');"
                "UPDATE zeltaro_users SET admin01_read = 0, admin02_read = 0, admin03_read = 0,"
                " date_last_write = NOW() WHERE account_id = 3"_s);

    TickUserList(form);

    EXPECT_TRUE(form.UserList().NewMessage);
    EXPECT_EQ(Parts(form).DBGrid1->model()->index(0, 1).data().toString(), u"vera"_s);
    // The selection stays with the user it was on, now the second row, and her conversation
    // was rebuilt because unread messages exist.
    EXPECT_EQ(form.UserList().SelectedAccount(), 1);
    EXPECT_EQ(Parts(form).DBGrid1->currentIndex().row(), 1);
    EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"вопрос Анны"_s));
    const QImage picture = GridPicture(form);
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(picture.pixelColor(CellBackground(form, 0, column)), Fuchsia) << column;
        EXPECT_NE(picture.pixelColor(CellBackground(form, 1, column)), Fuchsia) << column;
    }
}

TEST_F(UserListTest, UnreadRowsAreFuchsiaForTheNumberInTheBoxAtEachRepaint)
{
    // account, login, admin01_read, admin02_read
    SeedUsers(Db.Admin(), {{1, u"anna"_s, 0}, {2, u"boris"_s, 1}, {3, u"vera"_s, std::nullopt}, {4, u"gleb"_s, 1}});
    Db.Admin().Exec(u"UPDATE zeltaro_users SET admin02_read = IF(account_id = 2, 0, 1)"_s);
    ConnectTo(Db);
    TFormMain &form = Start();
    const QColor highlight = Parts(form).DBGrid1->palette().color(QPalette::Active, QPalette::Highlight);

    struct TCase {
        const char *Name;
        QString Number;
        int SelectedRow;
        std::set<int> Fuchsia;
    };
    const TCase cases[] = {
        {"01, unread row selected", u"01"_s, 1, {0, 2}},
        {"01, read row selected", u"01"_s, 4, {0, 2}},
        {"02 typed, not saved", u"02"_s, 1, {1}},
        {"a number naming no column", u"07"_s, 1, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Parts(form).EditNumber->setText(c.Number);
        List().SetRecNo(c.SelectedRow);
        const QImage picture = GridPicture(form);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column) {
                const QColor colour = picture.pixelColor(CellBackground(form, row, column));
                if (c.Fuchsia.count(row))
                    EXPECT_EQ(colour, Fuchsia) << row << "," << column;
                else if (row == c.SelectedRow - 1)
                    EXPECT_EQ(colour, highlight) << row << "," << column;
                else
                    EXPECT_NE(colour, Fuchsia) << row << "," << column;
            }
    }
}

TEST_F(UserListTest, NumberNamingNoColumnFindsNobodyUnreadWithoutAnError)
{
    TFormMain &form = StartWith({{1, u"anna"_s, 0}, {2, u"boris"_s, 0}});
    ASSERT_TRUE(form.UserList().NewMessage);
    Parts(form).EditNumber->setText(u"04"_s);

    TickUserList(form);

    EXPECT_FALSE(form.UserList().NewMessage);
    EXPECT_EQ(form.UserList().SelectedAccount(), 1);
    EXPECT_TRUE(Boxes.empty());

    // Back to a valid number: the next tick finds the unread users again.
    Parts(form).EditNumber->setText(u"01"_s);
    TickUserList(form);
    EXPECT_TRUE(form.UserList().NewMessage);
}

TEST_F(UserListTest, SearchSelectsTheFirstLoginThatBeginsWithTheTextWhateverItsCase)
{
    SeedMessages(Db.Admin(), {{8, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"беседа b"_s},
                              {3, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"беседа ABBA"_s}});
    TFormMain &form = StartWith({{1, std::nullopt, 1},
                                 {2, u"zoe"_s, 1},
                                 {3, u"ABBA"_s, 1},
                                 {4, u"abacus"_s, 1},
                                 {5, u"Abel"_s, 1},
                                 {6, u"Анна"_s, 1},
                                 {7, u"ан"_s, 1},
                                 {8, u"b"_s, 1}});
    struct TCase {
        const char *Name;
        QString Text;
        int StartRow;
        int SelectedAfter;   // account
    };
    const TCase cases[] = {
        {"lower case finds upper case", u"ab"_s, 8, 3},
        {"mixed case", u"aB"_s, 8, 3},
        {"first in list order, not the current row", u"ab"_s, 4, 3},
        {"longer prefix", u"ABA"_s, 8, 4},
        {"initial capital", u"abe"_s, 8, 5},
        {"Cyrillic, lower against upper", u"ан"_s, 8, 6},
        {"Cyrillic, upper against lower", u"АН"_s, 8, 6},
        {"whole login", u"анна"_s, 8, 6},
        {"no match leaves the selection", u"abc"_s, 4, 4},
        {"longer than every login", u"abacus-abacus"_s, 5, 5},
        {"empty text: first login that is not NULL", QString(), 8, 2},
    };
    const QString conversation = Parts(form).MemoMessage->toPlainText();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Parts(form).Edit1->setText(u"-"_s);
        List().SetRecNo(c.StartRow);
        Parts(form).Edit1->setText(c.Text);
        EXPECT_EQ(form.UserList().SelectedAccount(), c.SelectedAfter);
        EXPECT_EQ(Parts(form).DBGrid1->currentIndex().row(), List().RecNo() - 1);
        // The conversation waits for a click or a key in the grid.
        EXPECT_EQ(Parts(form).MemoMessage->toPlainText(), conversation);
    }
}

TEST_F(UserListTest, SearchBringsTheFoundRowIntoView)
{
    std::vector<TUserRow> users;
    for (int i = 1; i <= 300; ++i)
        users.push_back({i, u"login%1"_s.arg(i, 3, 10, QLatin1Char('0')), 1});
    TFormMain &form = StartWith(users);
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    const auto visible = [&form](int row) {
        const QRect cell = Parts(form).DBGrid1->visualRect(Parts(form).DBGrid1->model()->index(row, 1));
        return Parts(form).DBGrid1->viewport()->rect().contains(cell);
    };
    ASSERT_FALSE(visible(289));

    QTest::keyClicks(Parts(form).Edit1, u"LOGIN290"_s);

    EXPECT_EQ(form.UserList().SelectedAccount(), 290);
    EXPECT_TRUE(visible(289));

    // Typed back to nothing: the first row, in view again.
    Parts(form).Edit1->clear();
    EXPECT_EQ(form.UserList().SelectedAccount(), 1);
    EXPECT_TRUE(visible(0));
}

TEST_F(UserListTest, CopyPutsTheSelectedLoginOnTheClipboard)
{
    TFormMain &form = StartWith({{1, u"anna"_s, 1}, {2, std::nullopt, 1}, {3, u"Смирнова"_s, 1}});
    QClipboard *clipboard = QGuiApplication::clipboard();
    struct TCase {
        const char *Name;
        int SelectedRow;
        bool EmptyList;
        QString Expected;
    };
    const TCase cases[] = {
        {"a login", 1, false, u"anna"_s},
        {"a Cyrillic login", 3, false, u"Смирнова"_s},
        {"a NULL login", 2, false, QString()},
        {"an empty list", 0, true, QString()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.EmptyList) {
            Db.Admin().Exec(u"DELETE FROM zeltaro_users"_s);
            form.UserList().UserRefresh();
        }
        List().SetRecNo(c.SelectedRow);
        clipboard->setText(u"left from before"_s);
        Parts(form).ButtonCopyLogin->click();
        EXPECT_EQ(clipboard->text(), c.Expected);
    }
    EXPECT_TRUE(Boxes.empty());
}

// Tab is the window's: it leaves the user grid at once, and however often it is pressed it
// never selects another user nor shows another conversation (a reply typed next would go to
// someone else).
TEST_F(UserListTest, TabLeavesTheUserGridWithoutSelectingAnotherUser)
{
    SeedMessages(Db.Admin(), {{1, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"беседа Анны"_s},
                              {2, u"2024-03-01 10:00:00"_s, 0, {}, u"Клиент"_s, u"беседа Бориса"_s}});
    TFormMain &form = StartWith({{1, u"anna"_s, 1}, {2, u"boris"_s, 1}, {3, u"vera"_s, 1}});
    Parts(form).PageControl->setCurrentWidget(Parts(form).TSMain);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    Parts(form).DBGrid1->setFocus();
    ASSERT_TRUE(Parts(form).DBGrid1->hasFocus());
    ASSERT_EQ(form.UserList().SelectedAccount(), 1);

    for (int press = 1; press <= 4; ++press) {
        SCOPED_TRACE(press);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_FALSE(Parts(form).DBGrid1->hasFocus());
        EXPECT_EQ(form.UserList().SelectedAccount(), 1);
        EXPECT_TRUE(Parts(form).MemoMessage->toPlainText().contains(u"беседа Анны"_s));
        EXPECT_FALSE(Parts(form).MemoMessage->toPlainText().contains(u"беседа Бориса"_s));
    }
}

// A number that names no read-flag column turns the alerts off: the main page says so above the
// user list, where the administrator looks, the log says it once for each such number a refresh
// meets, and a valid number takes the line away.
TEST_F(UserListTest, InvalidNumberIsShownAboveTheListAndLoggedOnceForEachNumber)
{
    TFormMain &form = StartWith({{1, u"anna"_s, 0}, {2, u"boris"_s, 1}});
    QLabel *line = Parts(form).LabelAdminNumber;
    EXPECT_FALSE(line->isVisible());
    const QString text = u"Номер администратора должен быть 01, 02 или 03: оповещения отключены"_s;
    const qsizetype logged = LogLines().size();
    const auto loggedSince = [&] {
        QStringList lines = LogLines().mid(logged);
        for (QString &l : lines)
            l = l.section(u' ', 2);   // without the time stamp
        return lines;
    };

    struct TStep {
        const char *Name;
        QString Number;
        int Ticks;
        bool Shown;
        QStringList Logged;   // all lines since the start of the steps
    };
    const TStep steps[] = {
        {"typed wrong", u"04"_s, 2, true, {text + u" (\"04\")"_s}},
        {"another wrong one", u"4"_s, 1, true, {text + u" (\"04\")"_s, text + u" (\"4\")"_s}},
        {"valid again", u"02"_s, 1, false, {text + u" (\"04\")"_s, text + u" (\"4\")"_s}},
        {"the first wrong one again", u"04"_s, 1, true,
         {text + u" (\"04\")"_s, text + u" (\"4\")"_s, text + u" (\"04\")"_s}},
        {"valid again", u"01"_s, 1, false,
         {text + u" (\"04\")"_s, text + u" (\"4\")"_s, text + u" (\"04\")"_s}},
    };
    for (const TStep &step : steps) {
        SCOPED_TRACE(step.Name);
        Parts(form).EditNumber->setText(step.Number);
        // On view at once, before any refresh.
        EXPECT_EQ(line->isVisible(), step.Shown);
        for (int tick = 0; tick < step.Ticks; ++tick)
            TickUserList(form);
        EXPECT_EQ(line->isVisible(), step.Shown);
        if (step.Shown) {
            EXPECT_EQ(line->text(), text);
            // Above the list, on the panel that every page shares.
            EXPECT_LT(line->mapTo(&form, QPoint(0, line->height())).y(), Parts(form).DBGrid1->mapTo(&form, QPoint(0, 0)).y() + 1);
            EXPECT_FALSE(form.UserList().NewMessage);
        }
        EXPECT_EQ(loggedSince(), step.Logged);
    }
    EXPECT_TRUE(form.UserList().NewMessage);
    EXPECT_TRUE(Boxes.empty());

    // Read from the settings file: on view from the start, logged by start-up's first refresh.
    Stop();
    WriteLinesFile(SettingsFile(), {u"Петрова"_s, u"7"_s, QString()});
    TFormMain &restarted = Start();
    EXPECT_TRUE(Parts(restarted).LabelAdminNumber->isVisible());
    EXPECT_EQ(LogLines().filter(text + u" (\"7\")"_s).size(), 1);
}

// The column "Прочитали" names the administrators who have read each user: a flag of 1 is
// read, 0 or NULL is not. Every combination of the three flags, on the grid as painted.
TEST_F(UserListTest, ReadersColumnNamesTheAdministratorsWhoHaveReadEachUser)
{
    const std::optional<int> states[] = {std::nullopt, 0, 1};
    const auto sql = [](const std::optional<int> &flag) { return flag ? QString::number(*flag) : u"NULL"_s; };
    QStringList values;
    QMap<int, QString> expected;
    int account = 0;
    for (const auto &a1 : states)
        for (const auto &a2 : states)
            for (const auto &a3 : states) {
                ++account;
                values << u"(%1, 'u%1', '2024-03-01 10:00:00' - INTERVAL %1 MINUTE, %2, %3, %4)"_s.arg(account).arg(
                    sql(a1), sql(a2), sql(a3));
                QStringList readers;
                if (a1 == 1)
                    readers << u"01"_s;
                if (a2 == 1)
                    readers << u"02"_s;
                if (a3 == 1)
                    readers << u"03"_s;
                expected[account] = readers.join(u' ');
            }
    TFormMain &form = StartWith({});
    Db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, date_last_write, admin01_read, admin02_read, "
                    "admin03_read) VALUES "_s + values.join(u", "_s));
    form.UserList().UserRefresh();
    DM->FDQueryUserList.SetRecNo(1);

    QAbstractItemModel &model = *Parts(form).DBGrid1->model();
    ASSERT_EQ(model.rowCount(), 27);
    const int readersColumn = model.columnCount() - 1;
    EXPECT_EQ(model.headerData(readersColumn, Qt::Horizontal).toString(), u"Прочитали"_s);
    for (int row = 0; row < model.rowCount(); ++row) {
        const int rowAccount = model.data(model.index(row, 0)).toString().toInt();
        EXPECT_EQ(model.data(model.index(row, readersColumn)).toString(), expected.value(rowAccount))
            << "account " << rowAccount;
    }
    // Reading the column leaves the list's own current row where it was.
    EXPECT_EQ(form.UserList().SelectedAccount(), 1);
}

// The line above the list while the server is out of reach: since when, and when the list was
// last brought up to date; it stays through further failures with its first time, goes at the
// next good tick, and never comes for an error of the statement itself.
TEST_F(UserListTest, OfflineLineComesWithAnOutageAndGoesWithTheNextGoodTick)
{
    ZELTARO_NEEDS_PRIVATE_SERVER();
    TPrivateServer server(u"offline-line"_s);
    TScratchDatabase db(server.Address());
    SeedUsers(db.Admin(), {{1, u"anna"_s}});
    ConnectTo(db);
    TFormMain &form = Start();
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
    EXPECT_TRUE(Parts(form).LabelOffline->isHidden());

    server.Stop();
    Boxes.clear();
    TickUserList(form);
    EXPECT_EQ(Boxes.size(), 1u) << "the failed tick's box";
    EXPECT_FALSE(Parts(form).LabelOffline->isHidden());
    const QString line = Parts(form).LabelOffline->text();
    static const QRegularExpression shape(uR"(^Нет связи с сервером с \d\d:\d\d:\d\d · список обновлён в \d\d:\d\d:\d\d$)"_s);
    EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    QTest::qWait(1100);
    Boxes.clear();
    TickUserList(form);
    EXPECT_EQ(Boxes.size(), 1u) << "the failed tick's box";
    EXPECT_EQ(Parts(form).LabelOffline->text(), line) << "the outage's start or the last update moved";

    server.Start();
    TickUserList(form);
    EXPECT_TRUE(Parts(form).LabelOffline->isHidden());

    TAdminConnection(server.Address(), db.Name()).Exec(u"RENAME TABLE zeltaro_users TO zeltaro_users_away"_s);
    Boxes.clear();
    TickUserList(form);
    EXPECT_EQ(Boxes.size(), 1u) << "the failed tick's box";
    EXPECT_TRUE(Parts(form).LabelOffline->isHidden()) << "a statement error is no outage";
}
