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

QString Minutes(const std::optional<double> &seconds)
{
    return seconds ? QLocale().toString(*seconds / 60.0, 'f', 1) : QString();
}

QString DayText(const QDate &day)
{
    return QLocale().toString(day, QLocale::ShortFormat);
}

#ifdef ZELTARO_HAVE_CHARTS
QChartView *NewChartView(const QString &name, QWidget *parent)
{
    auto *view = new QChartView(parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(200, 150);
    return view;
}

// A chart of its own each time: its series and axes go with it.
QChart *NewChart(QChartView &view, const QString &title)
{
    auto *chart = new QChart();
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(2, 2, 2, 2));
    QChart *old = view.chart();
    view.setChart(chart);
    delete old;
    return chart;
}

QValueAxis *CountAxis(double most)
{
    auto *axis = new QValueAxis();
    axis->setRange(0, std::max(1.0, most));
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->applyNiceNumbers();
    return axis;
}

// Bars of one or more sets over `categories`.
void ShowBars(QChartView &view, const QString &title, const QStringList &categories, const QList<QBarSet *> &sets)
{
    QChart *chart = NewChart(view, title);
    auto *series = new QBarSeries();
    double most = 0;
    for (QBarSet *set : sets) {
        series->append(set);
        for (int i = 0; i < set->count(); ++i)
            most = std::max(most, set->at(i));
    }
    chart->addSeries(series);
    auto *x = new QBarCategoryAxis();
    x->append(categories);
    chart->addAxis(x, Qt::AlignBottom);
    series->attachAxis(x);
    QValueAxis *y = CountAxis(most);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(y);
    chart->legend()->setVisible(sets.size() > 1);
}
#endif

} // namespace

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
    for (int i = 0; i < int(figures.Unread.size()); ++i)
        lines << QStringLiteral("%1\t%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(figures.Unread[std::size_t(i)]);
    return lines.join(u'\n') + u'\n';
}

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
    for (const int days : TDM::StatisticsPeriods)
        ComboStatisticsPeriod->addItem(ConsoleTexts::StatisticsPeriod.arg(days), days);
    ButtonStatisticsRefresh = new QPushButton(ConsoleTexts::StatisticsRefresh, TabSheetStatistics);
    ButtonStatisticsRefresh->setObjectName(QStringLiteral("ButtonStatisticsRefresh"));
    ButtonStatisticsCopy = new QPushButton(ConsoleTexts::StatisticsCopy, TabSheetStatistics);
    ButtonStatisticsCopy->setObjectName(QStringLiteral("ButtonStatisticsCopy"));
    ButtonStatisticsCopy->setEnabled(false);
    LabelStatistics = new QLabel(TabSheetStatistics);
    LabelStatistics->setObjectName(QStringLiteral("LabelStatistics"));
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
    page->addLayout(charts, 3);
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

    connect(ButtonStatisticsRefresh, &QAbstractButton::clicked, this, Guarded([this] { ButtonStatisticsRefreshClick(); }));
    connect(ButtonStatisticsCopy, &QAbstractButton::clicked, this, [this] { ButtonStatisticsCopyClick(); });
}

void TStatistics::ButtonStatisticsRefreshClick()
{
    TDM &dm = FData.Data();
    LabelStatistics->setText(ConsoleTexts::StatisticsLoading);
    dm.FetchStatistics(ComboStatisticsPeriod->currentData().toInt());
}

void TStatistics::ButtonStatisticsCopyClick()
{
    if (FFigures)
        QApplication::clipboard()->setText(FiguresText(*FFigures));
}

void TStatistics::StatisticsArrived(const TListReading &reading)
{
    TDM *dm = FData.Module();
    if (dm == nullptr)
        return;
    try {
        FFigures = dm->StatisticsOf(reading);
    } catch (const Exception &error) {
        // Logged by the reading's events; the figures on show stay.
        LabelStatistics->setText(ConsoleTexts::StatisticsFailed.arg(error.Message()));
        return;
    }
    Show(*FFigures);
    ButtonStatisticsCopy->setEnabled(true);
    LabelStatistics->setText(ConsoleTexts::StatisticsRead.arg(QLocale().toString(QTime::currentTime(), QLocale::LongFormat)));
}

void TStatistics::Show(const TTeamFigures &figures)
{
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
void TStatistics::ShowCharts(const TTeamFigures &figures)
{
    QStringList days;
    auto *fromUsers = new QBarSet(ConsoleTexts::StatisticsFromUsers);
    auto *replies = new QBarSet(ConsoleTexts::StatisticsReplies);
    auto *median = new QLineSeries();
    median->setName(ConsoleTexts::StatisticsMedian);
    auto *p90 = new QLineSeries();
    p90->setName(ConsoleTexts::StatisticsP90);
    double longest = 0;
    for (int row = 0; row < int(figures.Days.size()); ++row) {
        const TDayFigures &day = figures.Days[std::size_t(row)];
        days << QLocale().toString(day.Day, QStringLiteral("dd.MM"));
        *fromUsers << day.FromUsers;
        *replies << day.Replies;
        if (day.MedianFirstReply) {
            median->append(row, *day.MedianFirstReply / 60.0);
            p90->append(row, *day.P90FirstReply / 60.0);
            longest = std::max(longest, *day.P90FirstReply / 60.0);
        }
    }
    ShowBars(*ChartMessages, ConsoleTexts::StatisticsMessagesChart, days, {fromUsers, replies});

    QChart *waits = NewChart(*ChartFirstReply, ConsoleTexts::StatisticsFirstReplyChart);
    waits->addSeries(median);
    waits->addSeries(p90);
    auto *x = new QBarCategoryAxis();
    x->append(days);
    waits->addAxis(x, Qt::AlignBottom);
    auto *y = new QValueAxis();
    y->setRange(0, std::max(1.0, longest));
    y->applyNiceNumbers();
    waits->addAxis(y, Qt::AlignLeft);
    for (QLineSeries *series : {median, p90}) {
        series->setPointsVisible(true);
        series->attachAxis(x);
        series->attachAxis(y);
    }

    QStringList authors;
    auto *byAuthor = new QBarSet(ConsoleTexts::StatisticsReplies);
    for (const TAuthorFigures &author : figures.Authors) {
        authors << author.Author;
        *byAuthor << author.Replies;
    }
    ShowBars(*ChartAuthors, ConsoleTexts::StatisticsAuthorsChart, authors, {byAuthor});

    auto *unread = new QBarSet(ConsoleTexts::StatisticsUnread);
    for (const int users : figures.Unread)
        *unread << users;
    ShowBars(*ChartUnread, ConsoleTexts::StatisticsUnreadChart, {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}, {unread});
}
#endif
