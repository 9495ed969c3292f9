#pragma once
// The conversation with the selected user and the administrator's replies.
#include "console/DataAccess.h"
#include "console/DoubleAnswerGuard.h"

#include <QObject>
#include <QString>
#include <functional>

class QPlainTextEdit;
class QTabWidget;
class QToolButton;
class QWidget;
class TDBGrid;

class TConversation : public QObject {
    Q_OBJECT
public:
    struct TWidgets {
        QPlainTextEdit *MemoMessage = nullptr;
        QPlainTextEdit *MemoSend = nullptr;
        QToolButton *BitBtnSend = nullptr;
        // The user list's grid: a click or a key let go there shows that user's conversation.
        TDBGrid *DBGrid1 = nullptr;
        // "Отправить" is the conversation page's default button.
        QTabWidget *PageControl = nullptr;
        QWidget *TSMain = nullptr;
    };
    // `author`: the administrator's name as it stands, the author of a reply.
    TConversation(const TWidgets &widgets, const TDataAccess &data, std::function<QString()> author, QObject *parent);

    // Rebuilds the view for the selected user. Raises.
    void MessageRefresh();
    // The selection moved under the view: a conversation of someone else than the selected
    // user is rebuilt for the selected one.
    void FollowSelection();
    void DBGrid1CellClick();
    void DBGrid1KeyUp(int Key);
    void BitBtnSendClick();
    // Enter where nothing else takes it: "Отправить" while the conversation is on view.
    void PressSendWhenConversationShown();
    // The user whose conversation the view shows (0: none yet).
    int ShownAccount() const { return FShownAccount; }

private:
    int SelectedAccount() const;

    TWidgets F;
    const TDataAccess &FData;
    TDoubleAnswerGuard FGuard;
    std::function<QString()> FAuthor;
    int FShownAccount = 0;
};
