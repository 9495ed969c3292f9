// Who waits longest: the column "Ждёт" for the users this administrator has not read and the
// line above the list, made from the rows the list holds, at the edges of their texts.
#include "tests/console/ConsoleFixture.h"
#include "tests/console/ConsoleRows.h"

#include "console/Waiting.h"
#include "data/UnitDM.h"

#include <QMap>

using namespace Qt::StringLiterals;

namespace {

const QDateTime Now(QDate(2024, 6, 1), QTime(12, 0));

class WaitingTest : public ConsoleFixture {
protected:
    TFormMain &StartEmpty()
    {
        SeedUsers(Db.Admin(), {});
        ConnectTo(Db);
        TFormMain &form = Start();
        EXPECT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();
        form.Waiting().Now = [] { return Now; };
        return form;
    }
    // The column's texts by login, as the grid shows them.
    static QMap<QString, QString> Column(TFormMain &form)
    {
        QAbstractItemModel &model = *Parts(form).DBGrid1->model();
        int waiting = -1;
        for (int column = 0; column < model.columnCount(); ++column)
            if (model.headerData(column, Qt::Horizontal).toString() == u"Ждёт"_s)
                waiting = column;
        EXPECT_GE(waiting, 0) << "no column Ждёт";
        QMap<QString, QString> texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts[model.index(row, 1).data().toString()] = model.index(row, waiting).data().toString();
        return texts;
    }

    TScratchDatabase Db;
};

struct TWait {
    const char *Login;
    qint64 SecondsBeforeNow;    // negative: written in the future
    int Admin01Read;
    const char16_t *Shown;
};

const TWait Waits[] = {
    {"zero", 0, 0, u"0 мин"},
    {"under-a-minute", 59, 0, u"0 мин"},
    {"one-minute", 60, 0, u"1 мин"},
    {"fifty-nine", 59 * 60 + 59, 0, u"59 мин"},
    {"one-hour", 3600, 0, u"1 ч 00 мин"},
    {"two-o-five", 2 * 3600 + 5 * 60, 0, u"2 ч 05 мин"},
    {"a-day", 24 * 3600, 0, u"24 ч 00 мин"},
    // a client's clock ahead of ours: waiting, for no time yet
    {"future", -3 * 3600, 0, u"0 мин"},
    // read by this administrator: nothing, however long ago
    {"read", 48 * 3600, 1, u""},
};

} // namespace

TEST(WaitingText, MinutesUnderAnHourThenHoursAndTwoDigitMinutes)
{
    const struct {
        qint64 Seconds;
        const char16_t *Text;
    } cases[] = {
        {0, u"0 мин"},     {59, u"0 мин"},          {3 * 60, u"3 мин"},          {3599, u"59 мин"},
        {3600, u"1 ч 00 мин"}, {7500, u"2 ч 05 мин"}, {86400, u"24 ч 00 мин"}, {-1, u"0 мин"},
        {-86400 * 365, u"0 мин"}, {100 * 3600 + 59 * 60 + 59, u"100 ч 59 мин"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WaitingText(c.Seconds), QString::fromUtf16(c.Text)) << c.Seconds;
}

TEST_F(WaitingTest, ColumnAndLineFromTheListRowsForThisAdministrator)
{
    TFormMain &form = StartEmpty();
    QStringList values;
    int account = 0;
    for (const TWait &wait : Waits)
        values << u"(%1, '%2', '%3', %4)"_s.arg(++account)
                      .arg(QString::fromLatin1(wait.Login), Now.addSecs(-wait.SecondsBeforeNow).toString(u"yyyy-MM-dd HH:mm:ss"_s))
                      .arg(wait.Admin01Read);
    // Never wrote: waiting, but for no known time.
    values << u"(%1, 'never', NULL, 0)"_s.arg(++account);
    Db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, date_last_write, admin01_read) VALUES "_s
                    + values.join(u", "_s));
    TickUserList(form);

    const QMap<QString, QString> column = Column(form);
    for (const TWait &wait : Waits)
        EXPECT_EQ(column.value(QString::fromLatin1(wait.Login)), QString::fromUtf16(wait.Shown)) << wait.Login;
    EXPECT_EQ(column.value(u"never"_s), QString());
    EXPECT_TRUE(Parts(form).LabelWaiting->isVisible());
    EXPECT_EQ(Parts(form).LabelWaiting->text(), u"Ждут ответа: 9 · дольше всех — a-day, 24 ч 00 мин"_s);
    Parts(form).Splitter1->setSizes({560, form.width() - 560});
    EXPECT_TRUE(SavePicture(form, u"waiting.png"_s));

    // Another administrator has read none of them: flags of NULL wait too.
    Db.Admin().Exec(u"UPDATE zeltaro_users SET admin02_read = NULL WHERE login <> 'a-day'"_s);
    Parts(form).EditNumber->setText(u"02"_s);
    TickUserList(form);
    EXPECT_EQ(Parts(form).LabelWaiting->text(), u"Ждут ответа: 9 · дольше всех — read, 48 ч 00 мин"_s);
    EXPECT_EQ(Column(form).value(u"a-day"_s), QString());

    // The clock goes on: the next tick shows the longer waits.
    form.Waiting().Now = [] { return Now.addSecs(30 * 60); };
    TickUserList(form);
    EXPECT_EQ(Column(form).value(u"zero"_s), u"30 мин"_s);
    EXPECT_EQ(Parts(form).LabelWaiting->text(), u"Ждут ответа: 9 · дольше всех — read, 48 ч 30 мин"_s);

    // Nobody waits: the line goes.
    Db.Admin().Exec(u"UPDATE zeltaro_users SET admin02_read = 1"_s);
    TickUserList(form);
    EXPECT_FALSE(Parts(form).LabelWaiting->isVisible());
    EXPECT_EQ(Column(form).value(u"zero"_s), QString());
}

TEST_F(WaitingTest, OnlyUndatedUsersWaitingNamesNoLongestAndAnInvalidNumberNoOne)
{
    TFormMain &form = StartEmpty();
    Db.Admin().Exec(u"INSERT INTO zeltaro_users (account_id, login, date_last_write, admin01_read)"
                    " VALUES (1, 'a', NULL, 0), (2, 'b', NULL, NULL)"_s);
    TickUserList(form);
    EXPECT_EQ(Parts(form).LabelWaiting->text(), u"Ждут ответа: 2"_s);

    // A number that names no column finds nobody unread, and nobody waiting either.
    Parts(form).EditNumber->setText(u"7"_s);
    TickUserList(form);
    EXPECT_FALSE(Parts(form).LabelWaiting->isVisible());
}
