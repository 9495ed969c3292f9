// The team's figures against a small data set whose figures are worked out here by hand: the
// messages and replies per day, the median and the 90th percentile of the time to the first
// reply, the replies per author, the users unread by each administrator; the periods; the
// table as copied; a picture of the page.
#include "tests/console/ConsoleFixture.h"
#include "tests/console/ConsoleRows.h"

#include "console/Statistics.h"
#include "data/UnitDM.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#ifdef ZELTARO_HAVE_CHARTS
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#endif

using namespace Qt::StringLiterals;

TEST(PercentileTest, InterpolatesBetweenTheNearestValuesAsSqlDoes)
{
    EXPECT_DOUBLE_EQ(Percentile({300, 120, 600}, 0.5), 300);
    EXPECT_DOUBLE_EQ(Percentile({300, 120, 600}, 0.9), 540);      // 300 + 0.8 * (600 - 300)
    EXPECT_DOUBLE_EQ(Percentile({60, 120}, 0.5), 90);
    EXPECT_DOUBLE_EQ(Percentile({1800}, 0.9), 1800);
    EXPECT_DOUBLE_EQ(Percentile({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, 0.9), 91);
}

namespace {

class StatisticsTest : public ConsoleFixture {
protected:
    // Reads the figures of `days` days as the administrator does and waits for them.
    static const TTeamFigures &Read(TFormMain &form, int days)
    {
        TStatistics &page = form.Statistics();
        page.ComboStatisticsPeriod->setCurrentIndex(page.ComboStatisticsPeriod->findData(days));
        page.ButtonStatisticsRefresh->click();
        EXPECT_TRUE(QTest::qWaitFor([] { return !DM->StatisticsFetching(); }, 30000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(page.Figures().has_value()) << page.LabelStatistics->text().toStdString();
        static const TTeamFigures none;
        return page.Figures() ? *page.Figures() : none;
    }

    TScratchDatabase Db;
};

#ifdef ZELTARO_HAVE_CHARTS
QList<qreal> Values(const QBarSet &set)
{
    QList<qreal> values;
    for (int i = 0; i < set.count(); ++i)
        values << set.at(i);
    return values;
}

// One chart's series of `T`, its categories below and its count axis on the left, which
// reaches at least `most`; one axis each, with nothing left of an earlier reading.
template <typename T>
QList<T *> ChartSeries(QChartView *view, const QStringList &categories, double most)
{
    QChart *chart = view->chart();
    const QList<QAbstractAxis *> below = chart->axes(Qt::Horizontal);
    const QList<QAbstractAxis *> left = chart->axes(Qt::Vertical);
    EXPECT_EQ(below.size(), 1) << view->objectName().toStdString();
    EXPECT_EQ(left.size(), 1) << view->objectName().toStdString();
    auto *x = qobject_cast<QBarCategoryAxis *>(below.value(0));
    auto *y = qobject_cast<QValueAxis *>(left.value(0));
    EXPECT_TRUE(x != nullptr && x->categories() == categories)
        << view->objectName().toStdString() << ": " << (x ? x->categories().join(u' ').toStdString() : "no category axis");
    EXPECT_TRUE(y != nullptr && y->min() == 0 && y->max() >= most) << view->objectName().toStdString();
    QList<T *> series;
    for (QAbstractSeries *one : chart->series())
        if (auto *typed = qobject_cast<T *>(one))
            series << typed;
    EXPECT_EQ(series.size(), chart->series().size()) << view->objectName().toStdString();
    return series;
}

// The charts show `figures`, read back from them.
void ExpectChartsShow(const TStatistics &page, const TTeamFigures &figures)
{
    QStringList days;
    QList<qreal> fromUsers, replies;
    QList<QPointF> median, p90;
    for (int row = 0; row < int(figures.Days.size()); ++row) {
        const TDayFigures &day = figures.Days[std::size_t(row)];
        days << day.Day.toString(u"dd.MM"_s);
        fromUsers << day.FromUsers;
        replies << day.Replies;
        if (day.MedianFirstReply) {
            median << QPointF(row, *day.MedianFirstReply / 60.0);
            p90 << QPointF(row, *day.P90FirstReply / 60.0);
        }
    }
    const QList<QBarSeries *> messages = ChartSeries<QBarSeries>(page.ChartMessages, days,
        std::max(*std::max_element(fromUsers.begin(), fromUsers.end()), *std::max_element(replies.begin(), replies.end())));
    ASSERT_EQ(messages.size(), 1);
    ASSERT_EQ(messages[0]->count(), 2);
    EXPECT_EQ(Values(*messages[0]->barSets()[0]), fromUsers);
    EXPECT_EQ(Values(*messages[0]->barSets()[1]), replies);

    double longest = 0;
    for (const QPointF &point : p90)
        longest = std::max(longest, point.y());
    const QList<QLineSeries *> waits = ChartSeries<QLineSeries>(page.ChartFirstReply, days, longest);
    ASSERT_EQ(waits.size(), 2);
    EXPECT_EQ(waits[0]->points(), median);
    EXPECT_EQ(waits[1]->points(), p90);

    QStringList authors;
    QList<qreal> byAuthor;
    for (const TAuthorFigures &author : figures.Authors) {
        authors << author.Author;
        byAuthor << author.Replies;
    }
    const QList<QBarSeries *> authorBars = ChartSeries<QBarSeries>(page.ChartAuthors, authors, byAuthor.isEmpty() ? 0 : *std::max_element(byAuthor.begin(), byAuthor.end()));
    ASSERT_EQ(authorBars.size(), 1);
    ASSERT_EQ(authorBars[0]->count(), 1);
    EXPECT_EQ(Values(*authorBars[0]->barSets()[0]), byAuthor);

    const QList<QBarSeries *> unread = ChartSeries<QBarSeries>(page.ChartUnread, {u"01"_s, u"02"_s, u"03"_s},
                                                               *std::max_element(figures.Unread.begin(), figures.Unread.end()));
    ASSERT_EQ(unread.size(), 1);
    ASSERT_EQ(unread[0]->count(), 1);
    EXPECT_EQ(Values(*unread[0]->barSets()[0]), (QList<qreal>{qreal(figures.Unread[0]), qreal(figures.Unread[1]), qreal(figures.Unread[2])}));
}
#endif

} // namespace

TEST_F(StatisticsTest, FiguresOfTheLastDaysAsWorkedOutByHand)
{
    const QDate today = QDate::fromString(QString::fromLatin1(Db.Admin().Scalar(u"SELECT CURDATE()"_s)), Qt::ISODate);
    ASSERT_TRUE(today.isValid());
    const auto at = [&](int daysAgo, const char *time) {
        return today.addDays(-daysAgo).toString(Qt::ISODate) + u' ' + QString::fromLatin1(time);
    };
    // Read flags of 01, 02, 03: anna (0, 1, 1), boris (0, 0, 1), vera (NULL, 1, 0).
    SeedUsers(Db.Admin(), {{1, u"anna"_s, 0}, {2, u"boris"_s, 0}, {3, u"vera"_s, {}}});
    Db.Admin().Exec(u"UPDATE zeltaro_users SET admin02_read = IF(account_id = 2, 0, 1), admin03_read = IF(account_id = 3, 0, 1)"_s);
    SeedMessages(Db.Admin(), {
        // Two days ago. anna writes twice, waits from 10:00 to the reply at 10:05 (300 s),
        // writes again at 10:06 and is answered at 10:16 (600 s); boris waits 120 s.
        {1, at(2, "10:00:00"), 0, {}, u"Клиент"_s, u"Нет связи"_s},
        {1, at(2, "10:01:00"), 0, {}, u"Клиент"_s, u"Совсем"_s},
        {1, at(2, "10:05:00"), 1, u"Петрова"_s, {}, u"Перезагрузите роутер"_s},
        {1, at(2, "10:06:00"), 0, {}, u"Клиент"_s, u"Не помогло"_s},
        {1, at(2, "10:16:00"), 1, u"Сидоров"_s, {}, u"Мастер приедет"_s},
        {2, at(2, "11:00:00"), 0, {}, u"Клиент"_s, u"Счёт"_s},
        {2, at(2, "11:02:00"), 1, u"Петрова"_s, {}, u"Отправили"_s},
        // Yesterday: vera waits 1800 s, then writes again and is not answered yet; a second
        // reply in a row answers no wait; an announcement counts nowhere.
        {3, at(1, "09:00:00"), 0, {}, u"Клиент"_s, u"Вопрос"_s},
        {3, at(1, "09:30:00"), 1, u"Петрова"_s, {}, u"Ответ"_s},
        {3, at(1, "09:31:00"), 1, u"Петрова"_s, {}, u"Ещё ответ"_s},
        {3, at(1, "12:00:00"), 0, {}, u"Клиент"_s, u"Спасибо"_s},
        {1, at(1, "08:00:00"), 1, u"Объявление"_s, {}, u"Работы"_s, 1},
        {2, at(1, "08:00:00"), 1, u"Объявление"_s, {}, u"Работы"_s, 1},
        // Forty days ago: in the 90 days only.
        {2, at(40, "15:00:00"), 0, {}, u"Клиент"_s, u"Давно"_s},
        {2, at(40, "15:01:00"), 1, u"Иванов"_s, {}, u"Давно ответили"_s},
    });
    ConnectTo(Db);
    TFormMain &form = Start();
    ASSERT_TRUE(Boxes.empty()) << Boxes.front().Text.toStdString();

    const TTeamFigures week = Read(form, 7);
    EXPECT_EQ(week.PeriodDays, 7);
    ASSERT_EQ(week.Days.size(), 7u);
    EXPECT_EQ(week.Days.front().Day, today.addDays(-6));
    EXPECT_EQ(week.Days.back().Day, today);
    const TDayFigures &twoDaysAgo = week.Days[4];
    const TDayFigures &yesterday = week.Days[5];
    EXPECT_EQ(twoDaysAgo.FromUsers, 4);
    EXPECT_EQ(twoDaysAgo.Replies, 3);
    EXPECT_EQ(twoDaysAgo.MedianFirstReply, 300.0);     // of 120, 300, 600
    EXPECT_EQ(twoDaysAgo.P90FirstReply, 540.0);
    EXPECT_EQ(yesterday.FromUsers, 2);
    EXPECT_EQ(yesterday.Replies, 2);
    EXPECT_EQ(yesterday.MedianFirstReply, 1800.0);
    EXPECT_EQ(yesterday.P90FirstReply, 1800.0);
    for (const std::size_t quiet : {0u, 1u, 2u, 3u, 6u}) {
        EXPECT_EQ(week.Days[quiet].FromUsers + week.Days[quiet].Replies, 0) << quiet;
        EXPECT_FALSE(week.Days[quiet].MedianFirstReply.has_value()) << quiet;
    }
    ASSERT_EQ(week.Authors.size(), 2u);
    EXPECT_EQ(week.Authors[0].Author, u"Петрова"_s);
    EXPECT_EQ(week.Authors[0].Replies, 4);
    EXPECT_EQ(week.Authors[1].Author, u"Сидоров"_s);
    EXPECT_EQ(week.Authors[1].Replies, 1);
    EXPECT_EQ(week.Unread, (std::array<int, 3>{3, 1, 1}));

    // The table holds the days; copied, it gives every figure as text.
    TStatistics &page = form.Statistics();
    ASSERT_EQ(page.TableStatistics->rowCount(), 7);
    EXPECT_EQ(page.TableStatistics->item(4, 1)->text(), u"4"_s);
    EXPECT_EQ(page.TableStatistics->item(4, 3)->text(), QLocale().toString(5.0, 'f', 1));
    EXPECT_EQ(page.TableStatistics->item(4, 4)->text(), QLocale().toString(9.0, 'f', 1));
    page.ButtonStatisticsCopy->click();
    const QStringList copied = QGuiApplication::clipboard()->text().split(u'\n');
    EXPECT_EQ(copied.value(0), u"День\tОт пользователей\tОтветов\tМедиана до ответа, мин\t90-й процентиль, мин"_s);
    EXPECT_EQ(copied.value(5), QLocale().toString(today.addDays(-2), QLocale::ShortFormat) + u"\t4\t3\t"_s
                                   + QLocale().toString(5.0, 'f', 1) + u'\t' + QLocale().toString(9.0, 'f', 1));
    EXPECT_TRUE(copied.contains(u"Петрова\t4"_s));
    EXPECT_TRUE(copied.contains(u"01\t3"_s));
    EXPECT_TRUE(copied.contains(u"03\t1"_s));

#ifdef ZELTARO_HAVE_CHARTS
    ExpectChartsShow(page, week);
#endif

    form.resize(1200, 800);
    Parts(form).PageControl->setCurrentWidget(page.TabSheetStatistics);
    EXPECT_TRUE(SavePicture(form, u"statistics.png"_s));
    form.resize(862, 612);

    // Forty days ago is within the 90 days only; its wait of 60 s is that day's.
    const TTeamFigures month = Read(form, 30);
    EXPECT_EQ(month.Days.size(), 30u);
    EXPECT_EQ(month.Authors.size(), 2u);
    const TTeamFigures quarter = Read(form, 90);
    ASSERT_EQ(quarter.Days.size(), 90u);
    EXPECT_EQ(quarter.Days[89 - 40].Day, today.addDays(-40));
    EXPECT_EQ(quarter.Days[89 - 40].FromUsers, 1);
    EXPECT_EQ(quarter.Days[89 - 40].MedianFirstReply, 60.0);
    // One reply each: by name.
    ASSERT_EQ(quarter.Authors.size(), 3u);
    EXPECT_EQ(quarter.Authors[1].Author, u"Иванов"_s);
    EXPECT_EQ(quarter.Authors[2].Author, u"Сидоров"_s);
#ifdef ZELTARO_HAVE_CHARTS
    ExpectChartsShow(page, quarter);
    // Back to the week: the charts hold its seven days again, nothing of the longer period.
    ExpectChartsShow(page, Read(form, 7));
#endif
    EXPECT_TRUE(Boxes.empty());
}

TEST_F(StatisticsTest, AFailedReadingSaysSoAndKeepsTheFiguresOnShow)
{
    SeedUsers(Db.Admin(), {{1, u"anna"_s}});
    ConnectTo(Db);
    TFormMain &form = Start();
    ASSERT_TRUE(Read(form, 7).Days.size() == 7u);
    Db.Admin().Exec(u"RENAME TABLE zeltaro_message TO zeltaro_message_gone"_s);

    TStatistics &page = form.Statistics();
    page.ButtonStatisticsRefresh->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return !DM->StatisticsFetching(); }, 30000));
    QCoreApplication::processEvents();

    EXPECT_TRUE(page.LabelStatistics->text().startsWith(u"Статистика не прочитана: "_s)) << page.LabelStatistics->text().toStdString();
    EXPECT_TRUE(page.Figures().has_value());
    EXPECT_EQ(page.TableStatistics->rowCount(), 7);
    EXPECT_FALSE(LogLines().filter(u"FDQueryStatisticsError: "_s).isEmpty()) << LogLines().join(u'\n').toStdString();
    EXPECT_TRUE(Boxes.empty());
    Db.Admin().Exec(u"RENAME TABLE zeltaro_message_gone TO zeltaro_message"_s);
}
