#pragma once
// The page "Статистика": the team's figures over the last 7, 30 or 90 days, read on demand on
// the data module's reader (the window goes on meanwhile), as charts and as a table that can
// be copied.
#include "console/DataAccess.h"
#include "data/TeamFigures.h"

#include <QObject>
#include <QString>
#include <optional>

class QChartView;
#ifdef ZELTARO_HAVE_CHARTS
class QBarCategoryAxis;
class QBarSet;
class QLineSeries;
class QValueAxis;
#endif
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QWidget;
struct TListReading;

// The figures as tab-separated text lines: the days, then the authors, then the unread users.
QString FiguresText(const TTeamFigures &figures);

class TStatistics : public QObject {
    Q_OBJECT
public:
    // Builds the page and adds it to the page control, after the others.
    TStatistics(QTabWidget *pageControl, const TDataAccess &data, QObject *parent);

    QWidget *TabSheetStatistics = nullptr;
    QComboBox *ComboStatisticsPeriod = nullptr;
    QPushButton *ButtonStatisticsRefresh = nullptr;
    QPushButton *ButtonStatisticsCopy = nullptr;
    QLabel *LabelStatistics = nullptr;
    // The charts, where the build has Qt Charts (none on Windows: the table alone there).
    QChartView *ChartMessages = nullptr;
    QChartView *ChartFirstReply = nullptr;
    QChartView *ChartAuthors = nullptr;
    QChartView *ChartUnread = nullptr;
    QTableWidget *TableStatistics = nullptr;

    // "Обновить": reads the figures of the period chosen.
    void ButtonStatisticsRefreshClick();
    // "Копировать": the figures on the clipboard as text.
    void ButtonStatisticsCopyClick();
    // What the data module's reader brought.
    void StatisticsArrived(const TListReading &reading);
    // The figures on show; none before the first reading that got through.
    const std::optional<TTeamFigures> &Figures() const { return FFigures; }

private:
    void Show(const TTeamFigures &figures);
#ifdef ZELTARO_HAVE_CHARTS
    // The charts are made once, with the page; a reading replaces only their figures.
    void MakeCharts();
    void ShowCharts(const TTeamFigures &figures);
#endif

    const TDataAccess &FData;
    std::optional<TTeamFigures> FFigures;
#ifdef ZELTARO_HAVE_CHARTS
    // What a reading changes in the charts.
    QBarSet *FFromUsers = nullptr;
    QBarSet *FReplies = nullptr;
    QBarCategoryAxis *FMessagesDays = nullptr;
    QValueAxis *FMessagesCount = nullptr;
    QLineSeries *FMedian = nullptr;
    QLineSeries *FP90 = nullptr;
    QBarCategoryAxis *FFirstReplyDays = nullptr;
    QValueAxis *FFirstReplyMinutes = nullptr;
    QBarSet *FByAuthor = nullptr;
    QBarCategoryAxis *FAuthors = nullptr;
    QValueAxis *FAuthorsCount = nullptr;
    QBarSet *FUnread = nullptr;
    QValueAxis *FUnreadCount = nullptr;
#endif
};
