#pragma once
// Search in the messages: a page where a text is looked for in the conversations of every user,
// on the data module's reader (the window goes on meanwhile), with a cancel; the hits newest
// first, each with the user's login, the date and the text around the hit. A hit clicked
// selects its user and shows the conversation scrolled to that message.
#include "console/DataAccess.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TDBGrid;
struct TMessageHit;

// The hit's text around the first place that holds `needle` (case aside), on one line: at most
// `around` characters on either side, "…" where it was cut.
QString HitExcerpt(const QString &text, const QString &needle, int around = 40);

class TMessageSearch : public QObject {
    Q_OBJECT
public:
    struct TWidgets {
        QTabWidget *PageControl = nullptr;
        QWidget *TSMain = nullptr;
        QPlainTextEdit *MemoMessage = nullptr;
        TDBGrid *DBGrid1 = nullptr;
    };
    struct TLinks {
        // Rebuilds the conversation for the selected user. Raises.
        std::function<void()> MessageRefresh;
    };
    // Builds the page and adds it to the page control, after the others.
    TMessageSearch(const TWidgets &widgets, const TDataAccess &data, TLinks links, QObject *parent);

    // The page's controls, reached by their object names too.
    QWidget *TabSheetSearch = nullptr;
    QLineEdit *EditMessageSearch = nullptr;
    QPushButton *ButtonMessageSearch = nullptr;
    QPushButton *ButtonMessageSearchCancel = nullptr;
    QLabel *LabelMessageSearch = nullptr;
    QTreeWidget *ListMessageHits = nullptr;

    // Ctrl+Shift+F: the page, its box focused with its text selected.
    void ShowSearch();
    // Starts the search for the box's text (a search under way is stopped); an empty text
    // searches nothing.
    void ButtonMessageSearchClick();
    void ButtonMessageSearchCancelClick();
    // What the data module's reader brought.
    void MessageSearchArrived(const std::vector<TMessageHit> &hits, const QString &error);
    // Selects the hit's user and shows the conversation at the message. Raises what the
    // conversation's refresh raises.
    void OpenHit(QTreeWidgetItem *item);

private:
    void Running(bool running);

    TWidgets F;
    const TDataAccess &FData;
    TLinks FLinks;
    QString FNeedle;
    QElapsedTimer FStarted;
};
