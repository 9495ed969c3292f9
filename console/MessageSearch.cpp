/*
 * Builds the search page and runs a message search in two halves. A click or Enter stores the text
 * as FNeedle, starts FStarted, clears the hit list and asks the data module to search; the
 * module's answer later comes to MessageSearchArrived, which fills the list and the status label.
 * The cancel button is enabled only between those two halves. Each hit row carries its account,
 * its date line and the message's first line as item data on column 0. OpenHit uses them to select
 * the user, switch to the main page, refresh the conversation and then, queued, put the caret on
 * the matching line.
 */
#include "console/MessageSearch.h"

#include "console/ConsoleTexts.h"
#include "data/UnitDM.h"
#include "kit/DBGrid.h"
#include "platform/DateTimeWriter.h"
#include "platform/Guard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Item data roles on column 0 start at Qt::UserRole, so they stay clear of the roles the tree uses
// for display.
enum THitRole { AccountRole = Qt::UserRole, LineRole, TextRole };

// Marks the side where HitExcerpt cut the text.
const QChar Ellipsis(0x2026);

// A text on one line: its breaks and tabs as blanks.
QString OneLine(QString text)
{
    // Each break or tab becomes one blank, so the length stays the same and the excerpt fits in
    // one row of the list.
    for (QChar &c : text)
        if (c == u'\r' || c == u'\n' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

// The first line of a message as the conversation view writes it: its text up to the first
// break.
QString FirstLine(const QString &text)
{
    qsizetype end = 0;
    // Unlike OneLine, a tab or a Unicode line separator does not end the line here; only CR, LF
    // and the paragraph separator do. A text without any of them is returned whole.
    while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n' && text.at(end) != QChar::ParagraphSeparator)
        ++end;
    return text.left(end);
}

} // namespace

QString HitExcerpt(const QString &text, const QString &needle, int around)
{
    // An empty needle places the excerpt at the text's start instead of searching.
    qsizetype at = needle.isEmpty() ? 0 : text.indexOf(needle, 0, Qt::CaseInsensitive);
    // The collation may match what Qt's case folding does not (ё for е): the text's beginning.
    if (at < 0)
        at = 0;
    // Example: a 100-character text with a 5-character needle at 50 and around 40 gives begin 10
    // and end 95, so an ellipsis goes on both sides. A needle at 0 gives begin 0 and no leading
    // ellipsis.
    const qsizetype begin = std::max<qsizetype>(0, at - around);
    const qsizetype end = std::min<qsizetype>(text.size(), at + needle.size() + around);
    QString excerpt = OneLine(text.mid(begin, end - begin));
    if (begin > 0)
        excerpt.prepend(Ellipsis);
    if (end < text.size())
        excerpt.append(Ellipsis);
    return excerpt;
}

TMessageSearch::TMessageSearch(const TWidgets &widgets, const TDataAccess &data, TLinks links, QObject *parent)
    : QObject(parent), F(widgets), FData(data), FLinks(std::move(links))
{
    // The page is created without a parent; addTab at the end reparents it to the page control.
    TabSheetSearch = new QWidget();
    TabSheetSearch->setObjectName(QStringLiteral("TabSheetSearch"));
    auto *page = new QVBoxLayout(TabSheetSearch);
    page->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QHBoxLayout();
    EditMessageSearch = new QLineEdit(TabSheetSearch);
    EditMessageSearch->setObjectName(QStringLiteral("EditMessageSearch"));
    EditMessageSearch->setPlaceholderText(ConsoleTexts::MessageSearchPlaceholder);
    EditMessageSearch->setClearButtonEnabled(true);
    ButtonMessageSearch = new QPushButton(ConsoleTexts::MessageSearchFind, TabSheetSearch);
    ButtonMessageSearch->setObjectName(QStringLiteral("ButtonMessageSearch"));
    ButtonMessageSearchCancel = new QPushButton(ConsoleTexts::MessageSearchCancel, TabSheetSearch);
    ButtonMessageSearchCancel->setObjectName(QStringLiteral("ButtonMessageSearchCancel"));
    // Running enables it only while a search is under way.
    ButtonMessageSearchCancel->setEnabled(false);
    bar->addWidget(EditMessageSearch, 1);
    bar->addWidget(ButtonMessageSearch);
    bar->addWidget(ButtonMessageSearchCancel);
    page->addLayout(bar);
    LabelMessageSearch = new QLabel(TabSheetSearch);
    LabelMessageSearch->setObjectName(QStringLiteral("LabelMessageSearch"));
    LabelMessageSearch->setTextFormat(Qt::PlainText);
    page->addWidget(LabelMessageSearch);
    ListMessageHits = new QTreeWidget(TabSheetSearch);
    ListMessageHits->setObjectName(QStringLiteral("ListMessageHits"));
    ListMessageHits->setRootIsDecorated(false);
    ListMessageHits->setUniformRowHeights(true);
    ListMessageHits->setAllColumnsShowFocus(true);
    ListMessageHits->setHeaderLabels({ConsoleTexts::MessageSearchLogin, ConsoleTexts::MessageSearchDate,
                                      ConsoleTexts::MessageSearchText});
    // Login and date get fixed widths; the last column, the text, takes what remains through the
    // header's default stretch.
    ListMessageHits->setColumnWidth(0, 90);
    ListMessageHits->setColumnWidth(1, 130);
    page->addWidget(ListMessageHits, 1);
    F.PageControl->addTab(TabSheetSearch, ConsoleTexts::MessageSearchPage);

    connect(ButtonMessageSearch, &QAbstractButton::clicked, this, Guarded([this] { ButtonMessageSearchClick(); }));
    // Enter in the box and the Find button start the same search.
    connect(EditMessageSearch, &QLineEdit::returnPressed, this, Guarded([this] { ButtonMessageSearchClick(); }));
    connect(ButtonMessageSearchCancel, &QAbstractButton::clicked, this, Guarded([this] { ButtonMessageSearchCancelClick(); }));
    // Both a click and activation open the hit, so the keyboard reaches it too.
    connect(ListMessageHits, &QTreeWidget::itemClicked, this, Guarded([this](QTreeWidgetItem *item) { OpenHit(item); }));
    connect(ListMessageHits, &QTreeWidget::itemActivated, this, Guarded([this](QTreeWidgetItem *item) { OpenHit(item); }));
}

void TMessageSearch::ShowSearch()
{
    F.PageControl->setCurrentWidget(TabSheetSearch);
    EditMessageSearch->setFocus(Qt::ShortcutFocusReason);
    EditMessageSearch->selectAll();
}

void TMessageSearch::Running(bool running)
{
    ButtonMessageSearchCancel->setEnabled(running);
}

void TMessageSearch::ButtonMessageSearchClick()
{
    const QString text = EditMessageSearch->text();
    // An empty box starts nothing and leaves the previous hits and label as they are.
    if (text.isEmpty())
        return;
    // The module is obtained before anything on the page changes; if that raises, the list, the
    // label and the cancel button keep their state.
    TDM &dm = FData.Data();
    // The needle is kept because the answer is excerpted against it, not against the box, which
    // may have been edited meanwhile.
    FNeedle = text;
    // Timed from here to the answer's arrival, for the label.
    FStarted.start();
    ListMessageHits->clear();
    LabelMessageSearch->setText(ConsoleTexts::MessageSearchRunning);
    Running(true);
    dm.SearchMessages(text);
}

void TMessageSearch::ButtonMessageSearchCancelClick()
{
    // Without a module there is nothing to stop, but the page is still reset to not running.
    if (TDM *dm = FData.Module())
        dm->CancelMessageSearch();
    Running(false);
    LabelMessageSearch->setText(ConsoleTexts::MessageSearchCancelled);
}

void TMessageSearch::MessageSearchArrived(const std::vector<TMessageHit> &hits, const QString &error)
{
    Running(false);
    // Seconds with two decimals in the locale's format: 1234 ms gives 1.23, or 1,23 where the
    // decimal mark is a comma.
    const QString took = QLocale().toString(double(FStarted.elapsed()) / 1000.0, 'f', 2);
    if (!error.isEmpty()) {
        // On an error the list stays empty, as it was cleared when the search started.
        LabelMessageSearch->setText(ConsoleTexts::MessageSearchFailed.arg(error));
        return;
    }
    TDateTimeWriter dates;
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(hits.size()));
    for (const TMessageHit &hit : hits) {
        const QString when = dates.DateTime(hit.Date.Date, hit.Date.Time);
        // A user without a login (or gone from the users table) by the account number.
        const QString who = hit.Login.isEmpty() ? ConsoleTexts::MessageSearchAccount.arg(hit.Account) : hit.Login;
        // The excerpt is built against FNeedle, the text this search was started with.
        auto *item = new QTreeWidgetItem({who, when, HitExcerpt(hit.Text, FNeedle)});
        // The account is for LocateAccount; the date line and first text line find the message in
        // the conversation view.
        item->setData(0, AccountRole, hit.Account);
        item->setData(0, LineRole, when);
        item->setData(0, TextRole, FirstLine(hit.Text));
        // The tooltip shows the whole text up to 2000 characters.
        item->setToolTip(2, hit.Text.left(2000));
        items << item;
    }
    // All rows are added in one call rather than one by one.
    ListMessageHits->addTopLevelItems(items);
    // A count that reaches MessageSearchLimit is reported with the limit's wording rather than as
    // a plain count.
    if (hits.empty())
        LabelMessageSearch->setText(ConsoleTexts::MessageSearchNone.arg(took));
    else if (int(hits.size()) >= MessageSearchLimit)
        LabelMessageSearch->setText(ConsoleTexts::MessageSearchFirst.arg(MessageSearchLimit).arg(took));
    else
        LabelMessageSearch->setText(ConsoleTexts::MessageSearchFound.arg(hits.size()).arg(took));
}

void TMessageSearch::OpenHit(QTreeWidgetItem *item)
{
    TDM *dm = FData.Module();
    // A null item or no module does nothing.
    if (item == nullptr || dm == nullptr)
        return;
    // A user who cannot be located leaves the page and the conversation as they are; only the
    // label changes.
    if (!dm->LocateAccount(item->data(0, AccountRole).toInt())) {
        LabelMessageSearch->setText(ConsoleTexts::MessageSearchNoUser);
        return;
    }
    // Brings the grid's current row into view before switching to the main page.
    F.DBGrid1->scrollTo(F.DBGrid1->currentIndex());
    F.PageControl->setCurrentWidget(F.TSMain);
    // If the refresh raises, the queued scroll below is never scheduled.
    FLinks.MessageRefresh();

    // The refresh has asked for the view's last line; the message is brought into sight after
    // that: the first line that begins with its date and holds its first line of text.
    const QString when = item->data(0, LineRole).toString();
    const QString first = item->data(0, TextRole).toString();
    QPlainTextEdit *view = F.MemoMessage;
    // The lambda captures the view pointer and both strings by value, since it runs after OpenHit
    // has returned.
    QMetaObject::invokeMethod(
        view,
        [view, when, first] {
            // Searched from the last block backwards, so among several matching lines the one
            // nearest the end is chosen. If none matches, the view stays where the refresh put it.
            for (QTextBlock block = view->document()->lastBlock(); block.isValid(); block = block.previous()) {
                const QString line = block.text();
                if (line.startsWith(when) && line.endsWith(first)) {
                    QTextCursor cursor(block);
                    view->setTextCursor(cursor);
                    // Centres the found line in the view.
                    view->centerCursor();
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}
