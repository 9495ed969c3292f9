#pragma once
// Mass announcements on "Массовая рассылка": one statement copies the text into every
// recipient's messages, then the list of announcements is read again so the new one shows at
// the top; the number of recipients beside their choice.
#include "console/DataAccess.h"
#include "data/ListReader.h"

#include <QObject>
#include <QString>
#include <QTime>
#include <optional>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QWidget;

class TAnnouncements : public QObject {
    Q_OBJECT
public:
    struct TWidgets {
        QPlainTextEdit *MemoNotify = nullptr;
        QToolButton *ButtonNotify = nullptr;
        QButtonGroup *RGNotifyPostItems = nullptr;
        QLabel *LabelNotifyLoading = nullptr;
        QLabel *LabelRecipientCount = nullptr;
        // The count is made only while the page is on view.
        QTabWidget *PageControl = nullptr;
        QWidget *TabSheet2 = nullptr;
    };
    TAnnouncements(const TWidgets &widgets, const TDataAccess &data, QObject *parent);

    // Stores the text of MemoNotify once for every user, or for the Android clients only, then
    // has the announcement list read again; raises, the caller guards it. The box is emptied
    // once the list that shows the announcement has arrived (AnnouncementsArrived).
    void ButtonNotifyClick();
    // Once an announcement is stored the button stays off until the box holds another text;
    // then it is live again.
    void AnnouncementTextChanged();
    // The announcement list read again has arrived: shown, or its error boxed; the box keeps
    // the text of an announcement whose list failed, or that the administrator has changed
    // meanwhile.
    void AnnouncementsArrived(const TListReading &reading);
    // "Загрузка списка рассылок…" above the list while it is read.
    void ShowAnnouncementsLoading();
    // "Получателей: N" beside the recipients' choice, counted while the page is on view: "…"
    // until the count arrives (RecipientCountArrived), "?" when it fails.
    void ShowRecipientCount();
    void RecipientCountArrived(std::optional<int> count);

private:
    TWidgets F;
    const TDataAccess &FData;
    // The text of the announcement just stored, until its list arrives.
    std::optional<QString> FPostedAnnouncement;
    // The announcement stored last (in its stored form) and when: the same text again is
    // stored only after a question.
    std::optional<QString> FLastStoredAnnouncement;
    std::optional<QTime> FAnnouncementStoredAt;
};
