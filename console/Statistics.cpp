/*
 * Builds the statistics page: a period choice, Refresh and Copy buttons, a status line, a table of
 * daily figures and, when built with charts, four charts. Refresh asks the data module to fetch
 * figures for the chosen period. StatisticsArrived later turns the finished reading into
 * TTeamFigures, keeps them in FFigures, and Show fills the table and charts from them. Copy stays
 * off until a reading has succeeded, then puts the kept figures on the clipboard as tab-separated
 * text. The charts' sets, series and axes are made once in MakeCharts and afterwards only
 * refilled.
 */
#include "console/Statistics.h"

#include "console/ConsoleTexts.h"
#include "data/UnitDM.h"
#include "platform/Exception.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>

#ifdef ZELTARO_HAVE_CHARTS
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QValueAxis>
#endif

namespace {

// Seconds become minutes with one decimal in the user's locale, so 150 seconds gives 2.5; a day
// without the value gives an empty cell.
QString Minutes(const std::optional<double> &seconds)
{
    return seconds ? QLocale().toString(*seconds / 60.0, 'f', 1) : QString();
}

QString DayText(const QDate &day)
{
    return QLocale().toString(day, QLocale::ShortFormat);
}

#ifdef ZELTARO_HAVE_CHARTS
// Each view is named so it can be found by object name, and keeps a minimum size inside the grid.
QChartView *NewChartView(const QString &name, QWidget *parent)
{
    auto *view = new QChartView(parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(200, 150);
    return view;
}

QChart *NewChart(QChartView &view, const QString &title)
{
    auto *chart = new QChart();
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(2, 2, 2, 2));
    // The view's own empty chart goes; setChart leaves it.
    QChart *old = view.chart();
    view.setChart(chart);
    delete old;
    return chart;
}

// Counts are whole numbers, so the labels are printed with %d.
QValueAxis *CountAxis()
{
    auto *axis = new QValueAxis();
    axis->setLabelFormat(QStringLiteral("%d"));
    return axis;
}

// The axis's range from 0 to at least `most`, in round numbers.
void SetRange(QValueAxis &axis, double most)
{
    // The floor of 1 keeps an empty or all-zero reading from getting an axis of 0 to 0;
    // applyNiceNumbers then widens the range to round steps.
    axis.setRange(0, std::max(1.0, most));
    axis.applyNiceNumbers();
}

// The axis's labels are laid out anew, each measured, whenever its categories are set: a
// reading of the same period keeps them.
void SetCategories(QBarCategoryAxis &axis, const QStringList &categories)
{
    if (axis.categories() != categories)
        axis.setCategories(categories);
}

void SetValues(QBarSet &set, const QList<qreal> &values)
{
    // Every old value goes before the new ones are added, so a shorter period leaves no stale bars
    // behind.
    set.remove(0, set.count());
    set.append(values);
}

// Bars of one or more sets over categories, counted on the left.
void MakeBars(QChartView &view, const QString &title, const QList<QBarSet *> &sets, QBarCategoryAxis *&x, QValueAxis *&y)
{
    // The chart takes the series, and the series takes the sets; the axes are handed back through
    // `x` and `y` so ShowCharts can refill them later.
    QChart *chart = NewChart(view, title);
    auto *series = new QBarSeries();
    for (QBarSet *set : sets)
        series->append(set);
    chart->addSeries(series);
    x = new QBarCategoryAxis();
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    y = CountAxis();
    // The count axis starts at 0 to 1 until the first figures arrive.
    SetRange(*y, 0);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    // A legend only helps when more than one set shares the bars.
    chart->legend()->setVisible(sets.size() > 1);
}

double Most(const QList<qreal> &values)
{
    // An empty list gives 0, which SetRange raises to its floor of 1.
    return values.isEmpty() ? 0.0 : *std::max_element(values.begin(), values.end());
}
#endif

} // namespace

// Three tab-separated blocks divided by blank lines: the days, in the table's five columns;
// replies per author; unread users per administrator. The text ends with a newline.
QString FiguresText(const TTeamFigures &figures)
{
    QStringList lines;
    lines << QStringList{ConsoleTexts::StatisticsDay, ConsoleTexts::StatisticsFromUsers, ConsoleTexts::StatisticsReplies,
                         ConsoleTexts::StatisticsMedian, ConsoleTexts::StatisticsP90}
                 .join(u'\t');
    for (const TDayFigures &day : figures.Days)
        lines << QStringList{DayText(day.Day), QString::number(day.FromUsers), QString::number(day.Replies),
                             Minutes(day.MedianFirstReply), Minutes(day.P90FirstReply)}
                     .join(u'\t');
    lines << QString() << QStringList{ConsoleTexts::StatisticsAuthor, ConsoleTexts::StatisticsReplies}.join(u'\t');
    for (const TAuthorFigures &author : figures.Authors)
        lines << author.Author + u'\t' + QString::number(author.Replies);
    lines << QString() << QStringList{ConsoleTexts::StatisticsAdmin, ConsoleTexts::StatisticsUnread}.join(u'\t');
    // The administrator's number is the position plus one, padded to two digits: the first entry
    // is "01".
    for (int i = 0; i < int(figures.Unread.size()); ++i)
        lines << QStringLiteral("%1\t%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(figures.Unread[std::size_t(i)]);
    return lines.join(u'\n') + u'\n';
}

// The page is built in code and added as a tab of `pageControl`; Copy starts disabled because
// there are no figures yet.
TStatistics::TStatistics(QTabWidget *pageControl, const TDataAccess &data, QObject *parent)
    : QObject(parent), FData(data)
{
    TabSheetStatistics = new QWidget();
    TabSheetStatistics->setObjectName(QStringLiteral("TabSheetStatistics"));
    auto *page = new QVBoxLayout(TabSheetStatistics);
    page->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QHBoxLayout();
    ComboStatisticsPeriod = new QComboBox(TabSheetStatistics);
    ComboStatisticsPeriod->setObjectName(QStringLiteral("ComboStatisticsPeriod"));
    // Each period's day count is stored as the item's data, and Refresh reads it back.
    for (const int days : TDM::StatisticsPeriods)
        ComboStatisticsPeriod->addItem(ConsoleTexts::StatisticsPeriod.arg(days), days);
    ButtonStatisticsRefresh = new QPushButton(ConsoleTexts::StatisticsRefresh, TabSheetStatistics);
    ButtonStatisticsRefresh->setObjectName(QStringLiteral("ButtonStatisticsRefresh"));
    ButtonStatisticsCopy = new QPushButton(ConsoleTexts::StatisticsCopy, TabSheetStatistics);
    ButtonStatisticsCopy->setObjectName(QStringLiteral("ButtonStatisticsCopy"));
    ButtonStatisticsCopy->setEnabled(false);
    LabelStatistics = new QLabel(TabSheetStatistics);
    LabelStatistics->setObjectName(QStringLiteral("LabelStatistics"));
    // Plain text, because failure messages carrying outside text are shown in this label.
    LabelStatistics->setTextFormat(Qt::PlainText);
    bar->addWidget(ComboStatisticsPeriod);
    bar->addWidget(ButtonStatisticsRefresh);
    bar->addWidget(ButtonStatisticsCopy);
    bar->addWidget(LabelStatistics, 1);
    page->addLayout(bar);

#ifdef ZELTARO_HAVE_CHARTS
    auto *charts = new QGridLayout();
    ChartMessages = NewChartView(QStringLiteral("ChartMessages"), TabSheetStatistics);
    ChartFirstReply = NewChartView(QStringLiteral("ChartFirstReply"), TabSheetStatistics);
    ChartAuthors = NewChartView(QStringLiteral("ChartAuthors"), TabSheetStatistics);
    ChartUnread = NewChartView(QStringLiteral("ChartUnread"), TabSheetStatistics);
    charts->addWidget(ChartMessages, 0, 0);
    charts->addWidget(ChartFirstReply, 0, 1);
    charts->addWidget(ChartAuthors, 1, 0);
    charts->addWidget(ChartUnread, 1, 1);
    // The charts get a stretch of 3 against the table's 2 below.
    page->addLayout(charts, 3);
    MakeCharts();
#endif

    TableStatistics = new QTableWidget(TabSheetStatistics);
    TableStatistics->setObjectName(QStringLiteral("TableStatistics"));
    TableStatistics->setColumnCount(5);
    TableStatistics->setHorizontalHeaderLabels({ConsoleTexts::StatisticsDay, ConsoleTexts::StatisticsFromUsers,
                                                ConsoleTexts::StatisticsReplies, ConsoleTexts::StatisticsMedian,
                                                ConsoleTexts::StatisticsP90});
    TableStatistics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TableStatistics->verticalHeader()->setVisible(false);
    TableStatistics->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    page->addWidget(TableStatistics, 2);
    pageControl->addTab(TabSheetStatistics, ConsoleTexts::StatisticsPage);

    // Refresh is Guarded, so an exception from the fetch is shown instead of escaping the click;
    // Copy has no guard.
    connect(ButtonStatisticsRefresh, &QAbstractButton::clicked, this, Guarded([this] { ButtonStatisticsRefreshClick(); }));
    connect(ButtonStatisticsCopy, &QAbstractButton::clicked, this, [this] { ButtonStatisticsCopyClick(); });
}

// Only starts the fetch: the label says it is loading, and the result comes later through
// StatisticsArrived.
void TStatistics::ButtonStatisticsRefreshClick()
{
    TDM &dm = FData.Data();
    LabelStatistics->setText(ConsoleTexts::StatisticsLoading);
    dm.FetchStatistics(ComboStatisticsPeriod->currentData().toInt());
}

void TStatistics::ButtonStatisticsCopyClick()
{
    // Before any successful reading there is nothing to copy, and the clipboard is left alone.
    if (FFigures)
        QApplication::clipboard()->setText(FiguresText(*FFigures));
}

void TStatistics::StatisticsArrived(const TListReading &reading)
{
    TDM *dm = FData.Module();
    // With no data module left, a late reading is ignored.
    if (dm == nullptr)
        return;
    try {
        // If StatisticsOf raises, the assignment does not happen, so FFigures and Copy keep the
        // last good figures.
        FFigures = dm->StatisticsOf(reading);
    } catch (const Exception &error) {
        // Logged by the reading's events; the figures on show stay.
        LabelStatistics->setText(ConsoleTexts::StatisticsFailed.arg(error.Message()));
        return;
    }
    Show(*FFigures);
    ButtonStatisticsCopy->setEnabled(true);
    // The status line stamps the time at which the figures arrived.
    LabelStatistics->setText(ConsoleTexts::StatisticsRead.arg(QLocale().toString(QTime::currentTime(), QLocale::LongFormat)));
}

void TStatistics::Show(const TTeamFigures &figures)
{
    // The row count follows the number of days, and setItem replaces any item already in a cell.
    // The columns keep the header's order and FiguresText's.
    TableStatistics->setRowCount(int(figures.Days.size()));
    for (int row = 0; row < int(figures.Days.size()); ++row) {
        const TDayFigures &day = figures.Days[std::size_t(row)];
        const QStringList cells{DayText(day.Day), QString::number(day.FromUsers), QString::number(day.Replies),
                                Minutes(day.MedianFirstReply), Minutes(day.P90FirstReply)};
        for (int column = 0; column < cells.size(); ++column)
            TableStatistics->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
#ifdef ZELTARO_HAVE_CHARTS
    ShowCharts(figures);
#endif
}

#ifdef ZELTARO_HAVE_CHARTS
// Builds the four charts once; ShowCharts later changes only their values, categories and ranges.
void TStatistics::MakeCharts()
{
    FFromUsers = new QBarSet(ConsoleTexts::StatisticsFromUsers);
    FReplies = new QBarSet(ConsoleTexts::StatisticsReplies);
    MakeBars(*ChartMessages, ConsoleTexts::StatisticsMessagesChart, {FFromUsers, FReplies}, FMessagesDays, FMessagesCount);

    // The median and P90 lines share the day axis and the minutes axis.
    QChart *waits = NewChart(*ChartFirstReply, ConsoleTexts::StatisticsFirstReplyChart);
    FMedian = new QLineSeries();
    FMedian->setName(ConsoleTexts::StatisticsMedian);
    FP90 = new QLineSeries();
    FP90->setName(ConsoleTexts::StatisticsP90);
    waits->addSeries(FMedian);
    waits->addSeries(FP90);
    FFirstReplyDays = new QBarCategoryAxis();
    waits->addAxis(FFirstReplyDays, Qt::AlignBottom);
    FFirstReplyMinutes = new QValueAxis();
    SetRange(*FFirstReplyMinutes, 0);
    waits->addAxis(FFirstReplyMinutes, Qt::AlignLeft);
    for (QLineSeries *series : {FMedian, FP90}) {
        series->setPointsVisible(true);
        series->attachAxis(FFirstReplyDays);
        series->attachAxis(FFirstReplyMinutes);
    }

    FByAuthor = new QBarSet(ConsoleTexts::StatisticsReplies);
    MakeBars(*ChartAuthors, ConsoleTexts::StatisticsAuthorsChart, {FByAuthor}, FAuthors, FAuthorsCount);

    FUnread = new QBarSet(ConsoleTexts::StatisticsUnread);
    QBarCategoryAxis *admins = nullptr;
    MakeBars(*ChartUnread, ConsoleTexts::StatisticsUnreadChart, {FUnread}, admins, FUnreadCount);
    // The unread chart's three administrator categories are set here once, and ShowCharts never
    // changes them.
    admins->append({QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")});
}

void TStatistics::ShowCharts(const TTeamFigures &figures)
{
    // The days are labelled dd.MM for the charts, shorter than the table's locale date.
    QStringList days;
    QList<qreal> fromUsers;
    QList<qreal> replies;
    QList<QPointF> median;
    QList<QPointF> p90;
    double longest = 0;
    for (int row = 0; row < int(figures.Days.size()); ++row) {
        const TDayFigures &day = figures.Days[std::size_t(row)];
        days << QLocale().toString(day.Day, QStringLiteral("dd.MM"));
        fromUsers << day.FromUsers;
        replies << day.Replies;
        // Only days with a median get points, and the P90 is read along with it. Each point sits
        // at its row index, so it lines up with that day's category.
        if (day.MedianFirstReply) {
            median << QPointF(row, *day.MedianFirstReply / 60.0);
            p90 << QPointF(row, *day.P90FirstReply / 60.0);
            // The minutes axis runs to the longest P90 of the period.
            longest = std::max(longest, *day.P90FirstReply / 60.0);
        }
    }
    SetValues(*FFromUsers, fromUsers);
    SetValues(*FReplies, replies);
    SetCategories(*FMessagesDays, days);
    // Both bar sets share one count axis, so its range covers the larger of the two.
    SetRange(*FMessagesCount, std::max(Most(fromUsers), Most(replies)));

    FMedian->replace(median);
    FP90->replace(p90);
    SetCategories(*FFirstReplyDays, days);
    SetRange(*FFirstReplyMinutes, longest);

    QStringList authors;
    QList<qreal> byAuthor;
    // The authors' categories and bars come in the order of figures.Authors.
    for (const TAuthorFigures &author : figures.Authors) {
        authors << author.Author;
        byAuthor << author.Replies;
    }
    SetValues(*FByAuthor, byAuthor);
    SetCategories(*FAuthors, authors);
    SetRange(*FAuthorsCount, Most(byAuthor));

    QList<qreal> unread;
    // One bar per administrator entry, in order, on the fixed 01 to 03 categories.
    for (const int users : figures.Unread)
        unread << users;
    SetValues(*FUnread, unread);
    SetRange(*FUnreadCount, Most(unread));
}
#endif
